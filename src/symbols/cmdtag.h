// cmdtag.h: the display names of the symbol types.
#pragma once

// The singular name into szBuf (at least 32 bytes): 0-62, 180 and 181; "" for any other code.
void GetTagTypeName(int tt, char* szBuf);
const char* SzTagTypeName(int tt);         // the same as a constant text
const char* SzTagTypePluralName(int tt);   // "" outside 0-62
// The type 0-62 whose singular name equals sz ignoring case; -1 when none.
int TagTypeOfName(const char* sz);
