// Positions and ranges: the order of positions and its 64-bit key, and the range operations
// against real documents: normalising, splitting into the parts the line operations delete,
// following inserted and deleted lines, clamping and intersecting with a window of lines.
#include <gtest/gtest.h>
#include "testutil.h"
#include "docfixture.h"
#include "doc/car.h"
#include "doc/docfetch.h"
#include "doc/sel.h"
#include <climits>
#include <string>
#include <vector>

// Found by argument lookup, so outside the unnamed namespace.
static bool operator==(const Car& a, const Car& b)
{
    return a.lnFirst == b.lnFirst && a.lnLast == b.lnLast && a.ichFirst == b.ichFirst && a.ichLim == b.ichLim &&
           a.fExtended == b.fExtended;
}

static bool operator==(const CarParts& a, const CarParts& b)
{
    return a.lnPart == b.lnPart && a.ichPartFrom == b.ichPartFrom && a.ichPartTo == b.ichPartTo &&
           a.lnWhole == b.lnWhole && a.clnWhole == b.clnWhole && a.lnTail == b.lnTail && a.ichTail == b.ichTail;
}

namespace {

// Line texts of the range tests: lengths 5, 2, 0, 11, 1, 5, 3, 5.
const std::vector<std::string> rgszLines = {"alpha", "be", "", "gamma delta", "x", "sigma", "tau", "omega"};

Car CarOf(int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim, int32_t fExtended = 0)
{
    return Car{lnFirst, lnLast, ichFirst, ichLim, fExtended};
}

std::string Show(const Car& car)
{
    return "(" + std::to_string(car.lnFirst) + "," + std::to_string(car.ichFirst) + ")-(" +
           std::to_string(car.lnLast) + "," + std::to_string(car.ichLim) + ") x" + std::to_string(car.fExtended);
}

std::string Show(const CarParts& p)
{
    return "part " + std::to_string(p.lnPart) + " " + std::to_string(p.ichPartFrom) + ".." +
           std::to_string(p.ichPartTo) + ", whole " + std::to_string(p.lnWhole) + " x" + std::to_string(p.clnWhole) +
           ", tail " + std::to_string(p.lnTail) + " .." + std::to_string(p.ichTail);
}

const CarParts partsNone = {-1, 0, 0, -1, 0, -1, 0};

// ---- Positions (no document) ----

TEST(CarTest, PositionsCompareByLineThenIndexWithoutWrapping)
{
    struct Case { int32_t ln1, ich1, ln2, ich2; int sign; } cases[] = {
        {3, 9, 4, 0, -1}, {4, 0, 3, 9, 1}, {3, 2, 3, 5, -1}, {3, 5, 3, 5, 0},
        {lnWholeDoc, 0, -5, 0, 1}, {-5, 0, lnWholeDoc, 0, -1}, {0, INT_MAX, 0, -2, 1},
    };
    for (const Case& c : cases) {
        int cmp = CmpLnIch(c.ln1, c.ich1, c.ln2, c.ich2);
        EXPECT_EQ((cmp > 0) - (cmp < 0), c.sign) << c.ln1 << "," << c.ich1 << " vs " << c.ln2 << "," << c.ich2;
        EXPECT_EQ(FLnIchAtOrAfter(c.ln1, c.ich1, c.ln2, c.ich2), c.sign >= 0);
    }
    EXPECT_EQ(CmpLnIch(7, 1, 4, 9), 3);
    EXPECT_EQ(CmpLnIch(7, 1, 7, 9), -8);
}

// 2^31 / 4092 is 524,800 and a bit: keys of later lines pass 32 bits.
TEST(CarTest, PosKeyOrdersPositionsPastThirtyTwoBits)
{
    struct Case { int32_t ln, ich; int64_t key; } cases[] = {
        {0, 0, 0}, {0, 4091, 4091}, {0, 4092, 4092}, {0, ichCarEol, 4092}, {1, 0, 4092},
        {524799, 4092, 2147481600}, {524800, 0, 2147481600}, {524800, 1, 2147481601},
        {524800, 2047, 2147483647}, {524800, 2048, 2147483648LL}, {524800, ichCarEol, 2147485692LL},
        {1000000, 17, 4092000017LL}, {lnWholeDoc, ichCarEol, int64_t{lnWholeDoc} * 4092 + 4092},
    };
    int64_t keyPrev = -1;
    for (const Case& c : cases) {
        int64_t key = PosKey(c.ln, c.ich);
        EXPECT_EQ(key, c.key) << c.ln << "," << c.ich;
        EXPECT_GE(key, keyPrev) << "positions are listed in order";
        keyPrev = key;
    }
}

TEST(CarTest, SelSetPosSetsTheRangeAndDropsTheColumnBlock)
{
    Sel sel{};
    sel.flags = fSelRect | fSelLineHighlight;
    sel.xLeft = 40;
    SelSetPos(&sel, 2, 3, 5, 1);
    EXPECT_EQ(static_cast<const Car&>(sel), CarOf(2, 3, 5, 1, 1));
    EXPECT_EQ(sel.flags, fSelLineHighlight);
    EXPECT_EQ(sel.xLeft, 40);
    sel.flags |= fSelRect;
    SelSetPos(&sel, 4, 6, 4, 6);
    EXPECT_EQ(static_cast<const Car&>(sel), CarOf(4, 6, 4, 6, 0));
    EXPECT_EQ(sel.flags, fSelLineHighlight);
}

TEST(CarTest, LinesOfARangeCountAPartialLastLine)
{
    struct Case { Car car; int cln; } cases[] = {
        {CarOf(3, 0, 5, 0), 2}, {CarOf(3, 0, 5, 1), 3}, {CarOf(3, 2, 3, 2), 1}, {CarOf(3, 0, 3, 0), 1},
        {CarOf(3, 4, 4, ichCarEol), 2}, {CarOf(5, 0, 3, 0), 0}, {CarOf(5, 1, 3, 1), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLinesOfCar(&c.car), c.cln) << Show(c.car);
}

// ---- Against documents ----

class CarDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pdoc = PdocFromLines(rgszLines);
        ASSERT_TRUE(pdoc);
        // The hard-coded offsets below count CR LF behind every line but the last.
        for (int32_t ln = 0; ln + 1 < pdoc->cln; ln++)
            ASSERT_EQ(CbStoredLine(pdoc.get(), ln), (int)rgszLines[ln].size() + 2) << ln;
    }
    Doc* Pdoc() { return pdoc.get(); }
    DocPtr pdoc;
};

TEST_F(CarDocTest, PositionsClampToTheDocument)
{
    struct Case { int32_t ln, ich, lnWant, ichWant; } cases[] = {
        {-1, 3, 0, 0}, {-100, -1, 0, 0}, {2, 7, 2, 7}, {7, 900, 7, 900}, {8, 2, 8, 0}, {90, 1, 8, 0},
    };
    for (const Case& c : cases) {
        LnIch pos;
        LnIch* ppos = LnIchClampToDoc(SetLnIch(&pos, c.ln, c.ich), Pdoc());
        EXPECT_EQ(ppos, &pos);
        EXPECT_EQ(pos.ln, c.lnWant) << c.ln << "," << c.ich;
        EXPECT_EQ(pos.ich, c.ichWant) << c.ln << "," << c.ich;
    }
    LnIch pos{3, 3};
    LnIchEndOfDoc(&pos, Pdoc());
    EXPECT_EQ(pos.ln, 8);
    EXPECT_EQ(pos.ich, 0);
}

TEST_F(CarDocTest, ReachingTheEndAndByteOffsets)
{
    struct Reach { Car car; bool f; } reach[] = {
        {CarOf(0, 0, 7, 5), true}, {CarOf(0, 0, 7, 4), false}, {CarOf(7, 5, 7, ichCarEol), true},
        {CarOf(0, 0, 6, ichCarEol), false}, {CarOf(0, 0, 8, 0), true},
    };
    for (const Reach& c : reach)
        EXPECT_EQ(FCarReachesDocEnd(&c.car, Pdoc()), c.f) << Show(c.car);

    // Stored lengths 7, 4, 2, 13, 3, 7, 5 before the last line.
    struct Offsets { Car car; int64_t ibFirst, ibLim; } offsets[] = {
        {CarOf(0, 0, 0, 5), 0, 5}, {CarOf(0, 2, 1, 1), 2, 8}, {CarOf(1, 0, 3, 4), 7, 17},
        {CarOf(0, 1, 1, ichCarEol), 1, 11},   // to the end with the line end: the next line's start
        {CarOf(2, 50, 3, 0), 13, 13},         // past the stored length: the end of the line
    };
    for (const Offsets& c : offsets) {
        int64_t ibFirst = -1, ibLim = -1;
        CarToOffsets(&c.car, Pdoc(), &ibFirst, &ibLim);
        EXPECT_EQ(ibFirst, c.ibFirst) << Show(c.car);
        EXPECT_EQ(ibLim, c.ibLim) << Show(c.car);
    }
}

TEST_F(CarDocTest, NormaliseMakesLineEndsExplicit)
{
    struct Case { Car car; Car want; } cases[] = {
        {CarOf(0, 1, 2, 0), CarOf(0, 1, 1, ichCarEol, 1)},
        {CarOf(0, 7, 2, 1), CarOf(1, 0, 2, 1, 1)},            // a start past the text goes to the next line
        {CarOf(0, 5, 1, 1), CarOf(0, 5, 1, 1, 1)},            // at the end of the text it stays
        {CarOf(0, 7, 1, 0), CarOf(0, 7, 0, ichCarEol, 1)},    // one line after the end: its line end stays
        {CarOf(0, 9, 2, 0), CarOf(1, 0, 1, ichCarEol, 1)},
        {CarOf(2, 0, 3, 0), CarOf(2, 0, 2, ichCarEol, 1)},
        {CarOf(3, 2, 3, 9), CarOf(3, 2, 3, 9, 1)},
        {CarOf(3, 2, 3, 2), CarOf(3, 2, 3, 2, 0)},
    };
    for (const Case& c : cases) {
        Car car = c.car;
        CarNormalize(&car, Pdoc());
        EXPECT_EQ(car, c.want) << Show(c.car) << " gave " << Show(car);
    }
}

TEST_F(CarDocTest, SplitIntoPartialFirstWholeAndPartialLastLines)
{
    struct Case { Car car; CarParts parts; } cases[] = {
        {CarOf(3, 0, 5, 0), {-1, 0, 0, 3, 2, -1, 0}},
        {CarOf(3, 2, 4, ichCarEol), {3, 2, ichCarEol, 4, 1, -1, 0}},
        {CarOf(3, 2, 3, 2), partsNone},
        {CarOf(3, 2, 3, 5), {3, 2, 5, -1, 0, -1, 0}},
        {CarOf(3, 2, 3, 11), {3, 2, 11, -1, 0, -1, 0}},
        {CarOf(3, 2, 3, 12), {3, 2, ichCarEol, -1, 0, -1, 0}},   // past the text: with the line end
        {CarOf(3, 0, 3, 4), {-1, 0, 0, -1, 0, 3, 4}},
        {CarOf(3, 0, 3, 11), {-1, 0, 0, -1, 0, 3, 11}},
        {CarOf(3, 0, 3, ichCarEol), {-1, 0, 0, 3, 1, -1, 0}},
        {CarOf(0, 2, 5, 3), {0, 2, ichCarEol, 1, 4, 5, 3}},
        {CarOf(0, 2, 1, 2), {0, 2, ichCarEol, -1, 0, 1, 2}},
        {CarOf(0, 2, 1, 0), {0, 2, ichCarEol, -1, 0, -1, 0}},
        {CarOf(0, 7, 3, 4), {-1, 0, 0, 1, 2, 3, 4}},
        {CarOf(1, 0, 3, 12), {-1, 0, 0, 1, 3, -1, 0}},
        {CarOf(2, 0, 3, 0), {-1, 0, 0, 2, 1, -1, 0}},
    };
    for (const Case& c : cases) {
        CarParts parts;
        CarSplit(&c.car, Pdoc(), &parts);
        EXPECT_EQ(parts, c.parts) << Show(c.car) << ": " << Show(parts);
    }

    CarParts parts;
    Car caret = CarOf(3, 2, 3, 2);
    CarSplitOrCaret(&caret, Pdoc(), &parts);
    EXPECT_EQ(parts, (CarParts{3, 2, 2, -1, 0, -1, 0})) << Show(parts);
    Car range = CarOf(3, 2, 4, ichCarEol);
    CarSplitOrCaret(&range, Pdoc(), &parts);
    EXPECT_EQ(parts, (CarParts{3, 2, ichCarEol, 4, 1, -1, 0})) << Show(parts);
}

// Every range between real positions: the parts, in order and without overlap, hold exactly the
// bytes between the range's two offsets.
TEST_F(CarDocTest, SplitPartsCoverExactlyTheBytesOfTheRange)
{
    std::vector<LnIch> starts, ends;
    for (int32_t ln = 0; ln < Pdoc()->cln; ln++) {
        for (int32_t ich = 0; ich <= (int)rgszLines[ln].size(); ich++) {
            starts.push_back({ln, ich});
            ends.push_back({ln, ich});
        }
        ends.push_back({ln, ichCarEol});
    }
    auto cbTo = [&](int32_t ln, int32_t ich) { return ich == ichCarEol ? CbStoredLine(Pdoc(), ln) : ich; };
    int cChecked = 0;
    for (const LnIch& a : starts) {
        for (const LnIch& b : ends) {
            if (CmpLnIch(a.ln, a.ich, b.ln, b.ich) >= 0)
                continue;
            Car car = CarOf(a.ln, a.ich, b.ln, b.ich, 1);
            CarParts p;
            CarSplit(&car, Pdoc(), &p);
            int64_t cb = 0;
            int32_t lnNext = a.ln;   // parts come in line order
            if (p.lnPart >= 0) {
                EXPECT_EQ(p.lnPart, a.ln) << Show(car);
                cb += cbTo(p.lnPart, p.ichPartTo) - p.ichPartFrom;
                lnNext = p.lnPart + 1;
            }
            if (p.lnWhole >= 0) {
                EXPECT_GE(p.lnWhole, lnNext) << Show(car);
                for (int32_t ln = p.lnWhole; ln < p.lnWhole + p.clnWhole; ln++)
                    cb += CbStoredLine(Pdoc(), ln);
                lnNext = p.lnWhole + p.clnWhole;
            }
            if (p.lnTail >= 0) {
                EXPECT_EQ(p.lnTail, lnNext) << Show(car);
                cb += p.ichTail;
            }
            int64_t ibFirst, ibLim;
            CarToOffsets(&car, Pdoc(), &ibFirst, &ibLim);
            EXPECT_EQ(cb, ibLim - ibFirst) << Show(car) << ": " << Show(p);
            cChecked++;
        }
    }
    EXPECT_EQ(cChecked, 955);   // all ordered pairs of the 40 starts and 48 ends
}

TEST_F(CarDocTest, ClampToTheDocumentsLinesAndLengths)
{
    int cbLast = CbStoredLine(Pdoc(), 7);
    struct Case { Car car; Car want; } cases[] = {
        {CarOf(6, 1, 12, 3, 1), CarOf(6, 1, 7, 3, 1)},          // ends on the last line
        {CarOf(9, 2, 12, 3, 1), CarOf(7, 0, 7, 0, 0)},          // starts after it: its start
        {CarOf(1, 50, 2, ichCarEol, 1), CarOf(1, 4, 2, 2, 1)},  // stored lengths, line ends in
        {CarOf(0, 0, 7, ichCarEol, 1), CarOf(0, 0, 7, cbLast, 1)},
        {CarOf(3, 50, 3, 50, 0), CarOf(3, 11, 3, 11, 0)},       // an empty range: the text length
        {CarOf(3, 12, 3, 40, 1), CarOf(3, 12, 3, 13, 1)},
        {CarOf(4, 3, 4, 9, 1), CarOf(4, 3, 4, 3, 0)},           // both ends past the line end
        {CarOf(2, 1, 3, 4, 0), CarOf(2, 1, 3, 4, 1)},
    };
    for (const Case& c : cases) {
        Car car = c.car;
        EXPECT_EQ(CarClampToDoc(&car, Pdoc()), c.want.fExtended) << Show(c.car);
        EXPECT_EQ(car, c.want) << Show(c.car) << " gave " << Show(car);
    }

    // Ten lines, a range on lines 8 to 12.
    DocPtr pdoc10 = PdocFromLines({"0", "1", "2", "3", "4", "5", "6", "7", "eight", "nine"});
    ASSERT_TRUE(pdoc10);
    Car car = CarOf(8, 1, 12, 3, 1);
    EXPECT_EQ(CarClampToDoc(&car, pdoc10.get()), 1);
    EXPECT_EQ(car, CarOf(8, 1, 9, 3, 1)) << Show(car);

    // A document without lines.
    DocClear(pdoc10.get());
    ASSERT_EQ(pdoc10->cln, 0);
    car = CarOf(2, 5, 4, 7, 1);
    EXPECT_EQ(CarClampToDoc(&car, pdoc10.get()), 0);
    EXPECT_EQ(car, CarOf(0, 0, 0, 0, 0)) << Show(car);
}

TEST_F(CarDocTest, IntersectWithAWindowOfLines)
{
    const Car zero = CarOf(0, 0, 0, 0, 0);
    struct Case { Car car; int32_t lnFrom, lnTo; bool f; Car want; } cases[] = {
        {CarOf(1, 1, 5, 3, 1), 3, 4, true, CarOf(3, 0, 4, 2, 1)},    // both ends cut
        {CarOf(1, 1, 5, 3, 1), 0, 2, true, CarOf(1, 1, 2, 1, 1)},    // end cut one past the text
        {CarOf(1, 1, 5, 3, 1), 5, 7, true, CarOf(5, 0, 5, 3, 1)},
        {CarOf(1, 1, 5, 3, 1), 1, 5, true, CarOf(1, 1, 5, 3, 1)},
        {CarOf(1, 1, 2, 1, 1), 4, 6, false, zero},
        {CarOf(5, 1, 6, 1, 1), 1, 3, false, zero},
        {CarOf(0, 2, 3, 0, 1), 3, 5, false, zero},                   // ends at the start of line 3
        {CarOf(0, 7, 3, 2, 1), 0, 0, false, zero},                   // starts past line 0's text
        {CarOf(0, 7, 3, 2, 1), 0, 1, true, CarOf(1, 0, 1, 3, 1)},
        {CarOf(2, 0, 4, 1, 1), 2, 3, true, CarOf(2, 0, 3, 12, 1)},
        {CarOf(3, 2, 3, 2, 0), 3, 3, false, CarOf(3, 2, 3, 2, 0)},   // a caret inside
        {CarOf(1, 1, 5, 3, 1), 4, 3, false, zero},
    };
    for (const Case& c : cases) {
        Car out = CarOf(9, 9, 9, 9, 9);
        EXPECT_EQ(FCarIntersectLines(&c.car, Pdoc(), c.lnFrom, c.lnTo, &out), c.f)
            << Show(c.car) << " in " << c.lnFrom << ".." << c.lnTo;
        EXPECT_EQ(out, c.want) << Show(c.car) << " in " << c.lnFrom << ".." << c.lnTo << " gave " << Show(out);
    }
}

// Thirty lines; the edit has already happened when the range is adjusted.
TEST(CarAdjustTest, RangesMoveWithTheLinesOrCollapseWhereTheyChanged)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 30; i++)
        lines.push_back("line " + std::to_string(i));
    DocPtr pdoc = PdocFromLines(lines);
    ASSERT_TRUE(pdoc);
    struct Case { int32_t ln, delta; Car car; Car want; int32_t lnRet; } cases[] = {
        // Two lines inserted at line 10.
        {10, 2, CarOf(20, 1, 25, 3, 1), CarOf(22, 1, 27, 3, 1), 12},
        {10, 2, CarOf(11, 0, 14, 2, 1), CarOf(10, 0, 10, 0, 0), 12},
        {10, 2, CarOf(5, 0, 11, 4, 1), CarOf(10, 0, 10, 0, 0), 12},
        {10, 2, CarOf(4, 2, 12, 4, 1), CarOf(10, 0, 10, 0, 0), 12},   // the window's last line counts
        {10, 2, CarOf(5, 0, 13, 4, 1), CarOf(5, 0, 15, 4, 1), 12},
        {10, 2, CarOf(5, 0, 9, 4, 1), CarOf(5, 0, 9, 4, 1), 12},
        // Three lines deleted at line 10.
        {10, -3, CarOf(14, 1, 20, 2, 1), CarOf(11, 1, 17, 2, 1), 13},
        {10, -3, CarOf(13, 1, 20, 2, 1), CarOf(10, 0, 10, 0, 0), 13},
        {10, -3, CarOf(2, 0, 20, 0, 1), CarOf(2, 0, 17, 0, 1), 13},
        // An edit point past the end is taken as the last line (29).
        {40, -5, CarOf(2, 0, 3, 0, 1), CarOf(2, 0, 3, 0, 1), 34},
        {40, -5, CarOf(2, 0, 29, 4, 1), CarOf(29, 0, 29, 0, 0), 34},
    };
    for (const Case& c : cases) {
        Car car = c.car;
        EXPECT_EQ(CarAdjustLines(&car, pdoc.get(), c.ln, c.delta), c.lnRet) << Show(c.car);
        EXPECT_EQ(car, c.want) << Show(c.car) << " at " << c.ln << " by " << c.delta << " gave " << Show(car);
    }
}

}   // namespace
