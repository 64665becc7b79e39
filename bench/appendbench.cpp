// appendbench.cpp: a document's bulk append of many lines (FDocBeginAppend, a line at a time,
// FDocEndAppend), as List of all symbols fills "SymList.txt": rows padded to 50-wide columns,
// about 110 bytes each. Beside it, in the same run: the same bytes copied into one buffer, and
// written to a file with one WriteFile. Best and worst of five rounds, each into a new document.
// Usage: bench_appendbench [rows, default 125000]
#include "benchclock.h"
#include "benchdoc.h"
#include "doc/doc.h"
#include "doc/doclines.h"
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    int cRows = argc > 1 ? atoi(argv[1]) : 125000;
    if (cRows <= 0 || !FStartDocBench()) {
        printf("appendbench: could not start\n");
        return 1;
    }
    std::vector<std::string> rows;
    size_t cb = 0;
    for (int i = 0; i < cRows; ++i) {
        char sz[256];
        snprintf(sz, sizeof sz, "%-50s%-50s%d", ("symbol_name_" + std::to_string(i * 7919 % 100003)).c_str(),
                 ("src\\backend\\access\\file_" + std::to_string(i % 977) + ".c").c_str(), i % 4000 + 1);
        rows.push_back(sz);
        cb += rows.back().size() + 2;
    }
    std::vector<double> msAppend, msLines, msEnd, msCopy, msWrite;
    for (int round = 0; round < 5; ++round) {
        Doc* pdoc = PdocNew(nullptr);
        if (!pdoc) {
            printf("appendbench: no document\n");
            return 1;
        }
        double t0 = SecondsNow();
        bool fOk = FDocBeginAppend(pdoc);
        for (const std::string& row : rows)
            fOk = fOk && FDocAppendLine(pdoc, row.c_str());
        double t1 = SecondsNow();
        fOk = FDocEndAppend(pdoc) && fOk;
        double t2 = SecondsNow();
        if (!fOk || pdoc->cln < cRows) {
            printf("appendbench: the append failed (%d lines)\n", pdoc->cln);
            return 1;
        }
        msAppend.push_back((t2 - t0) * 1000);
        msLines.push_back((t1 - t0) * 1000);
        msEnd.push_back((t2 - t1) * 1000);
        DocFree(pdoc, false);

        t0 = SecondsNow();
        std::string all;
        all.reserve(cb);
        for (const std::string& row : rows) {
            all += row;
            all += "\r\n";
        }
        msCopy.push_back((SecondsNow() - t0) * 1000);
        char szTemp[MAX_PATH], szFile[MAX_PATH];
        ::GetTempPathA(MAX_PATH, szTemp);
        ::GetTempFileNameA(szTemp, "apb", 0, szFile);
        t0 = SecondsNow();
        HANDLE h = ::CreateFileA(szFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        DWORD cbWritten = 0;
        ::WriteFile(h, all.data(), (DWORD)all.size(), &cbWritten, nullptr);
        ::CloseHandle(h);
        msWrite.push_back((SecondsNow() - t0) * 1000);
        ::DeleteFileA(szFile);
    }
    auto row = [](const char* szLabel, std::vector<double> ms) {
        std::sort(ms.begin(), ms.end());
        printf("%-44s best %8.3f ms  worst %8.3f ms\n", szLabel, ms.front(), ms.back());
    };
    printf("%d rows, %.1f MB\n", cRows, cb / 1e6);
    row("bulk append, whole", msAppend);
    row("bulk append, the lines", msLines);
    row("bulk append, its end", msEnd);
    row("plain: the bytes copied into one buffer", msCopy);
    row("plain: one WriteFile of the bytes", msWrite);
    DeleteSwapFile();
    return 0;
}
