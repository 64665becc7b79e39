// tw.h: the symbol-type icons: one bitmap per symbol type 0-62, loaded by name from the
// program's bitmap resources (one name serves several types), and the image list built from
// them (24-bit colour, white transparent), shared by every list that shows symbols and indexed
// through NormalizeSymType. UI thread only.
#pragma once
#include <windows.h>
#include <commctrl.h>

// Start-up: loads the icons and builds the image list; alerts "Cannot load bitmap" and gives 0
// when a bitmap cannot be loaded or the list cannot be made (nothing is then held), else 1.
int  TwInit();
// Shutdown: deletes the bitmaps and the image list; accepts being called twice.
void TwFreeIcons();
// The image list, built on first use when start-up did not build it (tests, tools); null when
// it cannot be made. Image i is the icon of type i.
HIMAGELIST HimlSymbolTypes();
// The icon index of a type code: NormalizeSymType's (63 and above the Custom Tag's, 180 the
// Variable's).
int  ISymbolTypeImage(int tt);
// The bitmap of a type (Custom Tag's for codes 63 and above); null before the icons are loaded.
HBITMAP TwTypeBitmap(int tt);
// The icon size: the Function bitmap's; 0, 0 before the icons are loaded.
void TwIconSize(int* pcx, int* pcy);
// The resource name of a type's bitmap, "" outside 0-62.
const char* SzTwTypeBitmapName(int tt);
