// outline.h: what the formatter asks of a window's collapsed-outline state. Outlining itself
// (collapsing, the margin marks) fills OutlineState; until then no block is collapsed.
#pragma once
#include <cstdint>

struct OutlineState;

// The number of lines hidden under a collapsed block that starts at ln, 0 when none.
int OutlineHiddenAt(const OutlineState* poutline, int32_t ln);

// Test seam: answers OutlineHiddenAt in place of the outline state; null restores it.
using PfnOutlineHidden = int (*)(const OutlineState* poutline, int32_t ln);
void SetOutlineHiddenHook(PfnOutlineHidden pfn);
