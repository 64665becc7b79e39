// tw.cpp: the symbol-type icons.
#include "search/tw.h"
#include "symbols/ttm.h"
#include "toolbox/bmp.h"
#include "toolbox/dlgalert.h"
#include "toolbox/util.h"

namespace {

constexpr int cTypeIcons = 63;

const char* const rgszTypeBitmap[cTypeIcons] = {
    "Function", "Macro", "Struct", "Union", "Typedef", "Global", "Const", "Enum", "Custom", "Function",
    "Class", "Method", "EnumConst", "Proto", "PreProc", "Search", "Label", "Member", "Interface", "Resource",
    "File", "Class", "Member", "BaseClass", "FileDir", "FuncTemplate", "ClassTemplate", "ClassTemplate",
    "Package", "Namespace", "Macro", "Curly", "Global", "ParseError", "HTMLTag", "HTMLTit", "MethodProto",
    "IDLModule", "IDLLibrary", "Interface", "Curly", "Global", "Import", "Selector", "CsProp", "CsIndexer",
    "CsEvent", "VHDLEntity", "VHDLArchit", "VHDLComponent", "Function", "VHDLConfig", "Member", "Extern",
    "Alias", "AliasTarget", "Global", "CsEvent", "Function", "Global", "TemplateType", "TemplateType",
    "Function",
};

HBITMAP rghbmp[cTypeIcons];
HIMAGELIST himl;
int cxIcon, cyIcon;

void FreeAll()
{
    if (himl)
        ::ImageList_Destroy(himl);
    himl = nullptr;
    for (HBITMAP& hbmp : rghbmp) {
        if (hbmp)
            ::DeleteObject(hbmp);
        hbmp = nullptr;
    }
    cxIcon = cyIcon = 0;
}

bool FLoadAll()
{
    for (int tt = 0; tt < cTypeIcons; ++tt)
        if (!(rghbmp[tt] = HbmpLoadScaledApp(rgszTypeBitmap[tt])))
            return false;
    BITMAP bm;
    if (!::GetObjectW(rghbmp[ttFunction], sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return false;
    cxIcon = bm.bmWidth;
    cyIcon = bm.bmHeight;
    himl = ::ImageList_Create(cxIcon, cyIcon, ILC_COLOR24 | ILC_MASK, cTypeIcons, 0);
    if (!himl)
        return false;
    for (int tt = 0; tt < cTypeIcons; ++tt) {
        // Adding with a mask colour blackens the source's masked pixels: the list gets a copy, so
        // that the type's bitmap keeps its white ground.
        auto hbmpCopy = (HBITMAP)::CopyImage(rghbmp[tt], IMAGE_BITMAP, cxIcon, cyIcon, 0);
        int i = hbmpCopy ? ::ImageList_AddMasked(himl, hbmpCopy, RGB(255, 255, 255)) : -1;
        if (hbmpCopy)
            ::DeleteObject(hbmpCopy);
        if (i != tt)
            return false;
    }
    return true;
}

bool FEnsureIcons()
{
    if (himl)
        return true;
    if (FLoadAll())
        return true;
    FreeAll();
    return false;
}

}  // namespace

int TwInit()
{
    if (FEnsureIcons())
        return 1;
    AlertWarning("%s", "Cannot load bitmap");
    return 0;
}

void TwFreeIcons() { FreeAll(); }

HIMAGELIST HimlSymbolTypes() { return FEnsureIcons() ? himl : nullptr; }

int ISymbolTypeImage(int tt) { return NormalizeSymType(tt); }

HBITMAP TwTypeBitmap(int tt) { return himl ? rghbmp[NormalizeSymType(tt)] : nullptr; }

void TwIconSize(int* pcx, int* pcy)
{
    *pcx = cxIcon;
    *pcy = cyIcon;
}

const char* SzTwTypeBitmapName(int tt) { return tt >= 0 && tt < cTypeIcons ? rgszTypeBitmap[tt] : ""; }
