// projsyncseam.cpp: the synchronisation steps a rebuild ends with, as far as they exist today.
#include "project/projsyncseam.h"
#include "project/project.h"
#include "project/projrebuild.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include <cstdio>
#include <cstring>

// Brings a project's file records up to date from a blanket stale mark, a string list or a master
// list file on disk. The three entry points are independent and share no state here. The two that
// add files hand paths to AddFileToProjQuiet one by one and go on whatever comes of a single add,
// so true means the list was worked through, not that files were added.
bool FSyncProjectSeam(int32_t iproj) { return FMarkProjFilesStale(iproj, -1); }

bool FAddFileListSeam(int32_t iproj, const Stl* stlPaths)
{
    // A null list counts as an empty one.
    for (int i = 0; stlPaths && i < stlPaths->count; ++i) {
        char szPath[256];
        GetStlSz(stlPaths, i, szPath);
        AddFileToProjQuiet(iproj, szPath);
    }
    return true;
}

namespace {

// One entry of a list line: blanks and a comment give "", quotes are taken off, 255 at most.
void EntryOfLine(const char* pch, const char* pchEnd, char* szOut)
{
    szOut[0] = 0;
    while (pch < pchEnd && (*pch == ' ' || *pch == '\t'))
        ++pch;
    // Lines are split at '\n' alone, so the '\r' of a CRLF file is dropped here.
    while (pchEnd > pch && (pchEnd[-1] == ' ' || pchEnd[-1] == '\t' || pchEnd[-1] == '\r'))
        --pchEnd;
    if (pch == pchEnd || *pch == ';')
        return;
    // The cut leaves room for the end zero in a 256 byte buffer; an opening quote still counts
    // towards the 255.
    if (pchEnd - pch > 255)
        pchEnd = pch + 255;
    if (*pch == '"') {
        ++pch;
        // Text behind the closing quote is dropped: "a b.c" ; x gives a b.c. Without a closing
        // quote the rest of the line is the entry.
        const char* pchQuote = (const char*)memchr(pch, '"', (size_t)(pchEnd - pch));
        if (pchQuote)
            pchEnd = pchQuote;
    }
    memcpy(szOut, pch, (size_t)(pchEnd - pch));
    szOut[pchEnd - pch] = 0;
}

}  // namespace

bool FSyncMasterListSeam(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return false;
    char szList[256];
    GetProjMasterFileListPath(iproj, szList);
    if (!szList[0] || !FFileExists(szList)) {
        ErcSet("Cannot find the project master file list: %s", pproj->settings.MasterFileList);
        return false;
    }
    Fn fn = OpenFn(szList, false, true, true, false);
    if (fn == fnNil)
        return false;
    uint32_t cb = CbOfFn(fn);
    char* pb = (char*)PvAlloc(cb + 1);
    bool fRead = pb && (cb == 0 || FReadFn(fn, pb, cb));
    CloseFn(fn);
    if (!fRead) {
        FreePv(pb);
        return false;
    }
    pb[cb] = 0;
    for (const char* pch = pb; pch < pb + cb;) {
        const char* pchEnd = (const char*)memchr(pch, '\n', (size_t)(pb + cb - pch));
        if (!pchEnd)
            pchEnd = pb + cb;
        char szEntry[256], szPath[256];
        EntryOfLine(pch, pchEnd, szEntry);
        // After a last line without '\n' this lands past pb + cb, which ends the loop.
        pch = pchEnd + 1;
        if (!szEntry[0])
            continue;
        if (FAbsolutePath(szEntry))
            snprintf(szPath, sizeof szPath, "%s", szEntry);
        else
            MakePath(pproj->settings.SourceDir, szEntry, szPath);
        if (FHasWildcards(szPath) || FDirExists(szPath)) {
            LogMsg("Master file list entry left to synchronisation: %s", szEntry);
            continue;
        }
        AddFileToProjQuiet(iproj, szPath);
    }
    FreePv(pb);
    return true;
}
