// appidle.cpp: idle trimming and the final shutdown.
#include "shell/appidle.h"
#include "toolbox/bmp.h"
#include "toolbox/pen.h"
#include "toolbox/screen.h"

void DoIdleTasks()
{
    FreePenCache();
    PurgeNamedBitmaps();
}

void ShutdownApp()
{
    FreeScreen();
    PurgeNamedBitmaps();
    FreePenCache();
}
