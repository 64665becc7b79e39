// parse: the language parse of every C, C++ and C# file under a folder.
// "parse FOLDER OUTFILE [KINDSFILE]" pre-scans and parses each file with its language as the
// editor does, writes every distinct symbol name found to OUTFILE, one a line, and the kinds that
// ctags also lists, found in the files of the tree's own language, to KINDSFILE as "letter TAB
// name" lines (ctags' letters), and prints files,
// bytes, seconds and names, with the slowest file's rate beside the median. Prints figures;
// asserts nothing.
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

// Headers (".h") take the tree's language: C++ when it holds more C++ sources than C ones.
bool fCppHeaders = false;

int IlangOfPath(const std::string& path)
{
    size_t i = path.rfind('.');
    if (i == std::string::npos)
        return 0;
    std::string ext = path.substr(i + 1);
    for (char& ch : ext)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    if (ext == "h")
        return fCppHeaders ? 3 : 1;
    if (ext == "c")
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

// The letter of the kind ctags gives a symbol of this type, 0 for the kinds it is not compared
// in: f function (a C# method), p prototype, c class, s struct, u union, g enum, e enumerator,
// t typedef, d macro, v file-scope variable, m member.
char KindLetter(const Tgle* pe, int ttParent, int ilang)
{
    if (pe->flags & (fTgleHidden | fTgleLocal))
        return 0;
    const bool fTopLevel = ttParent < 0 || ttParent == 28 || ttParent == 29;
    switch (pe->tt) {
    case 0: case 11: case 25: return 'f';
    case 13: case 36: return ilang == 14 ? 'f' : 'p';   // C# has no prototypes: abstract methods are methods
    case 10: case 26: return 'c';
    case 2: return 's';
    case 3: return 'u';
    case 7: return 'g';
    case 12: return 'e';
    case 4: return 't';
    case 1: return 'd';
    case 6: return ilang == 1 || ilang == 3 ? 'd' : 0;   // a macro with no parameters
    case 17: return 'm';
    case 5: return fTopLevel ? 'v' : (ttParent == 2 || ttParent == 3 || ttParent == 10 || ttParent == 26) ? 'm' : 0;
    default: return 0;
    }
}

// Every name a parse found (parser-made ones left out), and, given pkinds, the (kind, name) pairs
// of the kinds compared with ctags.
void CollectNames(Tgl* ptgl, std::set<std::string>* pnames, std::set<std::string>* pkinds, int ilang, int ttParent,
                  int depth)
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
        if (char k = pkinds ? KindLetter(pe, ttParent, ilang) : 0)
            pkinds->insert(std::string(1, k) + "\t" + name);
        if (FTglChild(pe->child))
            CollectNames(pe->child, pnames, pkinds, ilang, pe->tt, depth + 1);
    }
}

bool FWriteLines(const char* szPath, const std::set<std::string>& lines)
{
    FILE* pf = fopen(szPath, "wb");
    if (!pf)
        return false;
    for (const std::string& l : lines)
        fprintf(pf, "%s\n", l.c_str());
    return fclose(pf) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("usage: parse FOLDER OUTFILE [KINDSFILE]\n");
        return 2;
    }
    if (!FStartDocBench() || !FCreateBuiltinLangs()) {
        printf("start-up failed\n");
        return 1;
    }
    std::vector<std::string> paths;
    CollectFiles(argv[1], &paths);
    std::sort(paths.begin(), paths.end());
    // The tree's language is the one of most of its sources (headers aside); only its files give
    // the kinds compared with ctags, which reads that language alone.
    int cC = 0, cCpp = 0, cCs = 0;
    for (const std::string& path : paths) {
        bool fHeader = path.size() >= 2 && path[path.size() - 2] == '.' && tolower(path.back()) == 'h';
        int ilang = IlangOfPath(path);
        if (!fHeader)
            ++(ilang == 1 ? cC : ilang == 3 ? cCpp : cCs);
    }
    fCppHeaders = cCpp > cC;
    const int ilangTree = cCs > cC && cCs > cCpp ? 14 : fCppHeaders ? 3 : 1;
    std::set<std::string> names, kinds;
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
        CollectNames(ptgl, &names, ilang == ilangTree ? &kinds : nullptr, ilang, -1, 0);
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
    if (!FWriteLines(argv[2], names))
        printf("cannot write %s\n", argv[2]);
    if (argc > 3 && !FWriteLines(argv[3], kinds))
        printf("cannot write %s\n", argv[3]);
    std::sort(rates.begin(), rates.end());
    double median = rates.empty() ? 0 : rates[rates.size() / 2];
    printf("files %d, bytes %lld, seconds %.3f, names %zu, parses failed %d\n", cFiles, cb, sTotal, names.size(),
           cFailed);
    printf("median rate %.2f MB/s, slowest file %.2f MB/s (%s)\n", median / 1048576, rateSlowest / 1048576,
           slowest.c_str());
    return 0;
}
