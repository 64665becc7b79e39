// The download as a child program for tests/host/http.sh, which serves it on 127.0.0.1:
// "--corlith-child=httpget 'MAX IDLE URL'" (IDLE: the idle limit in ms, 0 for the default; a
// negative IDLE also lets the cache keep the body) prints one line of results, then the body.
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/http.h"
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

TEST_CHILD(httpget)
{
    _setmode(_fileno(stdout), _O_BINARY);
    // The argument as UTF-8 from the wide command line: the narrow one has been through the code page.
    int cArg = 0;
    wchar_t** rgwszArg = ::CommandLineToArgvW(::GetCommandLineW(), &cArg);
    std::string arg = rgwszArg && cArg > 2 ? Utf8FromWsz(rgwszArg[2]) : std::string(szArg);
    ::LocalFree(rgwszArg);
    char* pchEnd = nullptr;
    unsigned long cbMax = strtoul(arg.c_str(), &pchEnd, 10);
    long msIdle = strtol(pchEnd, &pchEnd, 10);
    const char* szUrl = pchEnd && *pchEnd == ' ' ? pchEnd + 1 : "";
    HeapBlock* h = nullptr;
    uint32_t cb = 0;
    int status = -1;
    bool fCut = false;
    ErcClear();
    int f = FHttpGet(szUrl, &h, &cb, (uint32_t)cbMax, msIdle >= 0, &status, &fCut, (uint32_t)labs(msIdle));
    char szErr[512];
    FGetErcText(szErr, sizeof szErr);
    printf("rc=%d status=%d cb=%u cut=%d err=%s\n", f, status, (unsigned)cb, fCut ? 1 : 0, szErr);
    if (h) {
        printf("terminated=%d\n", ((const char*)h->pv)[cb] == 0 ? 1 : 0);
        fwrite(h->pv, 1, cb, stdout);
        FreeH(h);
    }
    fflush(stdout);
    return 0;
}

// "--corlith-child=httpfail URL": the download with the heap failing from its n-th allocation on,
// for n = 0, 1, ... until one succeeds; one line of results for each n.
TEST_CHILD(httpfail)
{
    _setmode(_fileno(stdout), _O_BINARY);
    for (int n = 0; n < 200; n++) {
        HeapBlock* h = nullptr;
        uint32_t cb = 0;
        int status = -1;
        bool fCut = false;
        ErcClear();
        SetHeapFailCountdown(n, 1000);
        int f = FHttpGet(szArg, &h, &cb, 1000, true, &status, &fCut, 10000);
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        char szErr[512];
        FGetErcText(szErr, sizeof szErr);
        printf("n=%d rc=%d status=%d cb=%u cut=%d err=%s\n", n, f, status, (unsigned)cb, fCut ? 1 : 0, szErr);
        if (h)
            FreeH(h);
        if (f)
            break;
    }
    fflush(stdout);
    return 0;
}
