// appidle.cpp: idle trimming and the final shutdown.
#include "shell/appidle.h"
#include "symbols/tag.h"
#include "toolbox/bmp.h"
#include "toolbox/font.h"
#include "toolbox/pen.h"
#include "toolbox/screen.h"

void DoIdleTasks()
{
    TrimFontCache();
    FreePenCache();
    PurgeNamedBitmaps();
}

void ShutdownApp()
{
    FreeScreen();
    PurgeNamedBitmaps();
    FreeFontCache();
    FreePenCache();
    SdbcFreeLookupCaches();
}
