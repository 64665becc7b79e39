// parse: the language parse of every C, C++ and C# file under a folder.
// "parse FOLDER OUTFILE" pre-scans and parses each file with its language as the editor does,
// writes every distinct symbol name found to OUTFILE, one a line, and prints files, bytes,
// seconds and names, with the slowest file's rate beside the median. Prints figures; asserts
// nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "symbols/tgl.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

int IlangOfPath(const std::string& path)
{
    size_t i = path.rfind('.');
    if (i == std::string::npos)
        return 0;
    std::string ext = path.substr(i + 1);
    for (char& ch : ext)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    if (ext == "c" || ext == "h")
        return 1;
    if (ext == "cpp" || ext == "cc" || ext == "cxx" || ext == "hpp" || ext == "hh" || ext == "hxx")
        return 3;
    return ext == "cs" ? 14 : 0;
}

void CollectFiles(const std::string& dir, std::vector<std::string>* ppaths)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (strcmp(fd.cFileName, ".") == 0 || strcmp(fd.cFileName, "..") == 0)
            continue;
        std::string path = dir + "\\" + fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                CollectFiles(path, ppaths);
        } else if (IlangOfPath(path)) {
            ppaths->push_back(path);
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

void CollectNames(Tgl* ptgl, std::set<std::string>* pnames, int depth)
{
    if (!ptgl || depth > 40)
        return;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        std::string name(pe->rgchName, pe->cchName);
        for (char& ch : name)
            if (ch == 2)
                ch = '.';
        if (!(pe->flags & fTgleHidden))
            pnames->insert(name);
        if (FTglChild(pe->child))
            CollectNames(pe->child, pnames, depth + 1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("usage: parse FOLDER OUTFILE\n");
        return 2;
    }
    if (!FStartDocBench() || !FCreateBuiltinLangs()) {
        printf("start-up failed\n");
        return 1;
    }
    std::vector<std::string> paths;
    CollectFiles(argv[1], &paths);
    std::sort(paths.begin(), paths.end());
    std::set<std::string> names;
    std::vector<double> rates;
    long long cb = 0;
    int cFiles = 0, cFailed = 0;
    double sTotal = 0, rateSlowest = 0;
    std::string slowest;
    for (const std::string& path : paths) {
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        if (!pdoc)
            continue;
        int ilang = IlangOfPath(path);
        pdoc->ilang = ilang;
        pdoc->lang = PlangOfIlang(ilang);
        long long cbFile = 0;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln)
            cbFile += CchLineOfDoc(pdoc, ln) + 1;
        double t0 = SecondsNow();
        Tgl* ptgl = TglNew(pdoc);
        bool fOk = ptgl && pdoc->lang->PreScan(pdoc, 0, 0, LnLastOfDoc(pdoc), 0, false) &&
                   pdoc->lang->ParseFile(ptgl, pdoc, 0, 0, LnLastOfDoc(pdoc), CchLineOfDoc(pdoc, LnLastOfDoc(pdoc)),
                                         false);
        double s = SecondsNow() - t0;
        if (!fOk)
            ++cFailed;
        CollectNames(ptgl, &names, 0);
        FreeTgl(ptgl);
        DocFree(pdoc, false);
        ++cFiles;
        cb += cbFile;
        sTotal += s;
        if (cbFile >= 4096 && s > 0) {
            double rate = cbFile / s;
            rates.push_back(rate);
            if (rateSlowest == 0 || rate < rateSlowest) {
                rateSlowest = rate;
                slowest = path;
            }
        }
    }
    if (FILE* pf = fopen(argv[2], "wb")) {
        for (const std::string& n : names)
            fprintf(pf, "%s\n", n.c_str());
        fclose(pf);
    } else {
        printf("cannot write %s\n", argv[2]);
    }
    std::sort(rates.begin(), rates.end());
    double median = rates.empty() ? 0 : rates[rates.size() / 2];
    printf("files %d, bytes %lld, seconds %.3f, names %zu, parses failed %d\n", cFiles, cb, sTotal, names.size(),
           cFailed);
    printf("median rate %.2f MB/s, slowest file %.2f MB/s (%s)\n", median / 1048576, rateSlowest / 1048576,
           slowest.c_str());
    return 0;
}
