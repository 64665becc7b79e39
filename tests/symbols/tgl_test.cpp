// tgl_test.cpp: adding to symbol lists, the insertion rules, position searches over a nested
// list, and a random run of adds, deletes, roll-backs and sorts checked against a plain model.
#include <gtest/gtest.h>
#include "symbols/sad.h"
#include "symbols/tag.h"
#include "symbols/taglocal.h"
#include "symbols/tgl.h"
#include "symbols/srl.h"
#include "symbols/tll.h"
#include "toolbox/erc.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "testutil.h"
#include <algorithm>
#include <map>
#include <random>
#include <string>

namespace {

// Owns one list and frees it, with its child lists, at the end of the scope, so that an ASSERT
// that returns early leaves nothing behind. Hold a given list in one TglPtr only. Pointers such as
// Nested's pns and pcls are borrowed from the tree and must not get a TglPtr of their own.
struct TglPtr {
    Tgl* p;
    explicit TglPtr(Tgl* ptgl) : p(ptgl) {}
    ~TglPtr() { FreeTgl(p); }
    Tgl* operator->() const { return p; }
};

// Built from the stored count, not up to a zero byte, so the byte 2 between name levels shows up
// in comparisons.
std::string Name(const Tgle* pe) { return std::string(pe->rgchName, pe->cchName); }

// Adds with all extent columns 0, so ln2 is the line after the last one covered. A negative lnName
// puts the name on ln1. The final true lets a name in that the list already holds, unless the
// list's own options forbid it.
int Add(Tgl* ptgl, int tt, const char* sz, int32_t ln1, int32_t ln2, int32_t lnName = -1, int32_t ichName = 0)
{
    return TglAddSymbol(ptgl, tt, sz, 0, ln1, 0, ln2, 0, lnName < 0 ? ln1 : lnName, ichName, true);
}

TEST(TglAdd, CppNamesInstancesAndRefusals)
{
    TglPtr tgl(TglNew(nullptr));
    tgl->ilang = 3;
    ASSERT_TRUE(Add(tgl.p, ttFunction, "A::B", 1, 2));
    const Tgle* pe = PtgleAt(tgl.p, 0);
    // The literal is in two parts because a hex escape takes every hex digit after it: "\x02B"
    // would be the single character 0x2B. The stored name is three bytes, byte 2 standing for
    // "::", while cchSource keeps the four characters of the source text.
    EXPECT_EQ(Name(pe), std::string("A\x02" "B"));
    EXPECT_EQ(pe->cchSource, 4);
    EXPECT_EQ(pe->ilang, 3);
    char sz[256];
    TglEntryName(tgl.p, 0, sz);
    EXPECT_STREQ(sz, "A.B");
    EXPECT_TRUE(Add(tgl.p, ttVariable, "v", 3, 3));
    EXPECT_TRUE(Add(tgl.p, ttVariable, "V", 4, 4));   // the same name in the name order
    int i;
    ASSERT_TRUE(FTglFindName(tgl.p, "v", 1, &i));
    EXPECT_EQ(PtgleAt(tgl.p, i)->inst, 1);
    // Two ways to refuse a duplicate: the false argument here for one call, and fTglUniqueNames
    // below for the whole list, which holds even though Add passes true. "w" still goes in, since
    // the option looks at the name only.
    EXPECT_FALSE(TglAddSymbol(tgl.p, ttVariable, "v", 0, 5, 0, 5, 0, 5, 0, false));
    tgl->grfOptions |= fTglUniqueNames;
    EXPECT_FALSE(Add(tgl.p, ttVariable, "v", 5, 5));
    EXPECT_TRUE(Add(tgl.p, ttVariable, "w", 5, 5));
    for (const char* bad : {"", ".", "..."})
        EXPECT_FALSE(Add(tgl.p, ttVariable, bad, 6, 6)) << bad;
    // A start line below 0 is refused, and so is a name line of INT32_MAX in the next call. The
    // count of 4 after them (A::B, v, V, w) shows that no refusal left a row behind.
    EXPECT_FALSE(TglAddSymbol(tgl.p, ttVariable, "neg", 0, -1, 0, 1, 0, 1, 0, true));
    EXPECT_FALSE(TglAddSymbol(tgl.p, ttVariable, "neg", 0, 1, 0, 1, 0, INT32_MAX, 0, true));
    EXPECT_EQ(CTgle(tgl.p), 4);
    // Trailing dots go; line counts with and without a last character.
    EXPECT_TRUE(TglAddSymbol(tgl.p, ttClass, "C..", 0, 10, 0, 14, 0, 10, 0, true));
    EXPECT_TRUE(TglAddSymbol(tgl.p, ttClass, "D", 0, 10, 0, 14, 3, 10, 0, true));
    EXPECT_TRUE(TglAddSymbol(tgl.p, ttClass, "E", 0, 10, 0, 8, 3, 10, 0, true));
    ASSERT_TRUE(FTglFindName(tgl.p, "C", 0, &i));
    EXPECT_EQ(PtgleAt(tgl.p, i)->cln, 4);
    ASSERT_TRUE(FTglFindName(tgl.p, "D", 0, &i));
    EXPECT_EQ(PtgleAt(tgl.p, i)->cln, 5);
    ASSERT_TRUE(FTglFindName(tgl.p, "E", 0, &i));
    EXPECT_EQ(PtgleAt(tgl.p, i)->cln, 1);
    // Names are cut to 79 bytes at a whole character.
    std::string longName(78, 'n');
    // 78 letters and the two-byte character make 80 bytes. Byte 79 would be the first half of that
    // character, so the cut falls before it and 78 bytes remain.
    longName += "\xC3\xA9tail";
    EXPECT_TRUE(Add(tgl.p, ttLabel, longName.c_str(), 20, 20));
    ASSERT_TRUE(FTglFindName(tgl.p, longName.substr(0, 78).c_str(), 0, &i));
    EXPECT_EQ(PtgleAt(tgl.p, i)->cchName, 78);
}

TEST(TglAdd, OpenExtentsCloseAndRegions)
{
    TglPtr tgl(TglNew(nullptr));
    Tgle e;
    InitTgle(&e);
    TgleSetName(&e, "first");
    e.lnFirst = e.lnName = 3;
    ASSERT_TRUE(TglInsertEntry(tgl.p, &e));
    EXPECT_EQ(TglLastAdded(tgl.p)->cln, 0);
    TgleSetName(&e, "second");
    e.lnFirst = e.lnName = 10;
    // The region calls name no list, so their state is shared by whatever is inserted between
    // enter and leave. Both must be left before the next insertion, or "third" would be marked as
    // well. "first" went in earlier and must carry neither flag.
    TglEnterRegionA();
    TglEnterRegionB();
    ASSERT_TRUE(TglInsertEntry(tgl.p, &e));
    TglLeaveRegionA();
    TglLeaveRegionB();
    int i;
    ASSERT_TRUE(FTglFindName(tgl.p, "first", 0, &i));
    EXPECT_EQ(PtgleAt(tgl.p, i)->cln, 7);
    EXPECT_EQ(PtgleAt(tgl.p, i)->lnLast, 10);
    EXPECT_EQ(PtgleAt(tgl.p, i)->flags & (fTgleLocal | fTgleVirtual), 0);
    ASSERT_TRUE(FTglFindName(tgl.p, "second", 0, &i));
    EXPECT_EQ(PtgleAt(tgl.p, i)->flags & (fTgleLocal | fTgleVirtual), fTgleLocal | fTgleVirtual);
    // An entry starting before the open one forgets it: it stays open.
    TgleSetName(&e, "third");
    e.lnFirst = e.lnName = 5;
    ASSERT_TRUE(TglInsertEntry(tgl.p, &e));
    ASSERT_TRUE(FTglFindName(tgl.p, "second", 0, &i));
    EXPECT_EQ(PtgleAt(tgl.p, i)->cln, 0);
    ASSERT_TRUE(FTglFindName(tgl.p, "third", 0, &i));
    // iAddedBefore is the row of the entry added before this one. With the open entry forgotten
    // the chain starts anew, so "third" has no predecessor although two entries were added ahead
    // of it.
    EXPECT_EQ(PtgleAt(tgl.p, i)->iAddedBefore, -1);
}

TEST(TglAdd, ChildrenPathsAliasesAndQualified)
{
    TglPtr tgl(TglNew(nullptr));
    ASSERT_TRUE(Add(tgl.p, ttClass, "K", 0, 9));
    ASSERT_TRUE(TglAddInChild(tgl.p, 0, ttDataMember, "d", 1, 0, 1, 0, 1, 4, true));
    Tgl* pchild = PtgleAt(tgl.p, 0)->child;
    // A child field can hold a marker such as ptglNoLocals in place of a list, so FTglChild has to
    // be asked before the pointer is followed.
    ASSERT_TRUE(FTglChild(pchild));
    EXPECT_EQ(pchild->depth, 1);
    EXPECT_EQ(pchild->parent, tgl.p);
    EXPECT_EQ(ItgleParent(pchild), 0);
    EXPECT_TRUE(PtgleAt(pchild, 0)->flags & fTgleHidden);
    Tgle e;
    InitTgle(&e);
    e.tt = ttNamespace;
    e.lnFirst = e.lnName = 20;
    e.ichFirst = 7;
    // Every dot opens a level: "a" goes into this list, "b" into the child list of "a", and "c"
    // into that of "b", at depth 2. Only ichFirst was set to 7 in the prepared entry, and the last
    // level takes its name column from it.
    ASSERT_TRUE(TglAddPath(tgl.p, &e, "a.b.c", nullptr));
    int i;
    ASSERT_TRUE(FTglFindName(tgl.p, "a", 0, &i));
    Tgl* pb = PtgleAt(tgl.p, i)->child;
    ASSERT_TRUE(FTglChild(pb));
    Tgl* pc = PtgleAt(pb, 0)->child;
    ASSERT_TRUE(FTglChild(pc));
    EXPECT_EQ(Name(PtgleAt(pc, 0)), "c");
    EXPECT_EQ(pc->depth, 2);
    EXPECT_EQ(PtgleAt(pc, 0)->ichName, 7);
    Sad sad;
    SetSadFromTgle(pc, 0, &sad);
    EXPECT_STREQ(sad.szName, "a.b.c");
    // Unlike a path, the alias target makes no levels. It is one entry in the child list of "al",
    // its dot stored as byte 2.
    ASSERT_TRUE(TglAddAlias(tgl.p, "al", "x.y", 30, 1, 31, 2));
    ASSERT_TRUE(FTglFindName(tgl.p, "al", 0, &i));
    EXPECT_TRUE(PtgleAt(tgl.p, i)->flags & fTgleHidden);
    EXPECT_EQ(Name(PtgleAt(PtgleAt(tgl.p, i)->child, 0)), std::string("x\x02y"));
    // The entry lands in this list under its last part alone, "f". The qualifier in front goes to
    // the list's string table, and istr is its index there. "g" has the same qualifier, so the
    // table still holds one string.
    ASSERT_TRUE(TglAddQualified(tgl.p, ttFunction, "ns.Cls.f", 40, 0, 41, 0, 40, 0));
    ASSERT_TRUE(TglAddQualified(tgl.p, ttFunction, "ns.Cls.g", 42, 0, 43, 0, 42, 0));
    ASSERT_TRUE(FTglFindName(tgl.p, "f", 0, &i));
    int istrF = PtgleAt(tgl.p, i)->istr;
    ASSERT_TRUE(FTglFindName(tgl.p, "g", 0, &i));
    EXPECT_EQ(PtgleAt(tgl.p, i)->istr, istrF);   // consecutive ids share the string
    EXPECT_EQ(tgl->stl->count, 1);
}

// ns [0,20) { Cls [1,10) { m [2,5), x line 7, Base line 1 }, f [12,18) }, g [22,25)
struct Nested {
    // tgl owns the whole tree. pns and pcls point into it and end with it.
    TglPtr tgl{TglNew(nullptr)};
    Tgl* pns = nullptr;
    Tgl* pcls = nullptr;
    Nested()
    {
        Add(tgl.p, ttNamespace, "ns", 0, 20, 0, 10);
        Add(tgl.p, ttFunction, "g", 22, 25, 22, 5);
        int i;
        // Adding "g" may have moved "ns", so its row is looked up by name. The row then stays good
        // for both adds below, because they change the child list and not this one.
        FTglFindName(tgl.p, "ns", 0, &i);
        TglAddInChild(tgl.p, i, ttClass, "Cls", 1, 0, 10, 0, 1, 6, false);
        TglAddInChild(tgl.p, i, ttFunction, "f", 12, 0, 18, 0, 12, 5, false);
        pns = PtgleAt(tgl.p, i)->child;
        FTglFindName(pns, "Cls", 0, &i);
        TglAddInChild(pns, i, ttMemberFunction, "m", 2, 0, 5, 0, 2, 9, false);
        TglAddInChild(pns, i, ttVariable, "x", 7, 4, 7, 10, 7, 4, false);
        // The base class sits in the child list of Cls, yet its text is on the header line of the
        // class, columns 12 to 16. The searches by position have to treat that place specially.
        TglAddInChild(pns, i, ttBaseClassRef, "Base", 1, 12, 1, 16, 1, 12, false);
        pcls = PtgleAt(pns, i)->child;
        tgl->state = tglParsed;
    }
};

TEST(TglSearch, PositionsOverNestedLists)
{
    Nested n;
    int i;
    EXPECT_EQ(Name(PtgleAt(n.tgl.p, TglEntryAtLine(n.tgl.p, 3))), "ns");
    EXPECT_EQ(TglEntryAtLine(n.tgl.p, 21), -1);
    EXPECT_EQ(Name(PtgleAt(n.tgl.p, TglEntryAtLine(n.tgl.p, 23))), "g");
    EXPECT_EQ(Name(PtgleAt(n.pcls, TglSmallestAt(n.pcls, 7, 5))), "x");
    EXPECT_EQ(TglSmallestAt(n.pcls, 7, 11), -1);
    // The name of m is one character at column 9, so only column 9 matches. Both neighbours, 8 and
    // 10, must miss.
    i = TglEntryAtName(n.pcls, 2, 9);
    ASSERT_GE(i, 0);
    EXPECT_EQ(Name(PtgleAt(n.pcls, i)), "m");
    EXPECT_EQ(TglEntryAtName(n.pcls, 2, 10), -1);
    EXPECT_EQ(TglEntryAtName(n.pcls, 2, 8), -1);
    const Tgl* ptglOut;
    EXPECT_EQ(TglNearest(n.tgl.p, 11, 0, &ttmFunctionLike, &ptglOut, &i), 12);
    EXPECT_EQ(ptglOut, n.pns);
    EXPECT_EQ(TglNearest(n.tgl.p, 11, 1, &ttmFunctionLike, &ptglOut, &i), 2);
    EXPECT_EQ(TglNearest(n.tgl.p, 11, 2, &ttmFunctionLike, &ptglOut, &i), 5);   // the end of m, before line 11
    EXPECT_EQ(TglNearest(n.tgl.p, 30, 0, &ttmAll, &ptglOut, &i), -1);
    // Innermost lists and enclosing entries.
    EXPECT_EQ(TglInnermostListAt(nullptr, n.tgl.p, 3, 10, false, false), n.pcls);
    EXPECT_EQ(TglInnermostListAt(nullptr, n.tgl.p, 2, 3, false, false), n.pcls);   // m's header: its class
    EXPECT_EQ(TglInnermostListAt(nullptr, n.tgl.p, 1, 8, false, false), n.pns);    // the class's name line
    EXPECT_EQ(TglInnermostListAt(nullptr, n.tgl.p, 1, 13, false, false), n.pns);   // on a base class
    EXPECT_EQ(TglInnermostListAt(nullptr, n.tgl.p, 21, 0, false, false), n.tgl.p);
    EXPECT_EQ(TglInnermostListAt(nullptr, n.tgl.p, 3, 0, false, true), n.pcls);
    Tgl* pl;
    // Climbs from the child list through Cls to ns and gives back the list and row of the match.
    // When no ancestor fits, the list left behind is the outermost one and the row is -1, as the
    // function-like mask shows next.
    Tgle* pe = TglAncestorOfTypes(n.pcls, &pl, &i, &ttmNamespace);
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(Name(pe), "ns");
    EXPECT_EQ(pl, n.tgl.p);
    EXPECT_EQ(TglAncestorOfTypes(n.pcls, &pl, &i, &ttmFunctionLike), nullptr);
    EXPECT_EQ(pl, n.tgl.p);
    EXPECT_EQ(i, -1);
    // Addresses and resolution.
    Sad sad;
    FTglFindName(n.pcls, "m", 0, &i);
    SetSadFromTgle(n.pcls, i, &sad);
    EXPECT_STREQ(sad.szName, "ns.Cls.m");
    // A base class entry refers to a class and is no member of Cls, so its address is the bare
    // name without "ns.Cls." in front, although it is stored beside m.
    FTglFindName(n.pcls, "Base", 0, &i);
    SetSadFromTgle(n.pcls, i, &sad);
    EXPECT_STREQ(sad.szName, "Base");
    SadSetQualName(&sad, "ns.Cls.x", 0);
    Tgl* ptglFound;
    ASSERT_TRUE(FTglResolveSad(n.tgl.p, &sad, false, false, false, &ptglFound, &i));
    EXPECT_EQ(ptglFound, n.pcls);
    EXPECT_EQ(Name(PtgleAt(ptglFound, i)), "x");
    // A missing level in the middle makes the address fail, even though an x exists under another
    // class.
    SadSetQualName(&sad, "ns.Nope.x", 0);
    EXPECT_FALSE(FTglResolveSad(n.tgl.p, &sad, false, false, false, &ptglFound, &i));
    FTglFindName(n.pns, "Cls", 0, &i);
    // A stale entry blocks every address that passes through it: x itself carries no flag, yet
    // "ns.Cls.x" no longer resolves.
    PtgleAt(n.pns, i)->flags |= fTgleStale;
    SadSetQualName(&sad, "ns.Cls.x", 0);
    EXPECT_FALSE(FTglResolveSad(n.tgl.p, &sad, false, false, false, &ptglFound, &i));
    // Ancestry.
    FTglFindName(n.pns, "Cls", 0, &i);
    int ix;
    FTglFindName(n.pcls, "x", 0, &ix);
    // Cls is still marked stale at this point. The ancestry functions go by the parent links alone
    // and must not be put off by the flag.
    EXPECT_TRUE(FTglIsAncestor(n.pns, i, n.pcls, ix));
    int im;
    FTglFindName(n.pcls, "m", 0, &im);
    Tgl* pcommon;
    int icommon;
    ASSERT_TRUE(FTglCommonAncestor(n.pcls, im, n.pcls, ix, &pcommon, &icommon));
    EXPECT_EQ(pcommon, n.pns);
    EXPECT_EQ(icommon, i);
    EXPECT_EQ(TglDepth(n.pcls), 2);
    EXPECT_EQ(TglOutermost(n.pcls), n.tgl.p);
}

TEST(TglSearch, EqualCopyAndRollBack)
{
    Nested n;
    TglPtr copy(TglCopy(n.tgl.p, nullptr));
    ASSERT_NE(copy.p, nullptr);
    EXPECT_TRUE(FTglEqual(n.tgl.p, copy.p));
    int i;
    FTglFindName(n.pcls, "x", 0, &i);
    // The changed entry is two levels down, so the comparison has to reach into child lists and
    // look at flags, not just names.
    PtgleAt(n.pcls, i)->flags |= fTgleStale;
    EXPECT_FALSE(FTglEqual(n.tgl.p, copy.p));
    // Roll back to "b": what came after it goes, whatever its place in the name order.
    TglPtr tgl(TglNew(nullptr));
    for (const char* sz : {"m", "b", "z", "a", "c"})
        Add(tgl.p, ttVariable, sz, 1, 1);
    // In name order the rows are a, b, c, m, z, but the order of adding was m, b, z, a, c. Rolling
    // back to b drops z, a and c and keeps b itself, which becomes the last one added.
    FTglFindName(tgl.p, "b", 0, &i);
    TglRollBack(tgl.p, i);
    std::string names;
    for (int j = 0; j < CTgle(tgl.p); ++j)
        names += Name(PtgleAt(tgl.p, j));
    EXPECT_EQ(names, "bm");
    EXPECT_EQ(Name(TglLastAdded(tgl.p)), "b");
}

// Random adds, deletes, roll-backs and sorts against a model of ids, instances and links.
TEST(TglModel, RandomEditsMatchModel)
{
    // Entries are tracked by id because rows move with every insertion. idBefore is 64 bits wide
    // so that -1 can stand for none beside every 32-bit id.
    struct ModelEntry {
        std::string name;
        int inst;
        int64_t idBefore;   // -1 none
    };
    std::mt19937 rng(24);
    const char* rgsz[] = {"a", "A", "_a", "b", "bb", "B_", "c", "x1", "X1", "long_name"};
    for (int run = 0; run < 20; ++run) {
        TglPtr tgl(TglNew(nullptr));
        std::map<uint32_t, ModelEntry> model;
        int64_t idLast = -1;
        // Each side of a comparison needs its own buffer, since both counted strings must be alive
        // during one CompareNameSt call.
        auto st = [](const std::string& s, unsigned char* buf) { return StCutFromSz(s.c_str(), buf); };
        for (int step = 0; step < 300; ++step) {
            int op = (int)(rng() % 10);
            int c = CTgle(tgl.p);
            // An empty list always gets an add. The other branches pick a row with a remainder by
            // c, which must not be 0.
            if (op < 6 || c == 0) {
                std::string name = rgsz[rng() % 10];
                int instWant = 0;
                uint32_t idMax = 0;
                unsigned char b1[256], b2[256];
                // The expected instance is one more than that of the newest live entry whose name
                // compares equal, wrapping after 255, or 0 when there is none. Names compare as
                // the list compares them, so "a" and "A" share one sequence.
                for (auto& [id, me] : model)
                    if (CompareNameSt(st(me.name, b1), st(name, b2)) == 0 && id >= idMax) {
                        idMax = id;
                        instWant = (me.inst + 1) & 0xFF;
                    }
                int32_t ln = (int32_t)(rng() % 50);
                ASSERT_TRUE(Add(tgl.p, ttVariable, name.c_str(), ln, ln + 1));
                uint32_t id = TglLastAdded(tgl.p)->id;
                EXPECT_EQ(TglLastAdded(tgl.p)->inst, instWant);
                model[id] = {name, instWant, idLast};
                idLast = id;
            } else if (op < 8) {
                int i = (int)(rng() % c);
                uint32_t id = PtgleAt(tgl.p, i)->id;
                // Whoever was linked to the deleted entry inherits its link: with a, b, c added in
                // turn, deleting b leaves c linked to a.
                int64_t before = model[id].idBefore;
                for (auto& [k, me] : model)
                    if (me.idBefore == id)
                        me.idBefore = before;
                model.erase(id);
                TglDeleteEntry(tgl.p, i);
                // After a deletion the list no longer knows its last added entry, so the next add
                // starts a new chain with no predecessor.
                idLast = -1;
            } else if (op < 9) {
                int i = (int)(rng() % c);
                uint32_t idStop = PtgleAt(tgl.p, i)->id;
                int64_t id = idLast;
                // Follows the links from the last added entry and removes each one until it meets
                // the target. If a deletion broke the chain, the walk can run out first: what was
                // added since then goes, older entries stay, and the target still becomes the last
                // added.
                while (id >= 0 && (uint32_t)id != idStop) {
                    int64_t before = model[(uint32_t)id].idBefore;
                    for (auto& [k, me] : model)
                        if (me.idBefore == id)
                            me.idBefore = before;
                    model.erase((uint32_t)id);
                    id = before;
                }
                TglRollBack(tgl.p, i);
                idLast = idStop;
            } else {
                // The rows are in order already, so sorting must change nothing that the checks
                // below can see. In particular the links, which are row numbers, must still lead
                // to the same entries.
                TglSort(tgl.p);
            }
            ASSERT_EQ((size_t)CTgle(tgl.p), model.size()) << "run " << run << " step " << step;
            for (int i = 0; i < CTgle(tgl.p); ++i) {
                const Tgle* pe = PtgleAt(tgl.p, i);
                auto it = model.find(pe->id);
                ASSERT_NE(it, model.end());
                EXPECT_EQ(Name(pe), it->second.name);
                EXPECT_EQ(pe->inst, it->second.inst);
                // iAddedBefore is a row and shifts with insertions and deletions, so it is turned
                // into an id before it is compared with the model.
                int64_t idBefore = pe->iAddedBefore >= 0 ? (int64_t)PtgleAt(tgl.p, pe->iAddedBefore)->id : -1;
                ASSERT_EQ(idBefore, it->second.idBefore) << "run " << run << " step " << step;
                if (i > 0) {
                    EXPECT_LE(CompareTgle(PtgleAt(tgl.p, i - 1), pe), 0);
                }
            }
            int64_t idLastList = TglLastAdded(tgl.p) ? (int64_t)TglLastAdded(tgl.p)->id : -1;
            ASSERT_EQ(idLastList, idLast);
        }
    }
}

// Every allocation of an add fails once in turn: the add either lands or leaves the list as it was.
class TglAllocTest : public HeapStateTest {};

TEST_F(TglAllocTest, FailedAddsLeaveTheListUnchanged)
{
    for (int n = 0; n < 40; ++n) {
        Nested fx;
        TglPtr before(TglCopy(fx.tgl.p, nullptr));
        ASSERT_NE(before.p, nullptr);
        // Counted after the fixture and its copy are built, so that any difference comes from the
        // add alone.
        int cBlocks = CHeapBlocks();
        SetHeapFailCountdown(n, 2);
        Tgle e;
        InitTgle(&e);
        e.tt = ttNamespace;
        int fPath = TglAddPath(fx.tgl.p, &e, "p.q.r", nullptr);
        // Failing is switched off before the checks, because resolving and comparing must not be
        // disturbed by it.
        SetHeapFailCountdown(0, 0);
        if (!fPath) {
            // "p.q.r" needs three levels. If a later one fails, the levels already made have to be
            // taken out and freed again, which the equal tree and the equal block count show
            // together.
            EXPECT_TRUE(FTglEqual(fx.tgl.p, before.p)) << n;
            EXPECT_EQ(CHeapBlocks(), cBlocks) << n;
        } else {
            Sad sad;
            ClearSad(&sad);
            SadSetQualName(&sad, "p.q.r", 0);
            Tgl* ptglFound;
            int iFound;
            EXPECT_TRUE(FTglResolveSad(fx.tgl.p, &sad, false, false, false, &ptglFound, &iFound)) << n;
        }
        SetHeapFailCountdown(n, 2);
        int fAlias = TglAddAlias(fx.pcls, "al", "t", 1, 1, 2, 2);
        int fChild = TglAddInChild(fx.pcls, 0, ttVariable, "loc", 3, 0, 3, 0, 3, 0, false);
        Tgl* pcopy = TglCopy(fx.tgl.p, nullptr);
        SetHeapFailCountdown(0, 0);
        FreeTgl(pcopy);
        int i;
        // The return value and the list must agree: the alias can be found exactly when the add
        // reported success.
        EXPECT_EQ(FTglFindName(fx.pcls, "al", 0, &i) != 0, fAlias != 0);
        if (fAlias) {
            EXPECT_TRUE(FTglChild(PtgleAt(fx.pcls, i)->child));
        }
        (void)fChild;
        FHeapReserve();
        ErcClear();
    }
}

}  // namespace

namespace {

// Line shifts against a model that follows line identities: an entry's first, end and name
// lines are lines of the text; a deleted line's position becomes the deletion line.
TEST(TglModel, RandomLineShiftsFollowTheLines)
{
    std::mt19937 rng(2024);
    for (int run = 0; run < 30; ++run) {
        // The index is the line number and the value is the identity of the line. 60 steps delete
        // at most 12 lines each, 720 in all, so at least 280 remain. A deletion reaches no further
        // than 179 + 12 = 191 and stays inside the vector.
        std::vector<int> lines(1000);
        for (int i = 0; i < 1000; ++i)
            lines[i] = i;
        int idNext = 1000;
        TglPtr tgl(TglNew(nullptr));
        // The ids say which lines of the text the entry hangs on. The ln fields are the numbers
        // last expected for them, needed when an id is no longer found.
        struct M {
            std::string name;
            int idFirst, idEnd, idName;
            int lnFirst, lnEnd, lnName;   // expected positions
        };
        std::vector<M> model;
        for (int k = 0; k < 25; ++k) {
            int first = (int)(rng() % 150), len = 1 + (int)(rng() % 20), nameOff = (int)(rng() % len);
            std::string name = "e" + std::to_string(k);
            ASSERT_TRUE(TglAddSymbol(tgl.p, ttFunction, name.c_str(), 0, first, 0, first + len, 0, first + nameOff, 0, true));
            model.push_back({name, first, first + len, first + nameOff, first, first + len, first + nameOff});
        }
        int i0;
        FTglFindName(tgl.p, "e0", 0, &i0);
        // The child entry has lines of its own, unrelated to those of e0. It shows that shifting
        // the outer list reaches the lists below it.
        ASSERT_TRUE(TglAddInChild(tgl.p, i0, ttVariable, "kid", 5, 0, 9, 0, 6, 0, false));
        Tgl* pkid = PtgleAt(tgl.p, i0)->child;
        M kid{"kid", 5, 9, 6, 5, 9, 6};
        std::vector<M*> all;
        // Pointers into model are taken only now that it is full, because a later push_back could
        // move its elements.
        for (auto& m : model)
            all.push_back(&m);
        all.push_back(&kid);
        for (int step = 0; step < 60; ++step) {
            int p = (int)(rng() % 180), k = 1 + (int)(rng() % 12);
            bool fInsert = rng() % 2;
            if (fInsert) {
                std::vector<int> ins;
                for (int j = 0; j < k; ++j)
                    ins.push_back(idNext++);
                lines.insert(lines.begin() + p, ins.begin(), ins.end());
                // Lines are inserted in front of line p, so what stood at p moves down by k. A
                // deletion is the same call with a negative count.
                TglShiftLines(tgl.p, p, k, 0);
            } else {
                lines.erase(lines.begin() + p, lines.begin() + p + k);
                TglShiftLines(tgl.p, p, -k, 0);
            }
            // Expected: each tracked line where its line now is, or the deletion line.
            auto where = [&](int id, int lnOld) {
                // Looks the line up by identity. A line that has just been deleted gives p, the
                // place where the text closed up.
                auto it = std::find(lines.begin(), lines.end(), id);
                if (it != lines.end())
                    return (int)(it - lines.begin());
                return fInsert ? lnOld : p;   // deleted now (or earlier: it stays put relative to p)
            };
            for (M* m : all) {
                int lnFirst = where(m->idFirst, m->lnFirst);
                int lnEnd = where(m->idEnd, m->lnEnd);
                int lnName = where(m->idName, m->lnName);
                // A line deleted earlier stands in for itself: pin it to a live line from now on.
                if (std::find(lines.begin(), lines.end(), m->idFirst) == lines.end())
                    m->idFirst = lnFirst < (int)lines.size() ? lines[lnFirst] : -1;
                if (std::find(lines.begin(), lines.end(), m->idEnd) == lines.end())
                    m->idEnd = lnEnd < (int)lines.size() ? lines[lnEnd] : -1;
                if (std::find(lines.begin(), lines.end(), m->idName) == lines.end())
                    m->idName = lnName < (int)lines.size() ? lines[lnName] : -1;
                m->lnFirst = lnFirst;
                m->lnEnd = lnEnd;
                m->lnName = lnName;
                // When first and end are both deleted they meet at p. An extent of 10 to 14 with
                // 12 lines deleted at 8 gives 8 and 8, which becomes 8 to 9, and the end is pinned
                // to the line that is now number 9.
                if (m->lnEnd - m->lnFirst < 1) {   // an emptied extent keeps one line
                    m->lnEnd = m->lnFirst + 1;
                    m->idEnd = lines[m->lnEnd];
                }
            }
            for (const M& m : model) {
                int i;
                ASSERT_TRUE(FTglFindName(tgl.p, m.name.c_str(), 0, &i));
                const Tgle* pe = PtgleAt(tgl.p, i);
                ASSERT_EQ(pe->lnFirst, m.lnFirst) << m.name << " run " << run << " step " << step;
                ASSERT_EQ(pe->cln, std::max(1, m.lnEnd - m.lnFirst)) << m.name << " run " << run << " step " << step;
                ASSERT_EQ(pe->lnName, m.lnName) << m.name << " run " << run << " step " << step;
            }
            ASSERT_EQ(PtgleAt(pkid, 0)->lnFirst, kid.lnFirst);
            ASSERT_EQ(PtgleAt(pkid, 0)->lnName, kid.lnName);
        }
    }
}

TEST(TglSearch, EntryAtLineSortedAndCacheAfterChanges)
{
    TglPtr tgl(TglNew(nullptr));
    TglAddSymbol(tgl.p, ttStructure, "S", 0, 10, 0, 15, 0, 10, 7, true);
    TglAddSymbol(tgl.p, ttTypedef, "T", 0, 10, 0, 15, 0, 14, 2, true);
    TglAddSymbol(tgl.p, ttFunction, "f", 0, 20, 0, 30, 0, 20, 0, true);
    TglAddSymbol(tgl.p, ttVariable, "v", 0, 22, 0, 23, 0, 22, 0, true);
    auto name = [&](int i) { return i < 0 ? std::string("-") : Name(PtgleAt(tgl.p, i)); };
    EXPECT_EQ(name(TglEntryAtLineSorted(tgl.p, 14)), "S");
    EXPECT_EQ(name(TglEntryAtLineSorted(tgl.p, 22)), "v");
    EXPECT_EQ(name(TglEntryAtLineSorted(tgl.p, 25)), "f");
    EXPECT_EQ(name(TglEntryAtLineSorted(tgl.p, 40)), "-");
    // The one-entry cache must not outlive a change.
    EXPECT_EQ(name(TglEntryAtLine(tgl.p, 25)), "f");
    TglAddSymbol(tgl.p, ttFunction, "g", 0, 24, 0, 27, 0, 24, 0, true);
    EXPECT_EQ(name(TglEntryAtLine(tgl.p, 25)), "g");
    EXPECT_EQ(name(TglEntryAtLineSorted(tgl.p, 25)), "g");
    int i;
    FTglFindName(tgl.p, "g", 0, &i);
    TglDeleteEntry(tgl.p, i);
    EXPECT_EQ(name(TglEntryAtLine(tgl.p, 25)), "f");
    TglShiftLines(tgl.p, 0, 100, 0);
    EXPECT_EQ(name(TglEntryAtLine(tgl.p, 25)), "-");
    EXPECT_EQ(name(TglEntryAtLine(tgl.p, 125)), "f");
}

}  // namespace

namespace {

// Every allocation of a run of operations fails in turn: nothing crashes, and once the lists are
// freed no heap block is left over.
TEST_F(TglAllocTest, OperationSequenceUnderEveryFailure)
{
    // Taken before any list exists. The inner block of each round ends the fixture and the second
    // list before the count is compared.
    int cBlocksStart = CHeapBlocks();
    for (int n = 0; n < 120; ++n) {
        {
            Nested fx;
            TglPtr other(TglNew(nullptr));
            SetHeapFailCountdown(n, 2);
            TglAddQualified(fx.tgl.p, ttFunction, "A.B.c", 30, 0, 31, 0, 30, 0);
            TglAddQualified(fx.tgl.p, ttFunction, "A.B.d", 32, 0, 33, 0, 32, 0);
            int i;
            // The adds may have moved ns, so it is looked up anew. fx.pcls is used again after the
            // transfer, so the child lists have to move as they are, and not be copied and freed.
            if (FTglFindName(fx.tgl.p, "ns", 0, &i))
                TglTransferEntry(fx.tgl.p, i, other.p);
            TglCopyEntries(other.p, fx.tgl.p, true);
            Tgl* pcopy = TglCopy(fx.tgl.p, nullptr);
            Srl* psrl = TglBaseImports(fx.pcls, false);
            Tll* ptll = TllCreate();
            if (ptll) {
                for (int k = 0; k < 60; ++k) {
                    TagLoc loc;
                    ClearTagLoc(&loc);
                    SadSetSingle(&loc.info.sad, ("n" + std::to_string(k)).c_str(), 0);
                    FAddToTll(ptll, &loc);
                }
            }
            SetHeapFailCountdown(0, 0);
            FreeTll(ptll);
            if (psrl) {
                // The import list belongs to the class's own list, as the equal pointers show, so
                // it is not freed here.
                EXPECT_EQ(psrl, fx.pcls->srlBases);
            }
            FreeTgl(pcopy);
            // Whatever landed hangs together.
            for (int k = 0; k < CTgle(fx.tgl.p); ++k) {
                const Tgle* pe = PtgleAt(fx.tgl.p, k);
                // 0xFFFF means the entry has no qualifier string. Any other index must lie within
                // the string table, even when an allocation failed halfway through an add.
                if (pe->istr != 0xFFFF) {
                    ASSERT_NE(fx.tgl.p->stl, nullptr);
                    ASSERT_LT(pe->istr, fx.tgl.p->stl->count);
                }
                if (FTglChild(pe->child)) {
                    ASSERT_EQ(pe->child->parent, fx.tgl.p);
                }
            }
        }
        EXPECT_EQ(CHeapBlocks(), cBlocksStart) << n;
        FHeapReserve();
        ErcClear();
    }
}

TEST(TglLimits, ExtremeLinesAndLoops)
{
    TglPtr tgl(TglNew(nullptr));
    ASSERT_TRUE(TglAddSymbol(tgl.p, ttFunction, "far", 0, INT32_MAX - 3, 0, INT32_MAX - 2, 5, INT32_MAX - 3, 0, true));
    // This extent already ends near the largest line number, so moving it down by 100 would
    // overflow. The shift has to hold back start or length.
    ASSERT_TRUE(TglAddSymbol(tgl.p, ttFunction, "wide", 0, 0, 0, INT32_MAX - 1, 0, 0, 0, true));
    TglShiftLines(tgl.p, 0, 100, 0);
    for (int i = 0; i < CTgle(tgl.p); ++i) {
        const Tgle* pe = PtgleAt(tgl.p, i);
        // The sum is formed in 64 bits, since in 32 bits an extent that is too long would overflow
        // in the check itself.
        EXPECT_LE((int64_t)pe->lnFirst + pe->cln, (int64_t)INT32_MAX) << i;
        EXPECT_GE(pe->cln, 1);
    }
    EXPECT_EQ(TglNearest(tgl.p, INT32_MAX - 1, 2, &ttmAll, nullptr, nullptr), INT32_MAX - 1);
    EXPECT_GE(TglEntryAtLine(tgl.p, INT32_MAX - 1), -1);
    // INT32_MIN + 1 is -2147483647, the largest deletion whose count can still be negated in 32
    // bits. It removes every line from 0 on, so all starts fall to 0.
    TglShiftLines(tgl.p, 0, INT32_MIN + 1, 0);
    for (int i = 0; i < CTgle(tgl.p); ++i)
        EXPECT_EQ(PtgleAt(tgl.p, i)->lnFirst, 0);
    // A list is never attached below itself, and walks over a looping parent link stop.
    Nested n;
    int i;
    FTglFindName(n.pcls, "m", 0, &i);
    // The outermost list would hang below m, its own descendant, and the tree would become a ring.
    // The call is refused, m gets no child, and the fixture goes on owning the list.
    TglAttachChild(n.pcls, i, n.tgl.p);
    EXPECT_FALSE(FTglChild(PtgleAt(n.pcls, i)->child));
    TglPtr loop(TglNew(nullptr));
    ASSERT_TRUE(TglAddSymbol(loop.p, ttClass, "self", 0, 0, 0, 5, 0, 0, 0, true));
    // The list is made its own parent by hand, with idParent naming its own entry, so a walk
    // upward never meets a null link and needs a limit of its own.
    loop.p->parent = loop.p;
    loop.p->idParent = PtgleAt(loop.p, 0)->id;
    Tgl* pout;
    int iout;
    EXPECT_EQ(TglAncestorOfTypes(loop.p, &pout, &iout, &ttmNamespace), nullptr);
    EXPECT_GE(TglDepth(loop.p), 1);
    Sad sad;
    SetSadFromTgle(loop.p, 0, &sad);
    // Going up the ring adds the same level again and again until the address holds 20 levels,
    // where it stops.
    EXPECT_EQ(sad.cLevels, 20u);
    EXPECT_NE(TglInnermostListAt(nullptr, loop.p, 1, 0, false, false), nullptr);
    int32_t lnFirst, lnLast;
    TglBlockRange(loop.p, 0, &lnFirst, &lnLast);
    // The ring is cut before the destructor of loop frees the list.
    loop.p->parent = nullptr;
}

}  // namespace

namespace {

TEST(TglLimits, OddNamesThroughTheWholeRoad)
{
    TglPtr tgl(TglNew(nullptr));
    Tgle e;
    InitTgle(&e);
    e.tt = ttClass;
    // Length and bytes are set directly, because a zero-terminated string would end at the NUL.
    // From here on only cchName tells how long the name is.
    e.cchName = 3;
    memcpy(e.rgchName, "a\0b", 3);   // a NUL inside a prepared entry's name
    e.lnFirst = e.lnName = 1;
    e.cln = 2;
    ASSERT_TRUE(TglInsertEntry(tgl.p, &e));
    ASSERT_TRUE(TglAddInChild(tgl.p, 0, ttMemberFunction, std::string(79, 'm').c_str(), 2, 0, 2, 0, 2, 0, false));
    Tgl* pchild = PtgleAt(tgl.p, 0)->child;
    TagLoc loc;
    TagLocFromTgle(&loc, pchild, 0);
    EXPECT_LE(strlen(loc.info.sad.szName), 255u);
    char sz[256];
    SadFormat(&loc.info.sad, sz, 99, 3);
    EXPECT_LE(strlen(sz), 255u);
    // Paths with empty levels add nothing.
    Tgle p;
    InitTgle(&p);
    p.tt = ttNamespace;
    for (const char* path : {"a..b", ".", "..", "x."}) {
        int c = CTgle(tgl.p);
        int f = TglAddPath(tgl.p, &p, path, nullptr);
        // A refusal must also take back the levels in front of the empty one: after "a..b" fails,
        // no new row "a" may remain.
        if (!f) {
            EXPECT_EQ(CTgle(tgl.p), c) << path;
        }
    }
    // A chain of twenty 79-byte levels gives an address within 255 bytes.
    Tgl* pl = tgl.p;
    int iLevel = 0;
    for (int d = 0; d < 25; ++d) {
        ASSERT_TRUE(TglAddInChild(pl, iLevel, ttNamespace, std::string(79, (char)('a' + d)).c_str(), 3, 0, 4, 0, 3, 0, false));
        pl = PtgleAt(pl, iLevel)->child;
        // The new entry is row 0 of its list at every level. That also holds at the first, where
        // the class already has a member made of "m", because the name made of "a" sorts before
        // it.
        iLevel = 0;
    }
    Sad sad;
    SetSadFromTgle(pl, 0, &sad);
    // The full path would need 25 names of 79 bytes and the dots between them. Three names with
    // two dots take 239 bytes and a fourth would not fit, so most levels must be left out.
    EXPECT_LE(strlen(sad.szName), 254u);
    EXPECT_GE(sad.cLevels, 1u);
}

}  // namespace

namespace {

TEST(TglMove, TransfersWithinAListAndIntoChildren)
{
    TglPtr tgl(TglNew(nullptr));
    for (const char* sz : {"b", "c", "d"})
        ASSERT_TRUE(Add(tgl.p, ttClass, sz, 1, 2));
    ASSERT_TRUE(TglAddInChild(tgl.p, 2, ttVariable, "inner", 1, 0, 1, 0, 1, 0, false));   // under "d"
    int i;
    ASSERT_TRUE(FTglFindName(tgl.p, "d", 0, &i));
    Tgl* pinner = PtgleAt(tgl.p, i)->child;
    // Moving an entry into its own child list is refused and changes nothing.
    EXPECT_FALSE(TglTransferEntry(tgl.p, i, pinner));
    EXPECT_EQ(CTgle(tgl.p), 3);
    EXPECT_EQ(CTgle(pinner), 1);
    // Within one list the entry goes to the end of its equal names, as a new instance.
    ASSERT_TRUE(FTglFindName(tgl.p, "c", 0, &i));
    ASSERT_TRUE(TglTransferEntry(tgl.p, i, tgl.p));
    std::string names;
    for (int j = 0; j < CTgle(tgl.p); ++j)
        names += Name(PtgleAt(tgl.p, j)) + std::to_string(PtgleAt(tgl.p, j)->inst);
    // c comes back as instance 1: the number is counted as if the old row were still there,
    // although only the new one remains.
    EXPECT_EQ(names, "b0c1d0");
    ASSERT_TRUE(FTglFindName(tgl.p, "d", 0, &i));
    Tgl* pother = TglNew(nullptr);
    ASSERT_TRUE(TglTransferEntry(tgl.p, i, pother));
    EXPECT_EQ(CTgle(tgl.p), 2);
    ASSERT_TRUE(FTglChild(PtgleAt(pother, 0)->child));
    // The child list moved along with d, so its parent link must name the new owner and no longer
    // the old list.
    EXPECT_EQ(PtgleAt(pother, 0)->child->parent, pother);
    FreeTgl(pother);
    // A list merged into itself takes each entry once more.
    TglPtr self(TglNew(nullptr));
    Add(self.p, ttClass, "p", 1, 2);
    Add(self.p, ttClass, "q", 3, 4);
    TglAddInChild(self.p, 0, ttVariable, "pv", 1, 0, 1, 0, 1, 0, false);
    // Source and target are the same list, so the copying has to stop at the two entries present
    // at the start and not go on to those it appends.
    ASSERT_TRUE(TglCopyEntries(self.p, self.p, true));
    EXPECT_EQ(CTgle(self.p), 4);
    ASSERT_TRUE(FTglFindName(self.p, "p", 1, &i));
    EXPECT_TRUE(PtgleAt(self.p, i)->flags & fTgleHidden);
    ASSERT_TRUE(FTglChild(PtgleAt(self.p, i)->child));
    // The copy needs a child list of its own. With a shared one, freeing the list would free the
    // same child twice.
    EXPECT_NE(PtgleAt(self.p, i)->child, PtgleAt(self.p, i - 1)->child);
    // A failed child add gives the no-locals marker back.
    ASSERT_TRUE(FTglFindName(tgl.p, "b", 0, &i));
    // b has no child list, so the marker overwrites nothing. The empty name makes the add fail,
    // and the field must then hold the marker again, not an empty list.
    PtgleAt(tgl.p, i)->child = ptglNoLocals;
    EXPECT_FALSE(TglAddInChild(tgl.p, i, ttVariable, "", 1, 0, 1, 0, 1, 0, false));
    EXPECT_EQ(PtgleAt(tgl.p, i)->child, ptglNoLocals);
}

}  // namespace

namespace {

TEST(TglLimits, InstancesPastTheByte)
{
    TglPtr tgl(TglNew(nullptr));
    for (int k = 0; k < 258; ++k)
        ASSERT_TRUE(Add(tgl.p, ttFunction, "over", k, k));
    int i;
    ASSERT_TRUE(FTglFindName(tgl.p, "over", 1, &i));
    EXPECT_EQ(PtgleAt(tgl.p, i)->lnFirst, 1);   // the first of the two instances 1 (the byte wrapped)
    TglSort(tgl.p);
    ASSERT_TRUE(FTglFindName(tgl.p, "over", 255, &i));
    ASSERT_TRUE(FTglFindName(tgl.p, "over", 254, &i));
    EXPECT_EQ(PtgleAt(tgl.p, i)->lnFirst, 254);
}

// One run of random adds (some refusing duplicates), finds, deletes and roll-backs,
// targets picked by id; what each step gives and the list at the end, in the order of the rows.
std::vector<std::string> RunOfListOps(uint32_t seed, bool fBulk)
{
    std::vector<std::string> log;
    std::mt19937 rng(seed);
    // The order of these names depends on how case is folded: in ASCII "[" and "_" lie between the
    // capitals and the small letters, and "{" lies after both. Both ways of filling must agree on
    // it.
    const char* rgsz[] = {"a", "A", "_a", "b", "bb", "B_", "{a", "[a", "c", "x1", "X1", "long_name"};
    TglPtr tgl(TglNew(nullptr));
    std::vector<uint32_t> ids;   // the live ones, as the steps see them
    if (fBulk)
        TglBeginBulk();
    for (int step = 0; step < 1500; ++step) {
        int op = (int)(rng() % 20);
        std::string name = rng() % 3 ? "n" + std::to_string(rng() % 400) : rgsz[rng() % std::size(rgsz)];
        std::string s = std::to_string(step) + ":";
        // Out of 20, values 0 to 12 add, 13 to 15 find, 16 to 18 delete and 19 rolls back. Without
        // live entries every step adds. Both runs draw the same numbers from a seed as long as
        // they accept and refuse alike, so the logs can be compared step by step.
        if (op < 13 || ids.empty()) {
            tgl->grfOptions = op == 11 ? fTglUniqueNames : 0;
            int32_t ln = (int32_t)(rng() % 500);
            bool fAdded = Add(tgl.p, ttVariable, name.c_str(), ln, ln + 1);
            tgl->grfOptions = 0;
            s += "add " + name + (fAdded ? " inst " + std::to_string(TglLastAdded(tgl.p)->inst) : " refused");
            if (fAdded)
                ids.push_back(TglLastAdded(tgl.p)->id);
        } else if (op < 16) {
            int inst = op == 13 ? 255 : (int)(rng() % 3);
            int i = -1;
            bool f = FTglFindName(tgl.p, name.c_str(), inst, &i);
            s += "find " + name + " " + std::to_string(inst) + (f ? " id " + std::to_string(PtgleAt(tgl.p, i)->id) : "");
        } else {
            size_t k = rng() % ids.size();
            // Rows may differ between a bulk and sorted insertion until the list is sorted, so the
            // target is chosen by id and its row is asked for just before use.
            int i = TglRowOfId(tgl.p, ids[k]);
            EXPECT_GE(i, 0);
            if (op < 19) {
                TglDeleteEntry(tgl.p, i);
                ids.erase(ids.begin() + (long)k);
                s += "delete " + std::to_string(k);
            } else {
                TglRollBack(tgl.p, i);
                // How much a roll-back removes depends on the links, so the list itself is asked
                // which ids are still there.
                ids.erase(std::remove_if(ids.begin(), ids.end(), [&](uint32_t id) { return TglRowOfId(tgl.p, id) < 0; }),
                          ids.end());
                s += "roll back " + std::to_string(k);
            }
        }
        log.push_back(s);
    }
    if (fBulk) {
        // The bulk must end before the rows are written to the log below, because only then do
        // they have to stand in name order.
        EXPECT_TRUE(FTglInBulk(tgl.p));
        TglEndBulk();
        EXPECT_FALSE(FTglInBulk(tgl.p));
    }
    auto idOf = [&](int i) { return i >= 0 && i < CTgle(tgl.p) ? (int64_t)PtgleAt(tgl.p, i)->id : -1; };
    for (int i = 0; i < CTgle(tgl.p); ++i) {
        const Tgle* pe = PtgleAt(tgl.p, i);
        log.push_back(Name(pe) + " id " + std::to_string(pe->id) + " inst " + std::to_string(pe->inst) + " after " +
                      std::to_string(idOf(pe->iAddedBefore)));
    }
    // The growth step of the entry array is logged as well: a bulk must leave the array set to
    // grow as it does after sorted insertion.
    log.push_back("last " + std::to_string(idOf(tgl->iLastAdded)) + " grow " + std::to_string(tgl->entries.growStep));
    return log;
}

// Filled in bulk, a list gives at every step and at the end what sorted insertion gives.
TEST(TglBulk, FillsAsSortedInsertionDoes)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::vector<std::string> sorted = RunOfListOps(seed, false), bulk = RunOfListOps(seed, true);
        for (size_t k = 0; k < std::min(sorted.size(), bulk.size()); ++k)
            ASSERT_EQ(bulk[k], sorted[k]);
        EXPECT_EQ(bulk.size(), sorted.size());
    }
}

// Allocations failing in turn while a bulk fills a list: every add that lands is there once the
// bulk ends, in name order, and nothing is left allocated.
TEST_F(TglAllocTest, BulkFillsUnderEveryFailure)
{
    const int cBlocksStart = CHeapBlocks();
    for (int n = 0; n < 60; n += 3) {
        {
            TglPtr tgl(TglNew(nullptr));
            std::mt19937 rng(9);
            std::vector<std::string> added;
            TglBeginBulk();
            for (int k = 0; k < 150; ++k) {
                // The first 70 adds go through undisturbed, so the failures hit a list that is
                // already filled and still in bulk.
                if (k == 70)
                    SetHeapFailCountdown(n, 3);
                std::string name = "n" + std::to_string(rng() % 100000);
                if (Add(tgl.p, ttMacro, name.c_str(), k, k))
                    added.push_back(name);
                // Deletes at k = 39, 79 and 119, three times in 150 steps. The list is never empty
                // then, which makes the expected count below exact.
                if (k % 40 == 39 && CTgle(tgl.p) > 0)
                    TglDeleteEntry(tgl.p, (int)(rng() % CTgle(tgl.p)));
            }
            SetHeapFailCountdown(0, 0);
            TglEndBulk();
            EXPECT_FALSE(FTglInBulk(tgl.p));
            EXPECT_EQ(CTgle(tgl.p), (int)added.size() - 3) << n;   // three deleted
            for (int i = 1; i < CTgle(tgl.p); ++i)
                EXPECT_LE(CompareTgle(PtgleAt(tgl.p, i - 1), PtgleAt(tgl.p, i)), 0) << n;
            // Finding each row by its id shows that the lookup was brought up to date when the end
            // of the bulk reordered the rows.
            for (int i = 0; i < CTgle(tgl.p); ++i)
                EXPECT_EQ(TglRowOfId(tgl.p, PtgleAt(tgl.p, i)->id), i) << n;
        }
        EXPECT_EQ(CHeapBlocks(), cBlocksStart) << n;
        FHeapReserve();
        ErcClear();
    }
}

// Building a list of n names in random order moves rows in proportion to n inside a bulk; nested
// bulks sort at the outermost end, and a list freed inside a bulk leaves it.
TEST(TglBulk, RowsMovedGrowWithTheCount)
{
    // cTglRowsMoved runs on across lists, so the cost of one build is the difference from its
    // value at the start. The fixed seed gives the bulk and the sorted build the same names.
    auto moved = [](int n, bool fBulk) {
        std::mt19937 rng(5);
        int64_t c0 = cTglRowsMoved;
        if (fBulk)
            TglBeginBulk();
        TglPtr tgl(TglNew(nullptr));
        for (int k = 0; k < n; ++k)
            Add(tgl.p, ttMacro, ("m" + std::to_string(rng())).c_str(), k, k);
        if (fBulk)
            TglEndBulk();
        for (int i = 1; i < CTgle(tgl.p); ++i)
            EXPECT_LE(CompareTgle(PtgleAt(tgl.p, i - 1), PtgleAt(tgl.p, i)), 0);
        return cTglRowsMoved - c0;
    };
    int64_t cSmall = moved(2000, true), cLarge = moved(8000, true);
    EXPECT_LT(cLarge, 3 * 8000);
    // Four times the names may cost up to six times the moves. That leaves room for growth in
    // proportion, while quadratic growth would give about sixteen times.
    EXPECT_LT(cLarge, 6 * cSmall);
    EXPECT_GT(moved(2000, false), 20 * cSmall);   // sorted insertion for comparison
    TglBeginBulk();
    TglBeginBulk();
    Tgl* ptglGone = TglNew(nullptr);
    TglPtr tgl(TglNew(nullptr));
    for (int k = 0; k < 200; ++k) {
        Add(tgl.p, ttMacro, ("m" + std::to_string(199 - k)).c_str(), k, k);
        Add(ptglGone, ttMacro, "g", k, k);
    }
    // The list is freed while it takes part in the bulk. It has to leave the bulk here, or the
    // outermost end would sort memory already given back.
    FreeTgl(ptglGone);
    TglEndBulk();
    EXPECT_TRUE(FTglInBulk(tgl.p));
    TglEndBulk();
    EXPECT_FALSE(FTglInBulk(tgl.p));
    // The names went in from m199 down to m0, so m0 in row 0 shows that the outermost end did the
    // sorting.
    EXPECT_EQ(Name(PtgleAt(tgl.p, 0)), "m0");
}

}  // namespace
