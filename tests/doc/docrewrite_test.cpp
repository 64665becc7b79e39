// Lines replaced in place, as the whole-document commands replace them, broken the way callers
// break them: every kind of line in every kind of run, the pending line, documents sharing runs
// and rewriting in turn, failing allocations and a swap file that refuses writes. Each step is
// checked against a plain model of the lines, and the bytes the runs hold against the text.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/undo.h"
#include "shell/config.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A line of the model: its text and whether it runs on into the next line (a piece).
struct MLine {
    std::string text;
    bool fPiece = false;
    bool operator==(const MLine&) const = default;
};
using Model = std::vector<MLine>;

Model ModelOf(Doc* pdoc)
{
    Model m;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        m.push_back({LineOf(pdoc, ln), FDocLineIsPiece(pdoc, ln)});
    return m;
}

// What a save with CR LF line ends writes for the model.
std::string SavedBytes(const Model& m, bool fFinalEol)
{
    std::string s;
    for (size_t i = 0; i < m.size(); ++i) {
        s += m[i].text;
        if (!m[i].fPiece && (i + 1 < m.size() || fFinalEol))
            s += "\r\n";
    }
    return s;
}

Sln SlnOf(const std::string& s)
{
    Sln sln;
    memcpy(sln.rgch, s.data(), s.size());
    SetSlnCch(&sln, static_cast<int>(s.size()));
    return sln;
}

// The index is well formed, every line reads as the model has it (forwards and backwards, as the
// fetch cursor walks both ways), and every run's bytes can be read, adding up to the stored lengths.
void ExpectDoc(Doc* pdoc, const Model& m, const std::string& where)
{
    ASSERT_EQ(pdoc->cln, static_cast<int32_t>(m.size())) << where;
    int crun = CrunOfDoc(pdoc);
    ASSERT_EQ(PrunOfDoc(pdoc, crun - 1)->lnFirst, pdoc->cln) << where;
    for (int i = 1; i < crun; ++i)
        ASSERT_LE(PrunOfDoc(pdoc, i - 1)->lnFirst, PrunOfDoc(pdoc, i)->lnFirst) << where << " run " << i;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        ASSERT_TRUE(LineOf(pdoc, ln) == m[ln].text) << where << " line " << ln << ": " << LineOf(pdoc, ln).substr(0, 40);
        ASSERT_EQ(FDocLineIsPiece(pdoc, ln), m[ln].fPiece) << where << " line " << ln;
    }
    for (int32_t ln = pdoc->cln - 1; ln >= 0; ln -= 7)
        ASSERT_TRUE(LineOf(pdoc, ln) == m[ln].text) << where << " backward line " << ln;
    int64_t cbLines = 0;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        cbLines += CbStoredLine(pdoc, ln);
    int64_t cbRuns = 0;
    for (int irun = 0; irun + 1 < crun; ++irun) {
        DocRun* prun = PrunOfDoc(pdoc, irun);
        uint32_t cb = IbRunEnd(pdoc, irun) - prun->offset;
        std::string part(cb, '\0');
        uint32_t cbOut = 0;
        ASSERT_TRUE(PvReadAtFn(FnOfRun(prun), prun->offset, part.data(), cb, &cbOut) && cbOut == cb) << where << " run " << irun;
        cbRuns += cb;
    }
    ASSERT_EQ(cbRuns, cbLines) << where;
}

void ExpectSaved(Doc* pdoc, const Model& m, const std::string& path, const std::string& where)
{
    ASSERT_TRUE(FDocWriteFile(pdoc, path.c_str(), 0)) << where;
    std::string bytes;
    ASSERT_TRUE(FReadWholeFile(path, &bytes)) << where;
    std::string want = SavedBytes(m, (pdoc->flags & fDocFinalEol) != 0);
    EXPECT_TRUE(bytes == want) << where << ": " << bytes.size() << " bytes, want " << want.size();
}

const std::string w4092(4092, 'w');
const std::string nul("n\0u\0l", 5);
const std::string emoji("\xF0\x9F\x98\x80 \xF0\x90\x8D\x88");   // 4-byte UTF-8 sequences

// The replacement for a line: a different kind of line than most.
std::string Replacement(int i)
{
    switch (i % 6) {
    case 0: return "";
    case 1: return std::string(4092, 'R');
    case 2: return std::string("\0r\0", 3);
    case 3: return emoji + std::to_string(i);
    case 4: return "r" + std::to_string(i);
    default: return std::string(4091, 'S') + std::string(1, '\0');
    }
}

// Bytes of a file of n lines: every kind of line, one 5,000-byte line the load cuts into pieces.
std::string FileLines(int n, bool fFinalEol)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        switch (i % 7) {
        case 0: break;
        case 1: s += w4092; break;
        case 2: s += nul; break;
        case 3: s += emoji; break;
        case 4: s += i == 4 ? std::string(5000, 'p') : "line " + std::to_string(i); break;
        default: s += "line " + std::to_string(i); break;
        }
        if (i + 1 < n || fFinalEol)
            s += "\r\n";
    }
    return s;
}

class DocRewrite : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        SetFnSwap(fnSwapSaved);
        if (fnReadOnly != fnNil)
            CloseFn(fnReadOnly);
        DocClearPendingLine();
        ClearEditError();
        ErcClear();
        FileOpts() = FileOptions();
        FFlushAllFns();
    }
    TempDir dir;
    Fn fnSwapSaved = FnSwap();
    Fn fnReadOnly = fnNil;
};

// Which lines a pattern rewrites, in order.
std::vector<int32_t> LinesOfPattern(int pattern, int32_t cln)
{
    std::vector<int32_t> v;
    switch (pattern) {
    case 0: for (int32_t ln = 0; ln < cln; ++ln) v.push_back(ln); break;          // whole, forwards
    case 1: for (int32_t ln = cln - 1; ln >= 0; --ln) v.push_back(ln); break;     // whole, backwards
    case 2: for (int32_t ln = 0; ln < cln; ln += 2) v.push_back(ln); break;       // every other line
    case 3: v = {cln - 1}; break;                                                  // the last line
    case 4: for (int32_t ln : {0, 499, 500, 501, 999, 1000, cln - 1}) if (ln < cln) v.push_back(ln); break;
    default: for (int32_t ln = 490; ln < cln && ln < 1010; ++ln) v.push_back(ln); break;   // across run starts
    }
    return v;
}

TEST_F(DocRewrite, EveryKindOfLineInEveryKindOfRunComesOutAsTheModel)
{
    enum Source { fileFinalEol, fileNoFinalEol, fileMovedToSwap, swapText, cSources };
    int iCase = 0;
    for (int src = 0; src < cSources; ++src) {
        for (int pattern = 0; pattern < 6; ++pattern) {
            std::string where = "source " + std::to_string(src) + " pattern " + std::to_string(pattern);
            SCOPED_TRACE(where);
            std::string data = FileLines(1203, src != fileNoFinalEol);
            DocPtr pdoc;
            if (src == swapText) {
                // Loaded, moved to the swap file and every third line written again: runs of the
                // edits' own lines among moved ones.
                pdoc.reset(PdocOpen(dir.Make("s" + std::to_string(iCase) + ".txt", data).c_str(), -1, false));
                ASSERT_TRUE(pdoc && FDocBeginEdit(pdoc.get()));
                ASSERT_TRUE(FDocMoveRunsOfFile(pdoc.get(), pdoc->fnBacking));
                for (int32_t ln = 0; ln < pdoc->cln; ln += 3) {
                    Sln sln = SlnOf(LineOf(pdoc.get(), ln));
                    ASSERT_TRUE(FDocReplaceLine(pdoc.get(), ln, &sln));
                }
                ASSERT_TRUE(FDocEndEdit(pdoc.get()));
            } else {
                pdoc.reset(PdocOpen(dir.Make("f" + std::to_string(iCase) + ".txt", data).c_str(), -1, false));
                ASSERT_TRUE(pdoc);
                if (src == fileMovedToSwap) {
                    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
                    ASSERT_TRUE(FDocMoveRunsOfFile(pdoc.get(), pdoc->fnBacking));
                    ASSERT_TRUE(FDocEndEdit(pdoc.get()));
                }
            }
            ++iCase;
            Doc* p = pdoc.get();
            Model before = ModelOf(p);
            ASSERT_EQ(before[4].text, std::string(4092, 'p'));
            ASSERT_TRUE(before[4].fPiece);
            ASSERT_NO_FATAL_FAILURE(ExpectDoc(p, before, where + " loaded"));
            Model after = before;
            ASSERT_TRUE(FDocBeginEdit(p));
            int i = 0;
            for (int32_t ln : LinesOfPattern(pattern, p->cln)) {
                std::string s = Replacement(i++);
                Sln sln = SlnOf(s);
                ASSERT_TRUE(FDocReplaceLine(p, ln, &sln)) << ln;
                after[ln].text = s;
            }
            ASSERT_TRUE(FDocEndEdit(p));
            ASSERT_NO_FATAL_FAILURE(ExpectDoc(p, after, where + " rewritten"));
            ASSERT_NO_FATAL_FAILURE(ExpectSaved(p, after, dir / "out.txt", where));
            ASSERT_TRUE(FUndo(p));
            ASSERT_NO_FATAL_FAILURE(ExpectDoc(p, before, where + " undone"));
            ASSERT_TRUE(FRedo(p));
            ASSERT_NO_FATAL_FAILURE(ExpectDoc(p, after, where + " redone"));
            EXPECT_EQ((p->flags & fDocFinalEol) != 0, src != fileNoFinalEol);
        }
    }
}

// The pending line replaced takes the replacement; a pending line next to a replaced one keeps
// what was typed into it.
TEST_F(DocRewrite, ThePendingLineAndItsNeighbours)
{
    struct Case {
        int32_t lnPending;
        std::vector<int32_t> lnsReplaced;
        bool fBeginInside;   // typing begun inside the transaction (else before it: written at its start)
        bool fCopyOut = false;   // lines around it copied to another document, then more typed
    } cases[] = {
        {5, {5}, true},  {5, {4}, true},  {5, {6}, true},  {5, {4, 5, 6}, true}, {0, {0, 1}, true},
        {500, {499, 500, 501}, true}, {9, {9}, false}, {9, {8, 9, 10}, false}, {1202, {1201, 1202}, true},
        {5, {5}, true, true}, {5, {4, 6}, true, true}, {500, {499, 500, 501}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lnPending);
        DocPtr pdoc(PdocOpen(dir.Make("p.txt", FileLines(1203, false)).c_str(), -1, false));
        ASSERT_TRUE(pdoc);
        Doc* p = pdoc.get();
        Model m = ModelOf(p);
        Model before = m;
        std::string typed = m[c.lnPending].text.substr(0, 100) + std::string("ty\0ped", 6);
        auto type = [&] {
            Sln sln;
            ASSERT_TRUE(FDocBeginPendingLine(p, c.lnPending, &sln));
            Sln slnNew = SlnOf(typed);
            DocPendingLineChanged(&slnNew);
            m[c.lnPending].text = typed;
        };
        if (!c.fBeginInside) {
            ASSERT_NO_FATAL_FAILURE(type());
        }
        ASSERT_TRUE(FDocBeginEdit(p));
        if (c.fBeginInside) {
            ASSERT_NO_FATAL_FAILURE(type());
        }
        DocPtr pdocCopy;
        Model mCopy;
        if (c.fCopyOut) {
            // The copy takes the text typed so far; what is typed after it is the document's alone.
            pdocCopy.reset(PdocNew(nullptr));
            ASSERT_TRUE(pdocCopy);
            int32_t lnFrom = std::max<int32_t>(c.lnPending - 1, 0);
            ASSERT_TRUE(FDocCopyLines(p, lnFrom, 3, pdocCopy.get(), 0, 1));
            mCopy.assign(m.begin() + lnFrom, m.begin() + lnFrom + 3);
            typed += "+more";
            Sln slnMore = SlnOf(typed);
            DocPendingLineChanged(&slnMore);
            m[c.lnPending].text = typed;
        }
        int i = 0;
        for (int32_t ln : c.lnsReplaced) {
            std::string s = Replacement(i++);
            Sln sln = SlnOf(s);
            ASSERT_TRUE(FDocReplaceLine(p, ln, &sln));
            m[ln].text = s;
            ASSERT_TRUE(LineOf(p, ln) == s);
        }
        ASSERT_TRUE(FDocEndEdit(p));
        EXPECT_EQ(DocPending(), nullptr);
        ASSERT_NO_FATAL_FAILURE(ExpectDoc(p, m, "after"));
        if (pdocCopy) {
            ASSERT_NO_FATAL_FAILURE(ExpectDoc(pdocCopy.get(), mCopy, "copy"));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSaved(p, m, dir / "out.txt", "saved"));
        ASSERT_TRUE(FUndo(p));
        if (!c.fBeginInside) {
            // The typing before the transaction is its own change.
            Model typedOnly = before;
            typedOnly[c.lnPending].text = typed;
            ASSERT_NO_FATAL_FAILURE(ExpectDoc(p, typedOnly, "undone"));
        } else {
            ASSERT_NO_FATAL_FAILURE(ExpectDoc(p, before, "undone"));
        }
    }
}

// Documents sharing the swap file's runs (lines copied from one to another, a whole copy as a
// compare copy makes, a clip), rewriting in turn so that what one merge learnt of a run end is
// the next document's to use; one freed while a run end it made is remembered, a new one made
// in its place from the same bytes; a reload and undos in between.
TEST_F(DocRewrite, DocumentsSharingRunsRewriteInTurn)
{
    std::mt19937 rng(6060);
    std::string path = dir.Make("share.txt", FileLines(1203, true));
    DocPtr pdocA(PdocOpen(path.c_str(), -1, false));
    ASSERT_TRUE(pdocA);
    std::vector<DocPtr> docs;
    docs.push_back(std::move(pdocA));
    std::vector<Model> models{ModelOf(docs[0].get())};
    std::vector<std::vector<Model>> undo(1);   // states each document can undo to
    std::vector<std::string> files{FileLines(1203, true)};   // what a reload reads ("": unnamed)
    auto add = [&](DocPtr pdoc, const std::string& file) {
        models.push_back(ModelOf(pdoc.get()));
        docs.push_back(std::move(pdoc));
        undo.emplace_back();
        files.push_back(file);
    };
    {
        DocPtr pdocB(PdocNew(nullptr));
        ASSERT_TRUE(pdocB && FDocCopyAll(docs[0].get(), pdocB.get()));
        add(std::move(pdocB), "");
    }
    for (int step = 0; step < 300; ++step) {
        std::string where = "step " + std::to_string(step);
        int r = static_cast<int>(rng() % 20);
        size_t id = rng() % docs.size();
        Doc* p = docs[id].get();
        Model& m = models[id];
        int32_t cln = p->cln;
        if (r < 10) {
            // Two documents rewriting the same stretch, line by line in turn, each line its own edit.
            size_t id2 = rng() % docs.size();
            int32_t ln0 = static_cast<int32_t>(rng() % cln);
            int32_t n = 1 + static_cast<int32_t>(rng() % 60);
            // A transaction that changes nothing makes no undo step: one document alone (its
            // turns are skipped below), or a stretch past the end of the other one.
            for (size_t d : {id, id2}) {
                if (id2 != id && ln0 < docs[d]->cln)
                    undo[d].push_back(models[d]);
            }
            ASSERT_TRUE(FDocBeginEdit(docs[id].get()));
            if (id2 != id) {
                ASSERT_TRUE(FDocBeginEdit(docs[id2].get()));
            }
            for (int32_t k = 0; k < n; ++k) {
                for (size_t d : {id, id2}) {
                    int32_t ln = ln0 + k;
                    if (ln >= docs[d]->cln || (d == id2 && id2 == id))
                        continue;
                    std::string s = Replacement(step + k + static_cast<int>(d));
                    Sln sln = SlnOf(s);
                    ASSERT_TRUE(FDocReplaceLine(docs[d].get(), ln, &sln)) << where;
                    models[d][ln].text = s;
                }
            }
            ASSERT_TRUE(FDocEndEdit(docs[id].get()));
            if (id2 != id)
                ASSERT_TRUE(FDocEndEdit(docs[id2].get()));
        } else if (r < 13) {
            // Lines copied into a new document or an existing one.
            int32_t ln = static_cast<int32_t>(rng() % cln);
            int32_t n = std::min<int32_t>(1 + static_cast<int32_t>(rng() % 80), cln - ln);
            size_t idDst = rng() % (docs.size() + 1);
            if (idDst == docs.size() && docs.size() < 5) {
                DocPtr pdocNew(PdocNew(nullptr));
                ASSERT_TRUE(pdocNew);
                if (rng() % 2)
                    pdocNew->flags |= fDocClip;
                add(std::move(pdocNew), "");
                models[idDst].clear();
                ASSERT_TRUE(FDocCopyLines(docs[id].get(), ln, n, docs[idDst].get(), 0, docs[idDst]->cln)) << where;
            } else {
                idDst %= docs.size();
                undo[idDst].push_back(models[idDst]);
                ASSERT_TRUE(FDocCopyLines(docs[id].get(), ln, n, docs[idDst].get(), static_cast<int32_t>(rng() % (docs[idDst]->cln + 1)), 0));
            }
            models[idDst] = ModelOf(docs[idDst].get());   // checked below against the source lines
            Model& mSrc = models[id];
            bool fFound = false;
            for (size_t k = 0; k + n <= models[idDst].size() && !fFound; ++k) {
                bool fSame = true;
                for (int32_t j = 0; j < n && fSame; ++j)
                    fSame = models[idDst][k + j].text == mSrc[ln + j].text;
                fFound = fSame;
            }
            ASSERT_TRUE(fFound) << where << ": the copied lines are not in the target";
        } else if (r < 15 && docs.size() > 1) {
            // A document freed, its last rewrite's run end still remembered, and a new one made.
            docs.erase(docs.begin() + id);
            models.erase(models.begin() + id);
            undo.erase(undo.begin() + id);
            files.erase(files.begin() + id);
            std::string file = FileLines(40 + step, step % 2);
            DocPtr pdocNew(PdocOpen(dir.Make("new" + std::to_string(step) + ".txt", file).c_str(), -1, false));
            ASSERT_TRUE(pdocNew);
            add(std::move(pdocNew), file);
            continue;
        } else if (r < 17 && !undo[id].empty()) {
            ASSERT_TRUE(FUndo(p)) << where;
            m = undo[id].back();
            undo[id].pop_back();
        } else if (r == 17 && !files[id].empty()) {
            // A document reloaded from its file: its undo history goes with the old text, the
            // later edits have their own.
            ASSERT_TRUE(FDocReload(p, true)) << where;
            undo[id].clear();
            EXPECT_FALSE(FCanUndo(p)) << where;
            DocPtr pdocFresh(PdocOpen(dir.Make("again" + std::to_string(step) + ".txt", files[id]).c_str(), -1, false));
            ASSERT_TRUE(pdocFresh);
            m = ModelOf(pdocFresh.get());
        } else {
            // Typing in a line that is then rewritten by another document's turn.
            int32_t ln = static_cast<int32_t>(rng() % cln);
            Sln sln;
            undo[id].push_back(m);
            ASSERT_TRUE(FDocBeginEdit(p));
            ASSERT_TRUE(FDocBeginPendingLine(p, ln, &sln));
            std::string s = "typed " + std::to_string(step);
            Sln slnNew = SlnOf(s);
            DocPendingLineChanged(&slnNew);
            m[ln].text = s;
            ASSERT_TRUE(FDocEndEdit(p));
        }
        for (size_t d = 0; d < docs.size(); ++d)
            ASSERT_NO_FATAL_FAILURE(ExpectDoc(docs[d].get(), models[d], where + " doc " + std::to_string(d)));
    }
    for (size_t d = 0; d < docs.size(); ++d)
        ASSERT_NO_FATAL_FAILURE(ExpectSaved(docs[d].get(), models[d], dir / "out.txt", "doc " + std::to_string(d)));
}

// What a merge learnt of a run's end holds for that run's first lines only: a run at the same
// offset with fewer lines (a shorter copy, the shorter run an undo brings back) must be summed
// again, even when the swap file has grown by nothing since.
TEST_F(DocRewrite, ARunAtTheSameOffsetWithFewerLinesIsNotTakenForTheRememberedOne)
{
    enum Shorter { copyOfFirstLines, undoneSecondStretch, freedAndCopied, copyOfAllLines };
    for (int kind : {copyOfFirstLines, undoneSecondStretch, freedAndCopied, copyOfAllLines}) {
        SCOPED_TRACE(kind);
        std::string a, b;
        for (int i = 0; i < 40; ++i) {
            a += "a" + std::to_string(i) + "\r\n";
            b += "b" + std::to_string(i) + "\r\n";
        }
        DocPtr pdocA(PdocOpen(dir.Make("a.txt", a).c_str(), -1, false));
        DocPtr pdocB(PdocOpen(dir.Make("b.txt", b).c_str(), -1, false));
        ASSERT_TRUE(pdocA && pdocB);
        Model mA = ModelOf(pdocA.get()), mB = ModelOf(pdocB.get());
        auto rewrite = [&](Doc* p, Model& m, int32_t lnFrom, int32_t lnTo, const std::string& tag) {
            ASSERT_TRUE(FDocBeginEdit(p));
            for (int32_t ln = lnFrom; ln < lnTo; ++ln) {
                std::string s = tag + std::to_string(ln) + std::string(ln % 5, '-');
                Sln sln = SlnOf(s);
                ASSERT_TRUE(FDocReplaceLine(p, ln, &sln));
                m[ln].text = s;
            }
            ASSERT_TRUE(FDocEndEdit(p));
        };
        ASSERT_NO_FATAL_FAILURE(rewrite(pdocA.get(), mA, 0, 10, "first "));
        Model mA1 = mA;
        ASSERT_NO_FATAL_FAILURE(rewrite(pdocA.get(), mA, 10, 20, "second "));
        // Lines 0 to 19 are one run now, remembered as such.
        ASSERT_EQ(IrglLookup(pdocA->hrglBlocks, 0), IrglLookup(pdocA->hrglBlocks, 19));
        Doc* p = nullptr;
        Model* pm = nullptr;
        if (kind == undoneSecondStretch) {
            ASSERT_TRUE(FUndo(pdocA.get()));
            mA = mA1;
            p = pdocA.get();
            pm = &mA;
        } else {
            // Lines 0 to 4 copied over the other document's first lines: a run at the same offset.
            // Copied whole, the run is the remembered one, and the copy's next line may join it.
            int32_t n = kind == copyOfAllLines ? 20 : 5;
            ASSERT_TRUE(FDocCopyLines(pdocA.get(), 0, n, pdocB.get(), 0, n));
            for (int i = 0; i < n; ++i)
                mB[i] = mA[i];
            if (kind == freedAndCopied)
                pdocA.reset();
            p = pdocB.get();
            pm = &mB;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectDoc(p, *pm, "before"));
        // The line after the shorter run, written where the remembered run ended.
        int32_t ln = kind == undoneSecondStretch ? 10 : kind == copyOfAllLines ? 20 : 5;
        ASSERT_NO_FATAL_FAILURE(rewrite(p, *pm, ln, ln + 3, "third "));
        ASSERT_NO_FATAL_FAILURE(ExpectDoc(p, *pm, "after"));
        if (kind == copyOfAllLines) {
            EXPECT_EQ(IrglLookup(p->hrglBlocks, 0), IrglLookup(p->hrglBlocks, 22));
            // The first document's next lines follow the copy's in the swap file: they run on
            // from nothing of its own.
            ASSERT_NO_FATAL_FAILURE(rewrite(pdocA.get(), mA, 20, 23, "fourth "));
            EXPECT_NE(IrglLookup(pdocA->hrglBlocks, 19), IrglLookup(pdocA->hrglBlocks, 20));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSaved(p, *pm, dir / "out.txt", "saved"));
        if (pdocA) {
            ASSERT_NO_FATAL_FAILURE(ExpectDoc(pdocA.get(), mA, "first document"));
        }
    }
}

// A document reloaded after its file changed on the disk, while a whole copy of it (as a compare
// copy is made) has rewritten lines and can undo to states that read the document's old file: the
// copy's text and its undo and redo keep the old lines; the reloaded document has the new file's
// lines and rewrites them.
TEST_F(DocRewrite, AReloadUnderACopyThatRewroteAndCanUndo)
{
    for (int share : {1, 0}) {
        SCOPED_TRACE(share ? "private copy" : "file read in place");
        FileOpts().ShareFiles = share;
        std::string path = dir.Make("r" + std::to_string(share) + ".txt", FileLines(1203, true));
        DocPtr pdocA(PdocOpen(path.c_str(), -1, false));
        DocPtr pdocB(PdocNew(nullptr));
        ASSERT_TRUE(pdocA && pdocB && FDocCopyAll(pdocA.get(), pdocB.get()));
        pdocB->flags |= fDocCompareCopy;
        Doc* a = pdocA.get();
        Doc* b = pdocB.get();
        Model mB0 = ModelOf(b);
        Model mB1 = mB0;
        ASSERT_TRUE(FDocBeginEdit(b));
        for (int32_t ln = 100; ln < 700; ++ln) {
            Sln sln = SlnOf(Replacement(ln));
            ASSERT_TRUE(FDocReplaceLine(b, ln, &sln));
            mB1[ln].text = Replacement(ln);
        }
        ASSERT_TRUE(FDocEndEdit(b));
        Model mA = ModelOf(a);
        ASSERT_TRUE(FDocBeginEdit(a));
        for (int32_t ln = 0; ln < 300; ++ln) {
            Sln sln = SlnOf(Replacement(ln + 1));
            ASSERT_TRUE(FDocReplaceLine(a, ln, &sln));
        }
        ASSERT_TRUE(FDocEndEdit(a));
        // The file changes on the disk (when the editor lets it) and the document is reloaded.
        std::string dataNew = FileLines(900, false);
        bool fChanged = FWriteWholeFile(path, dataNew);
        ASSERT_TRUE(FDocReload(a, true));
        DocPtr pdocFresh(PdocOpen(dir.Make("fresh.txt", fChanged ? dataNew : FileLines(1203, true)).c_str(), -1, false));
        ASSERT_TRUE(pdocFresh);
        mA = ModelOf(pdocFresh.get());
        pdocFresh.reset();
        ASSERT_NO_FATAL_FAILURE(ExpectDoc(a, mA, "reloaded"));
        ASSERT_NO_FATAL_FAILURE(ExpectDoc(b, mB1, "copy after the reload"));
        ASSERT_TRUE(FUndo(b));
        ASSERT_NO_FATAL_FAILURE(ExpectDoc(b, mB0, "copy undone"));
        ASSERT_TRUE(FRedo(b));
        ASSERT_NO_FATAL_FAILURE(ExpectDoc(b, mB1, "copy redone"));
        Model mA1 = mA;
        ASSERT_TRUE(FDocBeginEdit(a));
        for (int32_t ln = 0; ln < a->cln; ++ln) {
            Sln sln = SlnOf(Replacement(ln + 2));
            ASSERT_TRUE(FDocReplaceLine(a, ln, &sln));
            mA1[ln].text = Replacement(ln + 2);
        }
        ASSERT_TRUE(FDocEndEdit(a));
        ASSERT_TRUE(FUndo(a));
        ASSERT_NO_FATAL_FAILURE(ExpectDoc(a, mA, "reloaded, rewritten and undone"));
        ASSERT_TRUE(FRedo(a));
        ASSERT_NO_FATAL_FAILURE(ExpectDoc(a, mA1, "redone"));
        ASSERT_NO_FATAL_FAILURE(ExpectSaved(b, mB1, dir / "out.txt", "copy saved"));
    }
}

// Trimming trailing blanks, as a save with the trim option does, over lines the load cut into
// pieces: a piece's blanks end the file's line only when nothing but blanks follows them there.
TEST_F(DocRewrite, TrimmingKeepsBlanksInsideALongLine)
{
    const std::string a(4088, 'a');
    struct {
        const char* what;
        std::string line;   // one line of the file
        std::string want;   // that line saved after the trim
    } cases[] = {
        {"blanks where the load cuts, text after", a + "  \t " + "bb", a + "  \t " + "bb"},
        {"blanks where the load cuts, blanks after", a + "    " + " \t ", a},
        {"blanks at the cut and at the end", a + "    " + "bb  ", a + "    " + "bb"},
        {"three pieces, the last one blank", a + "    " + std::string(4088, 'c') + "    " + "   ", a + "    " + std::string(4088, 'c')},
        {"three pieces, the middle one blank", a + "    " + std::string(4092, ' ') + "d ", a + "    " + std::string(4092, ' ') + "d"},
        {"blank pieces, then text", a + "    " + std::string(3 * 4092, ' ') + "e \t", a + "    " + std::string(3 * 4092, ' ') + "e"},
        {"all blank", std::string(3 * 4092 + 10, ' '), ""},
        {"short line", "x \t", "x"},
    };
    std::string data, want;
    for (const auto& c : cases) {
        data += c.line + "\r\n" + "keep\r\n";
        want += c.want + "\r\n" + "keep\r\n";
    }
    DocPtr pdoc(PdocOpen(dir.Make("trim.txt", data).c_str(), -1, false));
    ASSERT_TRUE(pdoc);
    ASSERT_GT(pdoc->cln, 2 * static_cast<int32_t>(std::size(cases)));   // the long lines are in pieces
    ASSERT_TRUE(FDocTrimTrailingBlanks(pdoc.get()));
    std::string path = dir / "trimmed.txt";
    ASSERT_TRUE(FDocWriteFile(pdoc.get(), path.c_str(), 0));
    std::string bytes;
    ASSERT_TRUE(FReadWholeFile(path, &bytes));
    size_t ib = 0, ibWant = 0;
    for (const auto& c : cases) {
        // Case by case, so that a failure names its line.
        size_t cb = bytes.find("\r\nkeep\r\n", ib);
        ASSERT_NE(cb, std::string::npos) << c.what;
        EXPECT_TRUE(bytes.substr(ib, cb - ib) == c.want) << c.what << ": " << cb - ib << " bytes, want " << c.want.size();
        ib = cb + 8;
        ibWant += c.want.size() + 8;
    }
    EXPECT_TRUE(bytes == want);
    ASSERT_TRUE(FUndo(pdoc.get()));
    ASSERT_TRUE(FDocWriteFile(pdoc.get(), path.c_str(), 0));
    ASSERT_TRUE(FReadWholeFile(path, &bytes));
    EXPECT_TRUE(bytes == data);
}

// Expanding tabs over lines with NUL bytes and lines the blanks would take past the limit: no
// byte is lost, and a line that cannot take its blanks stays as it was.
TEST_F(DocRewrite, ExpandingTabsLosesNoText)
{
    const std::string longTab = "\t" + std::string(4090, 'l');   // 4,094 bytes with its blanks
    const std::string fits = "\t" + std::string(4088, 'f');      // 4,092 exactly
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("a\0b\tc", 5), std::string("a\0b c", 5)},
        {std::string("\t\0\t", 3), std::string("    \0   ", 8)},
        {longTab, longTab},
        {fits, "    " + std::string(4088, 'f')},
        {"x\ty\t", "x   y   "},
    };
    std::string data;
    Model want;
    for (const auto& c : cases) {
        data += c.first + "\r\n";
        want.push_back({c.second, false});
    }
    DocPtr pdoc(PdocOpen(dir.Make("tabs.txt", data).c_str(), -1, false));
    ASSERT_TRUE(pdoc);
    ASSERT_EQ(TabWidthOfDoc(pdoc.get()), 4);
    DocExpandTabs(pdoc.get());
    ASSERT_NO_FATAL_FAILURE(ExpectDoc(pdoc.get(), want, "expanded"));
}

// A whole-document rewrite with its nth allocation failing, for every n, and with its swap file
// refusing writes from its nth line on (or never): it finishes with every line rewritten or leaves every line as it was, and undo
// and the next rewrite work on what it left.
TEST_F(DocRewrite, FailuresPartWayThroughAWholeRewrite)
{
    std::string path = dir.Make("fail.txt", FileLines(1203, false));
    fnReadOnly = OpenFn(dir.Make("ro.txt", "ro\r\n").c_str(), false, true, false, true);
    ASSERT_NE(fnReadOnly, fnNil);
    for (int kind = 0; kind < 2; ++kind) {
        int cFailed = 0, cDone = 0;
        for (int n = 0; n < 150 || (kind && n < 2000); n += kind ? 97 : 1) {
            std::string where = (kind ? "write " : "allocation ") + std::to_string(n);
            DocPtr pdoc(PdocOpen(path.c_str(), -1, false));
            ASSERT_TRUE(pdoc) << where;
            Doc* p = pdoc.get();
            Model before = ModelOf(p);
            Model after = before;
            // Some lines already rewritten and a line pending, as a command finds them.
            ASSERT_TRUE(FDocBeginEdit(p));
            for (int32_t ln = 0; ln < 20; ++ln) {
                Sln sln = SlnOf(Replacement(ln + 1));
                ASSERT_TRUE(FDocReplaceLine(p, ln, &sln));
                before[ln].text = after[ln].text = Replacement(ln + 1);
            }
            ASSERT_TRUE(FDocEndEdit(p));
            Sln slnP;
            ASSERT_TRUE(FDocBeginPendingLine(p, 30, &slnP));
            Sln slnTyped = SlnOf("typed");
            DocPendingLineChanged(&slnTyped);
            before[30] = after[30] = {"typed", false};

            bool fOk = FDocBeginEdit(p);
            ASSERT_TRUE(fOk) << where;
            if (kind == 0)
                SetHeapFailCountdown(n, 2);   // the retry after the reserve is given back fails too
            for (int32_t ln = 0; fOk && ln < p->cln; ++ln) {
                if (kind == 1 && ln == n)
                    SetFnSwap(fnReadOnly);
                if (ln % 3 == 1)
                    continue;   // lines left as they were: the index grows by two entries a line
                std::string s = Replacement(ln + 3);
                Sln sln = SlnOf(s);
                fOk = FDocReplaceLine(p, ln, &sln);
                after[ln].text = s;
            }
            SetHeapFailCountdown(0, 0);
            FHeapReserve();
            bool fEnd = FDocEndEdit(p);
            SetFnSwap(fnSwapSaved);
            ClearEditError();
            ErcClear();
            bool fDone = fOk && fEnd;
            cFailed += !fDone;
            cDone += fDone;
            ASSERT_NO_FATAL_FAILURE(ExpectDoc(p, fDone ? after : before, where));
            if (fDone) {
                ASSERT_TRUE(FUndo(p)) << where;
                ASSERT_NO_FATAL_FAILURE(ExpectDoc(p, before, where + " undone"));
            }
            // The same rewrite again, nothing failing.
            ASSERT_TRUE(FDocBeginEdit(p));
            for (int32_t ln = 0; ln < p->cln; ++ln) {
                Sln sln = SlnOf(after[ln].text);
                ASSERT_TRUE(FDocReplaceLine(p, ln, &sln)) << where;
            }
            ASSERT_TRUE(FDocEndEdit(p));
            ASSERT_NO_FATAL_FAILURE(ExpectDoc(p, after, where + " again"));
            ASSERT_NO_FATAL_FAILURE(ExpectSaved(p, after, dir / "out.txt", where));
        }
        EXPECT_GT(cFailed, 0) << kind;
        EXPECT_GT(cDone, 0) << kind;
    }
}

}  // namespace
