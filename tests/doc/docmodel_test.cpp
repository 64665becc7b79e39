// Random edits against a plain model of the lines: the block index, the stored lengths and the
// fetched text must agree with the model after every step, and a failed transaction must bring the
// model's earlier state back.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include <random>
#include <string>
#include <vector>

namespace {

using Model = std::vector<std::string>;

std::string RandomText(std::mt19937& rng)
{
    static const char* const rgsz[] = {"", "x", "int a = 0;", "\xc3\xa9\xc3\xa8", "    indented", "tab\there"};
    std::string s = rgsz[rng() % 6];
    if (rng() % 8 == 0)
        s += std::string(rng() % 300, 'q');
    return s;
}

// The index: keys start at 0, never fall, and the terminator's key is the line count; the stored
// lengths add up to the text plus a line end per line.
void ExpectConsistent(Doc* pdoc, const Model& model, int step)
{
    ASSERT_EQ(pdoc->cln, static_cast<int32_t>(model.size())) << "step " << step;
    int crun = CrunOfDoc(pdoc);
    ASSERT_GE(crun, 1);
    EXPECT_EQ(PrunOfDoc(pdoc, crun - 1)->lnFirst, pdoc->cln) << "step " << step;
    if (pdoc->cln > 0) {
        EXPECT_EQ(PrunOfDoc(pdoc, 0)->lnFirst, 0) << "step " << step;
    }
    for (int i = 1; i < crun; ++i)
        ASSERT_LE(PrunOfDoc(pdoc, i - 1)->lnFirst, PrunOfDoc(pdoc, i)->lnFirst) << "step " << step << " run " << i;
    int64_t cb = 0;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        ASSERT_EQ(LineOf(pdoc, ln), model[ln]) << "step " << step << " line " << ln;
        cb += model[ln].size() + 2;
    }
    EXPECT_EQ(CbOfDoc(pdoc), cb) << "step " << step;
    // Backwards too: the cursor walks the other way.
    for (int32_t ln = pdoc->cln - 1; ln >= 0; ln -= 3)
        ASSERT_EQ(LineOf(pdoc, ln), model[ln]) << "step " << step << " backward line " << ln;
}

TEST(DocModel, RandomEditsKeepTheIndexAndTheTextInStep)
{
    std::mt19937 rng(2026);
    Model model{"alpha", "beta", "gamma", "delta"};
    Model modelOther{"o0", "o1", "o2", "o3", "o4", "o5"};
    DocPtr pdoc = PdocFromLines(model);
    DocPtr pdocOther = PdocFromLines(modelOther);
    ASSERT_TRUE(pdoc && pdocOther);
    for (int step = 0; step < 1500; ++step) {
        Doc* p = pdoc.get();
        int32_t cln = static_cast<int32_t>(model.size());
        int op = static_cast<int>(rng() % 9);
        bool fRollback = rng() % 25 == 0;
        Model saved = model;
        ASSERT_TRUE(FDocBeginEdit(p)) << step;
        switch (op) {
        case 0: {   // insert
            int32_t ln = cln ? static_cast<int32_t>(rng() % (cln + 1)) : 0;
            std::string s = RandomText(rng);
            ASSERT_TRUE(FDocInsertLineSz(p, ln, s.c_str()));
            model.insert(model.begin() + ln, s);
            break;
        }
        case 1: {   // delete a few
            if (cln < 2)
                break;
            int32_t ln = static_cast<int32_t>(rng() % cln);
            int32_t n = 1 + static_cast<int32_t>(rng() % 3);
            if (n > cln - ln)
                n = cln - ln;
            ASSERT_TRUE(FDocDeleteLines(p, ln, n));
            model.erase(model.begin() + ln, model.begin() + ln + n);
            break;
        }
        case 2: {   // replace
            if (!cln)
                break;
            int32_t ln = static_cast<int32_t>(rng() % cln);
            std::string s = RandomText(rng);
            Sln sln;
            SlnFromSz(s.c_str(), &sln);
            ASSERT_TRUE(FDocReplaceLine(p, ln, &sln));
            model[ln] = s;
            break;
        }
        case 3: {   // split
            if (!cln)
                break;
            int32_t ln = static_cast<int32_t>(rng() % cln);
            int ich = static_cast<int>(rng() % (model[ln].size() + 1));
            ASSERT_TRUE(FDocSplitLine(p, ln, ich, false));
            if (ich == 0) {
                model.insert(model.begin() + ln, "");
            } else {
                std::string tail = model[ln].substr(ich);
                model[ln].resize(ich);
                model.insert(model.begin() + ln + 1, tail);
            }
            break;
        }
        case 4: {   // join
            if (cln < 2)
                break;
            int32_t ln = static_cast<int32_t>(rng() % (cln - 1));
            if (model[ln].size() + model[ln + 1].size() >= 4092)
                break;
            Sln sln;
            DocFetchLine(p, ln + 1, &sln);
            ASSERT_TRUE(FDocJoinLines(p, ln, &sln, false));
            // The join deletes line ln + 1 and replaces line ln by both texts.
            model[ln] += model[ln + 1];
            model.erase(model.begin() + ln + 1);
            break;
        }
        case 5: {   // copy runs from the other document
            int32_t lnSrc = static_cast<int32_t>(rng() % modelOther.size());
            int32_t n = 1 + static_cast<int32_t>(rng() % 3);
            if (n > static_cast<int32_t>(modelOther.size()) - lnSrc)
                n = static_cast<int32_t>(modelOther.size()) - lnSrc;
            int32_t lnDst = cln ? static_cast<int32_t>(rng() % (cln + 1)) : 0;
            ASSERT_TRUE(FDocCopyLines(pdocOther.get(), lnSrc, n, p, lnDst, 0));
            model.insert(model.begin() + lnDst, modelOther.begin() + lnSrc, modelOther.begin() + lnSrc + n);
            break;
        }
        case 6: {   // type into a line through the pending line
            if (!cln)
                break;
            int32_t ln = static_cast<int32_t>(rng() % cln);
            Sln sln;
            ASSERT_TRUE(FDocBeginPendingLine(p, ln, &sln));
            std::string s = model[ln] + "+typed";
            if (s.size() > 4000)
                s.resize(4000);
            SlnFromSz(s.c_str(), &sln);
            DocPendingLineChanged(&sln);
            model[ln] = s;
            if (rng() % 2) {
                // Lines inserted above a pending line move it.
                int32_t lnAbove = static_cast<int32_t>(rng() % (ln + 1));
                ASSERT_TRUE(FDocInsertLineSz(p, lnAbove, "above"));
                model.insert(model.begin() + lnAbove, "above");
            }
            if (rng() % 2) {
                ASSERT_TRUE(FDocFlushPendingLine());
            }
            break;
        }
        case 7: {   // edit the other document, whose runs this one may share
            int32_t ln = static_cast<int32_t>(rng() % modelOther.size());
            std::string s = "other " + std::to_string(step);
            ASSERT_TRUE(FDocBeginEdit(pdocOther.get()));
            Sln sln;
            SlnFromSz(s.c_str(), &sln);
            ASSERT_TRUE(FDocReplaceLine(pdocOther.get(), ln, &sln));
            ASSERT_TRUE(FDocEndEdit(pdocOther.get()));
            modelOther[ln] = s;
            break;
        }
        default: {   // append a block of lines
            ASSERT_TRUE(FDocEndEdit(p));
            int n = 1 + static_cast<int>(rng() % 4);
            ASSERT_TRUE(FDocBeginAppend(p));
            for (int k = 0; k < n; ++k) {
                std::string s = "appended " + std::to_string(step) + "." + std::to_string(k);
                ASSERT_TRUE(FDocAppendLine(p, s.c_str()));
                model.push_back(s);
            }
            ASSERT_TRUE(FDocEndAppend(p));
            ASSERT_TRUE(FDocBeginEdit(p));
            break;
        }
        }
        if (fRollback && op != 8) {
            SetEditError(ercEditOutOfMemory, p);
            EXPECT_FALSE(FDocEndEdit(p));
            model = saved;
        } else {
            ASSERT_TRUE(FDocEndEdit(p)) << "step " << step << " op " << op;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(p, model, step));
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(pdocOther.get(), modelOther, step));
    }
}

}  // namespace
