// util.h: the nesting of idle-time background work; numbers, ranges, points, array gaps and a
// binary search; calendar dates, dates with time, and UTC / local conversions.
// The numbers and dates have no state and may be used on any thread; background work and
// PaceFrame belong to the UI thread.
#pragma once
#include <windows.h>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

// During idle-time background work alerts and wait cursors show nothing.
// Stored words are little-endian, as this machine is; off is a byte offset.
inline uint32_t U32At(const uint8_t* pb, int off)
{
    uint32_t w;
    memcpy(&w, pb + off, 4);
    return w;
}
inline void PutU32(uint8_t* pb, int off, uint32_t w) { memcpy(pb + off, &w, 4); }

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
// The same parts of a local time joined by szSep; "" when neither part can be had.
void FormatLocalDateTime(const SYSTEMTIME* pstLocal, const char* szSep, char* szBuf, int cbBuf);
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

// ---- Interrupt checks and deferred window messages (UI thread only) ----

// True when the current work should stop: input or another program's request is waiting.
// Sticky until ClearInterrupt. During background work the queue is looked at once per 10 ms.
bool FCheckInterrupt();
inline bool FCheckInterruptIf(bool f) { return f && FCheckInterrupt(); }
// Test seam: the clock of the 10 ms pacing; null puts the tick count back.
void SetInterruptClockForTest(DWORD (*pfn)());
// Test seam: asked at every check that looks beyond the sticky flag (not while checks are
// suspended); true stands for input pending. Null: none.
void SetInterruptCheckForTest(bool (*pfn)());
void ClearInterrupt();        // also stops the mouse-coalescing timer
void SetInterrupt();
// The frame was activated, moved, sized or recoloured: the next check says stop. ClearInterrupt
// forgets a change made before it.
void MarkWindowStateChange();
void BeginNoInterrupt();      // checks find nothing until EndNoInterrupt; clears the flag
void EndNoInterrupt();
void BeginNoRequestCheck();   // other programs' requests stop nothing meanwhile
void EndNoRequestCheck();
void SetCheckForeground(bool f);
void BeginMouseButtonsOnly();
void EndMouseButtonsOnly();
void BeginCoalesceMouseMoves();
void EndCoalesceMouseMoves();

const UINT_PTR idTimerMouseCoalesce = 105;   // on hwndMainFrame while coalesced moves wait
const UINT_PTR idTimerFirstNonInput = 200;   // timers below this id count as input

// Classifies the first pending message of hwnd (null: all); false when a classification is
// already running on this thread.
bool FPeekInputNoReentry(MSG* pmsg, HWND hwnd);
// True when the first pending message counts as input. Non-input messages in front of it are
// moved into the deferred list; when that list is full nothing is dropped and the answer is true.
bool FPeekInputMessage(MSG* pmsg, HWND hwnd);
bool RemovePendingMessage(HWND hwnd, UINT msg);   // one message of that number; true when removed
void CoalesceMouseMoves();

// Messages taken out of the queue by interrupt checks, posted again by the main loop.
struct DeferredMsgQueue {
    static constexpr int cmsgMax = 100;
    static bool FAdd(const MSG* pmsg);   // false when full or not allocated (the message is logged)
    // Moves pending messages of hwnd numbered first..last into the list; false when there were none.
    static bool FDeferRange(HWND hwnd, UINT msgFirst, UINT msgLast);
    static bool FDeferNonInput(HWND hwnd);   // every range except paint and non-client paint
    static bool FRepostAll();                // oldest first; true when any was held
    static int  Cmsg();                      // messages held
};

void DispatchPendingMessages();   // not re-entrant: a nested call returns at once
void DispatchPendingPaints();
void RedrawAllNow();
bool FAppInForeground();
bool FWindowWithin(HWND hwndOuter, HWND hwnd);   // along the parent and owner chain
bool FWindowOfThisProcess(HWND hwnd);

// ---- System information, environment and clipboard text ----

// Fills the system record at start-up; false only when the version query fails.
bool FInitUtils(HKEY hkeyOptions);
int  WinVerMajor();
int  WinVerMinor();
int  WinVerBuild();
bool FWin9x();
bool FWin98OrNT5();
bool FNT5OrLater();
bool FWinVersion4OrLater();
bool FWinVistaOrLater();
bool FWinMajor6Minor2();
bool FWinNT351();
bool FComctlBefore470();
bool FComctlAfter471();
bool FComctl580OrLater();
bool FServerOS();
bool FOnAcPower();
bool FLargeMemory();
const SYSTEM_INFO* PSystemInfo();
// Test seam: the version the tests above read.
void SetWinVersionForTest(int major, int minor, int build, bool fNT, uint32_t verComctl);

void ReadTerminalSettings(HKEY hkeyOptions);   // null: the key remembered
bool FRemoteSession();
bool FUseTransparency();
void SetRemoteNoTransparent(bool f);   // the remote-access preference "NoTransparent"
// The remote-access preference "ScalePercent" (100 until set): FInitUtils applies it to screen
// drawing in a remote session.
void SetRemoteScalePercent(int percent);

uint32_t DllVersion(const wchar_t* wszDll);   // (major << 16) | minor; 0 when unknown
void ReadMemoryStatus();
int  FInitOle();   // 1 once OLE and COM security are set up; 0 with the error raised
int  FNewGuidText(char* szBuf, bool fBraces);   // szBuf holds at least 39 bytes
int  FGetFolderPath(int csidl, char* szBuf);    // szBuf holds 256 bytes; 1 or 0
// The shell's result for FGetFolderPath (which takes S_OK only): S_FALSE when the folder is named
// but missing, a failure when the path does not fit. With CSIDL_FLAG_CREATE a failed ask is
// repeated without it. szBuf is "" on failure.
HRESULT HrGetFolderPath(int csidl, char* szBuf);
bool FGetEnvVar(const char* szName, char* szBuf, int cbBuf);
int  GetEnvVarInt(const char* szName);
struct Stl;
Stl* HstlFromSemicolonList(const char* sz);
bool FLongNameVolume(const char* szPath);
struct HeapBlock;
bool FWriteSizedBlock(int fn, const HeapBlock* h);
HeapBlock* HReadSizedBlock(int fn);

const uint32_t cbClipboardTextMax = 0xA00000;   // larger clipboard texts are not read
bool FSetClipboardText(HWND hwnd, const char* pb, int cb, bool fOpen);
// At most cbMax bytes of the clipboard's Unicode text as UTF-8 (cut at a character boundary),
// terminated (szBuf holds cbMax + 1); the length, 0 and the empty text when there is none.
int  CbGetClipboardText(char* szBuf, int cbMax);

// ---- Cursors, wheel, windows and monitors (UI thread only) ----

struct Xywh;

HCURSOR SetCurrentCursor(HCURSOR hcur);
void BeginWaitCursor();
void EndWaitCursor();
void EndAllWaitCursors();
void SuppressWaitCursor();
void ResumeWaitCursor();
int  CWaitCursor();

void InitWheel();
HWND FindWheelDriver(UINT* pmsgRoll, bool* pfSupport, int* pcLines);
bool FWheelByMessage();
UINT MsgWheelRoll();   // the old driver's registered wheel message, 0 when none
int  CWheelScrollLines();
void SetWheelScrollLinesForTest(int c);
int  WheelScrollLines(HWND hwnd, WPARAM wParam, LPARAM lParam, int cLinesPage);
void ClampPointToRect(POINT* ppt, const RECT* prc);
// Scrolls cLines through pfnStep, at once or in accelerated steps about half a second long;
// fast repeated scrolls (with fAllowJump) jump. pfnStep returns false to stop.
typedef bool (*PfnScrollStep)(void* pv, int cLines);
void SmoothScroll(int cLines, PfnScrollStep pfnStep, void* pv, bool fAllowJump);

void RectClientToScreen(HWND hwnd, RECT* prc);
void RectScreenToClient(HWND hwnd, RECT* prc);
void GetClientRectScreen(HWND hwnd, RECT* prc);
void GetWindowRectOrWorkArea(HWND hwnd, RECT* prc);
int  WindowWidthOrWorkArea(HWND hwnd);
void GetWindowRectInParent(HWND hwnd, RECT* prc);
void SetWindowRect(HWND hwnd, const RECT* prc);
int  GetWindowShowState(HWND hwnd);   // 1 maximised, 2 minimised, 0 otherwise
void ShowWindowByState(HWND hwnd, int state);
void SetTopmost(HWND hwnd, bool f);
void ValidateByPaint(HWND hwnd);

void SetHelpCursor();       // the program's "help" cursor resource; nothing when missing
void DestroyHelpCursor();
void SleepWhileMouseDown(int flagsButton, int ms);
void TrackMouseLeave(HWND hwnd);
void TrackMouseLeaveHover(HWND hwnd, DWORD msHover);
// The fall-back of every own window class: eats the extended mouse buttons and the private
// drag message, turns the old driver's wheel message into 0x20A for the focus window.
LRESULT DefaultWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
const UINT msgPrivateDrag = 2035;

void XywhScreenToClient(HWND hwnd, Xywh* pxywh);
void MapPointBetweenWindows(POINT* ppt, HWND hwndFrom, HWND hwndTo);
void GetClientXywh(HWND hwnd, Xywh* pxywh);
void GetWindowXywh(HWND hwnd, Xywh* pxywh);
void GetWindowRectInMdiClient(HWND hwnd, RECT* prc);
int  CchFitInWindow(HWND hwnd);   // average characters of the window's font across its client width
void PositionWindow(HWND hwnd, HWND hwndAfter, int x, int y, int dx, int dy, UINT flags);
void SetWindowRectFlags(HWND hwnd, const RECT* prc, UINT flags);
// Moves a child to prc (its parent's client coordinates) when it is elsewhere; its erase waits for
// its next paint, so that a layout moving many windows erases each once.
void PlaceChildWindow(HWND hwnd, const RECT* prc);
void SetWindowRectZ(HWND hwnd, HWND hwndAfter, const RECT* prc, UINT flags);
void MoveWindowToRect(HWND hwnd, const RECT* prc, bool fRepaint);
void MoveWindowToXywh(HWND hwnd, const Xywh* pxywh, bool fRepaint);
void ShowWindowFlag(HWND hwnd, bool fShow);
void BringToTopNoActivate(HWND hwnd);
void SetWindowLongBits(HWND hwnd, int index, LONG bits);
void ClearWindowLongBits(HWND hwnd, int index, LONG bits);
WNDPROC GetWindowProcOf(HWND hwnd);
void RepaintWindowNow(HWND hwnd);
void RedrawWindowAll(HWND hwnd);   // at once, with its frame and all its children
void ResizeFrameNow();
void SendCommandToParent(HWND hwnd, int idCmd, HWND hwndSource);
void NotifyParent(HWND hwndCtl, int code);
void GetWindowTextSt(HWND hwnd, unsigned char* st, int cb);   // length byte at most 255
void SetCueBanner(HWND hwndEdit, const char* sz);
HBRUSH CtlColorBrush(HDC hdc, COLORREF crText, COLORREF crBack, HBRUSH* phbr);
int  GetScrollTrackPos(HWND hwnd, int bar);   // 1 when it cannot be read
void SetScrollInfoCompat(HWND hwnd, int bar, SCROLLINFO* psi, bool fRedraw);
bool FOverlappedBy(HWND hwnd, HWND hwndOther);
bool FOverlappedByHigherWindow(HWND hwnd);

HMONITOR MonitorOfRect(const RECT* prc);   // null when no monitor shows it
void GetMonitorWorkArea(HMONITOR hmon, RECT* prc);
void GetWorkAreaAtPoint(int x, int y, RECT* prc);
void GetWorkAreaOfRect(const RECT* prc, RECT* prcWork);
void GetWorkAreaOfWindow(HWND hwnd, RECT* prc);
void GetMonitorRectOfWindow(HWND hwnd, RECT* prc);
void ClampRectToWorkArea(RECT* prc, HWND hwnd);
void FitRectOnScreen(RECT* prc);
void FitWindowOnScreen(HWND hwnd);
void ExpandToWorkArea(HWND hwnd);
