// dlgcom.cpp: the common dialogs.
#include "toolbox/dlgcom.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/printman.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <shlobj.h>
#include <cstdio>
#include <cstring>

// Wraps the Windows save, open, font, colour and folder dialogs for callers that keep paths as
// UTF-8 text in 256-byte buffers. Each wrapper fills the system's structure, runs the dialog
// modally and copies the outcome back; a cancelled dialog leaves the caller's path or colour as it
// was. The short forms only forward to the fuller ones with null arguments, so behaviour is
// changed in one place. The custom colours and the test buffer size are plain statics shared by
// every call, which is why all of this belongs on one thread.
const char szProductName[] = "Corlith";

namespace {
// The literal's own terminator is the second NUL that ends the whole list, after the one written
// out behind the pattern.
const char szAllFilesFilter[] = "All Files (*.*)\0*.*\0";
const int cbOpenFilesNormal = 64 * 1024;   // room for a few hundred names at once
// Zero or less selects the normal size; only calls that pass a list look at it.
int cbOpenFilesForTest;

// The custom colours of the colour dialog: greys 16, 32, ..., 240, then black.
COLORREF rgrgbCustom[16] = {
    0x101010, 0x202020, 0x303030, 0x404040, 0x505050, 0x606060, 0x707070, 0x808080,
    0x909090, 0xA0A0A0, 0xB0B0B0, 0xC0C0C0, 0xD0D0D0, 0xE0E0E0, 0xF0F0F0, 0x000000,
};

// The system wants the default extension without its dot.
const char* SzExtNoDot(const char* szExt)
{
    // Null stays null, which the system reads as no default extension. Otherwise one leading dot
    // goes: ".txt" gives "txt", and "txt" stays as it is.
    if (!szExt)
        return nullptr;
    return *szExt == '.' ? szExt + 1 : szExt;
}

// Looks only behind the last backslash, so the dot in "C:\a.b\file" does not count as an
// extension.
bool FNameHasExt(const char* szPath)
{
    const char* pchName = strrchr(szPath, '\\');
    return strchr(pchName ? pchName + 1 : szPath, '.') != nullptr;
}

// Appends ".ext" to a name without an extension; false when the result would pass 255 bytes.
bool FAddDefExt(char* szPath, const char* szExt)
{
    const char* sz = SzExtNoDot(szExt);
    if (!sz || !*sz || FNameHasExt(szPath))
        return true;
    size_t cb = strlen(szPath);
    // The 1 is for the dot, and 255 bytes leave room for the NUL in a 256-byte buffer. With "txt"
    // a path of 251 bytes just passes (251 + 1 + 3 = 255) and one of 252 is refused unchanged.
    if (cb + 1 + strlen(sz) > 255)
        return false;
    szPath[cb] = '.';
    strcpy(szPath + cb + 1, sz);
    return true;
}

// An empty szDir is the answer for a null path or a bare name; the callers take it as their cue to
// use the current folder.
void FolderOfPath(const char* szPath, char* szDir)
{
    szDir[0] = 0;
    if (szPath && strchr(szPath, '\\'))
        SplitPath(szPath, szDir, nullptr);
}

int CALLBACK FolderBrowseProc(HWND hwnd, UINT msg, LPARAM, LPARAM lpData)
{
    // The selection can be set only once the browser window exists, hence in its initialisation
    // message. lpData is the wide start path from bi.lParam, and TRUE says that it is text and not
    // an item list.
    if (msg == BFFM_INITIALIZED && lpData)
        ::SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, lpData);
    return 0;
}
} // namespace

bool FChooseSaveFile(const char* szTitle, const char* szFilter, const char* szDefExt, char* szPath,
                     int* pFilterIndex)
{
    char szDir[256];
    FolderOfPath(szPath, szDir);
    if (!szDir[0])
        strcpy(szDir, ".");
    char szFile[256];
    // The dialog works on a copy, so szPath changes only after a file was chosen.
    snprintf(szFile, sizeof szFile, "%s", szPath);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ::GetFocus();
    ofn.lpstrFilter = szFilter ? szFilter : szAllFilesFilter;
    ofn.nFilterIndex = pFilterIndex ? *pFilterIndex : 0;
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = sizeof szFile;
    ofn.lpstrInitialDir = szDir;
    ofn.lpstrTitle = szTitle ? szTitle : "Save As";
    ofn.lpstrDefExt = SzExtNoDot(szDefExt);
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
    if (!GetSaveFileNameUtf8(&ofn))
        return false;
    if (pFilterIndex)
        *pFilterIndex = (int)ofn.nFilterIndex;
    strcpy(szPath, szFile);
    return true;
}

bool FChooseOpenFile(const char* szTitle, const char* szFilter, const char* szDefExt, char* szPath)
{
    return FChooseOpenFiles(szTitle, szFilter, szDefExt, szPath, nullptr, true, nullptr);
}

void SetOpenFilesBufferForTest(int cb) { cbOpenFilesForTest = cb; }

bool FChooseOpenFiles(const char* szTitle, const char* szFilter, const char* szDefExt, char* szPath, Stl* stl,
                      bool fMustExist, int* pFilterIndex)
{
    char szDir[256];
    FolderOfPath(szPath, szDir);
    if (!szDir[0])
        GetCurDir(szDir);
    // A single path gets far more than the 255 bytes accepted later, so an overlong one can arrive
    // whole and be refused by its length instead of being cut.
    int cbFile = stl ? (cbOpenFilesForTest > 0 ? cbOpenFilesForTest : cbOpenFilesNormal) : 1024;
    char* pchFile = (char*)PvAllocCb((uint32_t)cbFile, true);
    if (!pchFile)
        return false;
    // The smaller of the two sizes is the limit, so a tiny test buffer is not overrun. szPath may
    // be null with a list; without one it must be a buffer, as the result goes there.
    snprintf(pchFile, (size_t)MinInt(cbFile, 256), "%s", szPath ? szPath : "");
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = HwndDlgOwner();
    ofn.lpstrFilter = szFilter ? szFilter : szAllFilesFilter;
    ofn.nFilterIndex = pFilterIndex ? *pFilterIndex : 0;
    ofn.lpstrFile = pchFile;
    ofn.nMaxFile = (DWORD)cbFile;
    ofn.lpstrInitialDir = szDir;
    ofn.lpstrTitle = szTitle ? szTitle : "Open";
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | (fMustExist ? OFN_FILEMUSTEXIST : 0) |
                (stl ? OFN_ALLOWMULTISELECT : 0);
    bool fOk = GetOpenFileNameUtf8(&ofn) != 0;
    if (!fOk) {
        // A selection that does not fit is refused whole: half a selection would look like all.
        if (FileDialogErrorUtf8() == FNERR_BUFFERTOOSMALL)
            AlertWarning("Too many files are selected.  Select fewer files and try again.");
        FreePv(pchFile);
        return false;
    }
    if (pFilterIndex)
        *pFilterIndex = (int)ofn.nFilterIndex;
    if (!stl) {
        // A path that does not fit whole is refused: a cut one names another file.
        char sz[256];
        fOk = strlen(pchFile) <= 255;
        if (fOk) {
            strcpy(sz, pchFile);
            // The dialog itself is given no default extension, so it is added here, in a local
            // copy that reaches szPath only if the longer name still fits.
            fOk = FAddDefExt(sz, szDefExt);
        }
        if (fOk)
            strcpy(szPath, sz);
        FreePv(pchFile);
        return fOk;
    }
    const char* pchFolder = pchFile;
    // A multiple selection comes back as the folder, then each bare name, all NUL-terminated, with
    // one more NUL at the end: "C:\d", "a.txt", "b.txt", "". A single file has nothing behind its
    // path, so pchName then points at the closing NUL.
    const char* pchName = pchFolder + strlen(pchFolder) + 1;
    if (!*pchName) {   // one file: the full path itself
        fOk = strlen(pchFolder) <= 255 && FAppendSzInStl(stl, pchFolder, 0);
    } else {
        for (; fOk && *pchName; pchName += strlen(pchName) + 1) {
            char sz[600];
            size_t cbFolder = strlen(pchFolder);
            // A root folder such as "C:\" already ends in a backslash and gets no second one. A
            // name cut at 599 bytes is still over 255, so the length test below refuses it.
            snprintf(sz, sizeof sz, "%s%s%s", pchFolder, cbFolder && pchFolder[cbFolder - 1] == '\\' ? "" : "\\",
                     pchName);
            // The first failure ends the loop; names added before it stay in the list.
            fOk = strlen(sz) <= 255 && FAddDefExt(sz, szDefExt) && FAppendSzInStl(stl, sz, 0);
        }
    }
    FreePv(pchFile);
    return fOk;
}

namespace {
// Gives the font dialog the caller's title.
UINT_PTR CALLBACK FontTitleHook(HWND hdlg, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg != WM_INITDIALOG)
        return 0;
    // In this message lParam is the CHOOSEFONTW passed to the system, which carries the title
    // pointer in lCustData.
    const char* szTitle = (const char*)((CHOOSEFONTW*)lParam)->lCustData;
    if (szTitle)
        SetWindowTextUtf8(hdlg, szTitle);
    return TRUE;
}
} // namespace

bool FChooseFontTitled(const char* szTitle, LOGFONTW* plf, bool fScreen, bool fPrinter, int* piPointSize)
{
    CHOOSEFONTW cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = HwndDlgOwner();
    cf.lpLogFont = plf;
    cf.Flags = CF_INITTOLOGFONTSTRUCT;
    if (fScreen)
        cf.Flags |= CF_SCREENFONTS;
    // Without a printer DC the printer fonts are left out and the dialog still runs.
    if (fPrinter && (cf.hDC = HdcPrinterEnsure()) != nullptr)
        cf.Flags |= CF_PRINTERFONTS;
    if (szTitle) {
        // The system ignores lpfnHook without this flag. The title is passed by pointer, which is
        // enough because the dialog ends before this function returns.
        cf.Flags |= CF_ENABLEHOOK;
        cf.lpfnHook = FontTitleHook;
        cf.lCustData = (LPARAM)szTitle;
    }
    if (!::ChooseFontW(&cf))
        return false;
    if (piPointSize)
        *piPointSize = cf.iPointSize;
    return true;
}

bool FChooseFont(LOGFONTW* plf, bool fScreen, bool fPrinter)
{
    return FChooseFontTitled(nullptr, plf, fScreen, fPrinter, nullptr);
}

namespace {
// The colour dialog takes no title of its own: its hook gives it the caller's.
UINT_PTR CALLBACK ColorTitleHook(HWND hdlg, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG && lParam) {
        auto pcc = (const CHOOSECOLORW*)lParam;
        if (pcc->lCustData)
            SetWindowTextUtf8(hdlg, (const char*)pcc->lCustData);
    }
    return 0;
}
}  // namespace

bool FChooseColor(COLORREF* prgb) { return FChooseColorTitled(nullptr, prgb); }

bool FChooseColorTitled(const char* szTitle, COLORREF* prgb)
{
    CHOOSECOLORW cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = HwndDlgOwner();
    cc.rgbResult = *prgb;
    cc.lpCustColors = rgrgbCustom;
    // CC_RGBINIT makes the dialog open on the caller's colour; without it rgbResult would be
    // ignored on entry.
    cc.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (szTitle) {
        cc.Flags |= CC_ENABLEHOOK;
        cc.lpfnHook = ColorTitleHook;
        cc.lCustData = (LPARAM)szTitle;
    }
    if (!::ChooseColorW(&cc))
        return false;
    *prgb = cc.rgbResult;
    return true;
}

void GetNearestExistingFolder(const char* szPath, char* szOut)
{
    char sz[256];
    snprintf(sz, sizeof sz, "%s", szPath);
    // If only the drive exists, "C:\a\b" becomes "C:\a" and then "C:\", which is returned. A
    // relative name runs out of backslashes and leaves the loop.
    for (int i = 0; i < 100 && sz[0]; ++i) {
        if (FDirExists(sz)) {
            strcpy(szOut, sz);
            return;
        }
        char* pch = strrchr(sz, '\\');
        if (!pch)
            break;
        size_t cbBefore = strlen(sz);
        // "C:\x" goes to "C:\", not "C:".
        if (pch > sz && pch[-1] == ':')
            pch[1] = 0;
        else
            *pch = 0;
        // Cutting "C:\" gives "C:\" again, so an unchanged length means that there is no parent
        // left.
        if (strlen(sz) == cbBefore)
            break;
    }
    snprintf(szOut, 256, "%s", szPath);
}

bool FChooseFolder(const char* szTitle, char* szPath)
{
    // The newer browser style requested below needs OLE initialised on this thread.
    if (!FInitOle())
        return false;
    char szStart[256] = "";
    GetNearestExistingFolder(szPath, szStart);
    wchar_t wszStart[256];
    CchWszFromSz255(szStart, wszStart);
    WszArg wTitle(szTitle ? szTitle : "");
    BROWSEINFOW bi = {};
    bi.hwndOwner = HwndDlgOwner();
    bi.lpszTitle = wTitle.Wsz();
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    // The version is packed with the major number in the high word, so this asks for 5.80 or
    // later.
    if (DllVersion(L"comctl32.dll") >= ((5u << 16) | 80u))
        bi.ulFlags |= BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    bi.lpfn = FolderBrowseProc;
    bi.lParam = (LPARAM)wszStart;
    LPITEMIDLIST pidl = ::SHBrowseForFolderW(&bi);
    if (!pidl)
        return false;
    wchar_t wsz[MAX_PATH];
    // The item list belongs to the caller of the browser, so it is freed right after the
    // conversion, before any return can skip that.
    bool fPath = ::SHGetPathFromIDListW(pidl, wsz) != 0;
    ::CoTaskMemFree(pidl);
    char sz[256];
    if (!fPath || !SzFromWsz(wsz, sz, 255)[0])
        return false;
    strcpy(szPath, sz);
    // szPath already holds the new folder here, even when the result is false.
    return FDirExists(szPath);
}
