// diffwin.h: comparing two documents through the line-difference tool: working copies written
// to temporary files, the tool run off the user-interface thread with its normal diff captured
// to a third file, the output read back into difference spans and filler lines of the copies
// (so that they line up row for row), and the rows of the difference list.
//
// These are the members of the File Compare panel that need no window; until the panel exists
// the caller hands in the two views (or none) that show the copies. At most one exists.
//
// Threads: each run's state lives in a record shared by the worker and the owner under one
// process-wide lock, freed by whichever lets go last; the worker's callback touches nothing
// else. A run the owner drops (after 15 s, by a reset or by going away) deletes its output at
// its end, unread. Everything else runs on the user-interface thread.
#pragma once
#include "symbols/sad.h"
#include "toolbox/trl.h"
#include <cstddef>
#include <cstdint>
#include <new>

struct Doc;
struct Sw;
struct DiffRun;

// One parsed line of the tool's output, 0-based; -1 = not given.
constexpr int32_t diffcmdAdd = 1;
constexpr int32_t diffcmdDelete = 2;
constexpr int32_t diffcmdChange = 3;
struct DiffCommand {
    int32_t op;            // 0 none, diffcmdAdd, diffcmdDelete, diffcmdChange
    int32_t lnLeftFirst;
    int32_t lnLeftLast;
    int32_t lnRightFirst;
    int32_t lnRightLast;
};

// One row of the difference list: a header (level 0) naming the function or container around a
// difference ("open lines" outside any, "No difference found" for equal files), or a child
// (level 1) of a header that holds several.
struct DiffRow {
    TrlNode node;          // level in the low 10 bits
    SadInfo info;
    int32_t lnFirst;       // left-copy lines
    int32_t lnLast;
    int32_t lnSpan;        // first line of the difference's span in the left copy
};

// Run states.
constexpr int32_t diffRunIdle = 0;
constexpr int32_t diffRunRunning = 1;
constexpr int32_t diffRunFinished = 2;
constexpr int32_t diffRunFailed = 3;

constexpr uint32_t msDiffWaitMax = 10000;   // a synchronous wait gives up
constexpr uint32_t msDiffRunMax = 15000;    // the idle update drops a run still going
constexpr uint32_t msDiffUpdateEvery = 2000;
constexpr int cchDiffCommandTextMax = 510;

extern const char szDiffIncompatible[];     // "The output of the diff program is not compatible with Corlith"

class DiffWin {
public:
    // Null when one exists or memory is short. The views (either may be null) show the copies.
    static DiffWin* New(Sw* pswLeft, Sw* pswRight);
    static DiffWin* Current();
    ~DiffWin();
    static void* operator new(size_t cb, const std::nothrow_t&) noexcept;
    static void operator delete(void* pv) noexcept;
    DiffWin(const DiffWin&) = delete;
    DiffWin& operator=(const DiffWin&) = delete;

    // Compares two open documents (the panel's file comparison after it found them): false while
    // a run is going or when the copies or the run cannot be made. With fRunNow waits for the
    // tool (at most 10 s) and shows the result; a run that takes longer is finished by a later
    // Update once the tool has ended.
    bool FCompareDocs(Doc* pdocL, Doc* pdocR, bool fRunNow);
    void Reset(bool fDiscard);
    // A document is going away: a copy ends the comparison; a compared document keeps the paths
    // so that the panel opens the files again.
    void OnDocClosing(Doc* pdoc);
    // The idle update's comparison part: finishes an ended run, re-compares when a compared
    // document changed (unless locked), brings the copies' symbols and the views up to date, and
    // drops a run going for more than 15 s.
    void Update(bool fForce, bool fInterruptible);

    bool FMakeCopiesAndStart();
    bool FStartDiff();
    bool FDiffDone();      // the run has ended (finished or failed)
    bool FWaitDiff();      // true when there is no run or it has ended; false after 10 s
    // Shows the failure or loads the result; nothing (false) while the tool still runs.
    bool FinishDiff();
    bool ReadDiffResult();
    bool FReadDiffOutput(const char* szPath);
    void BuildDiffRows();
    int32_t RunState();

    static bool FParseDiffCommand(const char* sz, DiffCommand* pcmd);
    static bool FParseDiffCommand(const char* pch, int cch, DiffCommand* pcmd);
    // The list text of row i: the header's name, or "%d" / "%d...%d" (1-based lines) for a child.
    void GetRowText(int i, char* szOut) const;   // 256-byte buffer
    int  CRows() const;
    const DiffRow* RowAt(int i) const;

    // A document's symbols changed (the parse layer's notice).
    static void OnDocSymbolsChanged(Doc* pdoc);

    Sw*     pswLeft = nullptr;
    Sw*     pswRight = nullptr;
    char    szLeftPath[256] = "";
    char    szRightPath[256] = "";
    Doc*    pdocLeft = nullptr;      // the compared documents; null when none
    Doc*    pdocRight = nullptr;
    int32_t cLeft = -1;              // their change counts when copied
    int32_t cRight = -1;
    Doc*    pdocCopyLeft = nullptr;  // the working copies; the scratch document when none
    Doc*    pdocCopyRight = nullptr;
    Doc*    pdocScratch = nullptr;   // "$diffwin"
    Trl*    ptrlRows = nullptr;
    char    szOutput[256] = "";      // the current run's output file
    char    szCommand[cchDiffCommandTextMax + 1] = "";
    int32_t cReentry = 0;
    int32_t lnTopLeft = 0, lnTopRight = 0, lnCaretLeft = 0, lnCaretRight = 0;

private:
    DiffWin() = default;
    void DropRun();
    void FreeCopies();
    void ShowCopies();
    bool FHoldsCopy(const Doc* pdoc) const;
    void BuildDiffRowsOnce();
    DiffRun* prun_ = nullptr;        // the current run's shared record
    char     rgszCopyFile_[2][256] = {};   // the files the tool reads the copies from
    uint32_t tickUpdated_ = 0;
    int32_t  cRowBuilds_ = 0;        // no rebuild inside a rebuild (finding symbols may parse)
    bool     fRowsAgain_ = false;    // asked for meanwhile
};

// Test seams: the clock of the waits and limits (null: the tick count), and the sleep between
// polls of a wait (null: 50 ms).
typedef uint32_t (*PfnDiffTick)();
void SetDiffClockForTest(PfnDiffTick pfnTick, void (*pfnSleep)());
// Runs started and records alive, for the tests of dropped and late runs.
int32_t CDiffRunsAlive();
