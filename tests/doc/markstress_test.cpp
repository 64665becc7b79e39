// Marks under random edits, checked against a plain model of where every mark must be; edits
// that fail and roll back; documents past line 600,000; lines at the length limit.
#include <gtest/gtest.h>
#include "display/swsel.h"
#include "docfixture.h"
#include "testutil.h"
#include "display/swmdi.h"
#include "doc/docedit.h"
#include "doc/docmrk.h"
#include "doc/docsel.h"
#include "doc/history.h"
#include "doc/mrklink.h"
#include "doc/span.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Every mark of the document by a key of its own: kind and name (history marks by id).
using SpansPtrLocal = std::unique_ptr<Spans>;
using MarkMap = std::map<std::string, std::pair<int32_t, int32_t>>;

MarkMap MarksOf(Doc* pdoc)
{
    MarkMap m;
    for (int kind = kmrkHistory; kind <= kmrkLinks; ++kind) {
        MarkList* pmrkl = PmrklOfDocIf(pdoc, kind, false);
        for (int i = 0; pmrkl && i < pmrkl->count; ++i) {
            const MarkEntry* pe = pmrkl->At(i);
            const unsigned char* st = PstMarkName(pmrkl, i);
            std::string key = std::to_string(kind) + ":" +
                              (kind == kmrkHistory ? std::to_string(pe->id) : std::string((const char*)st + 1, st[0]));
            m[key] = {pe->ln, pe->ich};
        }
    }
    return m;
}

// The model's rule for every edit: lines [lnFrom, lnLim) lose their marks, then marks at or
// after lnShift move by delta; a join moves line lnJoin's marks to lnJoin - 1 first.
void ApplyModel(MarkMap* pm, int32_t lnJoin, int32_t lnFrom, int32_t lnLim, int32_t lnShift, int32_t delta)
{
    for (auto it = pm->begin(); it != pm->end();) {
        auto& [ln, ich] = it->second;
        if (ln == lnJoin)
            --ln;
        else if (ln >= lnFrom && ln < lnLim) {
            it = pm->erase(it);
            continue;
        } else if (ln >= lnShift)
            ln += delta;
        ++it;
    }
}

class MarkStress : public ::testing::Test {
protected:
    void TearDown() override
    {
        SwRemoveWindow(&sw);
        ClearEditError();
    }
    Sw sw{};
};

TEST_F(MarkStress, RandomEditsMoveMarksAsTheModelSays)
{
    std::mt19937 rng(20);
    std::map<std::string, int> cDone;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> lines;
        for (int i = 0; i < 40; ++i)
            lines.push_back("L" + std::to_string(i) + std::string(rng() % 12, 'x'));
        DocPtr pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        DocSetPath(pdoc.get(), ("C:\\stress\\t" + std::to_string(round) + ".c").c_str());
        DocPtr results = PdocFromLines({"r"});
        DocSetPath(results.get(), "Results");
        // The window shows the results: each transaction on the current document pushes its caret
        // on the history, which the model of the stressed document leaves out.
        sw = Sw{};
        sw.pdoc = results.get();
        SwAddWindow(&sw);
        HistoryFree();
        ASSERT_TRUE(HistoryInit());
        MarkMap model;
        int cNamed = 0;
        for (int step = 0; step < 400; ++step) {
            Doc* d = pdoc.get();
            int32_t cln = d->cln;
            int op = static_cast<int>(rng() % 11);
            int32_t k = cln > 0 ? static_cast<int32_t>(rng() % cln) : 0;
            MarkMap before = MarksOf(d);
            ASSERT_EQ(before, model) << "step " << step;
            std::string what;
            if (op <= 2 && cln > 0) {   // a mark of each kind
                int32_t ich = static_cast<int32_t>(rng() % 6);
                if (op == 0) {
                    MarkEntry e{tmrkNamed, k, ich, 0, 0, 0, 0};
                    ASSERT_TRUE(FSetMark(PmrklOfDoc(d, kmrkNamed), &e, ("n" + std::to_string(cNamed++)).c_str()));
                } else if (op == 1) {
                    HistoryPush(d, k, ich);
                } else {
                    char szPath[256];
                    GetDocPath(d, szPath);
                    // Each link on a results line of its own, published from there as producers do.
                    int32_t lnRes = results->cln;
                    ASSERT_TRUE(FDocAppendLineSz(results.get(), "hit"));
                    ASSERT_TRUE(FInsertSourceLink(results.get(), lnRes, tmrkLinkSource, szPath, k));
                    PublishLinkTargets(results.get(), lnRes);
                }
                // Whatever is new sits where it was put.
                MarkMap after = MarksOf(d);
                for (auto& [key, pos] : after)
                    if (!model.count(key)) {
                        EXPECT_EQ(pos.first, k) << key << " step " << step;
                        model[key] = pos;
                    }
                what = "mark";
            } else if (op == 3) {
                ASSERT_TRUE(FDocInsertLineSz(d, k, "ins"));
                lines.insert(lines.begin() + k, "ins");
                ApplyModel(&model, -1, 0, 0, k, 1);
                what = "insert";
            } else if (op == 4 && cln > 1) {
                int32_t n = 1 + static_cast<int32_t>(rng() % std::min(4, cln - k));
                ASSERT_TRUE(FDocDeleteLines(d, k, n));
                lines.erase(lines.begin() + k, lines.begin() + k + n);
                ApplyModel(&model, -1, k, k + n, k + n, -n);
                what = "delete";
            } else if (op == 5 && cln > 0) {
                Sln sln;
                SlnFromSz(("rep" + std::to_string(step)).c_str(), &sln);
                ASSERT_TRUE(FDocReplaceLine(d, k, &sln));
                lines[k] = "rep" + std::to_string(step);
                what = "replace";
            } else if (op == 6 && k + 1 < cln) {
                Sln sln;
                DocFetchLine(d, k + 1, &sln);
                ASSERT_TRUE(FDocJoinLines(d, k, &sln, false));
                lines[k] += lines[k + 1];
                lines.erase(lines.begin() + k + 1);
                ApplyModel(&model, k + 1, 0, 0, k + 2, -1);
                what = "join";
            } else if (op == 7 && cln > 0) {
                int ich = static_cast<int>(rng() % (lines[k].size() + 2));
                ASSERT_TRUE(FDocSplitLine(d, k, ich, false));
                int ichCut = std::min<int>(ich, static_cast<int>(lines[k].size()));
                if (ichCut <= 0) {
                    lines.insert(lines.begin() + k, "");
                    ApplyModel(&model, -1, 0, 0, k, 1);
                } else {
                    std::string tail = lines[k].substr(ichCut);
                    lines[k].resize(ichCut);
                    lines.insert(lines.begin() + k + 1, tail);
                    ApplyModel(&model, -1, 0, 0, k + 1, 1);
                }
                what = "split";
            } else if (op == 8 && k + 2 < cln) {
                // A range from inside line k (or its start) to inside a later line.
                int32_t b = k + 1 + static_cast<int32_t>(rng() % std::min(3, cln - k - 1));
                int i1 = static_cast<int>(rng() % (lines[k].size() + 1));
                int i2 = lines[b].empty() ? 0 : 1 + static_cast<int>(rng() % lines[b].size());
                if (i2 == 0)
                    continue;
                Car car{k, b, i1, i2, 1};
                ASSERT_TRUE(FDocDeleteRange(d, &car));
                lines[k] = lines[k].substr(0, i1) + lines[b].substr(i2);
                lines.erase(lines.begin() + k + 1, lines.begin() + b + 1);
                if (i1 == 0)
                    ApplyModel(&model, b, k, b, b + 1, k - b);   // line k went whole; b's rest is k
                else
                    ApplyModel(&model, b, k + 1, b, b + 1, k - b);
                // The join moved b's marks to b - 1; the rule above moved them on to k.
                for (auto& [key, pos] : model)
                    if (pos.first == b - 1 && before.count(key) && before.at(key).first == b)
                        pos.first = k;
                what = "range";
            } else if (op == 9 && cln > 0 && rng() % 10 == 0) {
                DocClear(d);
                lines.clear();
                model.clear();
                ASSERT_TRUE(FDocInsertLineSz(d, 0, "fresh"));
                lines.push_back("fresh");
                what = "clear";
            } else {
                continue;
            }
            ++cDone[what];
            ASSERT_EQ(static_cast<size_t>(d->cln), lines.size()) << what << " step " << step;
            for (int32_t ln = 0; ln < d->cln; ++ln)
                ASSERT_EQ(LineOf(d, ln), lines[ln]) << what << " step " << step;
            ASSERT_EQ(MarksOf(d), model) << what << " step " << step;
            // Every link still resolves to its target end's live line.
            MarkList* pmrklRes = PmrklLinksIfAny(results.get());
            for (int i = 0; pmrklRes && i < pmrklRes->count; ++i) {
                const unsigned char* stPartner = PstLinkPartnerName(pmrklRes, i);
                std::string key = "3:" + std::string((const char*)stPartner + 1, stPartner[0]);
                const MarkEntry* pePartner = PmarkFindByName(PmrklOfDocIf(d, kmrkLinks, false), stPartner);
                EXPECT_EQ(pePartner != nullptr, model.count(key) == 1) << key;
            }
        }
        SwRemoveWindow(&sw);
    }
    for (const char* what : {"mark", "insert", "delete", "replace", "join", "split", "range"})
        EXPECT_GT(cDone[what], 10) << what;
    HistoryFree();
    HistoryInit();
}

}  // namespace

namespace {

// A range deletion whose join would pass the line limit fails and rolls back: the text comes
// back, and so must every mark it had moved or deleted on the way.
TEST_F(MarkStress, AFailedEditLeavesTheMarksWhereTheTextIs)
{
    std::string longLine(4000, 'a');
    DocPtr pdoc = PdocFromLines({longLine, "mid1", "mid2", longLine, "after"});
    ASSERT_TRUE(pdoc);
    DocSetPath(pdoc.get(), "C:\\fail\\x.c");
    MarkList* pmrkl = PmrklOfDoc(pdoc.get(), kmrkNamed);
    for (int32_t ln = 0; ln < 5; ++ln) {
        MarkEntry e{tmrkNamed, ln, 4000, 0, 0, 0, 0};
        ASSERT_TRUE(FSetMark(pmrkl, &e, ("m" + std::to_string(ln)).c_str()));
    }
    MarkMap before = MarksOf(pdoc.get());
    std::string text = TextOf(pdoc.get());
    Car car{0, 3, 4000, 1, 1};
    EXPECT_FALSE(FDocDeleteRange(pdoc.get(), &car));
    ClearEditError();
    EXPECT_EQ(TextOf(pdoc.get()), text);
    EXPECT_EQ(MarksOf(pdoc.get()), before);
}

}  // namespace

namespace {

// The list's own bookkeeping: one name per element, values distinct and in range, link ends
// pointing inside the file and partner lists.
::testing::AssertionResult ListHoldsTogether(const MarkList* pmrkl)
{
    if (!pmrkl)
        return ::testing::AssertionSuccess();
    if (pmrkl->stlNames->count != pmrkl->count)
        return ::testing::AssertionFailure() << pmrkl->stlNames->count << " names for " << pmrkl->count;
    std::vector<int> seen(static_cast<size_t>(pmrkl->count), 0);
    for (int i = 0; i < pmrkl->count; ++i) {
        int v = ImarkOfNameIndex(pmrkl, i);
        if (v < 0 || v >= pmrkl->count || seen[static_cast<size_t>(v)]++)
            return ::testing::AssertionFailure() << "name " << i << " value " << v;
        const MarkEntry* pe = pmrkl->At(i);
        if (pe->type >= tmrkLinkSource &&
            (pe->id < 0 || pe->id >= pmrkl->stlFiles->count || pe->iPartner < 0 || pe->iPartner >= pmrkl->stlPartners->count))
            return ::testing::AssertionFailure() << "link end " << i;
    }
    if (pmrkl->iCur < -1 || pmrkl->iCur >= std::max(pmrkl->count, 1))
        return ::testing::AssertionFailure() << "current " << pmrkl->iCur;
    return ::testing::AssertionSuccess();
}

class MarkFailures : public HeapStateTest {
protected:
    void TearDown() override
    {
        SwRemoveWindow(&sw);
        ClearEditError();
        HeapStateTest::TearDown();
    }
    Sw sw{};
};

// One allocation fails at each point in turn of a session of links, history and edits: every
// list still holds together, and the documents still free cleanly.
TEST_F(MarkFailures, AFailureAtEveryAllocation)
{
    int cFailedRuns = 0;
    for (int nSucceed = 0; nSucceed < 400; ++nSucceed) {
        DocPtr target = PdocFromLines({"t0", "t1", "t2", "t3", "t4", "t5"});
        DocPtr results = PdocFromLines({"r0", "r1"});
        ASSERT_TRUE(target && results);
        DocSetPath(target.get(), "C:\\fail\\t.c");
        sw = Sw{};
        sw.pdoc = target.get();
        SwAddWindow(&sw);
        SetHeapFailCountdown(nSucceed, 1);
        bool fAll = FInsertSourceLink(results.get(), 0, tmrkLinkSource, "C:\\fail\\t.c", 3);
        fAll &= FInsertSourceLink(results.get(), 1, tmrkLinkSource, "C:\\fail\\t.c", 5) != 0;
        PublishLinkTargets(results.get(), 0);
        fAll &= HistoryPush(target.get(), 2, 0) != 0;
        fAll &= HistoryPush(target.get(), 4, 0) != 0;
        MarkEntry e{tmrkNamed, 1, 0, 0, 0, 0, 0};
        MarkList* pmrklNamed = PmrklOfDoc(target.get(), kmrkNamed);
        fAll &= pmrklNamed && FSetMark(pmrklNamed, &e, "n");
        fAll &= FDocDeleteLines(target.get(), 0, 2);
        Car car{0, 2, 1, 1, 1};
        fAll &= FDocDeleteRange(target.get(), &car);
        Sel* psel = PselNew(target.get(), 0, 0, 0, 1);
        if (psel)
            fAll &= SelDeleteText(psel) != 0;
        else
            fAll = false;
        FreePv(psel);
        SetHeapFailCountdown(0, 0);
        ClearEditError();
        ErcClear();
        FHeapReserve();
        if (!fAll)
            ++cFailedRuns;
        for (Doc* pdoc : {target.get(), results.get()})
            for (MarkList* pmrkl : pdoc->mrkl) {
                ASSERT_TRUE(ListHoldsTogether(pmrkl)) << nSucceed;
            }
        // A link resolves to a line of the target or to its stored line.
        for (int32_t ln = 0; ln < 2; ++ln) {
            char szPath[256];
            int32_t lnOut = -1;
            if (FResolveSourceLink(results.get(), ln, szPath, &lnOut, nullptr)) {
                EXPECT_TRUE(lnOut >= 0 && lnOut <= 5) << nSucceed;
            }
        }
        SwRemoveWindow(&sw);
        HistoryRemoveDoc(target.get());
    }
    EXPECT_GT(cFailedRuns, 0);
}

// Random damage to an image: each is refused or gives a list that holds together.
TEST_F(MarkFailures, DamagedImagesAreRefusedOrHoldTogether)
{
    TempDir dir;
    Fn fn = OpenFnRW((dir / "m.bin").c_str(), true);
    ASSERT_NE(fn, fnNil);
    DocPtr pdoc = PdocFromLines({"a", "b", "c"});
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(FAddLinkMark(pdoc.get(), i, ("x" + std::to_string(i)).c_str(), tmrkLinkSource + (i & 1),
                                 i < 2 ? "f1" : "f2", i, 0, ("p" + std::to_string(i)).c_str()));
    ASSERT_TRUE(FWriteMrkl(fn, PmrklOfDoc(pdoc.get(), kmrkLinks)));
    std::string good(CbOfFn(fn), '\0');
    SeekFn(fn, 0);
    ASSERT_TRUE(FReadFn(fn, good.data(), static_cast<uint32_t>(good.size())));
    std::mt19937 rng(7);
    int cAccepted = 0;
    for (int iter = 0; iter < 800; ++iter) {
        std::string img = good;
        int cFlips = 1 + static_cast<int>(rng() % 3);
        for (int f = 0; f < cFlips; ++f)
            img[rng() % img.size()] = static_cast<char>(rng() % 8 == 0 ? 0xFF : rng());
        TruncateFn(fn);
        ASSERT_TRUE(FWriteFn(fn, img.data(), static_cast<uint32_t>(img.size())));
        SeekFn(fn, 0);
        int32_t cBlocks = CHeapBlocks();
        MarkList* pmrkl = nullptr;
        if (FReadMrkl(fn, &pmrkl) && pmrkl) {
            ++cAccepted;
            ASSERT_TRUE(ListHoldsTogether(pmrkl)) << iter;
            for (int i = 0; i < pmrkl->count; ++i) {
                PstLinkFileName(pmrkl, i);
                PstLinkPartnerName(pmrkl, i);
            }
            MrklDeleteLines(pmrkl, INT32_MIN, INT32_MAX);
            EXPECT_EQ(pmrkl->count, 0);
        }
        FreeMrkl(pmrkl);
        ErcClear();
        EXPECT_EQ(CHeapBlocks(), cBlocks) << iter;
    }
    EXPECT_GT(cAccepted, 0);
    CloseFn(fn);
}

}  // namespace

namespace {

// A document of 620,000 lines: marks, links, history, selections and spans near line 600,000,
// where a 32-bit position key would have wrapped.
TEST_F(MarkStress, PositionsNearLine600000)
{
    DocPtr pdoc(PdocNew("C:\\big\\huge.txt"));
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(FDocBeginAppend(pdoc.get()));
    char sz[32];
    for (int i = 1; i < 620000; ++i) {
        snprintf(sz, sizeof sz, "line %d", i);
        ASSERT_TRUE(FDocAppendLine(pdoc.get(), sz));
    }
    ASSERT_TRUE(FDocEndAppend(pdoc.get()));
    ASSERT_EQ(pdoc->cln, 620000);
    Doc* d = pdoc.get();
    MarkList* pmrkl = PmrklOfDoc(d, kmrkNamed);
    for (int32_t ln : {599995, 600000, 610000}) {
        MarkEntry e{tmrkNamed, ln, 2, 0, 0, 0, 0};
        ASSERT_TRUE(FSetMark(pmrkl, &e, ("m" + std::to_string(ln)).c_str()));
    }
    DocPtr results = PdocFromLines({"hit"});
    ASSERT_TRUE(FInsertSourceLink(results.get(), 0, tmrkLinkSource, "C:\\big\\huge.txt", 605000));
    PublishLinkTargets(results.get(), 0);
    sw = Sw{};
    sw.pdoc = d;
    sw.dxChar = 8;
    SwAddWindow(&sw);
    HistoryFree();
    ASSERT_TRUE(HistoryInit());
    ASSERT_TRUE(HistoryPush(d, 600100, 1));

    // Ten lines go just above 600,000.
    ASSERT_TRUE(FDocDeleteLines(d, 599990, 10));
    EXPECT_EQ(ImarkFindByName(pmrkl, "m599995"), -1);
    EXPECT_EQ(pmrkl->At(ImarkFindByName(pmrkl, "m600000"))->ln, 599990);
    EXPECT_EQ(pmrkl->At(ImarkFindByName(pmrkl, "m610000"))->ln, 609990);
    char szPath[256];
    int32_t lnOut = -1;
    ASSERT_TRUE(FResolveSourceLink(results.get(), 0, szPath, &lnOut, nullptr));
    EXPECT_EQ(lnOut, 604990);
    SelSetPos(&sw.sel, 300, 0, 300, 0);
    HistoryBack();
    EXPECT_EQ(sw.sel.lnFirst, 600090);

    // A selection across those lines: its walk, its size and its deletion.
    Sel sel{};
    sel.doc = d;
    SelSetPos(&sel, 600001, 2, 599999, 3);
    EXPECT_EQ(sel.lnFirst, 599999);
    EXPECT_TRUE(FSelContainsPos(&sel, 600000, 4092));
    EXPECT_FALSE(FSelContainsPos(&sel, 600001, 2));
    int cLines = 0;
    EXPECT_EQ(SelForEachLine(&sel, &cLines, [](const Sel*, void* pv, int32_t, Sln*, int, int) {
        ++*static_cast<int*>(pv);
        return 1;
    }, false), 1);
    EXPECT_EQ(cLines, 3);
    std::string lineFirst = LineOf(d, 599999), lineLast = LineOf(d, 600001);
    EXPECT_EQ(CchSel(&sel), static_cast<int64_t>(lineFirst.size() - 3 + 2 + LineOf(d, 600000).size() + 2 + 2));
    ASSERT_TRUE(SelDeleteText(&sel));
    EXPECT_EQ(LineOf(d, 599999), lineFirst.substr(0, 3) + lineLast.substr(2));
    EXPECT_EQ(pdoc->cln, 619988);

    // Spans of more than 2^31 position units.
    SpansPtrLocal spans(PspansNew(d, 0));
    SpanEntry outer{1, 0, 610000, 0, 1}, inner{2, 0, 609000, 0, 2};
    ASSERT_GE(spans->Append(&outer), 0);
    ASSERT_GE(spans->Append(&inner), 0);
    EXPECT_EQ(spans->FindInnermost(LnIch{600000, 1})->value, 2);
    spans->OnDocEdit(kedDelete, 600000, 600009);
    EXPECT_EQ(spans->At(0)->lnEnd, 609990);
    HistoryFree();
    HistoryInit();
}

// Lines at the length limit: marks at its last index, joins refused without moving them, and
// column edges past the line's end.
TEST_F(MarkStress, LinesAtTheLengthLimit)
{
    std::string full(cchLineMax, 'w');
    DocPtr pdoc = PdocFromLines({full, full, "short"});
    ASSERT_TRUE(pdoc);
    Doc* d = pdoc.get();
    MarkList* pmrkl = PmrklOfDoc(d, kmrkNamed);
    MarkEntry e{tmrkNamed, 1, cchLineMax, 0, 0, 0, 0};
    ASSERT_TRUE(FSetMark(pmrkl, &e, "end"));
    Sln sln;
    DocFetchLine(d, 1, &sln);
    EXPECT_EQ(sln.cch, cchLineMax);
    EXPECT_FALSE(FDocJoinLines(d, 0, &sln, false));
    EXPECT_EQ(EditErrorCode(), ercEditJoinTooLong);
    ClearEditError();
    EXPECT_EQ(pmrkl->At(0)->ln, 1);
    EXPECT_EQ(pmrkl->At(0)->ich, cchLineMax);
    EXPECT_EQ(d->cln, 3);

    sw = Sw{};
    sw.pdoc = d;
    sw.dxChar = 1;
    SwAddWindow(&sw);
    EXPECT_EQ(SwIchFromX(&sw, 0, 1 << 30), cchLineMax);
    Sel sel{};
    sel.doc = d;
    SelSetColumn(&sel, 0, 4090, 2, 1 << 30, &sw);
    EXPECT_EQ(sel.ichFirst, 4090);
    EXPECT_EQ(sel.ichLim, 5);
    ASSERT_TRUE(SelDeleteText(&sel));
    EXPECT_EQ(LineOf(d, 0).size(), 4090u);
    EXPECT_EQ(LineOf(d, 1).size(), 4090u);
    EXPECT_EQ(LineOf(d, 2), "short");
    // A stream range to the end of a full line takes its line end too.
    Sel selEnd{};
    selEnd.doc = d;
    SelSetPos(&selEnd, 0, 4000, 0, ichCarEol);
    EXPECT_EQ(CchSel(&selEnd), 92);
    EXPECT_TRUE(FSelContainsPos(&selEnd, 0, 4091));
    EXPECT_FALSE(FSelContainsPos(&selEnd, 0, 9999));   // past 4092 counts as 4092, the end
}

}  // namespace
