// util.h: the nesting of idle-time background work; numbers, ranges, points, array gaps and a
// binary search; calendar dates, dates with time, and UTC / local conversions.
// The numbers and dates have no state and may be used on any thread; background work and
// PaceFrame belong to the UI thread.
#pragma once
#include <windows.h>
#include <climits>
#include <cstdint>
#include <ctime>

// During idle-time background work alerts and wait cursors show nothing.
void EnterBackgroundWork();
void LeaveBackgroundWork();
bool FInBackgroundWork();

// ---- Numbers and ranges (INT_MAX is the result meaning "cannot compute") ----

inline int MinInt(int a, int b) { return a < b ? a : b; }
inline int MaxInt(int a, int b) { return a > b ? a : b; }
inline unsigned MinUInt(unsigned a, unsigned b) { return a < b ? a : b; }
inline unsigned MaxUInt(unsigned a, unsigned b) { return a > b ? a : b; }
// The low bound is tested first, so it wins when low > high.
inline int ClampInt(int v, int low, int high) { return v < low ? low : v > high ? high : v; }
// v limited to the range between a and b given in either order.
inline int ClampBetween(int v, int a, int b) { return a <= b ? ClampInt(v, a, b) : ClampInt(v, b, a); }
inline int DecrementNotBelow(int a, int b) { return a - 1 < b ? b : a - 1; }
inline int AbsInt(int v) { return v >= 0 ? v : v == INT_MIN ? INT_MAX : -v; }
inline bool FInRange(int v, int low, int high) { return low <= v && v < high; }
// The half-open ranges [a, b) and [c, d) overlap.
inline bool FRangesOverlap(int a, int b, int c, int d) { return c < b && a < d; }
// Length >= 0: start <= v < start + length; negative: start + length <= v < start.
inline bool FInSpan(int v, int start, int length)
{
    int64_t end = (int64_t)start + length;
    return length >= 0 ? (start <= v && v < end) : (end <= v && v < start);
}
inline bool FNear(int a, int b, int tol) { return (a >= b ? (int64_t)a - b : (int64_t)b - a) <= tol; }
inline bool FWithinTol(int a, int b, int tol) { return (int64_t)b - tol <= a && a < (int64_t)b + tol; }
inline int SnapTo(int a, int b, int tol) { return FNear(a, b, tol) ? b : a; }

int DivRound(int a, int b);             // (a + b / 2) / b, truncating; INT_MAX when b is 0 or it does not fit
int CeilDiv(int a, int b);              // (a + b - 1) / b, truncating; INT_MAX when b is 0 or it does not fit
int MulDivRound(int a, int b, int c);   // a * b / c rounded to nearest; INT_MAX when c is 0 or it does not fit
int PercentOf(int part, int whole);     // 0 when part is 0, 100 when whole is 0
int Interpolate(int a, int b, int percent);   // a + (b - a) * percent / 100, rounded
int RandomUpTo(int n);                  // a pseudo-random value from 0 to n

inline POINT MakePoint(int x, int y) { return POINT{x, y}; }
inline bool FEqualPoints(POINT p, POINT q) { return p.x == q.x && p.y == q.y; }
// The low and high 16 bits, each sign-extended.
inline POINT PtFromLParam(LPARAM lParam) { return POINT{(short)(lParam & 0xFFFF), (short)((lParam >> 16) & 0xFFFF)}; }
inline LPARAM MakeLParam(int low, int high) { return (LPARAM)(((uint32_t)high << 16) | ((uint32_t)low & 0xFFFF)); }
inline RECT* RcSet(RECT* prc, int left, int top, int right, int bottom)
{
    prc->left = left, prc->top = top, prc->right = right, prc->bottom = bottom;
    return prc;
}
inline bool FRectDiffers(const RECT* prc, const RECT* prcOther)
{
    return prc->left != prcOther->left || prc->top != prcOther->top || prc->right != prcOther->right
           || prc->bottom != prcOther->bottom;
}
// stz (257 bytes) = at most 255 bytes of sz, the length byte first, then a NUL. Returns stz.
unsigned char* StzFromSz(const char* sz, unsigned char* stz);

// ---- Arrays ----

// Moves the elements i .. count - 1 up by one (i < 0 means count: nothing moves). The caller
// owns room for one more element.
void OpenGapInArray(void* pvBase, int cbElement, int i, int count);
// Null when *pc has reached cMax; else opens a slot at i (below 0 or beyond the count: at the
// end), increments *pc and returns the slot.
int32_t* PInsertIntAt(int32_t* rg, int i, int* pc, int cMax);
void DeleteIntAt(int32_t* rg, int i, int* pc);   // nothing when i is outside the count
// The index of the first element equal to v among the first c; -1 when there is none.
int IndexOfInt(const int32_t* rg, int32_t v, int c = INT_MAX);
// Finds key among count sorted elements (pfnCmp(key, element) negative, 0 or positive): true
// and its index, or false and the insertion point.
bool FBinarySearch(const void* pvKey, const void* pvBase, int count, int cbElement,
                   int (*pfnCmp)(const void* pvKey, const void* pvElement), int* pi);

// ---- Dates and times ----

// A calendar date, valid when 2012 < year <= 2525, 1 <= month <= 12 and 1 <= day <= 31.
struct DateYmd {
    int32_t nYear;    // for example 2020
    int32_t nMonth;   // 1 to 12
    int32_t nDay;     // 1 to 31

    void SetToday();          // today's UTC date
    void AddDays(int n);      // with month and year carry; unchanged when the result lies outside 1970-3000
    bool FValid() const;
    bool FAfter(const DateYmd& other) const;
    bool FAfterOrSame(const DateYmd& other) const;
    void Format(char* szBuf, int cbBuf) const;        // "2020-07-15"
    void GetLocal(DateYmd* pdate) const;               // the local date at 00:00 UTC of this date
    void FormatLocal(char* szBuf, int cbBuf) const;   // Format of GetLocal
    // Reads "%d-%d-%d". Fewer than three numbers: all fields 0 and false; else the fields are
    // kept and the result is FValid.
    bool FFromText(const char* sz);
};

struct DateTime {
    int32_t nYear;     // for example 2020
    int32_t nMonth;    // 1 to 12
    int32_t nDay;      // 1 to 31
    int32_t nHour;     // 0 to 23
    int32_t nMinute;   // 0 to 59
    int32_t nSecond;   // 0 to 59

    void SetNowUtc();
    // Seconds since 1970 UTC of the fields read as local time (fields out of range carry over);
    // -1 when the time cannot be had.
    int64_t ToTime64() const;
    void FormatCompact(char* szBuf, int cbBuf) const;   // "20200715093000"
};

// The local date in the user's short date format, a blank, and the local time in the user's
// time format (each part at most 255 bytes). cbBuf is at least 512 for both parts whole.
void FormatNowLocal(char* szBuf, int cbBuf);
void FileTimeFromUnixTime(int64_t seconds, FILETIME* pft);   // 100 ns units since 1601
// (year difference) x 365 + (month difference) x 30 + (day difference), a minus b.
int ApproxDaysBetween(const SYSTEMTIME* pstA, const SYSTEMTIME* pstB);
// a minus b in seconds, from the years, days of year and times of day of both.
int64_t SecondsBetweenTm(const struct tm* ptmA, const struct tm* ptmB);
// The local time of a broken-down UTC time, with the offset in force at that instant (daylight
// saving included); the day of week, day of year and daylight flag are filled. False when the
// time cannot be converted.
bool UtcTmToLocalTm(const struct tm* ptmUtc, struct tm* ptmLocal);

// System-time forms of the conversions: the offset in force at that date. False on failure.
bool FLocalFromUtcTime(const SYSTEMTIME* pstUtc, SYSTEMTIME* pstLocal);
bool FUtcFromLocalTime(const SYSTEMTIME* pstLocal, SYSTEMTIME* pstUtc);
// Test seam: the zone the conversions use (null: the system's own again).
void SetTimeZoneOverride(const TIME_ZONE_INFORMATION* ptzi);

void PaceFrame();             // sleeps out the rest of 33 ms since the previous call
uint32_t BusyWaitMs(uint32_t ms);   // spins for ms milliseconds of tick count; the milliseconds elapsed
