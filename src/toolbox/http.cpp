// http.cpp: the HTTP download.
#include "toolbox/http.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <wininet.h>

const char ercInternetOpen[] = "InternetOpen failed.";
const char ercInternetOpenUrl[] = "InternetOpenUrl failed.";
const char ercHttpStatus[] = "HTTP Error: %d.";
const char ercInternetRead[] = "InternetReadFile failed.";

namespace {

struct InetHandle {
    HINTERNET h = nullptr;
    ~InetHandle()
    {
        if (h)
            ::InternetCloseHandle(h);
    }
};

bool FQueryNumber(HINTERNET h, DWORD info, DWORD* pdw)
{
    DWORD cb = sizeof *pdw, index = 0;
    return ::HttpQueryInfoW(h, info | HTTP_QUERY_FLAG_NUMBER, pdw, &cb, &index) != FALSE;
}

} // namespace

bool FInternetConnected()
{
    DWORD flags = 0;
    return ::InternetGetConnectedState(&flags, 0) != FALSE;
}

int FHttpGet(const char* szUrl, HeapBlock** ph, uint32_t* pcb, uint32_t cbMax, bool fNoCache, int* pStatus,
             bool* pfCut)
{
    *ph = nullptr;
    *pcb = 0;
    if (pStatus)
        *pStatus = 0;
    if (pfCut)
        *pfCut = false;
    if (cbMax > 0x7FFFFFF0) {
        ERC_RAISE(ercInternetRead);
        return 0;
    }
    InetHandle session, url;
    session.h = InternetOpenUtf8("Corlith/4.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session.h) {
        ERC_RAISE(ercInternetOpen);
        return 0;
    }
    DWORD flags = INTERNET_FLAG_NO_UI;
    if (fNoCache)
        flags |= INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
    url.h = InternetOpenUrlUtf8(session.h, szUrl, "Accept: */*\r\n\r\n", (DWORD)-1, flags, 0);
    if (!url.h) {
        ERC_RAISE(ercInternetOpenUrl);
        return 0;
    }
    // A status that cannot be read is no 200: nothing is taken for a body.
    DWORD status = 0;
    bool fStatus = FQueryNumber(url.h, HTTP_QUERY_STATUS_CODE, &status);
    if (pStatus)
        *pStatus = fStatus ? (int)status : 0;
    if (!fStatus || status != 200) {
        ERC_RAISE(ercHttpStatus, fStatus ? (int)status : 0);
        return 0;
    }
    HeapBlock* h = HAlloc(cbMax + 1);
    if (!h)
        return 0;
    uint8_t* pb = (uint8_t*)h->pv;
    uint32_t cb = 0;
    bool fCut = false;
    for (;;) {
        DWORD cbGot = 0;
        if (cb == cbMax) {
            // Full: one more byte tells a body of exactly the maximum from a longer one.
            uint8_t b;
            if (!::InternetReadFile(url.h, &b, 1, &cbGot)) {
                FreeH(h);
                ERC_RAISE(ercInternetRead);
                return 0;
            }
            fCut = cbGot > 0;
            break;
        }
        if (!::InternetReadFile(url.h, pb + cb, cbMax - cb, &cbGot)) {
            FreeH(h);
            ERC_RAISE(ercInternetRead);
            return 0;
        }
        if (cbGot == 0)
            break;
        cb += cbGot;
    }
    // A connection that ends before the announced length has lost part of the body.
    DWORD cbAnnounced = 0;
    if (!fCut && FQueryNumber(url.h, HTTP_QUERY_CONTENT_LENGTH, &cbAnnounced) && cb < cbAnnounced) {
        FreeH(h);
        ERC_RAISE(ercInternetRead);
        return 0;
    }
    pb[cb] = 0;
    if (!FResizeH(h, cb + 1, true))
        ErcClearLowMemory();   // a failed shrink keeps the larger block
    *ph = h;
    *pcb = cb;
    if (pfCut)
        *pfCut = fCut;
    return 1;
}
