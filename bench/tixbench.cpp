// tixbench: the symbol index over the identifiers of a source tree. "tixbench LIST [MAXRECS]"
// reads the Windows paths in LIST (one a line), takes the distinct identifiers of each folder as
// symbol records under a record of the folder's name (so every name has two levels), writes
// them into a ".corp_sym" record file, and indexes them: main, member and syllable entries in
// three passes (inserts/s each), then finds by name and by key and a full walk, at the default
// view limit and at 16 views; beside a sorted in-memory array of the same keys (built by one
// sort, grown by sorted inserts, searched, walked). Prints figures; asserts nothing.
#include "benchclock.h"
#include "symbols/tag.h"
#include "symbols/tix.h"
#include "symbols/ttm.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filedb.h"
#include "toolbox/heap.h"
#include "toolbox/reg.h"
#include "toolbox/strings.h"
#include "toolbox/syllable.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Returns the whole file as raw bytes. A file that can't be opened, sized or read gives an empty
// string, so main still counts it as a file but takes no identifiers from it.
std::string ReadFileBytes(const std::string& path)
{
    std::wstring w(path.begin(), path.end());
    HANDLE h = ::CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "";
    std::string s;
    DWORD cb = ::GetFileSize(h, nullptr), cbRead = 0;
    if (cb != INVALID_FILE_SIZE) {
        s.resize(cb);
        if (!::ReadFile(h, s.data(), cb, &cbRead, nullptr))
            cbRead = 0;
        // Cut to what was really read; after a failed read this leaves an empty string instead of
        // a run of zero bytes.
        s.resize(cbRead);
    }
    ::CloseHandle(h);
    return s;
}

// ASCII only: any byte outside these ranges ends an identifier, and a digit can continue one but
// not start it.
bool FIdStart(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_'; }
bool FIdChar(char ch) { return FIdStart(ch) || (ch >= '0' && ch <= '9'); }

// rns and names run in parallel: rns[i] is the record number of names[i]. Anything that adds to
// one must add to the other, since one shuffled index is used for both.
struct Bench {
    Hfdb hfdb = nullptr;
    SymRecSource src{};
    std::vector<int32_t> rns;        // the named records (each under its folder's record)
    std::vector<std::string> names;  // their own names
};

// Appends one record and returns its number, which main passes back as rnParent for the names
// under a folder. The link to the folder is held in rnParent alone; the sibling and child chains
// are left ended.
int32_t AddRec(Hfdb h, const std::string& name, int32_t rnParent, int32_t rnFile, int tt)
{
    SymRec rec{};
    // main keeps no identifier longer than 79 characters, so only a folder name can be cut here.
    rec.cchName = (uint8_t)std::min<size_t>(name.size(), 79);
    memcpy(rec.rgchName, name.data(), rec.cchName);
    rec.rnNext = rec.rnFirstChild = rnChainEnd;
    rec.rnParent = rnParent;
    rec.rnFile = rnFile;
    rec.typeWord = (uint32_t)tt;
    return RnAddRec(h, &rec);
}

// Sets the limit in the registry, or removes the value when sz is null so that the default
// applies. The value outlives the process, so main clears it both at the start and at the end.
void SetViewLimit(const char* sz)
{
    HKEY hkey = HkeyCreateSubkey(HkeyRegUser(), "Options\\Advanced");
    if (!hkey)
        return;
    if (sz)
        FRegSetSz(hkey, "IndexFileMapPageLimit", sz);
    else
        ::RegDeleteValueW(hkey, L"IndexFileMapPageLimit");
    ::RegCloseKey(hkey);
}

// Prints a count, its time and the rate, e.g. 50000 in 0.25 s gives 200000. A time of zero prints
// a rate of 0 instead of dividing by it.
void Row(const char* what, long long n, double s, const char* unit)
{
    printf("%-44s %9lld in %7.3f s  %11.0f %s\n", what, n, s, s > 0 ? n / s : 0.0, unit);
}

// Finds by name and by key and a walk over an open index.
void QueryRows(Bench& b, Tix* ptix, const char* szViews)
{
    char sz[80];
    int c = 0, cFound = 0;
    double t0 = SecondsNow();
    // Takes every third name, so 9 names make 3 finds (0, 3 and 6); c counts the tries and cFound
    // the hits.
    for (size_t i = 0; i < b.names.size(); i += 3, c++) {
        int blk, pos;
        cFound += TixFindByName(ptix, &b.src, b.names[i].c_str(), false, &blk, &pos);
    }
    double t1 = SecondsNow();
    snprintf(sz, sizeof sz, "index finds by name (%s, %d found)", szViews, cFound);
    Row(sz, c, t1 - t0, "finds/s");
    c = cFound = 0;
    t0 = SecondsNow();
    // c is stepped in the loop header, so a record skipped by the continue below still counts as a
    // try. Reading the record and making its key are part of the measured time.
    for (size_t i = 0; i < b.rns.size(); i += 3, c++) {
        SymRec rec;
        Sad sad;
        if (!b.src.pfnRead(b.src.ctx, b.rns[i], &rec) || !SadFromSymbolRecord(&rec, &b.src, &sad))
            continue;
        int blk, pos;
        cFound += TixFind(ptix, &b.src, &sad, -1, -1, false, &blk, &pos);
    }
    t1 = SecondsNow();
    snprintf(sz, sizeof sz, "index finds by key (%s, %d found)", szViews, cFound);
    Row(sz, c, t1 - t0, "finds/s");
    TixCursor cur = {0, 0};
    Tira tira;
    long long cWalk = 0;
    uint64_t sum = 0;
    t0 = SecondsNow();
    TixBeginWalk(ptix);
    while (FTixNextEntry(ptix, &cur, &tira)) {
        sum += tira.rnTt;
        cWalk++;
    }
    TixEndWalk(ptix);
    t1 = SecondsNow();
    snprintf(sz, sizeof sz, "index walk (%s, views held %d)", szViews, ptix->map.cViews);
    Row(sz, cWalk, t1 - t0, "entries/s");
    // Using the sum here keeps the compiler from dropping the additions in the walk; the blank
    // line has no other meaning.
    if (sum == 1)
        printf("\n");
}

}  // namespace

// Runs in fixed stages: gather names, write the records, build the index in three passes, close
// it, reopen it for the queries, then time the array on the same keys. Returns 2 for a missing
// argument and 1 when the record file or the index can't be made.
int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: tixbench LIST [MAXRECS]\n");
        return 2;
    }
    // Caps the identifiers, not the files or folder records. Text that isn't a number becomes 0,
    // and then no file is read at all.
    size_t cRecsMax = argc > 2 ? (size_t)atol(argv[2]) : 100000;
    FHeapInit();
    FInitDiskCache(1024);
    FRegInit("CorlithBench\\4.0");
    InitTypeSets();
    // A run that stopped midway may have left a limit in the registry; the build must start from
    // the default.
    SetViewLimit(nullptr);

    std::ifstream list(argv[1]);
    std::map<std::string, std::set<std::string>> byFolder;
    std::string line;
    size_t cNames = 0, cFiles = 0;
    while (std::getline(list, line) && cNames < cRecsMax) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string text = ReadFileBytes(line);
        cFiles++;
        size_t iSlash = line.find_last_of('\\');
        // Reduces the path to the name of its last folder: "C:\src\heap\a.c" becomes
        // "C:\src\heap", then "heap". Folders with the same last name share one set, and a path
        // with no backslash goes under "top".
        std::string folder = iSlash == std::string::npos ? "top" : line.substr(0, iSlash);
        size_t iName = folder.find_last_of('\\');
        folder = iName == std::string::npos ? folder : folder.substr(iName + 1);
        std::set<std::string>& ids = byFolder[folder];
        for (size_t i = 0; i < text.size() && cNames < cRecsMax;) {
            // The look back at the previous character keeps the tail of a number from passing as a
            // name: in "0x1F" the x could start one, but it follows a digit, so nothing is taken.
            if (!FIdStart(text[i]) || (i > 0 && FIdChar(text[i - 1]))) {
                i++;
                continue;
            }
            size_t j = i;
            while (j < text.size() && FIdChar(text[j]))
                j++;
            // Single letters and names over 79 characters are dropped. Insert reports true only
            // for a name new to this folder, so a name found in two folders counts twice.
            if (j - i >= 2 && j - i <= 79 && ids.insert(text.substr(i, j - i)).second)
                cNames++;
            i = j;
        }
    }
    char szTemp[MAX_PATH];
    ::GetTempPathA(sizeof szTemp, szTemp);
    std::string dir = std::string(szTemp) + "tixbench";
    ::CreateDirectoryA(dir.c_str(), nullptr);
    std::string base = dir + "\\bench.corp_xs";
    TixDeleteFiles(base.c_str());
    Bench b;
    b.hfdb = HfdbOpen((dir + "\\bench.corp_sym").c_str(), magicSymbolRecs, true, sizeof(SymRec), false);
    if (!b.hfdb) {
        fprintf(stderr, "tixbench: cannot make the record file\n");
        return 1;
    }
    SymRecSourceOfHfdb(b.hfdb, &b.src);
    int32_t rnFile = 0;
    for (auto& [folder, ids] : byFolder) {
        // The folder's record has to be written first, because its number is the parent of every
        // name below it.
        int32_t rnFolder = AddRec(b.hfdb, folder, rnChainEnd, rnFile, ttNamespace);
        for (const std::string& id : ids) {
            b.rns.push_back(AddRec(b.hfdb, id, rnFolder, rnFile, ttFunction));
            b.names.push_back(id);
        }
        rnFile++;
    }
    // The records in a shuffled order, as a merge meets them file by file.
    std::vector<size_t> order(b.rns.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    // The fixed seed gives the same order on every run over the same names, so figures can be
    // compared.
    uint32_t seed = 12345;
    for (size_t i = order.size(); i > 1; i--) {
        seed = seed * 1103515245 + 12345;
        // A Fisher-Yates shuffle from the end. The low 8 bits are dropped because they repeat in
        // short cycles in this kind of generator. With ten records the first seed is 3554416254,
        // shifted to 13884438, and modulo 10 that swaps places 9 and 8.
        std::swap(order[i - 1], order[(seed >> 8) % i]);
    }
    printf("%zu files, %zu folders, %zu records\n", cFiles, byFolder.size(), b.rns.size());

    Tix* ptix = TixCreate(base.c_str());
    if (!ptix) {
        fprintf(stderr, "tixbench: cannot make the index\n");
        return 1;
    }
    struct Pass {
        const char* what;
        uint32_t grf;
    } passes[] = {{"index inserts, main entries", grfTixMain},
                  {"index inserts, member entries", grfTixMember},
                  {"index inserts, syllable entries", grfTixSyllables}};
    for (const Pass& pass : passes) {
        // The rate is based on entries added, not records read, since one record can add several
        // syllable entries. Each later pass inserts into an index already filled by the earlier
        // ones.
        int32_t cBefore = ptix->cTira;
        double t0 = SecondsNow();
        for (size_t k : order) {
            SymRec rec;
            Sad sad;
            if (b.src.pfnRead(b.src.ctx, b.rns[k], &rec) && SadFromSymbolRecord(&rec, &b.src, &sad))
                TixInsertRecord(ptix, pass.grf, &b.src, b.rns[k], &rec, &sad);
        }
        double t1 = SecondsNow();
        Row(pass.what, ptix->cTira - cBefore, t1 - t0, "entries/s");
    }
    double t0 = SecondsNow();
    TixClose(ptix);
    double t1 = SecondsNow();
    long long cbBlocks = 0;
    {
        // Opened again only to learn its size, which the close row needs as a count of 4096-byte
        // units; if this fails, that row shows 0.
        Tix* ptixSize = TixOpen(base.c_str(), true);
        if (ptixSize) {
            cbBlocks = CbOfFn(ptixSize->fnBlocks);
            printf("index: %d entries in %d blocks, block file %.1f MB\n", ptixSize->cTira, CTxbOfTix(ptixSize),
                   cbBlocks / 1048576.0);
            TixClose(ptixSize);
        }
    }
    Row("index close (compaction and flush)", cbBlocks / 4096, t1 - t0, "blocks/s");

    struct Views {
        const char* szReg;
        const char* what;
    } views[] = {{nullptr, "1000 views"}, {"16", "16 views"}};
    for (const Views& v : views) {
        // The limit is written before the open, so that each round works on an index opened under
        // its own setting.
        SetViewLimit(v.szReg);
        ptix = TixOpen(base.c_str(), true);
        if (!ptix)
            continue;
        QueryRows(b, ptix, v.what);
        TixClose(ptix);
    }
    SetViewLimit(nullptr);

    // The peer: the same keys (qualified names, own names, fragments) in a sorted array of strings.
    std::vector<std::string> keys;
    for (size_t k : order) {
        SymRec rec;
        Sad sad;
        if (!b.src.pfnRead(b.src.ctx, b.rns[k], &rec) || !SadFromSymbolRecord(&rec, &b.src, &sad))
            continue;
        // Each record gives its qualified name, its own name and up to 32 fragments of the
        // qualified name.
        keys.push_back(sad.szName);
        keys.push_back(b.names[k]);
        SyllableSet set;
        int cSyl = SplitIntoSyllables(sad.szName, &set);
        for (int i = 0; i < cSyl && i < 32; i++) {
            char szSyl[256];
            GetSyllable(&set, i, szSyl);
            keys.push_back(szSyl);
        }
    }
    // The sort, the inserts and the searches must all share this order, or the binary searches
    // would miss keys.
    auto less = [](const std::string& x, const std::string& y) { return CompareNameSz(x.c_str(), y.c_str()) < 0; };
    // Sorting a copy leaves keys in shuffled order for the insert and find tests below.
    std::vector<std::string> sorted = keys;
    t0 = SecondsNow();
    std::sort(sorted.begin(), sorted.end(), less);
    t1 = SecondsNow();
    Row("array: keys sorted at once", (long long)sorted.size(), t1 - t0, "keys/s");
    std::vector<std::string> grown;
    // Each insert shifts all the strings after it, so the cost grows with the square of the count;
    // the cap keeps this bounded.
    size_t cGrow = std::min<size_t>(keys.size(), 50000);
    t0 = SecondsNow();
    for (size_t i = 0; i < cGrow; i++)
        grown.insert(std::upper_bound(grown.begin(), grown.end(), keys[i], less), keys[i]);
    t1 = SecondsNow();
    Row("array: sorted inserts (first 50,000 keys)", (long long)cGrow, t1 - t0, "keys/s");
    int c = 0, cFound = 0;
    t0 = SecondsNow();
    for (size_t i = 0; i < b.names.size(); i += 3, c++) {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), b.names[i], less);
        // lower_bound stops at the first key not below the name, so checking that one key for the
        // prefix is enough. The end test must come first.
        cFound += it != sorted.end() && ComparePrefixName(b.names[i].c_str(), it->c_str()) == 0;
    }
    t1 = SecondsNow();
    char sz[80];
    snprintf(sz, sizeof sz, "array: finds by name prefix (%d found)", cFound);
    Row(sz, c, t1 - t0, "finds/s");
    c = cFound = 0;
    t0 = SecondsNow();
    // Every key looked up is also in the sorted array, so the found count should equal the tries.
    for (size_t i = 0; i < keys.size(); i += 3, c++)
        cFound += std::binary_search(sorted.begin(), sorted.end(), keys[i], less);
    t1 = SecondsNow();
    snprintf(sz, sizeof sz, "array: finds by key (%d found)", cFound);
    Row(sz, c, t1 - t0, "finds/s");
    size_t cch = 0;
    t0 = SecondsNow();
    for (const std::string& s : sorted)
        cch += s.size();
    t1 = SecondsNow();
    Row("array: walk", (long long)sorted.size(), t1 - t0, "entries/s");
    if (cch == 1)
        printf("\n");
    // Closed only here because b.src reads through this handle right up to the gathering of the
    // array's keys.
    CloseHfdb(b.hfdb);
    TixDeleteFiles(base.c_str());
    ::DeleteFileA((dir + "\\bench.corp_sym").c_str());
    return 0;
}
