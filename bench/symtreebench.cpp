// symtreebench: the symbol window's model over one large file. "symtreebench LIST [COUNT]" opens
// each file listed in LIST (Windows paths, one a line) as a C document, parses it, and times
// (median of COUNT runs, default 20): the model built as a pane builds it (line order, the default
// type set and flags, the change and emphasis marks, the outline tree) with its interrupt checks
// paced, as the pane has them, and unpaced; the model built in source order; its parts; each
// re-sort of a built model with its tree (name, type, line) as the user's change of order makes
// it; and the rebuild after one character typed into the middle of the file and the file parsed
// again (the parse timed apart). Beside each sort: std::sort of the same entries by the same
// comparison. Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "doc/doc.h"
#include "doc/doclines.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "lang/parse.h"
#include "search/tgv.h"
#include "symbols/lookup.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const Tgle* PtgleOfEntry(const TgvEntry& e) { return PtgleAt(e.ptgl, ITgvEntry(e)); }

// The model's own orders, for the peer.
int CompareByName(const Tgle* pa, const Tgle* pb)
{
    int d = CompareNameSt(pa->StName(), pb->StName());
    return d ? d : WeightOfType(pa->tt) - WeightOfType(pb->tt);
}
bool FBefore(int mode, const TgvEntry& a, const TgvEntry& b)
{
    const Tgle* pa = PtgleOfEntry(a);
    const Tgle* pb = PtgleOfEntry(b);
    switch (mode) {
    case tgvSortName: return CompareByName(pa, pb) < 0;
    case tgvSortLine:
        if (pa->lnFirst != pb->lnFirst)
            return pa->lnFirst < pb->lnFirst;
        if (pa->ichFirst != pb->ichFirst)
            return pa->ichFirst < pb->ichFirst;
        return LevelOfTgvEntry(a) < LevelOfTgvEntry(b);
    default: {
        int d = WeightOfType(pa->tt) - WeightOfType(pb->tt);
        return d ? d < 0 : CompareByName(pa, pb) < 0;
    }
    }
}

std::vector<TgvEntry> EntriesOf(const Tgv& tgv)
{
    std::vector<TgvEntry> v;
    for (int i = 0; i < CTgvEntries(&tgv); ++i)
        v.push_back(*(const TgvEntry*)tgv.pplEntries->At(i));
    return v;
}

void Row(const char* szLabel, double ms, const char* szNote = "")
{
    printf("  %-52s %9.3f ms%s\n", szLabel, ms, szNote);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    if (int rc = StartListBench(argc, argv, "symtreebench", &paths))
        return rc;
    const int cRepeats = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    InitTypeSets();
    Ttm ttm = ttmDefaultFilter;
    TtmSyncPlaceholders(&ttm);
    const uint32_t grf = grfTgvDefault;
    for (const std::string& path : paths) {
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        if (!pdoc) {
            printf("cannot open %s\n", path.c_str());
            continue;
        }
        pdoc->ilang = 1;
        pdoc->lang = PlangOfIlang(pdoc->ilang);
        double t0 = SecondsNow();
        bool fParsed = FParseDoc(pdoc, false, false);
        double msParse = (SecondsNow() - t0) * 1000;
        printf("%s: %d lines, %d symbols at the top level, parsed in %.1f ms%s\n", path.c_str(), pdoc->cln,
               pdoc->tgl ? CTgle(pdoc->tgl) : 0, msParse, fParsed ? "" : " (the parse failed)");
        ClearInterrupt();

        // The model as a pane builds it, interruptibly, no input waiting: inside the background-work
        // bracket (the queue looked at once per 10 ms) and outside it (every check looks at the
        // queue); source order is the walk's own.
        std::vector<double> rgIdle, rgCmd, rgSource;
        int cEntries = 0, cRows = 0;
        for (int i = 0; i < cRepeats; ++i) {
            for (int k = 0; k < 3; ++k) {
                Tgv tgv;
                TgvInit(&tgv, pdoc, &ttm, grf);
                if (k != 1)
                    EnterBackgroundWork();
                double ta = SecondsNow();
                int r = TgvBuild(&tgv, &ttm, k == 2 ? (grf & ~maskTgvSort) | tgvSortSource : grf, pdoc, nullptr, true);
                double ms = (SecondsNow() - ta) * 1000;
                if (k != 1)
                    LeaveBackgroundWork();
                (k == 0 ? rgIdle : k == 1 ? rgCmd : rgSource).push_back(ms);
                if (k == 0) {
                    cEntries = r ? CTgvEntries(&tgv) : -1;
                    cRows = r ? CTgvRows(&tgv) : -1;
                }
                TgvFree(&tgv);
            }
        }
        printf("  the model: %d entries, %d rows\n", cEntries, cRows);
        Row("model built, paced checks (line order, marks, tree)", Median(rgIdle));
        Row("model built with unpaced checks (no bracket)", Median(rgCmd));
        Row("model built, paced checks, in source order", Median(rgSource));
        // Its parts, again over a built model.
        {
            std::vector<double> rgChanges, rgEmphasis, rgTree;
            Tgv tgv;
            TgvInit(&tgv, pdoc, &ttm, grf);
            TgvBuild(&tgv, &ttm, grf, pdoc, nullptr, false);
            for (int i = 0; i < cRepeats; ++i) {
                double ta = SecondsNow();
                TgvMarkChanges(&tgv, false);
                double tb = SecondsNow();
                TgvMarkEmphasis(&tgv, false);
                double tc = SecondsNow();
                TgvBuildTree(&tgv, false);
                double td = SecondsNow();
                rgChanges.push_back((tb - ta) * 1000);
                rgEmphasis.push_back((tc - tb) * 1000);
                rgTree.push_back((td - tc) * 1000);
            }
            TgvFree(&tgv);
            Row("  its part: the change marks", Median(rgChanges));
            Row("  its part: the emphasis marks", Median(rgEmphasis));
            Row("  its part: the outline tree", Median(rgTree));
        }

        // Each order from a model built in line order, with its tree, as the user's change of order
        // sorts (not interruptible); std::sort beside it.
        const struct {
            int mode;
            const char* szName;
        } orders[] = {{tgvSortName, "name"}, {tgvSortType, "type"}, {tgvSortLine, "line"}};
        for (const auto& o : orders) {
            std::vector<double> rgSort, rgPeer;
            for (int i = 0; i < cRepeats; ++i) {
                Tgv tgv;
                TgvInit(&tgv, pdoc, &ttm, grf);
                TgvBuild(&tgv, &ttm, (grf & ~maskTgvSort) | (o.mode == tgvSortLine ? tgvSortName : tgvSortLine),
                         pdoc, nullptr, false);
                std::vector<TgvEntry> v = EntriesOf(tgv);
                double ta = SecondsNow();
                TgvSort(&tgv, o.mode, true, false);
                rgSort.push_back((SecondsNow() - ta) * 1000);
                TgvFree(&tgv);
                ta = SecondsNow();
                std::sort(v.begin(), v.end(), [&](const TgvEntry& a, const TgvEntry& b) { return FBefore(o.mode, a, b); });
                rgPeer.push_back((SecondsNow() - ta) * 1000);
            }
            char sz[80];
            snprintf(sz, sizeof sz, "sorted into %s order, its tree made", o.szName);
            Row(sz, Median(rgSort));
            snprintf(sz, sizeof sz, "  std::sort of the same entries by %s", o.szName);
            Row(sz, Median(rgPeer));
        }

        // One character typed in the middle, the file parsed again, the model rebuilt.
        std::vector<double> rgReparse, rgRebuild;
        int32_t lnMid = pdoc->cln / 2;
        for (int i = 0; i < cRepeats; ++i) {
            if (!FDocReplaceRangeWithText(pdoc, lnMid, 0, lnMid, 0, " ", 1, nullptr))
                break;
            if (pdoc->tgl)
                TglSetState(pdoc->tgl, tglStaleState);
            double ta = SecondsNow();
            FParseDoc(pdoc, false, false);
            rgReparse.push_back((SecondsNow() - ta) * 1000);
            Tgv tgv;
            TgvInit(&tgv, pdoc, &ttm, grf);
            EnterBackgroundWork();
            ta = SecondsNow();
            TgvBuild(&tgv, &ttm, grf, pdoc, nullptr, true);
            rgRebuild.push_back((SecondsNow() - ta) * 1000);
            LeaveBackgroundWork();
            TgvFree(&tgv);
        }
        Row("after one typed character: the parse (not the model's)", Median(rgReparse));
        Row("after one typed character: the model rebuilt", Median(rgRebuild));
        printf("  (medians of %d runs; goal: the model built and each sort within 16 ms)\n", cRepeats);
    }
    return 0;
}
