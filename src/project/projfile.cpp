// projfile.cpp: file records, the file index, adding, removing and renaming project files,
// the search-index files, parse-cache paths and wildcards.
#include "project/project.h"
#include "project/projdb.h"
#include "project/projsync.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "doc/docload.h"
#include "lang/parse.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "toolbox/erc.h"
#include "toolbox/util.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/stb.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include <cstdio>
#include <string>
#include <cstring>
#include <string>

namespace {

// RnProjFile's one remembered answer. Keyed by slot as well as by list record: slots filled
// without a list record share rnList -1.
struct RnCache {
    bool    fValid;
    int32_t iproj;
    int32_t rnList;
    int32_t cChange;
    int32_t rn;
    char    szPath[256];
};
RnCache rncache;


// A stored path is relative when it names neither a drive nor a root.
bool FStoredRelative(const char* sz) { return sz[0] && sz[0] != '\\' && !ChDriveOfPath(sz); }

// The sort key of a path relative to the source root: its display form "name (dir)", built
// without the 255-byte cut of display texts, so that long paths keep distinct keys.
void KeyOfRelPath(const char* szRel, char (&szKey)[600])
{
    if (!strchr(szRel, '\\')) {
        snprintf(szKey, sizeof szKey, "%s", szRel);
        return;
    }
    char szDir[256], szName[256];
    SplitPath(szRel, szDir, szName);
    snprintf(szKey, sizeof szKey, "%s (%s)", szName, szDir);
}

// A file's place in the index: its display form, and its relative path for two files whose
// display forms are equal (a root file "a.c (sub)" and "sub\a.c"): they are two files. The
// name order takes "[" for "{" and leaves "é" apart from "É"; whether two paths are one file is
// the file identity's to say, which also orders the files that the name order takes as equal.
struct FileKey {
    char szDisp[600];
    char szRel[256];
    char szFull[256];
    mutable char szIdent[cbFileIdentity];   // made when first asked for (SzIdentOfKey)
    mutable bool fIdent;
};

// szPath: a full path in its plain form (canonical for a lookup; a record's, which is stored so).
void KeyOfFullPath(int32_t iproj, const char* szPath, FileKey* pkey)
{
    GetProjRelativePathRaw(iproj, szPath, pkey->szRel);
    KeyOfRelPath(pkey->szRel, pkey->szDisp);
    snprintf(pkey->szFull, sizeof pkey->szFull, "%s", szPath);
    pkey->fIdent = false;
}

// The fold of the plain path: the identity, without asking the system again for each record.
const char* SzIdentOfKey(const FileKey& key)
{
    if (!key.fIdent) {
        FoldFileIdentity(key.szFull, key.szIdent);
        key.fIdent = true;
    }
    return key.szIdent;
}

int CompareFileOrder(const FileKey& key1, const FileKey& key2)
{
    int cmp = CompareNameSz(key1.szDisp, key2.szDisp);
    return cmp ? cmp : CompareNameSz(key1.szRel, key2.szRel);
}

// The index order: the name order, then the identities' bytes; 0 only for one file.
int CompareFileKeys(const FileKey& key1, const FileKey& key2)
{
    int cmp = CompareFileOrder(key1, key2);
    return cmp ? cmp : strcmp(SzIdentOfKey(key1), SzIdentOfKey(key2));
}

// Search results: found, not found (insertion point), or a record could not be read.
enum class Find { found, absent, error };

bool FKeyAtPos(int32_t iproj, const ProjRec* pproj, int32_t pos, FileKey* pkey)
{
    FileRec rec;
    if (!FReadFileRec(iproj, (int32_t)(RgwFileIndex(pproj)[pos] & rnFileMask), &rec)) {
        if (!FErcPending())
            ErcSet(ercFileRead);
        return false;
    }
    char szFull[256];
    GetProjFileFullPath(iproj, &rec, szFull);
    KeyOfFullPath(iproj, szFull, pkey);
    return true;
}

// The first position in [lo, hi) whose key fBefore does not place before the one looked for.
template <typename F>
bool FLowerBound(int32_t iproj, const ProjRec* pproj, int32_t lo, int32_t hi, F fBefore, int32_t* ppos)
{
    FileKey probe;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (!FKeyAtPos(iproj, pproj, mid, &probe))
            return false;
        if (fBefore(probe))
            lo = mid + 1;
        else
            hi = mid;
    }
    *ppos = lo;
    return true;
}

// The UTF-8 character at pch in its other cases (itself first), as Windows folds file names.
int CCaseForms(const char* pch, int cb, std::string rgs[3])
{
    wchar_t wsz[4];
    int cwch = CchWszFromRgch(pch, cb, wsz, 3);
    rgs[0].assign(pch, (size_t)cb);
    if (cwch <= 0)
        return 1;
    int c = 1;
    for (DWORD map : {(DWORD)LCMAP_UPPERCASE, (DWORD)LCMAP_LOWERCASE}) {
        wchar_t wszOut[4];
        int cwchOut = ::LCMapStringEx(LOCALE_NAME_INVARIANT, map, wsz, cwch, wszOut, 3, nullptr, nullptr, 0);
        char sz[16];
        int cbOut = cwchOut > 0 ? CbUtf8FromRgwch(wszOut, cwchOut, sz, (int)sizeof sz) : 0;
        if (cbOut <= 0)
            continue;
        std::string s(sz, (size_t)cbOut);
        if (s != rgs[0] && (c < 2 || s != rgs[1]))
            rgs[c++] = s;
    }
    return c;
}

bool FHasNonAscii(const char* sz)
{
    for (; *sz; ++sz)
        if ((uint8_t)*sz >= 0x80)
            return true;
    return false;
}

int CbUtf8Char(const char* pch)
{
    int cb = 1;
    while ((pch[cb] & 0xC0) == 0x80)
        ++cb;
    return cb;
}

// Another spelling of the same file that the name order puts elsewhere ("été.c" for
// "ÉTÉ.c"): only letters beyond ASCII can do that. The spellings are walked letter by
// letter, each case form narrowing the run of keys that begin with the text so far, until a
// run is short enough to read through. [lo, hi) holds the keys beginning with prefix.
Find FindSpellingIn(int32_t iproj, const ProjRec* pproj, const FileKey& key, const std::string& prefixIn,
                    const char* pchRest, int32_t lo, int32_t hi, int32_t* ppos)
{
    constexpr int32_t cReadThrough = 16;
    std::string prefix = prefixIn;
    const char* pch = pchRest;
    while (*pch && (uint8_t)*pch < 0x80)
        ++pch;
    prefix.append(pchRest, (size_t)(pch - pchRest));
    auto fBeforeRun = [&](const FileKey& k) { return ComparePrefixName(prefix.c_str(), k.szDisp) > 0; };
    auto fInRun = [&](const FileKey& k) { return ComparePrefixName(prefix.c_str(), k.szDisp) >= 0; };
    int32_t loRun, hiRun;
    if (!FLowerBound(iproj, pproj, lo, hi, fBeforeRun, &loRun) || !FLowerBound(iproj, pproj, loRun, hi, fInRun, &hiRun))
        return Find::error;
    if (loRun == hiRun)
        return Find::absent;
    if (!*pch || hiRun - loRun <= cReadThrough) {
        FileKey probe;
        for (int32_t pos = loRun; pos < hiRun; ++pos) {
            if (!FKeyAtPos(iproj, pproj, pos, &probe))
                return Find::error;
            if (strcmp(SzIdentOfKey(probe), SzIdentOfKey(key)) == 0) {
                *ppos = pos;
                return Find::found;
            }
        }
        return Find::absent;
    }
    int cb = CbUtf8Char(pch);
    std::string rgs[3];
    int c = CCaseForms(pch, cb, rgs);
    for (int i = 0; i < c; ++i) {
        Find find = FindSpellingIn(iproj, pproj, key, prefix + rgs[i], pch + cb, loRun, hiRun, ppos);
        if (find != Find::absent)
            return find;
    }
    return Find::absent;
}

Find FindPos(int32_t iproj, const char* szPath, int32_t* ppos)
{
    *ppos = 0;
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !pproj->hfdbProj || !szPath[0])
        return Find::absent;
    char szCanon[256];
    if (!FCanonicalFilePath(szPath, szCanon))
        return Find::absent;
    FileKey key, probe;
    KeyOfFullPath(iproj, szCanon, &key);
    int32_t pos;
    auto fBefore = [&](const FileKey& k) { return CompareFileKeys(k, key) < 0; };
    if (!FLowerBound(iproj, pproj, 0, pproj->cFiles, fBefore, &pos))
        return Find::error;
    *ppos = pos;
    if (pos < pproj->cFiles) {
        if (!FKeyAtPos(iproj, pproj, pos, &probe))
            return Find::error;
        if (CompareFileKeys(key, probe) == 0)
            return Find::found;
    }
    if (!FHasNonAscii(key.szDisp))
        return Find::absent;
    int32_t posOther;
    Find find = FindSpellingIn(iproj, pproj, key, "", key.szDisp, 0, pproj->cFiles, &posOther);
    if (find == Find::found)
        *ppos = posOther;
    return find;
}

void UnbindDocsOfRec(int32_t iproj, int32_t rn)
{
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (pdoc->iproj == iproj && pdoc->rnFile == rn)
            DocSetProjFile(pdoc, -1, -1);
}

bool FSearchIndexPath(const ProjRec* pproj, const char* szExt, char* szOut)
{
    szOut[0] = 0;
    if (strlen(pproj->szBasePath) + strlen(szExt) > 255)
        return false;
    snprintf(szOut, 256, "%s%s", pproj->szBasePath, szExt);
    return true;
}

const char* const rgszSearchExt[3] = {".corp_xr", ".corp_xf", ".corp_xc"};

Hfdb* RgphfdbSearch(ProjRec* pproj, Hfdb* rgph[3])
{
    rgph[0] = &pproj->hfdbXr;
    rgph[1] = &pproj->hfdbXf;
    rgph[2] = &pproj->hfdbXc;
    return rgph[0];
}

// Upper-cases a copy (ASCII), at most 255 bytes.
// Whole, however long: a name of 255 UTF-16 units takes up to 765 bytes of UTF-8.
std::string UpperCopy(const char* sz)
{
    std::string s(sz);
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z')
            ch = (char)(ch - 32);
    return s;
}

// Past the UTF-8 character at pch: names are UTF-8, and "?" stands for a character, not a byte.
const char* PchNextChar(const char* pch)
{
    ++pch;
    while ((*pch & 0xC0) == 0x80)
        ++pch;
    return pch;
}

// "*" any run (backtracking to the last star on a mismatch), "?" any one character.
bool FGlobMatch(const char* pchName, const char* pchPat)
{
    const char* pchStarPat = nullptr;
    const char* pchStarName = nullptr;
    while (*pchName) {
        if (*pchPat == '*') {
            pchStarPat = ++pchPat;
            pchStarName = pchName;
        } else if (*pchPat == '?') {
            ++pchPat;
            pchName = PchNextChar(pchName);
        } else if (*pchPat == *pchName) {
            ++pchPat;
            ++pchName;
        } else if (pchStarPat) {
            pchPat = pchStarPat;
            pchName = pchStarName = PchNextChar(pchStarName);
        } else {
            return false;
        }
    }
    while (*pchPat == '*')
        ++pchPat;
    return *pchPat == 0;
}

// The index position of a record number (linear: the index is in path order), -1 none.
int32_t PosOfRn(const ProjRec* pproj, int32_t rn)
{
    const uint32_t* rgw = RgwFileIndex(pproj);
    for (int32_t pos = 0; pos < pproj->cFiles; ++pos)
        if ((int32_t)(rgw[pos] & rnFileMask) == rn)
            return pos;
    return -1;
}

// Puts a word back where it was; the block still has the room the word left.
void InsertWordAt(ProjRec* pproj, int32_t pos, uint32_t w)
{
    uint32_t* rgw = RgwFileIndex(pproj);
    memmove(rgw + pos + 1, rgw + pos, (size_t)(pproj->cFiles - pos) * 4);
    rgw[pos] = w;
    ++pproj->cFiles;
    DropRnProjFileCache();
}

}  // namespace

void DropRnProjFileCache() { rncache.fValid = false; }

// ---- Records ----

void InitFileRec(FileRec* prec)
{
    *prec = FileRec{};
    prec->rnFirstSym = -2;
    prec->rnSearchR = prec->rnSearchF = prec->rnSearchC = -1;
}

void EncodeFileRec(const FileRec* prec, uint8_t* pb)
{
    memset(pb, 0, cbFileRec);
    PutU32(pb, 0, wRecLive);
    memcpy(pb + 4, prec->szPath, strnlen(prec->szPath, 255));   // zero-filled after the text
    PutU32(pb, 260, (uint32_t)prec->ftWrite);
    PutU32(pb, 264, (uint32_t)(prec->ftWrite >> 32));
    PutU32(pb, 268, (uint32_t)prec->rnFirstSym);
    PutU32(pb, 272, (uint32_t)prec->cLines);
    PutU32(pb, 276, (uint32_t)prec->rnSearchR);
    PutU32(pb, 280, (uint32_t)prec->rnSearchF);
    PutU32(pb, 284, prec->cb);
    PutU32(pb, 288, prec->metricsA);
    PutU32(pb, 292, prec->metricsB);
    PutU32(pb, 308, (uint32_t)prec->rnSearchC);
}

bool FDecodeFileRec(Hfdb hfdb, const uint8_t* pb, FileRec* prec)
{
    if (!FRecPathIntact(hfdb, pb))
        return false;
    memcpy(prec->szPath, pb + 4, 256);
    prec->ftWrite = U32At(pb, 260) | ((uint64_t)U32At(pb, 264) << 32);
    prec->rnFirstSym = (int32_t)U32At(pb, 268);
    prec->cLines = (int32_t)U32At(pb, 272);
    prec->rnSearchR = (int32_t)U32At(pb, 276);
    prec->rnSearchF = (int32_t)U32At(pb, 280);
    prec->cb = U32At(pb, 284);
    prec->metricsA = U32At(pb, 288);
    prec->metricsB = U32At(pb, 292);
    prec->rnSearchC = (int32_t)U32At(pb, 308);
    return true;
}

bool FReadFileRec(int32_t iproj, int32_t rn, FileRec* prec)
{
    ProjRec* pproj = PprojOf(iproj);
    uint8_t rgb[cbFileRec];
    return pproj && pproj->hfdbProj && GetRec(pproj->hfdbProj, rn, rgb) && FDecodeFileRec(pproj->hfdbProj, rgb, prec);
}

bool FWriteFileRec(int32_t iproj, int32_t rn, const FileRec* prec)
{
    ProjRec* pproj = PprojOf(iproj);
    uint8_t rgb[cbFileRec];
    EncodeFileRec(prec, rgb);
    return pproj && pproj->hfdbProj && FPutRec(pproj->hfdbProj, rn, rgb);
}

// ---- Lookup ----

bool FFindFilePos(int32_t iproj, const char* szPath, int32_t* ppos)
{
    return FindPos(iproj, szPath, ppos) == Find::found;
}

bool FFileIndexInOrder(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj || !pproj->hfdbProj)
        return false;
    // The open checks the set before the project counts as open: keys are made as once it is.
    const uint32_t fNotOpenWas = pproj->flags & fprojNotOpen;
    pproj->flags &= ~fprojNotOpen;
    const uint32_t* rgw = RgwFileIndex(pproj);
    bool fOk = true;
    FileKey rgkey[2];
    char rgszFull[2][256];
    for (int32_t pos = 0; fOk && pos < pproj->cFiles; ++pos) {
        FileKey& key = rgkey[pos & 1];
        char* szFull = rgszFull[pos & 1];
        FileRec rec;
        if (!FReadFileRec(iproj, (int32_t)(rgw[pos] & rnFileMask), &rec)) {
            fOk = false;
            break;
        }
        GetProjFileFullPath(iproj, &rec, szFull);
        KeyOfFullPath(iproj, szFull, &key);
        if (pos == 0)
            continue;
        int cmp = CompareFileKeys(rgkey[(pos - 1) & 1], key);
        // Equal keys are one file unless the search tells the two apart, each at its own place.
        int32_t posPrev, posCur;
        fOk = cmp < 0 || (cmp == 0 && FindPos(iproj, rgszFull[(pos - 1) & 1], &posPrev) == Find::found &&
                          posPrev == pos - 1 && FindPos(iproj, szFull, &posCur) == Find::found && posCur == pos);
    }
    pproj->flags |= fNotOpenWas;
    return fOk;
}

int32_t RnProjFile(int32_t iproj, const char* szPath)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    // A text past 255 bytes names no file (and would be cut to another one in the cache).
    if (!pproj || !szPath || strlen(szPath) > 255 || !FAbsolutePath(szPath))
        return -1;
    if (rncache.fValid && rncache.iproj == iproj && rncache.rnList == pproj->rnList &&
        rncache.cChange == pproj->cChange && strcmp(rncache.szPath, szPath) == 0)
        return rncache.rn;
    int32_t pos;
    Find find = FindPos(iproj, szPath, &pos);
    if (find == Find::error)
        return -1;
    int32_t rn = find == Find::found ? RnFileOfProjPos(iproj, pos) : -1;
    rncache = RnCache{true, iproj, pproj->rnList, pproj->cChange, rn, ""};
    snprintf(rncache.szPath, sizeof rncache.szPath, "%s", szPath);
    return rn;
}

int32_t RnFileOfProjPos(int32_t iproj, int32_t pos)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj || pos < 0 || pos >= pproj->cFiles)
        return -1;
    return (int32_t)(RgwFileIndex(pproj)[pos] & rnFileMask);
}

void GetProjFileFullPath(int32_t iproj, const FileRec* prec, char* szOut)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!FStoredRelative(prec->szPath) || !pproj)
        snprintf(szOut, 256, "%s", prec->szPath);
    else
        MakePath(pproj->settings.SourceDir, prec->szPath, szOut);
}

bool GetProjFilePathOfRec(int32_t iproj, int32_t rn, char* szOut)
{
    szOut[0] = 0;
    FileRec rec;
    if (!FReadFileRec(iproj, rn, &rec))
        return false;
    GetProjFileFullPath(iproj, &rec, szOut);
    return szOut[0] != 0;
}

void GetFileRecStoredPath(const FileRec* prec, char* szOut) { snprintf(szOut, 256, "%s", prec->szPath); }

void GetFileRecStamp(const FileRec* prec, FileStamp* pstamp)
{
    pstamp->ftLastWrite = prec->ftWrite;
    pstamp->cb = prec->cb;
}

int32_t RnFindFileRecByName(int32_t iproj, const char* szName, int32_t rnStart, FileRec* prec)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !pproj->hfdbProj)
        return -1;
    char szWant[256];
    snprintf(szWant, sizeof szWant, "%s", szName);
    NormalizePath(szWant);
    bool fByName = FAbsolutePath(szWant) || !strchr(szWant, '\\');
    if (fByName) {
        char szBare[256];
        SplitPath(szWant, nullptr, szBare);
        strcpy(szWant, szBare);
    } else {
        char szFull[256];
        MakePath(pproj->settings.SourceDir, szWant, szFull);
        strcpy(szWant, szFull);
    }
    bool fNoExt = !*PchExtOfPath(szWant);
    return RnWalkFileRecs(pproj->hfdbProj, rnStart, [&](int32_t, const FileRec& rec) {
        char szFull[256], szCmp[256];
        GetProjFileFullPath(iproj, &rec, szFull);
        if (fByName)
            SplitPath(szFull, nullptr, szCmp);
        else
            strcpy(szCmp, szFull);
        if (fNoExt)
            *PchExtOfPath(szCmp) = 0;
        if (!FEqualSzNoCase(szCmp, szWant))
            return false;
        *prec = rec;
        return true;
    });
}

bool FResolveProjFilePath(int32_t iproj, char* szPath)
{
    FileRec rec;
    if (FAbsolutePath(szPath) || RnFindFileRecByName(iproj, szPath, -1, &rec) < 0)
        return false;
    GetProjFileFullPath(iproj, &rec, szPath);
    return true;
}

Stl* HstlProjFilePaths(int32_t iproj, bool fRaw)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !pproj->hfdbProj)
        return nullptr;
    Stl* stl = HstlNew(CRecOfHfdb(pproj->hfdbProj) + 1);
    if (!stl)
        return nullptr;
    bool fOk = true;
    RnWalkFileRecs(pproj->hfdbProj, -1, [&](int32_t rn, const FileRec& rec) {
        char szPath[256];
        if (fRaw)
            GetFileRecStoredPath(&rec, szPath);
        else
            GetProjFileFullPath(iproj, &rec, szPath);
        fOk = FAppendSzInStl(stl, szPath, rn) != 0;
        return !fOk;
    });
    if (!fOk)
        FreePhstl(&stl);
    return stl;
}

HeapBlock* HstbProjFilesMatching(int32_t iproj, const char* szSpec)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return nullptr;
    HeapBlock* hstb = HstbNewForCount(16);
    if (!hstb)
        return nullptr;
    const char* pch = szSpec;
    for (;;) {
        while (*pch == ' ' || *pch == '\t')
            ++pch;
        if (!*pch)
            break;
        char szWord[256];
        int cch = 0;
        for (; *pch && *pch != ' ' && *pch != '\t'; ++pch)
            if (cch < 255)
                szWord[cch++] = *pch;
        szWord[cch] = 0;
        char szDir[256] = "", szPattern[256];
        if (strchr(szWord, '\\'))
            SplitPath(szWord, szDir, szPattern);
        else
            strcpy(szPattern, szWord);
        int cchDir = (int)strlen(szDir);
        for (int32_t pos = 0; pos < pproj->cFiles; ++pos) {
            char szFull[256], szName[256];
            if (!GetProjFilePathOfRec(iproj, RnFileOfProjPos(iproj, pos), szFull))
                continue;
            if (cchDir && ((int)strlen(szFull) < cchDir || !FEqualRgchNoCase(szDir, szFull, cchDir)))
                continue;
            SplitPath(szFull, nullptr, szName);
            if (FMatchWildcard(szName, szPattern) && !FAppendSzToStb(hstb, szFull, pos)) {
                FreeH(hstb);
                return nullptr;
            }
        }
    }
    return hstb;
}

bool FMatchWildcard(const char* szName, const char* szPattern)
{
    std::string sN = UpperCopy(szName), sP = UpperCopy(szPattern);
    const char* szN = sN.c_str();
    const char* szP = sP.c_str();
    if (szP[0] == '*' && szP[1] == '.' && szP[2] && !strpbrk(szP + 2, "*?.")) {
        const char* pchExt = PchExtOfPath(szN);
        return strcmp(*pchExt ? pchExt + 1 : pchExt, szP + 2) == 0;
    }
    return FGlobMatch(szN, szP);
}

bool FMatchWildcardList(const char* szName, const char* szPatterns)
{
    const char* pch = szPatterns;
    char szWord[256];
    while (FScanListWord(&pch, szWord, sizeof szWord)) {
        if (szWord[0] ? FMatchWildcard(szName, szWord) : !szName[0])
            return true;
    }
    return false;
}

bool FIsImportFileName(const char* szPath)
{
    char szName[256];
    SplitPath(szPath, nullptr, szName);
    return FPrefixSzNoCase(szName, "_import_");
}

bool FIsImportProjName(int32_t iproj)
{
    char szName[256];
    GetProjName(iproj, szName);
    return szName[0] && FPrefixSzNoCase(szName, "_import_");
}

// ---- Changes ----

int32_t RnAddFileRec(int32_t iproj, FileRec* prec, int32_t rnExisting)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !pproj->hfdbProj)
        return -1;
    prec->rnSearchR = prec->rnSearchF = prec->rnSearchC = -1;
    char szFull[256], szRel[256];
    GetProjFileFullPath(iproj, prec, szFull);
    // A path with "..\" or ".\" steps is never asked for (RnProjFile takes full paths only),
    // and would be a second record of its file; so would one ending in a dot or blank, which
    // Windows trims; the root itself is no file: none may take a place.
    size_t cchFull = strlen(szFull);
    bool fDotStep = strstr(szFull, "\\.\\") || (cchFull >= 1 && (szFull[cchFull - 1] == '.' || szFull[cchFull - 1] == ' '));
    if (!FAbsolutePath(szFull) || fDotStep)
        return -1;
    // Stored in the file's plain form: long names, one separator each, so that "src\\a.c"
    // stays under its folder and an 8.3 name is no second file.
    char szCanon[256];
    if (!FCanonicalFilePath(szFull, szCanon))
        return -1;
    strcpy(szFull, szCanon);
    GetProjRelativePathRaw(iproj, szFull, szRel);
    if (!szRel[0])
        return -1;
    if (rnExisting < 0) {
        memset(prec->szPath, 0, sizeof prec->szPath);
        strcpy(prec->szPath, szFull);
    }
    int32_t pos;
    Find find = FindPos(iproj, szFull, &pos);
    if (find == Find::error)
        return -1;
    if (find == Find::found) {
        // One position holds one file: the same path in another case is that file, and a
        // record coming back may not take another record's place.
        int32_t rnFound = RnFileOfProjPos(iproj, pos);
        return rnExisting < 0 || rnFound == rnExisting ? rnFound : -1;
    }
    uint32_t cWords = (uint32_t)CRecOfHfdb(pproj->hfdbProj) + 1;
    if (cWords < (uint32_t)pproj->cFiles + 1)
        cWords = (uint32_t)pproj->cFiles + 1;
    if (!pproj->hFileIndex ? !(pproj->hFileIndex = HAlloc(cWords * 4)) : !FResizeH(pproj->hFileIndex, cWords * 4, false))
        return -1;
    int32_t rn = rnExisting;
    if (rn < 0) {
        MakeFileRecPathRelative(iproj, prec);
        uint8_t rgb[cbFileRec];
        EncodeFileRec(prec, rgb);
        rn = RnAddRec(pproj->hfdbProj, rgb);
        if (rn < 0)
            return -1;
        if ((uint32_t)rn > rnFileMask) {
            // The index word holds 24 bits of record number.
            DeleteRec(pproj->hfdbProj, rn);
            ErcSet(ercFileCorrupted, szFull);
            return -1;
        }
    }
    uint32_t* rgw = RgwFileIndex(pproj);
    memmove(rgw + pos + 1, rgw + pos, (size_t)(pproj->cFiles - pos) * 4);
    rgw[pos] = (uint32_t)rn | grfFileNew;
    ++pproj->cFiles;
    NoteProjFileListChanged(iproj);
    return rn;
}

int32_t RnAddDocToProj(int32_t iproj, Doc* pdoc)
{
    if (!pdoc || pdoc->fnBacking == fnNil || !FProjOpen(iproj))
        return -1;
    FileRec rec;
    InitFileRec(&rec);
    rec.cLines = pdoc->cln;
    rec.ftWrite = pdoc->stampLoaded.ftLastWrite;
    rec.cb = pdoc->stampLoaded.cb;
    GetDocPath(pdoc, rec.szPath);
    int32_t rn = RnAddFileRec(iproj, &rec, -1);
    if (rn >= 0) {
        DocSetProjFile(pdoc, iproj, rn);
        if (!ProjSyncOpts().RunInBackground)
            FUpdateDocProjectData(iproj, pdoc);
    }
    return rn;
}

int32_t RnAddPathToProj(int32_t iproj, const char* szPath)
{
    if (FHasWildcards(szPath))
        return -1;
    FileRec rec;
    InitFileRec(&rec);
    MakeFullPath(szPath, rec.szPath);
    WIN32_FIND_DATAA fd;
    if (!rec.szPath[0] || !FFileFound(rec.szPath, &fd) || (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    rec.ftWrite = fd.ftLastWriteTime.dwLowDateTime | ((uint64_t)fd.ftLastWriteTime.dwHighDateTime << 32);
    return RnAddFileRec(iproj, &rec, -1);
}

bool FAddFileToProj(int32_t iproj, const char* szPath)
{
    char szFull[256];
    MakeFullPath(szPath, szFull);
    if (!szFull[0] || !FProjOpen(iproj))
        return false;
    Doc* pdoc = PdocFromPath(szFull);
    if (pdoc && pdoc->fnBacking == fnNil) {
        AlertWarning("File \"%s\" is not saved on disk.", szFull);
        return false;
    }
    if (RnProjFile(iproj, szFull) >= 0)
        return true;
    if (ProjSyncOpts().RunInBackground)
        return RnAddPathToProj(iproj, szFull) >= 0;
    SuppressAlerts();
    bool fWasOpen = pdoc != nullptr;
    if (!pdoc)
        pdoc = PdocOpenTransient(szFull, iproj);
    int32_t rn = -1;
    if (pdoc) {
        if (!FUpdateDocSymbols(pdoc, false) && FErcLowMemory())
            ErcRaiseLowMemory();
        rn = RnAddDocToProj(iproj, pdoc);
        if (!fWasOpen)
            DocFree(pdoc, false);
    }
    ResumeAlerts();
    return rn >= 0;
}

void AddFileToProjQuiet(int32_t iproj, const char* szPath)
{
    ClearOperationErrors();
    if (!FAddFileToProj(iproj, szPath) && !FOperationReported())
        ClearOperationErrors();
}

bool FRemoveFileRec(int32_t iproj, int32_t rn, bool fInterruptible)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    FileRec rec;
    if (!pproj || !FReadFileRec(iproj, rn, &rec))
        return false;
    // Left behind, the file's records would stay in the indexes under a record number that the
    // next added file takes. Damage stops only the symbols' removal (the project is then rebuilt).
    bool fInterrupted = false;
    if (!FRemoveFileSymbols(iproj, rn, fInterruptible, &fInterrupted) && fInterrupted)
        return false;
    char szCache[256];
    if (FGetFileParseCachePath(iproj, rn, szCache))
        FDeleteFile(szCache);
    RemoveFromFileIndex(iproj, rn);
    DeleteSearchIndexRecs(iproj, rn);
    // The record number goes back to the free list and names another file after the next add.
    UnbindDocsOfRec(iproj, rn);
    DeleteRec(pproj->hfdbProj, rn);
    NoteProjFileListChanged(iproj);
    return true;
}

void RemoveFileFromProj(int32_t iproj, const char* szPath) { FRemoveProjectFile(iproj, szPath); }

bool FRemoveProjectFile(int32_t iproj, const char* szPath)
{
    int32_t rn = RnProjFile(iproj, szPath);
    return rn >= 0 && FRemoveFileRec(iproj, rn, false);
}

int32_t RnRenameFileRec(int32_t iproj, int32_t rn, const char* szNewPath)
{
    FileRec rec;
    if (!FReadFileRec(iproj, rn, &rec))
        return -1;
    char szOld[256], szNew[256], szFull[256];
    GetProjFileFullPath(iproj, &rec, szOld);
    MakeFullPath(szNewPath, szFull);
    if (!szFull[0] || !FCanonicalFilePath(szFull, szNew))
        return -1;
    if (!FSameFile(szOld, szNew)) {
        int32_t rnOther = RnProjFile(iproj, szNew);
        if (rnOther >= 0 && rnOther != rn)
            FRemoveFileRec(iproj, rnOther, false);
    }
    ProjRec* pproj = PprojOf(iproj);
    int32_t posOld = PosOfRn(pproj, rn);
    uint32_t wOld = posOld >= 0 ? RgwFileIndex(pproj)[posOld] : 0;
    FileRec recOld = rec;
    RemoveFromFileIndex(iproj, rn);
    strcpy(rec.szPath, szNew);
    MakeFileRecPathRelative(iproj, &rec);
    int32_t rnNew = FWriteFileRec(iproj, rn, &rec) ? RnAddFileRec(iproj, &rec, rn) : -1;
    if (rnNew < 0) {
        // A rename that fails leaves the file as it was, in its place with its marks.
        FWriteFileRec(iproj, rn, &recOld);
        if (posOld >= 0)
            InsertWordAt(pproj, posOld, wOld);
    }
    return rnNew;
}

bool FRespellFileRec(int32_t iproj, int32_t rn, const char* szNewPath)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    FileRec rec;
    if (!pproj || !FReadFileRec(iproj, rn, &rec))
        return false;
    char szOld[256], szNew[256];
    GetProjFileFullPath(iproj, &rec, szOld);
    int32_t posOld = PosOfRn(pproj, rn);
    if (posOld < 0 || !FCanonicalFilePath(szNewPath, szNew) || !FSameFile(szOld, szNew))
        return false;
    uint32_t w = RgwFileIndex(pproj)[posOld];
    FileRec recNew = rec;
    memset(recNew.szPath, 0, sizeof recNew.szPath);
    strcpy(recNew.szPath, szNew);
    MakeFileRecPathRelative(iproj, &recNew);
    RemoveFromFileIndex(iproj, rn);
    int32_t pos = posOld;
    bool fOk = FWriteFileRec(iproj, rn, &recNew);
    // With its own word out, the place its new spelling sorts to; a second record of the file
    // (left by an older version) keeps this one where it was.
    if (fOk && FindPos(iproj, szNew, &pos) != Find::absent) {
        FWriteFileRec(iproj, rn, &rec);
        pos = posOld;
        fOk = false;
    }
    InsertWordAt(pproj, pos, w);
    return fOk;
}

void RemoveFromFileIndex(int32_t iproj, int32_t rn)
{
    ProjRec* pproj = PprojOf(iproj);
    int32_t pos = pproj ? PosOfRn(pproj, rn) : -1;
    if (pos < 0)
        return;
    uint32_t* rgw = RgwFileIndex(pproj);
    memmove(rgw + pos, rgw + pos + 1, (size_t)(pproj->cFiles - pos - 1) * 4);
    --pproj->cFiles;
    DropRnProjFileCache();
}

void SetProjFileFlagsAt(int32_t iproj, int32_t pos, int symbols, int search, int cache)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj || pos < 0 || pos >= pproj->cFiles)
        return;
    uint32_t* pw = RgwFileIndex(pproj) + pos;
    uint32_t w = *pw;
    const int rgval[3] = {symbols, search, cache};
    const uint32_t rgbit[3] = {grfFileSymStale, grfFileSearchStale, grfFileCacheStale};
    for (int k = 0; k < 3; ++k)
        if (rgval[k] != -1)
            w = rgval[k] ? w | rgbit[k] : w & ~rgbit[k];
    if (w == *pw)
        return;
    *pw = w;
    ProjSetDirtyQuiet(iproj, true);
}

void SetDocProjFlags(int32_t iproj, Doc* pdoc, int symbols, int search, int cache)
{
    if (!pdoc || pdoc->fnBacking == fnNil || !FProjOpen(iproj))
        return;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    int32_t pos;
    if (FFindFilePos(iproj, szPath, &pos))
        SetProjFileFlagsAt(iproj, pos, symbols, search, cache);
}

bool FDocNeedsReparse(int32_t iproj, Doc* pdoc, bool fCheckStamp)
{
    if (!pdoc || pdoc->fnBacking == fnNil || !FProjOpen(iproj))
        return false;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    int32_t pos;
    if (!FFindFilePos(iproj, szPath, &pos))
        return false;
    if (RgwFileIndex(PprojOf(iproj))[pos] & grfFileSymStale)
        return true;
    if (!fCheckStamp)
        return false;
    FileRec rec;
    FileStamp stampDisk, stampRec;
    if (!FReadFileRec(iproj, RnFileOfProjPos(iproj, pos), &rec) || !FGetPathStamp(szPath, &stampDisk))
        return true;
    GetFileRecStamp(&rec, &stampRec);
    return stampDisk.ftLastWrite != stampRec.ftLastWrite || stampDisk.cb != stampRec.cb;
}

int32_t CFilesNeedingParse(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return 0;
    if (pproj->flags & fprojRebuilt)
        return pproj->cFiles;
    uint32_t grf = grfFileSymStale | (pproj->settings.fSearchIndex ? grfFileSearchStale : 0);
    int32_t c = 0;
    const uint32_t* rgw = RgwFileIndex(pproj);
    for (int32_t pos = 0; pos < pproj->cFiles; ++pos)
        if (rgw[pos] & grf)
            ++c;
    return c;
}

void MakeFileRecPathRelative(int32_t iproj, FileRec* prec)
{
    ProjRec* pproj = PprojOf(iproj);
    char sz[256];
    if (pproj && pproj->settings.SourceDir[0])
        StripBaseDir(pproj->settings.SourceDir, prec->szPath, sz);
    else
        strcpy(sz, prec->szPath);
    memset(prec->szPath, 0, sizeof prec->szPath);
    strcpy(prec->szPath, sz);
}

// ---- Search index and parse cache ----

Hfdb HfdbOpenSearchIndex(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !pproj->settings.fSearchIndex)
        return nullptr;
    if (pproj->hfdbXr)
        return pproj->hfdbXr;
    // A reset rewrites the file records: without them there is no index to open.
    if (!pproj->hfdbProj)
        return nullptr;
    bool fReadOnly = (pproj->flags & fprojReadOnly) != 0;
    Hfdb rgh[3] = {};
    bool fCreated = false;
    for (int i = 0; i < 3; ++i) {
        char szPath[256];
        bool fNew = false;
        if (FSearchIndexPath(pproj, rgszSearchExt[i], szPath))
            rgh[i] = fReadOnly ? HfdbOpen(szPath, magicWordIndex, false, cbSearchRec, true)
                               : HfdbOpenOrCreate(szPath, magicWordIndex, cbSearchRec, &fNew);
        if (!rgh[i]) {
            for (int j = 0; j < i; ++j)
                CloseHfdb(rgh[j]);
            return nullptr;
        }
        fCreated = fCreated || fNew;
    }
    if (!fReadOnly && (fCreated || VerOfHfdb(rgh[0]) < verSearchIndexOldest)) {
        // Records of an older index mean other things: every file is entered again.
        RnWalkFileRecs(pproj->hfdbProj, -1, [&](int32_t rn, FileRec rec) {
            rec.rnSearchR = rec.rnSearchF = rec.rnSearchC = -1;
            FWriteFileRec(iproj, rn, &rec);
            return false;
        });
        for (Hfdb h : rgh)
            FResetHfdb(h, 0);
        ProjSetDirty(iproj, true);
        uint32_t* rgw = RgwFileIndex(pproj);
        for (int32_t pos = 0; pos < pproj->cFiles; ++pos)
            rgw[pos] |= grfFileSearchStale;
    }
    pproj->hfdbXr = rgh[0];
    pproj->hfdbXf = rgh[1];
    pproj->hfdbXc = rgh[2];
    return pproj->hfdbXr;
}

void DeleteSearchIndexFiles(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return;
    Hfdb* rgph[3];
    RgphfdbSearch(pproj, rgph);
    for (int i = 0; i < 3; ++i) {
        if (*rgph[i]) {
            CloseHfdb(*rgph[i]);
            *rgph[i] = nullptr;
        }
        char szPath[256];
        if (FSearchIndexPath(pproj, rgszSearchExt[i], szPath) && FFileExists(szPath))
            FDeleteFile(szPath);
    }
}

void DeleteSearchIndexRecs(int32_t iproj, int32_t rn)
{
    FileRec rec;
    if (!FReadFileRec(iproj, rn, &rec) || !HfdbOpenSearchIndex(iproj))
        return;
    // A reset on opening may have cleared them.
    if (!FReadFileRec(iproj, rn, &rec))
        return;
    ProjRec* pproj = PprojOf(iproj);
    const int32_t rgrn[3] = {rec.rnSearchR, rec.rnSearchF, rec.rnSearchC};
    Hfdb* rgph[3];
    RgphfdbSearch(pproj, rgph);
    for (int i = 0; i < 3; ++i)
        if (rgrn[i] >= 0)
            DeleteRec(*rgph[i], rgrn[i]);
}

bool FGetParseCachePath(int32_t iproj, const char* szPath, char* szOut)
{
    szOut[0] = 0;
    char szDir[256];
    if (!FProjOpen(iproj) || !FGetProjParseCacheDir(iproj, szDir))
        return false;
    char szRel[256];
    snprintf(szRel, sizeof szRel, "%s", szPath);
    MakeProjRelativePath(iproj, szRel);
    MakeValidFileName(szRel);
    if (strlen(szRel) + 6 >= sizeof szRel)
        return false;
    strcat(szRel, ".corsc");
    MakePath(szDir, szRel, szOut);
    return szOut[0] != 0;
}

bool FGetFileParseCachePath(int32_t iproj, int32_t rn, char* szOut)
{
    char szPath[256];
    if (!GetProjFilePathOfRec(iproj, rn, szPath)) {
        szOut[0] = 0;
        return false;
    }
    return FGetParseCachePath(iproj, szPath, szOut);
}
