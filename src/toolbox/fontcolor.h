// fontcolor.h: FontColor, a font with a text and a background colour, as every list panel and
// view keeps its look; its defaults, its XML element and the "Font & Colors" dialog that edits
// one, optionally showing each change at once on a list. UI thread only.
//
// FontColor, 44 bytes, copied whole:
//   offset 0   32 bits  text colour (red in the low byte)
//   offset 4   32 bits  background colour
//   offset 8   36 bytes FontDesc (font.h)
//
// XML (under the caller's element):
//   <name TextColor="#rrggbb" BackColor="#rrggbb"><Font name=... psize=... .../></name>
#pragma once
#include <windows.h>
#include "toolbox/font.h"

struct XmlNode;
class ListBox;

struct FontColor {
    COLORREF rgbText;   // text colour
    COLORREF rgbBack;   // background colour
    FontDesc font;      // the font

    // The screen's window colours and default list font.
    void InitDefault();
    // Black on white, "Arial" 9 points, neither bold nor italic.
    void InitArial();
    // Appends the element szName to pparent; false when memory runs out.
    bool WriteXml(const char* szName, XmlNode* pparent) const;
    // The defaults first; then the direct child szName of pparent: false when there is none.
    // Colours too close to read are made readable; a missing Font child, or one without a face,
    // keeps the default font (or its face); a size of 0 or above 1638 points the default size.
    bool ReadXml(const char* szName, const XmlNode* pparent);
};
static_assert(sizeof(FontColor) == 44, "FontColor is copied as 44 bytes");

// Runs "Font & Colors" on a copy of *pfc (szTitle, when given, replaces the title). plb, when
// given, takes every change at once. On OK the copy goes back to *pfc and the answer is true;
// on Cancel *pfc is untouched (the list keeps what it was shown: its owner puts it back).
// *pfListGone, when given, is set when the list object went while the dialog ran.
bool FEditFontColor(const char* szTitle, FontColor* pfc, ListBox* plb, bool* pfListGone = nullptr);
// The same without a list, as the settings pages call it.
inline bool FontColorDialog(const char* szTitle, FontColor* pfc) { return FEditFontColor(szTitle, pfc, nullptr); }
// Told by a going list: the dialogs previewing on it stop.
void FontColorListGone(ListBox* plb);

// Test seam: the colour and font pickers the dialog's buttons open (null: the system's dialogs).
// Each gets the picker's title and the value to edit; true when the user chose.
typedef bool (*PfnPickColorForTest)(const char* szTitle, COLORREF* prgb);
typedef bool (*PfnPickFontForTest)(const char* szTitle, FontDesc* pdesc);
void SetFontColorPickersForTest(PfnPickColorForTest pfnColor, PfnPickFontForTest pfnFont);

// Dialog keys of "Font & Colors" besides OK (1), Cancel (2) and Help (6).
const int keyFcTextColor = 20, keyFcBackColor = 21, keyFcFont = 22, keyFcSample = 23;
