// cit_test.cpp: symbol lists from a project's index pairs: the name search with its kinds, case,
// fragments, order and size limit, the regular-expression filter, whole-mask copies, the best
// item for a typed name, and lists refused on damaged records, bad patterns and interrupts.
#include "projtest.h"
#include "symtree.h"
#include "docfixture.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "project/projdb.h"
#include "project/projfile.h"
#include "symbols/cit.h"
#include "symbols/lookup.h"
#include "toolbox/filedb.h"
#include "toolbox/heap.h"
#include "toolbox/util.h"
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ilangC = 1;

struct CotDeleter {
    void operator()(Cot* pcot) const { FreeCot(pcot); }
};
using CotPtr = std::unique_ptr<Cot, CotDeleter>;

std::vector<std::string> alerts;
int RecordAlert(const char* sz, int, int)
{
    alerts.push_back(sz);
    return IDOK;
}

class CitTest : public ProjTest {
protected:
    void SetUp() override
    {
        ProjTest::SetUp();
        SuppressAlerts();
        ClearInterrupt();
    }
    void TearDown() override
    {
        SetAlertAnswerForTest(nullptr);
        if (iproj >= 0) {
            PprojOf(iproj)->cUse = 1;
            ProjClose(iproj, false);
        }
        ResumeAlerts();
        ClearInterrupt();
        ProjTest::TearDown();
    }
    // A project with members and fragments indexed, one file per tree, merged as parsed C files.
    void Make(const std::vector<Syms>& files)
    {
        std::string root = dir / "root";
        ::CreateDirectoryW(WszFromUtf8(root).c_str(), nullptr);
        iproj = IprojCreateProjectEx("cit", root.c_str(), root.c_str(), true, false, true, true);
        ASSERT_GE(iproj, 0) << Pending();
        for (size_t f = 0; f < files.size(); ++f) {
            AddFileWithSyms(iproj, root + "\\f" + std::to_string(f) + ".c", files[f],
                            static_cast<int>(files[f].size()) * 4 + 20);
            if (HasFatalFailure())
                return;
        }
        ASSERT_TRUE(FFlushProject(iproj));
    }
    std::string Name(const Cot* pcot, int i) const
    {
        char sz[256];
        CotItemName(pcot, i, iproj, sz);
        return sz;
    }
    // Items as "name/kind/rank/type".
    std::vector<std::string> Items(const Cot* pcot) const
    {
        std::vector<std::string> v;
        for (int i = 0; i < CCot(pcot); ++i) {
            const CotItem* pitem = PcotItemAt(pcot, i);
            Tira tira;
            EXPECT_TRUE(CotItemEntry(pcot, i, &tira));
            v.push_back(Name(pcot, i) + "/" + std::to_string(KindOfCotItem(pitem)) + "/" +
                        std::to_string(RankOfCotItem(pitem)) + "/" + std::to_string(TtOfTira(&tira)));
        }
        return v;
    }
    int32_t iproj = -1;
};

const Syms symsMain = {
    {"Open", ttFunction, {}},
    {"Open", ttPrototype, {}},
    {"OpenMode", ttTypedef, {}},
    {"Opener", ttMacro, {}},
    {"openAll", ttFunction, {}},
    {"GetUserName", ttFunction, {}},
    {"GetName", ttVariable, {}},
    {"GetUserId", ttFunction, {}},
    {"NameGet", ttFunction, {}},
    {"Stream", ttClass, {{"Open", ttMemberFunction, {}}, {"Close", ttMemberFunction, {}}, {"Shut", ttMemberFunction, {}}}},
};

// The name search's kinds, case, "(" and fragments, in its order: kind, rank, type weight, index.
TEST_F(CitTest, NameSearchKindsCaseAndOrder)
{
    ASSERT_NO_FATAL_FAILURE(Make({symsMain}));
    const std::string fn = "/" + std::to_string(ttFunction), proto = "/" + std::to_string(ttPrototype);
    struct Case {
        const char* szText;
        uint32_t grfKinds;
        const char* szSearched;
        std::vector<std::string> want;
    } rg[] = {
        // "(" keeps function-like (a macro too) and prototype types whatever the mask.
        {"Open(", grfCotMain, "Open", {"Opener/0/0/1", "Open/0/0" + fn, "Open/0/0" + proto}},
        {"Open", grfCotMain, "Open", {"OpenMode/0/0/4", "Opener/0/0/1", "Open/0/0" + fn, "Open/0/0" + proto}},
        // Lower case finds any case.
        {"open", grfCotMain, "open",
         {"OpenMode/0/0/4", "Opener/0/0/1", "Open/0/0" + fn, "openAll/0/0" + fn, "Open/0/0" + proto}},
        {"Open  ", grfCotMember, "Open", {"Stream.Open/1/0/11"}},
        // Main entries before members.
        {"Open(", grfCotMain | grfCotMember, "Open",
         {"Opener/0/0/1", "Open/0/0" + fn, "Open/0/0" + proto, "Stream.Open/1/0/11"}},
        // Fragments ignore case; every fragment of the text starts a distinct one of the name's.
        {"getName", grfCotSyllables, "getName", {"GetName/2/2/5", "NameGet/2/2" + fn, "GetUserName/2/3" + fn}},
        {"user", grfCotSyllables, "user", {"GetUserId/2/3" + fn, "GetUserName/2/3" + fn}},
        // A record found by an earlier kind is not listed again.
        {"Close", grfCotMember | grfCotSyllables, "Close", {"Stream.Close/1/0/11"}},
        {"nothing", grfCotMain | grfCotMember | grfCotSyllables, "nothing", {}},
    };
    for (const Case& c : rg) {
        CotPtr pcot(PcotBuildSymbolSearch(c.grfKinds, &ttmAll, iproj, c.szText, false));
        ASSERT_TRUE(pcot) << c.szText << ": " << Pending();
        EXPECT_TRUE(pcot->grf & fCotNameSearch);
        EXPECT_STREQ(pcot->szText, c.szSearched);
        EXPECT_EQ(Items(pcot.get()), c.want) << c.szText;
    }
    // An item leads to its record's location.
    CotPtr pcot(PcotBuildSymbolSearch(grfCotMember, &ttmAll, iproj, "Close", false));
    ASSERT_EQ(CCot(pcot.get()), 1);
    TagLoc loc;
    ASSERT_TRUE(CotItemLocation(pcot.get(), 0, iproj, &loc));
    EXPECT_EQ(loc.kind, kindLocFromRecords);
    EXPECT_EQ(loc.info.tt, ttMemberFunction);
    EXPECT_EQ(loc.info.sad.rnSym, RnOfCotItem(PcotItemAt(pcot.get(), 0)));
    EXPECT_FALSE(CotItemLocation(pcot.get(), 1, iproj, &loc));
}

// A blank text or pattern copies every entry of the mask in index order; a pattern filters names.
TEST_F(CitTest, WholeMaskCopiesAndPatternFilter)
{
    ASSERT_NO_FATAL_FAILURE(Make({symsMain}));
    Ttm ttmFn = {};
    TtmAdd(&ttmFn, ttFunction);
    TtmAdd(&ttmFn, ttMemberFunction);
    Tix* ptix = PprojOf(iproj)->ptixSym;
    for (const Ttm* pttm : std::initializer_list<const Ttm*>{&ttmAll, &ttmFn}) {
        int cWant = CTixEntriesOfTypes(ptix, pttm);
        ASSERT_GT(cWant, 0);
        CotPtr rgpcot[] = {CotPtr(PcotBuildSymbolSearch(7, pttm, iproj, "   ", false)),
                           CotPtr(PcotBuildWithRexFilter(pttm, iproj, " \t ", false)),
                           CotPtr(PcotNewCopyOfTix(ptix, pttm))};
        for (const CotPtr& pcot : rgpcot) {
            ASSERT_TRUE(pcot);
            EXPECT_FALSE(pcot->grf & fCotNameSearch);
            ASSERT_EQ(CCot(pcot.get()), cWant);
            for (int i = 0; i < CCot(pcot.get()); ++i) {
                Tira tira;
                ASSERT_TRUE(CotItemEntry(pcot.get(), i, &tira));
                EXPECT_TRUE(FTtInTtm(*pttm, TtOfTira(&tira)));
                EXPECT_EQ(RnOfCotItem(PcotItemAt(pcot.get(), i)), RnOfTira(&tira));
                if (i > 0) {
                    EXPECT_LT(ComparePositionCodes(PcotItemAt(pcot.get(), i - 1)->code, PcotItemAt(pcot.get(), i)->code),
                              0);
                }
            }
        }
    }
    struct Case {
        const char* szPattern;
        std::vector<std::string> want;   // names in index order
    } rg[] = {
        {"^Get.*Name$", {"GetName", "GetUserName"}},
        {"^Open$", {"Open", "Open", "Stream.Open"}},
        {"er", {"GetUserId", "GetUserName", "Opener"}},
    };
    for (const Case& c : rg) {
        CotPtr pcot(PcotBuildWithRexFilter(&ttmAll, iproj, c.szPattern, true));
        ASSERT_TRUE(pcot) << c.szPattern;
        std::vector<std::string> names;
        for (int i = 0; i < CCot(pcot.get()); ++i)
            names.push_back(Name(pcot.get(), i));
        EXPECT_EQ(names, c.want) << c.szPattern;
    }
    // A bad expression shows its error and gives no list.
    alerts.clear();
    int cSuppressed = 0;
    while (FAlertsSuppressed()) {
        ResumeAlerts();
        ++cSuppressed;
    }
    SetAlertAnswerForTest(RecordAlert);
    ErcClear();
    EXPECT_EQ(PcotBuildWithRexFilter(&ttmAll, iproj, "Get(", true), nullptr);
    SetAlertAnswerForTest(nullptr);
    for (; cSuppressed > 0; --cSuppressed)
        SuppressAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Error in regular expression"), std::string::npos) << alerts[0];
}

// Past 1000 items a kind stops and later kinds append; only the first 1000 are sorted.
TEST_F(CitTest, ItemsPastTheLimitAreAppended)
{
    Syms many;
    for (int i = 0; i < cCotOrderedMax + 20; ++i) {
        char sz[16];
        snprintf(sz, sizeof sz, "fn%04d", i);
        many.push_back({sz, i % 2 ? ttFunction : ttVariable, {}});
    }
    Syms cls = {{"K", ttClass, {{"fnMember", ttMemberFunction, {}}}}};
    ASSERT_NO_FATAL_FAILURE(Make({many, cls}));
    CotPtr pcot(PcotBuildSymbolSearch(grfCotMain | grfCotMember, &ttmAll, iproj, "fn", false));
    ASSERT_TRUE(pcot) << Pending();
    ASSERT_EQ(CCot(pcot.get()), cCotOrderedMax + 2);
    EXPECT_EQ(KindOfCotItem(PcotItemAt(pcot.get(), cCotOrderedMax)), kindCotMain);
    EXPECT_EQ(Name(pcot.get(), cCotOrderedMax + 1), "K.fnMember");
    // The sorted part: functions (lighter) before variables, each in index order.
    for (int i = 1; i < cCotOrderedMax; ++i)
        EXPECT_LT(CotCompareItems(PcotItemAt(pcot.get(), i - 1), PcotItemAt(pcot.get(), i)), 0) << i;
    std::vector<int32_t> rns;
    for (int i = 0; i <= cCotOrderedMax; ++i)
        rns.push_back(RnOfCotItem(PcotItemAt(pcot.get(), i)));
    std::sort(rns.begin(), rns.end());
    EXPECT_EQ(std::adjacent_find(rns.begin(), rns.end()), rns.end());
    // An interrupt stops an interruptible search only.
    SetInterrupt();
    EXPECT_EQ(PcotBuildSymbolSearch(grfCotMain, &ttmAll, iproj, "fn", true), nullptr);
    CotPtr pcotAll(PcotBuildSymbolSearch(grfCotMain, &ttmAll, iproj, "fn", false));
    EXPECT_EQ(CCot(pcotAll.get()), cCotOrderedMax + 1);
    ClearInterrupt();
}

// The best item for a typed name: exact, prefix, then containing, each with case first.
TEST_F(CitTest, FindBest)
{
    ASSERT_NO_FATAL_FAILURE(Make({{{"alpha", ttFunction, {}}, {"AlphaBeta", ttFunction, {}},
                                   {"betaGamma", ttFunction, {}}, {"xBETA", ttFunction, {}},
                                   {"xbeta", ttFunction, {}}, {"Alp", ttFunction, {}}}}));
    CotPtr pcot(PcotNewCopyOfTix(PprojOf(iproj)->ptixSym, &ttmAll));
    ASSERT_TRUE(pcot);
    auto best = [&](const char* sz) { return CotFindBest(pcot.get(), sz); };
    struct Case {
        const char* szName;
        const char* szWant;   // null: item 0
    } rg[] = {
        {"alpha", "alpha"},     {"Alp", "Alp"},     {"AlphaB", "AlphaBeta"}, {"ALPHAB", "AlphaBeta"},
        {"BETA", "betaGamma"},  {"xBE", "xBETA"},   {"eta", "AlphaBeta"},    {"ETAG", "betaGamma"},
        {"zzz", nullptr},
    };
    for (const Case& c : rg) {
        int i = best(c.szName);
        ASSERT_GE(i, 0) << c.szName;
        if (c.szWant)
            EXPECT_EQ(Name(pcot.get(), i), c.szWant) << c.szName;
        else
            EXPECT_EQ(i, 0) << c.szName;
    }
    CotPtr pcotEmpty(CotNew());
    ASSERT_TRUE(pcotEmpty);
    EXPECT_EQ(CotFindBest(pcotEmpty.get(), "alpha"), -1);
}

// A record gone from under its entries: no list, the error recorded.
TEST_F(CitTest, DamagedRecords)
{
    ASSERT_NO_FATAL_FAILURE(Make({symsMain}));
    // A key of four characters or less is held in its entry: the search's probes pass it by and
    // the walk meets the damage.
    CotPtr pcot(PcotBuildSymbolSearch(grfCotMember, &ttmAll, iproj, "Shut", false));
    ASSERT_EQ(CCot(pcot.get()), 1);
    ProjRec* pproj = PprojOf(iproj);
    ASSERT_TRUE(DeleteRec(pproj->hfdbSym, RnOfCotItem(PcotItemAt(pcot.get(), 0))));
    for (uint32_t grf : {grfCotMain, grfCotMember, grfCotSyllables}) {
        ErcClear();
        pproj->ptixSym->grf &= ~fTixError;
        pproj->ptixAux->grf &= ~fTixError;
        EXPECT_EQ(PcotBuildSymbolSearch(grf, &ttmAll, iproj, grf == grfCotMain ? "Stream" : "Shut", false), nullptr)
            << grf;
        EXPECT_EQ(Pending(), ercCitReadErrors) << grf;
        Tix* ptix = grf == grfCotMain ? pproj->ptixSym : pproj->ptixAux;
        EXPECT_TRUE(ptix->grf & fTixError);
        EXPECT_STREQ(ptix->szErr, ercCitReadErrors);
    }
    // The pattern filter reads every record of the mask.
    ErcClear();
    EXPECT_EQ(PcotBuildWithRexFilter(&ttmAll, iproj, "x", true), nullptr);
    EXPECT_STREQ(pproj->ptixSym->szErr, "TIX: Error while enumerating index.");
    pproj->ptixSym->grf &= ~fTixError;
    pproj->ptixAux->grf &= ~fTixError;
}

}  // namespace

namespace {

// The in-memory filter of a whole-mask list gives what the pattern filter over the index gives,
// and what a plain filter of the symbols' own names gives, for names of any case, underscores,
// text outside the basic plane and names cut at 79 bytes; damage and shortage give no table.
TEST_F(CitTest, NameTableFilterMatchesIndexFilterAndPlainModel)
{
    // 300 names from a fixed seed: letters of both cases, "_", digits, a 4-byte character; some
    // past 79 bytes (the records keep 79).
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) { seed = seed * 1103515245 + 12345; return (seed >> 16) % n; };
    const char* const rgszPiece[] = {"a", "B", "_", "heap", "Heap", "x9", "\xF0\x9F\x98\x80", "tuple", "q"};
    Syms syms;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        std::string s;
        int cPieces = 1 + (int)next(i % 10 == 0 ? 40 : 6);
        for (int k = 0; k < cPieces; ++k)
            s += rgszPiece[next(sizeof rgszPiece / sizeof *rgszPiece)];
        if (s.size() > 79) {
            // The record keeps whole characters of the first 79 bytes.
            size_t cb = 79;
            while (cb > 0 && ((unsigned char)s[cb] & 0xC0) == 0x80)
                --cb;
            s.resize(cb);
        }
        syms.push_back({s, i % 3 ? ttFunction : ttVariable, {}});
        names.push_back(s);
    }
    ASSERT_NO_FATAL_FAILURE(Make({syms}));
    Ttm ttmFn = {};
    TtmAdd(&ttmFn, ttFunction);
    for (const Ttm* pttm : std::initializer_list<const Ttm*>{&ttmAll, &ttmFn}) {
        CotPtr pcotAll(PcotNewCopyOfTix(PprojOf(iproj)->ptixSym, pttm));
        ASSERT_TRUE(pcotAll);
        CotNames* pnames = PcotNamesNew(pcotAll.get(), iproj);
        ASSERT_TRUE(pnames) << Pending();
        // The plain model: a record's own name, tested without any expression engine.
        auto ownName = [&](const CotItem* pitem) {
            SymRec rec;
            SymRecSource src;
            EXPECT_TRUE(FSymRecSourceOfProj(iproj, &src));
            EXPECT_TRUE(src.pfnRead(src.ctx, RnOfCotItem(pitem), &rec));
            return std::string(rec.rgchName, std::min<int>(rec.cchName, 79));
        };
        struct Case {
            const char* szPattern;
            int kind;   // 0 case-sensitive prefix, 1 substring ignoring ASCII case, -1 expression only
            const char* szLiteral;
        } rg[] = {
            {"^heap", 0, "heap"},   {"^Heap", 0, "Heap"},   {"^_", 0, "_"},   {"(?i)TUPLE", 1, "tuple"},
            {"(?i)x9", 1, "x9"},    {"^\xF0\x9F\x98\x80", 0, "\xF0\x9F\x98\x80"}, {"(?i)\xF0\x9F\x98\x80q", 1, "\xF0\x9F\x98\x80q"},
            {"^zzz", 0, "zzz"},     {"a.B$", -1, nullptr},  {"^(a|B)+$", -1, nullptr},
        };
        for (const Case& c : rg) {
            CotPtr pcotMem(PcotFilterByNames(pcotAll.get(), pnames, c.szPattern, true));
            CotPtr pcotIndex(PcotBuildWithRexFilter(pttm, iproj, c.szPattern, true));
            ASSERT_TRUE(pcotMem && pcotIndex) << c.szPattern;
            ASSERT_EQ(CCot(pcotMem.get()), CCot(pcotIndex.get())) << c.szPattern;
            for (int i = 0; i < CCot(pcotMem.get()); ++i) {
                EXPECT_EQ(PcotItemAt(pcotMem.get(), i)->code, PcotItemAt(pcotIndex.get(), i)->code) << c.szPattern;
                EXPECT_EQ(PcotItemAt(pcotMem.get(), i)->key, PcotItemAt(pcotIndex.get(), i)->key) << c.szPattern;
            }
            if (c.kind < 0)
                continue;
            std::vector<int32_t> want;
            for (int i = 0; i < CCot(pcotAll.get()); ++i) {
                std::string name = ownName(PcotItemAt(pcotAll.get(), i)), lit = c.szLiteral;
                bool f;
                if (c.kind == 0) {
                    f = name.compare(0, lit.size(), lit) == 0;
                } else {
                    auto lower = [](std::string s) {
                        for (char& ch : s)
                            if (ch >= 'A' && ch <= 'Z')
                                ch = (char)(ch - 'A' + 'a');
                        return s;
                    };
                    f = lower(name).find(lower(lit)) != std::string::npos;
                }
                if (f)
                    want.push_back(RnOfCotItem(PcotItemAt(pcotAll.get(), i)));
            }
            std::vector<int32_t> got;
            for (int i = 0; i < CCot(pcotMem.get()); ++i)
                got.push_back(RnOfCotItem(PcotItemAt(pcotMem.get(), i)));
            EXPECT_EQ(got, want) << c.szPattern;
            if (c.kind == 0 && strcmp(c.szLiteral, "zzz") != 0)
                EXPECT_FALSE(got.empty()) << c.szPattern;
        }
        // Blanks give the whole list; a bad pattern gives none.
        CotPtr pcotBlank(PcotFilterByNames(pcotAll.get(), pnames, " \t", true));
        ASSERT_TRUE(pcotBlank);
        EXPECT_EQ(CCot(pcotBlank.get()), CCot(pcotAll.get()));
        SuppressAlerts();
        EXPECT_EQ(PcotFilterByNames(pcotAll.get(), pnames, "Get(", true), nullptr);
        ResumeAlerts();
        ErcClear();
        FreeCotNames(pnames);
    }
    // Every allocation of the table failing in turn: no table, nothing left behind; then one.
    CotPtr pcotAll(PcotNewCopyOfTix(PprojOf(iproj)->ptixSym, &ttmAll));
    ASSERT_TRUE(pcotAll);
    int32_t cBlocks = CHeapBlocks();
    int cFailed = 0;
    for (int n = 0; n < 20; ++n) {
        int32_t cFailures = CHeapFailures();
        SetHeapFailCountdown(n, 1000);
        CotNames* pnames = PcotNamesNew(pcotAll.get(), iproj);
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        if (!pnames) {
            ++cFailed;
            EXPECT_NE(CHeapFailures(), cFailures) << n;
            EXPECT_EQ(CHeapBlocks(), cBlocks) << n;
            continue;
        }
        EXPECT_EQ(CHeapFailures(), cFailures) << n;
        CotPtr pcot(PcotFilterByNames(pcotAll.get(), pnames, "^heap", true));
        EXPECT_TRUE(pcot) << n;
        FreeCotNames(pnames);
        break;
    }
    EXPECT_GE(cFailed, 2);
    // A record gone: no table, and nothing raised on the index.
    ASSERT_TRUE(DeleteRec(PprojOf(iproj)->hfdbSym, RnOfCotItem(PcotItemAt(pcotAll.get(), 7))));
    PprojOf(iproj)->ptixSym->grf &= ~fTixError;
    EXPECT_EQ(PcotNamesNew(pcotAll.get(), iproj), nullptr);
    EXPECT_FALSE(PprojOf(iproj)->ptixSym->grf & fTixError);
}

}  // namespace
