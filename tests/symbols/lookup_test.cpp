// lookup_test.cpp: declaration lookup over symbol lists and open documents: one list's search,
// the local scopes parsed on demand, the filters and ranking, and the missing-symbol cache.
#include <gtest/gtest.h>
#include "doc/doclang.h"
#include "doc/sel.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "shell/config.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tagsel.h"
#include "symbols/taglocal.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/util.h"
#include "testutil.h"
#include "docfixture.h"
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// These ids stand for one family and one outsider: LanguageFamiliesOfLists expects C, C++, Rc, Idl
// and ObjC lists to serve a C reference, and a Java list not to.
constexpr int ilangC = 1, ilangCpp = 3, ilangRc = 6, ilangJava = 7, ilangIdl = 12, ilangObjC = 21;

// Ties a result list to FreeTll, so the list is released even when a failed ASSERT returns early
// from a test body.
struct TllDeleter {
    void operator()(Tll* ptll) const { FreeTll(ptll); }
};
using TllPtr = std::unique_ptr<Tll, TllDeleter>;

DocPtr PdocIn(int ilang, const std::vector<std::string>& lines)
{
    // A null document passes straight through, so each caller has to assert the pointer before it
    // touches the symbol list.
    DocPtr pdoc = PdocFromLines(lines);
    if (pdoc)
        DocSetLang(pdoc.get(), ilang);
    return pdoc;
}

// A document of 40 lines in a language, with an empty parsed list.
DocPtr PdocWithList(int ilang)
{
    // Forty lines is why the tests spread their symbols with i % 40: every line number from 0 to
    // 39 exists in the text.
    DocPtr pdoc = PdocIn(ilang, std::vector<std::string>(40, "line"));
    if (!pdoc)
        return pdoc;
    pdoc->tgl = TglNew(pdoc.get());
    TglSetLanguage(pdoc->tgl, ilang);
    // The text holds only the word "line" and none of the symbols the tests add by hand. The
    // parsed state and the stamp equal to the document's change count present the list as current
    // for that text.
    pdoc->tgl->state = tglParsed;
    pdoc->tgl->stampDoc = pdoc->changeCount;
    return pdoc;
}

// Adds a symbol that starts at column 0 of ln, has its name at column 2 and ends at column 10 of
// lnLast; a negative lnLast makes it a one-line symbol. The result is the entry's present index,
// or -1 if it is not found. A later insertion can move the entry, so look it up again by name
// before using an old index.
int Add(Tgl* ptgl, int tt, const char* szName, int32_t ln, int32_t lnLast = -1)
{
    // EXPECT rather than ASSERT, because the fatal form of the macro returns without a value and
    // cannot be used in a function that returns int.
    EXPECT_TRUE(TglAddSymbol(ptgl, tt, szName, 0, ln, 0, lnLast < 0 ? ln : lnLast, 10, ln, 2, true));
    int i = -1;
    // The new entry need not be the last one, so its place is found by comparing addresses with
    // the entry the list reports as last added.
    for (int j = 0; j < CTgle(ptgl); ++j)
        if (TglLastAdded(ptgl) == PtgleAt(ptgl, j))
            i = j;
    return i;
}

// A reference to szQual (dotted) written at (ln, ich) of the document.
TagRef Ref(const char* szQual, Doc* pdoc, int lang, bool fExact = true, int32_t ln = 0, int32_t ich = 0)
{
    // The reference starts as an exact, case-sensitive search that accepts all types. Clearing
    // fRefExactName turns it into a prefix search; tests that want to ignore case clear
    // fRefMatchCase themselves.
    TagRef ref;
    InitTagRefAllTypes(&ref, szQual, ln, ich, pdoc, 0, lang);
    if (!fExact)
        ref.flags &= ~fRefExactName;
    TagRefSetQualName(&ref, szQual);
    return ref;
}

std::vector<std::string> Names(const Tll* ptll)
{
    std::vector<std::string> v;
    for (int i = 0; i < CTll(ptll); ++i) {
        char sz[256];
        // The name is copied first because SymSepToDots rewrites its buffer in place, and the
        // result list should stay as the lookup left it. With dots in place of separators,
        // expected names can be written like "f.inner".
        strcpy(sz, PlocAt(ptll, i)->info.sad.szName);
        SymSepToDots(sz);
        v.push_back(sz);
    }
    return v;
}

// The lookup preferences and switches as they start, and no cached misses, around each test.
class LookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Preferences, cached misses and the interrupt state outlive a single test, so they are
        // reset here as well as in TearDown. A miss left by an earlier test could otherwise answer
        // a lookup of the same name here.
        ResetConfigurationDefaults();
        MissingCacheFree();
        ClearInterrupt();
    }
    void TearDown() override
    {
        ResetConfigurationDefaults();
        MissingCacheFree();
        // Takes out the counting parser that a test may have installed, so later tests do not run
        // through it.
        SetLocalsParser(nullptr);
        ClearInterrupt();
    }
    TllPtr NewTll()
    {
        TllPtr ptll(TllCreate());
        EXPECT_TRUE(ptll);
        return ptll;
    }
};

// ---- Local scopes ----

bool FCountingLocals(Doc* pdoc, Tgl* ptgl, int i, bool fInterruptible);
// The parser hook is a plain function with no context argument, so its count has to live outside
// the test. Whoever installs the hook sets the count to zero first.
int cLocalParses;
// Counts the call and then does the real parse for the document's language, so a lookup through
// the hook still gets a usable body list.
bool FCountingLocals(Doc* pdoc, Tgl* ptgl, int i, bool fInterruptible)
{
    ++cLocalParses;
    return FLangParseLocals(pdoc->ilang, ptgl, i, fInterruptible);
}

// Follows one function body through its states: unparsed with the preference off, parsed on
// demand, reused, and dropped again while the document is locked. Each step relies on the state
// the one before it left.
TEST_F(LookupTest, UnparsedBodiesAreParsedOnlyWhenAsked)
{
    DocPtr pdoc = PdocIn(ilangC, {"int g;", "int f(int a)", "{", "    int inner = a;", "    return inner;", "}"});
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(FParseDoc(pdoc.get(), false, false));
    Tgl* ptglTop = pdoc->tgl;
    ASSERT_TRUE(FTglChild(ptglTop));
    int iF = -1;
    ASSERT_TRUE(FTglFindName(ptglTop, "f", 0, &iF));
    // As a list read from a project's records: the body is not parsed yet.
    auto dropBody = [&] {
        // The index is looked up afresh on each call, since the list may have changed since the
        // last one.
        ASSERT_TRUE(FTglFindName(pdoc->tgl, "f", 0, &iF));
        FreeTgl(PtgleAt(pdoc->tgl, iF)->child);
        // The entry must not keep the address of the freed list: a null child is what marks the
        // body as not parsed yet, and it makes the next lookup parse it.
        PtgleAt(pdoc->tgl, iF)->child = nullptr;
    };
    dropBody();

    LookupPrefs().ParseBeforeLookup = 0;
    EXPECT_EQ(TglInnermostListAtPos(pdoc.get(), 4, 12, false), ptglTop);
    EXPECT_EQ(PtgleAt(ptglTop, iF)->child, nullptr);

    LookupPrefs().ParseBeforeLookup = 1;
    Tgl* ptglBody = TglInnermostListAtPos(pdoc.get(), 4, 12, false);
    ASSERT_TRUE(FTglChild(ptglBody));
    // The list parsed on demand is attached to the function's own entry, not handed out as a
    // separate copy, which is what lets later lookups find it again.
    EXPECT_EQ(ptglBody, PtgleAt(ptglTop, iF)->child);
    TagRef ref = Ref("inner", pdoc.get(), ilangC, true, 4, 12);
    TllPtr ptll = NewTll();
    ASSERT_TRUE(TagRefSearchTgl(&ref, grfLookupSymbols, ptll.get(), ptglBody));
    EXPECT_EQ(Names(ptll.get()), std::vector<std::string>{"f.inner"});

    // Once parsed, the body's list serves every later lookup without another parse.
    cLocalParses = 0;
    SetLocalsParser(FCountingLocals);
    EXPECT_EQ(TglInnermostListAtPos(pdoc.get(), 3, 8, false), ptglBody);
    EXPECT_EQ(cLocalParses, 0);
    // A held list is never parsed under its holder.
    dropBody();
    // The body is dropped before the lock is taken, so the lookup would have to parse to reach it.
    // While the lock is held it settles for the top list; after the unlock the same call parses
    // exactly once.
    DocLockSymbols(pdoc.get());
    EXPECT_EQ(TglInnermostListAtPos(pdoc.get(), 4, 12, false), pdoc->tgl);
    EXPECT_EQ(cLocalParses, 0);
    DocUnlockSymbols(pdoc.get());
    EXPECT_NE(TglInnermostListAtPos(pdoc.get(), 4, 12, false), pdoc->tgl);
    EXPECT_EQ(cLocalParses, 1);
}

TEST_F(LookupTest, LanguagesWithLocalScopes)
{
    // The two tables together cover the ids 1 to 21 once each. A new language id needs a place in
    // one of them, or this test says nothing about it.
    const int rgWith[] = {1, 2, 3, 4, 5, 7, 9, 10, 12, 13, 14, 20, 21};
    const int rgWithout[] = {6, 8, 11, 15, 16, 17, 18, 19};
    DocPtr pdoc = PdocFromLines({"x"});
    ASSERT_TRUE(pdoc);
    Sel sel = {};
    sel.doc = pdoc.get();
    for (int ilang : rgWith) {
        DocSetLang(pdoc.get(), ilang);
        EXPECT_TRUE(FLangHasLocalScopes(&sel)) << ilang;
    }
    for (int ilang : rgWithout) {
        DocSetLang(pdoc.get(), ilang);
        // The expected value is not a fixed false: a language in this table still reports local
        // scopes when FLangContainsSource says it contains source.
        EXPECT_EQ(FLangHasLocalScopes(&sel), FLangContainsSource(ilang)) << ilang;
    }
}

// ---- One list ----

TEST_F(LookupTest, LocalsCountFromTheirDeclaration)
{
    DocPtr pdoc = PdocWithList(ilangC);
    ASSERT_TRUE(pdoc);
    Tgl* ptgl = pdoc->tgl;
    int iF = Add(ptgl, ttFunction, "f", 2, 20);
    // The variable starts at 8:4, has its name at 8:8 and ends at 8:9. A reference at 8:3 is
    // therefore still too early, while one at 8:8, on the name itself, already finds it.
    ASSERT_TRUE(TglAddInChild(ptgl, iF, ttVariable, "v", 8, 4, 8, 9, 8, 8, false));
    Tgl* ptglBody = PtgleAt(ptgl, iF)->child;
    struct Case {
        int32_t ln, ich;
        size_t cWant;
    } rg[] = {{5, 0, 0}, {8, 3, 0}, {8, 8, 1}, {12, 0, 1}};
    // The search runs directly on the body's list, so the reference position is the one thing that
    // changes between the cases.
    for (const Case& c : rg) {
        TagRef ref = Ref("v", pdoc.get(), ilangC, true, c.ln, c.ich);
        TllPtr ptll = NewTll();
        ASSERT_TRUE(TagRefSearchTgl(&ref, grfLookupSymbols, ptll.get(), ptglBody));
        EXPECT_EQ((size_t)CTll(ptll.get()), c.cWant) << c.ln << ":" << c.ich;
    }
    // A reference from elsewhere (no document of its own) is not bound by the order.
    TagRef bare = Ref("v", nullptr, ilangC);
    TllPtr ptll = NewTll();
    ASSERT_TRUE(TagRefSearchTgl(&bare, grfLookupSymbols, ptll.get(), ptglBody));
    EXPECT_EQ(CTll(ptll.get()), 1);
}

TEST_F(LookupTest, ResultCapsHiddenEntriesAndCase)
{
    // The list holds more matches than either cap lets through, so the first and third cases check
    // that the search stops at the cap and not at the end of the list.
    DocPtr pdoc = PdocWithList(ilangC);
    ASSERT_TRUE(pdoc);
    Tgl* ptgl = pdoc->tgl;
    {
        TglBulk bulk;
        for (int i = 0; i < 60; ++i)
            Add(ptgl, ttFunction, "dup", i % 40);
        // The names run from p0 to p399. The prefix "p" meets all 400 and is cut at the cap, while
        // "p39" meets p39 and p390 to p399, which makes 11.
        for (int i = 0; i < 400; ++i)
            Add(ptgl, ttVariable, ("p" + std::to_string(i)).c_str(), i % 40);
        Add(ptgl, ttVariable, "Dup", 3);
        Add(ptgl, ttVariable, "shy", 4);
        Add(ptgl, ttVariable, "shyer", 5);
    }
    // Hides both "shy" and "shyer", so the exact search for the first and the prefix search for
    // "sh" must both come back empty, not just shorter.
    for (int i = 0; i < CTgle(ptgl); ++i)
        if (strncmp(PtgleAt(ptgl, i)->rgchName, "shy", 3) == 0)
            PtgleAt(ptgl, i)->flags |= fTgleHidden;
    struct Case {
        const char* szName;
        bool fExact, fCase;
        int cWant;
    } rg[] = {
        {"dup", true, true, cExactResultsMax},
        {"Dup", true, true, 1},
        {"p", false, true, cPrefixResultsMax},
        {"p39", false, true, 11},          // p39 and p390-p399
        {"P39", false, false, 11},
        {"P39", false, true, 0},
        {"shy", true, true, 0},
        {"sh", false, true, 0},
    };
    for (const Case& c : rg) {
        TagRef ref = Ref(c.szName, nullptr, ilangC, c.fExact);
        if (!c.fCase)
            ref.flags &= ~fRefMatchCase;
        TllPtr ptll = NewTll();
        ASSERT_TRUE(TagRefSearchTgl(&ref, grfLookupSymbols, ptll.get(), ptgl));
        EXPECT_EQ(CTll(ptll.get()), c.cWant) << c.szName;
    }
    // Case-insensitive exact names take every spelling; types outside ttmAccept never count.
    TagRef ref = Ref("dup", nullptr, ilangC);
    ref.flags &= ~fRefMatchCase;
    // The 60 functions named "dup" also match once case is ignored, and could use up the exact cap
    // if they were counted before the type mask is applied. With variables alone accepted, "Dup"
    // has to come through.
    TtmSetSingle(&ref.ttmAccept, ttVariable);
    TllPtr ptll = NewTll();
    ASSERT_TRUE(TagRefSearchTgl(&ref, grfLookupSymbols, ptll.get(), ptgl));
    EXPECT_EQ(Names(ptll.get()), std::vector<std::string>{"Dup"});
}

// Random lists of names that differ in case and leading underscores, some hidden, some reference
// entries: exact and prefix searches find what a plain scan of every entry finds.
TEST_F(LookupTest, SearchesAgreeWithAPlainScan)
{
    // Four characters and short names make collisions frequent: equal names, names that differ
    // only in case, and names that start with underscores all turn up within a small list.
    const char rgch[] = {'a', 'A', 'b', '_'};
    // The seed is fixed, so each run produces the same lists and queries and a failure can be
    // repeated.
    std::mt19937 rng(122);
    auto randomName = [&](int cchMin) {
        std::string sz;
        // The length runs from cchMin to cchMin + 3, so with cchMin 0 the name can be empty.
        int cch = cchMin + (int)(rng() % 4);
        for (int k = 0; k < cch; ++k)
            sz += rgch[rng() % 4];
        return sz;
    };
    // Folds only the letters A to Z by setting bit 0x20, so 'A' (0x41) equals 'a' (0x61). The
    // underscore is left as it is and matches only itself.
    auto foldEq = [](char x, char y) { return (x | (x >= 'A' && x <= 'Z' ? 0x20 : 0)) == (y | (y >= 'A' && y <= 'Z' ? 0x20 : 0)); };
    for (int iter = 0; iter < 60; ++iter) {
        DocPtr pdoc = PdocWithList(ilangC);
        ASSERT_TRUE(pdoc);
        struct Entry {
            std::string name;
            bool fHidden, fRef;
        };
        std::vector<Entry> model;
        int cEntries = 1 + (int)(rng() % 80);
        for (int k = 0; k < cEntries; ++k) {
            // Members in a braced list are evaluated from left to right, so the draws for the
            // name, the hidden mark and the reference mark keep a fixed order. Reordering them
            // would change every list that follows.
            Entry e{randomName(1), rng() % 7 == 0, rng() % 9 == 0};
            Add(pdoc->tgl, e.fRef ? ttInlineTypeRef : ttVariable, e.name.c_str(), k % 40);
            model.push_back(e);
        }
        for (int i = 0; i < CTgle(pdoc->tgl); ++i) {
            // The list's order is not the model's order, so the hidden flag is carried over by
            // name. One hidden entry thereby hides all entries of the same spelling, which the
            // count below has to allow for.
            Tgle* pe = PtgleAt(pdoc->tgl, i);
            for (const Entry& e : model)
                if (e.fHidden && e.name == std::string(pe->rgchName, pe->cchName))
                    pe->flags |= fTgleHidden;
        }
        for (int q = 0; q < 8; ++q) {
            // The remainder of q by 4 picks the kind of search: 0 is exact with case, 1 prefix
            // with case, 2 exact without case, 3 prefix without case. Eight queries run each kind
            // twice.
            bool fExact = q % 2 == 0, fCase = q % 4 < 2;
            // A prefix is cut to at most two characters and may be empty, in which case it matches
            // every visible entry that is not a reference.
            std::string name = fExact ? randomName(1) : randomName(0).substr(0, rng() % 3);
            int cWant = 0;
            for (const Entry& e : model) {
                // The length is tested first, which also keeps the character loop inside e.name:
                // the loop runs only when the entry is at least as long as the query.
                bool fMatch = fExact ? e.name.size() == name.size() : e.name.size() >= name.size();
                for (size_t k = 0; fMatch && k < name.size(); ++k)
                    fMatch = fCase ? e.name[k] == name[k] : foldEq(e.name[k], name[k]);
                // A hidden name hides every entry of that spelling (the flags went by name above).
                cWant += fMatch && !e.fHidden && !e.fRef &&
                         std::none_of(model.begin(), model.end(), [&](const Entry& o) { return o.fHidden && o.name == e.name; });
            }
            // The plain scan knows no limit, so the caps of the real search are applied to its
            // count before the two are compared.
            cWant = std::min(cWant, fExact ? cExactResultsMax : cPrefixResultsMax);
            TagRef ref = Ref(name.c_str(), nullptr, ilangC, fExact);
            if (!fCase)
                ref.flags &= ~fRefMatchCase;
            TllPtr ptll = NewTll();
            ASSERT_TRUE(TagRefSearchTgl(&ref, grfLookupSymbols, ptll.get(), pdoc->tgl));
            EXPECT_EQ(CTll(ptll.get()), cWant) << "\"" << name << "\" exact " << fExact << " case " << fCase;
        }
    }
}

TEST_F(LookupTest, PrefixLevelsRegionFlagAndContainerFilter)
{
    DocPtr pdoc = PdocWithList(ilangCpp);
    ASSERT_TRUE(pdoc);
    Tgl* ptgl = pdoc->tgl;
    int iT = Add(ptgl, ttClassTemplate, "T", 1, 10);
    ASSERT_TRUE(TglAddInChild(ptgl, iT, ttDataMember, "mx", 2, 0, 2, 5, 2, 4, false));
    ASSERT_TRUE(TglAddInChild(ptgl, iT, ttDataMember, "my", 3, 0, 3, 5, 3, 4, false));
    Add(ptgl, ttVariable, "mz", 12);
    // Adding "mz" may have moved T, so the index is fetched again before T's child list is taken
    // from it.
    ASSERT_TRUE(FTglFindName(ptgl, "T", 0, &iT));
    Tgl* ptglT = PtgleAt(ptgl, iT)->child;
    int iMy = -1;
    ASSERT_TRUE(FTglFindName(ptglT, "my", 0, &iMy));
    // Marks "my" as a region symbol and leaves "mx" a plain member. This flag is the difference
    // that lets "my" match the one-level prefix below.
    PtgleAt(ptglT, iMy)->flags |= fTgleLocal;

    // Over T's own list a one-level prefix takes only the region symbol; the two-level entry
    // does not fit a one-level name.
    TagRef ref = Ref("m", nullptr, ilangCpp, false);
    TllPtr ptll = NewTll();
    ASSERT_TRUE(TagRefSearchTgl(&ref, grfLookupSymbols, ptll.get(), ptglT));
    EXPECT_EQ(Names(ptll.get()), std::vector<std::string>{"T.my"});
    // A qualified prefix starts in the container's list; an empty name takes its members.
    for (const char* sz : {"T.m", "T."}) {
        TagRef qual = Ref(sz, nullptr, ilangCpp, false);
        TllPtr ptllQ = NewTll();
        ASSERT_TRUE(TagRefSearchTgl(&qual, grfLookupSymbols, ptllQ.get(), ptgl));
        EXPECT_EQ(Names(ptllQ.get()), (std::vector<std::string>{"T.mx", "T.my"})) << sz;
    }

    // The container filter: members of a container of the reference's type class only.
    struct Case {
        int ttContainer;
        const char* szName;
        int cWant;
    } rg[] = {{ttClassTemplate, "mx", 1}, {ttEnum, "mx", 0}, {ttClassTemplate, "mz", 0}, {ttClass, "mz", 1}};
    for (const Case& c : rg) {
        TagRef member = Ref(c.szName, nullptr, ilangCpp);
        // For "mx" the container is named T; for "mz" it stays unnamed. "mx" is found when the
        // container type is a class template but not an enum, and the top-level "mz" is found for
        // ttClass but not for ttClassTemplate.
        ClearSadInfo(&member.container);
        if (strcmp(c.szName, "mx") == 0)
            SadSetSimpleName(&member.container.sad, "T", 0);
        member.container.tt = (uint8_t)c.ttContainer;
        TagRefSetQualName(&member, c.szName);
        member.ttContainer = c.ttContainer;
        TllPtr ptllM = NewTll();
        ASSERT_TRUE(TagRefSearchTgl(&member, grfLookupSymbols, ptllM.get(), ptgl));
        EXPECT_EQ(CTll(ptllM.get()), c.cWant) << c.ttContainer << " " << c.szName;
    }
}

TEST_F(LookupTest, LanguageFamiliesOfLists)
{
    struct Case {
        int ilangList;
        bool fServesC;
    } rg[] = {{ilangC, true}, {ilangCpp, true}, {ilangRc, true}, {ilangIdl, true}, {ilangObjC, true},
              {ilangJava, false}};
    for (const Case& c : rg) {
        DocPtr pdoc = PdocWithList(c.ilangList);
        ASSERT_TRUE(pdoc);
        Add(pdoc->tgl, ttFunction, "shared", 3);
        // No match across families, then the flag, then the preference.
        for (int how : {0, 1, 2}) {
            // The preference is written on each pass, so the true value of pass 2 does not carry
            // over into pass 0 of the next language.
            LookupPrefs().MatchAllLanguages = how == 2;
            TagRef ref = Ref("shared", nullptr, ilangC);
            TllPtr ptll = NewTll();
            ASSERT_TRUE(TagRefSearchTgl(&ref, grfLookupSymbols | (how == 1 ? grfLookupAllLanguages : 0), ptll.get(),
                                        pdoc->tgl));
            // The || binds tighter than the ?:, so passes 1 and 2 expect one match from any list,
            // and pass 0 expects one only from a list that serves C.
            EXPECT_EQ(CTll(ptll.get()), c.fServesC || how ? 1 : 0) << c.ilangList << " way " << how;
        }
    }
}

// ---- Filters and ranking ----

TagLoc Loc(const char* szQual, int tt, int ilang = ilangC, int cParams = 0, int32_t ln = 0, bool fRegion = false)
{
    // Builds a result entry by hand, without a document or a symbol list, so filters and ranking
    // can be tried on exactly chosen input.
    TagLoc loc;
    ClearTagLoc(&loc);
    SadSetQualName(&loc.info.sad, szQual, 0);
    DotsToSymSep(loc.info.sad.szName);
    // Leaves no character of value 2 in the name, so the tests can compare a qualified name
    // directly with text such as "Sq.area".
    for (char* pch = loc.info.sad.szName; *pch; ++pch)
        if (*pch == 2)
            *pch = '.';
    loc.info.tt = (uint8_t)tt;
    loc.info.ilang = (uint8_t)ilang;
    loc.info.parserA = (uint8_t)cParams;
    loc.info.lnFirst = loc.info.lnName = ln;
    if (fRegion)
        loc.info.grf |= fSadiLocal;
    // The path is derived from the name, so two entries of the same name lie in the same file. If
    // their type and line also agree they count as repeats and one is dropped; tests that want
    // both kept must give them different lines.
    snprintf(loc.info.sad.szPath, sizeof loc.info.sad.szPath, "C:\\src\\%s.c", szQual);
    return loc;
}

// Fills a list in the order given, which matters to the tests that check which entries keep their
// place.
TllPtr TllOf(const std::vector<TagLoc>& locs)
{
    TllPtr ptll(TllCreate());
    for (const TagLoc& loc : locs)
        ptll->locs.PInsert(-1, 1, &loc);
    return ptll;
}

std::vector<int> Types(const Tll* ptll)
{
    std::vector<int> v;
    for (int i = 0; i < CTll(ptll); ++i)
        v.push_back(PlocAt(ptll, i)->info.tt);
    return v;
}

TEST_F(LookupTest, ExactFiltersKeepTheLikelyDeclarations)
{
    TagRef ref = Ref("f", nullptr, ilangC);
    // Two arguments: only the two-parameter overloads stay.
    ref.cArgs = 2;
    // Each overload has its own line, so none of them can go as a repeat. Of the parameter counts
    // 1, 2, 2 and 3, only the two that equal cArgs stay, whether function or prototype.
    TllPtr ptll = TllOf({Loc("f", ttFunction, ilangC, 1, 1), Loc("f", ttFunction, ilangC, 2, 2),
                         Loc("f", ttPrototype, ilangC, 2, 3), Loc("f", ttFunction, ilangC, 3, 4)});
    ASSERT_TRUE(FTagRefFilterResults(ptll.get(), &ref, grfLookupSymbols, true, false));
    ASSERT_EQ(CTll(ptll.get()), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(PlocAt(ptll.get(), i)->info.parserA, 2);
    // From here on the reference carries no argument count, so the cases below are decided by
    // kind, path and language alone.
    ref.cArgs = -1;

    // With fAll set, a member function displaces plain functions and prototypes, and a placeholder
    // gives way to the real class or template. A function and its prototype on their own both
    // stay.
    struct Case {
        std::vector<int> rgtt;
        bool fAll;
        std::vector<int> rgttWant;
    } rg[] = {
        {{ttFunction, ttMemberFunction, ttPrototype}, true, {ttMemberFunction}},
        {{ttClassPlaceholder, ttClass}, true, {ttClass}},
        {{ttClassTemplatePlaceholder, ttClassTemplate, ttVariable}, true, {ttClassTemplate, ttVariable}},
        {{ttFunction, ttPrototype}, true, {ttFunction, ttPrototype}},
    };
    for (const Case& c : rg) {
        std::vector<TagLoc> locs;
        for (size_t i = 0; i < c.rgtt.size(); ++i)
            locs.push_back(Loc("f", c.rgtt[i], ilangC, 0, (int32_t)i));
        TllPtr ptllCase = TllOf(locs);
        ASSERT_TRUE(FTagRefFilterResults(ptllCase.get(), &ref, grfLookupSymbols, c.fAll, false));
        EXPECT_EQ(Types(ptllCase.get()), c.rgttWant);
    }

    // Without fAll the preferred kinds win; an Alias always counts as preferred; repeats go.
    TtmSetSingle(&ref.ttmPrefer, ttClass);
    TllPtr ptllPref = TllOf({Loc("f", ttVariable), Loc("f", ttClass, ilangC, 0, 5), Loc("f", ttAlias, ilangC, 0, 6),
                             Loc("f", ttClass, ilangC, 0, 5)});
    ASSERT_TRUE(FTagRefFilterResults(ptllPref.get(), &ref, grfLookupSymbols, false, false));
    EXPECT_EQ(Types(ptllPref.get()), (std::vector<int>{ttClass, ttAlias}));
    // Where prototypes are as welcome as definitions, a function's definition goes before the
    // prototypes of its qualified name; others keep their order.
    TtmSetSingle(&ref.ttmPrefer, ttMemberFunction);
    TtmAdd(&ref.ttmPrefer, ttMemberPrototype);
    // The definition of "Sq.side" comes first in the input but ends up just ahead of the prototype
    // of "Sq.side", behind "Sq.area". The line numbers 5, 2 and 1 would give another order, so
    // they are not what decides.
    TllPtr ptllDef = TllOf({Loc("Sq.side", ttMemberFunction, ilangCpp, 0, 5), Loc("Sq.area", ttMemberPrototype, ilangCpp, 0, 2),
                            Loc("Sq.side", ttMemberPrototype, ilangCpp, 0, 1)});
    ASSERT_TRUE(FTagRefFilterResults(ptllDef.get(), &ref, grfLookupSymbols, false, false));
    ASSERT_EQ(CTll(ptllDef.get()), 3);
    EXPECT_EQ(Types(ptllDef.get()), (std::vector<int>{ttMemberPrototype, ttMemberFunction, ttMemberPrototype}));
    EXPECT_STREQ(PlocAt(ptllDef.get(), 0)->info.sad.szName, "Sq.area");
    EXPECT_STREQ(PlocAt(ptllDef.get(), 1)->info.sad.szName, "Sq.side");
    TtmSetSingle(&ref.ttmPrefer, ttClass);
    // A repeat is the same file in another letter case, never a file whose name differs in
    // characters the name fold pairs ("[" and "{", "^" and "~").
    struct PathCase {
        const char* szPath1;
        const char* szPath2;
        int cWant;
    } rgPath[] = {
        {"C:\\src\\A.C", "c:\\SRC\\a.c", 1},
        {"C:\\src\\a[1].c", "C:\\src\\a{1}.c", 2},
        {"C:\\src\\x^.c", "C:\\src\\x~.c", 2},
    };
    for (const PathCase& c : rgPath) {
        // The second entry is a full copy, so name, type and line agree and the path alone decides
        // whether it is a repeat.
        TagLoc loc1 = Loc("f", ttFunction, ilangC, 0, 5), loc2 = loc1;
        snprintf(loc1.info.sad.szPath, sizeof loc1.info.sad.szPath, "%s", c.szPath1);
        snprintf(loc2.info.sad.szPath, sizeof loc2.info.sad.szPath, "%s", c.szPath2);
        TllPtr ptllPaths = TllOf({loc1, loc2});
        // The reference prefers classes and both entries are functions. With no preferred kind in
        // the list the entries are kept, so the count shows only the effect of the path
        // comparison.
        ASSERT_TRUE(FTagRefFilterResults(ptllPaths.get(), &ref, grfLookupSymbols, false, false));
        EXPECT_EQ(CTll(ptllPaths.get()), c.cWant) << c.szPath1 << " " << c.szPath2;
    }
    // Another language family goes unless all languages match.
    TllPtr ptllLang = TllOf({Loc("f", ttFunction, ilangJava), Loc("f", ttFunction, ilangCpp, 0, 1)});
    ASSERT_TRUE(FTagRefFilterResults(ptllLang.get(), &ref, grfLookupSymbols, true, false));
    EXPECT_EQ(CTll(ptllLang.get()), 1);
    TllPtr ptllAll = TllOf({Loc("f", ttFunction, ilangJava), Loc("f", ttFunction, ilangCpp, 0, 1)});
    ASSERT_TRUE(FTagRefFilterResults(ptllAll.get(), &ref, grfLookupSymbols | grfLookupAllLanguages, true, false));
    EXPECT_EQ(CTll(ptllAll.get()), 2);
    // Without grfLookupSymbols nothing is filtered.
    TllPtr ptllFiles = TllOf({Loc("f", ttFunction, ilangJava)});
    // The Java entry would go under a C reference, as shown just above; with flags of 0 it stays.
    ASSERT_TRUE(FTagRefFilterResults(ptllFiles.get(), &ref, 0, true, false));
    EXPECT_EQ(CTll(ptllFiles.get()), 1);
}

TEST_F(LookupTest, RankOrderAndWeights)
{
    // The name is compared before the weight: "abc" goes ahead of "abd" although a function weighs
    // more than a class. Only for equal names do parameters, region symbols and type weights
    // decide.
    struct Case {
        TagLoc a, b;
        int sign;   // of CompareLocForRank(a, b)
    } rg[] = {
        {Loc("abc", ttFunction), Loc("abd", ttClass), -1},
        {Loc("_x", ttClass), Loc("x", ttClass), 1},          // fewer underscores first
        {Loc("X", ttFunction), Loc("x", ttFunction), 0},      // case does not order
        {Loc("x", ttParameter), Loc("x", ttFunction), 1},
        {Loc("x", ttVariable, ilangC, 0, 0, true), Loc("x", ttFunction), 1},
        {Loc("x", ttPrototype), Loc("x", ttMacro), 1},
        {Loc("x", ttClass), Loc("x", ttFunction), -1},        // weights: Class 10, Function 130
        {Loc("x", ttPackage), Loc("x", ttClass), 1},          // Package 15
    };
    for (const Case& c : rg) {
        int r = CompareLocForRank(&c.a, &c.b);
        // Only the sign of the comparison is checked, since its size carries no meaning here. The
        // swapped call must give the opposite sign, or a sort that uses the comparison would have
        // no consistent order.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.info.sad.szName << " " << (int)c.a.info.tt;
        int rBack = CompareLocForRank(&c.b, &c.a);
        EXPECT_EQ((rBack > 0) - (rBack < 0), -c.sign);
    }
    // Namespaces are classed with classes and a template placeholder with its template, while an
    // enum stands for itself.
    EXPECT_EQ(TypeClassOf(ttNamespace), ttClass);
    EXPECT_EQ(TypeClassOf(ttClassTemplatePlaceholder), ttClassTemplate);
    EXPECT_EQ(TypeClassOf(ttEnum), ttEnum);
}

TEST_F(LookupTest, PrefixListRankingAndCurrentResult)
{
    DocPtr pdoc = PdocWithList(ilangC);
    ASSERT_TRUE(pdoc);
    Add(pdoc->tgl, ttFunction, "mine", 2, 10);
    Add(pdoc->tgl, ttFunction, "other", 12, 20);
    TagRef ref = Ref("co", pdoc.get(), ilangC, false, 5, 4);
    TllPtr ptll = TllOf({Loc("count", ttFunction, ilangC, 1), Loc("count", ttFunction, ilangC, 2),
                         Loc("cola", ttVariable), Loc("cola", ttVariable), Loc("other.cobra", ttVariable, ilangC, 0,
                                                                                   14, true),
                         Loc("mine.coal", ttVariable, ilangC, 0, 3, true), Loc("Copy", ttClass),
                         Loc("code", ttFunction, ilangJava)});
    ASSERT_TRUE(FTagRefFilterResults(ptll.get(), &ref, grfLookupSymbols, true, false));
    // Name order; overloads all stay, repeats of a variable go, another function's region
    // symbols go, another language goes.
    EXPECT_EQ(Names(ptll.get()), (std::vector<std::string>{"cola", "Copy", "count", "count", "mine.coal"}));
    // No entry is named exactly "co", so the current result is the first in name order that begins
    // with it.
    EXPECT_EQ(PlocAt(ptll.get(), ptll->iCur)->info.sad.szName, std::string("cola"));

    // An exact name or a prefix selects its entry, and "COP" shows that case does not matter. "zz"
    // fits nothing, so the selection stays on the first entry.
    struct Current {
        const char* szName;
        const char* szWant;
    } rgCur[] = {{"Copy", "Copy"}, {"cou", "count"}, {"COP", "Copy"}, {"zz", "cola"}};
    for (const Current& c : rgCur) {
        TagRef refCur = Ref(c.szName, nullptr, ilangC, false);
        TllPtr ptllCur = TllOf({Loc("cola", ttVariable), Loc("Copy", ttClass), Loc("count", ttFunction)});
        ASSERT_TRUE(FTagRefRankPrefix(ptllCur.get(), &refCur, grfLookupSymbols, false));
        EXPECT_STREQ(PlocAt(ptllCur.get(), ptllCur->iCur)->info.sad.szName, c.szWant) << c.szName;
    }
}

// ---- Open documents and the missing-symbol cache ----

TEST_F(LookupTest, OpenDocumentsInListOrder)
{
    DocPtr pdocOld = PdocWithList(ilangC);
    DocPtr pdocNew = PdocWithList(ilangC);
    ASSERT_TRUE(pdocOld && pdocNew);
    // Locations of two files differ by their file records (unnamed documents have no path).
    pdocOld->rnFile = 1;
    pdocNew->rnFile = 2;
    Add(pdocOld->tgl, ttFunction, "both", 1);
    Add(pdocNew->tgl, ttFunction, "both", 2);
    Add(pdocNew->tgl, ttFunction, "newonly", 3);
    TagRef ref = Ref("both", nullptr, ilangC);
    TllPtr ptll = NewTll();
    ASSERT_TRUE(FTagRefSearchSources(&ref, grfLookupSymbols, ptll.get()));
    std::vector<Doc*> docsWant;
    // The expected order is read from the list of open documents, so the test does not depend on
    // which end a new document is linked to. Other open documents are skipped.
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (pdoc == pdocOld.get() || pdoc == pdocNew.get())
            docsWant.push_back(pdoc);
    ASSERT_EQ(CTll(ptll.get()), 2);
    EXPECT_EQ(PlocAt(ptll.get(), 0)->doc, docsWant[0]);
    EXPECT_EQ(PlocAt(ptll.get(), 1)->doc, docsWant[1]);
    // Excluded documents and a search without open documents find nothing there.
    pdocNew->flags |= fDocScratch;
    TagRef refNew = Ref("newonly", nullptr, ilangC);
    TllPtr ptllNew = NewTll();
    ASSERT_TRUE(FTagRefSearchSources(&refNew, grfLookupSymbols, ptllNew.get()));
    EXPECT_EQ(CTll(ptllNew.get()), 0);
    // The flag is cleared again so that the empty result of the next search can come only from
    // grfLookupNoOpenDocs.
    pdocNew->flags &= ~fDocScratch;
    TllPtr ptllNoDocs = NewTll();
    ASSERT_TRUE(FTagRefSearchSources(&refNew, grfLookupSymbols | grfLookupNoOpenDocs, ptllNoDocs.get()));
    EXPECT_EQ(CTll(ptllNoDocs.get()), 0);
}

TEST_F(LookupTest, MissesAreCachedUntilTheSymbolsChange)
{
    DocPtr pdoc = PdocWithList(ilangC);
    ASSERT_TRUE(pdoc);
    // The path mixes the forms a list may take: a blank, quotes around a name that has a blank in
    // it, a semicolon and commas. It yields three projects, and the trailing commas add no empty
    // ones.
    strcpy(LookupPrefs().ProjectSymbolPathPath, "first \"with blank\";third.corproj,,");
    TagRef ref = Ref("later", pdoc.get(), ilangC, true, 5, 0);
    // The counter is a running total, so the checks use the difference from a value taken just
    // before the lookup.
    int cSearches = CProjSourceSearches();
    TllPtr ptll = NewTll();
    ASSERT_TRUE(FTagRefSearchSources(&ref, grfLookupSymbols, ptll.get()));
    EXPECT_EQ(CTll(ptll.get()), 0);
    EXPECT_EQ(CProjSourceSearches() - cSearches, 4);   // three projects of the path, then Base
    EXPECT_EQ(CMissingCacheEntries(), 1);

    // The name appears without the symbol database being told: the cached miss answers.
    Add(pdoc->tgl, ttFunction, "later", 9);
    cSearches = CProjSourceSearches();
    ASSERT_TRUE(FTagRefSearchSources(&ref, grfLookupSymbols, ptll.get()));
    EXPECT_EQ(CTll(ptll.get()), 0);
    // No project was searched the second time, which shows that the answer came from the cache and
    // not from another search that happened to miss.
    EXPECT_EQ(CProjSourceSearches(), cSearches);
    // A lookup with other flags or masks is not answered by that miss.
    TllPtr ptllWider = NewTll();
    ASSERT_TRUE(FTagRefSearchSources(&ref, grfLookupSymbols | grfLookupAllLanguages, ptllWider.get()));
    EXPECT_EQ(CTll(ptllWider.get()), 1);
    // The flush of a change empties the cache.
    SdbcFlushLookupCaches();
    EXPECT_EQ(CMissingCacheEntries(), 0);
    ASSERT_TRUE(FTagRefSearchSources(&ref, grfLookupSymbols, ptll.get()));
    EXPECT_EQ(CTll(ptll.get()), 1);

    // With the switch off nothing is cached.
    MissingSymbolCacheOption = false;
    TagRef refOff = Ref("absent", pdoc.get(), ilangC);
    TllPtr ptllOff = NewTll();
    ASSERT_TRUE(FTagRefSearchSources(&refOff, grfLookupSymbols, ptllOff.get()));
    MissingSymbolCacheOption = true;
    EXPECT_EQ(CMissingCacheEntries(), 0);
    // A reference without a parsed document of its own leaves nothing either.
    TagRef refBare = Ref("absent", nullptr, ilangC);
    ASSERT_TRUE(FTagRefSearchSources(&refBare, grfLookupSymbols, ptllOff.get()));
    EXPECT_EQ(CMissingCacheEntries(), 0);
}

// A cached miss answers only the same question: not a lookup that ignores case, nor one from
// a line or document where a variable declared further down its own document counts.
TEST_F(LookupTest, CachedMissesKeepToTheirQuestion)
{
    DocPtr pdocA = PdocWithList(ilangC), pdocB = PdocWithList(ilangC);
    ASSERT_TRUE(pdocA && pdocB);
    Add(pdocA->tgl, ttFunction, "Shared", 1);
    Add(pdocA->tgl, ttVariable, "v", 8);
    struct Step {
        const char* szName;
        Doc* pdoc;
        bool fCase;
        int32_t ln;
        int cWant;
    } rg[] = {
        {"shared", pdocA.get(), true, 0, 0},
        {"shared", pdocA.get(), false, 0, 1},
        {"v", pdocA.get(), true, 5, 0},
        {"v", pdocA.get(), true, 12, 1},
        {"v", pdocB.get(), true, 5, 1},
    };
    for (const Step& st : rg) {
        TagRef ref = Ref(st.szName, st.pdoc, ilangC, true, st.ln, 0);
        if (!st.fCase)
            ref.flags &= ~fRefMatchCase;
        TllPtr ptll = NewTll();
        ASSERT_TRUE(FTagRefSearchSources(&ref, grfLookupSymbols | grfLookupNoOtherProjects, ptll.get()));
        EXPECT_EQ(CTll(ptll.get()), st.cWant) << st.szName << " case " << st.fCase << " line " << st.ln;
    }
    // Only the first and third steps missed, so two entries remain; the lookups that found
    // something added none.
    EXPECT_EQ(CMissingCacheEntries(), 2);
}

TEST_F(LookupTest, FullCacheEmptiesAndTheLookupCompletes)
{
    DocPtr pdoc = PdocWithList(ilangC);
    ASSERT_TRUE(pdoc);
    Ttm ttm = ttmAll;
    // Fills the cache exactly to its limit with distinct names, so the next miss is the one that
    // meets a full cache.
    for (int i = 0; i < cMissingCacheMax; ++i)
        MissingCacheAdd(("gone" + std::to_string(i)).c_str(), grfLookupSymbols, &ttm, &ttm);
    ASSERT_EQ(CMissingCacheEntries(), cMissingCacheMax);
    EXPECT_TRUE(FMissingCacheHas("gone17", grfLookupSymbols, &ttm, &ttm));
    // The key ignores the flags outside its mask.
    EXPECT_TRUE(FMissingCacheHas("gone17", grfLookupSymbols | grfLookupFilePath, &ttm, &ttm));
    EXPECT_TRUE(FMissingCacheHas("gone17", grfLookupSymbols | grfLookupQuiet, &ttm, &ttm));
    // grfLookupAlwaysPath is part of the key, unlike the two flags before it, so the same name
    // with this flag is a different question.
    EXPECT_FALSE(FMissingCacheHas("gone17", grfLookupSymbols | grfLookupAlwaysPath, &ttm, &ttm));
    TagRef ref = Ref("one.more", pdoc.get(), ilangC);
    TllPtr ptll = NewTll();
    ASSERT_TRUE(FTagRefSearchSources(&ref, grfLookupSymbols, ptll.get()));
    // A full cache is emptied as a whole before the new miss goes in, so the count drops from the
    // limit to 1 instead of staying at it.
    EXPECT_EQ(CMissingCacheEntries(), 1);
    // The key may hold the qualified name with a separator of value 2 or with a dot; the test
    // accepts either form.
    EXPECT_TRUE(FMissingCacheHas("one\2more", grfLookupSymbols, &ref.ttmPrefer, &ref.ttmAccept, &ref) ||
                FMissingCacheHas("one.more", grfLookupSymbols, &ref.ttmPrefer, &ref.ttmAccept, &ref));
    EXPECT_FALSE(FMissingCacheHas("gone17", grfLookupSymbols, &ttm, &ttm));
}

TEST_F(LookupTest, PendingKeyFailsAnInterruptibleLookup)
{
    DocPtr pdoc = PdocWithList(ilangC);
    ASSERT_TRUE(pdoc);
    Add(pdoc->tgl, ttFunction, "there", 2);
    // The key press goes into this thread's own message queue, where it waits as pending input
    // while the lookups run.
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'A', 0));
    // The name that misses comes last on purpose: its uninterrupted lookup at the end of the pass
    // may cache a miss, which would upset the check for an empty cache in a pass after it.
    for (const char* sz : {"there", "nowhere"}) {
        TagRef ref = Ref(sz, pdoc.get(), ilangC);
        TllPtr ptll = NewTll();
        EXPECT_FALSE(FTagRefSearchSources(&ref, grfLookupSymbols | grfLookupInterruptible, ptll.get())) << sz;
        // A lookup that was cut short has not shown that the name is absent, so nothing may be
        // cached even for "nowhere".
        EXPECT_EQ(CMissingCacheEntries(), 0);
        // Without the flag the same lookup runs to its end.
        EXPECT_TRUE(FTagRefSearchSources(&ref, grfLookupSymbols, ptll.get()));
    }
    MSG msg;
    // Empties the queue, since the posted key would otherwise interrupt lookups in later tests.
    // The recorded interrupt is a separate state and is cleared after it.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ClearInterrupt();
}

// Every allocation of a lookup fails in turn: the lookup reports the loss or completes, never
// caches a miss it did not establish, and leaves nothing allocated.
class LookupAllocTest : public HeapStateTest {
protected:
    // This fixture does not inherit LookupTest's cleanup, so it frees the cache and clears the
    // error itself, before the base class finishes its own teardown.
    void TearDown() override
    {
        MissingCacheFree();
        ErcClear();
        HeapStateTest::TearDown();
    }
};

TEST_F(LookupAllocTest, FailuresNeverPassForMisses)
{
    DocPtr pdoc = PdocWithList(ilangC);
    ASSERT_TRUE(pdoc);
    {
        TglBulk bulk;
        // With three variables on each of the 40 lines, the last ones start at 39:0. The reference
        // at 39:5 comes after all of them, so a complete prefix search for "item" finds 120.
        for (int i = 0; i < 120; ++i)
            Add(pdoc->tgl, ttVariable, ("item" + std::to_string(i)).c_str(), i % 40);
    }
    for (int n = 0; n < 12; ++n) {
        for (const char* sz : {"item", "missing"}) {
            // The cache is freed in every pass, so the lookup has to allocate it anew and that
            // allocation is among those that can fail.
            MissingCacheFree();
            TagRef ref = Ref(sz, pdoc.get(), ilangC, strcmp(sz, "missing") == 0, 39, 5);
            // The count is taken before the result list exists and compared after the list and the
            // cache are freed, so a difference means that the lookup left a block behind.
            int cBlocks = CHeapBlocks();
            TllPtr ptll(TllCreate());
            ASSERT_TRUE(ptll);
            // A larger n moves the failure to a later allocation. Once n passes the last
            // allocation of the lookup, the lookup simply completes, which the checks below also
            // accept.
            SetHeapFailCountdown(n, 1);
            bool fOk = FTagRefSearchSources(&ref, grfLookupSymbols, ptll.get());
            // Failures are switched off before anything is checked, so the checks and the cleanup
            // are not hit by a failure meant for the lookup.
            SetHeapFailCountdown(0, 0);
            if (strcmp(sz, "item") == 0) {
                // Success must go with all 120 entries and failure with fewer, so a shortened list
                // can never be reported as complete.
                EXPECT_EQ(fOk, CTll(ptll.get()) == 120) << n;
                EXPECT_EQ(CMissingCacheEntries(), 0);
            } else {
                EXPECT_TRUE(fOk) << n;   // a cache that cannot be had costs only the caching
                // The miss itself is real, so it may be cached, but the entry is absent when the
                // failure struck the cache's own memory.
                EXPECT_LE(CMissingCacheEntries(), 1);
            }
            ErcClear();
            ptll.reset();
            MissingCacheFree();
            EXPECT_EQ(CHeapBlocks(), cBlocks) << n << " " << sz;
        }
    }
}

}  // namespace
