// dlg.cpp: dialog tables, access keys, templates and the dialog font.
#include "toolbox/dlg.h"
#include "toolbox/font.h"
#include "toolbox/screen.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstring>
#include <string>

namespace {

// DlgInit fills the font state, the getters read it and DlgFreeFont clears it. On the stock-font
// path hfontDlg and hfontDlgBold hold the same handle, so fFontsOwned must be tested before either
// is deleted.
HFONT hfontDlg, hfontDlgBold;   // owned when fFontsOwned
HFONT hfontDlgTabs;             // owned
// Set only when the metrics were really read, so a getter tries again after a failure. Whoever
// changes the font must clear it.
bool fMeasured;
// These starting values are what DxDlgAveChar and DyDlgLine return until a measurement succeeds.
int dxDlgAve = 7, dyDlgLine = 16;
DlgFontMetrics dfmDlg;
bool fFontsOwned;
wchar_t wszFace[LF_FACESIZE] = L"MS Shell Dlg";
int pointsFace = 8;
bool fFaceForTest;
HINSTANCE hinstDlg;

// Shares the byte with real offsets, so an access key can only stand at offsets 0 to 254.
const uint8_t bNoKey = 255;

// Row first wins when both flags are set and when neither is.
bool FRowFirst(uint32_t flags) { return (flags & dlgfRowFirst) || !(flags & dlgfColumnFirst); }

// Whole units below 100, hundredths above (compared unsigned, so negatives are hundredths).
int DuFromUnits(int32_t v, int duPerUnit)
{
    // With 4 units a column, 12 gives 48 and 1250 gives 1250 * 4 / 100 = 50. With 11 units a row,
    // -50 gives -5, as the division drops the fraction.
    if ((uint32_t)v <= 99)
        return v * duPerUnit;
    return (int)((int64_t)v * duPerUnit / 100);
}

bool FIsAlnum(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'); }
// Index into the 36 taken flags: letters 0 to 25 whatever their case, digits 26 to 35, so "b" and
// "B" compete for 1 and "3" is 29. The character must have passed FIsAlnum, or the index can leave
// the array.
int IKeyOfChar(char ch)
{
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a';
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A';
    return 26 + (ch - '0');
}

bool FCandidate(const DlgRunState* prs, int i)
{
    const DlgItem& it = prs->items[i];
    if (!it.text || !*it.text)
        return false;
    switch (it.type) {
    // A label's access key moves the focus to the control after it, so a label gets one only when
    // that control needs it. A list or choice with its own text takes its own key instead.
    case ditLabel: {
        const DlgItem& next = prs->items[i + 1];   // the end item at worst
        return next.type == ditEdit || ((next.type == ditList || next.type == ditChoice) && !next.text)
               || next.type == ditCombo;
    }
    case ditCheck: case ditRadio: case ditList: case ditChoice: case ditCombo:
        return true;
    // Cancel is known by its key, OK by its exact text; neither uses up a letter.
    case ditButton:
        return it.key != dlgKeyCancel && strcmp(it.text, "OK") != 0;
    }
    return false;
}

// A text with its own "&" takes that letter or nothing: any other letter would need a second
// "&" in the text. Others take the first free letter or digit of their first 36 characters.
uint8_t BChooseAccessKey(const char* sz, bool* rgfTaken)
{
    const char* pchAmp = strchr(sz, '&');
    // "&&" shows a plain ampersand and marks no key, so "R&&D" goes on to the loop below and may
    // take R.
    if (pchAmp && pchAmp[1] != '&') {
        char ch = pchAmp[1];
        if (FIsAlnum(ch) && !rgfTaken[IKeyOfChar(ch)] && pchAmp - sz < bNoKey) {
            rgfTaken[IKeyOfChar(ch)] = true;
            // The offset is that of the "&", not of the letter: "E&xit" gives 1, where TextWithKey
            // finds the "&" and inserts none.
            return (uint8_t)(pchAmp - sz);
        }
        return bNoKey;
    }
    // ich counts bytes. Bytes of multi-byte UTF-8 characters fail FIsAlnum, so the "&" is never
    // put inside a character. With O taken, "Open" gives 1 and is written as "O&pen".
    for (int ich = 0; ich < 36 && sz[ich]; ++ich)
        if (FIsAlnum(sz[ich]) && !rgfTaken[IKeyOfChar(sz[ich])]) {
            rgfTaken[IKeyOfChar(sz[ich])] = true;
            return (uint8_t)ich;
        }
    return bNoKey;
}

// The template writer: little-endian words into a growing buffer.
struct TemplateWriter {
    std::vector<uint8_t> rgb;
    void Word(uint16_t w) { rgb.push_back((uint8_t)w), rgb.push_back((uint8_t)(w >> 8)); }
    void Dword(uint32_t dw) { Word((uint16_t)dw), Word((uint16_t)(dw >> 16)); }
    void Align4() { while (rgb.size() % 4) rgb.push_back(0); }
    void Wsz(const wchar_t* wsz)
    {
        for (; *wsz; ++wsz)
            Word((uint16_t)*wsz);
        Word(0);
    }
    // UTF-8 text as UTF-16; an "&" goes before byte ichKey unless one stands there.
    void TextWithKey(const char* sz, uint8_t ichKey)
    {
        if (!sz)
            sz = "";
        std::string s = sz;
        if (ichKey != bNoKey && ichKey < s.size() && s[ichKey] != '&')
            s.insert(ichKey, 1, '&');
        int cb = CbWszForSz(s.c_str());
        // A count of zero or less leaves a single zero unit, so the control gets an empty text and
        // the template stays well formed.
        std::vector<wchar_t> wsz(cb > 0 ? cb / 2 : 1, 0);
        if (cb > 0)
            CchWszFromSz(s.c_str(), wsz.data(), cb / 2);
        Wsz(wsz.data());
    }
};

// The dialog manager fails the whole dialog when a control's class is not registered, so the
// classes that are not the system's own must be registered before a template is used.
const wchar_t* WszClassOfType(int type)
{
    switch (type) {
    case ditEdit: return L"EDIT";
    case ditLabel: case ditIcon: case ditVSeparator: case ditBox: case ditValueText: return L"STATIC";
    case ditButton: case ditCheck: case ditRadio: case ditGroupBox: return L"BUTTON";
    case ditList: return L"cor_Listbox";
    case ditUser: return L"USERITEM";
    case ditSeparator: return L"HLINE";
    case ditChoice: case ditCombo: return L"COMBOBOX";
    case ditLink: return L"SysLink";
    case ditTabs: return L"SysTabControl32";
    }
    return L"STATIC";
}

// Only the bits particular to the type. DlgBuildTemplate adds the bits common to all controls and
// then applies the item's flags.
uint32_t StyleOfType(int type)
{
    switch (type) {
    case ditEdit: return 0x810080;
    case ditLabel: case ditValueText: return SS_LEFT;
    case ditButton: return WS_TABSTOP;
    case ditCheck: return 0x12002;
    case ditRadio: return 0x12004;
    case ditList: return 0x6810000;
    case ditGroupBox: return BS_GROUPBOX;
    case ditUser: return WS_CLIPSIBLINGS;
    case ditIcon: return SS_ICON;
    case ditBox: return WS_BORDER;
    case ditChoice: return 0x210003;
    case ditCombo: return 0x210052;
    case ditTabs: return WS_CHILD;
    }
    return 0;
}

} // namespace

DlgRunState::~DlgRunState()
{
    // A handle is stored only once its block is locked, so one unlock and one free match it.
    if (hTemplate) {
        ::GlobalUnlock(hTemplate);
        ::GlobalFree(hTemplate);
    }
}

DlgRunState* PrsNewFromTable(const DlgTable* pdt, intptr_t* values)
{
    if (!pdt)
        return nullptr;
    DlgRunState* prs = new DlgRunState;
    // The copy is shallow: title and item texts still point into the caller's table and must
    // outlive the run state.
    prs->header = *pdt;
    prs->values = values;
    // Only the end item stops this loop; a table without one would be read past its end. A null
    // item pointer gives a dialog without items.
    for (const DlgItem* pit = pdt->items; pit && pit->type != ditEnd; ++pit)
        prs->items.push_back(*pit);
    prs->cItems = (int)prs->items.size();
    DlgItem itEnd = {};
    itEnd.type = ditEnd;
    // The end item lies beyond cItems, which lets FCandidate look at item i + 1 for the last item
    // too.
    prs->items.push_back(itEnd);
    // Taken after the last push_back, since growth moves the vector's storage. Adding items later
    // would leave this pointer dangling.
    prs->header.items = prs->items.data();
    return prs;
}

void DlgAssignAccessKeys(DlgRunState* prs)
{
    prs->accessKeys.assign(prs->cItems, bNoKey);
    std::vector<int> rgi;
    for (int i = 0; i < prs->cItems; ++i)
        if (FCandidate(prs, i))
            rgi.push_back(i);
    // Texts with their own "&" first, then shorter texts first.
    std::stable_sort(rgi.begin(), rgi.end(), [prs](int a, int b) {
        // Texts with a mark accept just one letter, and short ones have few to choose from, so
        // they go first. "No" takes N and "Note" then settles for O. The stable sort keeps table
        // order among equals.
        const char* sa = prs->items[a].text;
        const char* sb = prs->items[b].text;
        bool fa = strchr(sa, '&') != nullptr, fb = strchr(sb, '&') != nullptr;
        if (fa != fb)
            return fa;
        return strlen(sa) < strlen(sb);
    });
    bool rgfTaken[36] = {};
    for (int i : rgi)
        prs->accessKeys[i] = BChooseAccessKey(prs->items[i].text, rgfTaken);
}

bool DlgBuildTemplate(DlgRunState* prs, bool fChild)
{
    // Must come before any text is written, since the "&" goes into the template's own text.
    DlgAssignAccessKeys(prs);
    prs->iDefault = -1;
    DlgTable& h = prs->header;
    uint32_t style;
    if (fChild)
        style = 0x5001044C;
    else {
        style = (h.flags & dlgfSizing) ? 0x904C00CC : 0x904800CC;
        if (h.title || (h.flags & dlgfCaption))
            style |= WS_CAPTION;
    }
    // Column first stores x, y, cx, cy in the slots named y, x, cy, cx.
    bool fRowFirst = FRowFirst(h.flags);
    // A column-first item with x 3 and y 5 has 3 in the slot named y, so xOf reads r.y and gets 3.
    auto xOf = [fRowFirst](const auto& r) { return fRowFirst ? r.x : r.y; };
    auto yOf = [fRowFirst](const auto& r) { return fRowFirst ? r.y : r.x; };
    auto cxOf = [fRowFirst](const auto& r) { return fRowFirst ? r.cx : r.cy; };
    auto cyOf = [fRowFirst](const auto& r) { return fRowFirst ? r.cy : r.cx; };
    // The count precedes the controls in the template, so this test must skip exactly the types
    // that the writing loop skips; otherwise the dialog manager reads too many or too few
    // controls.
    int cControls = 0;
    for (int i = 0; i < prs->cItems; ++i)
        if (prs->items[i].type != ditNone && prs->items[i].type != ditRadioGroup)
            ++cControls;

    TemplateWriter tw;
    // From here the order and widths of the fields are those of DLGTEMPLATE, and none can be moved
    // or left out.
    tw.Dword(style);
    tw.Dword(0);
    tw.Word((uint16_t)cControls);
    tw.Word((uint16_t)DuFromUnits(xOf(h), 4));
    tw.Word((uint16_t)DuFromUnits(yOf(h), 11));
    tw.Word((uint16_t)DuFromUnits(cxOf(h), 4));
    tw.Word((uint16_t)DuFromUnits(cyOf(h), 11));
    tw.Word(0);   // no menu
    tw.Word(0);   // the system dialog class
    tw.TextWithKey(h.title, bNoKey);
    // Point size and face are expected here because each base style above contains DS_SETFONT
    // (0x40).
    tw.Word((uint16_t)pointsFace);
    tw.Wsz(wszFace);

    for (int i = 0; i < prs->cItems; ++i) {
        const DlgItem& it = prs->items[i];
        if (it.type == ditNone || it.type == ditRadioGroup)
            continue;
        // Windows requires each control record to start on a 4-byte boundary.
        tw.Align4();
        int32_t cy = cyOf(it);
        // A one-row edit gets a quarter row more: 125 gives 13 units, less 1 is 12, where a plain
        // row gives 10.
        if (it.type == ditEdit && (cy == 1 || cy == 100))
            cy = 125;
        int x = DuFromUnits(xOf(it), 4);
        int y = DuFromUnits(yOf(it), 11) + 5;
        int dx = std::max(1, DuFromUnits(cxOf(it), 4));
        int dy = DuFromUnits(cy, 11) - 1;
        uint32_t st = StyleOfType(it.type) | 0x50020000;
        switch (it.type) {
        case ditEdit: {
            // Whole rows only: 125 counts as 1 and stays single-line, 250 counts as 2. Without
            // ES_AUTOHSCROLL a multi-line edit wraps its text.
            int rows = (uint32_t)cy <= 99 ? cy : cy / 100;
            if (rows > 1)
                st = (st & ~ES_AUTOHSCROLL) | 0x1044;
            if (it.flags & difRight)
                st |= ES_RIGHT;
            if (it.flags & difPassword)
                st |= ES_PASSWORD;
            if (it.flags & difWantReturn)
                st |= ES_WANTRETURN;
            if (it.flags & difReadOnly)
                st |= ES_READONLY;
            break;
        }
        case ditLabel:
        case ditValueText:
            // Centring wins when both flags are set.
            if (it.flags & difCentre)
                st |= SS_CENTER;
            else if (it.flags & difRight)
                st |= SS_RIGHT;
            break;
        case ditButton:
            if (it.flags & difDefault) {
                // Replaces the style instead of adding to it. Only the first default button is
                // recorded in iDefault.
                st = 0x50030001;
                if (prs->iDefault < 0)
                    prs->iDefault = i;
            }
            // A one-row button of 10 units becomes 12 or 13.
            if (!(it.flags & difKeepHeight))
                dy = dy * (FWinMajor6Minor2() ? 120 : 130) / 100;
            break;
        case ditGroupBox:
            // The test keeps a very low box from getting a negative height.
            if (dy > 6)
                dy -= 7;
            break;
        case ditVSeparator:
            st &= ~WS_VISIBLE;
            break;
        }
        tw.Dword(st);
        tw.Dword(0);
        tw.Word((uint16_t)x);
        tw.Word((uint16_t)y);
        tw.Word((uint16_t)dx);
        tw.Word((uint16_t)dy);
        // The identifier comes from the table index, not from the count of controls written.
        // Skipped items leave gaps, and identifier less idDlgItemFirst still indexes prs->items.
        tw.Word((uint16_t)(idDlgItemFirst + i));
        tw.Wsz(WszClassOfType(it.type));
        tw.TextWithKey(it.text, prs->accessKeys[i]);
        tw.Word(0);   // no creation data
    }

    // From here a failure leaves the run state with no template at all, not with the previous one.
    if (prs->hTemplate) {
        ::GlobalUnlock(prs->hTemplate);
        ::GlobalFree(prs->hTemplate);
        prs->hTemplate = nullptr;
        prs->pTemplate = nullptr;
    }
    HGLOBAL h2 = ::GlobalAlloc(GMEM_MOVEABLE, tw.rgb.size());
    if (!h2)
        return false;
    void* pv = ::GlobalLock(h2);
    if (!pv) {
        ::GlobalFree(h2);
        return false;
    }
    memcpy(pv, tw.rgb.data(), tw.rgb.size());
    // The block is left locked, because pTemplate is valid only while the lock is held. The next
    // build or the destructor releases it.
    prs->hTemplate = h2;
    prs->pTemplate = (DLGTEMPLATE*)pv;
    return true;
}

// GlobalSize can report more than was asked for, so this may exceed the bytes written.
size_t CbDlgTemplate(const DlgRunState* prs) { return prs->hTemplate ? ::GlobalSize(prs->hTemplate) : 0; }

// ---- The dialog font ----

namespace {
void MeasureDlgFontOnce()
{
    if (fMeasured)
        return;
    HDC hdc = ::GetDC(nullptr);
    if (!hdc)
        return;
    HGDIOBJ hOld = ::SelectObject(hdc, HfontDlg());
    TEXTMETRICW tm;
    if (::GetTextMetricsW(hdc, &tm)) {
        // At least 1, so callers can divide by the result.
        dxDlgAve = std::max(1, (int)tm.tmAveCharWidth);
        dyDlgLine = std::max(1, (int)(tm.tmHeight + tm.tmExternalLeading));
        fMeasured = true;
    }
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(nullptr, hdc);
    // Runs even if the reading above failed. DlgMeasureFont clears its output first, so dfmDlg can
    // become all 0 while dxDlgAve and dyDlgLine keep their old values.
    DlgMeasureFont(HfontDlg(), &dfmDlg);
}
} // namespace

bool DlgMeasureFont(HFONT hfont, DlgFontMetrics* pm)
{
    *pm = DlgFontMetrics{};
    HDC hdc = ::GetDC(nullptr);
    if (!hdc)
        return false;
    HGDIOBJ hOld = ::SelectObject(hdc, hfont);
    TEXTMETRICW tm;
    bool fOk = ::GetTextMetricsW(hdc, &tm) != 0;
    if (fOk)
        *pm = DlgFontMetrics{(int)(tm.tmAveCharWidth - tm.tmOverhang), (int)tm.tmHeight, (int)tm.tmInternalLeading,
                             (int)(tm.tmHeight - tm.tmInternalLeading), (int)tm.tmOverhang};
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(nullptr, hdc);
    return fOk;
}

int DxDlgAveChar()
{
    MeasureDlgFontOnce();
    return dxDlgAve;
}
int DyDlgLine()
{
    MeasureDlgFontOnce();
    return dyDlgLine;
}
// Unlike DxDlgAveChar, the width here is less the overhang and has no lower limit of 1.
void DlgGetBaseUnits(int* pdx, int* pdy)
{
    MeasureDlgFontOnce();
    *pdx = dfmDlg.dxAve;
    *pdy = dfmDlg.dyHeight;
}
int DyDlgChar()
{
    MeasureDlgFontOnce();
    return dfmDlg.dyHeight;
}
HFONT HfontDlgTabs() { return hfontDlgTabs; }

bool DlgInit(HINSTANCE hinst)
{
    hinstDlg = hinst;
    // Stands before the early return, so it runs on every call, even when the fonts exist.
    DlgInitPositions();
    if (hfontDlg)
        return true;
    LOGFONTW lf = {};
    bool fHave = false;
    if (WinVerMajor() >= 6) {
        NONCLIENTMETRICSW ncm = {};
        ncm.cbSize = sizeof(ncm);
        fHave = ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0) != 0;
        if (fHave)
            lf = ncm.lfMessageFont;
    }
    if (fHave) {
        hfontDlg = ::CreateFontIndirectW(&lf);
        lf.lfWeight = FW_BOLD;
        hfontDlgBold = ::CreateFontIndirectW(&lf);
        fFontsOwned = true;
    } else {
        // Used before version 6 and when the system metrics cannot be read. A stock font has no
        // separate bold variant here, and lf is filled from it for the face and height below.
        hfontDlg = hfontDlgBold = (HFONT)::GetStockObject(DEFAULT_GUI_FONT);
        ::GetObjectW(hfontDlg, sizeof(lf), &lf);
        fFontsOwned = false;
    }
    if (!fFaceForTest) {
        wcsncpy(wszFace, lf.lfFaceName, LF_FACESIZE - 1);
        HDC hdc = ::GetDC(nullptr);
        int dpi = hdc ? ::GetDeviceCaps(hdc, LOGPIXELSY) : 96;
        if (hdc)
            ::ReleaseDC(nullptr, hdc);
        // A negative lfHeight is a character height, a positive one a cell height; both are used
        // by size alone.
        int h = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
        // Quarter points rounded to whole points.
        int quarters = ::MulDiv(h, 72 * 4, dpi);
        // At 96 dpi a height of 12 gives 36 quarters and (36 + 2) / 4 = 9 points; 11 gives 33
        // quarters and 8 points.
        pointsFace = std::max(1, (quarters + 2) / 4);
    }
    // A getter called before DlgInit may have measured the fallback screen font.
    fMeasured = false;
    MeasureDlgFontOnce();
    FontDesc desc;
    FontDescFromHfont(hfontDlg, 0, &desc);
    // Without a size no tab font is made, and HfontDlgTabs keeps returning null.
    if (desc.qpSize)
        hfontDlgTabs = FontCreate(0, &desc);
    return true;
}

HINSTANCE HinstDlg() { return hinstDlg ? hinstDlg : ::GetModuleHandleW(nullptr); }

void DlgFreeFont()
{
    if (fFontsOwned) {
        ::DeleteObject(hfontDlg);
        ::DeleteObject(hfontDlgBold);
    }
    hfontDlg = hfontDlgBold = nullptr;
    fFontsOwned = false;
    if (hfontDlgTabs)
        DeleteFontHandle(hfontDlgTabs);
    hfontDlgTabs = nullptr;
    // The getters now measure the fallback font from HfontDlg. With hfontDlg null, DlgInit can
    // make the fonts anew.
    fMeasured = false;
}

HFONT HfontDlg() { return hfontDlg ? hfontDlg : screenInfo.hfontUi; }
HFONT HfontDlgBold() { return hfontDlgBold ? hfontDlgBold : HfontDlg(); }

void SetDlgTemplateFontForTest(const wchar_t* wsz, int points)
{
    // Null only lifts the hold on the face. The names change back when DlgInit next makes the
    // fonts, which it does not do while hfontDlg exists.
    fFaceForTest = wsz != nullptr;
    if (wsz) {
        wcsncpy(wszFace, wsz, LF_FACESIZE - 1);
        pointsFace = points;
    }
}

// The names must match exactly, case included. The icons are shared system ones, so callers must
// not destroy them.
HICON DlgIconFromName(const char* sz)
{
    static const struct {
        const char* sz;
        LPCWSTR id;
    } rg[] = {{"application", IDI_APPLICATION}, {"question", IDI_QUESTION}, {"warning", IDI_WARNING},
              {"error", IDI_ERROR}, {"information", IDI_INFORMATION}};
    if (sz)
        for (const auto& e : rg)
            if (strcmp(e.sz, sz) == 0)
                return ::LoadIconW(nullptr, e.id);
    return nullptr;
}

char* SzFromSt(const unsigned char* st, char* sz)
{
    // The length is read before the move, which overwrites it when sz is st: 3 a b c becomes a b c
    // 0.
    int cch = st ? st[0] : 0;
    if (cch)
        memmove(sz, st + 1, cch);   // sz may be st itself
    sz[cch] = 0;
    return sz;
}

char* SzFromStInPlace(unsigned char* st) { return SzFromSt(st, (char*)st); }

bool FBlankSz(const char* sz)
{
    if (!sz)
        return true;
    for (; *sz; ++sz)
        if (*sz != ' ' && *sz != '\t')
            return false;
    return true;
}

void DlgDoubleAmpersands(const char* sz, char* szOut, int cbOut)
{
    if (cbOut <= 0)
        return;
    // A text too long loses whole characters: a cut inside one would show as a stray glyph.
    int ib = 0;
    while (sz && *sz) {
        int cbChar = CbUtf8Char(sz);
        // A doubled "&" counts as one piece of 2 bytes, so a cut never leaves a single "&" that
        // would mark an access key.
        int cbNeed = *sz == '&' ? 2 : cbChar;
        // Keeps a byte for the zero: "a&b" into 4 bytes gives "a&&", as b would need the last one.
        if (ib + cbNeed >= cbOut)
            break;
        if (*sz == '&')
            szOut[ib++] = '&';
        memcpy(szOut + ib, sz, cbChar);
        ib += cbChar;
        sz += cbChar;
    }
    szOut[ib] = 0;
}
