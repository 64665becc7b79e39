// Random edits against a plain model of the lines: the block index, the stored lengths and the
// fetched text must agree with the model after every step, and a failed transaction must bring the
// model's earlier state back.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/undo.h"
#include <random>
#include <string>
#include <vector>

namespace {

using Model = std::vector<std::string>;

// Picks one of six short texts, among them an empty one, one with two-byte characters and one with
// a tab, and in one call of eight adds up to 299 letters. None contains CR or LF, so a text is
// exactly one line of the model, and the longest has 12 + 299 = 311 bytes, far below the 4092
// limit.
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
    // Comes first because the loops below index the model by the document's line count. An ASSERT
    // only leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as
    // well.
    ASSERT_EQ(pdoc->cln, static_cast<int32_t>(model.size())) << "step " << step;
    int crun = CrunOfDoc(pdoc);
    // Even a document without lines has one run, the terminator.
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
        // The 2 is the stored line end, whatever the line: "ab" and an empty line make 2 + 2 + 0 +
        // 2 = 6.
        cb += model[ln].size() + 2;
    }
    EXPECT_EQ(CbOfDoc(pdoc), cb) << "step " << step;
    // Backwards too: the cursor walks the other way.
    for (int32_t ln = pdoc->cln - 1; ln >= 0; ln -= 3)
        ASSERT_EQ(LineOf(pdoc, ln), model[ln]) << "step " << step << " backward line " << ln;
}

// Each step applies one random operation to the document and the same one to a vector of strings,
// inside a transaction, then compares the two completely. About one step in 25 is made to fail at
// the end to test the rollback.
TEST(DocModel, RandomEditsKeepTheIndexAndTheTextInStep)
{
    // The fixed seed makes the sequence repeatable, so the step number in a message leads back to
    // the same edit. An added or removed rng call changes every step after it.
    std::mt19937 rng(2026);
    Model model{"alpha", "beta", "gamma", "delta"};
    // These lines are only replaced, never added or removed, so there are always six and the
    // remainders taken by this size are valid.
    Model modelOther{"o0", "o1", "o2", "o3", "o4", "o5"};
    DocPtr pdoc = PdocFromLines(model);
    DocPtr pdocOther = PdocFromLines(modelOther);
    ASSERT_TRUE(pdoc && pdocOther);
    for (int step = 0; step < 1500; ++step) {
        Doc* p = pdoc.get();
        int32_t cln = static_cast<int32_t>(model.size());
        int op = static_cast<int>(rng() % 9);
        bool fRollback = rng() % 25 == 0;
        // Taken before the operation; after a forced failure the model goes back to it.
        Model saved = model;
        ASSERT_TRUE(FDocBeginEdit(p)) << step;
        switch (op) {
        case 0: {   // insert
            // ln may equal the line count, which inserts after the last line.
            int32_t ln = cln ? static_cast<int32_t>(rng() % (cln + 1)) : 0;
            std::string s = RandomText(rng);
            ASSERT_TRUE(FDocInsertLineSz(p, ln, s.c_str()));
            model.insert(model.begin() + ln, s);
            break;
        }
        case 1: {   // delete a few
            // The document can still become empty: with two lines, ln 0 and n 2 delete both. That
            // is why the other cases check for zero lines before they take a remainder.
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
            // Counts bytes from 0 up to and including the length, so the split can come before the
            // first byte, after the last one or inside a two-byte character.
            int ich = static_cast<int>(rng() % (model[ln].size() + 1));
            ASSERT_TRUE(FDocSplitLine(p, ln, ich, false));
            // At 0 the line moves down below a new empty one; elsewhere the tail becomes a new
            // line, so "abc" split at 1 gives "a" and "bc". Applied at 0, the second branch would
            // give the same lines.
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
            // The joined text has to stay below the 4092 bytes a line can hold, so a pair that is
            // too long is left alone.
            if (model[ln].size() + model[ln + 1].size() >= 4092)
                break;
            Sln sln;
            // The join takes the second line's text from the caller, so it is fetched while that
            // line still exists.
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
            // The copied lines can share runs with the other document. Later edits on either side,
            // such as case 7, must not show in the other, which the two checks at the end of each
            // step would reveal.
            ASSERT_TRUE(FDocCopyLines(pdocOther.get(), lnSrc, n, p, lnDst, 0));
            model.insert(model.begin() + lnDst, modelOther.begin() + lnSrc, modelOther.begin() + lnSrc + n);
            break;
        }
        case 6: {   // type into a line through the pending line
            if (!cln)
                break;
            int32_t ln = static_cast<int32_t>(rng() % cln);
            Sln sln;
            // From here the line's text is held in the caller's buffer and reported by
            // DocPendingLineChanged; fetching the line has to return the typed text even before it
            // is flushed.
            ASSERT_TRUE(FDocBeginPendingLine(p, ln, &sln));
            std::string s = model[ln] + "+typed";
            // Repeated typing makes a line longer each time; the cut keeps it below the line
            // limit.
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
            // In about half the cases the line is still pending when the transaction ends, so the
            // comparison and the following steps meet it in that state.
            if (rng() % 2) {
                ASSERT_TRUE(FDocFlushPendingLine());
            }
            break;
        }
        case 7: {   // edit the other document, whose runs this one may share
            int32_t ln = static_cast<int32_t>(rng() % modelOther.size());
            std::string s = "other " + std::to_string(step);
            // The other document has a transaction of its own inside the open one of p. If p is
            // rolled back this edit stays, so modelOther needs no saved copy.
            ASSERT_TRUE(FDocBeginEdit(pdocOther.get()));
            Sln sln;
            SlnFromSz(s.c_str(), &sln);
            ASSERT_TRUE(FDocReplaceLine(pdocOther.get(), ln, &sln));
            ASSERT_TRUE(FDocEndEdit(pdocOther.get()));
            modelOther[ln] = s;
            break;
        }
        default: {   // append a block of lines
            // Appending has its own begin and end calls, so the open transaction is closed first.
            // A new one is opened afterwards because the common code below the switch ends one.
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
        // Operation 8 is left out because its lines were added outside the transaction that is
        // open now, and a rollback would not take them away.
        if (fRollback && op != 8) {
            // Marks the transaction as failed, so FDocEndEdit returns false and puts the earlier
            // lines back, including any change made through the pending line.
            SetEditError(ercEditOutOfMemory, p);
            EXPECT_FALSE(FDocEndEdit(p));
            model = saved;
        } else {
            ASSERT_TRUE(FDocEndEdit(p)) << "step " << step << " op " << op;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(p, model, step));
        // The other document is compared after every step too, since shared runs could carry a
        // change over to it.
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(pdocOther.get(), modelOther, step));
    }
}

}  // namespace

namespace {

// The model's text with "\n" between lines, and back.
std::string Flatten(const Model& model)
{
    std::string s;
    // The separator goes between lines and not after the last one: "a", "" and "b" give "a\n\nb".
    for (size_t i = 0; i < model.size(); ++i)
        s += (i ? "\n" : "") + model[i];
    return s;
}

// The reverse of Flatten. It returns at least one line: an empty text gives one empty line, and
// "a\n" gives "a" and an empty line.
Model Unflatten(const std::string& s)
{
    Model model;
    size_t start = 0;
    for (;;) {
        size_t nl = s.find('\n', start);
        model.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            return model;
        start = nl + 1;
    }
}

size_t OffsetOf(const Model& model, int32_t ln, int ich)
{
    size_t ib = 0;
    for (int32_t k = 0; k < ln; ++k)
        ib += model[k].size() + 1;
    return ib + ich;
}

// Checks range edits against the same edit on one flat string, where a range is just two offsets.
// The expected lines then come from cutting that string at its line breaks, so no line logic is
// repeated here.
TEST(DocModel, RandomRangeDeletesAndReplacementsMatchTheFlatText)
{
    std::mt19937 rng(77);
    Model model{"first line", "second", "", "fourth with more text", "fifth", "sixth"};
    DocPtr pdoc = PdocFromLines(model);
    const Model modelSrc{"src zero", "src one", "", "src three"};
    DocPtr pdocSrc = PdocFromLines(modelSrc);
    ASSERT_TRUE(pdoc && pdocSrc);
    for (int step = 0; step < 600; ++step) {
        Doc* p = pdoc.get();
        // Range deletes shorten the document over time; four new lines at its end keep enough for
        // ranges that span several lines.
        if (model.size() < 3) {
            ASSERT_TRUE(FDocBeginEdit(p));
            for (int k = 0; k < 4; ++k) {
                std::string s = "refill " + std::to_string(step) + "." + std::to_string(k);
                ASSERT_TRUE(FDocInsertLineSz(p, static_cast<int32_t>(model.size()), s.c_str()));
                model.push_back(s);
            }
            ASSERT_TRUE(FDocEndEdit(p));
        }
        int32_t cln = static_cast<int32_t>(model.size());
        int32_t ln1 = static_cast<int32_t>(rng() % cln);
        // The range covers at most three lines, fewer near the end of the document.
        int32_t ln2 = ln1 + static_cast<int32_t>(rng() % 3);
        if (ln2 >= cln)
            ln2 = cln - 1;
        int ich1 = static_cast<int>(rng() % (model[ln1].size() + 1));
        int ich2 = static_cast<int>(rng() % (model[ln2].size() + 1));
        // Within one line the start must not come after the end, or the length ib2 - ib1 would
        // wrap around.
        if (ln1 == ln2 && ich2 < ich1)
            std::swap(ich1, ich2);
        // Text and offsets are taken before the edit, because the model is rebuilt from the
        // changed text afterwards.
        std::string flat = Flatten(model);
        size_t ib1 = OffsetOf(model, ln1, ich1), ib2 = OffsetOf(model, ln2, ich2);
        int kind = static_cast<int>(rng() % 3);
        if (kind == 2) {
            // From another document: its range's text replaces this one's.
            int32_t s1 = static_cast<int32_t>(rng() % 4), s2 = s1 + static_cast<int32_t>(rng() % 2);
            if (s2 > 3)
                s2 = 3;
            int j1 = static_cast<int>(rng() % (modelSrc[s1].size() + 1));
            int j2 = static_cast<int>(rng() % (modelSrc[s2].size() + 1));
            if (s1 == s2 && j2 < j1)
                std::swap(j1, j2);
            Car carSrc{s1, s2, j1, j2, s1 != s2 || j1 != j2};
            // The fields are first line, last line, start and end position, and whether the range
            // holds anything. An empty range is allowed and makes the edit a plain insertion.
            Car carDst{ln1, ln2, ich1, ich2, ln1 != ln2 || ich1 != ich2};
            std::string flatSrc = Flatten(modelSrc);
            size_t is1 = OffsetOf(modelSrc, s1, j1), is2 = OffsetOf(modelSrc, s2, j2);
            ASSERT_TRUE(FDocBeginEdit(p));
            ASSERT_TRUE(FDocReplaceRange(pdocSrc.get(), &carSrc, p, &carDst)) << step;
            ASSERT_TRUE(FDocEndEdit(p)) << step;
            // The source range can span two lines, so the text put in may hold a line break and
            // add a line.
            flat.replace(ib1, ib2 - ib1, flatSrc.substr(is1, is2 - is1));
        } else if (kind == 1) {
            Car car{ln1, ln2, ich1, ich2, ln1 != ln2 || ich1 != ich2};
            ASSERT_TRUE(FDocBeginEdit(p));
            ASSERT_TRUE(FDocDeleteRange(p, &car)) << step;
            ASSERT_TRUE(FDocEndEdit(p)) << step;
            flat.erase(ib1, ib2 - ib1);
        } else {
            // CR separates lines in the text passed in: "a\rb\rc" puts in two breaks, and a lone
            // "\r" only splits the line.
            static const char* const rgsz[] = {"", "X", "two\rlines", "a\rb\rc", "\r", "word "};
            std::string text = rgsz[rng() % 6];
            LnIch posEnd;
            ASSERT_TRUE(FDocBeginEdit(p));
            ASSERT_TRUE(FDocReplaceRangeWithText(p, ln1, ich1, ln2, ich2, text.data(), static_cast<int>(text.size()),
                                                 &posEnd))
                << step;
            ASSERT_TRUE(FDocEndEdit(p)) << step;
            // The flat text uses LF for its breaks, so each CR is changed to match. One byte
            // replaces one, so the offsets stay right.
            std::string inserted = text;
            for (char& ch : inserted)
                if (ch == '\r')
                    ch = '\n';
            flat.replace(ib1, ib2 - ib1, inserted);
            // Rebuilt already here because posEnd refers to the lines after the edit. The reported
            // end must lie just behind the new text: 9 bytes put in at offset 11 end at 20.
            model = Unflatten(flat);
            EXPECT_EQ(OffsetOf(model, posEnd.ln, posEnd.ich), ib1 + inserted.size()) << step;
        }
        model = Unflatten(flat);
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(p, model, step))
            << "range (" << ln1 << "," << ich1 << ")-(" << ln2 << "," << ich2 << ")";
    }
}

}  // namespace

namespace {

// Every line gets CR LF, the last one too, so "a" and "b" give 6 bytes. It makes the file to open
// and also the bytes expected from the final save.
std::string JoinedCrLf(const Model& model)
{
    std::string s;
    for (const std::string& line : model)
        s += line + "\r\n";
    return s;
}

// Stretches of lines rewritten one after another in one transaction, as the whole-document
// commands do, among single edits, copies to a document that then shares the swap file's runs,
// typing, undos and redos. The text follows the history of models; a stretch rewritten whole
// ends up in one run (each new line merged onto the run before it); the bytes written out at the
// end are the model's.
TEST(DocModel, RewrittenStretchesMergeIntoOneRunThroughUndoAndRedo)
{
    // Declared before the documents, so it is destroyed after them and no document is open when
    // the folder object goes.
    TempDir dir;
    Model model;
    for (int i = 0; i < 3000; ++i)
        model.push_back("line " + std::to_string(i) + (i % 3 ? " \t " : ""));
    // Opened from a file and not built line by line, so the lines start out in the file and move
    // to the swap file only as they are rewritten.
    DocPtr pdoc(PdocOpen(dir.Make("rewrite.txt", JoinedCrLf(model)).c_str(), -1, false));
    Model modelOther{"o0", "o1"};
    DocPtr pdocOther = PdocFromLines(modelOther);
    ASSERT_TRUE(pdoc && pdocOther);
    ASSERT_EQ(pdoc->cln, 3000);
    Doc* p = pdoc.get();
    std::mt19937 rng(60);
    // One model per transaction, oldest first; cur is the index of the one the document shows now.
    // Undo and redo only move cur.
    std::vector<Model> states{model};
    size_t cur = 0;
    // Empties the line, puts text in front, adds up to 299 bytes or keeps only the first half, so
    // new lines are both shorter and longer than the old ones.
    auto rewritten = [&](const std::string& s, int step) {
        switch (rng() % 4) {
        case 0: return std::string();
        case 1: return "// " + s;
        case 2: return s + std::string(rng() % 300, 'r');
        default: return s.substr(0, s.size() / 2) + "." + std::to_string(step);
        }
    };
    for (int step = 0; step < 400; ++step) {
        Model m = states[cur];
        int32_t cln = static_cast<int32_t>(m.size());
        // 0 to 3 rewrite a stretch, 4 inserts, 5 deletes, 6 types, 7 copies to the other document,
        // 8 undoes and 9 redoes. A delete needs more than 10 lines and takes at most 5, so the
        // document is never empty.
        unsigned r = rng() % 10;
        if (r < 7) {
            ASSERT_TRUE(FDocBeginEdit(p)) << step;
            if (r < 4) {
                // A stretch from a random line, now and then the whole document; some lines stay.
                int32_t ln0 = rng() % 5 == 0 ? 0 : static_cast<int32_t>(rng() % cln);
                // At most 700 lines, and no more than remain after ln0.
                int32_t n = 1 + static_cast<int32_t>(rng() % std::min<int32_t>(cln - ln0, 700));
                if (ln0 == 0 && rng() % 2)
                    n = cln;
                bool fSkips = rng() % 2 == 0;
                // Stays true only if no line was skipped; a skipped line keeps its old run and
                // divides the stretch.
                bool fAll = true;
                for (int32_t ln = ln0; ln < ln0 + n; ++ln) {
                    if (fSkips && rng() % 6 == 0) {
                        fAll = false;
                        continue;
                    }
                    std::string s = rewritten(m[ln], step);
                    Sln sln;
                    SlnFromSz(s.c_str(), &sln);
                    ASSERT_TRUE(FDocReplaceLine(p, ln, &sln)) << step << " line " << ln;
                    m[ln] = s;
                }
                if (fAll) {
                    // The same run for the first and the last line means one run for all between
                    // them, because the keys of the index never fall.
                    EXPECT_EQ(IrglLookup(p->hrglBlocks, ln0), IrglLookup(p->hrglBlocks, ln0 + n - 1))
                        << "step " << step << ": lines " << ln0 << " to " << ln0 + n - 1 << " in more than one run";
                }
            } else if (r == 4) {
                int32_t ln = static_cast<int32_t>(rng() % (cln + 1));
                std::string s = "ins " + std::to_string(step);
                ASSERT_TRUE(FDocInsertLineSz(p, ln, s.c_str()));
                m.insert(m.begin() + ln, s);
            } else if (r == 5 && cln > 10) {
                // With 10 lines or fewer a 5 goes to the typing branch instead.
                int32_t ln = static_cast<int32_t>(rng() % cln);
                int32_t n = std::min<int32_t>(1 + static_cast<int32_t>(rng() % 5), cln - ln);
                ASSERT_TRUE(FDocDeleteLines(p, ln, n));
                m.erase(m.begin() + ln, m.begin() + ln + n);
            } else {
                // Typed into a line that stays pending past the transaction.
                int32_t ln = static_cast<int32_t>(rng() % cln);
                Sln sln;
                ASSERT_TRUE(FDocBeginPendingLine(p, ln, &sln));
                std::string s = (m[ln] + "+t").substr(0, 4000);
                SlnFromSz(s.c_str(), &sln);
                DocPendingLineChanged(&sln);
                m[ln] = s;
            }
            ASSERT_TRUE(FDocEndEdit(p)) << step;
            // A new edit ends the chance to redo, so the models after cur are dropped: with six
            // models and cur at 3, four stay and the new one becomes index 4.
            states.resize(cur + 1);
            states.push_back(m);
            ++cur;
        } else if (r == 7) {
            // Lines of this document copied into the other one share its runs; the other then
            // rewrites them, merging runs that start at the same offsets.
            int32_t ln = static_cast<int32_t>(rng() % cln);
            int32_t n = std::min<int32_t>(1 + static_cast<int32_t>(rng() % 40), cln - ln);
            int32_t lnDst = static_cast<int32_t>(rng() % (modelOther.size() + 1));
            ASSERT_TRUE(FDocCopyLines(p, ln, n, pdocOther.get(), lnDst, 0)) << step;
            modelOther.insert(modelOther.begin() + lnDst, m.begin() + ln, m.begin() + ln + n);
            ASSERT_TRUE(FDocBeginEdit(pdocOther.get()));
            // Every second line is rewritten, so copied and new lines alternate in the other
            // document. The first document must not notice, and its history gets no new entry.
            for (int32_t k = lnDst; k < lnDst + n; k += 2) {
                std::string s = "other " + std::to_string(step);
                Sln sln;
                SlnFromSz(s.c_str(), &sln);
                ASSERT_TRUE(FDocReplaceLine(pdocOther.get(), k, &sln));
                modelOther[k] = s;
            }
            ASSERT_TRUE(FDocEndEdit(pdocOther.get()));
        } else if (r == 8 && cur > 0) {
            // One undo takes back a whole transaction, whether it rewrote hundreds of lines or
            // typed into a single one.
            ASSERT_TRUE(FUndo(p)) << step;
            --cur;
        } else if (r == 9 && cur + 1 < states.size()) {
            // Only valid while a later model exists, that is after an undo with no new edit since.
            // Otherwise the step changes nothing and the comparison simply runs again.
            ASSERT_TRUE(FRedo(p)) << step;
            ++cur;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(p, states[cur], step));
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(pdocOther.get(), modelOther, step));
    }
    std::string out = dir / "out.txt";
    ASSERT_TRUE(FDocWriteFile(p, out.c_str(), 0));
    std::string bytes;
    ASSERT_TRUE(FReadWholeFile(out, &bytes));
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not both texts in
    // full. The expected bytes include text typed into a line that may still be pending.
    EXPECT_TRUE(bytes == JoinedCrLf(states[cur])) << bytes.size() << " bytes for " << JoinedCrLf(states[cur]).size();
}

}  // namespace
