// dlgalert.h: the program's message boxes, their suppression, and the progress display.
// While alerts are suppressed (tests, long operations) every alert returns its default unseen.
// UI thread only.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// The system's handle and rectangle types, declared as <windows.h> has them; this header is
// included everywhere through erc.h and must not pull in the whole system header.
struct HWND__;
struct HDC__;
struct tagRECT;

const int cchFormatMax = 462;   // formats are used up to this many characters

// Copies szFormat into szCopy cut at 462 characters when it is that long (a cut "%" at the end is
// dropped so that the copy stays a well-formed format) and returns the copy; returns szFormat
// itself when it is shorter. The caller's text is never written to.
const char* CutLongFormat(const char* szFormat, char (&szCopy)[cchFormatMax + 1]);
// Formats into sz (cb bytes) from a copy of the format cut as above: outside text only ever
// reaches the formatter as an argument.
void FormatAlert(char* sz, size_t cb, const char* szFormat, va_list ap);

void SuppressAlerts();
int  ResumeAlerts();            // the new suppression count
bool FAlertsSuppressed();

// Alert box kinds.
constexpr int kalertOkCancel = 1;
constexpr int kalertOk = 2;
constexpr int kalertYesNo = 3;
constexpr int kalertYesNoCancel = 4;
constexpr int kalertWarning = 5;
constexpr int kalertWarnOkCancel = 6;      // OK / Cancel with the warning icon
constexpr int kalertWarnYesNoCancel = 7;   // Yes / No / Cancel with the warning icon

// Shows sz in a system message box of the kind, the button iDefault (0 first) as default, captioned
// "Corlith" and owned by the dialog owner, in the modal state; gives the focus back afterwards.
// The system's answer (IDYES, IDNO, ...).
int AlertBox(const char* sz, int kind, int iDefault);
// The same under the caption szTitle; the test seam below sees it through SzLastAlertTitle.
int AlertBoxTitled(const char* sz, const char* szTitle, int kind, int iDefault);
const char* SzLastAlertTitle();
// Test seam: while set, AlertBox hands its text, kind and default to pfn and returns its answer.
typedef int (*PfnAlertAnswer)(const char* sz, int kind, int iDefault);
void SetAlertAnswerForTest(PfnAlertAnswer pfn);

// Questions (format and arguments; texts up to 511 bytes). While suppressed they answer their
// default unseen: true for the OK / Yes defaults, false for the DefCancel / DefNo forms.
bool FAlertOkCancel(const char* szFormat, ...);
bool FAlertOkCancelDefCancel(const char* szFormat, ...);
bool FAlertYesNo(const char* szFormat, ...);
bool FAlertYesNoDefNo(const char* szFormat, ...);
bool FAlertOkCancelText(const char* szText);   // no format; true unseen in background work too
// Shown even while suppressed: 3 Yes, 4 No, 2 Cancel (and 2 for any other answer).
int  AlertYesNoCancel(const char* szFormat, ...);

// Item-table alerts titled szTitle, keyDefault the default button; while suppressed the default
// answers unseen. Yes/No/All: 3 Yes, 4 No (also for closing), 7 Yes to All, 8 No to All.
int  AlertYesNoAll(const char* szTitle, const char* szMessage, int keyDefault);
// 2 Cancel, 9 Try Again, 10 Continue.
int  AlertTryAgain(const char* szTitle, const char* szMessage, int keyDefault);

// Notices (texts up to 1023 bytes). Nothing is shown while suppressed (0) or during background
// work (1); the text then goes to the record below.
int  AlertWarning(const char* szFormat, ...);
int  AlertInfo(const char* szFormat, ...);
// A warning followed, after a blank line, by the pending error's text; cut at 1023 bytes on a
// character boundary.
void AlertWarningWithError(const char* szFormat, ...);

// Notices asked for while suppressed: their count and the last text, so that a run without
// windows can still tell what it would have shown.
int CAlertsSuppressedShown();
const char* SzLastSuppressedAlert();

// ---- Progress ----

// Begins a progress display (text up to 511 bytes; hi 0: no bar), with or without a Cancel
// button. Begins nest: only the outermost one makes the dialog, which shows at the first poll
// 500 ms or more after it.
void BeginProgress(int lo, int hi, const char* szFormat, ...);
void BeginProgressCancel(int lo, int hi, const char* szFormat, ...);
void EndProgress();                // ends one level; the outermost closes the dialog
bool FProgressActive();            // a begin is open
bool FProgressDialogOpen();        // a progress dialog exists
struct DlgRunState;
DlgRunState* PdlgProgress();       // its run state, or null
void ProgressText(const char* szFormat, ...);
void SetProgressPos(int pos);      // nothing while held, without dialog, or for -1
void SetProgressRange(int lo, int hi);
void SetProgressBase(int base);
int  GetProgressBase();
void GetProgress(int* plo, int* phi, int* ppos);
void HoldProgress();               // while held the bar and the text are not changed
void ReleaseProgress();
void HideProgress();
void ShowProgress();
// Polls: true when the user cancelled (Esc or Cancel; after 30 s only when confirmed).
bool FProgressUpdate(int pos);
bool ProgressPollFor(int pos, int ms);
bool ProgressWaitForCancel();      // pumps until Cancel or Esc; clears the cancelled flag
bool FCheckCancel(int pos);        // the progress poll, or Esc / Break without a progress
inline bool FCheckCancelNow() { return FCheckCancel(-1); }
// Percent and filled width of the bar for a position in lo..hi over cx pixels (64-bit; an empty
// or reversed range draws empty).
void ProgressBarFill(int lo, int hi, int pos, int cx, int* ppercent, int* pcxFill);
// Paints the bar into prc for a position in lo..hi; the percent drawn.
int  DrawProgressBar(HDC__* hdc, const tagRECT* prc, int lo, int hi, int pos);
// Test seam: the tick count the progress polls read (null: the system's).
typedef uint32_t (*PfnTicks)();
void SetProgressClockForTest(PfnTicks pfn);
