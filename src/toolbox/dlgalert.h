// dlgalert.h: the program's message boxes and their suppression.
// While alerts are suppressed (tests, long operations) every alert returns its default unseen.
#pragma once
#include <cstdint>

const int cchFormatMax = 462;   // formats are used up to this many characters

// Copies szFormat into szCopy cut at 462 characters when it is that long (a cut "%" at the end is
// dropped so that the copy stays a well-formed format) and returns the copy; returns szFormat
// itself when it is shorter. The caller's text is never written to.
const char* CutLongFormat(const char* szFormat, char (&szCopy)[cchFormatMax + 1]);

void SuppressAlerts();
int  ResumeAlerts();            // the new suppression count
bool FAlertsSuppressed();

// A warning box captioned "Corlith"; nothing while suppressed or during idle background work.
int AlertWarning(const char* szFormat, ...);

// Alert box kinds.
constexpr int kalertOkCancel = 1;
constexpr int kalertOk = 2;
constexpr int kalertYesNo = 3;
constexpr int kalertYesNoCancel = 4;
constexpr int kalertWarning = 5;

// Shows sz in a system message box of the kind, the button iDefault (0 first) as default, captioned
// "Corlith", and gives the focus back afterwards. The system's answer (IDYES, IDNO, ...).
int AlertBox(const char* sz, int kind, int iDefault);
// Test seam: while set, AlertBox hands its text, kind and default to pfn and returns its answer.
typedef int (*PfnAlertAnswer)(const char* sz, int kind, int iDefault);
void SetAlertAnswerForTest(PfnAlertAnswer pfn);

// A Yes/No question, Yes the default; true for Yes, and true unasked while suppressed.
bool FAlertYesNo(const char* szFormat, ...);

// Alerts asked for while suppressed: their count and the last text, so that a run without
// windows can still tell what it would have shown.
int CAlertsSuppressedShown();
const char* SzLastSuppressedAlert();

// A question whose Yes must be meant: No is the default, false unasked while suppressed. With
// fTypedConfirmation on, the error sound comes first (the typed-"yes" dialog comes with the
// dialog engine's run loop; until then the same question is asked).
extern bool fTypedConfirmation;
bool FConfirmTypedYes(const char* szFormat, ...);
