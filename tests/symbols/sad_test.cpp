// sad_test.cpp: addresses, their textual forms, locations and location lists.
#include <gtest/gtest.h>
#include "project/projdb.h"
#include "symbols/sad.h"
#include "symbols/tag.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "toolbox/erc.h"
#include "toolbox/fileprim.h"
#include "toolbox/xmldoc.h"
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

// Exercises addresses as three parts that must agree: a dotted name, a count of its levels and an
// instance number per level. The tests fill an address from text, XML or symbol records and read
// it back, often through Instances, which joins the count and the instance list into one string
// such as 3:0.1.0. Locations wrap an address with a type, lines and a depth; LocNamed makes them
// for the list and ordering tests. RecTable serves records from a map, so chains of parents can be
// walked without a database. The limits of 20 levels and 255 bytes of name run through the tests,
// up to the random names at the end.
std::string Instances(const Sad& sad)
{
    char sz[128];
    SadFormatInstances(&sad, sz);
    return std::to_string(sad.cLevels) + ":" + sz;
}

TEST(SadXml, InstancesAndMissingSymbol)
{
    // The instance text alone sets the level count here: empty text still gives one level with
    // instance 0, and a part that is no number, the x of "x.2", reads as 0. The last row has 22
    // parts; its null want means that just the cut to 20 levels is checked.
    struct { const char* inst; const char* want; } cases[] = {
        {"0.1.0", "3:0.1.0"}, {"", "1:0"}, {"7", "1:7"}, {"x.2", "2:0.2"},
        {"1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22", nullptr},
    };
    for (auto& c : cases) {
        XmlNode* p = XmlNode::Create("Bookmark");
        p->FAddAttr("Symbol", "a.b.c");
        p->FAddAttr("SymbolInstance", c.inst);
        Sad sad;
        ClearSad(&sad);
        ASSERT_TRUE(SadReadXml(&sad, p));
        EXPECT_STREQ(sad.szName, "a.b.c");
        if (c.want)
            EXPECT_EQ(Instances(sad), c.want) << c.inst;
        else
            EXPECT_EQ(sad.cLevels, 20u);
        p->Delete();
    }
    XmlNode* p = XmlNode::Create("Bookmark");
    p->FAddAttr("SymbolInstance", "0");
    Sad sad;
    // The instance attribute is there but the symbol name is not, and an address without a name is
    // refused.
    EXPECT_FALSE(SadReadXml(&sad, p));
    p->Delete();
    // Written and read back.
    Sad w;
    ClearSad(&w);
    SadSetQualName(&w, "ns.Cls.m", 0);
    // Level -1 means the last level, so m gets instance 3 while ns and Cls keep 0, which reads
    // back as 3:0.0.3.
    SadSetLevelInstance(&w, -1, 3);
    XmlNode* q = XmlNode::Create("Item");
    ASSERT_TRUE(SadWriteXml(&w, q));
    // Not cleared first: the read has to set the name, the count and the instances by itself.
    Sad r;
    ASSERT_TRUE(SadReadXml(&r, q));
    EXPECT_STREQ(r.szName, "ns.Cls.m");
    EXPECT_EQ(Instances(r), "3:0.0.3");
    q->Delete();
}

TEST(SadFormat, LongNamesAndCppScope)
{
    std::string lv(20, 'x');
    Sad sad;
    ClearSad(&sad);
    std::string name;
    for (int i = 0; i < 5; ++i) {
        std::string level = lv;
        level[0] = (char)('A' + i);
        name += (i ? "." : "") + level;
    }
    // Five levels of 20 characters and four dots make 104 characters. The form expected below has
    // 64: the first two levels, three dots in place of the third and fourth, then the last level.
    SadSetQualName(&sad, name.c_str(), 0);
    ASSERT_EQ(sad.cLevels, 5u);
    char sz[256];
    SadFormat(&sad, sz, 99, -1);
    EXPECT_EQ(std::string(sz), "A" + lv.substr(1) + ".B" + lv.substr(1) + "...E" + lv.substr(1));
    SadSetQualName(&sad, "A.B", 0);
    // The last argument picks the separator: 3 gives the C++ scope operator, 7 and -1 give a plain
    // dot.
    SadFormat(&sad, sz, 99, 3);
    EXPECT_STREQ(sz, "A::B");
    SadFormat(&sad, sz, 99, 7);
    EXPECT_STREQ(sz, "A.B");
    SadFormat(&sad, sz, 1, -1);
    EXPECT_STREQ(sz, "A.B");   // the last level always shows
    // A level's own dot shows as "." and is not a scope.
    char szSep[] = {'a', chSymSep, 'b', '.', 'c', 0};
    // Two levels come out, since just the real dot splits the text; the separator byte stays
    // inside the first level.
    SadSetQualName(&sad, szSep, 0);
    EXPECT_EQ(sad.cLevels, 2u);
    SadFormat(&sad, sz, 99, -1);
    EXPECT_STREQ(sz, "a.b.c");
    // The text is rewritten in place and grows, as a dot becomes two colons: 6 characters turn
    // into 8 here, hence the large buffer. Of two dots in a row the first is kept as part of the
    // name and the second becomes the scope.
    char szLit[256] = "a..b.c";
    SymSepToCppScope(szLit, 1);
    EXPECT_STREQ(szLit, "a.::b::c");
}

TEST(SadLevels, LimitsAndHelpers)
{
    Sad sad;
    ClearSad(&sad);
    // Reading stops at the empty level, so c is lost and two levels remain. The instance passed in
    // goes to the first level.
    SadSetQualName(&sad, "a.b..c", 4);
    EXPECT_STREQ(sad.szName, "a.b");
    EXPECT_EQ(sad.cLevels, 2u);
    EXPECT_EQ(sad.rgInstance[0], 4);
    unsigned char st[256];
    ClearSad(&sad);
    // Five appends too many are dropped, not the earlier levels: instance 19 sits in the last
    // slot. The length is 20 names of two characters plus 19 dots, 59 in all.
    for (int i = 0; i < 25; ++i)
        SadAppendLevel(&sad, StFromSzName79("lv", st), i);
    EXPECT_EQ(sad.cLevels, 20u);
    EXPECT_EQ(strlen(sad.szName), 20u * 3 - 1);
    EXPECT_EQ(sad.rgInstance[19], 19);
    SadPrependLevelSz(&sad, "no", 0);
    EXPECT_EQ(sad.cLevels, 20u);
    // 254 bytes in all at most.
    ClearSad(&sad);
    // The dot counts too: 251 + 1 + 3 is 255 and is refused, leaving the level count alone, while
    // 251 + 1 + 2 is 254 and fits.
    std::string big(251, 'q');
    SadAppendNamed(&sad, big.c_str(), 0);
    SadAppendNamed(&sad, "abc", 0);   // 255 bytes
    EXPECT_EQ(sad.cLevels, 1u);
    SadAppendNamed(&sad, "ab", 0);    // 254 bytes
    EXPECT_EQ(sad.cLevels, 2u);
    // Copies clamp a level count above 20.
    Sad wild;
    ClearSad(&wild);
    wild.cLevels = 300;
    // With no terminator in the source, the copy must stop at the size of the field and add its
    // own zero, which leaves 255 characters.
    memset(wild.szName, 'z', sizeof(wild.szName));   // not terminated
    Sad copy;
    CopySad(&copy, &wild);
    EXPECT_EQ(copy.cLevels, 20u);
    EXPECT_EQ(strlen(copy.szName), 255u);
    char szQ[256], szF[256];
    SadSetQualName(&sad, "x.y.z", 0);
    SadGetQualifier(&sad, szQ);
    SadGetFirstLevel(&sad, szF);
    EXPECT_STREQ(szQ, "x.y");
    EXPECT_STREQ(szF, "x");
    // Without a separator the result points at the end of the name, not at null, so callers can
    // read it as an empty string.
    EXPECT_STREQ(PchLastNameSep("single"), "");
    // The dot inside the quotes is part of a level, so the last separator is the one at offset 1,
    // not the one at offset 4.
    char szQuoted[] = {'a', '.', chQuote, 'f', '.', 'h', chQuote, 0};
    EXPECT_EQ(PchLastNameSep(szQuoted) - szQuoted, 1);
}

TEST(SadLevels, OwnTextAsInput)
{
    Sad sad;
    ClearSad(&sad);
    SadSetQualName(&sad, "a.b", 0);
    // Source and target overlap from here on. Each call has to take in its input before it writes
    // over the name, otherwise it would read text it has just changed.
    SadAppendSad(&sad, &sad);
    EXPECT_STREQ(sad.szName, "a.b.a.b");
    EXPECT_EQ(sad.cLevels, 4u);
    SadSetQualName(&sad, sad.szName + 2, 0);
    EXPECT_STREQ(sad.szName, "b.a.b");
    SadSetSingle(&sad, sad.szName + 4, 1);
    EXPECT_STREQ(sad.szName, "b");
    char sz[511] = "x.y";
    JoinQualifiedName(sz, sz, sz);
    EXPECT_STREQ(sz, "x.y.x.y");
}

TEST(SadLevels, PrevLevelSteps)
{
    Sad sad;
    ClearSad(&sad);
    SadSetQualName(&sad, "ns.Cls.m", 1);
    sad.rgInstance[1] = 2;
    // The backward walk starts at the end of the name with level equal to the level count. Each
    // step moves both, hands out one name with its instance, and the step after the first level
    // returns false.
    const char* pch = sad.szName + strlen(sad.szName);
    int level = 3, inst = -1;
    char sz[80];
    ASSERT_TRUE(FSadPrevLevel(&sad, &pch, &level, sz, &inst));
    EXPECT_STREQ(sz, "m");
    EXPECT_EQ(inst, 0);
    ASSERT_TRUE(FSadPrevLevel(&sad, &pch, &level, sz, &inst));
    EXPECT_STREQ(sz, "Cls");
    EXPECT_EQ(inst, 2);
    ASSERT_TRUE(FSadPrevLevel(&sad, &pch, &level, sz, &inst));
    EXPECT_STREQ(sz, "ns");
    EXPECT_EQ(inst, 1);
    EXPECT_FALSE(FSadPrevLevel(&sad, &pch, &level, sz, &inst));
}

TagLoc LocNamed(const char* sz, int tt)
{
    // Clearing first matters, because only the name and the type are set below; lines, depth,
    // flags and record ids keep their cleared values.
    TagLoc loc;
    ClearTagLoc(&loc);
    SadSetQualName(&loc.info.sad, sz, 0);
    loc.info.tt = (uint8_t)tt;
    return loc;
}

TEST(Tll, OneCopyAndRefusals)
{
    Tll* ptll = TllCreate();
    ASSERT_NE(ptll, nullptr);
    TagLoc a = LocNamed("A.f", ttFunction);
    EXPECT_TRUE(FAddToTll(ptll, &a));
    // True means that the list holds the location, not that it grew: the second add finds the same
    // symbol and the count stays 1.
    EXPECT_TRUE(FAddToTll(ptll, &a));
    EXPECT_EQ(CTll(ptll), 1);
    TagLoc b = a;
    b.info.sad.rgInstance[1] = 1;   // another overload
    EXPECT_TRUE(FAddToTll(ptll, &b));
    EXPECT_EQ(CTll(ptll), 2);
    TagLoc d = LocNamed("if", ttDirective);
    EXPECT_FALSE(FAddToTll(ptll, &d));
    TagLoc h = LocNamed("hid", ttVariable);
    // The hidden flag gets the variable refused, but the same location is taken once its type is
    // an alias.
    h.grf |= fLocHidden;
    EXPECT_FALSE(FAddToTll(ptll, &h));
    h.info.tt = ttAlias;
    EXPECT_TRUE(FAddToTll(ptll, &h));
    EXPECT_EQ(CTll(ptll), 3);
    // Without a record the place tells apart a prototype in its class and the definition below
    // the class's placeholder: same name, instance and depth.
    Tll* ptllPlaces = TllCreate();
    TagLoc proto = LocNamed("Sq.side", ttMemberPrototype), def = proto, again = proto;
    strcpy(proto.info.sad.szPath, "c:\\x.cpp");
    // The path was set after the declaration above made its copies, so both are copied again; def
    // then differs from proto in type and name line alone.
    def = again = proto;
    def.info.tt = ttMemberFunction;
    def.info.lnName = 7;
    for (const TagLoc* ploc : {&proto, &def, &again})
        EXPECT_TRUE(FAddToTll(ptllPlaces, ploc));
    EXPECT_EQ(CTll(ptllPlaces), 2);
    def.info.sad.rnSym = proto.info.sad.rnSym = 4;   // one record: one symbol, wherever it was met
    FreeTll(ptllPlaces);
    ptllPlaces = TllCreate();
    EXPECT_TRUE(FAddToTll(ptllPlaces, &proto));
    EXPECT_TRUE(FAddToTll(ptllPlaces, &def));
    EXPECT_EQ(CTll(ptllPlaces), 1);
    FreeTll(ptllPlaces);
    // Merging: ids of -1 match anything, paths ignore case.
    Tll* pother = TllCreate();
    TagLoc a2 = a;
    strcpy(a2.info.sad.szPath, "C:\\X.C");
    // Changes the entry inside the list, so that it and a2 differ in the case of the path and in
    // the record id. They must still match, so the merge adds just zed: 3 + 1 = 4.
    strcpy(PlocAt(ptll, 0)->info.sad.szPath, "c:\\x.c");
    a2.info.sad.rnSym = 5;
    FAddToTll(pother, &a2);
    FAddNamedToTll(pother, "zed", ttClass);
    EXPECT_TRUE(TllMergeFrom(ptll, pother));
    EXPECT_EQ(CTll(ptll), 4);
    FAddToTll(pother, &d);   // refused there too, so the list stays as it is
    EXPECT_EQ(CTll(pother), 2);
    TllSortByName(ptll);
    EXPECT_STREQ(PlocAt(ptll, 3)->info.sad.szName, "zed");
    FreeTll(pother);
    FreeTll(ptll);
}

TEST(Tll, ChoiceOrder)
{
    TagLoc cls = LocNamed("X", ttClass), fn = LocNamed("X", ttFunction), pkg = LocNamed("X", ttPackage);
    // A negative result puts the first argument ahead of the second.
    EXPECT_LT(CompareTagLocChoice(&cls, &fn), 0);
    EXPECT_LT(CompareTagLocChoice(&pkg, &fn), 0);
    EXPECT_LT(CompareTagLocChoice(&cls, &pkg), 0);   // weights 10, 15, 130
    TagLoc deep = LocNamed("N.X", ttFunction);
    deep.info.depth = 1;
    EXPECT_LT(CompareTagLocChoice(&deep, &cls), 0);   // deeper first
    TagLoc e1 = LocNamed("E.a", ttEnumConstant), e0 = LocNamed("a", ttEnumConstant);
    e1.info.depth = 1;
    EXPECT_GT(CompareTagLocChoice(&e1, &e0), 0);      // enum constants: shallower first
    TagLoc f1 = fn, f2 = fn;
    f1.info.lnFirst = 9;
    f2.info.lnFirst = 3;
    EXPECT_GT(CompareTagLocChoice(&f1, &f2), 0);
}

// Records from a table; a missing record number fails the read.
struct RecTable {
    std::map<int32_t, SymRec> recs;
    SymRecSource Source()
    {
        // The lambda captures nothing and reaches the table through ctx, which holds this, so the
        // table must outlive any source made from it.
        return {this, [](void* ctx, int32_t rn, SymRec* prec) {
                    auto* t = (RecTable*)ctx;
                    auto it = t->recs.find(rn);
                    if (it == t->recs.end())
                        return false;
                    *prec = it->second;
                    return true;
                }};
    }
    SymRec& Add(int32_t rn, const char* sz, int tt, int32_t rnParent, int inst = 0)
    {
        SymRec r{};
        r.cchName = (uint8_t)strlen(sz);
        memcpy(r.rgchName, sz, r.cchName);
        // The type sits in the low bits and the instance starts at bit 16: instance 2 adds
        // 0x20000. The name has a length byte and is copied without a terminator.
        r.typeWord = (uint32_t)tt | ((uint32_t)inst << 16);
        r.rnParent = rnParent;
        r.rnFile = 0;
        return recs[rn] = r;
    }
};

TEST(SadFromRecords, ChainsLimitsAndLoops)
{
    RecTable t;
    t.Add(1, "ns", ttNamespace, rnChainEnd);
    t.Add(2, "Cls", ttClass, 1, 2);
    t.Add(3, "m", ttMemberFunction, 2, 1);
    t.Add(4, "Base", ttBaseClassRef, 2);
    SymRecSource src = t.Source();
    Sad sad;
    // The chain runs from m up through Cls to ns, but name and instances come out from the top
    // down, so 0.2.1 belongs to ns, Cls and m.
    ASSERT_TRUE(SadFromSymbolRecord(&t.recs[3], &src, &sad));
    EXPECT_STREQ(sad.szName, "ns.Cls.m");
    EXPECT_EQ(Instances(sad), "3:0.2.1");
    ASSERT_TRUE(SadFromSymbolRecord(&t.recs[4], &src, &sad));
    EXPECT_STREQ(sad.szName, "Base");   // not qualified by its container
    // A looping chain and one of 21 parents give "File read error" and an empty address.
    t.Add(10, "loopA", ttClass, 11);
    // Records 10 and 11 are each other's parent. Records 100 to 121 form one chain, so 100 has 21
    // parents and 101 has 20, on either side of the limit. Record 200 names a parent that the
    // table lacks.
    t.Add(11, "loopB", ttClass, 10);
    for (int i = 0; i <= 21; ++i)
        t.Add(100 + i, "d", ttClass, i == 21 ? rnChainEnd : 100 + i + 1);
    t.Add(200, "gone", ttClass, 999);
    for (int32_t rn : {10, 100, 200}) {
        // Cleared in each round, so that the code checked below comes from this record and not
        // from the one before.
        ErcClear();
        EXPECT_FALSE(SadFromSymbolRecord(&t.recs[rn], &src, &sad)) << rn;
        EXPECT_EQ(ErcGetLast(), (Erc)ercFileRead);
        EXPECT_EQ(sad.cLevels, 0u);
        EXPECT_STREQ(sad.szName, "");
    }
    ErcClear();
    // Twenty parents are still followed (the name keeps the first 20 levels it could add).
    ASSERT_TRUE(SadFromSymbolRecord(&t.recs[101], &src, &sad));
    EXPECT_EQ(sad.cLevels, 20u);
    char szName[256];
    RecordDisplayName(&t.recs[3], &src, szName);
    EXPECT_STREQ(szName, "ns.Cls.m");
    // Without an open project the location has its address but no ids or path.
    TagLoc loc;
    EXPECT_TRUE(TagLocFromDbRecord(&loc, 0, 3, &t.recs[3], &src));
    EXPECT_EQ(loc.kind, kindLocFromRecords);
    EXPECT_EQ(loc.info.sad.rnSym, -1);
    EXPECT_EQ(loc.info.depth, 2);
    ErcClear();
}

}  // namespace

namespace {

// Names made of dots, separators, quoting bytes and letters: every helper stays inside its
// buffers and keeps its counts within 20 levels and 255 bytes.
TEST(SadFuzz, RandomNamesStayBounded)
{
    // A fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    const char alphabet[] = {'a', 'B', '.', '.', chSymSep, chQuote, ':', '_'};
    for (int run = 0; run < 3000; ++run) {
        std::string name;
        // Up to 299 characters, so that some names pass the 255 byte limit; the dot is in the
        // alphabet twice to get many levels and empty ones.
        int cch = (int)(rng() % 300);
        for (int k = 0; k < cch; ++k)
            name += alphabet[rng() % sizeof(alphabet)];
        Sad sad;
        ClearSad(&sad);
        SadSetQualName(&sad, name.c_str(), 1);
        ASSERT_LE(sad.cLevels, 20u);
        ASSERT_LE(strlen(sad.szName), 255u);
        char sz[256];
        SadFormat(&sad, sz, (int)(rng() % 30), (int)(rng() % 4));
        ASSERT_LE(strlen(sz), 255u);
        SadGetDisplayName(&sad, sz, 99, (int)(rng() % 100));
        SadGetQualifier(&sad, sz);
        SadGetFirstLevel(&sad, sz);
        const char* pch = sad.szName + strlen(sad.szName);
        int level = (int)sad.cLevels, inst, steps = 0;
        char szLevel[80];
        while (FSadPrevLevel(&sad, &pch, &level, szLevel, &inst)) {
            ASSERT_GE(pch, sad.szName);
            ASSERT_LE(strlen(szLevel), 79u);
            // A name has at most 255 bytes, so a walk that moves on at each step ends well before
            // 300; reaching that count means it is stuck.
            ASSERT_LT(++steps, 300);
        }
        const char* pchLevel = sad.szName;
        steps = 0;
        while (FNextLevel(&pchLevel, sz, sizeof(sz)))
            ASSERT_LT(++steps, 300);
        unsigned char st[256];
        Sad other = sad;
        SadAppendSad(&other, &sad);
        ASSERT_LE(other.cLevels, 20u);
        ASSERT_LE(strlen(other.szName), 255u);
        SadPrependLevel(&other, StFromSzName79(name.c_str(), st), 3);
        ASSERT_LE(strlen(other.szName), 255u);
        char szScope[256];
        snprintf(szScope, sizeof(szScope), "%s", sad.szName);
        SymSepToCppScope(szScope, 3);
        ASSERT_LE(strlen(szScope), 255u);
        ASSERT_LE(PchLastNameSep(sad.szName) - sad.szName, (ptrdiff_t)strlen(sad.szName));
        // Even text without a single digit must leave between 1 and 20 levels.
        SadParseInstances(&other, name.c_str());
        ASSERT_GE(other.cLevels, 1u);
        ASSERT_LE(other.cLevels, 20u);
    }
}

}  // namespace
