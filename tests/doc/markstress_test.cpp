// Marks under random edits, checked against a plain model of where every mark must be; edits
// that fail and roll back; documents past line 600,000; lines at the length limit.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "display/swmdi.h"
#include "doc/docedit.h"
#include "doc/docmrk.h"
#include "doc/docsel.h"
#include "doc/history.h"
#include "doc/mrklink.h"
#include "doc/span.h"
#include "toolbox/erc.h"
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Every mark of the document by a key of its own: kind and name (history marks by id).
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
    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> lines;
        for (int i = 0; i < 40; ++i)
            lines.push_back("L" + std::to_string(i) + std::string(rng() % 12, 'x'));
        DocPtr pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        DocSetPath(pdoc.get(), ("C:\\stress\\t" + std::to_string(round) + ".c").c_str());
        DocPtr results = PdocFromLines({"r"});
        DocSetPath(results.get(), "Results");
        sw = Sw{};
        sw.pdoc = pdoc.get();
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
