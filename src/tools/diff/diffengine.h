// diffengine.h: the shortest edit script between two arrays (Myers' O(ND) difference algorithm in its
// linear-space form: middle snake, divide and conquer). Memory stays linear in the array lengths, whatever
// the number of differences. The arrays are opaque: elements are reached through callbacks.
#pragma once
#include <stdint.h>

// Kinds of edit in a script.
enum : uint16_t {
    diffeMatch = 1,   // a run of elements common to A and B
    diffeDelete = 2,  // a run of elements of A that B lacks
    diffeInsert = 3,  // a run of elements of B that A lacks
};

struct DiffEdit {
    uint16_t op;      // diffeMatch, diffeDelete or diffeInsert
    int32_t  offset;  // index of the run's first element: in A for a match or a delete, in B for an insert
    int32_t  length;  // elements in the run, at least 1
};

// A growable edit list; zero-initialise before the first use.
struct DiffScript {
    DiffEdit* rgedit;    // the edits in file order (malloc'd), null while empty
    int32_t   count;     // edits in use
    int32_t   capacity;  // edits the block holds
};

// Element i of an array (i is an absolute index, offset included).
typedef const void* (*PfnDiffElement)(const void* pvArray, int32_t i, void* pvContext);
// 0 when two elements are equal; must be an equivalence (symmetric, transitive) when a hash is given.
typedef int (*PfnDiffCompare)(const void* pvElemA, const void* pvElemB, void* pvContext);
// A hash that agrees with the compare callback: equal elements hash the same.
typedef uint32_t (*PfnDiffHash)(const void* pvElem, void* pvContext);

// Appends to *pscript the shortest edit script that turns A[offA, offA + cA) into B[offB, offB + cB).
// pfnHash may be null; with it the engine groups equal elements and sets aside those without a partner,
// which keeps the script minimal and makes files with many unique changed lines fast.
// dmax <= 0 means no limit. Returns the edit distance (deleted plus inserted elements), or -1 when memory
// ran out or the distance exceeds dmax; *pscript then has nothing new.
int DiffShortestEdit(const void* pvA, int32_t offA, int32_t cA, const void* pvB, int32_t offB, int32_t cB,
                     PfnDiffElement pfnElem, PfnDiffCompare pfnCmp, PfnDiffHash pfnHash, void* pvContext,
                     int32_t dmax, DiffScript* pscript);

// Threads a large search over hashed elements may use (at most 4); 0, the default, means one per
// processor the process may run on, up to 4. The script is the same whatever the count.
void DiffSetThreadLimit(int cThreads);

void FreeDiffScript(DiffScript* pscript);  // frees the edits and empties the script; accepts null
