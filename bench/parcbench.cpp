// parcbench: the C-family statement loop over C or C++ files beside the plain tokenizer pass.
// "parcbench LIST [LANG [NAMES]]" reads the Windows paths in LIST (one a line), opens each file as a
// document of language LANG (1 C, the default, or 3 C/C++) and reads it twice: as tokens, and
// through the parser into a symbol list. Prints lines/s for both passes and the symbols found by
// kind; with NAMES, writes "kind<TAB>name" lines in universal-ctags' kind letters for comparison.
// Prints figures; asserts nothing.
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
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long long rgcByType[256];

// The kind letter universal-ctags gives the same construct, 0 for none compared.
char ChCtagsKind(int tt)
{
    switch (tt) {
    case 0: case 11: case 25: return 'f';
    case 13: case 36: return 'p';
    case 2: return 's';
    case 3: return 'u';
    case 7: return 'g';
    case 4: return 't';
    case 5: case 53: return 'v';
    case 12: return 'e';
    case 17: return 'm';
    case 10: case 26: return 'c';
    case 29: return 'n';
    default: return 0;
    }
}

void Count(const Tgl* ptgl, FILE* pfNames)
{
    for (int i = 0; FTglChild(ptgl) && i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        ++rgcByType[pe->tt];
        // ctags lists no locals: only entries outside function bodies are compared.
        char ch = ChCtagsKind(pe->tt);
        if (pfNames && ch && !(pe->flags & (fTgleHidden | fTgleLocal))) {
            std::string name(pe->rgchName, pe->cchName);
            size_t k = name.rfind('\x02');
            fprintf(pfNames, "%c\t%s\n", ch, k == std::string::npos ? name.c_str() : name.c_str() + k + 1);
        }
        bool fFunction = pe->tt == 0 || pe->tt == 11 || pe->tt == 25;
        if (!fFunction)
            Count(pe->child, pfNames);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    if (int rc = StartListBench(argc, argv, "parcbench", &paths))
        return rc;
    const int ilang = argc > 2 ? atoi(argv[2]) : 1;
    FILE* pfNames = argc > 3 ? fopen(argv[3], "wb") : nullptr;
    long long cln = 0, cTokens = 0;
    int cFiles = 0, cStopped = 0;
    double sTok = 0, sParse = 0;
    for (const std::string& path : paths) {
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        if (!pdoc)
            continue;
        pdoc->ilang = ilang;
        pdoc->lang = PlangOfIlang(ilang);
        ++cFiles;
        cln += pdoc->cln;
        double t0 = SecondsNow();
        TOK tok;
        PtokInit(&tok, nullptr);
        tok.SetLanguage(ilang);
        tok.SetTimeout(0);
        tok.SetDocPos(pdoc, 0, 0);
        unsigned char st[257];
        while (tok.FNextToken(st))
            ++cTokens;
        double t1 = SecondsNow();
        Tgl* ptgl = TglNew(pdoc);
        TglBeginBulk();   // as the language's parse fills its lists
        PAR* ppar = ptgl ? PparNew(pdoc, ptgl, 0, 0, -1, 0, 0, false) : nullptr;
        if (ppar) {
            ppar->SetTimeout(0);
            if (!ParCBlock(ppar, st))
                ++cStopped;
        }
        TglEndBulk();
        double t2 = SecondsNow();
        Count(ptgl, pfNames);
        FreePar(ppar);
        FreeTgl(ptgl);
        sTok += t1 - t0;
        sParse += t2 - t1;
        DocFree(pdoc, false);
    }
    if (pfNames)
        fclose(pfNames);
    const char* szLang = ilang == 3 ? "C++" : "C";
    printf("files %d, lines %lld, tokens %lld, parses stopped %d\n", cFiles, cln, cTokens, cStopped);
    printf("tokenize (%s)%*s %8.3f s  %10.0f lines/s\n", szLang, 9 - (int)strlen(szLang), "", sTok,
           sTok > 0 ? cln / sTok : 0);
    printf("parse (%s)%*s    %8.3f s  %10.0f lines/s\n", szLang, 9 - (int)strlen(szLang), "", sParse,
           sParse > 0 ? cln / sParse : 0);
    printf("symbols by kind (type: count):");
    for (int tt = 0; tt < 256; ++tt)
        if (rgcByType[tt])
            printf(" %d:%lld", tt, rgcByType[tt]);
    printf("\n");
    return 0;
}
