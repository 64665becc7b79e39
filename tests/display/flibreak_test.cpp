// Formatted lines of damaged and odd text: every text operation's glyph count matches the
// sequences painting and hit tests walk, and painting, HTML and hit tests stay inside the record.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "symlangs.h"
#include "testutil.h"
#include "display/flipaint.h"
#include "display/format.h"
#include "doc/doclang.h"
#include "shell/dta.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include <memory>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Characters as the formatter counts them: a damaged sequence is one glyph a byte.
int CSeqOf(const char* pch, int cb)
{
    int c = 0;
    for (int ib = 0; ib < cb; ++c)
        ib += std::max(1, CbUtf8CharMax(pch + ib, cb - ib));
    return c;
}

// Pixels of columns [x, x + dx) of a painted band.
std::vector<COLORREF> Strip(DibCanvas& dib, int x, int dx, int dy)
{
    std::vector<COLORREF> v;
    for (int y = 0; y < dy; ++y)
        for (int i = x; i < x + dx; ++i)
            v.push_back(dib.At(i, y));
    return v;
}

TEST(FliDamagedText, GlyphCountsMatchTheSequencesAndEverythingStaysInside)
{
    EnsureBuiltinLangs();
    SetDefaultDocTypes();
    std::vector<std::string> lines = {
        "a\x80\x80" "b", "\xF0\x9F\x98", "x\xC3", "\xFF\xFE int", "\xE2\x82", "\xF0\x9F\x98\x80 int \xF0\x9F\x98\x80",
        "\t\x80\t\xC3\xA9", "int a; /* \xF0\x9F */ \"\xE2\"",
    };
    DocPtr pdoc = PdocFromLines(lines);
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(FDocSetPath(pdoc.get(), "damaged.c"));
    DocDetectType(pdoc.get());
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    DibCanvas dib(2000, 40, RGB(0, 0xff, 0));
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        SCOPED_TRACE(ln);
        FormatDocLine(ln);
        Fli* pfli = PfliCur();
        int ich = 0, cglyph = 0;
        for (int iop = 0; iop < pfli->cop && pfli->rgop[iop].code != fopEnd; ++iop) {
            const FliOp& op = pfli->rgop[iop];
            if (op.code != fopText)
                continue;
            EXPECT_EQ(CSeqOf(pfli->slnDisplay.rgch + ich, CchOfTextOp(op)), CglyphOfTextOp(op)) << "op " << iop;
            ich += CchOfTextOp(op);
            cglyph += CglyphOfTextOp(op);
        }
        EXPECT_LE(ich, pfli->slnDisplay.cch);
        EXPECT_LE(cglyph, pfli->cdx);
        FliPaint(pfli, fFliPaintAll, dib.Hdc(), 0, 0, 0, 2000);
        int ichLast = 0;
        for (int x = -10; x < pfli->dxTotal + 20; ++x) {
            int ichAt = FliIchAtX(pfli, x);
            EXPECT_GE(ichAt, ichLast) << "x " << x;
            EXPECT_LE(ichAt, pfli->cchSourceLine) << "x " << x;
            ichLast = ichAt;
        }
        HtmlBuf buf;
        EXPECT_GT(FliToHtml(pfli, &buf), 0);
    }
    // Damaged bytes take the widths the formatter gave them: the text after them sits where it
    // sits after as many plain characters.
    DocPtr pdocOne = PdocFromLines({"\xFF\xFE\xF0\x9F int a;"});
    ASSERT_TRUE(pdocOne);
    ASSERT_TRUE(FDocSetPath(pdocOne.get(), "one.c"));
    DocDetectType(pdocOne.get());
    FormatEnd();
    FormatBegin(pdocOne.get(), fliModeScreen, nullptr, false);
    FormatDocLine(0);
    auto pfliPlain = std::make_unique<Fli>(*PfliCur());
    memcpy(pfliPlain->slnDisplay.rgch, "????", 4);
    int x4 = 0;
    for (int i = 0; i < 4; ++i)
        x4 += PfliCur()->rgdx[i];
    DibCanvas dibDamaged(400, 40, RGB(0, 0xff, 0)), dibPlain(400, 40, RGB(0, 0xff, 0));
    FliPaint(PfliCur(), fFliPaintAll, dibDamaged.Hdc(), 0, 0, 0, 400);
    FliPaint(pfliPlain.get(), fFliPaintAll, dibPlain.Hdc(), 0, 0, 0, 400);
    int dy = std::min(40, PfliCur()->dyLine);
    EXPECT_TRUE(Strip(dibDamaged, x4, 400 - x4, dy) == Strip(dibPlain, x4, 400 - x4, dy));
    EXPECT_EQ(FliIchAtX(PfliCur(), x4 + 1), 4);
    FormatEnd();
    FreeDocTypes();
}

}  // namespace
