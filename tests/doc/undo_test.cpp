// Undo and redo: random edits, undos and redos against a history of plain models, the replayed
// changes, undo levels, the saved-changes and out-of-space questions, failed writes, damaged undo
// files and runs of a rewritten file.
#include <gtest/gtest.h>
#include "toolbox/sound.h"
#include "docfixture.h"
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/docload.h"
#include "doc/docmrk.h"
#include "doc/mrklink.h"
#include "doc/undo.h"
#include "display/outline.h"
#include "display/swmdi.h"
#include "shell/config.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include <random>
#include <string>
#include <vector>

namespace {

using Model = std::vector<std::string>;

std::string Joined(const Model& m)
{
    std::string s;
    for (const std::string& line : m)
        s += line + "|";
    return s;
}

// Scripted answers for the questions; every text asked is kept.
std::vector<int> answers;
std::vector<std::string> asked;
int AnswerFromScript(const char* sz, int /*kind*/, int /*iDefault*/)
{
    asked.push_back(sz);
    if (answers.empty())
        return IDOK;
    int id = answers.front();
    answers.erase(answers.begin());
    return id;
}

struct Replayed {
    int kind;
    int32_t ln, cln;
};
std::vector<Replayed> replayed;
void NoteReplayed(Doc*, int kind, int32_t ln, int32_t cln) { replayed.push_back({kind, ln, cln}); }

class Undo : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetAlertAnswerForTest(nullptr);
        if (fAsking)
            SuppressAlerts();
        SetUndoReplayObserverForTest(nullptr);
        SetUndoFileLimitForTest(0);
        SetUndoWriteFailForTest(-1);
        ClearEditError();
        EditOpts() = EditingOptions();
        FileOpts() = FileOptions();
        answers.clear();
        asked.clear();
        replayed.clear();
    }
    // Questions reach the script instead of being answered as suppressed.
    void AskScript(std::vector<int> ids)
    {
        answers = std::move(ids);
        SetAlertAnswerForTest(AnswerFromScript);
        if (!fAsking)
            ResumeAlerts();
        fAsking = true;
    }
    bool fAsking = false;
};

// A document of these lines with no undo history yet.
DocPtr PdocFresh(const Model& lines)
{
    DocPtr pdoc = PdocFromLines(lines);
    if (pdoc)
        DocDeleteAuxFile(pdoc.get());
    return pdoc;
}

void ReplaceLine(Doc* pdoc, int32_t ln, const std::string& s)
{
    Sln sln;
    SlnFromSz(s.c_str(), &sln);
    ASSERT_TRUE(FDocReplaceLine(pdoc, ln, &sln));
}

// One random edit in one transaction; the model follows it. *pfEdited: an edit was made (a
// transaction that makes none leaves no undo step).
void RandomEdit(std::mt19937& rng, Doc* p, Doc* pOther, const Model& other, Model* pm, int step, bool* pfEdited)
{
    Model& m = *pm;
    int32_t cln = static_cast<int32_t>(m.size());
    ASSERT_TRUE(FDocBeginEdit(p));
    unsigned kind = rng() % 7;
    *pfEdited = kind == 0 || kind == 4 || kind == 6 || (kind == 1 ? cln > 1 : cln > 0);
    switch (kind) {
    case 0: {
        int32_t ln = static_cast<int32_t>(rng() % (cln + 1));
        std::string s = "ins " + std::to_string(step);
        ASSERT_TRUE(FDocInsertLineSz(p, ln, s.c_str()));
        m.insert(m.begin() + ln, s);
        break;
    }
    case 1:
        if (cln > 1) {
            int32_t ln = static_cast<int32_t>(rng() % cln);
            int32_t n = std::min<int32_t>(1 + static_cast<int32_t>(rng() % 3), cln - ln);
            ASSERT_TRUE(FDocDeleteLines(p, ln, n));
            m.erase(m.begin() + ln, m.begin() + ln + n);
        }
        break;
    case 2:
        if (cln > 0) {
            // Several lines in one transaction, each a change of its own.
            for (int k = 0; k < 1 + static_cast<int>(rng() % 12); ++k) {
                int32_t ln = static_cast<int32_t>(rng() % cln);
                std::string s = "chg " + std::to_string(step) + "." + std::to_string(k);
                ReplaceLine(p, ln, s);
                m[ln] = s;
            }
        }
        break;
    case 3:
        if (cln > 0) {
            int32_t ln = static_cast<int32_t>(rng() % cln);
            int ich = static_cast<int>(rng() % (m[ln].size() + 1));
            ASSERT_TRUE(FDocSplitLine(p, ln, ich, false));
            if (ich == 0) {
                m.insert(m.begin() + ln, "");
            } else {
                std::string tail = m[ln].substr(ich);
                m[ln].resize(ich);
                m.insert(m.begin() + ln + 1, tail);
            }
        }
        break;
    case 4: {
        int32_t lnSrc = static_cast<int32_t>(rng() % other.size());
        int32_t n = std::min<int32_t>(1 + static_cast<int32_t>(rng() % 3), static_cast<int32_t>(other.size()) - lnSrc);
        int32_t lnDst = static_cast<int32_t>(rng() % (cln + 1));
        ASSERT_TRUE(FDocCopyLines(pOther, lnSrc, n, p, lnDst, 0));
        m.insert(m.begin() + lnDst, other.begin() + lnSrc, other.begin() + lnSrc + n);
        break;
    }
    case 5:
        if (cln > 0) {
            int32_t ln = static_cast<int32_t>(rng() % cln);
            Sln sln;
            ASSERT_TRUE(FDocBeginPendingLine(p, ln, &sln));
            std::string s = (m[ln] + "+t").substr(0, 3000);
            SlnFromSz(s.c_str(), &sln);
            DocPendingLineChanged(&sln);
            m[ln] = s;
        }
        break;
    default:
        DocNoteEdit(p, kedDelete, 0, lnWholeDoc);   // the whole document, as a replace-all says
        ReplaceLine(p, 0, cln ? m[0] : "");
        if (!cln)
            m.push_back("");
        break;
    }
    ASSERT_TRUE(FDocEndEdit(p)) << step;
}

TEST_F(Undo, RandomEditsUndosAndRedosFollowTheHistoryOfModels)
{
    for (int levels : {0, 5}) {
        SCOPED_TRACE("levels " + std::to_string(levels));
        EditOpts().undoLevels = levels;
        std::mt19937 rng(21 + levels);
        Model other{"o0", "o1", "o2", "o3"};
        DocPtr pdoc = PdocFresh({"a", "b", "c", "d"});
        DocPtr pdocOther = PdocFresh(other);
        std::vector<Model> states{{"a", "b", "c", "d"}};
        size_t cur = 0, floor = 0;
        for (int step = 0; step < 600; ++step) {
            Doc* p = pdoc.get();
            unsigned r = rng() % 10;
            if (r < 5) {
                Model m = states[cur];
                bool fEdited;
                ASSERT_NO_FATAL_FAILURE(RandomEdit(rng, p, pdocOther.get(), other, &m, step, &fEdited));
                if (fEdited) {
                    states.resize(cur + 1);
                    states.push_back(m);
                    ++cur;
                    if (levels && cur - floor > static_cast<size_t>(levels))
                        floor = cur - levels;
                }
            } else if (r < 8) {
                bool fCan = cur > floor;
                ASSERT_EQ(FCanUndo(p), fCan) << step;
                ASSERT_EQ(FUndo(p), fCan) << step;
                if (fCan)
                    --cur;
            } else {
                bool fCan = cur + 1 < states.size();
                ASSERT_EQ(FCanRedo(p), fCan) << step;
                ASSERT_EQ(FRedo(p), fCan) << step;
                if (fCan)
                    ++cur;
            }
            ASSERT_EQ(TextOf(p), Joined(states[cur])) << "step " << step;
            ASSERT_EQ(PrunOfDoc(p, CrunOfDoc(p) - 1)->lnFirst, p->cln);
        }
    }
}

TEST_F(Undo, ANewEditDropsTheRedoChain)
{
    DocPtr pdoc = PdocFresh({"a"});
    ReplaceLine(pdoc.get(), 0, "b");
    ASSERT_TRUE(FUndo(pdoc.get()));
    EXPECT_TRUE(FCanRedo(pdoc.get()));
    ReplaceLine(pdoc.get(), 0, "c");
    EXPECT_FALSE(FCanRedo(pdoc.get()));
    EXPECT_FALSE(FRedo(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "c|");
    ASSERT_TRUE(FUndo(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "a|");
}

TEST_F(Undo, ATransactionThatChangesNothingLeavesNoRecordAndKeepsTheRedoChain)
{
    EditOpts().undoLevels = 2;
    DocPtr pdoc = PdocFresh({"a", "b"});
    Doc* p = pdoc.get();
    auto Nothing = [p] {
        ASSERT_TRUE(FDocBeginEdit(p));
        ASSERT_TRUE(FDocBeginEdit(p));   // nested: the outermost decides
        Sln sln;
        DocFetchLine(p, 0, &sln);
        ASSERT_TRUE(FDocEndEdit(p));
        ASSERT_TRUE(FDocEndEdit(p));
    };
    ASSERT_NO_FATAL_FAILURE(Nothing());
    EXPECT_EQ(CUndoRecords(p), 0);
    EXPECT_FALSE(FCanUndo(p));
    ReplaceLine(p, 0, "a1");
    ReplaceLine(p, 0, "a2");
    // At the levels' limit a transaction of no change takes no old step with it.
    ASSERT_NO_FATAL_FAILURE(Nothing());
    EXPECT_EQ(CUndoRecords(p), 2);
    ASSERT_TRUE(FUndo(p));
    EXPECT_EQ(TextOf(p), "a1|b|");
    ASSERT_NO_FATAL_FAILURE(Nothing());
    EXPECT_TRUE(FCanRedo(p));
    ASSERT_TRUE(FUndo(p));
    EXPECT_EQ(TextOf(p), "a|b|");
    ASSERT_NO_FATAL_FAILURE(Nothing());
    ASSERT_TRUE(FRedo(p));
    ASSERT_TRUE(FRedo(p));
    EXPECT_EQ(TextOf(p), "a2|b|");
    EXPECT_FALSE(FCanRedo(p));

    // A change no edit notice tells of still makes a step: line 0 becomes a piece of line 1.
    ASSERT_TRUE(FUndo(p));
    ASSERT_TRUE(FDocBeginEdit(p));
    ASSERT_TRUE(FDocSetPiece(p, 0, true));
    ASSERT_TRUE(FDocEndEdit(p));
    EXPECT_FALSE(FCanRedo(p));
    ASSERT_TRUE(FUndo(p));
    EXPECT_FALSE(FDocLineIsPiece(p, 0));
    EXPECT_EQ(TextOf(p), "a1|b|");
    ASSERT_TRUE(FRedo(p));
    EXPECT_TRUE(FDocLineIsPiece(p, 0));

    // A transaction that fails after an undo drops the redo chain, as a new record does.
    ASSERT_TRUE(FUndo(p));
    ASSERT_TRUE(FDocBeginEdit(p));
    ASSERT_TRUE(FDocInsertLineSz(p, 0, "doomed"));
    SetEditError(ercEditOutOfMemory, p);
    ASSERT_FALSE(FDocEndEdit(p));
    EXPECT_EQ(TextOf(p), "a1|b|");
    EXPECT_FALSE(FCanRedo(p));
    ASSERT_TRUE(FUndo(p));
    EXPECT_EQ(TextOf(p), "a|b|");
}

// Replays: undoing an insertion tells the listeners of deleted lines and redoing it of inserted
// lines; changes go back in reverse order; an eleventh range makes one whole-document change.
TEST_F(Undo, ReplaysTheRecordedChangesOrOneWholeChange)
{
    SetUndoReplayObserverForTest(NoteReplayed);
    DocPtr pdoc = PdocFresh({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
    Doc* p = pdoc.get();
    ASSERT_TRUE(FDocBeginEdit(p));
    ASSERT_TRUE(FDocInsertLineSz(p, 2, "x"));
    ASSERT_TRUE(FDocInsertLineSz(p, 3, "y"));
    ASSERT_TRUE(FDocEndEdit(p));
    ASSERT_TRUE(FUndo(p));
    ASSERT_EQ(replayed.size(), 2u);
    EXPECT_EQ(replayed[0].kind, kedDelete);
    EXPECT_EQ(replayed[0].ln, 3);
    EXPECT_EQ(replayed[1].ln, 2);
    replayed.clear();
    ASSERT_TRUE(FRedo(p));
    ASSERT_EQ(replayed.size(), 2u);
    EXPECT_EQ(replayed[0].kind, kedInsert);
    EXPECT_EQ(replayed[0].ln, 2);
    EXPECT_EQ(TextOf(p), "0|1|x|y|2|3|4|5|6|7|8|9|10|11|");

    for (int cRanges : {10, 11}) {
        replayed.clear();
        ASSERT_TRUE(FDocBeginEdit(p));
        for (int k = 0; k < cRanges; ++k)
            ReplaceLine(p, k, "r" + std::to_string(k));
        ReplaceLine(p, cRanges - 1, "r" + std::to_string(cRanges - 1));   // the same change again adds nothing
        ASSERT_TRUE(FDocEndEdit(p));
        ASSERT_TRUE(FUndo(p));
        if (cRanges == 10) {
            ASSERT_EQ(replayed.size(), 10u);
            EXPECT_EQ(replayed[0].kind, kedChange);
            EXPECT_EQ(replayed[0].ln, 9);
            EXPECT_EQ(replayed[9].ln, 0);
        } else {
            ASSERT_EQ(replayed.size(), 1u);
            EXPECT_EQ(replayed[0].kind, kedWhole);
        }
        EXPECT_EQ(TextOf(p), "0|1|x|y|2|3|4|5|6|7|8|9|10|11|");
    }
}

TEST_F(Undo, FiveLevelsHoldWithARedoChain)
{
    EditOpts().undoLevels = 5;
    DocPtr pdoc = PdocFresh({"v0"});
    Doc* p = pdoc.get();
    for (int i = 1; i <= 7; ++i)
        ReplaceLine(p, 0, "v" + std::to_string(i));
    EXPECT_EQ(CUndoRecords(p), 5);
    EXPECT_EQ(IUndoOf(p), 5);
    for (int i = 6; i >= 2; --i) {
        ASSERT_TRUE(FUndo(p)) << i;
        EXPECT_EQ(TextOf(p), "v" + std::to_string(i) + "|");
    }
    EXPECT_FALSE(FUndo(p));
    for (int i = 3; i <= 7; ++i) {
        ASSERT_TRUE(FRedo(p)) << i;
        EXPECT_EQ(TextOf(p), "v" + std::to_string(i) + "|");
    }
    EXPECT_FALSE(FRedo(p));
    // An undo in the middle, then a new edit: the list is back at five levels.
    ASSERT_TRUE(FUndo(p));
    ReplaceLine(p, 0, "w");
    EXPECT_LE(CUndoRecords(p), 5);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(FUndo(p)) << i;
    EXPECT_EQ(TextOf(p), "v2|");
}

int cUndoBeeps = 0;
void CountUndoBeep(UINT) { ++cUndoBeeps; }

TEST_F(Undo, UndoingIntoSavedChangesAsksOncePerSave)
{
    cUndoBeeps = 0;
    SetBeepHook(CountUndoBeep);
    const std::string question =
        "You are about to undo changes that have already been saved to disk.\n\nDo you want to continue?";
    DocPtr pdoc = PdocFresh({"a"});
    Doc* p = pdoc.get();
    ReplaceLine(p, 0, "b");
    ReplaceLine(p, 0, "c");
    ++p->saveGeneration;   // saved
    ReplaceLine(p, 0, "d");
    AskScript({IDNO, IDYES});
    ASSERT_TRUE(FUndo(p));   // the unsaved edit: no question
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(FUndo(p));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], question);
    EXPECT_EQ(TextOf(p), "c|");
    ASSERT_TRUE(FUndo(p));
    ASSERT_TRUE(FUndo(p));   // the same save: not asked again
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(TextOf(p), "a|");
    ASSERT_TRUE(FRedo(p));
    ++p->saveGeneration;
    answers = {IDYES};
    ASSERT_TRUE(FUndo(p));
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(cUndoBeeps, 3);   // each question comes with the error sound
    SetBeepHook(nullptr);
}

TEST_F(Undo, OutOfUndoSpaceAsksAndNoRefusesTheEdit)
{
    EnableLogFile(true);
    DocPtr pdoc = PdocFresh({"a"});
    Doc* p = pdoc.get();
    ReplaceLine(p, 0, "b");
    SetUndoFileLimitForTest(8);
    AskScript({IDNO, IDOK, IDYES});
    EXPECT_FALSE(FDocBeginEdit(p));
    ASSERT_EQ(asked.size(), 2u);
    char szPath[256];
    GetDocPath(p, szPath);
    EXPECT_EQ(asked[0], std::string("Out of Undo space for ") + szPath +
                            ".  Do you want to empty the Undo list and continue?");
    EXPECT_EQ(asked[1], std::string("Out of space for Undo.\n\n") + szPath);
    EXPECT_EQ(EditDepthAll(), 0);
    EXPECT_EQ(TextOf(p), "b|");
    EXPECT_TRUE(FCanUndo(p));   // the list is kept
    // Yes: a fresh list whose one record is this edit.
    ASSERT_TRUE(FDocBeginEdit(p));
    ReplaceLine(p, 0, "c");
    ASSERT_TRUE(FDocEndEdit(p));
    EXPECT_EQ(CUndoRecords(p), 1);
    SetUndoFileLimitForTest(0);
    ASSERT_TRUE(FUndo(p));
    EXPECT_EQ(TextOf(p), "b|");
    EXPECT_FALSE(FUndo(p));
    FlushLogFile();
    char szLogDir[256];
    GetLogDir(szLogDir);
    std::string log;
    FReadWholeFile(std::string(szLogDir) + "\\COR4.LOG", &log);
    EnableLogFile(false);
    EXPECT_NE(log.find(std::string("Out of Undo Space: ") + szPath + ", iudrCur=1, iudrMac=1"), std::string::npos) << log;
    EXPECT_NE(log.find(" >> hplvUndo size = 1, fnUndo size = "), std::string::npos);
}

// A failed write of any part of a saved state: the state is dropped, the list emptied (the
// question answers Yes while suppressed) and the edit goes on undoable.
TEST_F(Undo, AFailedWriteAtAnyPartStillLeavesTheEditUndoable)
{
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        DocPtr pdoc = PdocFresh({"a", "b"});
        Doc* p = pdoc.get();
        ReplaceLine(p, 0, "x");
        SetUndoWriteFailForTest(k);
        ASSERT_TRUE(FDocBeginEdit(p));
        ASSERT_TRUE(FDocInsertLineSz(p, 1, "new"));
        ASSERT_TRUE(FDocEndEdit(p));
        EXPECT_EQ(CUndoRecords(p), 1);
        ASSERT_TRUE(FUndo(p));
        EXPECT_EQ(TextOf(p), "x|b|");
        ASSERT_TRUE(FRedo(p));
        EXPECT_EQ(TextOf(p), "x|new|b|");
    }
    // The redo state an undo records fails: the list is emptied and nothing is left to undo.
    DocPtr pdoc = PdocFresh({"a"});
    ReplaceLine(pdoc.get(), 0, "b");
    SetUndoWriteFailForTest(2);
    EXPECT_FALSE(FUndo(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "b|");
}

// Damaged undo files: an undo either restores a consistent document or refuses and leaves the
// document as it was.
TEST_F(Undo, DamagedUndoFilesNeverCorruptTheDocument)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 150; ++trial) {
        DocPtr pdoc = PdocFresh({"one", "two", "three"});
        Doc* p = pdoc.get();
        ASSERT_TRUE(FDocBeginEdit(p));
        ASSERT_TRUE(FDocInsertLineSz(p, 1, "inserted"));
        ASSERT_TRUE(FDocEndEdit(p));
        ReplaceLine(p, 0, "changed");
        Fn fn = p->fnUndo;
        uint32_t cb = CbOfFn(fn);
        if (trial % 5 == 0) {
            FSetSizeFn(fn, static_cast<uint32_t>(rng() % cb));
        } else {
            for (int k = 0; k < 1 + trial % 3; ++k) {
                uint8_t b = static_cast<uint8_t>(rng());
                SeekFn(fn, static_cast<uint32_t>(rng() % cb));
                FWriteFn(fn, &b, 1);
            }
        }
        std::string before = TextOf(p);
        while (FCanUndo(p)) {
            bool fOk = FUndo(p);
            int crun = CrunOfDoc(p);
            ASSERT_GE(crun, 1);
            ASSERT_EQ(PrunOfDoc(p, crun - 1)->lnFirst, p->cln);
            for (int32_t ln = 0; ln < p->cln; ++ln)
                LineOf(p, ln);
            if (!fOk) {
                EXPECT_EQ(TextOf(p), before);
                break;
            }
            before = TextOf(p);
        }
    }
}

// The file's runs move out before it is rewritten: by the caller, or by closing its document.
TEST_F(Undo, UndoAfterTheSourceFileOfCopiedLinesIsRewrittenGivesTheCopiedLines)
{
    for (bool fExplicit : {true, false}) {
        SCOPED_TRACE(fExplicit);
        TempDir dir;
        std::string path = dir.Make("source.txt", "s0\r\ns1\r\ns2\r\n");
        FileOpts().ShareFiles = 0;   // read in place: copies point into the user's file
        Doc* pdocSrc = PdocOpen(path.c_str(), -1, false);
        ASSERT_NE(pdocSrc, nullptr);
        DocPtr pdocDst = PdocFresh({"d0"});
        Doc* p = pdocDst.get();
        ASSERT_TRUE(FDocBeginEdit(p));
        ASSERT_TRUE(FDocCopyLines(pdocSrc, 0, 3, p, 1, 0));
        ASSERT_TRUE(FDocEndEdit(p));
        ASSERT_TRUE(FDocBeginEdit(p));
        ASSERT_TRUE(FDocDeleteLines(p, 1, 2));
        ASSERT_TRUE(FDocEndEdit(p));
        EXPECT_EQ(TextOf(p), "d0|s2|");
        if (fExplicit) {
            ASSERT_TRUE(FMoveSharedRuns(pdocSrc->fnBacking, pdocSrc));
        }
        DocFree(pdocSrc, false);
        ASSERT_TRUE(FWriteWholeFile(path, "XXXXXXXXXXXXXXXXXXXXXXXXXXXX\r\n"));
        DocFetchInvalidate();
        ASSERT_TRUE(FUndo(p));
        EXPECT_EQ(TextOf(p), "d0|s0|s1|s2|");
        ASSERT_TRUE(FRedo(p));
        EXPECT_EQ(TextOf(p), "d0|s2|");
    }
}

TEST_F(Undo, HeldUndoRecordsNothingAndUndoesNothing)
{
    DocPtr pdoc = PdocFresh({"a"});
    Doc* p = pdoc.get();
    ReplaceLine(p, 0, "b");
    UndoHold(p);
    ReplaceLine(p, 0, "c");
    EXPECT_EQ(CUndoRecords(p), 1);
    EXPECT_TRUE(FUndo(p));
    EXPECT_EQ(TextOf(p), "c|");
    UndoRelease(p);
    ASSERT_TRUE(FUndo(p));
    EXPECT_EQ(TextOf(p), "a|");
}

TEST_F(Undo, RecordsCarryTheCommandName)
{
    DocPtr pdoc = PdocFresh({"a"});
    ReplaceLine(pdoc.get(), 0, "b");
    SetUndoRecordName(pdoc.get(), std::string(300, 'n').c_str());
    EXPECT_EQ(std::string(SzUndoRecordName(pdoc.get(), 0)), std::string(255, 'n'));
    EXPECT_STREQ(SzUndoRecordName(pdoc.get(), 1), "");
}

}  // namespace

namespace {

// Named marks on lines 1 and 3, a source link on line 2.
void AddMarks(Doc* p)
{
    MarkList* pmrkl = PmrklOfDoc(p, kmrkNamed);
    ASSERT_NE(pmrkl, nullptr);
    for (int32_t ln : {1, 3}) {
        MarkEntry e{tmrkNamed, ln, 0, 0, 0, 0, 0};
        ASSERT_TRUE(FSetMark(pmrkl, &e, ("m" + std::to_string(ln)).c_str()));
    }
    ASSERT_TRUE(FInsertSourceLink(p, 2, tmrkLinkSource, "C:\\target.txt", 7));
}

// Where each mark is: "m1@1 m3@3 link@2".
std::string MarksOf(Doc* p)
{
    std::string s;
    MarkList* pmrkl = PmrklOfDocIf(p, kmrkNamed, false);
    for (const char* sz : {"m1", "m3"}) {
        int i = ImarkFindByName(pmrkl, sz);
        s += std::string(sz) + "@" + (i < 0 ? "-" : std::to_string(pmrkl->At(i)->ln)) + " ";
    }
    int32_t ln = LnLinkAtOrBefore(p, p->cln);
    return s + "link@" + (ln < 0 ? "-" : std::to_string(ln));
}

TEST_F(Undo, UndoRedoAndRollbackRestoreMarksAndLinkEnds)
{
    DocPtr pdoc = PdocFresh({"l0", "l1", "l2", "l3", "l4"});
    Doc* p = pdoc.get();
    ASSERT_NO_FATAL_FAILURE(AddMarks(p));
    const std::string before = "m1@1 m3@3 link@2";
    ASSERT_EQ(MarksOf(p), before);
    ASSERT_TRUE(FDocBeginEdit(p));
    ASSERT_TRUE(FDocDeleteLines(p, 1, 2));
    ASSERT_TRUE(FDocEndEdit(p));
    const std::string after = "m1@- m3@1 link@-";
    ASSERT_EQ(MarksOf(p), after);
    ASSERT_TRUE(FUndo(p));
    EXPECT_EQ(MarksOf(p), before);
    EXPECT_EQ(TextOf(p), "l0|l1|l2|l3|l4|");
    ASSERT_TRUE(FRedo(p));
    EXPECT_EQ(MarksOf(p), after);
    ASSERT_TRUE(FUndo(p));
    // A failed transaction takes its deletions of marks back too.
    ASSERT_TRUE(FDocBeginEdit(p));
    ASSERT_TRUE(FDocDeleteLines(p, 0, 3));
    SetEditError(ercEditOutOfMemory, p);
    EXPECT_FALSE(FDocEndEdit(p));
    EXPECT_EQ(MarksOf(p), before);
    EXPECT_EQ(TextOf(p), "l0|l1|l2|l3|l4|");
}

TEST_F(Undo, TheWindowShowingTheDocumentGetsItsSelectionBack)
{
    DocPtr pdoc = PdocFresh({"a", "b", "c"});
    Doc* p = pdoc.get();
    Sw sw{};
    sw.pdoc = p;
    SwAddWindow(&sw);
    SelSetPos(&sw.sel, 1, 1, 2, 0);
    sw.sel.doc = p;
    sw.lnTop = 2;
    ReplaceLine(p, 0, "x");
    SelSetPos(&sw.sel, 0, 0, 0, 0);
    sw.lnTop = 0;
    ASSERT_TRUE(FUndo(p));
    EXPECT_EQ(sw.sel.lnFirst, 1);
    EXPECT_EQ(sw.sel.ichFirst, 1);
    EXPECT_EQ(sw.sel.lnLast, 2);
    EXPECT_EQ(sw.lnTop, 2);
    EXPECT_TRUE(sw.grf & fSwInvalid);
    SwRemoveWindow(&sw);
    pdocCurrent = nullptr;
}

// A window's folds follow the line counts undo and redo give back; undoing a record of one
// whole change drops them, as a new text does.
TEST_F(Undo, AWindowsFoldsFollowUndoneAndRedoneLines)
{
    Model lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(std::to_string(i));
    DocPtr pdoc = PdocFresh(lines);
    Doc* p = pdoc.get();
    Sw sw{};
    sw.pdoc = p;
    sw.poutline = OutlineNew(p);
    ASSERT_NE(sw.poutline, nullptr);
    SwAddWindow(&sw);
    sw.sel.doc = p;
    ASSERT_TRUE(OutlineCollapse(sw.poutline, 10, 21));   // first line 10, hiding 11..20
    struct Step {
        const char* what;
        int32_t ln, n;     // n > 0 inserts n lines at ln, n < 0 deletes -n
        int32_t lnFold, cHidden;   // the fold after the edit and after its redo
    };
    const Step rgstep[] = {
        {"3 lines above", 2, 3, 13, 10},
        {"2 hidden lines deleted", 15, -2, 10, 8},
        {"lines among the hidden ones", 12, 4, 10, 14},
        {"2 lines above deleted", 0, -2, 8, 10},
    };
    auto expectFold = [&](int32_t ln, int32_t cHiddenWant, const char* when) {
        int32_t cHidden = -1;
        EXPECT_TRUE(OutlineCollapsedAt(sw.poutline, ln, &cHidden)) << when;
        EXPECT_EQ(cHidden, cHiddenWant) << when;
        EXPECT_EQ(COutlineBlocks(sw.poutline), 1) << when;
    };
    for (const Step& s : rgstep) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(FDocBeginEdit(p));
        if (s.n > 0) {
            for (int k = 0; k < s.n; ++k)
                ASSERT_TRUE(FDocInsertLineSz(p, s.ln, "new"));
        } else {
            ASSERT_TRUE(FDocDeleteLines(p, s.ln, -s.n));
        }
        ASSERT_TRUE(FDocEndEdit(p));
        expectFold(s.lnFold, s.cHidden, "edited");
        ASSERT_TRUE(FUndo(p));
        expectFold(10, 10, "undone");
        ASSERT_TRUE(FRedo(p));
        expectFold(s.lnFold, s.cHidden, "redone");
        ASSERT_TRUE(FUndo(p));
        expectFold(10, 10, "undone again");
    }
    ASSERT_TRUE(FDocBeginEdit(p));
    for (int k = 0; k < 11; ++k)
        ReplaceLine(p, 2 * k, "r" + std::to_string(k));
    ASSERT_TRUE(FDocEndEdit(p));
    expectFold(10, 10, "changed in place");
    ASSERT_TRUE(FUndo(p));
    EXPECT_EQ(COutlineBlocks(sw.poutline), 0);
    SwRemoveWindow(&sw);
    OutlineFree(sw.poutline);
    pdocCurrent = nullptr;
}

}  // namespace

namespace {

// Every allocation of an undo, a redo and a recorded edit fails in turn: each step either does
// its work or leaves the document as it was, and undo and redo still walk the same history after.
TEST_F(Undo, AnAllocationFailureAtEachStepLeavesAConsistentHistory)
{
    int cRefused = 0;
    for (int nSucceed = 0; nSucceed < 120; ++nSucceed) {
        SCOPED_TRACE(nSucceed);
        DocPtr pdoc = PdocFresh({"a", "b", "c"});
        Doc* p = pdoc.get();
        ASSERT_NO_FATAL_FAILURE(AddMarks(p));
        ReplaceLine(p, 0, "a1");
        ASSERT_TRUE(FDocBeginEdit(p));
        ASSERT_TRUE(FDocInsertLineSz(p, 1, "new"));
        ASSERT_TRUE(FDocEndEdit(p));
        const std::vector<std::string> states{"a|b|c|", "a1|b|c|", "a1|new|b|c|"};
        SetHeapFailCountdown(nSucceed, 1000000);
        bool fUndo = FUndo(p);
        bool fRedo = FRedo(p);
        SetHeapFailCountdown(0, 0);
        ErcClear();
        ClearEditError();
        HeapReleaseReserve();
        FHeapReserve();
        cRefused += !fUndo;
        std::string text = TextOf(p);
        if (!fUndo || fRedo)
            EXPECT_EQ(text, states[2]);
        else
            EXPECT_EQ(text, states[1]);
        EXPECT_EQ(PrunOfDoc(p, CrunOfDoc(p) - 1)->lnFirst, p->cln);
        // The history still holds: back to the start and forward to the end.
        while (FUndo(p)) {
        }
        std::string first = TextOf(p);
        EXPECT_TRUE(first == states[0] || first == states[1] || first == states[2]) << first;
        while (FRedo(p)) {
        }
        EXPECT_EQ(TextOf(p), states[2]);
    }
    EXPECT_GT(cRefused, 0);
}

// Failed transactions among random edits, undos and redos: each takes back exactly its own edit
// and leaves no redo chain.
TEST_F(Undo, RollbacksAmongUndosAndRedosRestoreTheStateBefore)
{
    std::mt19937 rng(99);
    Model other{"o0", "o1"};
    DocPtr pdoc = PdocFresh({"a", "b"});
    DocPtr pdocOther = PdocFresh(other);
    std::vector<Model> states{{"a", "b"}};
    size_t cur = 0;
    for (int step = 0; step < 300; ++step) {
        Doc* p = pdoc.get();
        unsigned r = rng() % 4;
        if (r == 0) {
            Model m = states[cur];
            ASSERT_TRUE(FDocBeginEdit(p));
            ASSERT_TRUE(FDocInsertLineSz(p, 0, "doomed"));
            ASSERT_TRUE(FDocDeleteLines(p, 1, 1));
            SetEditError(ercEditOutOfMemory, p);
            ASSERT_FALSE(FDocEndEdit(p));
            states.resize(cur + 1);
            EXPECT_FALSE(FCanRedo(p));
        } else if (r == 1) {
            Model m = states[cur];
            bool fEdited;
            ASSERT_NO_FATAL_FAILURE(RandomEdit(rng, p, pdocOther.get(), other, &m, step, &fEdited));
            if (fEdited) {
                states.resize(cur + 1);
                states.push_back(m);
                ++cur;
            }
        } else if (r == 2) {
            ASSERT_EQ(FUndo(p), cur > 0) << step;
            if (cur > 0)
                --cur;
        } else {
            ASSERT_EQ(FRedo(p), cur + 1 < states.size()) << step;
            if (cur + 1 < states.size())
                ++cur;
        }
        ASSERT_EQ(TextOf(p), Joined(states[cur])) << "step " << step;
    }
}

}  // namespace

namespace {

TEST_F(Undo, UndoAllAndRedoAllWalkTheWholeHistoryOfTheCurrentDocument)
{
    DocPtr pdoc = PdocFresh({"v0"});
    Doc* p = pdoc.get();
    for (int i = 1; i <= 4; ++i)
        ReplaceLine(p, 0, "v" + std::to_string(i));
    pdocCurrent = p;
    UndoCmd(kcmdUndo);
    EXPECT_EQ(TextOf(p), "v3|");
    UndoCmd(kcmdUndoAll);
    EXPECT_EQ(TextOf(p), "v0|");
    RedoCmd(kcmdUndo);
    EXPECT_EQ(TextOf(p), "v1|");
    RedoCmd(kcmdUndoAll);
    EXPECT_EQ(TextOf(p), "v4|");
    pdocCurrent = nullptr;
}

}  // namespace

// Replacing the whole text by a million lines with every kind of line end and a last line without
// one is one undoable change: undo brings the old text back, redo the new one line for line.
TEST_F(Undo, SettingAMillionLinesOfMixedEndsUndoesAndRedoes)
{
    DocPtr pdoc = PdocFresh({"old", "text"});
    ASSERT_TRUE(pdoc);
    constexpr int32_t cln = 1000003;
    const char* rgszEnd[] = {"\n", "\r", "\r\n"};
    std::string text;
    text.reserve(static_cast<size_t>(cln) * 10);
    for (int32_t i = 0; i < cln - 1; ++i)
        text += std::to_string(i % 1000) + rgszEnd[i % 3];
    text += "last";
    ASSERT_TRUE(DocSetText(pdoc.get(), text.c_str()));
    auto checkNew = [&] {
        ASSERT_EQ(pdoc->cln, cln);
        for (int32_t ln : {0, 1, 2, 3, 500000, 999999, cln - 2})
            EXPECT_EQ(LineOf(pdoc.get(), ln), std::to_string(ln % 1000)) << ln;
        EXPECT_EQ(LineOf(pdoc.get(), cln - 1), "last");
        EXPECT_FALSE(pdoc->flags & fDocFinalEol);
    };
    checkNew();
    ASSERT_TRUE(FUndo(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "old|text|");
    ASSERT_TRUE(FRedo(pdoc.get()));
    checkNew();
    // Then down to nothing: one empty line, and undo gives the million back.
    ASSERT_TRUE(DocSetText(pdoc.get(), ""));
    EXPECT_EQ(TextOf(pdoc.get()), "|");
    ASSERT_TRUE(FUndo(pdoc.get()));
    checkNew();
}
