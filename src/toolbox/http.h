// http.h: a blocking HTTP GET of one URL into memory through the system's internet library, and
// the connectivity test. Any thread: the update checker downloads on its worker.
// Certificate checks are always on.
#pragma once
#include <cstdint>
#include "toolbox/erc.h"
#include "toolbox/heap.h"

extern const char ercInternetOpen[];      // "InternetOpen failed."
extern const char ercInternetOpenUrl[];   // "InternetOpenUrl failed."
extern const char ercHttpStatus[];        // "HTTP Error: %d."  (0: the status could not be read)
extern const char ercInternetRead[];      // "InternetReadFile failed."

bool FInternetConnected();

constexpr int cHttpRedirectMax = 10;           // redirects followed before a download fails
constexpr uint32_t msHttpIdleDefault = 30000;  // a download fails when no byte comes for this long

// GETs szUrl (UTF-8, http or https) with the user agent "Corlith/4.0" and "Accept: */*"; fNoCache
// forces a reload that the cache neither answers nor keeps. Follows up to cHttpRedirectMax
// redirects (never from https to http, nor to a URL longer than INTERNET_MAX_URL_LENGTH). 1 with
// *ph a new block holding the body and a zero (*pcb bytes, not counting the zero); the body ends
// at the announced length, and one longer than cbMax is cut to cbMax and *pfCut (may be null)
// set. 0 with the pending error otherwise: a status other than 200, an unreadable status (so is
// a 200 without a single header), too many redirects, a failed read, a body shorter than the
// length the server announced, lengths that differ, a body sent in chunks (whose end cannot be
// checked), or no byte from the server for msIdle (0: msHttpIdleDefault) at any step. *pStatus
// (may be null) is the server's last status whenever it answered, else 0.
int FHttpGet(const char* szUrl, HeapBlock** ph, uint32_t* pcb, uint32_t cbMax, bool fNoCache, int* pStatus,
             bool* pfCut, uint32_t msIdle = 0);
