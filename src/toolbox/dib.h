// dib.h: device-independent bitmaps with palettes (the program logo). Every reader takes the
// byte count of the image and refuses headers, tables or pixel data that do not fit. UI thread.
#pragma once
#include <windows.h>
#include <cstdint>

// Bytes of the colour table after the header: 40-byte header: colours used x 4, else 8, 64 or
// 1024 by bit count 1, 4, 8; 12-byte header: 6, 48, 768; 0 otherwise.
int CbDibColorTable(const void* pvHeader);
// The image of a bitmap resource of the program (header, table, pixels) and its size; null
// when there is none.
const void* PvDibResource(const char* szName, int* pcb);
// A palette (version 0x300) of the image's colours; null for other bit counts or damaged data.
HPALETTE HpalFromDibResource(const void* pv, int cb);
// A device bitmap of the image made on the screen DC with hpal (may be null) realised; null
// for damaged data.
HBITMAP HbmpFromDibResource(const void* pv, int cb, HPALETTE hpal);
