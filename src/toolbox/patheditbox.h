// patheditbox.h: PathEditBox, an edit box for typing folder paths: while the user types, its
// drop-down lists the sub-folders of the folder typed so far whose names begin with the typed last
// part; when the drop-down closes, the list the owner had put there comes back. UI thread only.
#pragma once
#include "toolbox/coreditbox.h"

class PathEditBox : public CorEditBox {
public:
    ~PathEditBox() override;
    void OnChange() override;
    void OnCloseUp() override;
    char* GetPath(char* szBuf);   // the text normalised as a path (256-byte buffer); szBuf

    Stl* stlSaved = nullptr;      // the owner's list while a folder listing shows
};

PathEditBox* PathEditBoxNew(Win* pwinParent, const RECT* prc, bool fVisible, bool fForwardKeys);
