// sysclip.cpp: the system clipboard bridge.
#include "doc/sysclip.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "shell/dta.h"
#include "toolbox/dlgalert.h"
#include "toolbox/heap.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <cstring>

namespace {

constexpr int fmtUtf16 = 1200;
constexpr int fmtBytes = 0;
// Another program may hold the clipboard for a moment: a claim tries this often, this far apart
// (about 100 ms), and then again at every poll.
constexpr int cClaimTries = 5;
constexpr DWORD msClaimRetry = 25;

struct ClipBridge {
    char*    pbData;         // the last imported data (allocator block), null for none
    uint32_t cbData;
    int      format;         // fmtUtf16, or fmtBytes for UTF-8 (CF_TEXT is converted on import)
    DWORD    seqLast;        // clipboard sequence number last seen
    int32_t  synced;         // the clipboard document's change count when last in step
    bool     fCheckPending;
    DWORD    tickRequest;
    bool     fOwnImport;     // the next check imports even while this program owns the clipboard
    bool     fWarnedSize;    // the size warning was shown since the last import
    bool     fLastTooLarge;  // the last import was refused for the data's size
    bool     fClaimPending;  // the document changed while another program held the clipboard
    bool     fStarted;       // InitClipboardBridge ran: the sequence number means something
};

ClipBridge bridge;

bool FBlank(char ch) { return ch == ' ' || ch == '\t'; }
bool FWordByte(unsigned char ch) { return ch >= 0x80 || ch == '_' || (ch >= '0' && ch <= '9') || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z'); }

// Where a token begins at ich: a non-blank after a blank, a change between word and other
// characters, or any punctuation character.
bool FTokenStart(const char* pch, int ich)
{
    unsigned char ch = static_cast<unsigned char>(pch[ich]), chPrev = static_cast<unsigned char>(pch[ich - 1]);
    if (FBlank(static_cast<char>(ch)))
        return false;
    return FBlank(static_cast<char>(chPrev)) || !FWordByte(ch) || !FWordByte(chPrev);
}

// The length of the first piece of a line longer than cchMax: up to the last token that starts
// within it, else cchMax itself (on a character boundary).
int CchFirstPiece(const char* pch, int cchMax)
{
    for (int ich = cchMax; ich > 0; --ich)
        if (FTokenStart(pch, ich))
            return ich;
    int ich = cchMax;
    while (ich > 1 && (static_cast<unsigned char>(pch[ich]) & 0xC0) == 0x80)
        --ich;
    return ich;
}

// fEol: a line end ended the line in the text.
bool FAppendWrapped(Doc* pdoc, const char* pch, int cch, int width, bool fParagraphs, bool fEol)
{
    // A broken line's pieces add up to width or more: with fParagraphs an empty line follows its
    // line end (text ending without one ends with its last piece).
    int cchMax = width - 1;
    bool fBroken = cch > cchMax;
    while (cch > cchMax) {
        int cchPiece = CchFirstPiece(pch, cchMax);
        if (!FDocAppendRgch(pdoc, pch, cchPiece))
            return false;
        pch += cchPiece;
        cch -= cchPiece;
    }
    if (!FDocAppendRgch(pdoc, pch, cch))
        return false;
    return !(fParagraphs && fBroken && fEol) || FDocAppendRgch(pdoc, "", 0);
}

// The data of format cf while the clipboard is open, copied; CF_TEXT converted to UTF-8.
// Sets *pcbRaw to the size on the clipboard.
char* PchCopyClipData(UINT cf, uint32_t* pcb, SIZE_T* pcbRaw)
{
    HANDLE h = ::GetClipboardData(cf);
    *pcbRaw = 0;
    if (!h)
        return nullptr;
    SIZE_T cb = ::GlobalSize(h);
    *pcbRaw = cb;
    if (cb > cbClipImportMax)
        return nullptr;
    const char* pv = static_cast<const char*>(::GlobalLock(h));
    if (!pv)
        return nullptr;
    char* pb = nullptr;
    if (cf == CF_UNICODETEXT) {
        pb = static_cast<char*>(PvAllocNoZero(static_cast<uint32_t>(cb) + 1));
        if (pb) {
            memcpy(pb, pv, cb);
            *pcb = static_cast<uint32_t>(cb);
        }
    } else {
        UINT cp = CP_ACP;
        if (HANDLE hLocale = ::GetClipboardData(CF_LOCALE)) {
            if (const LCID* plcid = static_cast<const LCID*>(::GlobalLock(hLocale))) {
                DWORD cpLocale = 0;
                if (::GlobalSize(hLocale) >= sizeof(LCID) &&
                    ::GetLocaleInfoW(*plcid, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                                     reinterpret_cast<LPWSTR>(&cpLocale), sizeof cpLocale / sizeof(WCHAR)) &&
                    cpLocale != 0)
                    cp = cpLocale;
                ::GlobalUnlock(hLocale);
            }
        }
        pb = PchUtf8FromCodePage(pv, static_cast<uint32_t>(cb), cp, pcb);
    }
    ::GlobalUnlock(h);
    return pb;
}

void SetClipData(char* pb, uint32_t cb, int format)
{
    FreePv(bridge.pbData);
    bridge.pbData = pb;
    bridge.cbData = cb;
    bridge.format = format;
}

bool FOwnClipboard() { return hwndMainFrame && ::GetClipboardOwner() == hwndMainFrame; }

bool FOpenClipboardRetry(int cTries)
{
    for (int i = 0; i < cTries; ++i) {
        if (i > 0)
            ::Sleep(msClaimRetry);
        if (::OpenClipboard(hwndMainFrame))
            return true;
    }
    return false;
}

// Empties the clipboard and announces the document's text; false when it could not be opened.
bool FClaimNow(int cTries)
{
    if (!hwndMainFrame || !FOpenClipboardRetry(cTries))
        return false;
    ::EmptyClipboard();
    ::SetClipboardData(CF_UNICODETEXT, nullptr);
    ::CloseClipboard();
    bridge.seqLast = ::GetClipboardSequenceNumber();
    bridge.fClaimPending = false;
    return true;
}

// A claim that found the clipboard held is tried again. Until it succeeds the editor's copy is
// the newest text, so whatever another program put there meanwhile is what it replaces: nothing
// is imported. True when no claim is pending afterwards.
bool FRetryPendingClaim() { return !bridge.fClaimPending || FClaimNow(1); }

}  // namespace

char* PchUtf8FromCodePage(const char* pch, uint32_t cb, UINT cp, uint32_t* pcb)
{
    *pcb = 0;
    int cwch = cb ? ::MultiByteToWideChar(cp, 0, pch, static_cast<int>(cb), nullptr, 0) : 0;
    if (cb && cwch <= 0)
        return nullptr;
    wchar_t* pwch = static_cast<wchar_t*>(PvAllocNoZero(static_cast<uint32_t>(cwch + 1) * sizeof(wchar_t)));
    if (!pwch)
        return nullptr;
    if (cwch)
        ::MultiByteToWideChar(cp, 0, pch, static_cast<int>(cb), pwch, cwch);
    int cbOut = cwch ? ::WideCharToMultiByte(CP_UTF8, 0, pwch, cwch, nullptr, 0, nullptr, nullptr) : 0;
    char* pb = static_cast<char*>(PvAllocNoZero(static_cast<uint32_t>(cbOut) + 1));
    if (pb && cbOut)
        ::WideCharToMultiByte(CP_UTF8, 0, pwch, cwch, pb, cbOut, nullptr, nullptr);
    FreePv(pwch);
    if (!pb)
        return nullptr;
    pb[cbOut] = 0;
    *pcb = static_cast<uint32_t>(cbOut);
    return pb;
}

bool FLoadClipText(Doc* pdoc, const char* pch, uint32_t cch, int width, bool fParagraphs)
{
    if (width < 10)
        width = 10;
    if (width > cchLineMax)
        width = cchLineMax;
    SuspendClipboardSync();
    DocClear(pdoc);
    if (!FDocBeginAppend(pdoc)) {
        ResumeClipboardSync();
        return false;
    }
    bool fOk = true;
    bool fEol = false;
    uint32_t ichLine = 0, ich = 0;
    for (; ich < cch && pch[ich]; ++ich) {
        if (pch[ich] != '\r' && pch[ich] != '\n')
            continue;
        fOk = fOk && FAppendWrapped(pdoc, pch + ichLine, static_cast<int>(ich - ichLine), width, fParagraphs, true);
        if (pch[ich] == '\r' && ich + 1 < cch && pch[ich + 1] == '\n')
            ++ich;
        ichLine = ich + 1;
        fEol = true;
    }
    if (ich > ichLine) {
        fOk = fOk && FAppendWrapped(pdoc, pch + ichLine, static_cast<int>(ich - ichLine), width, fParagraphs, false);
        fEol = false;
    }
    fOk = FDocEndAppend(pdoc) && fOk;
    SetFlagBits(&pdoc->flags, fDocFinalEol, fEol);
    DocSetClipSource(pdoc, "System Clipboard", "Text");
    ResumeClipboardSync();
    return fOk;
}

bool FLoadClipData(Doc* pdoc, int width, bool fParagraphs)
{
    if (!bridge.pbData)
        return FLoadClipText(pdoc, "", 0, width, fParagraphs);
    if (bridge.format != fmtUtf16)
        return FLoadClipText(pdoc, bridge.pbData, bridge.cbData, width, fParagraphs);
    // The whole data, its NUL included: the NUL ends the text.
    const wchar_t* pwch = reinterpret_cast<const wchar_t*>(bridge.pbData);
    int cwch = static_cast<int>(bridge.cbData / sizeof(wchar_t));
    int cb = cwch ? ::WideCharToMultiByte(CP_UTF8, 0, pwch, cwch, nullptr, 0, nullptr, nullptr) : 0;
    char* pb = static_cast<char*>(PvAllocNoZero(static_cast<uint32_t>(cb) + 1));
    if (!pb)
        return false;
    if (cb)
        ::WideCharToMultiByte(CP_UTF8, 0, pwch, cwch, pb, cb, nullptr, nullptr);
    bool fOk = FLoadClipText(pdoc, pb, static_cast<uint32_t>(cb), width, fParagraphs);
    FreePv(pb);
    return fOk;
}

bool FImportClipboard()
{
    if (!pdocClipboard || !::OpenClipboard(hwndMainFrame))
        return false;
    UINT cf = ::IsClipboardFormatAvailable(CF_UNICODETEXT) ? CF_UNICODETEXT
              : ::IsClipboardFormatAvailable(CF_TEXT)      ? CF_TEXT
                                                           : 0;
    if (!cf) {
        ::CloseClipboard();
        return true;
    }
    uint32_t cb = 0;
    SIZE_T cbRaw = 0;
    char* pb = PchCopyClipData(cf, &cb, &cbRaw);
    ::CloseClipboard();
    bridge.fLastTooLarge = cbRaw > cbClipImportMax;
    if (bridge.fLastTooLarge) {
        if (!bridge.fWarnedSize)
            AlertWarning("Windows clipboard data too large: %u bytes", static_cast<unsigned>(cbRaw));
        bridge.fWarnedSize = true;
        return false;
    }
    if (!pb)
        return cbRaw == 0;   // listed but empty: no text
    SetClipData(pb, cb, cf == CF_UNICODETEXT ? fmtUtf16 : fmtBytes);
    bridge.fWarnedSize = false;
    bool fOk = FLoadClipData(pdocClipboard, 80, false);
    bridge.synced = pdocClipboard->changeCount + 1;
    return fOk;
}

void InitClipboardBridge()
{
    ClipDataFree();
    bridge = ClipBridge{};
    bridge.fStarted = true;
    bridge.seqLast = ::GetClipboardSequenceNumber();
    if (hwndMainFrame)
        ::AddClipboardFormatListener(hwndMainFrame);
    FImportClipboard();
}

bool FSyncFromClipboard()
{
    if (!FRetryPendingClaim())
        return true;
    DWORD seq = ::GetClipboardSequenceNumber();
    if (seq == bridge.seqLast)
        return true;
    bool fOk = FImportClipboard();
    bridge.seqLast = seq;
    return fOk;
}

bool FClipboardChangedSinceMirror()
{
    return bridge.fStarted && !bridge.fClaimPending && ::GetClipboardSequenceNumber() != bridge.seqLast;
}

void RequestClipboardCheck()
{
    bridge.fCheckPending = true;
    bridge.tickRequest = ::GetTickCount();
}

void ClipboardExpectOwnText() { bridge.fOwnImport = true; }

bool FPollClipboard()
{
    if (!FRetryPendingClaim())
        return false;
    if (!bridge.fCheckPending)
        return true;
    if (::GetTickCount() - bridge.tickRequest <= msClipPollDelay)
        return false;
    if (bridge.fOwnImport || !FOwnClipboard()) {
        DWORD seq = ::GetClipboardSequenceNumber();
        // Data refused for its size stays refused: it is not fetched again until it changes.
        if (seq != bridge.seqLast && !FImportClipboard() && !bridge.fLastTooLarge)
            return false;
        bridge.seqLast = seq;
    }
    bridge.fCheckPending = false;
    bridge.fOwnImport = false;
    return true;
}

void ClaimClipboard()
{
    // One edit announces itself more than once: while a claim waits, a change tries only once.
    if (hwndMainFrame && !FClaimNow(bridge.fClaimPending ? 1 : cClaimTries))
        bridge.fClaimPending = true;
}

void ClipboardDocChanged(Doc* pdoc)
{
    if (pdoc->changeCount <= bridge.synced)
        pdoc->changeCount = bridge.synced + 1;
    ClaimClipboard();
}

char* PchClipExport(Doc* pdoc, uint32_t* pcb)
{
    *pcb = 0;
    // A whole line never takes more than its stored bytes.
    uint64_t cbAll = 17;
    const uint16_t* pcbLines = PcbLines(pdoc);
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        cbAll += uint64_t(pcbLines[ln]) + 2;
    char* pb = cbAll < 0x7FFFFFFF ? static_cast<char*>(PvAllocNoZero(static_cast<uint32_t>(cbAll))) : nullptr;
    if (!pb) {
        AlertWarning("Not enough memory for Windows Clipboard.");
        return nullptr;
    }
    char szOrigin[256], szKind[256];
    GetClipSourceParts(pdoc, szOrigin, szKind);
    bool fParagraphs = strcmp(szKind, "Word Wrapped Text") == 0;
    bool fFinalEol = pdoc->flags & fDocFinalEol;
    char* pch = pb;
    if (!fParagraphs) {
        // Pieces of a long line go on into the next without a line end, as a saved file has them.
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            bool fPiece;
            pch += CchFetchWholeLine(pdoc, ln, pch, &fPiece);
            if (!fPiece && (ln + 1 < pdoc->cln || fFinalEol)) {
                *pch++ = '\r';
                *pch++ = '\n';
            }
        }
        *pcb = static_cast<uint32_t>(pch - pb);
        return pb;
    }
    Sln sln, slnNext;
    if (pdoc->cln > 0)
        DocFetchLine(pdoc, 0, &slnNext);
    bool fContinued = false;   // the line carries on the one before: its leading blanks go
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        memcpy(&sln, &slnNext, sizeof(uint16_t) + slnNext.cch + 1u);
        bool fLast = ln + 1 == pdoc->cln;
        if (!fLast)
            DocFetchLine(pdoc, ln + 1, &slnNext);
        int cch = sln.cch;
        int ichFirst = 0;
        while (ichFirst < cch && FBlank(sln.rgch[ichFirst]))
            ++ichFirst;
        if (ichFirst == cch) {   // blank lines are dropped
            fContinued = false;
            continue;
        }
        int cchTrim = cch;
        while (cchTrim > 0 && FBlank(sln.rgch[cchTrim - 1]))
            --cchTrim;
        int ichFrom = fContinued ? ichFirst : 0;
        memcpy(pch, sln.rgch + ichFrom, static_cast<size_t>(cchTrim - ichFrom));
        pch += cchTrim - ichFrom;
        if (fLast) {
            if (fFinalEol)
                *pch++ = ' ';
            break;
        }
        // Does the next line carry this paragraph on?
        const char* pn = slnNext.rgch;
        int cchNext = slnNext.cch, ichNext = 0;
        while (ichNext < cchNext && FBlank(pn[ichNext]))
            ++ichNext;
        bool fBreak = ichNext == cchNext || pn[ichNext] == '*' || pn[ichNext] == '-' ||
                      (pn[ichNext] == '.' && ichNext + 1 < cchNext && pn[ichNext + 1] == '\t');
        if (!fBreak && pn[ichNext] >= '0' && pn[ichNext] <= '9') {
            int ich = ichNext;
            while (ich < cchNext && pn[ich] >= '0' && pn[ich] <= '9')
                ++ich;
            fBreak = ich < cchNext && pn[ich] == '.';
        }
        if (!fBreak && ichNext == ichFirst) {
            int cchWord = 0;
            while (ichNext + cchWord < cchNext && !FBlank(pn[ichNext + cchWord]))
                ++cchWord;
            fBreak = cchWord + 5 < 76 - cchTrim;
        }
        if (fBreak) {
            *pch++ = '\r';
            *pch++ = '\n';
        } else {
            *pch++ = ' ';
        }
        fContinued = !fBreak;
    }
    *pcb = static_cast<uint32_t>(pch - pb);
    return pb;
}

bool FExportToClipboard(Doc* pdoc, bool fOpen)
{
    uint32_t cb;
    char* pb = PchClipExport(pdoc, &cb);
    if (!pb)
        return false;
    bool fOk = false;
    if (!fOpen) {
        fOk = FSetClipboardText(hwndMainFrame, pb, static_cast<int>(cb), false);
    } else if (FOpenClipboardRetry(cClaimTries)) {
        ::EmptyClipboard();
        fOk = FSetClipboardText(hwndMainFrame, pb, static_cast<int>(cb), false);
        ::CloseClipboard();
    }
    FreePv(pb);
    return fOk;
}

bool FRenderClipboard(bool fOpen)
{
    if (!pdocClipboard || !FDocNoFailedEdit(pdocClipboard))
        return false;
    if (!FExportToClipboard(pdocClipboard, fOpen))
        return false;
    bridge.synced = pdocClipboard->changeCount;
    bridge.seqLast = ::GetClipboardSequenceNumber();
    if (fOpen)
        bridge.fClaimPending = false;
    return true;
}

void ClipboardPrepareForPaste(Doc* pdocDst)
{
    if (!pdocClipboard || !bridge.pbData || pdocClipboard->changeCount >= bridge.synced)
        return;
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdocDst, &dt);
    int width = dt.WordWrap ? dt.MarginWidth : cchLineMax;
    FLoadClipData(pdocClipboard, width, dt.WordWrap != 0);
    bridge.synced = pdocClipboard->changeCount + 1;
}

void ClipDataFree()
{
    SetClipData(nullptr, 0, fmtBytes);
    bridge.fCheckPending = false;
    bridge.fOwnImport = false;
}

void ClipboardBridgeShutdown()
{
    // A copy still waiting for its claim is handed over now, or it would be lost with the editor.
    if ((FOwnClipboard() || bridge.fClaimPending) && pdocClipboard)
        FRenderClipboard(true);
    if (hwndMainFrame)
        ::RemoveClipboardFormatListener(hwndMainFrame);
}

bool FClipboardBridgeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM /*lParam*/, LRESULT* plr)
{
    *plr = 0;
    switch (msg) {
    case WM_RENDERFORMAT:
        if (wParam == CF_UNICODETEXT)
            FRenderClipboard(false);
        return true;
    case WM_RENDERALLFORMATS:
        // The window goes while the text is still only announced: hand it over for good.
        if (::OpenClipboard(hwnd)) {
            if (::GetClipboardOwner() == hwnd)
                FRenderClipboard(false);
            ::CloseClipboard();
        }
        return true;
    case WM_CLIPBOARDUPDATE:
        RequestClipboardCheck();
        return true;
    default:
        return false;
    }
}

int32_t ClipSyncedCount() { return bridge.synced; }
