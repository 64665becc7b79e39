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
