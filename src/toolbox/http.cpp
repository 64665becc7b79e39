// http.cpp: the HTTP download.
#include "toolbox/http.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <wininet.h>
#include <cstring>
#include <initializer_list>

const char ercInternetOpen[] = "InternetOpen failed.";
const char ercInternetOpenUrl[] = "InternetOpenUrl failed.";
const char ercHttpStatus[] = "HTTP Error: %d.";
const char ercInternetRead[] = "InternetReadFile failed.";

namespace {

constexpr int cchUrlMax = 4096;   // a URL, and each of its parts, in bytes of UTF-8

struct InetHandle {
    HINTERNET h = nullptr;
    InetHandle() = default;
    InetHandle(const InetHandle&) = delete;
    InetHandle& operator=(const InetHandle&) = delete;
    ~InetHandle() { Close(); }
    void Close()
    {
        if (h)
            ::InternetCloseHandle(h);
        h = nullptr;
    }
};

// One GET on its way: the connection and its request (closed in that order's reverse).
struct HttpRequest {
    InetHandle conn, req;
    void Close()
    {
        req.Close();
        conn.Close();
    }
};

bool FQueryNumber(HINTERNET h, DWORD info, DWORD* pdw)
{
    DWORD cb = sizeof *pdw, index = 0;
    return ::HttpQueryInfoW(h, info | HTTP_QUERY_FLAG_NUMBER, pdw, &cb, &index) != FALSE;
}

bool FRedirectStatus(DWORD status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Every wait of the request (connecting, sending, each receive) ends after msIdle without progress.
// Set on the connection and on the request: some systems ignore these on the session, and a
// request opened from a whole URL is sent before its handle could be given them.
void SetIdleLimit(HINTERNET h, DWORD msIdle)
{
    static const DWORD rgOption[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                     INTERNET_OPTION_RECEIVE_TIMEOUT};
    for (DWORD option : rgOption)
        ::InternetSetOptionW(h, option, &msIdle, sizeof msIdle);
}

// Sends the GET of szUrl. The request asks for HTTP/1.0 so that the server announces the body's
// length (or ends it with the connection) instead of chunking it: the system's chunk reader
// takes a body cut inside a chunk for a complete one. Only http and https are fetched, and with
// fSecureOnly only https. false when the URL is refused or the request could not be sent.
bool FSendGet(HINTERNET hSession, const char* szUrl, DWORD flags, DWORD msIdle, bool fSecureOnly,
              HttpRequest* preq, bool* pfSecure)
{
    char szHost[cchUrlMax], szUser[cchUrlMax], szPassword[cchUrlMax], szPath[cchUrlMax], szExtra[cchUrlMax];
    URL_COMPONENTSA uc = {};
    uc.dwStructSize = sizeof uc;
    uc.lpszHostName = szHost;
    uc.dwHostNameLength = sizeof szHost;
    uc.lpszUserName = szUser;
    uc.dwUserNameLength = sizeof szUser;
    uc.lpszPassword = szPassword;
    uc.dwPasswordLength = sizeof szPassword;
    uc.lpszUrlPath = szPath;
    uc.dwUrlPathLength = cchUrlMax;
    uc.lpszExtraInfo = szExtra;
    uc.dwExtraInfoLength = sizeof szExtra;
    if (!InternetCrackUrlUtf8(szUrl, 0, &uc) || !szHost[0])
        return false;
    bool fSecure = uc.nScheme == INTERNET_SCHEME_HTTPS;
    if (!fSecure && (uc.nScheme != INTERNET_SCHEME_HTTP || fSecureOnly))
        return false;
    *pfSecure = fSecure;
    // The fragment names a place inside the document: it is never sent.
    if (char* pch = strchr(szExtra, '#'))
        *pch = 0;
    // The path and the query as sent: bytes outside printable ASCII go as %XX of their UTF-8, which
    // the system would otherwise pass through a narrow code page.
    char szObject[3 * cchUrlMax + 2];
    char* pchObject = szObject;
    for (const char* sz : {szPath[0] ? (const char*)szPath : "/", (const char*)szExtra}) {
        for (const unsigned char* pch = (const unsigned char*)sz; *pch; pch++) {
            if (pchObject + 4 > szObject + sizeof szObject)
                return false;
            if (*pch > ' ' && *pch < 0x7F) {
                *pchObject++ = (char)*pch;
            } else {
                static const char rgchHex[] = "0123456789ABCDEF";
                *pchObject++ = '%';
                *pchObject++ = rgchHex[*pch >> 4];
                *pchObject++ = rgchHex[*pch & 15];
            }
        }
    }
    *pchObject = 0;
    preq->conn.h = InternetConnectUtf8(hSession, szHost, uc.nPort, szUser[0] ? szUser : nullptr,
                                       szPassword[0] ? szPassword : nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!preq->conn.h)
        return false;
    SetIdleLimit(preq->conn.h, msIdle);
    preq->req.h = HttpOpenRequestUtf8(preq->conn.h, "GET", szObject, "HTTP/1.0", nullptr,
                                      flags | INTERNET_FLAG_NO_AUTO_REDIRECT | (fSecure ? INTERNET_FLAG_SECURE : 0), 0);
    if (!preq->req.h)
        return false;
    SetIdleLimit(preq->req.h, msIdle);
    return HttpSendRequestUtf8(preq->req.h, "Accept: */*\r\n\r\n", (DWORD)-1, nullptr, 0) != FALSE;
}

// The body's announced length, read in full (the system's number form keeps only 32 bits) into
// *pcb, with *pfAnnounced clear when there is none. false when the header is not a plain decimal
// number.
bool FAnnouncedLength(HINTERNET h, bool* pfAnnounced, uint64_t* pcb)
{
    char sz[64];
    DWORD index = 0;
    *pfAnnounced = false;
    if (!HttpQueryInfoUtf8(h, HTTP_QUERY_CONTENT_LENGTH, sz, sizeof sz, &index))
        return ::GetLastError() == ERROR_HTTP_HEADER_NOT_FOUND;
    const char* pch = sz;
    while (*pch == ' ' || *pch == '\t')
        pch++;
    uint64_t cb = 0;
    const char* pchDigits = pch;
    for (; *pch >= '0' && *pch <= '9'; pch++)
        cb = cb > (UINT64_MAX - 9) / 10 ? UINT64_MAX : cb * 10 + (uint64_t)(*pch - '0');
    bool fDigits = pch > pchDigits;
    while (*pch == ' ' || *pch == '\t')
        pch++;
    if (!fDigits || *pch)
        return false;
    *pfAnnounced = true;
    *pcb = cb;
    return true;
}

// A body sent in any coding but plain cannot be told whole from cut.
bool FPlainTransfer(HINTERNET h)
{
    char sz[64];
    DWORD index = 0;
    if (!HttpQueryInfoUtf8(h, HTTP_QUERY_TRANSFER_ENCODING, sz, sizeof sz, &index))
        return ::GetLastError() == ERROR_HTTP_HEADER_NOT_FOUND;
    return _stricmp(sz, "identity") == 0;
}

// What a failed download left in the system's cache: a partial body there would be taken for the
// document later. Armed with each request once sent; what it holds is dropped when the next
// request is armed or the download fails, always after the request's handles are closed.
struct CacheDrop {
    char szUrl[cchUrlMax] = "";       // the request's URL
    char szFile[MAX_PATH * 3] = "";   // the cache file the system writes for it ("" for none)
    bool fArmed = false;
    CacheDrop() = default;
    CacheDrop(const CacheDrop&) = delete;
    CacheDrop& operator=(const CacheDrop&) = delete;
    ~CacheDrop() { Drop(); }
    void Arm(HINTERNET hReq, const char* szUrlReq)
    {
        Drop();
        fArmed = true;
        strcpy(szUrl, szUrlReq);
        if (!InternetQueryOptionUtf8(hReq, INTERNET_OPTION_DATAFILE_NAME, szFile, sizeof szFile))
            szFile[0] = 0;
    }
    void Drop()
    {
        if (!fArmed)
            return;
        fArmed = false;
        DWORD err = ::GetLastError();
        DeleteUrlCacheEntryUtf8(szUrl);
        if (szFile[0])
            DeleteFileUtf8(szFile);
        ::SetLastError(err);
    }
};

// Raises erc and gives 0, unless the step failed for want of memory that the heap has reported.
int Fail(Erc erc)
{
    if (::GetLastError() != ERROR_NOT_ENOUGH_MEMORY || !FErcLowMemory())
        ERC_RAISE(erc);
    return 0;
}

int FailRead(HeapBlock* h)
{
    FreeH(h);
    return Fail(ercInternetRead);
}

} // namespace

bool FInternetConnected()
{
    DWORD flags = 0;
    return ::InternetGetConnectedState(&flags, 0) != FALSE;
}

int FHttpGet(const char* szUrl, HeapBlock** ph, uint32_t* pcb, uint32_t cbMax, bool fNoCache, int* pStatus,
             bool* pfCut, uint32_t msIdle)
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
    if (msIdle == 0)
        msIdle = msHttpIdleDefault;
    InetHandle session;
    session.h = InternetOpenUtf8("Corlith/4.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session.h) {
        ERC_RAISE(ercInternetOpen);
        return 0;
    }
    DWORD flags = INTERNET_FLAG_NO_UI;
    if (fNoCache)
        flags |= INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;

    // Redirects are followed here, not by the system, which follows a server sending it to
    // itself for ever. Once on https, a redirect never leads back to plain http.
    char szCur[cchUrlMax], szLocation[cchUrlMax], szNext[cchUrlMax];
    if (!szUrl || strlen(szUrl) >= sizeof szCur) {
        ERC_RAISE(ercInternetOpenUrl);
        return 0;
    }
    strcpy(szCur, szUrl);
    CacheDrop drop;   // before the request: its handles close first
    HttpRequest req;
    bool fSecureOnly = false;
    DWORD status = 0;
    bool fStatus = false;
    for (int cRedirect = 0;; cRedirect++) {
        req.Close();
        bool fSecure = false;
        if (!FSendGet(session.h, szCur, flags, msIdle, fSecureOnly, &req, &fSecure))
            return Fail(ercInternetOpenUrl);
        fSecureOnly = fSecureOnly || fSecure;
        drop.Arm(req.req.h, szCur);
        fStatus = FQueryNumber(req.req.h, HTTP_QUERY_STATUS_CODE, &status);
        if (pStatus)
            *pStatus = fStatus ? (int)status : 0;
        if (!fStatus || !FRedirectStatus(status))
            break;
        DWORD index = 0;
        if (!HttpQueryInfoUtf8(req.req.h, HTTP_QUERY_LOCATION, szLocation, sizeof szLocation, &index)) {
            if (::GetLastError() != ERROR_HTTP_HEADER_NOT_FOUND)
                return Fail(ercInternetOpenUrl);
            break;   // a redirect without a place to go is answered by its status
        }
        if (cRedirect == cHttpRedirectMax) {
            ::SetLastError(ERROR_HTTP_REDIRECT_FAILED);
            return Fail(ercInternetOpenUrl);
        }
        if (!InternetCombineUrlUtf8(szCur, szLocation, szNext, sizeof szNext, 0))
            return Fail(ercInternetOpenUrl);
        strcpy(szCur, szNext);
    }
    // A status that cannot be read is no 200: nothing is taken for a body.
    if (!fStatus || status != 200) {
        ERC_RAISE(ercHttpStatus, fStatus ? (int)status : 0);
        return 0;
    }
    uint64_t cbAnnounced = 0;
    bool fAnnounced;
    if (!FAnnouncedLength(req.req.h, &fAnnounced, &cbAnnounced) || !FPlainTransfer(req.req.h))
        return Fail(ercInternetRead);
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
            if (!::InternetReadFile(req.req.h, &b, 1, &cbGot))
                return FailRead(h);
            fCut = cbGot > 0;
            break;
        }
        if (!::InternetReadFile(req.req.h, pb + cb, cbMax - cb, &cbGot))
            return FailRead(h);
        if (cbGot == 0)
            break;
        cb += cbGot;
    }
    // A connection that ends before the announced length has lost part of the body.
    if (!fCut && fAnnounced && cb < cbAnnounced)
        return FailRead(h);
    drop.fArmed = false;
    pb[cb] = 0;
    if (!FResizeH(h, cb + 1, true))
        ErcClearLowMemory();   // a failed shrink keeps the larger block
    *ph = h;
    *pcb = cb;
    if (pfCut)
        *pfCut = fCut;
    return 1;
}
