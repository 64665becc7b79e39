// dirt.cpp: directory trees.
#include "toolbox/dirt.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/fileprim.h"
#include "toolbox/keyinp.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstring>

namespace {

struct DirExpand : TrlExpand {
    int iStart;     // the node the walk started from
    int cAdded;     // nodes added by the walk so far
    int cFolders;   // folders read by the walk so far
};

const int cFoldersPerCancelPoll = 100;

bool FEqualNameNoCase(const char* sz1, const char* sz2)
{
    size_t cch = strlen(sz1);
    return cch == strlen(sz2) && FEqualRgchNoCase(sz1, sz2, (int)cch);
}

int CompareDirNodes(const void* pv1, const void* pv2)
{
    return CompareNameSz(((const DirtNode*)pv1)->szName, ((const DirtNode*)pv2)->szName);
}

// The components after the root, in place: each ends at a separator, which becomes a zero.
// Empty components (doubled or trailing separators) are skipped.
int CSplitComponents(char* szRest, char** rgpsz, int cMax)
{
    int c = 0;
    char* pch = szRest;
    while (*pch && c < cMax) {
        while (*pch == '\\' || *pch == '/')
            pch++;
        if (!*pch)
            break;
        rgpsz[c++] = pch;
        while (*pch && *pch != '\\' && *pch != '/')
            pch++;
        if (*pch)
            *pch++ = 0;
    }
    return c;
}

// Inserts every subfolder of the current directory as a child of node i (level + 1) right after
// it, marks the one named szMark (may be null) and sorts them. The count inserted, or -1 when
// memory ran out, with none of them left in the tree.
int CInsertSubdirs(Trl* trl, int i, const char* szMark, bool* pfMarked)
{
    int level = LevelOfTrl(trl, i) + 1;
    int c = 0, cInserted = 0;
    HANDLE hFind = nullptr;
    FindData fd;
    DirtNode dn = {};
    for (bool f = FFindFileIn(&hFind, true, FILE_ATTRIBUTE_DIRECTORY, "*", &fd, dn.szName, sizeof dn.szName); f;
         f = FFindFileIn(&hFind, false, FILE_ATTRIBUTE_DIRECTORY, "*", &fd, dn.szName, sizeof dn.szName)) {
        if (!dn.szName[0] || FDotOrDotDot(dn.szName))
            continue;
        // The folder on the path is not probed: above the path's last folder it has one, and the
        // last one is about to be read by whoever asked for the path. The others are probed when
        // asked.
        if (szMark && FEqualNameNoCase(dn.szName, szMark)) {
            dn.grf = grfDirtOnPath;
            *pfMarked = true;
        } else
            dn.grf = grfDirtUnprobed;
        if (!TrlInsertNode(trl, i + 1 + c, 1, &dn, level)) {
            cInserted = c;
            c = -1;
            break;
        }
        c++;
    }
    FFindFileIn(&hFind, true, 0, nullptr, &fd, nullptr, 0);   // closes the search
    if (c < 0) {
        // Half a folder would show as the whole of it.
        for (int k = 0; k < cInserted; k++)
            DeleteTrlSubtree(trl, i + 1);
        *pfMarked = false;
        return -1;
    }
    SortTrlChildrenFlat(trl, i, CompareDirNodes);
    return c;
}

// A walk over a whole drive can read folders for minutes: Esc stops it before the next folder, and
// what was read stays in the tree.
int ExpandDirStep(Trl* trl, int i, TrlExpand* pte)
{
    auto pde = static_cast<DirExpand*>(pte);
    if (pde->cFolders > 0 && pde->cFolders % cFoldersPerCancelPoll == 0 && FUserCancel())
        return 0;
    pde->cFolders++;
    char szPath[256];
    GetDirtNodePath(trl, i, szPath);
    // A folder below the start that cannot be read shows as empty; the walk goes on.
    if (!szPath[0] || !FSetCurDir(szPath))
        return i == pde->iStart ? 0 : 1;
    bool fMarked = false;
    int c = CInsertSubdirs(trl, i, nullptr, &fMarked);
    if (c < 0)
        return 0;
    pde->cAdded += c;
    return 1;
}

// "C:/a" would make "C:" the root, which names the drive's current folder, not its root.
void CopyBackslashed(const char* szPath, char* szOut)
{
    strcpy(szOut, szPath);
    for (char* pch = szOut; *pch; pch++)
        if (*pch == '/')
            *pch = '\\';
}

} // namespace

Trl* HtrlNewDirTree() { return TrlNew(cbTrlHeaderMin, sizeof(DirtNode), 10, true); }

Trl* HtrlDirTreeOfPath(const char* szPathIn, int* piNode)
{
    *piNode = -1;
    if (strlen(szPathIn) > (size_t)cchSzMax)
        return nullptr;
    char szPath[256];
    CopyBackslashed(szPathIn, szPath);
    char szRoot[256];
    GetPathRoot(szPath, szRoot);
    if (!szRoot[0])
        return nullptr;
    char szRest[256];
    strcpy(szRest, szPath + strlen(szRoot));
    char* rgpszComp[128];
    int cComp = CSplitComponents(szRest, rgpszComp, 128);

    Trl* trl = HtrlNewDirTree();
    if (!trl)
        return nullptr;
    DirtNode dn = {};
    CchCopySz(szRoot, dn.szName, cchSzMax);
    if (!TrlInsertNode(trl, 0, 1, &dn, 0)) {
        FreeTrl(trl);
        return nullptr;
    }
    char szCurDir[256];
    GetCurDir(szCurDir);
    char szFolder[256];
    strcpy(szFolder, szRoot);
    int iParent = 0;
    bool fOK = true;
    for (int k = 0; k < cComp && fOK; k++) {
        bool fMarked = false;
        int c = FSetCurDir(szFolder) ? CInsertSubdirs(trl, iParent, rgpszComp[k], &fMarked) : -1;
        if (c < 0 || !fMarked) {
            fOK = false;
            break;
        }
        PTrlNode(trl, iParent)->nodeWord |= fTrlExpanded;
        int iMarked = -1;
        for (int i = iParent + 1; i <= iParent + c; i++)
            if (PDirtNode(trl, i)->grf & grfDirtOnPath)
                iMarked = i;
        iParent = iMarked;
        AppendPathPart(PDirtNode(trl, iParent)->szName, szFolder);
        if (!szFolder[0]) {
            ErcClear();
            fOK = false;
        }
    }
    if (szCurDir[0])
        FSetCurDir(szCurDir);
    if (!fOK) {
        FreeTrl(trl);
        return nullptr;
    }
    TrlRenumberOrder(trl);
    *piNode = InodeOfPath(trl, szPath);
    return trl;
}

int FExpandDirNode(Trl* trl, int i, int depth, int* pcAdded)
{
    DirExpand de;
    InitTrlExpand(&de);
    de.pfnExpand = ExpandDirStep;
    de.depth = depth;
    de.iStart = i;
    de.cAdded = 0;
    de.cFolders = 0;
    ResetCancelKeys();
    BeginWaitCursor();
    int f = FTrlExpandToDepth(trl, i, &de);
    EndWaitCursor();
    if (pcAdded)
        *pcAdded = de.cAdded;
    return f;
}

bool FDirtNodeNoSubdirs(Trl* trl, int i)
{
    if (i < 0 || i >= trl->count)
        return true;
    DirtNode* pdn = PDirtNode(trl, i);
    if (pdn->grf & grfDirtUnprobed) {
        pdn->grf &= ~grfDirtUnprobed;
        char szPath[256];
        GetDirtNodePath(trl, i, szPath);
        if (szPath[0] && !FDirHasSubdirs(szPath))
            pdn->grf |= grfDirtNoSubdirs;
    }
    return (pdn->grf & grfDirtNoSubdirs) != 0;
}

void GetDirtNodePath(const Trl* trl, int i, char* szBuf)
{
    szBuf[0] = 0;
    if (i < 0 || i >= trl->count)
        return;
    int rgi[512];
    int c = 0;
    for (int j = i; j >= 0 && c < 512; j = ITrlParent(trl, j))
        rgi[c++] = j;
    strcpy(szBuf, PDirtNode(trl, rgi[c - 1])->szName);
    for (int k = c - 2; k >= 0 && szBuf[0]; k--)
        AppendPathPart(PDirtNode(trl, rgi[k])->szName, szBuf);
    if (!szBuf[0])
        ErcClear();
}

int InodeOfPath(const Trl* trl, const char* szPathIn)
{
    if (trl->count == 0 || strlen(szPathIn) > (size_t)cchSzMax)
        return -1;
    char szPath[256];
    CopyBackslashed(szPathIn, szPath);
    char szRoot[256];
    GetPathRoot(szPath, szRoot);
    if (!FEqualNameNoCase(szRoot, PDirtNode(trl, 0)->szName))
        return -1;
    char szRest[256];
    strcpy(szRest, szPath + strlen(szRoot));
    char* rgpszComp[128];
    int cComp = CSplitComponents(szRest, rgpszComp, 128);
    int i = 0;
    for (int k = 0; k < cComp; k++) {
        int level = LevelOfTrl(trl, i);
        int iFound = -1;
        for (int j = i + 1; j < trl->count && LevelOfTrl(trl, j) > level; j++) {
            if (LevelOfTrl(trl, j) == level + 1 && FEqualNameNoCase(PDirtNode(trl, j)->szName, rgpszComp[k])) {
                iFound = j;
                break;
            }
        }
        if (iFound < 0)
            return -1;
        i = iFound;
    }
    return i;
}

int CchCopySz(const char* sz, char* szBuf, int cchMax)
{
    int cch = 0;
    while (cch < cchMax && sz[cch]) {
        szBuf[cch] = sz[cch];
        cch++;
    }
    szBuf[cch] = 0;
    return cch;
}

char* SzCopy255(const char* sz, char* szBuf)
{
    CchCopySz(sz, szBuf, cchSzMax);
    return szBuf;
}

const char* PchFindCharOrEnd(const char* sz, char ch)
{
    while (*sz && *sz != ch)
        sz++;
    return sz;
}
