// cordiffsteps: where cordiff's time goes on one pair, step by step, in ms (best of 3 runs), and the
// compute step again with the engine held to one thread.
// Usage: bench_cordiffsteps A B   (bench/cordiff.sh runs it on its pairs)
#include "benchclock.h"
#include "tools/diff/diffengine.h"
#include "tools/diff/difftool.h"
#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        printf("usage: bench_cordiffsteps A B\n");
        return 1;
    }
    g_diffcon = {stdout, stderr, false};
    FILE* pfNul = _wfopen(L"NUL", L"wb");
    if (!pfNul)
        return 1;
    DiffOptions opt = {};
    double rgmsBest[4] = {1e30, 1e30, 1e30, 1e30}, msOneThread = 1e30;
    int32_t cA = 0, cB = 0;
    for (int r = 0; r < 6; r++) {
        const bool fOneThread = r >= 3;
        DiffSetThreadLimit(fOneThread ? 1 : 0);
        double t0 = SecondsNow();
        char** rgszA = RgszReadFileLines(argv[1], &cA, 5000, &opt);
        char** rgszB = rgszA ? RgszReadFileLines(argv[2], &cB, 5000, &opt) : nullptr;
        double t1 = SecondsNow();
        DiffOp* pop = nullptr;
        if (!rgszB || DiffComputeOps(rgszA, cA, rgszB, cB, &opt, &pop) != 0)
            return 1;
        double t2 = SecondsNow();
        DiffMergeChanges(pop);
        DiffPrintNormal(pfNul, pop, rgszA, rgszB, &opt);
        fflush(pfNul);
        double t3 = SecondsNow();
        FreeDiffOps(pop);
        FreeDiffLines(rgszA);
        FreeDiffLines(rgszB);
        double t4 = SecondsNow();
        double rgms[4] = {(t1 - t0) * 1000, (t2 - t1) * 1000, (t3 - t2) * 1000, (t4 - t3) * 1000};
        if (fOneThread) {
            msOneThread = rgms[1] < msOneThread ? rgms[1] : msOneThread;
            continue;
        }
        for (int i = 0; i < 4; i++)
            rgmsBest[i] = rgms[i] < rgmsBest[i] ? rgms[i] : rgmsBest[i];
    }
    DiffSetThreadLimit(0);
    printf("%d+%d lines: read %.1f ms, compute %.1f ms, merge+print %.1f ms, free %.1f ms, compute on one thread %.1f ms\n",
           cA, cB, rgmsBest[0], rgmsBest[1], rgmsBest[2], rgmsBest[3], msOneThread);
    fclose(pfNul);
    return 0;
}
