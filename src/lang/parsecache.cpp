// parsecache.cpp: per-file parse caches.
#include "lang/parsecache.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "project/project.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/util.h"
#include "toolbox/file.h"
#include "toolbox/filesafe.h"
#include "toolbox/filepath.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Saves a document's symbol list and lexer state to a cache file and loads them back when nothing
// they depend on has changed. The writer puts a header first, then the two sections, and seals the
// file with a hash; the reader checks the header and hash before it loads a section. Both need the
// condition source installed through SetCondSnapshotSource, and both take snapshots only between
// its begin and end calls.
CondSnapshotSource srcConds;
bool fCondSource = false;

// FNV-1a over the whole file, the hash field itself read as zero.
bool FHashFile(Fn fn, uint32_t* phash)
{
    // The file is hashed in buffer-sized steps: 70000 bytes are read as 65536 and then 4464. A
    // short read fails the whole hash.
    uint32_t h = 2166136261u;
    uint32_t cb = CbOfFn(fn);
    std::vector<uint8_t> buf(65536);
    for (uint32_t ib = 0; ib < cb;) {
        uint32_t cbStep = cb - ib < buf.size() ? cb - ib : static_cast<uint32_t>(buf.size());
        uint32_t cbGot = 0;
        const void* pv = PvReadAtFn(fn, ib, buf.data(), cbStep, &cbGot);
        if (!pv || cbGot < cbStep)
            return false;
        const uint8_t* pb = static_cast<const uint8_t*>(pv);
        for (uint32_t i = 0; i < cbStep; ++i) {
            uint32_t ibAt = ib + i;
            // Bytes 344 to 347 hold the hash itself. Counting them as zero lets the reader get the
            // writer's value although the field has been filled in since.
            h ^= ibAt >= 344 && ibAt < 348 ? 0 : pb[i];
            h *= 16777619u;
        }
        ib += cbStep;
    }
    *phash = h;
    return true;
}

// The offsets here must match those FReadParseCache reads. An ibTgl or ibDlex of 0 means the
// section is absent, which is unambiguous because the header occupies the start of the file.
void BuildHeader(Doc* pdoc, uint8_t* pb, uint32_t ibTgl, uint32_t ibDlex, uint32_t hash)
{
    memset(pb, 0, cbParseCacheHeader);
    PutU32(pb, 0, magicParseCache);
    PutU32(pb, 4, verParseCacheWriter);
    PutU32(pb, 8, verParseCacheMinReader);
    PutU32(pb, 12, ibTgl);
    PutU32(pb, 16, ibDlex);
    srcConds.pfnSnapshot(pb + 20);
    // Language numbers above 25 are stored as -1, which the reader always rejects.
    PutU32(pb, 52, static_cast<uint32_t>(pdoc->ilang > 25 ? -1 : pdoc->ilang));
    if (pdoc->lang)
        memcpy(pb + 56, pdoc->lang->rgTokSig, 32);
    char szPath[256];
    GetDocPath(pdoc, szPath);
    memcpy(pb + 88, szPath, strlen(szPath) + 1);
    PutU32(pb, 344, hash);
}

bool FWriteHeader(Fn fn, const uint8_t* pb)
{
    SeekFn(fn, 0);
    return FWriteFn(fn, pb, cbParseCacheHeader) != 0;
}

// The cache is stale: the project learns that the file needs synchronising.
void MarkStale(Doc* pdoc)
{
    // A locked or read-only project is left unmarked.
    int32_t iproj = pdoc->iproj;
    if (FProjLocked(iproj) || FProjReadOnly(iproj))
        return;
    SetDocProjFlags(iproj, pdoc, -1, -1, 1);
}

}  // namespace

void SetCondSnapshotSource(const CondSnapshotSource* psrc)
{
    fCondSource = psrc != nullptr;
    if (psrc)
        srcConds = *psrc;
}

bool FLangHasParseCache(int ilang)
{
    switch (ilang) {
    case 1: case 3: case 7: case 14: case 17: case 20: case 21: case 22: case 23: case 24:
        return true;
    default:
        return false;
    }
}

bool FGetParseCachePath(Doc* pdoc, char* szOut)
{
    szOut[0] = 0;
    if (pdoc->iproj < 0 || pdoc->fnBacking == fnNil)
        return false;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    return FGetParseCachePath(pdoc->iproj, szPath, szOut);
}

bool FDeleteParseCache(Doc* pdoc)
{
    char szCache[256];
    return FGetParseCachePath(pdoc, szCache) && FDeleteFile(szCache);
}

bool FParseCachesUsable() { return fParseCaching && fCondSource; }

bool FWriteParseCache(Doc* pdoc)
{
    // Having nothing to cache counts as success, so false means that a wanted cache was not
    // written.
    if (!fParseCaching || pdoc->iproj < 0 || !pdoc->tgl || !FLangHasParseCache(pdoc->ilang))
        return true;
    char szCache[256];
    if (!FGetParseCachePath(pdoc, szCache) || !fCondSource)
        return false;
    // Written beside the cache and put in its place in one step: a cut cache is never read.
    bool fBegun = false;
    // The header goes out three times: as a placeholder to reserve its space, with the section
    // offsets once they are known, and with the hash, which can only be computed after everything
    // else is in the file.
    int fOk = FWriteFileSafely(szCache, [&](Fn fn) {
        if (!srcConds.pfnBegin(pdoc->iproj))
            return false;
        fBegun = true;
        uint8_t rgb[cbParseCacheHeader];
        BuildHeader(pdoc, rgb, 0, 0, 0);
        bool f = FWriteHeader(fn, rgb);
        uint32_t ibTgl = 0, ibDlex = 0;
        if (f) {
            ibTgl = PosOfFn(fn);
            f = TglWrite(pdoc->tgl, fn) != 0;
        }
        if (f && pdoc->dlex) {
            ibDlex = PosOfFn(fn);
            f = FDlexSave(pdoc->dlex, fn) != 0;
        }
        uint32_t hash = 0;
        if (f) {
            BuildHeader(pdoc, rgb, ibTgl, ibDlex, 0);
            f = FWriteHeader(fn, rgb) && FFlushFn(fn) && FHashFile(fn, &hash);
        }
        if (f) {
            PutU32(rgb, 344, hash);
            f = FWriteHeader(fn, rgb);
        }
        return f;
    });
    // The end call is made only if the begin call succeeded; the callback can fail before that.
    if (fBegun)
        srcConds.pfnEnd();
    if (!fOk) {
        FDeleteFile(szCache);   // the old cache describes an older text: none is better
        return false;
    }
    return true;
}

bool FReadParseCache(Doc* pdoc)
{
    if (!fParseCaching || pdoc->iproj < 0)
        return false;
    // True here means only that the language has no cache; nothing was loaded.
    if (!FLangHasParseCache(pdoc->ilang))
        return true;
    char szCache[256], szSource[256];
    if (!FGetParseCachePath(pdoc, szCache) || !fCondSource)
        return false;
    GetDocPath(pdoc, szSource);
    FileStamp stampCache{}, stampSource{};
    // A cache older than its source is refused; equal times are accepted.
    if (!FGetPathStamp(szCache, &stampCache) || !FGetPathStamp(szSource, &stampSource) ||
        stampCache.ftLastWrite < stampSource.ftLastWrite)
        return false;
    Fn fn = OpenFn(szCache, false, true, false, true);
    if (fn == fnNil)
        return false;
    if (!srcConds.pfnBegin(pdoc->iproj)) {
        CloseFn(fn);
        return false;
    }
    bool fUsed = false;
    bool fStale = false;
    uint8_t rgb[cbParseCacheHeader];
    SeekFn(fn, 0);
    // A file with another magic number, or one demanding a newer reader, is passed over without
    // marking the project. Past this test the cache counts as stale until it has loaded
    // completely.
    if (FReadFn(fn, rgb, cbParseCacheHeader) && U32At(rgb, 0) == magicParseCache &&
        verParseCacheWriter >= U32At(rgb, 8)) {
        fStale = true;
        uint8_t rgbSnap[32];
        srcConds.pfnSnapshot(rgbSnap);
        int32_t ilangStored = static_cast<int32_t>(U32At(rgb, 52));
        uint32_t ibTgl = U32At(rgb, 12), ibDlex = U32At(rgb, 16);
        uint32_t hash = 0;
        char szStored[257];
        memcpy(szStored, rgb + 88, 256);
        szStored[256] = 0;
        // The cheap comparisons come first, so the whole file is hashed only when they all agree.
        bool fGood = U32At(rgb, 4) > verParseCacheOldest && ilangStored != -1 && ilangStored == pdoc->ilang &&
                     memcmp(rgb + 20, rgbSnap, 32) == 0 && pdoc->lang &&
                     memcmp(rgb + 56, pdoc->lang->rgTokSig, 32) == 0 && _stricmp(szStored, szSource) == 0 &&
                     FHashFile(fn, &hash) && hash == U32At(rgb, 344) && ibTgl < CbOfFn(fn) && ibDlex < CbOfFn(fn);
        Tgl* ptgl = nullptr;
        Dlex* pdlex = nullptr;
        if (fGood && ibTgl) {
            SeekFn(fn, ibTgl);
            fGood = TglRead(&ptgl, fn, pdoc);
        }
        if (fGood && ibDlex) {
            SeekFn(fn, ibDlex);
            fGood = FDlexLoad(&pdlex, fn, pdoc) != 0;
        }
        // The document is changed only after both sections have loaded, so a failure in the second
        // leaves its present list and lexer state in place.
        if (fGood) {
            if (ptgl) {
                FreeTgl(pdoc->tgl);
                pdoc->tgl = ptgl;
            }
            if (pdlex)
                DocSetDlex(pdoc, pdlex, false);
            fUsed = true;
            fStale = false;
        } else {
            FreeTgl(ptgl);
            FreeDlex(pdlex);
            ErcClear();
        }
    }
    if (fStale)
        MarkStale(pdoc);
    srcConds.pfnEnd();
    CloseFn(fn);
    return fUsed;
}
