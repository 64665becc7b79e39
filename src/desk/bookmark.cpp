// bookmark.cpp: the program-wide bookmark model. A bookmark inside a parsed symbol keeps the
// symbol's key and its line offset from the symbol's first line, so that re-parses and edits
// elsewhere bring it back to the same place in its function.
#include "desk/bookmark.h"
#include "display/sw.h"
#include "doc/doc.h"
#include "doc/sel.h"
#include "project/project.h"
#include "project/projdb.h"
#include "project/projfile.h"
#include "shell/dta.h"
#include "symbols/cmdtag.h"
#include "symbols/sad.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagdoc.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "symbols/ttm.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <windows.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

// Holds the bookmarks in one growable array and works to keep them on their text while files
// change. A record with a symbol key stores its line as an offset from the symbol's first line:
// ResolveSymbol makes the key from the line, and Resync finds the line again from the key. The
// document layer binds and unbinds records as files open and close, shifts lines on edits and asks
// for a quiet Resync. Records are plain memory owning heap strings, so moving one hands over its
// strings. Adding, replacing and deleting repaint windows through Notify; a load does so once, in
// EndLoad.
BookmarkList* pbmlProgram = nullptr;

namespace {

// Flags for FTagRefLookup, chosen by Resync's fQuiet; the quiet set is the loud one with the bit
// 0x100 added.
constexpr uint32_t grfResyncQuiet = 10625;
constexpr uint32_t grfResyncLoud = 10369;

// ---- Symbol keys: int32 n, n int32 instance numbers, the qualified name ----

int32_t CKeyInst(const void* key) { return *static_cast<const int32_t*>(key); }
const int32_t* RgKeyInst(const void* key) { return static_cast<const int32_t*>(key) + 1; }
// The name starts right after the last instance number, so it is found from the count: with n = 2
// it begins 12 bytes in.
const char* SzKeyName(const void* key) { return reinterpret_cast<const char*>(RgKeyInst(key) + CKeyInst(key)); }

// Builds a key as one heap block, released with a single FreePv. Two instance numbers and a 3-byte
// name take 4 + 8 + 3 + 1 = 16 bytes. Null when memory runs out.
void* PvKeyMake(int32_t cInst, const int32_t* rgInst, const char* szName)
{
    if (cInst < 0)
        cInst = 0;
    // FKeySad copies a key's levels without a check of its own, so the limit has to be kept here.
    if (cInst > cLevelsMax)
        cInst = cLevelsMax;
    size_t cch = strlen(szName);
    auto* pn = static_cast<int32_t*>(PvAlloc(static_cast<uint32_t>(4 + 4 * cInst + cch + 1)));
    if (!pn)
        return nullptr;
    pn[0] = cInst;
    for (int i = 0; i < cInst; ++i)
        pn[1 + i] = rgInst[i];
    memcpy(pn + 1 + cInst, szName, cch + 1);
    return pn;
}

void* PvKeyFromSad(const Sad* psad)
{
    int32_t rg[cLevelsMax];
    int c = static_cast<int>(psad->cLevels > cLevelsMax ? cLevelsMax : psad->cLevels);
    for (int i = 0; i < c; ++i)
        rg[i] = psad->rgInstance[i];
    return PvKeyMake(c, rg, psad->szName);
}

void* PvKeyDup(const void* key)
{
    if (!key)
        return nullptr;
    return PvKeyMake(CKeyInst(key), RgKeyInst(key), SzKeyName(key));
}

// Heap copy of at most 255 bytes, cut on a whole UTF-8 character.
char* SzDupCut(const char* sz)
{
    if (!sz)
        sz = "";
    int cb = 0;
    while (sz[cb]) {
        // The whole character is counted before it is taken: a two-byte one after 254 bytes would
        // make 256, so the copy ends at 254.
        int cbCh = CbUtf8Char(sz + cb);
        if (cb + cbCh > cchBookmarkTextMax)
            break;
        cb += cbCh;
    }
    return SzDupRgch(sz, cb);
}

bool FReplaceSz(char** psz, const char* sz)
{
    // The copy is made before the old string goes, so a failure leaves the field as it was, and sz
    // may even be that old string.
    char* szNew = SzDup(sz ? sz : "");
    if (!szNew)
        return false;
    FreePv(*psz);
    *psz = szNew;
    return true;
}

Doc* PdocOfFile(const char* szPath) { return szPath && szPath[0] ? PdocFromPath(szPath) : nullptr; }

// Lines [ln, ln - delta) deleted, or -delta... : where a line stands after the change. A line
// inside a deleted range goes to the deletion line, never above it onto unrelated text.
int32_t LnShifted(int32_t lnMark, int32_t ln, int32_t delta)
{
    if (lnMark < ln)
        return lnMark;
    // A mark on the insertion line itself moves down with its text; near INT32_MAX the result is
    // held there instead of overflowing.
    if (delta >= 0)
        return lnMark > INT32_MAX - delta ? INT32_MAX : lnMark + delta;
    int64_t lnAfter = int64_t{ln} - delta;   // first line after the deleted ones
    if (lnMark < lnAfter)
        return ln;
    return lnMark + delta;
}

// Takes 64 bits so that callers can add a line and an offset without wrapping. lnMax must be 0 or
// more.
int32_t ClampLn(int64_t ln, int32_t lnMax)
{
    if (ln < 0)
        return 0;
    return ln > lnMax ? lnMax : static_cast<int32_t>(ln);
}

// A decimal attribute; missing, foreign or negative texts read 0.
int32_t NonNegAttr(const XmlNode* p, const char* szName)
{
    int32_t n = 0;
    if (!p->FGetAttrInt(szName, &n) || n < 0)
        return 0;
    return n;
}

}  // namespace

// Parses instance numbers joined by dots into rgInst, which needs room for cLevelsMax entries, and
// returns their count, at least 1. "3.300.-2" gives 3, 255 and 0; null or empty text gives a
// single 0, and levels past cLevelsMax are dropped.
int CInstancesFromSz(const char* sz, int32_t* rgInst)
{
    if (!sz || !*sz) {
        rgInst[0] = 0;
        return 1;
    }
    int c = 0;
    const char* pch = sz;
    while (c < cLevelsMax) {
        int64_t n = 0;
        bool fNeg = *pch == '-';
        if (fNeg)
            ++pch;
        while (*pch >= '0' && *pch <= '9') {
            // Further digits are skipped without being added, so a number of any length cannot
            // overflow n.
            if (n < 1000000)
                n = n * 10 + (*pch - '0');
            ++pch;
        }
        // 255 is the most that FKeySad's cast to a byte can carry.
        rgInst[c++] = fNeg ? 0 : static_cast<int32_t>(n > 255 ? 255 : n);
        while (*pch && *pch != '.')
            ++pch;
        if (*pch != '.')
            break;
        ++pch;
    }
    return c;
}

// ---- Records ----

void BookmarkRec::Init()
{
    // Earlier pointers are overwritten, not freed, so call this on a record that owns nothing. A
    // failed allocation shows only as a null name, comment or file, which callers test.
    memset(this, 0, sizeof(*this));
    name = SzDup("");
    comment = SzDup("");
    file = SzDup("");
    // -1 means that no symbol type is known; in synced it means that no document state has been
    // seen yet.
    symType = -1;
    synced = -1;
}

void BookmarkRec::Free()
{
    FreePv(name);
    FreePv(comment);
    FreePv(file);
    FreePv(ftpDir);
    FreePv(ftpSite);
    FreePv(key);
    // Zeroed so that a second Free finds nothing to release. The record needs Init before it is
    // used again, since symType and synced now read 0 and not -1.
    memset(this, 0, sizeof(*this));
}

bool BookmarkRec::FCopy(const BookmarkRec* psrc)
{
    Free();
    *this = *psrc;
    // After the plain assignment the pointers still belong to psrc. Each one is replaced by a copy
    // or null before the function can return, so the Free on failure does not touch psrc's
    // strings. The doc pointer stays shared.
    name = SzDup(psrc->name ? psrc->name : "");
    comment = SzDup(psrc->comment ? psrc->comment : "");
    file = SzDup(psrc->file ? psrc->file : "");
    ftpSite = psrc->ftpSite ? SzDup(psrc->ftpSite) : nullptr;
    ftpDir = psrc->ftpDir ? SzDup(psrc->ftpDir) : nullptr;
    key = PvKeyDup(psrc->key);
    bool fOk = name && comment && file && (!psrc->ftpSite || ftpSite) && (!psrc->ftpDir || ftpDir) &&
               (!psrc->key || key);
    if (!fOk)
        Free();
    return fOk;
}

bool BookmarkRec::FSetName(const char* sz) { return FReplaceSz(&name, sz); }
bool BookmarkRec::FSetComment(const char* sz) { return FReplaceSz(&comment, sz); }
bool BookmarkRec::FSetFile(const char* sz) { return FReplaceSz(&file, sz); }

void BookmarkRec::DropKey()
{
    FreePv(key);
    key = nullptr;
    lineOffset = 0;
    symFirst = symEnd = 0;
    symType = -1;
}

// Rebuilds a Sad from the key and the file path. It is cleared first, so without a key psad comes
// back empty along with false.
bool BookmarkRec::FKeySad(Sad* psad) const
{
    ClearSad(psad);
    if (!key)
        return false;
    int32_t c = CKeyInst(key);
    psad->cLevels = static_cast<uint32_t>(c);
    for (int i = 0; i < c; ++i)
        psad->rgInstance[i] = static_cast<uint8_t>(RgKeyInst(key)[i]);
    snprintf(psad->szName, sizeof(psad->szName), "%s", SzKeyName(key));
    snprintf(psad->szPath, sizeof(psad->szPath), "%s", file ? file : "");
    return true;
}

bool BookmarkRec::ResolveSymbol()
{
    doc = PdocOfFile(file);
    Tgl* ptgl = nullptr;
    int i = -1;
    if (doc && FFindSymbolAtLine(doc, line, &ptgl, &i) && ptgl && i >= 0) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (pe->tt != ttParseError) {
            Sad sad;
            ClearSad(&sad);
            SetSadFromTgle(ptgl, i, &sad);
            if (void* keyNew = PvKeyFromSad(&sad)) {
                FreePv(key);
                key = keyNew;
                symFirst = pe->lnFirst;
                symEnd = pe->lnFirst + pe->cln;
                symType = pe->tt;
                lineOffset = line - symFirst;
                synced = doc->changeCount;
                return true;
            }
        }
    }
    bool fHad = key != nullptr;
    // A file that is not open ends here too and loses its key, which is why Resync returns before
    // calling this for a closed file that has one.
    DropKey();
    return fHad;
}

void BookmarkRec::SetSymbolFromLoc(const TagLoc* ploc)
{
    // The caller must have set the new line already: the offset is taken from it, so a clamped
    // line gets an offset that fits.
    lineOffset = line - ploc->info.lnFirst;
    symType = ploc->info.tt;
    if (void* keyNew = PvKeyFromSad(&ploc->info.sad)) {
        FreePv(key);
        key = keyNew;
    }
    symFirst = ploc->info.lnFirst;
    symEnd = ploc->info.lnFirst + ploc->info.cln;
    // When both paths name the same file, the bookmark keeps its own spelling.
    if (ploc->info.sad.szPath[0] && !FSameFile(ploc->info.sad.szPath, file))
        FSetFile(ploc->info.sad.szPath);
}

bool BookmarkRec::FInitFromSel(const Sel* psel, const char* szComment)
{
    Init();
    if (!name || !comment || !file || !FSetComment(szComment)) {
        Free();
        return false;
    }
    // Without a selection or document the bookmark has a comment but no file, and that still
    // counts as success.
    if (!psel || !psel->doc)
        return true;
    char szPath[256];
    GetDocPath(psel->doc, szPath);
    if (!FSetFile(szPath)) {
        Free();
        return false;
    }
    line = psel->lnFirst < 0 ? 0 : psel->lnFirst;
    column = psel->ichFirst < 0 ? 0 : psel->ichFirst;
    if (psel->doc->ftpSite) {
        ftpSite = SzDup(psel->doc->ftpSite);
        ftpDir = SzDup(psel->doc->ftpRemotePath ? psel->doc->ftpRemotePath : "");
        if (!ftpSite || !ftpDir) {
            Free();
            return false;
        }
    }
    // The symbol is looked up from file and line, so both have to be set by now; finding none is
    // not a failure.
    ResolveSymbol();
    return true;
}

// With the document open, its own list says where the symbol stands now; a closed file goes
// through the project's records. Either way the line is the symbol's first line plus the offset.
bool BookmarkRec::Resync(bool fQuiet)
{
    doc = PdocOfFile(file);
    if (!key)
        return ResolveSymbol();
    // synced holds the document's change count at the last finished check, so an unchanged
    // document costs no lookup.
    if (doc && doc->changeCount == synced)
        return false;
    bool fTaken = false, fChanged = false;
    Sad sad;
    FKeySad(&sad);
    if (doc) {
        Tgl* ptgl = nullptr;
        int i = -1;
        if (doc->tgl && FTglResolveSad(doc->tgl, &sad, false, fQuiet, true, &ptgl, &i) && ptgl && i >= 0) {
            const Tgle* pe = PtgleAt(ptgl, i);
            // A symbol of another type is not taken, unless the bookmark's type is unknown.
            if (symType < 0 || pe->tt == symType) {
                int32_t lnNew = ClampLn(int64_t{pe->lnFirst} + lineOffset, doc->cln > 0 ? doc->cln - 1 : 0);
                fChanged = lnNew != line;
                line = lnNew;
                symFirst = pe->lnFirst;
                symEnd = pe->lnFirst + pe->cln;
                lineOffset = line - symFirst;
                fTaken = true;
            }
        }
    } else {
        Ttm ttm;
        TtmClear(&ttm);
        TtmAdd(&ttm, symType);
        TagRef ref;
        InitTagRef(&ref, sad.szName, 0, 0, nullptr, 0, LangIdOfFile(file), &ttm, &ttm);
        snprintf(ref.szPath, sizeof(ref.szPath), "%s", file);
        Tll* ptll = nullptr;
        if (FTagRefLookup(&ref, fQuiet ? grfResyncQuiet : grfResyncLoud, &ptll) && CTll(ptll) > 0) {
            // Only the bookmark's own file: a namesake elsewhere, perhaps in another project,
            // is unrelated text.
            TagLoc* ploc = nullptr;
            for (int i = 0; i < CTll(ptll) && !ploc; ++i) {
                const char* szLoc = PlocAt(ptll, i)->info.sad.szPath;
                if (FEqualSzNoCase(szLoc, file) || FSameFile(szLoc, file))
                    ploc = PlocAt(ptll, i);
            }
            if (ploc && FTagLocSyncDoc(ploc, fQuiet)) {
                Doc* pdocLoc = ploc->doc;
                int32_t lnMax = pdocLoc && pdocLoc->cln > 0 ? pdocLoc->cln - 1 : INT32_MAX;
                int32_t lnNew = ClampLn(int64_t{ploc->info.lnFirst} + lineOffset, lnMax);
                fChanged = lnNew != line || !FEqualSzNoCase(ploc->info.sad.szPath, file);
                line = lnNew;
                SetSymbolFromLoc(ploc);
                fTaken = true;
            }
        }
        // ploc points into this list, so what is wanted from it has been taken before. The
        // document is looked up again because it was null on this path and the lookup may have
        // changed that.
        FreeTll(ptll);
        doc = PdocOfFile(file);
    }
    bool fInterrupted = FCheckInterruptIf(fQuiet);
    // After an interrupted check the old count stays, so that the next call tries again.
    if (!fInterrupted)
        synced = doc ? doc->changeCount : -1;
    if (fTaken)
        return fChanged;
    // A lookup given up for pending input says nothing about the symbol: the key stays.
    if (fInterrupted)
        return false;
    // A closed file's symbols cannot be seen: the key stays for when it opens.
    if (!doc)
        return false;
    // The document is open but its symbol was not found: bind to whatever symbol now surrounds the
    // line, or to none.
    return ResolveSymbol();
}

void BookmarkRec::ToTagLoc(TagLoc* ploc)
{
    // Comes first, so that the location is built from where the symbol stands now.
    Resync(false);
    ClearTagLoc(ploc);
    // A remote file belongs to no project here: -1 leaves both the project id and the file record
    // at -1.
    int32_t iproj = ftpSite ? -1 : iprojCurrent;
    if (key) {
        FKeySad(&ploc->info.sad);
        ploc->info.tt = ttReferencePseudo;
        ploc->info.lnFirst = line - lineOffset;
        ploc->info.cln = lineOffset;
        ploc->info.depth = static_cast<uint8_t>(CKeyInst(key) > 0 ? CKeyInst(key) - 1 : 0);
    } else {
        TagLocFromFile(ploc, file, iproj, false);
        ploc->info.lnFirst = line;
        ploc->info.cln = 0;
    }
    snprintf(ploc->info.sad.szPath, sizeof(ploc->info.sad.szPath), "%s", file);
    ploc->info.lnName = line;
    ploc->info.ichFirst = ploc->info.ichName = column;
    ploc->info.lnLast = line;
    ploc->info.ichLast = column;
    ploc->doc = PdocOfFile(file);
    // The location names its project by the list's id, not by the open slot.
    ploc->info.sad.projectId = iproj >= 0 ? ProjIdOf(iproj) : -1;
    ploc->info.sad.rnFile = iproj >= 0 ? RnProjFile(iproj, file) : -1;
}

// A remote file that is not open needs its FTP site, which this build does not connect to.
bool BookmarkRec::Jump()
{
    if (ftpSite && !PdocOfFile(file))
        return false;
    TagLoc loc;
    ToTagLoc(&loc);
    return TagLocJump(&loc) == 0;
}

// ---- The model ----

BookmarkList* BookmarkList::New()
{
    // The list lives in PvAlloc memory and no constructor runs, so it is ended with its own Free,
    // not with delete.
    auto* pbml = static_cast<BookmarkList*>(PvAlloc(sizeof(BookmarkList)));
    if (!pbml)
        return nullptr;
    pbml->rgRec = static_cast<BookmarkRec*>(PvAlloc(100 * sizeof(BookmarkRec)));
    if (!pbml->rgRec) {
        FreePv(pbml);
        return nullptr;
    }
    pbml->cRecMax = 100;
    return pbml;
}

void BookmarkList::Free()
{
    Clear();
    FreePv(rgRec);
    // The pointer is dead after this, so the caller must drop it, as BookmarksShutdown does.
    FreePv(this);
}

void BookmarkList::Clear()
{
    // Keeps the array and its capacity for reuse and tells no window; that is left to callers such
    // as DeleteAll.
    for (int i = 0; i < cRec; ++i)
        rgRec[i].Free();
    cRec = 0;
}

void BookmarkList::DeleteAll()
{
    Clear();
    Notify(nullptr, 0, INT32_MAX - 1);
}

BookmarkRec* BookmarkList::FindByName(const char* szName) const
{
    // The result points into rgRec. Adding may move the array and removing shifts records, so it
    // holds only until the list next changes.
    for (int i = 0; i < cRec; ++i)
        if (FEqualSzNoCase(rgRec[i].name, szName))
            return &rgRec[i];
    return nullptr;
}

BookmarkRec* BookmarkList::FindAtLine(Doc* pdoc, int32_t ln) const
{
    // Bookmarks of closed files have a null doc, so a null pdoc would match them.
    if (!pdoc)
        return nullptr;
    for (int i = 0; i < cRec; ++i)
        if (rgRec[i].doc == pdoc && rgRec[i].line == ln)
            return &rgRec[i];
    return nullptr;
}

BookmarkRec* BookmarkList::FindByFileLine(const char* szPath, int32_t ln) const
{
    // Compares the stored path text, so unlike FindAtLine it also finds bookmarks whose file is
    // closed.
    for (int i = 0; i < cRec; ++i)
        if (rgRec[i].line == ln && FEqualSzNoCase(rgRec[i].file, szPath))
            return &rgRec[i];
    return nullptr;
}

bool BookmarkList::FAnyInDoc(Doc* pdoc) const
{
    if (!pdoc)
        return false;
    for (int i = 0; i < cRec; ++i)
        if (rgRec[i].doc == pdoc)
            return true;
    return false;
}

void BookmarkList::Notify(Doc* pdoc, int32_t lnFirst, int32_t lnLast)
{
    // Several callers raise cChange themselves as well, so one operation can count twice: compare
    // it for difference, not for the number of changes.
    ++cChange;
    SwInvalidateDocLines(pdoc, lnFirst, lnLast);
    if (pdoc)
        SwRelayoutDoc(pdoc);
    else
        SwRelayoutAll();
}

// The time part reversed puts its fast-changing seconds first, so names differ early.
bool BookmarkList::FMakeName(char* szOut) const
{
    // Up to 100 names are tried against the list, and giving up leaves an empty one. szOut needs
    // 32 bytes; a name has 8 + 14 = 22 characters.
    for (int iTry = 0; iTry < 100; ++iTry) {
        SYSTEMTIME st;
        GetSystemTime(&st);
        char szTime[32];
        snprintf(szTime, sizeof(szTime), "%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                 st.wMinute, st.wSecond);
        int cch = static_cast<int>(strlen(szTime));
        for (int i = 0; i < cch / 2; ++i) {
            // Swaps from both ends: digits ending in 120005 start with 500021 afterwards.
            char ch = szTime[i];
            szTime[i] = szTime[cch - 1 - i];
            szTime[cch - 1 - i] = ch;
        }
        // The remainder fits in eight digits, so the first part has a fixed width.
        uint32_t n = (GetTickCount() + static_cast<uint32_t>(RandomUpTo(0x3FFFFFFF))) % 100000000u;
        snprintf(szOut, 32, "%08u%s", n, szTime);
        if (!FindByName(szOut))
            return true;
    }
    szOut[0] = 0;
    return false;
}

bool BookmarkList::FAdd(BookmarkRec* prec)
{
    // prec is taken over whatever happens: its strings move into the list on success and are freed
    // on failure. Either way it ends zeroed, so the caller has nothing left to free.
    if (!prec->name || !prec->name[0]) {
        char sz[32];
        FMakeName(sz);
        if (!prec->FSetName(sz)) {
            prec->Free();
            return false;
        }
    }
    if (cRec == cRecMax) {
        // Growing may move the array, so pointers into rgRec from before are stale afterwards.
        int32_t cMax = cRecMax * 2;
        auto* rgNew = static_cast<BookmarkRec*>(PvReallocCb(rgRec, static_cast<uint32_t>(cMax * sizeof(BookmarkRec))));
        if (!rgNew) {
            prec->Free();
            return false;
        }
        rgRec = rgNew;
        cRecMax = cMax;
    }
    ++cChange;
    rgRec[cRec++] = *prec;
    // The strings changed owner by plain copy; zeroing the source keeps them from being freed
    // twice.
    memset(prec, 0, sizeof(*prec));
    BookmarkRec* padded = &rgRec[cRec - 1];
    // During a load the windows are not told of single records; EndLoad repaints them once.
    if (depthLoad <= 0 && padded->doc)
        Notify(padded->doc, padded->line, padded->line);
    return true;
}

bool BookmarkList::FAddAt(const char* szPath, int32_t ln, int32_t ich, const char* szName, const char* szComment)
{
    BookmarkRec rec;
    rec.Init();
    if (!rec.name || !rec.FSetName(szName) || !rec.FSetComment(szComment) || !rec.FSetFile(szPath)) {
        rec.Free();
        return false;
    }
    rec.line = ln < 0 ? 0 : ln;
    rec.column = ich < 0 ? 0 : ich;
    // Reads file and line, so it follows them, and also sets doc, which FAdd needs for repainting.
    rec.ResolveSymbol();
    return FAdd(&rec);
}

bool BookmarkList::FRecFromSel(const Sel* psel, const char* szComment, BookmarkRec* prec) const
{
    // On failure prec has already been freed, here or in FInitFromSel, so callers simply return.
    if (!prec->FInitFromSel(psel, szComment))
        return false;
    char sz[32];
    FMakeName(sz);
    if (!prec->FSetName(sz)) {
        prec->Free();
        return false;
    }
    return true;
}

bool BookmarkList::FAddFromSel(const Sel* psel, const char* szComment, char* szName)
{
    szName[0] = 0;
    BookmarkRec rec;
    if (!FRecFromSel(psel, szComment, &rec) || !FAdd(&rec))
        return false;
    // FAdd has emptied rec, so the name is read from the list's last slot. szName takes 32 bytes
    // and stays "" on failure.
    snprintf(szName, 32, "%s", rgRec[cRec - 1].name);
    return true;
}

bool BookmarkList::FReplaceFromSel(const Sel* psel, const char* szName, const char* szComment)
{
    BookmarkRec rec;
    if (!FRecFromSel(psel, szComment, &rec))
        return false;
    BookmarkRec* pold = FindByName(szName);
    if (!pold)
        return FAdd(&rec);
    ++cChange;
    // The old and new places may lie in different documents, so both are repainted, the old one
    // while the record still holds it.
    Notify(pold->doc, pold->line, pold->line);
    // rec's strings pass into the old slot by plain copy, so rec must not be freed afterwards. The
    // bookmark keeps its position in the list.
    pold->Free();
    *pold = rec;
    Notify(pold->doc, pold->line, pold->line);
    return true;
}

bool BookmarkList::FSetMark(const char* szName, const char* szPath, int32_t ln, const char* szComment)
{
    BookmarkRec* p = FindByName(szName);
    if (!p)
        return false;
    char szFull[256];
    MakeFullPath(szPath ? szPath : "", szFull);
    // Has to run before the fields change, since it reads the old place from them.
    Notify(p->doc, p->line, p->line);
    if (!p->FSetComment(szComment) || !p->FSetFile(szFull))
        return false;
    p->line = ln < 0 ? 0 : ln;
    FreePv(p->ftpSite);
    FreePv(p->ftpDir);
    p->ftpSite = p->ftpDir = nullptr;
    p->doc = PdocOfFile(p->file);
    // One less than the present count makes the bookmark look out of date until ResolveSymbol
    // finds a symbol and stores the real count.
    p->synced = p->doc ? p->doc->changeCount - 1 : -1;
    p->DropKey();
    p->ResolveSymbol();
    Notify(p->doc, p->line, p->line);
    return true;
}

// Needs 0 <= i < cRec. Later records move down by one: with five records, removing index 1 moves
// three. Repainting is left to the callers.
void BookmarkList::RemoveAt(int i)
{
    rgRec[i].Free();
    memmove(&rgRec[i], &rgRec[i + 1], static_cast<size_t>(cRec - i - 1) * sizeof(BookmarkRec));
    --cRec;
}

bool BookmarkList::FDelete(const char* szName)
{
    for (int i = 0; i < cRec; ++i) {
        if (!FEqualSzNoCase(rgRec[i].name, szName))
            continue;
        ++cChange;
        // Comes before RemoveAt, which frees the record these values are read from.
        Notify(rgRec[i].doc, rgRec[i].line, rgRec[i].line);
        RemoveAt(i);
        return true;
    }
    return false;
}

void BookmarkList::DeleteInDoc(Doc* pdoc)
{
    bool fAny = false;
    // Runs from the end because RemoveAt moves later records down; going forwards would skip the
    // one after each removal.
    for (int i = cRec - 1; i >= 0; --i)
        if (pdoc && rgRec[i].doc == pdoc) {
            RemoveAt(i);
            fAny = true;
        }
    if (fAny) {
        ++cChange;
        Notify(pdoc, 0, INT32_MAX - 1);
    }
}

void BookmarkList::EndLoad()
{
    // Loads may nest, and the windows are repainted when the depth is back at 0. Resetting it
    // keeps a surplus call from leaving it negative.
    if (--depthLoad <= 0) {
        depthLoad = 0;
        Notify(nullptr, 0, INT32_MAX - 1);
    }
}

bool BookmarkList::OnLinesMoved(Doc* pdoc, int32_t ln, int32_t delta)
{
    if (!pdoc || delta == 0)
        return false;
    bool fAny = false;
    int32_t lnMax = pdoc->cln > 0 ? pdoc->cln - 1 : 0;
    for (int i = 0; i < cRec; ++i) {
        BookmarkRec* p = &rgRec[i];
        if (p->doc != pdoc)
            continue;
        // Only an edit inside the symbol, below its first line, changes the offset. An edit
        // above moves both lines alike, and one that takes the first line (a file re-read
        // whole goes line by line) leaves the offset as all there is to put the bookmark back
        // when the symbol returns.
        bool fInside = p->key && ln > p->symFirst;
        int32_t lnNew = ClampLn(LnShifted(p->line, ln, delta), lnMax);
        if (lnNew != p->line)
            fAny = true;
        p->line = lnNew;
        if (!p->key)
            continue;
        p->symFirst = LnShifted(p->symFirst, ln, delta);
        p->symEnd = LnShifted(p->symEnd, ln, delta);
        if (fInside) {
            int32_t clnRoom = pdoc->cln - p->symFirst;
            int32_t off = p->line - p->symFirst;
            // Kept between 0 and the lines left from symFirst to the document's end; when symFirst
            // lies past the end, clnRoom is negative and the offset becomes 0.
            p->lineOffset = off < 0 ? 0 : (off > clnRoom ? (clnRoom < 0 ? 0 : clnRoom) : off);
        }
    }
    if (fAny)
        ++cChange;
    return fAny;
}

bool BookmarkList::OnDocClosed(Doc* pdoc)
{
    bool fAny = false;
    for (int i = 0; i < cRec; ++i)
        if (pdoc && rgRec[i].doc == pdoc) {
            // Cuts a pointer that would dangle once the document is freed; file, key and line
            // stay, so that OnDocOpened can bind the bookmark again.
            rgRec[i].doc = nullptr;
            fAny = true;
        }
    return fAny;
}

bool BookmarkList::OnDocOpened(Doc* pdoc)
{
    if (!pdoc)
        return false;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    if (!szPath[0])
        return false;
    char szDocName[256];
    SplitPath(szPath, nullptr, szDocName);
    bool fAny = false;
    for (int i = 0; i < cRec; ++i) {
        BookmarkRec* p = &rgRec[i];
        if (p->doc == pdoc)
            continue;
        // The identity check reads the disk: only for paths whose names agree.
        char szName[256];
        SplitPath(p->file, nullptr, szName);
        if (FEqualSzNoCase(p->file, szPath) || (FEqualSzNoCase(szName, szDocName) && FSameFile(p->file, szPath))) {
            p->doc = pdoc;
            // The count seen before belongs to an earlier binding, so it is forgotten and the next
            // Resync looks the symbol up.
            p->synced = -1;
            fAny = true;
        }
    }
    return fAny;
}

bool BookmarkList::Resync(Doc* pdoc, bool fQuiet)
{
    bool fAny = false;
    for (int i = 0; i < cRec; ++i) {
        BookmarkRec* p = &rgRec[i];
        if (!p->doc)
            continue;
        // Looked up by path again, so that a document no longer open is dropped here. A null pdoc
        // takes the bookmarks of every open document.
        p->doc = PdocOfFile(p->file);
        if (!p->doc || (pdoc && p->doc != pdoc))
            continue;
        int32_t lnOld = p->line;
        if (p->Resync(fQuiet)) {
            fAny = true;
            if (p->doc) {
                // Both lines are repainted, so that the mark also disappears from where it was.
                Notify(p->doc, lnOld, lnOld);
                Notify(p->doc, p->line, p->line);
            }
        }
        // Records not reached keep their old synced count, so a later pass still finds them due.
        if (FCheckInterruptIf(fQuiet))
            break;
    }
    return fAny;
}

// ---- Files ----

bool BookmarkList::FWriteXml(XmlNode* pnodeParent) const
{
    XmlNode* plist = pnodeParent->AddChild("Bookmarks");
    if (!plist)
        return false;
    for (int i = 0; i < cRec; ++i) {
        const BookmarkRec* p = &rgRec[i];
        XmlNode* pm = plist->AddChild("Mark");
        if (!pm)
            return false;
        char szFile[256];
        // A remote file is stored by name alone, its folder going into FtpRemoteDir. A local one
        // is made relative to the open project, and ReadXml makes the path full again.
        if (p->ftpSite) {
            SplitPath(p->file, nullptr, szFile);
        } else {
            snprintf(szFile, sizeof(szFile), "%s", p->file);
            if (iprojCurrent >= 0)
                MakeProjRelativePath(iprojCurrent, szFile);
        }
        bool fOk = pm->FAddAttr("Name", p->name) && pm->FAddAttr("Comment", p->comment) &&
                   pm->FAddAttr("File", szFile);
        if (fOk && p->ftpSite)
            fOk = pm->FAddAttr("FtpSiteName", p->ftpSite) && pm->FAddAttr("FtpRemoteDir", p->ftpDir ? p->ftpDir : "");
        fOk = fOk && pm->FAddAttrInt("Line", p->line) && pm->FAddAttrInt("Column", p->column);
        if (fOk && p->key) {
            // Levels are joined by byte 2 in memory; the file holds them with dots.
            char szName[256];
            snprintf(szName, sizeof(szName), "%s", SzKeyName(p->key));
            int ichOut = 0;
            // Rewrites the name in place, which works because ichOut does not pass ich; quote
            // characters are left out.
            for (int ich = 0; szName[ich]; ++ich)
                if (szName[ich] != chQuote)
                    szName[ichOut++] = szName[ich] == chSymSep ? '.' : szName[ich];
            szName[ichOut] = 0;
            // Sized for 20 levels of four characters each, such as "255.".
            char szInst[20 * 4 + 1] = "";
            int cch = 0;
            for (int j = 0; j < CKeyInst(p->key); ++j)
                cch += snprintf(szInst + cch, sizeof(szInst) - cch, j ? ".%d" : "%d", RgKeyInst(p->key)[j]);
            fOk = pm->FAddAttr("Symbol", szName) && pm->FAddAttr("SymbolInstance", szInst) &&
                  pm->FAddAttr("SymbolType", SzTagTypeName(p->symType));
        }
        // A failure leaves the list half built in the tree, so the caller must not store it;
        // FSaveFile then writes no file.
        if (!fOk || !pm->FAddAttrInt("LineOffset", p->lineOffset))
            return false;
    }
    return true;
}

int BookmarkList::ReadXml(const XmlNode* pnodeParent)
{
    const XmlNode* plist = pnodeParent ? pnodeParent->FindChild("Bookmarks") : nullptr;
    // Without a list in the file the present bookmarks stay; past this point they are replaced,
    // not merged.
    if (!plist)
        return 0;
    Clear();
    ++cChange;
    BeginLoad();
    std::unordered_set<std::string> namesRead;   // as FEqualSzNoCase folds them
    std::string szFileLast;
    Doc* pdocLast = nullptr;
    for (const XmlNode* pm = plist->firstChild; pm; pm = pm->next) {
        if (!pm->name || strcmp(pm->name, "Mark") != 0)
            continue;
        BookmarkRec rec;
        rec.Init();
        char* sz = nullptr;
        bool fOk = rec.name && rec.comment && rec.file;
        // Replaces one field by the attribute's text, cut to length. When the attribute cannot be
        // read, the field and fOk stay as they are; a failed copy clears fOk, after which further
        // calls do nothing.
        auto takeText = [&](const char* szAttr, char** pszField) {
            if (!fOk || !pm->FGetAttrDup(szAttr, &sz))
                return false;
            char* szCut = SzDupCut(sz);
            FreePv(sz);
            sz = nullptr;
            if (!szCut) {
                fOk = false;
                return false;
            }
            FreePv(*pszField);
            *pszField = szCut;
            return true;
        };
        takeText("Name", &rec.name);
        takeText("Comment", &rec.comment);
        takeText("File", &rec.file);
        if (fOk && pm->FindAttr("FtpSiteName")) {
            rec.ftpSite = SzDup("");
            rec.ftpDir = SzDup("");
            fOk = rec.ftpSite && rec.ftpDir;
            takeText("FtpSiteName", &rec.ftpSite);
            takeText("FtpRemoteDir", &rec.ftpDir);
        } else if (fOk && rec.file[0] && iprojCurrent >= 0 && !ChDriveOfPath(rec.file) && rec.file[0] != '\\') {
            char szFull[260];
            snprintf(szFull, 256, "%s", rec.file);
            // A path with neither a drive nor a leading backslash counts as relative to the open
            // project.
            MakeProjFullPath(iprojCurrent, szFull);
            fOk = rec.FSetFile(szFull);
        }
        rec.line = NonNegAttr(pm, "Line");
        rec.column = NonNegAttr(pm, "Column");
        rec.lineOffset = NonNegAttr(pm, "LineOffset");
        char* szSym = nullptr;
        if (fOk && pm->FindAttr("Symbol")) {
            fOk = takeText("Symbol", &szSym);
            if (fOk) {
                char szInst[256] = "";
                pm->FGetAttr("SymbolInstance", szInst, 255);
                int32_t rgInst[cLevelsMax];
                int c = CInstancesFromSz(szInst, rgInst);
                // Dots in the file separate the levels again in memory.
                for (char* pch = szSym; *pch; ++pch)
                    if (*pch == '.')
                        *pch = chSymSep;
                rec.key = PvKeyMake(c, rgInst, szSym);
                fOk = rec.key != nullptr;
                char szType[256];
                if (pm->FGetAttr("SymbolType", szType, 255)) {
                    // An unknown type name leaves symType at -1, so in an open document Resync
                    // accepts a symbol of any type.
                    int tt = TagTypeFromName(szType);
                    if (tt >= 0)
                        rec.symType = tt;
                }
                // The file holds only line and offset, so the symbol's first line is worked out:
                // 25 and 5 give 20.
                rec.symFirst = rec.line - rec.lineOffset;
                if (rec.symFirst < 0)
                    rec.symFirst = 0;
            }
            FreePv(szSym);
        }
        if (!fOk) {
            // Drops this mark only; the rest of the list is still read.
            rec.Free();
            continue;
        }
        // A name the file repeats would make two bookmarks one: the later one gets a fresh name.
        std::string lower = rec.name;
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch + 32);
        // FAdd makes a new name for a record whose name is empty.
        if (!lower.empty() && !namesRead.insert(lower).second)
            rec.name[0] = 0;
        // Files hold many marks of one file in a row: its document is looked up once.
        if (!rec.ftpSite && strcmp(rec.file, szFileLast.c_str()) != 0) {
            szFileLast = rec.file;
            pdocLast = PdocOfFile(rec.file);
        }
        rec.doc = rec.ftpSite ? nullptr : pdocLast;
        // The symbol is not looked up during the load; -1 leaves that to the next Resync.
        rec.synced = -1;
        FAdd(&rec);
    }
    ++cChange;
    EndLoad();
    return 1;
}

bool BookmarkList::FSaveFile(const char* szPath) const
{
    XmlNode* pdoc = XmlNode::Create("CorlithBookmarks");
    if (!pdoc)
        return false;
    pdoc->SetDocVersion(verBookmarksMinReader);
    bool fOk = FWriteXml(pdoc) && pdoc->FWriteFile(szPath);
    pdoc->Delete();
    return fOk;
}

// Returns 1 when the bookmarks were read. The refusals come before ReadXml, so a file turned down
// leaves the present list as it was.
int BookmarkList::LoadFile(const char* szPath)
{
    XmlNode* pdoc = XmlReadFile(szPath);
    if (!pdoc) {
        ErcClear();
        AlertWarning(ercXmlNotValidFile, szPath, "bookmarks");
        return 0;
    }
    if (!pdoc->FCheckDocVersion("CorlithBookmarks", "bookmarks", verBookmarksMinReader)) {
        pdoc->Delete();
        return 0;
    }
    // The reader keeps what it has of a cut-off file: merged, then saved, the rest would be lost.
    if (!pdoc->Root() || pdoc->Root()->ichEnd == 0) {
        pdoc->Delete();
        AlertWarning(ercXmlNotValidFile, szPath, "bookmarks");
        return 0;
    }
    int n = ReadXml(pdoc->Root());
    pdoc->Delete();
    return n;
}

// ---- The program-wide model and the document layer's calls ----

bool FBookmarksStartup()
{
    // A second call keeps the existing model and its bookmarks.
    if (!pbmlProgram)
        pbmlProgram = BookmarkList::New();
    return pbmlProgram != nullptr;
}

void BookmarksShutdown()
{
    if (pbmlProgram)
        pbmlProgram->Free();
    // Nulled so that later calls from the document layer find no model and do nothing.
    pbmlProgram = nullptr;
}

bool FBookmarksOfDoc(Doc* pdoc) { return pbmlProgram && pbmlProgram->FAnyInDoc(pdoc); }

void BookmarksBindDoc(Doc* pdoc)
{
    if (pbmlProgram)
        pbmlProgram->OnDocOpened(pdoc);
}

void BookmarksUnbindDoc(Doc* pdoc)
{
    if (pbmlProgram)
        pbmlProgram->OnDocClosed(pdoc);
}

void BookmarksShiftLines(Doc* pdoc, int32_t ln, int32_t delta)
{
    if (pbmlProgram)
        pbmlProgram->OnLinesMoved(pdoc, ln, delta);
}

bool BookmarksDocChanged(Doc* pdoc)
{
    if (!pbmlProgram || !pbmlProgram->FAnyInDoc(pdoc))
        return false;
    // The result is not passed on: true below means that the document has bookmarks, moved or not.
    // The quiet pass may stop early, and what it did not reach waits for the next one.
    pbmlProgram->Resync(pdoc, true);
    return true;
}

bool FBookmarkAtLine(Doc* pdoc, int32_t ln) { return pbmlProgram && pbmlProgram->FindAtLine(pdoc, ln); }
