// tokbench: the tokenizer over C files. "tokbench LIST" reads the Windows paths in LIST (one a
// line), opens each file as a document, fetches every line of it, then reads it as C tokens
// with the language layer's tokenizer; prints lines, tokens and bytes with tokens/s and MB/s
// for both passes. Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/sln.h"
#include "lang/langman.h"
#include "lang/tok.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    if (int rc = StartListBench(argc, argv, "tokbench", &paths))
        return rc;
    long long cln = 0, cTokens = 0, cb = 0;
    int cFiles = 0;
    double sFetch = 0, sTok = 0;
    unsigned long long sum = 0;
    static Sln sln;
    for (const std::string& path : paths) {
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        if (!pdoc)
            continue;
        ++cFiles;
        cln += pdoc->cln;
        cb += CbOfDoc(pdoc);
        double t0 = SecondsNow();
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            DocFetchLine(pdoc, ln, &sln);
            sum += sln.cch;
        }
        double t1 = SecondsNow();
        TOK tok;
        PtokInit(&tok, nullptr);
        tok.SetLanguage(1);
        tok.SetTimeout(0);
        tok.SetDocPos(pdoc, 0, 0);
        unsigned char st[257];
        while (tok.FNextToken(st))
            ++cTokens;
        double t2 = SecondsNow();
        sFetch += t1 - t0;
        sTok += t2 - t1;
        DocFree(pdoc, false);
    }
    double mb = double(cb) / (1024.0 * 1024.0);
    printf("files %d, lines %lld, %.1f MB, tokens %lld (checksum %llu)\n", cFiles, cln, mb, cTokens, sum);
    printf("fetch lines only   %8.3f s  %10.0f lines/s  %8.1f MB/s\n", sFetch, sFetch > 0 ? cln / sFetch : 0,
           sFetch > 0 ? mb / sFetch : 0);
    printf("tokenize (C)       %8.3f s  %10.0f tokens/s %8.1f MB/s\n", sTok, sTok > 0 ? cTokens / sTok : 0,
           sTok > 0 ? mb / sTok : 0);
    return 0;
}
