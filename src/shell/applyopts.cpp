// applyopts.cpp: applying the display options.
#include "shell/applyopts.h"
#include "toolbox/draw.h"
#include "toolbox/font.h"

DisplayOptions& DisplayOpts()
{
    static DisplayOptions opts;
    return opts;
}

void ApplyOptions()
{
    const DisplayOptions& o = DisplayOpts();
    SetGradients(o.Gradients != 0);
    SetSmoothScrollOptions(o.SmoothScrolling != 0, o.AccelerateSmoothScroll != 0);
    SetAnimations(o.Animations != 0);
    SetFullLeading(o.SmallerLineHeights == 0);
    SetLayoutRefChars(o.chSpaceRef, o.chDelimiterRef);
}
