// formatbench: the line formatter over a 1,000,000-line C file, in lines/s: every line in order
// (the lexer state carries from line to line), lines in a scattered order (each formatted fresh,
// its state from the lexer-state cache) and one line asked again in quick mode (the cache
// answers), each beside DocFetchLine of the same lines in the same order in the same run.
// Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "display/fli.h"
#include "display/format.h"
#include "display/stymain.h"
#include "doc/docfetch.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "lang/tokline.h"
#include "shell/dta.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include <cstdio>
#include <vector>

namespace {

const char* const rgszBody[] = {
    "/* Counts the entries of a table.",
    "   Returns the count, or -1 on error. */",
    "static int count_entries(const struct table *pt, int limit)",
    "{",
    "\tint n = 0;   // entries seen",
    "\tif (pt == NULL || limit <= 0)",
    "\t\treturn -1;",
    "\tfor (int i = 0; i < pt->size && n != limit; i++) {",
    "\t\tif (pt->rows[i].flags & 0x1f)",
    "\t\t\tn += 1;",
    "\t}",
    "\tprintf(\"%d entries in \\\"%s\\\"\\n\", n, pt->name);",
    "\treturn n >= 100 ? 100 : n * 2 / 3;",
    "}",
    "",
};
constexpr int cBody = sizeof(rgszBody) / sizeof(rgszBody[0]);

Doc* PdocWriteCLines(const char* szPath, int cln)
{
    FILE* pf = fopen(szPath, "wb");
    if (!pf)
        return nullptr;
    for (int i = 0; i < cln; ++i)
        fprintf(pf, "%s\r\n", rgszBody[i % cBody]);
    fclose(pf);
    Doc* pdoc = PdocOpen(szPath, -1, false);
    if (!pdoc)
        printf("cannot open %s\n", szPath);
    return pdoc;
}

double Rate(int c, double s) { return s > 0 ? c / s : 0; }

}  // namespace

int main()
{
    if (!FStartDocBench())
        return 1;
    HKEY hkey = HkeyCreateSubkey(HKEY_CURRENT_USER, "Software\\CorlithBench\\Screen");
    if (!hkey || !FInitUtils(hkey) || !FInitScreen(hkey) || !FCreateBuiltinLangs() || !ResetStyleSheet()) {
        printf("cannot start the display layers\n");
        return 1;
    }
    SetDefaultDocTypes();
    const int cln = 1000000;
    char szPath[MAX_PATH];
    ::GetTempPathA(MAX_PATH, szPath);
    strcat(szPath, "formatbench.c");
    Doc* pdoc = PdocWriteCLines(szPath, cln);
    if (!pdoc)
        return 1;
    pdoc->ilang = 1;
    pdoc->lang = PlangOfIlang(1);
    pdoc->dlex = PdlexNewForDoc(pdoc);

    Sln sln;
    long long cch = 0;
    double t0 = SecondsNow();
    for (int32_t ln = 0; ln < cln; ++ln) {
        DocFetchLine(pdoc, ln, &sln);
        cch += sln.cch;
    }
    double sFetch = SecondsNow() - t0;

    FormatBegin(pdoc, 0, nullptr, false);
    t0 = SecondsNow();
    for (int32_t ln = 0; ln < cln; ++ln) {
        FormatDocLine(ln);
        cch += PfliCur()->crun;
    }
    double sFormat = SecondsNow() - t0;
    FormatEnd();
    printf("consecutive lines: format %.0f lines/s, DocFetchLine %.0f lines/s\n", Rate(cln, sFormat),
           Rate(cln, sFetch));

    // The lexer states of every line, made once, as an editor has them after its first scan.
    t0 = SecondsNow();
    LexStateAt(pdoc, cln - 1, 0);
    printf("lexer-state cache filled: %.0f lines/s\n", Rate(cln, SecondsNow() - t0));

    const int cFresh = 200000;
    std::vector<int32_t> rgln(cFresh);
    for (int i = 0; i < cFresh; ++i)
        rgln[i] = static_cast<int32_t>((static_cast<long long>(i) * 7919 * 2 + 13) % cln);
    t0 = SecondsNow();
    for (int32_t ln : rgln) {
        DocFetchLine(pdoc, ln, &sln);
        cch += sln.cch;
    }
    sFetch = SecondsNow() - t0;
    FormatBegin(pdoc, 0, nullptr, false);
    t0 = SecondsNow();
    for (int32_t ln : rgln) {
        FormatDocLine(ln);
        cch += PfliCur()->crun;
    }
    sFormat = SecondsNow() - t0;
    FormatEnd();
    printf("lines formatted fresh (scattered): format %.0f lines/s, DocFetchLine %.0f lines/s\n",
           Rate(cFresh, sFormat), Rate(cFresh, sFetch));

    const int cHits = 1000000;
    const int32_t lnHit = 500007;
    t0 = SecondsNow();
    for (int i = 0; i < cHits; ++i) {
        DocFetchLine(pdoc, lnHit, &sln);
        cch += sln.cch;
    }
    sFetch = SecondsNow() - t0;
    FormatBegin(pdoc, 0, nullptr, false);
    FormatSetQuickMode(fqmLayout);
    t0 = SecondsNow();
    for (int i = 0; i < cHits; ++i) {
        FormatDocLine(lnHit);
        cch += PfliCur()->crun;
    }
    sFormat = SecondsNow() - t0;
    FormatEnd();
    printf("cache hits (one line, quick mode): format %.0f lines/s, DocFetchLine %.0f lines/s\n",
           Rate(cHits, sFormat), Rate(cHits, sFetch));
    printf("(checksum %lld)\n", cch);

    DocFree(pdoc, false);
    ::DeleteFileA(szPath);
    return 0;
}
