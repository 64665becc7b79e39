// Two compare views under the display: difference lines shaded, the whole-line selection blended
// 3:1 over them, and line numbers by the map (none on filler lines).
#include "diffcommon.h"
#include "testframe.h"
#include "display/sw.h"
#include "display/swdraw.h"
#include "display/swsel.h"
#include "doc/doclang.h"
#include "shell/config.h"
#include "shell/dta.h"
#include <memory>

namespace {

// Copies the client area once, in the constructor, so At and CountIn read fixed pixels however the
// window is painted afterwards. A test must therefore paint first and take a new one after each
// change it wants to see.
struct Shot {
    std::unique_ptr<DibCanvas> dib;
    explicit Shot(Sw* psw)
    {
        RECT rc;
        ::GetClientRect(psw->hwnd, &rc);
        dib = std::make_unique<DibCanvas>(rc.right, rc.bottom, RGB(0, 0xff, 0));
        HDC hdc = ::GetDC(psw->hwnd);
        ::BitBlt(dib->Hdc(), 0, 0, rc.right, rc.bottom, hdc, 0, 0, SRCCOPY);
        ::ReleaseDC(psw->hwnd, hdc);
    }
    COLORREF At(int x, int y) const { return dib->At(x, y); }
    int CountIn(const RECT& rc, COLORREF cr) const { return dib->CountIn(rc, cr); }
};

// Weighs each channel three parts a to one part b, dropping the fraction: 255 over 0 gives 765 / 4
// = 191. The arguments can't be swapped; the line's own background goes first and the selection
// colour second.
COLORREF Blend31(COLORREF a, COLORREF b)
{
    auto mix = [](int x, int y) { return (3 * x + y) / 4; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

class DiffViewTest : public DiffTest {
protected:
    HWND hwndFrame = nullptr;
    Sw* rgpsw[2] = {};
    DocPtr pdocDummy;
    void SetUp() override
    {
        DiffTest::SetUp();
        delete pdw;
        // Cleared because a failed ASSERT below returns at once, and TearDown would then delete
        // the same pointer a second time.
        pdw = nullptr;
        hwndFrame = CreateTestMdiFrame(L"corDiffViewTestFrame", false);
        ASSERT_TRUE(hwndFrame);
        pdocDummy = PdocFromLines({""});
        for (int i = 0; i < 2; ++i) {
            rgpsw[i] = SwCreatePlain(pdocDummy.get(), 0);
            ASSERT_NE(rgpsw[i], nullptr);
            // A maximised MDI child fills its parent, so it is restored before being given its 400
            // by 500 place.
            if (::IsZoomed(rgpsw[i]->hwnd))
                MdiRestore(rgpsw[i]->hwnd);
            ::MoveWindow(rgpsw[i]->hwnd, 400 * i, 0, 400, 500, TRUE);
            SwMakeCompareView(rgpsw[i]);
        }
        pdw = DiffWin::New(rgpsw[0], rgpsw[1]);
        ASSERT_NE(pdw, nullptr);
    }
    void TearDown() override
    {
        // The comparison goes before the windows it was given, the windows before the dummy
        // document they were created on, and the frame after its children.
        delete pdw;
        pdw = nullptr;
        CloseAllSourceWindows();
        pdocDummy.reset();
        DestroyMdiTestFrame(hwndFrame);
        DiffTest::TearDown();
    }
    void Paint(Sw* psw)
    {
        ::InvalidateRect(psw->hwnd, nullptr, FALSE);
        ::UpdateWindow(psw->hwnd);
    }
    // The middle of a line's row, right of its text.
    POINT PtRight(Sw* psw, int32_t ln) { return {psw->rcText.right - 4, YOfLine(psw, ln) + DyRowOfLine(psw, ln) / 2}; }
    // The line-number strip of a line's row.
    RECT NumRect(Sw* psw, int32_t ln)
    {
        int y = YOfLine(psw, ln);
        return RECT{psw->xText - psw->dxLineNums, y, psw->xText, y + DyRowOfLine(psw, ln)};
    }
};

TEST_F(DiffViewTest, SpansAreShadedAndFillersHaveNoNumber)
{
    pdocL = PdocFromLines({"alpha", "beta", "gamma", "delta"});
    pdocR = PdocFromLines({"new 1", "new 2", "alpha", "beta", "GAMMA", "delta"});
    ASSERT_TRUE(FDocSetPath(pdocL.get(), "l.c") && FDocSetPath(pdocR.get(), "r.c"));
    DocDetectType(pdocL.get());
    DocDetectType(pdocR.get());
    DocTypeOptions dt;
    char szName[256], szFilter[256], szPattern[256];
    DocTypeFonts fonts;
    GetDocType(pdocL->idoctype, &dt, szName, szFilter, szPattern, &fonts);
    // The option belongs to the document type, not to one document, so the old values are kept to
    // be put back at the end.
    DocTypeOptions dtSaved = dt;
    dt.ShowLineNumbers = 1;
    ASSERT_TRUE(FReplaceDocType(pdocL->idoctype, &dt, szName, szFilter, szPattern, nullptr, &fonts));
    ASSERT_TRUE(pdw->FCompareDocs(pdocL.get(), pdocR.get(), true));
    ASSERT_EQ(AlertsShown(), 0) << LastAlert();
    Sw* pswL = rgpsw[0];
    ASSERT_EQ(pswL->pdoc, CopyL());
    ASSERT_EQ(rgpsw[1]->pdoc, CopyR());
    // Left copy: 2 fillers, alpha, beta, gamma (changed), delta.
    ASSERT_EQ(KindsOf(CopyL()), "22  3 ");
    SwSetCaret(pswL, 3, 0);   // no selection on the rows looked at
    Paint(pswL);
    Paint(rgpsw[1]);
    COLORREF crBack = SwGetBackColor(pswL);
    // Takes an eighth off a channel in integer steps: 255 becomes 255 - 31 = 224, and a value
    // below 8 stays as it is.
    auto shade = [](int c) { return c - c / 8; };
    COLORREF crShade = RGB(shade(GetRValue(crBack)), shade(GetGValue(crBack)), shade(GetBValue(crBack)));
    {
        Shot shot(pswL);
        for (int32_t ln : {0, 1, 4}) {
            POINT pt = PtRight(pswL, ln);
            EXPECT_EQ(shot.At(pt.x, pt.y), crShade) << "span line " << ln;
        }
        POINT pt = PtRight(pswL, 5);
        EXPECT_EQ(shot.At(pt.x, pt.y), crBack) << "common line";
        ASSERT_GT(pswL->dxLineNums, 0);
        COLORREF crNums = shot.At(pswL->xText - 1, YOfLine(pswL, 0));
        for (int32_t ln : {0, 1}) {
            RECT rc = NumRect(pswL, ln);
            EXPECT_EQ(shot.CountIn(rc, crNums), (rc.right - rc.left) * (rc.bottom - rc.top)) << "filler " << ln;
        }
        for (int32_t ln : {2, 3, 4, 5}) {
            RECT rc = NumRect(pswL, ln);
            // A single pixel of another colour is enough to show that something is drawn there.
            EXPECT_LT(shot.CountIn(rc, crNums), (rc.right - rc.left) * (rc.bottom - rc.top)) << "numbered " << ln;
        }
    }
    // The whole-line selection over a span line and over a common line.
    for (int32_t ln : {4, 5}) {
        SwSelectLines(pswL, ln, ln);
        Paint(pswL);
        Shot shot(pswL);
        POINT pt = PtRight(pswL, ln);
        EXPECT_EQ(shot.At(pt.x, pt.y), Blend31(ln == 4 ? crShade : crBack, GetColor(6))) << "selected " << ln;
    }
    ASSERT_TRUE(FReplaceDocType(pdocL->idoctype, &dtSaved, szName, szFilter, szPattern, nullptr, &fonts));
}

}  // namespace
