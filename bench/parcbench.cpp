// parcbench: the C-family statement loop over C files beside the plain tokenizer pass.
// "parcbench LIST" reads the Windows paths in LIST (one a line), opens each file as a C document
// and reads it twice: as C tokens, and through the parser's statement loop into a symbol list.
// Prints lines/s for both passes. Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "doc/doc.h"
#include "doc/docload.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "lang/parc.h"
#include "lang/parse.h"
#include "lang/tok.h"
#include "symbols/tgl.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    if (int rc = StartListBench(argc, argv, "parcbench", &paths))
        return rc;
    long long cln = 0, cTokens = 0;
    int cFiles = 0, cStopped = 0;
    double sTok = 0, sParse = 0;
    for (const std::string& path : paths) {
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        if (!pdoc)
            continue;
        pdoc->ilang = 1;
        pdoc->lang = PlangOfIlang(1);
        ++cFiles;
        cln += pdoc->cln;
        double t0 = SecondsNow();
        TOK tok;
        PtokInit(&tok, nullptr);
        tok.SetLanguage(1);
        tok.SetTimeout(0);
        tok.SetDocPos(pdoc, 0, 0);
        unsigned char st[257];
        while (tok.FNextToken(st))
            ++cTokens;
        double t1 = SecondsNow();
        Tgl* ptgl = TglNew(pdoc);
        PAR* ppar = ptgl ? PparNew(pdoc, ptgl, 0, 0, -1, 0, 0, false) : nullptr;
        if (ppar) {
            ppar->SetTimeout(0);
            if (!ParCBlock(ppar, st))
                ++cStopped;
        }
        double t2 = SecondsNow();
        FreePar(ppar);
        FreeTgl(ptgl);
        sTok += t1 - t0;
        sParse += t2 - t1;
        DocFree(pdoc, false);
    }
    printf("files %d, lines %lld, tokens %lld, parses stopped %d\n", cFiles, cln, cTokens, cStopped);
    printf("tokenize (C)       %8.3f s  %10.0f lines/s\n", sTok, sTok > 0 ? cln / sTok : 0);
    printf("statement loop (C) %8.3f s  %10.0f lines/s\n", sParse, sParse > 0 ? cln / sParse : 0);
    return 0;
}
