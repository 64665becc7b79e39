// util.cpp: background work, numbers, arrays, dates and times.
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int cBackgroundWork;   // nesting of idle-time background work
}

// A count instead of a flag lets an inner pair of calls end without ending the outer one. Each
// Enter needs its own Leave.
void EnterBackgroundWork() { ++cBackgroundWork; }
void LeaveBackgroundWork() { --cBackgroundWork; }
bool FInBackgroundWork() { return cBackgroundWork > 0; }

// ---- Numbers ----

namespace {
// Overflow in either direction gives INT_MAX, the "cannot compute" value, and not the nearer
// bound.
int ClampToInt(int64_t v) { return v > INT_MAX || v < INT_MIN ? INT_MAX : (int)v; }
} // namespace

int DivRound(int a, int b)
{
    // Tested first because an integer division by zero would stop the program.
    if (b == 0)
        return INT_MAX;
    // The sum is made in 64 bits, since a near INT_MAX plus b / 2 would overflow an int. 7 by 2
    // gives 8 / 2 = 4; -7 by 2 gives -6 / 2 = -3.
    return ClampToInt(((int64_t)a + b / 2) / b);
}

int CeilDiv(int a, int b)
{
    if (b == 0)
        return INT_MAX;
    return ClampToInt(((int64_t)a + b - 1) / b);
}

// The product of two 32-bit magnitudes fits 64 bits, so the quotient is exact before rounding
// (half away from zero) and only a result beyond 32 bits is refused.
int MulDivRound(int a, int b, int c)
{
    if (c == 0)
        return INT_MAX;
    // The product is negative when the signs of a and b differ, and a negative c turns that round.
    // A zero product may set fNeg, which does no harm as -0 is 0.
    bool fNeg = (a < 0) != (b < 0) ? c > 0 : c < 0;
    // Widened before negating, because the magnitude of INT_MIN does not fit an int.
    uint64_t ua = a < 0 ? (uint64_t)(-(int64_t)a) : (uint64_t)a;
    uint64_t ub = b < 0 ? (uint64_t)(-(int64_t)b) : (uint64_t)b;
    uint64_t uc = c < 0 ? (uint64_t)(-(int64_t)c) : (uint64_t)c;
    uint64_t q = (ua * ub + uc / 2) / uc;
    // A magnitude of 2^31 is refused even for a negative result, so INT_MIN is never returned.
    if (q > (uint64_t)INT_MAX)
        return INT_MAX;
    return fNeg ? -(int)q : (int)q;
}

int PercentOf(int part, int whole)
{
    // This test comes before that of whole, so 0 of 0 is 0 and not 100.
    if (part == 0)
        return 0;
    if (whole == 0)
        return 100;
    return MulDivRound(part, 100, whole);
}

int Interpolate(int a, int b, int percent)
{
    int64_t diff = (int64_t)b - a;
    if (diff > INT_MAX || diff < INT_MIN)
        return INT_MAX;
    int d = MulDivRound((int)diff, percent, 100);
    // INT_MAX from MulDivRound must be passed on as it is: added to a negative a it would look
    // like an ordinary result.
    return d == INT_MAX ? INT_MAX : ClampToInt((int64_t)a + d);
}

// The mask keeps 15 bits, so the draw is 0 to 32767 and both ends, 0 and n, can be reached.
// Rounding gives the ends about half the share of an inner value: for n = 2, 0 and 2 get 8192
// draws each and 1 gets 16384.
int RandomUpTo(int n) { return MulDivRound(rand() & 0x7FFF, n, 32767); }

unsigned char* StzFromSz(const char* sz, unsigned char* stz)
{
    size_t cch = sz ? strlen(sz) : 0;
    if (cch > 255)
        cch = 255;
    stz[0] = (unsigned char)cch;
    if (cch)
        memcpy(stz + 1, sz, cch);
    stz[cch + 1] = 0;
    return stz;
}

// ---- Arrays ----

void OpenGapInArray(void* pvBase, int cbElement, int i, int count)
{
    // With i equal to count there is nothing above the gap to move. The count itself is left to
    // the caller to raise.
    if (i < 0 || i >= count)
        return;
    uint8_t* pb = (uint8_t*)pvBase;
    memmove(pb + (size_t)(i + 1) * cbElement, pb + (size_t)i * cbElement, (size_t)(count - i) * cbElement);
}

int32_t* PInsertIntAt(int32_t* rg, int i, int* pc, int cMax)
{
    if (*pc >= cMax)
        return nullptr;
    if (i < 0 || i > *pc)
        i = *pc;
    // The regions overlap, hence memmove. The opened slot still holds its old value until the
    // caller stores through the returned pointer, although *pc already counts it.
    memmove(rg + i + 1, rg + i, (size_t)(*pc - i) * sizeof(int32_t));
    ++*pc;
    return rg + i;
}

void DeleteIntAt(int32_t* rg, int i, int* pc)
{
    if (i < 0 || i >= *pc)
        return;
    memmove(rg + i, rg + i + 1, (size_t)(*pc - i - 1) * sizeof(int32_t));
    --*pc;
}

int IndexOfInt(const int32_t* rg, int32_t v, int c)
{
    // With the header's default count of INT_MAX the loop has no useful end, so such a caller must
    // know that v is present.
    for (int i = 0; i < c; ++i)
        if (rg[i] == v)
            return i;
    return -1;
}

bool FBinarySearch(const void* pvKey, const void* pvBase, int count, int cbElement,
                   int (*pfnCmp)(const void* pvKey, const void* pvElement), int* pi)
{
    // Elements below low sort before the key, and those from high on sort after it. Key 25 in {10,
    // 20, 30}: mid 1 sets low to 2, mid 2 sets high to 2, and the insertion point is 2. Among
    // equal elements the one found need not be the first.
    int low = 0, high = count;
    while (low < high) {
        int mid = low + (high - low) / 2;
        int cmp = pfnCmp(pvKey, (const uint8_t*)pvBase + (size_t)mid * cbElement);
        if (cmp == 0) {
            *pi = mid;
            return true;
        }
        if (cmp < 0)
            high = mid;
        else
            low = mid + 1;
    }
    *pi = low;
    return false;
}

// ---- Dates and times ----
// Calendar arithmetic is done here on day numbers (days since 1970-01-01 of the proleptic
// Gregorian calendar) rather than through the run time's broken-down times, whose idea of the
// local zone follows the TZ variable; local time always comes from the system's zone.

namespace {

const int64_t ftUnixEpoch = 116444736000000000LL;   // 1970-01-01 in 100 ns units since 1601
const int64_t dayMin = 0;                            // 1970-01-01
const int64_t dayMax = 376199;                       // 3000-12-31

// C++ division truncates towards zero; this rounds down, so -1 / 12 gives -1. Month 0 and days
// before the epoch depend on it.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Month numbers outside 1..12 carry into the year; days outside the month carry on linearly.
int64_t DayFromCivil(int64_t y, int64_t m, int64_t d)
{
    // The year takes its carry while m is still unchanged. Month 0 of 2020 gives a carry of -1,
    // hence year 2019 and month 12.
    y += FloorDiv(m - 1, 12);
    m = m - 1 - FloorDiv(m - 1, 12) * 12 + 1;
    // Years are counted from March here, which puts the leap day last; January and February belong
    // to the year before.
    y -= m <= 2;
    int64_t era = FloorDiv(y, 400);
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years have 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01.
    // For that date era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDay(int64_t z, int* py, int* pm, int* pd)
{
    z += 719468;
    int64_t era = FloorDiv(z, 146097);
    int64_t doe = z - era * 146097;
    // The leap days are taken out before dividing by 365; otherwise the last days of a cycle would
    // fall into the next year.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula of DayFromCivil, with March as 0: day 30 gives 152 / 153 = 0, day
    // 31 gives 157 / 153 = 1, April.
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    *py = (int)(y + (m <= 2));
    *pm = (int)m;
    *pd = (int)d;
}

int64_t SecondsFromFields(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s)
{
    return DayFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

bool FSystemTimeFromSeconds(int64_t t, SYSTEMTIME* pst)
{
    // This is 1601-01-01, where FILETIME starts; an earlier time would be negative.
    if (t < -11644473600LL)
        return false;
    int64_t ft = t * 10000000 + ftUnixEpoch;
    FILETIME f;
    f.dwLowDateTime = (DWORD)ft;
    f.dwHighDateTime = (DWORD)(ft >> 32);
    return ::FileTimeToSystemTime(&f, pst) != 0;
}

bool FSecondsFromSystemTime(const SYSTEMTIME* pst, int64_t* pt)
{
    FILETIME f;
    if (!::SystemTimeToFileTime(pst, &f))
        return false;
    // The difference from the epoch is negative before 1970, and rounding down puts half a second
    // before it in second -1, not 0.
    int64_t ft = ((int64_t)f.dwHighDateTime << 32) | f.dwLowDateTime;
    *pt = FloorDiv(ft - ftUnixEpoch, 10000000);
    return true;
}

void TmFromSystemTime(const SYSTEMTIME& st, struct tm* ptm)
{
    ptm->tm_sec = st.wSecond;
    ptm->tm_min = st.wMinute;
    ptm->tm_hour = st.wHour;
    ptm->tm_mday = st.wDay;
    ptm->tm_mon = st.wMonth - 1;
    ptm->tm_year = st.wYear - 1900;
    // The remainder of a negative day can be as low as -6; 11 is Thursday's 4 plus a week, which
    // keeps the sum positive.
    ptm->tm_wday = (int)((DayFromCivil(st.wYear, st.wMonth, st.wDay) % 7 + 11) % 7);   // 1970-01-01 was a Thursday
    ptm->tm_yday = (int)(DayFromCivil(st.wYear, st.wMonth, st.wDay) - DayFromCivil(st.wYear, 1, 1));
    ptm->tm_isdst = 0;
}

TIME_ZONE_INFORMATION tziOverride;
bool fTziOverride;

// Null makes the Windows conversions use the system's current zone.
const TIME_ZONE_INFORMATION* PtziZone() { return fTziOverride ? &tziOverride : nullptr; }

// Minutes east of UTC of the zone's standard time.
LONG MinutesStandardOffset()
{
    // Windows defines UTC as local time plus bias, so the sign is turned: a bias of -60 is 60
    // minutes east.
    if (fTziOverride)
        return -(tziOverride.Bias + tziOverride.StandardBias);
    TIME_ZONE_INFORMATION tzi;
    if (::GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID)
        return 0;
    return -(tzi.Bias + tzi.StandardBias);
}

} // namespace

void SetTimeZoneOverride(const TIME_ZONE_INFORMATION* ptzi)
{
    fTziOverride = ptzi != nullptr;
    if (ptzi)
        tziOverride = *ptzi;
}

bool FLocalFromUtcTime(const SYSTEMTIME* pstUtc, SYSTEMTIME* pstLocal)
{
    return ::SystemTimeToTzSpecificLocalTime(PtziZone(), pstUtc, pstLocal) != 0;
}

bool FUtcFromLocalTime(const SYSTEMTIME* pstLocal, SYSTEMTIME* pstUtc)
{
    return ::TzSpecificLocalTimeToSystemTime(PtziZone(), pstLocal, pstUtc) != 0;
}

void DateYmd::SetToday()
{
    SYSTEMTIME st;
    ::GetSystemTime(&st);
    nYear = st.wYear;
    nMonth = st.wMonth;
    nDay = st.wDay;
}

void DateYmd::AddDays(int n)
{
    // Fields outside their month are carried too, even when n is 0: 2021-02-30 becomes 2021-03-02.
    // The range is tested before a field is written.
    int64_t day = DayFromCivil(nYear, nMonth, nDay) + n;
    if (day < dayMin || day > dayMax)
        return;
    int y, m, d;
    CivilFromDay(day, &y, &m, &d);
    nYear = y, nMonth = m, nDay = d;
}

bool DateYmd::FValid() const
{
    // The day is not compared with the month's length, so 2021-02-31 passes.
    return nYear > 2012 && nYear <= 2525 && nMonth >= 1 && nMonth <= 12 && nDay >= 1 && nDay <= 31;
}

bool DateYmd::FAfter(const DateYmd& other) const
{
    if (nYear != other.nYear)
        return nYear > other.nYear;
    if (nMonth != other.nMonth)
        return nMonth > other.nMonth;
    return nDay > other.nDay;
}

bool DateYmd::FAfterOrSame(const DateYmd& other) const { return !other.FAfter(*this); }

void DateYmd::Format(char* szBuf, int cbBuf) const
{
    if (szBuf && cbBuf > 0)
        snprintf(szBuf, (size_t)cbBuf, "%04d-%02d-%02d", nYear, nMonth, nDay);
}

void DateYmd::GetLocal(DateYmd* pdate) const
{
    struct tm tmUtc = {};
    tmUtc.tm_year = nYear - 1900;
    tmUtc.tm_mon = nMonth - 1;
    tmUtc.tm_mday = nDay;
    struct tm tmLocal;
    // When the conversion fails the UTC date stands in for the local one, so *pdate is always
    // filled.
    if (!UtcTmToLocalTm(&tmUtc, &tmLocal)) {
        *pdate = *this;
        return;
    }
    pdate->nYear = tmLocal.tm_year + 1900;
    pdate->nMonth = tmLocal.tm_mon + 1;
    pdate->nDay = tmLocal.tm_mday;
}

void DateYmd::FormatLocal(char* szBuf, int cbBuf) const
{
    DateYmd local;
    GetLocal(&local);
    local.Format(szBuf, cbBuf);
}

bool DateYmd::FFromText(const char* sz)
{
    int y, m, d;
    // Text after the third number is ignored.
    if (!sz || sscanf(sz, "%d-%d-%d", &y, &m, &d) < 3) {
        nYear = nMonth = nDay = 0;
        return false;
    }
    nYear = y, nMonth = m, nDay = d;
    return FValid();
}

void DateTime::SetNowUtc()
{
    SYSTEMTIME st;
    ::GetSystemTime(&st);
    nYear = st.wYear;
    nMonth = st.wMonth;
    nDay = st.wDay;
    nHour = st.wHour;
    nMinute = st.wMinute;
    nSecond = st.wSecond;
}

// The fields are first normalised (as the run time's mktime would: 25:00 is 01:00 of the next
// day), then read as local time in the zone's rules for that date.
int64_t DateTime::ToTime64() const
{
    SYSTEMTIME stLocal, stUtc;
    // The fields are treated as UTC only to normalise them; the zone is applied in the next step.
    if (!FSystemTimeFromSeconds(SecondsFromFields(nYear, nMonth, nDay, nHour, nMinute, nSecond), &stLocal))
        return -1;
    int64_t t;
    if (!FUtcFromLocalTime(&stLocal, &stUtc) || !FSecondsFromSystemTime(&stUtc, &t))
        return -1;
    return t;
}

void DateTime::FormatCompact(char* szBuf, int cbBuf) const
{
    if (szBuf && cbBuf > 0)
        snprintf(szBuf, (size_t)cbBuf, "%04d%02d%02d%02d%02d%02d", nYear, nMonth, nDay, nHour, nMinute, nSecond);
}

void FormatNowLocal(char* szBuf, int cbBuf)
{
    if (!szBuf || cbBuf <= 0)
        return;
    szBuf[0] = 0;
    SYSTEMTIME stUtc, stLocal;
    ::GetSystemTime(&stUtc);
    if (!FLocalFromUtcTime(&stUtc, &stLocal))
        ::GetLocalTime(&stLocal);
    FormatLocalDateTime(&stLocal, " ", szBuf, cbBuf);
}

void FormatLocalDateTime(const SYSTEMTIME* pstLocal, const char* szSep, char* szBuf, int cbBuf)
{
    if (!szBuf || cbBuf <= 0)
        return;
    szBuf[0] = 0;
    char szDate[256] = "", szTime[256] = "";
    GetDateFormatUtf8(LOCALE_USER_DEFAULT, DATE_SHORTDATE, pstLocal, nullptr, szDate, sizeof szDate);
    GetTimeFormatUtf8(LOCALE_USER_DEFAULT, 0, pstLocal, nullptr, szTime, sizeof szTime);
    // The separator is written even when only one of the parts is there.
    if (szDate[0] || szTime[0])
        snprintf(szBuf, (size_t)cbBuf, "%s%s%s", szDate, szSep, szTime);
}

void FileTimeFromUnixTime(int64_t seconds, FILETIME* pft)
{
    // seconds must not lie before 1601, since the unsigned product would wrap.
    uint64_t ft = (uint64_t)(seconds + 11644473600LL) * 10000000ULL;
    pft->dwLowDateTime = (DWORD)ft;
    pft->dwHighDateTime = (DWORD)(ft >> 32);
}

int ApproxDaysBetween(const SYSTEMTIME* pstA, const SYSTEMTIME* pstB)
{
    // Months count as 30 days: 2020-03-01 minus 2020-02-28 gives 30 - 27 = 3, though 2 days lie
    // between.
    return (pstA->wYear - pstB->wYear) * 365 + (pstA->wMonth - pstB->wMonth) * 30 + (pstA->wDay - pstB->wDay);
}

int64_t SecondsBetweenTm(const struct tm* ptmA, const struct tm* ptmB)
{
    int64_t yA = (int64_t)ptmA->tm_year + 1900, yB = (int64_t)ptmB->tm_year + 1900;
    // Month and day of month are not read, so tm_yday must be filled in both. Day 0 of 2021
    // against day 365 of 2020 gives 366 - 365 = 1.
    int64_t days = DayFromCivil(yA, 1, 1) - DayFromCivil(yB, 1, 1) + (ptmA->tm_yday - ptmB->tm_yday);
    return ((days * 24 + ptmA->tm_hour - ptmB->tm_hour) * 60 + ptmA->tm_min - ptmB->tm_min) * 60 + ptmA->tm_sec
           - ptmB->tm_sec;
}

bool UtcTmToLocalTm(const struct tm* ptmUtc, struct tm* ptmLocal)
{
    int64_t t = SecondsFromFields((int64_t)ptmUtc->tm_year + 1900, (int64_t)ptmUtc->tm_mon + 1, ptmUtc->tm_mday,
                                  ptmUtc->tm_hour, ptmUtc->tm_min, ptmUtc->tm_sec);
    SYSTEMTIME stUtc, stLocal;
    if (!FSystemTimeFromSeconds(t, &stUtc) || !FLocalFromUtcTime(&stUtc, &stLocal))
        return false;
    TmFromSystemTime(stLocal, ptmLocal);
    int64_t tLocal;
    // Reading the local fields as if they were UTC makes the difference the offset in force. In a
    // zone with standard offset 60, a difference of 120 sets the flag.
    if (FSecondsFromSystemTime(&stLocal, &tLocal))
        ptmLocal->tm_isdst = (tLocal - t) / 60 != MinutesStandardOffset();
    return true;
}

// The performance counter, not the tick count: the tick count may advance in steps of about
// 16 ms, as coarse as the frame itself.
void PaceFrame()
{
    static LARGE_INTEGER liFreq, liLast;
    LARGE_INTEGER liNow;
    if (!liFreq.QuadPart)
        ::QueryPerformanceFrequency(&liFreq);
    ::QueryPerformanceCounter(&liNow);
    // Zero on the first call, which therefore does not wait.
    if (liLast.QuadPart) {
        int64_t ms = (liNow.QuadPart - liLast.QuadPart) * 1000 / liFreq.QuadPart;
        // A frame that took 20 ms sleeps 13; a late one does not sleep, and its delay is not made
        // up later. The counter is read again afterwards so that the sleep is not counted in the
        // next frame.
        if (ms >= 0 && ms < 33)
            ::Sleep((DWORD)(33 - ms));
    }
    ::QueryPerformanceCounter(&liLast);
}

uint32_t BusyWaitMs(uint32_t ms)
{
    DWORD tickStart = ::GetTickCount();
    DWORD dtick;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
    // 32. The result may exceed ms, as ticks advance in steps.
    while ((dtick = ::GetTickCount() - tickStart) < ms) {
    }
    return dtick;
}
