// syminfo.h: the "Symbol Info" dialog: a location's name, description and declaration over a
// preview of its document, with Jump, References and Close. UI thread only.
#pragma once

struct TagLoc;

constexpr int keyInfoClose = 2, keyInfoJump = 50, keyInfoReferences = 51;
constexpr int keyInfoDescription = 10, keyInfoDeclaration = 11, keyInfoPreview = 20, keyInfoOpenFile = 21;

// Runs the dialog for the location: Jump is the default button with fJumpDefault, References is
// offered with fReferences. The key that closed it: keyInfoJump, keyInfoReferences or
// keyInfoClose; keyInfoClose without a dialog when the document cannot be loaded. Asking for the
// file in a window (the check box or Jump) keeps the document open afterwards (fLocKeepDoc on
// *ploc); otherwise a document loaded for the dialog is released.
int ShowSymbolInfo(TagLoc* ploc, bool fJumpDefault, bool fReferences);
// The two lines at the top: "name - long description" and the declaration text ("" for none),
// each into 256 bytes.
void SymbolInfoLines(const TagLoc* ploc, char* szDescription, char* szDeclaration);
