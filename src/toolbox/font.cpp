// font.cpp: the text scale of screen drawing.
#include "toolbox/font.h"

namespace {
int percentDrawScale = 100;
} // namespace

// No drawing objects are cached yet, so a change has nothing to drop.
int SetDrawScalePercent(int percent)
{
    int percentOld = percentDrawScale;
    if (percent != 0)
        percentDrawScale = percent;
    return percentOld;
}
