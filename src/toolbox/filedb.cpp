// filedb.cpp: record files over the open-file table.
#include "toolbox/filedb.h"
#include "toolbox/heap.h"
#include "toolbox/stb.h"
#include <cstring>

namespace {

// PfdbOfOpenPath walks this list so that a second open of a path shares the descriptor;
// HfdbOpenCore links each new one in, and FreeFdb takes it out.
Fdb* pfdbFirst;   // the open record files, newest first

constexpr uint32_t cbMapMax = 419430400;     // 400 MB
constexpr uint32_t cbKeepFree = 629145600;   // 600 MB of address space left beside a mapping
constexpr uint32_t cbGrowMin = 65536;
constexpr uint32_t cbGrowMax = 20971520;

// The bytes are stored low first, one at a time, so the file layout depends on neither the
// machine's byte order nor the buffer's alignment. The live marker -3 becomes FD FF FF FF.
inline void PutW(uint8_t* pb, int ib, uint32_t w)
{
    pb[ib] = (uint8_t)w;
    pb[ib + 1] = (uint8_t)(w >> 8);
    pb[ib + 2] = (uint8_t)(w >> 16);
    pb[ib + 3] = (uint8_t)(w >> 24);
}

inline uint32_t GetW(const uint8_t* pb, int ib)
{
    // The upper bytes are widened to unsigned before the shift, since a byte of 0x80 or more
    // shifted left by 24 would run into the sign bit of an int.
    return pb[ib] | (uint32_t)pb[ib + 1] << 8 | (uint32_t)pb[ib + 2] << 16 | (uint32_t)pb[ib + 3] << 24;
}

// Also called with a record count, to get the end of that many records. With 776-byte records,
// record 3 starts at 512 + 3 * 776 = 2840. The 64-bit result lets callers compare before they
// narrow it.
inline uint64_t IbOfRec(const Fdb* p, int64_t rn) { return cbFdbHeader + (uint64_t)rn * p->cbRec; }

// The end of rn records: within 32-bit offsets or not.
inline bool FRecsFit(uint32_t cbRec, uint64_t cRec) { return cbFdbHeader + cRec * cbRec <= 0xFFFFFFFFull; }

// A range check alone: free slots pass too, so callers that need a live record must also look at
// its first word.
inline bool FValidRn(const Fdb* p, int32_t rn) { return rn >= 0 && rn < p->cRecAlloc; }

void Unlink(Fdb* p)
{
    // Walking the address of each link lets the head and the inner entries be removed the same
    // way. A descriptor that is not in the list changes nothing.
    for (Fdb** pp = &pfdbFirst; *pp; pp = &(*pp)->pfdbNext) {
        if (*pp == p) {
            *pp = p->pfdbNext;
            return;
        }
    }
}

// Does not close the file: the caller must have closed or deleted p->fn first, as the number is
// lost with the descriptor.
void FreeFdb(Fdb* p)
{
    Unlink(p);
    FreePv(p->pbScratch);
    FreePv(p);
}

void GetPath(const Fdb* p, char* sz) { GetFnPath(p->fn, sz); }

// Damage found in the header or the free list: reported as a wrong magic is, never written over.
void ReportCorrupt(const Fdb* p, const char* szPath)
{
    char sz[256];
    // A null path means the caller has only the descriptor, so the path is looked up from the open
    // file. HfdbOpenCore passes the path it was given.
    if (!szPath) {
        GetPath(p, sz);
        szPath = sz;
    }
    SetFileStatus(fsBadMagic);
    ErcSetCode(ERROR_FILE_CORRUPT, ercFileCorrupted, szPath);
    LogError("record file damaged: %s", szPath);
}

// Rewrites the whole 512-byte block from the fields in memory, which is how changed counts and the
// free head reach the file. Read-only files report success with nothing written, so callers need
// no separate case. Stamping also changes the version that VerOfHfdb returns.
bool FWriteHeader(Fdb* p, bool fStamp)
{
    if (p->fReadOnly)
        return true;
    if (fStamp)
        p->ver = VerProgram;
    uint8_t rgb[cbFdbHeader] = {};
    PutW(rgb, 0, p->magic);
    PutW(rgb, 4, p->ver);
    PutW(rgb, 8, (uint32_t)p->cRec);
    PutW(rgb, 12, (uint32_t)p->cRecAlloc);
    PutW(rgb, 16, (uint32_t)p->rnFree);
    PutW(rgb, 20, p->cbRec);
    PutW(rgb, 24, p->keepLength);
    PutW(rgb, 28, p->grf & grfFdbModified);
    SeekFn(p->fn, 0);
    return FWriteFn(p->fn, rgb, sizeof rgb) != 0;
}

// Every modification first makes sure the flag is on disk, so that a crash can be told.
bool FEnsureDirty(Fdb* p)
{
    if (p->grf & grfFdbModified)
        return true;
    p->grf |= grfFdbModified;
    return FWriteHeader(p, true) && FFlushFn(p->fn);
}

// Reads or writes cb bytes at ib. A read that would pass the file's end is a read error, not a
// seek that raises the recorded size.
bool FMoveAt(Fdb* p, uint64_t ib, void* pv, uint32_t cb, bool fWrite)
{
    if (!fWrite && ib + cb > CbOfFn(p->fn)) {
        char sz[256];
        GetPath(p, sz);
        ErcSetCode(ERROR_HANDLE_EOF, ercFileReadErrorFor, sz);
        SetFileStatus(fsReadError);
        return false;
    }
    SeekFn(p->fn, (uint32_t)ib);
    // A partial transfer counts as a failure. Narrowing ib is lossless because callers pass slots
    // inside the allocated range, or the one after it, which FRecsFit has bounded.
    return CbReadWriteFn(p->fn, pv, cb, fWrite) == (int)cb;
}

bool FReadFirstWord(Fdb* p, int32_t rn, uint32_t* pw)
{
    uint8_t rgb[4];
    if (!FMoveAt(p, IbOfRec(p, rn), rgb, 4, false))
        return false;
    *pw = GetW(rgb, 0);
    return true;
}

bool FWriteFirstWord(Fdb* p, int32_t rn, uint32_t w)
{
    uint8_t rgb[4];
    PutW(rgb, 0, w);
    return FMoveAt(p, IbOfRec(p, rn), rgb, 4, true);
}

bool FFnMapAllowed(Fn fn)
{
    FileInfo* pfi = PfiOfFn(fn);
    return pfi && (pfi->flags & ffiMapOK) && FFileMappingEnabled();
}

// The name field of a record: at most 255 bytes and never past the record's end.
void GetRecName(const Fdb* p, const void* pvRec, char* szName)
{
    // szName must hold 256 bytes. A 328-byte record gives a limit of 255, a 180-byte record 176,
    // and a 4-byte record 0, hence an empty name.
    size_t cchMax = p->cbRec - 4 < 255 ? p->cbRec - 4 : 255;
    const char* pch = (const char*)pvRec + 4;
    size_t cch = strnlen(pch, cchMax);
    memcpy(szName, pch, cch);
    szName[cch] = 0;
}

// Tells HfdbOpenOrCreate whether it may make a new file: notFound and notRecFile allow it, other
// forbids it.
enum class OpenFail { none, notFound, notRecFile, other };

Fdb* PfdbOfOpenPath(const char* szPath)
{
    Fn fn = FnFindOpen(szPath);
    if (fn < 0) {
        // A path that is not open yet is the normal case here, so the error left by the lookup is
        // dropped.
        ErcClear();
        return nullptr;
    }
    for (Fdb* p = pfdbFirst; p; p = p->pfdbNext)
        if (p->fn == fn)
            return p;
    // Reached when the path is in the open-file table but does not belong to a record file; the
    // caller then goes on to open it itself.
    return nullptr;
}

// Fields are copied into the descriptor after all checks have passed. The counts fit a signed
// 32-bit number because records have at least 4 bytes: FRecsFit then allows at most 1,073,741,695
// slots.
bool FCheckHeader(Fdb* p, const uint8_t* rgb, uint32_t cbRec)
{
    uint32_t cbStored = GetW(rgb, 20);
    uint32_t cLive = GetW(rgb, 8), cAlloc = GetW(rgb, 12);
    int32_t rnFree = (int32_t)GetW(rgb, 16);
    if (cbStored != cbRec || cLive > cAlloc || !FRecsFit(cbStored, cAlloc))
        return false;
    if (rnFree != rnFreeEnd && (rnFree < 0 || (uint32_t)rnFree >= cAlloc))
        return false;
    p->cRec = (int32_t)cLive;
    p->cRecAlloc = (int32_t)cAlloc;
    p->rnFree = rnFree;
    p->ver = GetW(rgb, 4);
    p->keepLength = GetW(rgb, 24);
    p->grf = GetW(rgb, 28) & grfFdbModified;
    return true;
}

Hfdb HfdbOpenCore(const char* szPath, uint32_t magic, bool fCreate, uint32_t cbRec, bool fReadOnly, OpenFail* pwhy)
{
    *pwhy = OpenFail::other;
    if (!fCreate) {
        if (Fdb* p = PfdbOfOpenPath(szPath)) {
            // The caller's buffers are sized by its cbRec, so sharing a descriptor with another
            // record size would make GetRec write past them. Read-only mode is not compared: the
            // first open decides it for all who share the handle.
            if (p->magic != magic || p->cbRec != cbRec) {
                SetFileStatus(fsBadMagic);
                return nullptr;
            }
            p->cRef++;
            *pwhy = OpenFail::none;
            return p;
        }
    }
    if (cbRec < 4 || !FRecsFit(cbRec, 1)) {
        ErcSetCode(ERROR_INVALID_PARAMETER, ercCannotOpenFile, szPath);
        return nullptr;
    }
    Fdb* p = (Fdb*)PvAlloc(sizeof(Fdb));
    if (!p)
        return nullptr;
    p->pbScratch = (uint8_t*)PvAlloc(cbRec);
    p->fn = fnNil;
    // Linked before the file is opened, so that each failure below can end in the same CloseFn and
    // FreeFdb path. The nil number set above marks that there is no file to close yet.
    p->pfdbNext = pfdbFirst;
    pfdbFirst = p;
    bool fOK = false;
    if (!p->pbScratch) {
    } else if (fCreate) {
        p->fn = OpenFn(szPath, true, false, false, true);
        if (p->fn >= 0) {
            SetFnViewWindowed(p->fn);   // every read copies the record
            p->rnFree = rnFreeEnd;
            p->cbRec = cbRec;
            p->magic = magic;
            // A new file starts out marked as modified and carries that mark on disk until a clean
            // close or SetHfdbDirty removes it.
            p->grf = grfFdbModified;
            p->ver = VerProgram;
            fOK = FWriteHeader(p, false) && FFlushFn(p->fn);
        }
    } else {
        uint32_t cbFile = CbOfFile(szPath);
        p->fn = OpenFn(szPath, false, fReadOnly, false, FMappableSize(cbFile));
        if (p->fn < 0) {
            if (GrfFileStatus() & fsOpenNotFound)
                *pwhy = OpenFail::notFound;
        } else {
            SetFnViewWindowed(p->fn);
            FileInfo* pfi = PfiOfFn(p->fn);
            p->fReadOnly = fReadOnly || (pfi->flags & ffiReadOnly) || pfi->fHandleReadOnly;
            p->magic = magic;
            p->cbRec = cbRec;
            uint8_t rgb[cbFdbHeader];
            SeekFn(p->fn, 0);
            // A file shorter than the header is not read at all: the 0 bytes lead to the
            // notRecFile branch, while a negative count stays a read error. The two must be kept
            // apart, as the first lets HfdbOpenOrCreate replace the file.
            int cb = CbOfFn(p->fn) >= cbFdbHeader ? CbReadWriteFn(p->fn, rgb, cbFdbHeader, false) : 0;
            if (cb < 0) {
                // a read error: the file may be fine, it is left alone
            } else if (cb < (int)cbFdbHeader || GetW(rgb, 0) != magic) {
                SetFileStatus(fsBadMagic);
                *pwhy = OpenFail::notRecFile;
            } else if (!FCheckHeader(p, rgb, cbRec)) {
                ReportCorrupt(p, szPath);
                *pwhy = OpenFail::notRecFile;
            } else {
                // Writing the header back at open makes a file that refuses writes fail here and
                // not at the first change. The version and the modified flag keep the values just
                // read, so an unclean close can still be seen by the caller.
                fOK = FWriteHeader(p, false) && (p->fReadOnly || FFlushFn(p->fn));
            }
        }
    }
    if (!fOK) {
        if (p->fn >= 0)
            CloseFn(p->fn);
        FreeFdb(p);
        return nullptr;
    }
    p->cRef = 1;
    *pwhy = OpenFail::none;
    return p;
}

} // namespace

bool FMappableSize(uint32_t cb)
{
    uint32_t cbAvail = CbAvailVirtual();
    // cb < cbAvail must be tested before the subtraction, which is unsigned: with 300 MB available
    // and a 350 MB file it would wrap to nearly 4 GB and pass. A 100 MB file needs more than 700
    // MB available.
    return cb <= cbMapMax && cb < cbAvail && cbAvail - cb > cbKeepFree;
}

// Counts descriptors, not references: a file opened twice through the same path counts once.
int CHfdbOpen()
{
    int c = 0;
    for (Fdb* p = pfdbFirst; p; p = p->pfdbNext)
        c++;
    return c;
}

// ---- Opening and closing ----

Hfdb HfdbOpen(const char* szPath, uint32_t magic, bool fCreate, uint32_t cbRec, bool fReadOnly)
{
    OpenFail why;
    return HfdbOpenCore(szPath, magic, fCreate, cbRec, fReadOnly, &why);
}

Hfdb HfdbOpenRW(const char* szPath, uint32_t magic, bool fCreate, uint32_t cbRec)
{
    return HfdbOpen(szPath, magic, fCreate, cbRec, false);
}

// Replacing a file loses its bytes: only a file that is missing or is no record file of this kind
// is replaced, and only once its bytes are safe in a backup.
Hfdb HfdbOpenOrCreate(const char* szPath, uint32_t magic, uint32_t cbRec, bool* pfCreated)
{
    *pfCreated = false;
    OpenFail why;
    Hfdb h = HfdbOpenCore(szPath, magic, false, cbRec, false, &why);
    // With why at other the file is left as it is; this covers a read error, a locked file, and a
    // path already open with another magic or record size.
    if (h || why == OpenFail::other)
        return h;
    if (why == OpenFail::notRecFile) {
        char szBackup[256];
        if (!BackupFileStamped(szPath, "Backup of ", szBackup))
            return nullptr;
        LogWarning("replacing a damaged record file %s; its bytes are in %s", szPath, szBackup);
    }
    // The failed first open left an error pending, which would otherwise outlive a successful
    // create.
    ErcClear();
    h = HfdbOpenCore(szPath, magic, true, cbRec, false, &why);
    if (h)
        *pfCreated = true;
    return h;
}

void CloseHfdb(Hfdb h)
{
    if (!h || --h->cRef > 0)
        return;
    if (h->grf & grfFdbModified) {
        // The data is flushed before the flag is cleared, so the header cannot claim a clean close
        // for records that never reached the disk. If the flush fails, the header is still
        // written, with the flag set.
        if (FFlushFn(h->fn))
            h->grf &= ~grfFdbModified;
        FWriteHeader(h, true);
    }
    TrimHfdb(h);
    CloseFn(h->fn);
    FreeFdb(h);
}

void CloseHfdbNoTrim(Hfdb h)
{
    if (!h || --h->cRef > 0)
        return;
    // The flag is written as it stands, so a file modified and closed this way stays marked as
    // modified on disk.
    FWriteHeader(h, false);
    CloseFn(h->fn);
    FreeFdb(h);
}

void DeleteHfdb(Hfdb h)
{
    if (!h || --h->cRef > 0)
        return;
    // A file someone else holds open is not deleted; our reference to it goes all the same.
    FileInfo* pfi = PfiOfFn(h->fn);
    // This count belongs to the open-file table, unlike h->cRef above: it also covers users that
    // opened the file without a record descriptor.
    if (pfi && pfi->cRef > 1) {
        LogError("DeleteHfdb: the file is in use: %s", pfi->szPath);
        CloseFn(h->fn);
    } else {
        DeleteOpenFile(h->fn);
    }
    FreeFdb(h);
}

// ---- Header ----

int32_t CRecOfHfdb(Hfdb h) { return h->cRec; }
VersionWord VerOfHfdb(Hfdb h) { return h->ver; }
bool FHfdbDirty(Hfdb h) { return (h->grf & grfFdbModified) != 0; }

int FWriteHfdbHeader(Hfdb h, bool fStamp) { return FWriteHeader(h, fStamp); }

void SetHfdbDirty(Hfdb h, bool fDirty)
{
    if (FHfdbDirty(h) == fDirty || h->fReadOnly)
        return;
    h->grf = fDirty ? h->grf | grfFdbModified : h->grf & ~grfFdbModified;
    // The mark must be on the disk before the first change is; the clean mark follows a flush of
    // the data, and if a crash loses it the next open only checks the file again.
    if (FWriteHeader(h, false)) {
        if (fDirty)
            FFlushFn(h->fn);
        else
            FWriteBackFn(h->fn);
    }
}

int FStampHfdbVersion(Hfdb h)
{
    if (h->fReadOnly)
        return 0;
    return FWriteHeader(h, true) && FFlushFn(h->fn);
}

int FCommitHfdb(Hfdb h)
{
    if (h->fReadOnly)
        return 1;
    bool fOK = FWriteHeader(h, FHfdbDirty(h));
    // The flush comes first in the expression so that it runs even when the header write failed.
    // The modified flag is left as it is.
    fOK = FFlushFn(h->fn) && fOK;
    TrimHfdb(h);
    return fOK;
}

int FCommitHfdbCopy(Hfdb h, const char* szPath)
{
    return FCommitHfdb(h) && FCopyFnToPath(h->fn, szPath);
}

// Cuts off the growth that RnAddRec and FReserveRecs leave past the last allocated slot. Space
// reserved but not yet used is therefore lost at the next commit or trimming close, unless
// keepLength is nonzero.
void TrimHfdb(Hfdb h)
{
    uint64_t cbUsed = IbOfRec(h, h->cRecAlloc);
    if (h->keepLength == 0 && !h->fReadOnly && cbUsed < CbOfFn(h->fn))
        FSetSizeFn(h->fn, (uint32_t)cbUsed);
}

// ---- Records ----

int GetRec(Hfdb h, int32_t rn, void* pvRec)
{
    if (!FValidRn(h, rn))
        return 0;
    if (FMoveAt(h, IbOfRec(h, rn), pvRec, h->cbRec, false))
        return 1;
    char sz[256];
    GetPath(h, sz);
    memset(pvRec, 0, h->cbRec);
    // FMoveAt may already have set a more exact error, such as end of file; the general one is a
    // fallback.
    if (!FErcPending())
        ErcSetCode(ERROR_READ_FAULT, ercFileReadErrorFor, sz);
    LogError("GetRec file read error, rn=%d, file=%s", rn, sz);
    return 0;
}

bool FGetLiveRec(Hfdb h, int32_t rn, void* pvRec)
{
    return FValidRn(h, rn) && GetRec(h, rn, pvRec) && GetW((const uint8_t*)pvRec, 0) == wRecLive;
}

const void* PGetRec(Hfdb h, int32_t rn)
{
    if (!FValidRn(h, rn))
        return nullptr;
    uint32_t cbGot = 0;
    // The result may point into pbScratch, so a second PGetRec on the same handle can overwrite
    // the first one's bytes. Free slots are returned as well.
    const void* pv = PvReadAtFn(h->fn, (uint32_t)IbOfRec(h, rn), h->pbScratch, h->cbRec, &cbGot);
    if (pv && cbGot >= h->cbRec)
        return pv;
    char sz[256];
    GetPath(h, sz);
    ERC_RAISE(ercFileRead);
    LogError("PGetRec file read error, rn=%d, file=%s", rn, sz);
    return nullptr;
}

int32_t RnNextRec(Hfdb h, int32_t rn, void* pvRec, PfnRecFilter pfn)
{
    // Any start below -1 begins at record 0, and -1 does too; 5 goes on with 6. A read error ends
    // the scan just like the end of the file, so callers that must tell them apart have to look at
    // the pending error.
    for (rn = rn < -1 ? 0 : rn + 1; rn < h->cRecAlloc; rn++) {
        if (!GetRec(h, rn, pvRec))
            return rnNil;
        if (GetW((const uint8_t*)pvRec, 0) == wRecLive && (!pfn || pfn(h, rn, pvRec)))
            return rn;
    }
    return rnNil;
}

int32_t RnFindRecByName(Hfdb h, void* pvRec, const char* szName, PfnRecFilter pfn)
{
    size_t cchName = strlen(szName);
    char sz[256];
    for (int32_t rn = RnNextRec(h, -1, pvRec, pfn); rn >= 0; rn = RnNextRec(h, rn, pvRec, pfn)) {
        GetRecName(h, pvRec, sz);
        // The lengths are compared first because the second test looks at cchName characters only:
        // "Main" would otherwise match "Mainland". A name longer than 255 bytes finds nothing, as
        // stored names are cut there.
        if (strlen(sz) == cchName && FEqualRgchNoCase(sz, szName, (int)cchName))
            return rn;
    }
    return rnNil;
}

void FillStbWithRecNames(HeapBlock* hstb, Hfdb h, void* pvRec, int32_t rnFirst, PfnRecFilter pfn)
{
    char sz[256];
    for (int32_t rn = RnNextRec(h, rnFirst - 1, pvRec, pfn); rn >= 0; rn = RnNextRec(h, rn, pvRec, pfn)) {
        GetRecName(h, pvRec, sz);
        if (!FAppendSzToStb(hstb, sz, rn))
            return;
    }
}

// Picks a slot, checks it, marks the file, grows it if needed, and then updates the counts and
// writes the record. The checks come before the first write, so a refused add leaves the file
// alone. The new counts stay in memory until the next header write.
int32_t RnAddRec(Hfdb h, void* pvRec)
{
    if (h->fReadOnly) {
        char sz[256];
        GetPath(h, sz);
        ErcSetCode(ERROR_ACCESS_DENIED, ercFileWriteErrorFor, sz);
        return rnNil;
    }
    int32_t rn;
    int32_t rnFreeNext = rnFreeEnd;
    bool fFromEnd = h->rnFree == rnFreeEnd;
    if (fFromEnd) {
        if ((uint32_t)h->cRecAlloc >= cRecFdbMax || !FRecsFit(h->cbRec, (uint64_t)h->cRecAlloc + 1)) {
            ERC_RAISE(ercFileTooLarge);
            return rnNil;
        }
        rn = h->cRecAlloc;
        // A file shorter than its allocated records (a damaged count, or a crash between the
        // header and the records) would grow by the whole gap: it is rebuilt first.
        if (IbOfRec(h, rn) > CbOfFn(h->fn)) {
            ReportCorrupt(h, nullptr);
            return rnNil;
        }
    } else {
        // A link that leaves the allocated records would write outside them; a live record met
        // on the list (its first word is no link) would be handed out twice.
        rn = h->rnFree;
        uint32_t w;
        if (!FValidRn(h, rn) || !FReadFirstWord(h, rn, &w))
            return rnNil;
        rnFreeNext = (int32_t)w;
        // A longer loop is caught a few adds later. With 4 -> 9 -> 4, two adds take 4 and 9 and
        // make them live; the third finds -3 in slot 4, which is neither the end mark nor a valid
        // number.
        if (rnFreeNext == rn || (rnFreeNext != rnFreeEnd && !FValidRn(h, rnFreeNext))) {
            ReportCorrupt(h, nullptr);
            return rnNil;
        }
    }
    // A free list that still has an entry while every slot counts as live is a contradiction;
    // going on would raise the live count above the allocated one, which FCheckHeader rejects at
    // the next open.
    if (h->cRec >= h->cRecAlloc && !fFromEnd) {
        ReportCorrupt(h, nullptr);
        return rnNil;
    }
    if (!FEnsureDirty(h))
        return rnNil;
    uint64_t ibEnd = IbOfRec(h, (int64_t)rn + 1);
    if (fFromEnd && FFnMapAllowed(h->fn) && ibEnd >= CbOfFn(h->fn)) {
        uint64_t cb = CbOfFn(h->fn);
        uint64_t cbGrow = cb + h->cbRec;
        // A mapped file about doubles, within limits, so that not every add has to remap it. With
        // 776-byte records, a 512-byte file grows by 65,536 bytes to 66,048, and a 1,000,000-byte
        // file to 2,000,776.
        cbGrow = cbGrow < cbGrowMin ? cbGrowMin : cbGrow > cbGrowMax ? cbGrowMax : cbGrow;
        uint64_t cbNew = cb + cbGrow;
        // Happens only for records larger than cbGrowMax, where the capped growth is less than one
        // record.
        if (cbNew < ibEnd)
            cbNew = ibEnd;
        if (cbNew > 0xFFFFFFFFull)
            cbNew = 0xFFFFFFFFull;
        if (FMappableSize((uint32_t)cbNew)) {
            if (!FRemapFnSize(h->fn, (uint32_t)cbNew))
                return rnNil;
        } else {
            // Past the mapping limit the file goes on without a mapping, and the write below
            // extends it.
            SetFnMapAllowed(h->fn, false);
        }
    }
    if (fFromEnd)
        h->cRecAlloc++;
    else
        h->rnFree = rnFreeNext;
    h->cRec++;
    PutW((uint8_t*)pvRec, 0, wRecLive);
    if (FMoveAt(h, IbOfRec(h, rn), pvRec, h->cbRec, true))
        return rn;
    // The slot goes back on the free list (one taken from the end stays allocated), unless its
    // link cannot be written either: a slot from the end is then given up, so that the list
    // never names a record whose first word is unknown.
    h->cRec--;
    // For a slot from the list this restores the old state: if 7 was the head and linked to 3,
    // rnFree is now 3, so 3 is written into slot 7 and 7 becomes the head again.
    if (FWriteFirstWord(h, rn, (uint32_t)h->rnFree))
        h->rnFree = rn;
    else if (fFromEnd)
        h->cRecAlloc--;
    else
        h->rnFree = rn;
    return rnNil;
}

int FPutRec(Hfdb h, int32_t rn, void* pvRec)
{
    if (h->fReadOnly || !FValidRn(h, rn))
        return 0;
    uint32_t w;
    // Overwriting a free slot would destroy its link and leave the list pointing at a live record,
    // so the marker on disk is checked, not the caller's buffer.
    if (!FReadFirstWord(h, rn, &w) || w != wRecLive)
        return 0;
    if (!FEnsureDirty(h))
        return 0;
    PutW((uint8_t*)pvRec, 0, wRecLive);
    return FMoveAt(h, IbOfRec(h, rn), pvRec, h->cbRec, true);
}

int DeleteRec(Hfdb h, int32_t rn)
{
    if (h->fReadOnly || !FValidRn(h, rn) || h->cRec <= 0)
        return 0;
    uint32_t w;
    if (!FReadFirstWord(h, rn, &w) || w != wRecLive)
        return 0;   // freeing a free record would put it on the list twice
    // The link is written before the head moves, so a failed write leaves the list in memory
    // unchanged. With head 4, deleting 9 writes 4 into slot 9 and makes 9 the head; the next add
    // reuses 9. The other bytes of the record stay in the file.
    if (!FEnsureDirty(h) || !FWriteFirstWord(h, rn, (uint32_t)h->rnFree))
        return 0;
    h->cRec--;
    h->rnFree = rn;
    return 1;
}

int FReserveRecs(Hfdb h, uint32_t cRec)
{
    if (cRec <= (uint32_t)h->cRecAlloc)
        return 1;
    if (h->fReadOnly || !FRecsFit(h->cbRec, cRec)) {
        ERC_RAISE(ercFileTooLarge);
        return 0;
    }
    uint32_t cbWanted = (uint32_t)IbOfRec(h, cRec);
    if (cbWanted <= CbOfFn(h->fn))
        return 1;
    // When the wanted size cannot be mapped, mapping is switched off for this file and its size is
    // set directly.
    if (FFnMapAllowed(h->fn) && FMappableSize(cbWanted))
        return FRemapFnSize(h->fn, cbWanted);
    SetFnMapAllowed(h->fn, false);
    return FSetSizeFn(h->fn, cbWanted);
}

int FResetHfdb(Hfdb h, uint32_t cbRec)
{
    if (h->fReadOnly || (cbRec && (cbRec < 4 || !FRecsFit(cbRec, 1))))
        return 0;
    if (cbRec && cbRec != h->cbRec) {
        // The new scratch buffer is allocated before the old one is freed, so running out of
        // memory leaves the handle as it was.
        uint8_t* pb = (uint8_t*)PvAlloc(cbRec);
        if (!pb)
            return 0;
        FreePv(h->pbScratch);
        h->pbScratch = pb;
        h->cbRec = cbRec;
    }
    h->rnFree = rnFreeEnd;
    h->cRec = h->cRecAlloc = 0;
    h->keepLength = 0;
    h->grf |= grfFdbModified;
    h->ver = VerProgram;
    if (!FSetSizeFn(h->fn, 0))
        return 0;
    return FWriteHeader(h, true) && FFlushFn(h->fn);
}

int FRebuildFreeList(Hfdb h, PfnRecProgress pfn)
{
    if (h->fReadOnly)
        return 0;
    int32_t cAlloc = h->cRecAlloc;
    uint32_t cb = CbOfFn(h->fn);
    // Division drops a partial last record: a 2000-byte file with 328-byte records holds (2000 -
    // 512) / 328 = 4.
    if (IbOfRec(h, cAlloc) > cb)
        cAlloc = cb > cbFdbHeader ? (int32_t)((cb - cbFdbHeader) / h->cbRec) : 0;
    SetFnReadAhead(h->fn, true);
    int32_t cLive = 0, rnFree = rnFreeEnd;
    bool fOK = true;
    // Going upward, each free slot is linked to the one found before it. If 2 and 5 are free, slot
    // 2 gets -2, slot 5 gets 2, and the head ends as 5. Failures leave through fOK, not a return,
    // so that read-ahead is switched off again below.
    for (int32_t rn = 0; rn < cAlloc && fOK; rn++) {
        // Progress is reported after every hundredth record (99, 199, ...) and once more with the
        // final count, where it can still cancel.
        if (rn % 100 == 99 && pfn && pfn(rn)) {
            fOK = false;
            break;
        }
        uint32_t w;
        if (!FReadFirstWord(h, rn, &w)) {
            fOK = false;
        } else if (w == wRecLive) {
            cLive++;
        } else if (!FWriteFirstWord(h, rn, (uint32_t)rnFree)) {
            fOK = false;
        } else {
            rnFree = rn;
        }
    }
    if (fOK && pfn && pfn(cAlloc))
        fOK = false;
    SetFnReadAhead(h->fn, false);
    if (!fOK)
        return 0;
    h->cRecAlloc = cAlloc;
    h->cRec = cLive;
    h->rnFree = rnFree;
    // A file already marked gets no header write here; its new counts go out with the next one.
    return FEnsureDirty(h) ? 1 : 0;
}
