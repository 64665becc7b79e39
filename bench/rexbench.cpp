// Search speed of the pattern engines over one file: literal, whole-word and pattern searches
// with each engine, in MB/s and matching lines. Usage: bench_rexbench FILE [repeats]
#include "benchclock.h"
#include "benchfile.h"
#include "toolbox/rex.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Searches line by line, as the search layer does, and counts the lines with a match.
int CLinesMatching(REX* prex, const std::vector<std::pair<const char*, int>>& lines, bool fForward = true)
{
    int c = 0;
    SetRexForward(prex, fForward);
    for (auto [pch, cch] : lines) {
        SetRexIch(prex, fForward ? 0 : cch);
        if (FMatchRex(prex, pch, cch))
            c++;
    }
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_rexbench FILE [repeats]\n");
        return 2;
    }
    std::string data;
    if (!FReadWholeText(argv[1], &data)) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    int cRepeat = argc > 2 ? atoi(argv[2]) : 3;
    // Lines are cut in place: each ends with its own NUL, as the engines expect.
    std::vector<std::pair<const char*, int>> lines;
    for (size_t ich = 0; ich < data.size();) {
        size_t ichEnd = data.find('\n', ich);
        if (ichEnd == std::string::npos)
            ichEnd = data.size();
        size_t cch = ichEnd - ich;
        if (cch > 0 && data[ich + cch - 1] == '\r')
            cch--;
        data[ich + cch] = 0;
        lines.emplace_back(data.data() + ich, (int)cch);
        ich = ichEnd + 1;
    }
    double mb = (double)data.size() / (1024.0 * 1024.0);
    printf("file %s: %.2f MB, %zu lines, %d repeats\n", argv[1], mb, lines.size(), cRepeat);

    struct Case {
        const char* name;
        const char* pattern;
        bool fRegex;
        bool fWhole;
    };
    const Case rgcase[] = {
        {"literal", "return", false, false},
        {"word", "int", false, true},
        {"regex", "re[a-z]*_[a-z]+", true, false},
    };
    for (int32_t type : {rexOwn, rexPcre}) {
        for (const Case& c : rgcase) {
            REX* prex;
            if (FNewRex(type, c.pattern, c.fRegex || type == rexPcre, false, c.fWhole, &prex) != 1) {
                printf("%-7s %-8s compile failed\n", type == rexOwn ? "own" : "pcre", c.name);
                continue;
            }
            int cLines = 0;
            double t0 = SecondsNow();
            for (int i = 0; i < cRepeat; i++)
                cLines = CLinesMatching(prex, lines);
            double sec = SecondsNow() - t0;
            printf("%-7s %-8s %-12s lines=%-8d %8.1f MB/s\n", type == rexOwn ? "own" : "pcre", c.name, c.pattern,
                   cLines, sec > 0 ? mb * cRepeat / sec : 0.0);
            delete prex;
        }
    }

    // Backward searches from each line's end, and one pattern that backtracks without end over
    // a 4,000-character line, in both directions.
    REX* prex;
    if (FNewRex(rexPcre, "re[a-z]*_[a-z]+", true, false, false, &prex) == 1) {
        int cLines = 0;
        double t0 = SecondsNow();
        for (int i = 0; i < cRepeat; i++)
            cLines = CLinesMatching(prex, lines, false);
        double sec = SecondsNow() - t0;
        printf("%-7s %-8s %-12s lines=%-8d %8.1f MB/s\n", "pcre", "back", "re[a-z]*_[a-z]+", cLines,
               sec > 0 ? mb * cRepeat / sec : 0.0);
        delete prex;
    }
    std::string runaway(4000, 'a');
    std::vector<std::pair<const char*, int>> one = {{runaway.data(), (int)runaway.size()}};
    for (bool fForward : {true, false}) {
        if (FNewRex(rexPcre, "\\w(a*)*\\w\\b]", true, false, false, &prex) != 1)
            break;
        double t0 = SecondsNow();
        int c = CLinesMatching(prex, one, fForward);
        printf("%-7s %-12s %-12s matches=%d %8.0f ms\n", "pcre", fForward ? "runaway" : "runaway-back",
               "\\w(a*)*\\w\\b]", c, (SecondsNow() - t0) * 1000);
        delete prex;
    }
    return 0;
}
