// cmdtag.h: the display names of the symbol types.
#pragma once

// The singular name into szBuf (at least 32 bytes): 0-62, 180 and 181; "" for any other code.
void GetTagTypeName(int tt, char* szBuf);
const char* SzTagTypeName(int tt);         // the same as a constant text
const char* SzTagTypePluralName(int tt);   // "" outside 0-62
// The type 0-62 whose singular name equals sz ignoring case; -1 when none.
int TagTypeOfName(const char* sz);

#include "symbols/ttm.h"

// The symbol commands' filter settings: two type masks and seven words, saved as one section of
// the workspace file.
struct SymbolFilter {
    Ttm     ttmFirst;
    Ttm     ttmSecond;
    int32_t rgw[7];   // word 0 bit 0 is set by the reset
};
static_assert(sizeof(SymbolFilter) == 92);
extern SymbolFilter symbolFilter;
// The start-up reset: both masks the default filter, word 0 = 1, the other words 0.
void SymbolFilterReset(SymbolFilter* pfilter);
