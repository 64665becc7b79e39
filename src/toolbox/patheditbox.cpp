// patheditbox.cpp: folder completion on the edit box.
#include "toolbox/patheditbox.h"
#include "toolbox/filepath.h"
#include "toolbox/fsel.h"
#include <cstdio>
#include <cstring>
#include <new>

PathEditBox::~PathEditBox() { FreeHstl(stlSaved); }

PathEditBox* PathEditBoxNew(Win* pwinParent, const RECT* prc, bool fVisible, bool fForwardKeys)
{
    auto pbox = new (std::nothrow) PathEditBox;
    if (!pbox)
        return nullptr;
    // A failed creation has already freed the object.
    if (!CorEditBoxCreate(pbox, pwinParent ? pwinParent->hwnd : nullptr, prc, fVisible, true, fForwardKeys))
        return nullptr;
    pbox->fPathMode = true;
    return pbox;
}

char* PathEditBox::GetPath(char* szBuf)
{
    GetText(szBuf, 256);
    NormalizePath(szBuf);
    return szBuf;
}

void PathEditBox::OnChange()
{
    int ichStart = ichSelStart, ichEnd = ichSelEnd;
    // The owner's list is kept aside before a listing replaces it, also when the drop-down
    // already shows it.
    if (!FDropDownVisible() || !stlSaved) {
        Stl* stlCopy = stlCompletion ? HstlCopy(stlCompletion) : nullptr;
        if (stlCopy) {
            FreeHstl(stlSaved);
            stlSaved = stlCopy;
        }
    }
    char szDir[256] = "", szName[256] = "", szPattern[260];
    SplitPath(szText, szDir, szName);
    snprintf(szPattern, sizeof szPattern, "%s*", szName);
    // The listing itself answers null for a missing folder.
    if (szDir[0]) {
        Stl* stl = HstlFileList(szDir, szPattern, false, nullptr, FILE_ATTRIBUTE_DIRECTORY, false, true, false);
        if (stl) {
            char szTyped[256];
            strcpy(szTyped, szText);
            HWND hwndSelf = hwnd;
            Clear();
            AddListItems(-1, stl);
            FreeHstl(stl);
            ShowDropDown(true);
            if (!::IsWindow(hwndSelf))
                return;
            SelectListItem(-1);
            FSetText(szTyped);
        }
    }
    SetSel(ichStart, ichEnd);
}

void PathEditBox::OnCloseUp()
{
    if (!stlSaved)
        return;
    char szKeep[256];
    strcpy(szKeep, szText);
    int ichStart = ichSelStart, ichEnd = ichSelEnd;
    Clear();
    AddListItems(-1, stlSaved);
    FreeHstl(stlSaved);
    stlSaved = nullptr;
    FSetText(szKeep);
    SetSel(ichStart, ichEnd);
}
