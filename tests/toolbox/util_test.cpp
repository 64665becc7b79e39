// Numbers, ranges, arrays, calendar dates, and UTC / local conversions in zones with daylight
// saving (a zone given to the conversions, and the system's own zone of a child process).
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// ---- Numbers and ranges ----

TEST(UtilNumberTest, RoundingAndScaling)
{
    // The calls run while the table is built, so a row holds a finished result. Among the rules
    // the rows fix: reversed bounds given to ClampInt let the low one win, a zero divisor gives
    // INT_MAX in the three division helpers, and halves round up, so -3/2 is -1 and 7/2 is 4.
    struct {
        const char* what;
        int got, expect;
    } cases[] = {
        {"ClampInt low wins", ClampInt(5, 10, 0), 10},
        {"ClampInt", ClampInt(-3, 0, 9), 0},
        {"ClampBetween reversed", ClampBetween(5, 10, 0), 5},
        {"ClampBetween above", ClampBetween(12, 10, 0), 10},
        {"DecrementNotBelow", DecrementNotBelow(0, 0), 0},
        {"AbsInt INT_MIN", AbsInt(INT_MIN), INT_MAX},
        {"DivRound -3/2", DivRound(-3, 2), -1},
        {"DivRound 7/2", DivRound(7, 2), 4},
        {"DivRound /0", DivRound(7, 0), INT_MAX},
        {"DivRound INT_MIN/-1", DivRound(INT_MIN, -1), INT_MAX},
        {"CeilDiv", CeilDiv(7, 2), 4},
        {"CeilDiv exact", CeilDiv(8, 2), 4},
        {"CeilDiv /0", CeilDiv(1, 0), INT_MAX},
        {"CeilDiv large", CeilDiv(INT_MAX, 2), 1073741824},
        {"MulDivRound scaled", MulDivRound(100000, 100000, 100000), 100000},
        {"MulDivRound /0", MulDivRound(1, 1, 0), INT_MAX},
        {"MulDivRound negative", MulDivRound(-6, 4, 8), -3},
        {"MulDivRound two negatives", MulDivRound(-6, -4, 8), 3},
        {"MulDivRound three negatives", MulDivRound(-6, -4, -8), -3},
        {"MulDivRound rounds half up", MulDivRound(1, 1, 2), 1},
        {"MulDivRound exact", MulDivRound(65536, 65536, 7), 613566757},
        {"MulDivRound overflow", MulDivRound(INT_MAX, INT_MAX, 1), INT_MAX},
        {"MulDivRound INT_MIN", MulDivRound(INT_MIN, 1, 1), INT_MAX},
        {"MulDivRound big", MulDivRound(INT_MAX, INT_MAX, INT_MAX), INT_MAX},
        {"PercentOf 0/0", PercentOf(0, 0), 0},
        {"PercentOf 5/0", PercentOf(5, 0), 100},
        {"PercentOf 1/3", PercentOf(1, 3), 33},
        {"PercentOf 2/3", PercentOf(2, 3), 67},
        {"Interpolate", Interpolate(10, 210, 50), 110},
        {"Interpolate down", Interpolate(210, 10, 25), 160},
        {"SnapTo near", SnapTo(98, 100, 2), 100},
        {"SnapTo far", SnapTo(97, 100, 2), 97},
    };
    // EXPECT lets the remaining rows report after a failure, and the label is needed because the
    // arguments are no longer visible here.
    for (auto& c : cases)
        EXPECT_EQ(c.got, c.expect) << c.what;
}

TEST(UtilNumberTest, RangesPointsAndTexts)
{
    // Ranges include their start and exclude their end. FInSpan takes a start and a length: 5 and
    // 3 cover 5 to 7, while 5 and -2 cover 3 and 4 but not 5. The end of a span may lie beyond
    // INT_MAX. FNear accepts a distance equal to the tolerance, whereas FWithinTol takes the lower
    // edge 8 and refuses the upper edge 12.
    struct {
        const char* what;
        bool got, expect;
    } cases[] = {
        {"FInRange low", FInRange(3, 3, 5), true},
        {"FInRange high", FInRange(5, 3, 5), false},
        {"FRangesOverlap touching", FRangesOverlap(0, 5, 5, 9), false},
        {"FRangesOverlap", FRangesOverlap(0, 6, 5, 9), true},
        {"FRangesOverlap empty inside", FRangesOverlap(0, 9, 4, 4), true},
        {"FInSpan", FInSpan(7, 5, 3), true},
        {"FInSpan end", FInSpan(8, 5, 3), false},
        {"FInSpan negative", FInSpan(3, 5, -2), true},
        {"FInSpan negative start", FInSpan(5, 5, -2), false},
        {"FInSpan overflow", FInSpan(INT_MAX, INT_MAX - 1, 10), true},
        {"FNear", FNear(-2, 2, 4), true},
        {"FNear extremes", FNear(INT_MIN, INT_MAX, 10), false},
        {"FWithinTol low", FWithinTol(8, 10, 2), true},
        {"FWithinTol high", FWithinTol(12, 10, 2), false},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.got, c.expect) << c.what;

    // Both halves must come back sign-extended: -5 travels as 0xFFFB and -32768 as 0x8000, which
    // read as unsigned words would give 65531 and 32768.
    POINT pt = PtFromLParam(MakeLParam(-5, -32768));
    EXPECT_EQ(pt.x, -5);
    EXPECT_EQ(pt.y, -32768);
    EXPECT_TRUE(FEqualPoints(pt, MakePoint(-5, -32768)));
    EXPECT_FALSE(FEqualPoints(pt, MakePoint(-5, 0)));
    // Each coordinate keeps its low 16 bits: 0x12345 shrinks to 0x2345, and 7 goes into the upper
    // word.
    EXPECT_EQ(MakeLParam(0x12345, 0x7), 0x72345);
    RECT rc, rc2;
    RcSet(&rc, 1, 2, 3, 4);
    // RcSet returns the rectangle it has filled, so it can stand directly as an argument.
    EXPECT_FALSE(FRectDiffers(&rc, RcSet(&rc2, 1, 2, 3, 4)));
    EXPECT_TRUE(FRectDiffers(&rc, RcSet(&rc2, 1, 2, 3, 5)));

    // One length byte, up to 255 characters and a terminator make 257 bytes.
    unsigned char stz[257];
    StzFromSz("abc", stz);
    EXPECT_EQ(stz[0], 3);
    EXPECT_STREQ((const char*)stz + 1, "abc");
    std::string longText(300, 'q');
    // Filled with a visible character so that the zero expected at index 256 has to be written by
    // the call and cannot be left over from before.
    memset(stz, '#', sizeof stz);
    StzFromSz(longText.c_str(), stz);
    // 300 characters are cut to 255, the largest count that fits the length byte.
    EXPECT_EQ(stz[0], 255);
    EXPECT_EQ(stz[256], 0);
    EXPECT_EQ(std::string((const char*)stz + 1), std::string(255, 'q'));

    bool fLow = false, fHigh = false;
    // Both ends, 0 and 10, belong to the range. With eleven possible values, 20000 draws make it
    // practically certain that an even generator hits each end at least once.
    for (int i = 0; i < 20000; ++i) {
        int r = RandomUpTo(10);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 10);
        fLow |= r == 0;
        fHigh |= r == 10;
    }
    EXPECT_TRUE(fLow && fHigh);
}

// ---- Arrays ----

int CompareInts(const void* pvKey, const void* pvElement) { return *(const int*)pvKey - *(const int*)pvElement; }

TEST(UtilArrayTest, GapsInsertsAndSearch)
{
    int32_t rg[6] = {1, 2, 3, 0, 0, 0};
    // Index 1 with three elements in use: the 2 and the 3 move up one place, to indexes 2 and 3.
    // The array needs a spare slot behind the used part. What remains in the gap itself is not
    // checked.
    OpenGapInArray(rg, sizeof rg[0], 1, 3);
    EXPECT_EQ(rg[2], 2);
    EXPECT_EQ(rg[3], 3);
    // Four elements are in use now, so a shift from the front would have put the 3 into rg[4].
    OpenGapInArray(rg, sizeof rg[0], -1, 4);   // nothing moves
    EXPECT_EQ(rg[4], 0);

    int32_t rgi[4] = {10, 20, 30, 0};
    int c = 3;
    // The insert opens the slot, raises the count and returns the slot's address; storing the
    // value is left to the caller. The last argument is the capacity.
    int32_t* p = PInsertIntAt(rgi, 1, &c, 4);
    ASSERT_EQ(p, &rgi[1]);
    *p = 15;
    EXPECT_EQ(c, 4);
    EXPECT_EQ(rgi[2], 20);
    EXPECT_EQ(rgi[3], 30);
    // The count equals the capacity, so there is no slot to return. The count must stay at 4 as
    // well, since the delete below is expected to bring it to 3.
    EXPECT_EQ(PInsertIntAt(rgi, -1, &c, 4), nullptr);   // full
    EXPECT_EQ(IndexOfInt(rgi, 30), 3);
    EXPECT_EQ(IndexOfInt(rgi, 99, c), -1);
    // 10, 15, 20, 30 becomes 15, 20, 30.
    DeleteIntAt(rgi, 0, &c);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(rgi[0], 15);
    EXPECT_EQ(rgi[2], 30);
    // Index 3 is a real slot of the array but lies past the count of 3, and it is the count that
    // decides.
    DeleteIntAt(rgi, 3, &c);   // outside: nothing
    EXPECT_EQ(c, 3);
    // Index -1 appends: with three elements in use the new slot is number 3.
    p = PInsertIntAt(rgi, -1, &c, 4);
    EXPECT_EQ(p, &rgi[3]);

    // On a miss the index is the place where the key would have to be inserted: 9 gives 4, between
    // 8 and 16, and 17 gives 5, one past the end. Code that inserts after a failed search depends
    // on this. With a count of 0 the index is 0.
    const int sorted[] = {2, 4, 4, 8, 16};
    struct {
        int key, count;
        bool f;
        int i;
    } cases[] = {{5, 0, false, 0}, {1, 5, false, 0}, {2, 5, true, 0}, {8, 5, true, 3}, {9, 5, false, 4},
                 {17, 5, false, 5}, {16, 5, true, 4}, {3, 5, false, 1}};
    for (auto& cs : cases) {
        SCOPED_TRACE(cs.key);
        // No row expects -7, so a search that left the index unset would show up.
        int i = -7;
        EXPECT_EQ(FBinarySearch(&cs.key, sorted, cs.count, sizeof sorted[0], CompareInts, &i), cs.f);
        EXPECT_EQ(i, cs.i);
    }
    // The key 4 stands at indexes 1 and 2 and either may be found, so the value is compared and
    // not the index.
    int key = 4, i = -1;
    EXPECT_TRUE(FBinarySearch(&key, sorted, 5, sizeof sorted[0], CompareInts, &i));
    EXPECT_EQ(sorted[i], 4);
}

// ---- Dates ----

TEST(UtilDateTest, AddDaysAcrossMonthsAndLeapYears)
{
    // The last row spans a thousand years less a day: 365000 days plus 243 leap days reach
    // 3000-01-01, so 365242 days end on 2999-12-31. In 2024 January 31 plus 29 days is February
    // 29, and the thirtieth leads to March 1.
    struct {
        DateYmd from;
        int n;
        DateYmd to;
    } cases[] = {
        {{2020, 12, 31}, 1, {2021, 1, 1}},     {{2020, 3, 1}, -1, {2020, 2, 29}},
        {{2021, 3, 1}, -1, {2021, 2, 28}},     {{2000, 2, 28}, 1, {2000, 2, 29}},
        {{2100, 2, 28}, 1, {2100, 3, 1}},      {{2024, 1, 31}, 30, {2024, 3, 1}},
        {{2020, 1, 1}, 366, {2021, 1, 1}},     {{2021, 1, 1}, 365, {2022, 1, 1}},
        {{2020, 4, 30}, 1, {2020, 5, 1}},      {{2021, 6, 30}, -30, {2021, 5, 31}},
        {{2020, 2, 30}, 0, {2020, 3, 1}},      // days beyond the month carry
        {{2021, 13, 1}, 0, {2022, 1, 1}},      // so do months
        {{1970, 1, 1}, -1, {1970, 1, 1}},      // before 1970: unchanged
        {{3000, 12, 31}, 1, {3000, 12, 31}},   // beyond 3000: unchanged
        {{2000, 1, 1}, 365242, {2999, 12, 31}},
    };
    for (auto& c : cases) {
        // AddDays changes the date in place, so it works on a copy and the message can still name
        // the starting date.
        DateYmd d = c.from;
        d.AddDays(c.n);
        char sz[32], szExpect[32];
        d.Format(sz, sizeof sz);
        c.to.Format(szExpect, sizeof szExpect);
        EXPECT_STREQ(sz, szExpect) << c.from.nYear << "-" << c.from.nMonth << "-" << c.from.nDay << " + " << c.n;
    }
}

TEST(UtilDateTest, TextValidityAndOrder)
{
    // There are three outcomes. A date in range is accepted; a readable one out of range is
    // refused but leaves its numbers in the fields; unreadable text is refused and zeroes them.
    // Years 2013 to 2525 pass. The day is checked against 31 whatever the month, so 2020-02-31
    // passes, and leading zeros are not required.
    struct {
        const char* sz;
        bool f;
        DateYmd d;
    } cases[] = {
        {"2020-05-01", true, {2020, 5, 1}}, {"2012-05-01", false, {2012, 5, 1}}, {"2013-1-1", true, {2013, 1, 1}},
        {"2525-12-31", true, {2525, 12, 31}}, {"2526-01-01", false, {2526, 1, 1}}, {"2020-13-01", false, {2020, 13, 1}},
        {"2020-00-10", false, {2020, 0, 10}}, {"2020-02-31", true, {2020, 2, 31}}, {"2020-01-32", false, {2020, 1, 32}},
        {"2020-05", false, {0, 0, 0}},        {"", false, {0, 0, 0}},             {"x-1-2", false, {0, 0, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.sz);
        // Starts with non-zero fields so that the zeros expected after unreadable text must have
        // been written.
        DateYmd d = {1, 2, 3};
        EXPECT_EQ(d.FFromText(c.sz), c.f);
        EXPECT_EQ(d.nYear, c.d.nYear);
        EXPECT_EQ(d.nMonth, c.d.nMonth);
        EXPECT_EQ(d.nDay, c.d.nDay);
    }
    // The third date has the larger month and day but the earlier year, so a comparison that did
    // not put the year first would fail.
    DateYmd a = {2021, 5, 3}, b = {2021, 5, 4}, c = {2020, 12, 31};
    EXPECT_TRUE(b.FAfter(a));
    EXPECT_FALSE(a.FAfter(b));
    EXPECT_FALSE(a.FAfter(a));
    EXPECT_TRUE(a.FAfterOrSame(a));
    EXPECT_TRUE(a.FAfter(c));
    EXPECT_FALSE(c.FAfterOrSame(a));

    char sz[16];
    DateYmd{2021, 7, 5}.Format(sz, sizeof sz);
    EXPECT_STREQ(sz, "2021-07-05");
    // Five bytes leave room for four characters and the terminator: the text is cut, yet still
    // ends properly.
    char szCut[5];
    DateYmd{2021, 7, 5}.Format(szCut, sizeof szCut);
    EXPECT_STREQ(szCut, "2021");
    DateTime dt = {2021, 7, 5, 9, 3, 1};
    dt.FormatCompact(sz, sizeof sz);
    EXPECT_STREQ(sz, "20210705090301");

    DateYmd today;
    today.SetToday();
    SYSTEMTIME st;
    ::GetSystemTime(&st);
    EXPECT_TRUE(today.FValid());
    // The system time is read after SetToday, so today is either the same UTC day or the one
    // before it.
    DateYmd fromSt = {st.wYear, st.wMonth, st.wDay}, dayBefore = fromSt;
    dayBefore.AddDays(-1);   // midnight may pass between the two
    EXPECT_TRUE(today.FAfterOrSame(dayBefore) && fromSt.FAfterOrSame(today));
    DateTime now;
    now.SetNowUtc();
    EXPECT_EQ(now.nYear, st.wYear);
}

TEST(UtilDateTest, SecondsAndFileTimes)
{
    FILETIME ft;
    FileTimeFromUnixTime(0, &ft);
    // A FILETIME counts units of 100 ns from 1601, so Unix time 0 is 11644473600 seconds times ten
    // million.
    EXPECT_EQ(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime, 116444736000000000ULL);
    FileTimeFromUnixTime(1626350400, &ft);   // 2021-07-15 12:00:00 UTC
    SYSTEMTIME st;
    ASSERT_TRUE(::FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 2021);
    EXPECT_EQ(st.wMonth, 7);
    EXPECT_EQ(st.wDay, 15);
    EXPECT_EQ(st.wHour, 12);

    // Sets the day of the year and leaves month and day of the month at zero, so the expected
    // differences come out only if the calculation relies on tm_yday.
    auto Tm = [](int y, int yday, int h, int mi, int s) {
        struct tm t = {};
        t.tm_year = y - 1900;
        t.tm_yday = yday;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        return t;
    };
    // The result is the first time minus the second. 1972 has 366 days, hence 366 * 86400 =
    // 31622400, and the sign flips when the two are swapped.
    struct {
        struct tm a, b;
        int64_t seconds;
    } cases[] = {
        {Tm(1973, 0, 0, 0, 0), Tm(1972, 0, 0, 0, 0), 31622400},
        {Tm(1972, 0, 0, 0, 0), Tm(1973, 0, 0, 0, 0), -31622400},
        {Tm(2001, 59, 12, 30, 15), Tm(1899, 364, 23, 0, 0), 3192442215LL},   // 1900 is no leap year, 2000 is
        {Tm(2021, 195, 12, 0, 0), Tm(2021, 195, 11, 59, 59), 1},
    };
    for (auto& c : cases)
        EXPECT_EQ(SecondsBetweenTm(&c.a, &c.b), c.seconds) << c.a.tm_year << " " << c.b.tm_year;

    // The estimate counts 365 days for a year and 30 for a month: 365 - 270 - 30 = 65, where the
    // calendar has 60. Swapping the arguments negates it.
    SYSTEMTIME a = {2021, 3, 0, 1, 0, 0, 0, 0}, b = {2020, 12, 0, 31, 0, 0, 0, 0};
    EXPECT_EQ(ApproxDaysBetween(&a, &b), 365 - 9 * 30 - 30);
    EXPECT_EQ(ApproxDaysBetween(&b, &a), -(365 - 9 * 30 - 30));
}

// ---- Zones with daylight saving ----

TIME_ZONE_INFORMATION ZoneBerlin()
{
    TIME_ZONE_INFORMATION tzi = {};
    // Bias is the number of minutes to add to local time to get UTC, so zones east of Greenwich
    // are negative. The daylight bias is added to it: -60 - 60 = -120, two hours ahead in summer.
    tzi.Bias = -60;
    tzi.DaylightBias = -60;
    // A year of 0 marks a rule that repeats yearly. The third field is then the weekday, 0 for
    // Sunday, and the fourth its occurrence in the month, where 5 means the last. The hour is in
    // the local time valid before the change.
    tzi.StandardDate = {0, 10, 0, 5, 3, 0, 0, 0};   // last Sunday of October, 03:00
    tzi.DaylightDate = {0, 3, 0, 5, 2, 0, 0, 0};    // last Sunday of March, 02:00
    return tzi;
}

TIME_ZONE_INFORMATION ZoneNewYork()
{
    TIME_ZONE_INFORMATION tzi = {};
    // 300 minutes behind UTC in winter, and 300 - 60 = 240 in summer.
    tzi.Bias = 300;
    tzi.DaylightBias = -60;
    tzi.StandardDate = {0, 11, 0, 1, 2, 0, 0, 0};   // first Sunday of November, 02:00
    tzi.DaylightDate = {0, 3, 0, 2, 2, 0, 0, 0};    // second Sunday of March, 02:00
    return tzi;
}

// Sets the zone for the conversions as long as the guard lives. The destructor clears the override
// and does not bring back an earlier one, so after an inner guard ends, an outer one no longer has
// its zone.
struct ZoneGuard {
    explicit ZoneGuard(const TIME_ZONE_INFORMATION& tzi) { SetTimeZoneOverride(&tzi); }
    ~ZoneGuard() { SetTimeZoneOverride(nullptr); }
};

// Builds the broken-down UTC time by way of the system's FILETIME conversion. Weekday, day of the
// year and the daylight flag stay zero, so the values expected after UtcTmToLocalTm must be worked
// out there.
struct tm TmUtc(int64_t t)
{
    SYSTEMTIME st;
    FILETIME ft;
    FileTimeFromUnixTime(t, &ft);
    ::FileTimeToSystemTime(&ft, &st);
    struct tm r = {};
    r.tm_year = st.wYear - 1900;
    r.tm_mon = st.wMonth - 1;
    r.tm_mday = st.wDay;
    r.tm_hour = st.wHour;
    r.tm_min = st.wMinute;
    r.tm_sec = st.wSecond;
    return r;
}

// Puts the compared fields into one string, so that a single comparison covers them and a failure
// shows both times in full. The offsets undo the 1900-based year and the zero-based month of
// struct tm.
std::string TmText(const struct tm& t)
{
    char sz[64];
    snprintf(sz, sizeof sz, "%04d-%02d-%02d %02d:%02d:%02d dst=%d wday=%d yday=%d", t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_isdst, t.tm_wday, t.tm_yday);
    return sz;
}

TEST(UtilTimeZoneTest, UtcToLocalUsesTheOffsetOfThatDate)
{
    // The changes in Berlin fall at 01:00 UTC. In March the clock jumps from 01:59:59 to 03:00:00.
    // In October it goes back from 02:59:59 to 02:00:00, so that hour occurs twice and only the
    // dst flag tells the two apart.
    struct {
        bool fBerlin;
        int64_t t;
        const char* local;
    } cases[] = {
        {true, 1626350400, "2021-07-15 14:00:00 dst=1 wday=4 yday=195"},   // summer: +2
        {true, 1610712000, "2021-01-15 13:00:00 dst=0 wday=5 yday=14"},    // winter: +1
        {true, 1616893199, "2021-03-28 01:59:59 dst=0 wday=0 yday=86"},    // the second before the change
        {true, 1616893200, "2021-03-28 03:00:00 dst=1 wday=0 yday=86"},
        {true, 1635641999, "2021-10-31 02:59:59 dst=1 wday=0 yday=303"},
        {true, 1635642000, "2021-10-31 02:00:00 dst=0 wday=0 yday=303"},
        {true, 0, "1970-01-01 01:00:00 dst=0 wday=4 yday=0"},
        {false, 1626350400, "2021-07-15 08:00:00 dst=1 wday=4 yday=195"},   // New York summer: -4
        {false, 1610712000, "2021-01-15 07:00:00 dst=0 wday=5 yday=14"},    // winter: -5
        {false, 1626307200, "2021-07-14 20:00:00 dst=1 wday=3 yday=194"},   // 00:00 UTC is the day before
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.fBerlin ? "Berlin " : "New York ") + std::to_string(c.t));
        ZoneGuard zone(c.fBerlin ? ZoneBerlin() : ZoneNewYork());
        struct tm utc = TmUtc(c.t), local;
        ASSERT_TRUE(UtcTmToLocalTm(&utc, &local));
        EXPECT_EQ(TmText(local), c.local);
    }

    ZoneGuard zone(ZoneNewYork());
    // The date stands for midnight UTC, which is 20:00 of the day before in New York and 02:00 of
    // the same day in Berlin.
    DateYmd d = {2021, 7, 15}, local;
    d.GetLocal(&local);
    char sz[16];
    local.Format(sz, sizeof sz);
    EXPECT_STREQ(sz, "2021-07-14");
    d.FormatLocal(sz, sizeof sz);
    EXPECT_STREQ(sz, "2021-07-14");
    // Takes over from the New York guard, which is still in scope.
    ZoneGuard east(ZoneBerlin());
    d.FormatLocal(sz, sizeof sz);
    EXPECT_STREQ(sz, "2021-07-15");
}

TEST(UtilTimeZoneTest, LocalFieldsToTime)
{
    ZoneGuard zone(ZoneBerlin());
    // Local fields are turned back into UTC seconds. 38 hours on July 14 are one day and 14 hours,
    // so they equal 14:00 on July 15. 03:00 on March 28 is the first moment after the skipped
    // hour, 01:00 UTC.
    struct {
        DateTime dt;
        int64_t t;
    } cases[] = {
        {{2021, 7, 15, 14, 0, 0}, 1626350400},
        {{2021, 1, 15, 13, 0, 0}, 1610712000},
        {{2021, 7, 14, 38, 0, 0}, 1626350400},   // hours beyond the day carry over
        {{2021, 3, 28, 3, 0, 0}, 1616893200},
        {{1970, 1, 1, 1, 0, 0}, 0},
    };
    for (auto& c : cases) {
        char sz[16];
        c.dt.FormatCompact(sz, sizeof sz);
        EXPECT_EQ(c.dt.ToTime64(), c.t) << sz;
    }
    // A year that cannot be converted gives -1.
    DateTime bad = {1500, 1, 1, 0, 0, 0};
    EXPECT_EQ(bad.ToTime64(), -1);

    // Now, in the zone's short date and time formats.
    char szNow[512];
    SYSTEMTIME stUtc, stLocal;
    ::GetSystemTime(&stUtc);
    FormatNowLocal(szNow, sizeof szNow);
    ASSERT_TRUE(FLocalFromUtcTime(&stUtc, &stLocal));
    wchar_t wszDate[128];
    ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &stLocal, nullptr, wszDate, 128);
    // rfind with position 0 tests whether the text starts with the date and a space. The time
    // behind it is not compared, as the clock may have moved on.
    EXPECT_EQ(std::string(szNow).rfind(Utf8FromWsz(wszDate) + " ", 0), 0u) << szNow;
    SYSTEMTIME stBack;
    ASSERT_TRUE(FUtcFromLocalTime(&stLocal, &stBack));
    EXPECT_EQ(stBack.wHour, stUtc.wHour);
}

TEST(UtilTimeTest, PacingAndBusyWaits)
{
    LARGE_INTEGER liFreq, liStart, liEnd;
    ::QueryPerformanceFrequency(&liFreq);
    // The first call only sets the start of the frame; its own wait lies before the first counter
    // reading and is not measured.
    PaceFrame();
    ::QueryPerformanceCounter(&liStart);
    PaceFrame();   // sleeps out the rest of the frame
    ::QueryPerformanceCounter(&liEnd);
    // Multiplying before the division keeps the milliseconds, which whole seconds would lose.
    EXPECT_GE((liEnd.QuadPart - liStart.QuadPart) * 1000 / liFreq.QuadPart, 30);
    // The return value is the time waited in milliseconds. It may exceed the request but not fall
    // short of it, and a wait of 0 returns 0.
    EXPECT_GE(BusyWaitMs(20), 20u);
    EXPECT_EQ(BusyWaitMs(0), 0u);
}

} // namespace
