// tixalloc.h: the blocks of a symbol index: mapped views of the block file, block access with
// the tree check, new blocks, splits, merges, deletion, compaction and writing the blocks out.
// Everything that touches a view runs under the caller's view guard (FRunGuardedTix).
#pragma once
#include "symbols/tix.h"
#include "toolbox/erc.h"

// Records an error of the index: the pending error, its text as an error line of the log and as
// the index's own text.
void TixNoteError(Tix* ptix);
template <typename... A>
void TixRaise(Tix* ptix, const char* szFormat, A... a)
{
    ErcSet(szFormat, a...);
    TixNoteError(ptix);
}
// Runs pfn(pv) with this index's views guarded; false (and *piFault) after a fault in one.
bool FRunGuardedTix(Tix* ptix, void (*pfn)(void*), void* pv);

// ---- Mapping ----

// Maps the block file at cb bytes (unmapping everything first); more than 2 GB is refused with
// the log line "FileMultiMap: too large: size=%u". An empty file maps nothing and succeeds.
bool FFileMultiMap(Tix* ptix, uint32_t cb);
void TixUnmapAll(Tix* ptix);
// FFileMultiMap with "Unable to create index file mapping: file=%s, size=%u" on failure.
int  TixRemap(Tix* ptix, uint32_t cb);
// The block's entries, in memory or in a view (valid until the next block access maps another
// view); null after recording the failure. The tree check runs here.
Tira* PrgtiraMapBlock(Tix* ptix, int iBlock, int loc);

// ---- Blocks ----

// A new empty block at directory position i (in memory, modified); null when memory is short.
Txbd* PtxbInsert(Tix* ptix, int i);
int  SplitTxb(Tix* ptix, int i);    // the upper n - n / 2 entries move into a new block after it
int  MergeTxbs(Tix* ptix, int i);   // block i + 1 appended to block i (their counts fit in one)
int  TixDeleteAt(Tix* ptix, int iBlock, int iPos);
int  TixCompact(Tix* ptix);
void FreeTixBlocks(Tix* ptix);      // the memory of every block held in memory
// Slots for the blocks held in memory, the block file grown or cut to fit, those blocks copied
// into their slots. 1, or 0 with "File write error for %s": the blocks not written stay in memory
// and modified, without a slot.
int  TixWriteBlocks(Tix* ptix);
// The block file's views and handle forced to the disk, so that no directory written after it
// names a slot whose block is not there. 1, or 0 with "File write error for %s".
int  TixForceBlocks(Tix* ptix);

// TixFlush without the held entries (the writes that bring them in flush through this).
int  FlushTixBlocks(Tix* ptix, bool fCompact);
// FlushTixBlocks without compaction in three parts, *piPart (0-2) advanced: the blocks into their
// slots, the block file forced to the disk, the directory. At 3 it is done (at once when there
// is nothing to flush). 1 or 0 (recorded).
int  FlushTixBlocksPart(Tix* ptix, int* piPart);

// The free list made again: every slot inside the mapped file that no block holds. 0 when memory
// is short (the list is then incomplete: lost space, never a slot given twice).
int  FRebuildTixFreeList(Tix* ptix);

// The write-failure seam (tix.h): true when this write step may go ahead.
bool FTixWriteStepOk();
void ResetTixWriteSteps();
