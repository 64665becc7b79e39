// http.cpp: the HTTP download.
#include "toolbox/http.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <wininet.h>
#include <cstring>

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

// Appends sz to the text at *ppch, each byte outside printable ASCII as %XX; false when it would
// pass pchLim (room for the zero included).
bool FAppendEscaped(const char* sz, char** ppch, const char* pchLim)
{
    static const char rgchHex[] = "0123456789ABCDEF";
    char* pch = *ppch;
    for (const unsigned char* pb = (const unsigned char*)sz; *pb; pb++) {
        if (pch + 4 > pchLim)
            return false;
        if (*pb > ' ' && *pb < 0x7F) {
            *pch++ = (char)*pb;
        } else {
            *pch++ = '%';
            *pch++ = rgchHex[*pb >> 4];
            *pch++ = rgchHex[*pb & 15];
        }
    }
    *pch = 0;
    *ppch = pch;
    return true;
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
    if (!FAppendEscaped(szPath[0] ? szPath : "/", &pchObject, szObject + sizeof szObject)
        || !FAppendEscaped(szExtra, &pchObject, szObject + sizeof szObject))
        return false;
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
// *pcb, with *pfAnnounced clear when there is none. false when a length is not a plain decimal
// number, or when two lengths differ: either could be the body's end.
bool FAnnouncedLength(HINTERNET h, bool* pfAnnounced, uint64_t* pcb)
{
    *pfAnnounced = false;
    for (DWORD index = 0;;) {
        char sz[64];
        DWORD indexAsked = index;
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
        if (!fDigits || *pch || (*pfAnnounced && cb != *pcb))
            return false;
        *pfAnnounced = true;
        *pcb = cb;
        if (index <= indexAsked)
            return true;   // the system did not move on to a next one
    }
}

// *pfAny: the reply has a header after its status line. The system makes up a "200 OK" without
// a single header for a reply that has no status line, and a reply cut inside its first header
// looks the same: neither is taken for an answer. false when the headers cannot be read.
bool FAnyHeader(HINTERNET h, bool* pfAny)
{
    // The usual ones are asked for first: the system takes time growing with the square of the
    // header count to give the whole header text.
    static const DWORD rgInfo[] = {HTTP_QUERY_CONTENT_LENGTH, HTTP_QUERY_CONTENT_TYPE, HTTP_QUERY_DATE,
                                   HTTP_QUERY_SERVER};
    *pfAny = true;
    for (DWORD info : rgInfo) {
        DWORD cb = 0, index = 0;
        if (!::HttpQueryInfoW(h, info, nullptr, &cb, &index) && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER)
            return true;
    }
    char sz[256];
    DWORD index = 0;
    if (!HttpQueryInfoUtf8(h, HTTP_QUERY_RAW_HEADERS_CRLF, sz, sizeof sz, &index))
        return ::GetLastError() == ERROR_INSUFFICIENT_BUFFER;   // more than a status line
    const char* pch = strstr(sz, "\r\n");
    *pfAny = pch && pch[2] && strcmp(pch + 2, "\r\n") != 0;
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
    char szCur[cchUrlMax], szLocation[cchUrlMax], szEscaped[INTERNET_MAX_URL_LENGTH], szNext[cchUrlMax];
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
        if (fStatus && status == 200 && !FAnyHeader(req.req.h, &fStatus))
            return Fail(ercInternetRead);
        if (pStatus)
            *pStatus = fStatus ? (int)status : 0;
        if (!fStatus || !FRedirectStatus(status))
            break;
        DWORD index = 0;
        if (!HttpQueryInfoBytes(req.req.h, HTTP_QUERY_LOCATION, szLocation, sizeof szLocation, &index)) {
            if (::GetLastError() != ERROR_HTTP_HEADER_NOT_FOUND)
                return Fail(ercInternetOpenUrl);
            break;   // a redirect without a place to go is answered by its status
        }
        if (cRedirect == cHttpRedirectMax) {
            ::SetLastError(ERROR_HTTP_REDIRECT_FAILED);
            return Fail(ercInternetOpenUrl);
        }
        // The place's bytes go escaped as they came (a server sends UTF-8 there, which the system
        // would escape as single characters), so the combined URL is no longer than its parts; the
        // system's combine breaks the heap when its result passes its URL limit.
        // Tabs and line ends inside a URL are dropped, as every reader of URLs does.
        char* pchKept = szLocation;
        for (const char* pch = szLocation; *pch; pch++) {
            if (*pch != '\t' && *pch != '\r' && *pch != '\n')
                *pchKept++ = *pch;
        }
        *pchKept = 0;
        char* pchEscaped = szEscaped;
        if (!FAppendEscaped(szLocation, &pchEscaped, szEscaped + sizeof szEscaped)
            || strlen(szCur) + strlen(szEscaped) + 2 > INTERNET_MAX_URL_LENGTH) {
            ::SetLastError(ERROR_INTERNET_INVALID_URL);
            return Fail(ercInternetOpenUrl);
        }
        if (!InternetCombineUrlUtf8(szCur, szEscaped, szNext, sizeof szNext, ICU_NO_ENCODE))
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
    // The body ends at its announced length, however much more the server sends.
    uint64_t cbBody = fAnnounced ? cbAnnounced : UINT64_MAX;
    uint32_t cbTake = cbBody < cbMax ? (uint32_t)cbBody : cbMax;
    for (;;) {
        DWORD cbGot = 0;
        if (cb == cbTake) {
            if (cbBody <= cbMax)
                break;
            // Full: one more byte tells a body of exactly the maximum from a longer one.
            uint8_t b;
            if (!::InternetReadFile(req.req.h, &b, 1, &cbGot))
                return FailRead(h);
            fCut = cbGot > 0;
            break;
        }
        if (!::InternetReadFile(req.req.h, pb + cb, cbTake - cb, &cbGot))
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
