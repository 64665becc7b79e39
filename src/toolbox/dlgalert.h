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

// Alerts asked for while suppressed: their count and the last text, so that a run without
// windows can still tell what it would have shown.
int CAlertsSuppressedShown();
const char* SzLastSuppressedAlert();
