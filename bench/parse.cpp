// parse: the language parse of every C, C++, Java and C# file under a folder (or of one other
// language's files, given --lang).
// "parse [--list LISTFILE] [--dump DUMPFILE] FOLDER OUTFILE [KINDSFILE]" pre-scans and parses each
// file with its language as the editor does, writes every distinct symbol name found to OUTFILE,
// one a line, and the kinds that ctags also lists, found in the files of the tree's own language,
// to KINDSFILE as "letter TAB name" lines (ctags' letters), and prints files, bytes, seconds and
// names, with the slowest file's rate beside the median, then the same for the files of the
// tree's own language (and its headers) alone. LISTFILE takes the Unix paths of those files, one
// a line, for a peer to read the same files; DUMPFILE every file's whole result: its path, whether
// the parse succeeded, the symbol list and the lexer-state cache as they are saved, so that two
// builds' dumps compare byte for byte. --repeat parses each file N times (the time of one is
// counted), for a profile of the parse alone. Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/doclang.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "symbols/tgl.h"
#include "toolbox/file.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Headers (".h") take the tree's language: C++ when it holds more C++ sources than C ones.
bool fCppHeaders = false;
// With --lang, the one language read (22 Python, 9 Perl, 10 Visual Basic, 2 x86 assembler, 17 VHDL),
// its files alone.
int ilangOnly = 0;

int IlangOfName(const char* sz)
{
    static const struct {
        const char* sz;
        int ilang;
    } rg[] = {{"Python", 22}, {"Perl", 9}, {"VB", 10}, {"x86", 2}, {"VHDL", 17}};
    for (const auto& e : rg)
        if (strcmp(sz, e.sz) == 0)
            return e.ilang;
    return 0;
}

int IlangOfPath(const std::string& path)
{
    size_t i = path.rfind('.');
    if (i == std::string::npos)
        return 0;
    std::string ext = path.substr(i + 1);
    for (char& ch : ext)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    if (ilangOnly == 22)
        return ext == "py" ? 22 : 0;
    if (ilangOnly == 9)
        return ext == "pl" || ext == "pm" ? 9 : 0;
    if (ilangOnly == 10)
        return ext == "bas" || ext == "cls" || ext == "frm" || ext == "vbs" ? 10 : 0;
    if (ilangOnly == 2)
        return ext == "asm" ? 2 : 0;
    if (ilangOnly == 17)
        return ext == "vhd" || ext == "vhdl" ? 17 : 0;
    if (ext == "h")
        return fCppHeaders ? 3 : 1;
    if (ext == "c")
        return 1;
    if (ext == "cpp" || ext == "cc" || ext == "cxx" || ext == "hpp" || ext == "hh" || ext == "hxx")
        return 3;
    if (ext == "java")
        return 7;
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
    if (ilang == 22) {
        // Python: methods are functions of a class; variables of the module and of classes.
        switch (pe->tt) {
        case 0: return ttParent == 10 ? 'm' : 'f';
        case 10: return 'c';
        case 5: return fTopLevel ? 'v' : 0;
        case 17: return 'v';
        default: return 0;
        }
    }
    if (ilang == 9)
        return pe->tt == 0 ? 's' : 0;   // Perl: subroutines
    if (ilang == 10) {
        // Visual Basic: procedures of modules and classes, module variables, constants.
        switch (pe->tt) {
        case 0: case 11: return 'f';
        case 5: return fTopLevel ? 'v' : 0;
        case 6: return 'c';
        default: return 0;
        }
    }
    if (ilang == 2) {
        // x86: macros; equates and data as ctags' defines and data labels; procs as 'f'.
        switch (pe->tt) {
        case 1: return 'm';
        case 5: case 6: return 'd';
        case 0: return 'f';
        default: return 0;
        }
    }
    if (ilang == 17) {
        // VHDL: the symbol types join function and procedure (f), type and subtype (t), signal and
        // variable (v); ctags' kinds are joined the same way on its side.
        switch (pe->tt) {
        case 47: return 'e';
        case 48: return 'a';
        case 28: return 'P';
        case 49: return 'C';
        case 0: case 13: return 'f';
        case 50: return 'Q';
        case 4: return 't';
        case 6: return 'c';
        case 5: return 'v';
        default: return 0;
        }
    }
    switch (pe->tt) {
    case 0: case 11: case 25: return 'f';
    case 13: case 36: return ilang == 14 || ilang == 7 ? 'f' : 'p';   // C# and Java have no prototypes: abstract methods are methods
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

// A Wine path ("Z:" and backslashes) as the Unix one.
std::string UnixPath(const std::string& path)
{
    std::string s = path.size() > 2 && path[1] == ':' ? path.substr(2) : path;
    for (char& ch : s)
        if (ch == '\\')
            ch = '/';
    return s;
}

// Every field of every entry, child lists indented under their entries.
void DumpListText(const Tgl* ptgl, int depth, std::string* ptext)
{
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        char sz[512];
        snprintf(sz, sizeof sz, "%*s%u %d,%d-%d,%d %d %d,%d tt %u %u %u %u %u %d %d %u %u %u %u %u %d %.*s\n", depth, "",
                 pe->id, pe->lnFirst, pe->ichFirst, pe->lnLast, pe->ichLast, pe->cln, pe->lnName, pe->ichName, pe->tt,
                 pe->attr, pe->inst, pe->flags, pe->parserA, pe->parserB, pe->iAddedBefore, pe->istr, pe->cchSource,
                 pe->metrics[0], pe->metrics[1], pe->pinfo || pe->srl ? 1u : 0u, pe->ilang, pe->cchName, pe->rgchName);
        *ptext += sz;
        if (FTglChild(pe->child))
            DumpListText(pe->child, depth + 1, ptext);
        else if (pe->child)
            *ptext += "no locals\n";
    }
}

// One file's result into the dump: the path and the outcome as a line, then the saved list and
// the saved lexer-state cache, each after its own marker line.
bool FDumpResult(Fn fn, const std::string& path, bool fOk, const Tgl* ptgl, Doc* pdoc)
{
    std::string head = "== " + UnixPath(path) + (fOk ? " ok\n" : " failed\n");
    if (!FWriteFn(fn, head.data(), static_cast<uint32_t>(head.size())))
        return false;
    if (ptgl && !TglSave(ptgl, fn)) {
        // Refused (nested deeper than a saved list may be): the entries as text instead.
        ErcClear();
        std::string text = "-- list as text\n";
        DumpListText(ptgl, 0, &text);
        if (!FWriteFn(fn, text.data(), static_cast<uint32_t>(text.size())))
            return false;
    }
    Dlex* pdlex = PdlexOfDoc(pdoc);
    return FWriteFn(fn, "\n-- dlex\n", 9) && (!pdlex || FDlexSave(pdlex, fn)) && FWriteFn(fn, "\n", 1);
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
    const char* szList = nullptr;
    const char* szDump = nullptr;
    int cRepeat = 1;
    while (argc >= 3 && (strcmp(argv[1], "--list") == 0 || strcmp(argv[1], "--dump") == 0 ||
                         strcmp(argv[1], "--repeat") == 0 || strcmp(argv[1], "--lang") == 0)) {
        if (strcmp(argv[1], "--repeat") == 0)
            cRepeat = std::max(1, atoi(argv[2]));
        else if (strcmp(argv[1], "--lang") == 0)
            ilangOnly = IlangOfName(argv[2]);
        else
            (strcmp(argv[1], "--list") == 0 ? szList : szDump) = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 3) {
        printf("usage: parse [--list LISTFILE] [--dump DUMPFILE] [--repeat N] [--lang Python|Perl|VB|x86|VHDL] FOLDER OUTFILE "
               "[KINDSFILE]\n");
        return 2;
    }
    if (!FStartDocBench() || !FCreateBuiltinLangs()) {
        printf("start-up failed\n");
        return 1;
    }
    Fn fnDump = fnNil;
    if (szDump) {
        DeleteFileA(szDump);
        fnDump = OpenFnSeq(szDump, true, false);
        if (fnDump == fnNil) {
            printf("cannot write %s\n", szDump);
            return 1;
        }
    }
    FILE* pfList = szList ? fopen(szList, "wb") : nullptr;
    if (szList && !pfList) {
        printf("cannot write %s\n", szList);
        return 1;
    }
    std::vector<std::string> paths;
    CollectFiles(argv[1], &paths);
    std::sort(paths.begin(), paths.end());
    // The tree's language is the one of most of its sources (headers aside); only its files give
    // the kinds compared with ctags, which reads that language alone.
    int cC = 0, cCpp = 0, cCs = 0, cJava = 0;
    for (const std::string& path : paths) {
        bool fHeader = path.size() >= 2 && path[path.size() - 2] == '.' && tolower(path.back()) == 'h';
        int ilang = IlangOfPath(path);
        if (!fHeader)
            ++(ilang == 1 ? cC : ilang == 3 ? cCpp : ilang == 7 ? cJava : cCs);
    }
    fCppHeaders = cCpp > cC;
    const int cMost = std::max({cC, cCpp, cCs, cJava});
    const int ilangTree = ilangOnly       ? ilangOnly
                          : cCs == cMost && cCs > 0 ? 14
                          : cJava == cMost && cJava > 0 ? 7
                          : fCppHeaders ? 3
                                        : 1;
    std::set<std::string> names, kinds;
    std::vector<double> rates;
    long long cb = 0, cbLang = 0;
    int cFiles = 0, cFailed = 0, cFilesLang = 0;
    double sTotal = 0, rateSlowest = 0, sLang = 0, sPreLang = 0;
    std::string slowest;
    for (const std::string& path : paths) {
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        if (!pdoc)
            continue;
        int ilang = IlangOfPath(path);
        pdoc->ilang = ilang;
        pdoc->lang = PlangOfIlang(ilang);
        // The editor gives a document a lexer-state cache of its language when it sets the
        // language; a language without a pre-scan of its own keeps its line states there (with
        // the cache of the language the file opened in, every line's state is worked out again
        // from the top).
        if (!pdoc->dlex || pdoc->dlex->lang != pdoc->lang)
            DocSetDlex(pdoc, PdlexNew(pdoc, pdoc->lang), false);
        long long cbFile = 0;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln)
            cbFile += CchLineOfDoc(pdoc, ln) + 1;
        double t0 = SecondsNow();
        Tgl* ptgl = nullptr;
        bool fOk = false;
        double sPre = 0;
        for (int i = 0; i < cRepeat; ++i) {
            FreeTgl(ptgl);
            ptgl = TglNew(pdoc);
            double tPre = SecondsNow();
            fOk = ptgl && pdoc->lang->PreScan(pdoc, 0, 0, LnLastOfDoc(pdoc), 0, false);
            sPre += SecondsNow() - tPre;
            fOk = fOk && pdoc->lang->ParseFile(ptgl, pdoc, 0, 0, LnLastOfDoc(pdoc),
                                               CchLineOfDoc(pdoc, LnLastOfDoc(pdoc)), false);
        }
        double s = (SecondsNow() - t0) / cRepeat;
        if (!fOk)
            ++cFailed;
        if (fnDump != fnNil && !FDumpResult(fnDump, path, fOk, ptgl, pdoc)) {
            printf("cannot write %s (at %s)\n", szDump, path.c_str());
            return 1;
        }
        if (ilang == ilangTree) {
            ++cFilesLang;
            cbLang += cbFile;
            sLang += s;
            sPreLang += sPre / cRepeat;
            if (pfList)
                fprintf(pfList, "%s\n", UnixPath(path).c_str());
        }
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
    const char* szLang = ilangTree == 22  ? "Python"
                         : ilangTree == 9  ? "Perl"
                         : ilangTree == 10 ? "VB"
                         : ilangTree == 2  ? "x86"
                         : ilangTree == 17 ? "VHDL"
                         : ilangTree == 14 ? "C#"
                         : ilangTree == 7  ? "Java"
                         : ilangTree == 3  ? "C++"
                                           : "C";
    printf("%s files %d, bytes %lld, parse seconds %.3f, parse rate %.2f MB/s\n", szLang, cFilesLang, cbLang, sLang,
           sLang > 0 ? cbLang / sLang / 1048576 : 0.0);
    printf("%s pre-scan seconds %.3f of them\n", szLang, sPreLang);
    if (pfList && fclose(pfList) != 0)
        printf("cannot write %s\n", szList);
    if (fnDump != fnNil)
        CloseFn(fnDump);
    return 0;
}
