// fontbench: fitting a long line into a width. IchFitWidth on a 16,000-character line (letters,
// accented letters, CJK and pairs outside the basic plane) beside one measuring call of the
// same text (DxTextExtent); then the same for a line with damaged bytes, which is fitted by
// bisection. Prints figures; asserts nothing.
#include "benchclock.h"
#include "toolbox/dlgalert.h"
#include "toolbox/font.h"
#include "toolbox/heap.h"
#include <windows.h>
#include <cstdio>
#include <string>

namespace {

// Milliseconds per call of fn, over enough calls to pass a tenth of a second.
template <typename F> double MsPerCall(F fn)
{
    int c = 0;
    double t0 = SecondsNow(), sec = 0;
    do {
        fn();
        ++c;
        sec = SecondsNow() - t0;
    } while (sec < 0.1 && c < 100000);
    return sec * 1000.0 / c;
}

std::string LineOf(int cch, bool fDamaged)
{
    static const char* const rgszWhole[] = {"a", "m", " ", "W", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "i"};
    std::string s;
    for (int i = 0; i < cch; ++i)
        s += fDamaged && i % 997 == 500 ? "\xE2\x82" : rgszWhole[(i * 7 + i / 13) % 8];
    return s;
}

void Row(HDC hdc, const char* szName, const std::string& s)
{
    int cb = (int)s.size();
    int dxAll = DxTextExtent(hdc, s.data(), cb);
    int ichFit = 0;
    double msFit = MsPerCall([&] { ichFit = IchFitWidth(hdc, s.data(), cb, dxAll / 2); });
    double msOne = MsPerCall([&] { dxAll = DxTextExtent(hdc, s.data(), cb); });
    printf("%-44s %9.3f ms per call  (%d of %d bytes fit)\n", szName, msFit, ichFit, cb);
    printf("%-44s %9.3f ms per call\n", "  one measuring call (DxTextExtent), same text", msOne);
}

} // namespace

int main()
{
    SuppressAlerts();
    FHeapInit();
    HDC hdc = ::CreateCompatibleDC(nullptr);
    HFONT hfont = ::CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    HGDIOBJ hOld = ::SelectObject(hdc, hfont);
    Row(hdc, "IchFitWidth, 16,000 characters", LineOf(16000, false));
    Row(hdc, "IchFitWidth, 16,000 characters, damaged bytes", LineOf(16000, true));
    ::SelectObject(hdc, hOld);
    ::DeleteObject(hfont);
    ::DeleteDC(hdc);
    return 0;
}
