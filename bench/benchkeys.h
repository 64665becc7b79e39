// benchkeys.h: keystrokes into a source window, each timed until the window has painted it.
#pragma once
#include "benchclock.h"
#include "display/sw.h"
#include "display/swedit.h"
#include "display/swsel.h"
#include "doc/typing.h"
#include <windows.h>
#include <vector>

// cSamples keys sent by sendKey over the 20 lines from lnFrom, the caret put at ichCaret of the
// next line every cKeysPerLine keys; the seconds from each key until the window has painted it.
template <class F>
std::vector<double> KeystrokeSeconds(Sw* psw, int32_t lnFrom, int ichCaret, int cSamples, int cKeysPerLine, F sendKey)
{
    std::vector<double> v;
    for (int i = 0; i < cSamples; ++i) {
        if (i % cKeysPerLine == 0) {
            CommitTyping();
            int32_t ln = lnFrom + i / cKeysPerLine % 20;
            SwSetSel(psw, ln, ichCaret, ln, ichCaret);
            SwUpdate(psw);
        }
        double t0 = SecondsNow();
        sendKey();
        SwUpdate(psw);
        ::GdiFlush();
        v.push_back(SecondsNow() - t0);
    }
    CommitTyping();
    return v;
}
