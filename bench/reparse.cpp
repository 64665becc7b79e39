// reparse: the parse a document gets after each save, over and over. "reparse LIST [COUNT
// [DUMP]]" opens each file listed in LIST (Windows paths, one a line) as a document (".c" and
// ".h" in C, the rest in C++) and parses it COUNT times (default 20) as the merge of a save does:
// the pre-scan and the parse into a fresh list. It then times the parts of the C-family parse
// apart: the statement loop into a list of its own, the directive names, the freeing of that
// list, and a plain token pass over the file. Prints each row's median per parse, summed over
// the files. With DUMP, writes every entry of each file's last list with every field but the
// pointers, so that the lists of two builds can be compared byte for byte. The parse with the
// interrupt checks on is timed as the idle pass makes it (inside its background-work bracket)
// and outside that bracket, no input waiting.
// Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "doc/doc.h"
#include "doc/docload.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "lang/langc.h"
#include "lang/parc.h"
#include "lang/parse.h"
#include "lang/tok.h"
#include "symbols/tgl.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Dump(FILE* pf, const Tgl* ptgl, int depth)
{
    for (int i = 0; FTglChild(ptgl) && i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        fprintf(pf, "%*s%.*s id%u %d,%d-%d,%d c%d n%d,%d tt%d a%d i%d f%d pa%u pb%d ab%d s%d cs%d m%u,%u l%d%s%s%s\n",
                depth * 2, "", (int)pe->cchName, pe->rgchName, pe->id, pe->lnFirst, pe->ichFirst, pe->lnLast,
                pe->ichLast, pe->cln, pe->lnName, pe->ichName, pe->tt, pe->attr, pe->inst, pe->flags, pe->parserA,
                pe->parserB, pe->iAddedBefore, pe->istr, pe->cchSource, pe->metrics[0], pe->metrics[1], pe->ilang,
                pe->pinfo ? " info" : "", pe->srl ? " srl" : "", pe->child == ptglNoLocals ? " nolocals" : "");
        if (FTglChild(pe->child))
            Dump(pf, pe->child, depth + 1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    if (int rc = StartListBench(argc, argv, "reparse", &paths))
        return rc;
    const int cRepeats = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    FILE* pfDump = argc > 3 ? fopen(argv[3], "wb") : nullptr;
    double sPre = 0, sParse = 0, sChecks = 0, sChecksFg = 0, sLoop = 0, sDirectives = 0, sTokens = 0, sFree = 0;
    int cFiles = 0, cFailed = 0;
    long long cln = 0;
    for (const std::string& path : paths) {
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        if (!pdoc)
            continue;
        // A C file, a header as C, anything else as C++.
        size_t iDot = path.rfind('.');
        std::string ext = iDot == std::string::npos ? "" : path.substr(iDot + 1);
        pdoc->ilang = ext == "c" || ext == "h" || ext == "C" || ext == "H" ? 1 : 3;
        pdoc->lang = PlangOfIlang(pdoc->ilang);
        ++cFiles;
        cln += pdoc->cln;
        std::vector<double> rgPre, rgParse, rgChecks, rgChecksFg, rgLoop, rgDirectives, rgTokens, rgFree;
        for (int i = 0; i < cRepeats; ++i) {
            // The parse as an idle pass makes it, and as one outside that bracket makes it; the
            // list the dump shows is the plain parse's below.
            ClearInterrupt();
            for (bool fBracket : {true, false}) {
                if (pdoc->tgl)
                    TglSetState(pdoc->tgl, tglStaleState);
                if (fBracket)
                    EnterBackgroundWork();
                double tc0 = SecondsNow();
                cFailed += !FParseDoc(pdoc, true, false);
                double tc1 = SecondsNow();
                if (fBracket)
                    LeaveBackgroundWork();
                (fBracket ? rgChecks : rgChecksFg).push_back(tc1 - tc0);
            }
            double t0 = SecondsNow();
            bool fOk = FPreScanDoc(pdoc, false);
            double t1 = SecondsNow();
            // The list as an edit leaves it: stale, so that the parse starts over.
            if (pdoc->tgl)
                TglSetState(pdoc->tgl, tglStaleState);
            fOk = FParseDoc(pdoc, false, false) && fOk;   // as the merge of a save parses
            double t2 = SecondsNow();
            cFailed += !fOk;
            rgPre.push_back(t1 - t0);
            rgParse.push_back(t2 - t1);
            // Its parts: the statement loop alone into a list of its own, the directive
            // symbols, and the tokens as the loop reads them, without the parser.
            unsigned char st[257];
            Tgl* ptgl = TglNew(pdoc);
            double t3 = SecondsNow(), t4 = t3;
            if (ptgl) {
                TglBeginBulk();
                if (PAR* ppar = PparNew(pdoc, ptgl, 0, 0, -1, 0, 0, false)) {
                    ParCBlock(ppar, st);
                    FreePar(ppar);
                }
                TglEndBulk();
                t4 = SecondsNow();
                FAddCDirectiveSymbols(ptgl, pdoc, 0, pdoc->cln - 1, false);
            }
            double t5 = SecondsNow();
            FreeTgl(ptgl);
            double t6 = SecondsNow();
            if (PAR* ppar = PparNew(pdoc, nullptr, 0, 0, -1, 0, 0, false)) {
                while (ppar->FNextToken(st)) {
                }
                FreePar(ppar);
            }
            double t7 = SecondsNow();
            rgLoop.push_back(t4 - t3);
            rgDirectives.push_back(t5 - t4);
            rgTokens.push_back(t7 - t6);
            rgFree.push_back(t6 - t5);
        }
        sLoop += Median(rgLoop);
        sDirectives += Median(rgDirectives);
        sTokens += Median(rgTokens);
        sFree += Median(rgFree);
        sPre += Median(rgPre);
        sParse += Median(rgParse);
        sChecks += Median(rgChecks);
        sChecksFg += Median(rgChecksFg);
        if (pfDump) {
            fprintf(pfDump, "== %s\n", path.c_str());
            Dump(pfDump, pdoc->tgl, 0);
        }
        DocFree(pdoc, false);
    }
    if (pfDump)
        fclose(pfDump);
    printf("files %d, lines %lld, parses failed %d, median of %d parses each\n", cFiles, cln, cFailed, cRepeats);
    printf("pre-scan alone    %9.3f ms\n", sPre * 1000);
    printf("parse (with its pre-scan) %9.3f ms\n", sParse * 1000);
    printf("parse, checks on (idle pass) %9.3f ms\n", sChecks * 1000);
    printf("parse, checks on (no bracket) %9.3f ms\n", sChecksFg * 1000);
    printf("  statement loop  %9.3f ms\n", sLoop * 1000);
    printf("  directive names %9.3f ms\n", sDirectives * 1000);
    printf("  list freed      %9.3f ms\n", sFree * 1000);
    printf("tokens alone      %9.3f ms\n", sTokens * 1000);
    return 0;
}
