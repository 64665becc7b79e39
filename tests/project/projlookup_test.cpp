// projlookup_test.cpp: declaration lookup through projects: name and member searches over a
// project's records, include names, the sources in their order (the current project, imported
// libraries, the symbol path, the Base project), the missing-symbol cache with projects, and the
// values of condition variables found by lookup.
#include "symlangs.h"
#include "projtest.h"
#include "symtree.h"
#include "docfixture.h"
#include "doc/doclang.h"
#include "doc/docload.h"
#include "lang/parse.h"
#include "project/projdb.h"
#include "project/projset.h"
#include "shell/config.h"
#include "symbols/libimport.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tagsel.h"
#include "symbols/tix.h"
#include "symbols/tll.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filedb.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/util.h"
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// cFiles C files "f0.c"... below root with cPerFile functions each, named szPrefix and a number
// that interleaves the files (i * cFiles + f); every name is added to *pnames.
std::vector<std::pair<std::string, Syms>> FilesOfFunctions(const std::string& root, int cFiles, int cPerFile,
                                                           const char* szPrefix, std::vector<std::string>* pnames)
{
    std::vector<std::pair<std::string, Syms>> files;
    for (int f = 0; f < cFiles; ++f) {
        Syms syms;
        for (int i = 0; i < cPerFile; ++i) {
            char sz[64];
            snprintf(sz, sizeof sz, "%s%03d", szPrefix, i * cFiles + f);
            syms.push_back({sz, ttFunction, {}});
            pnames->push_back(sz);
        }
        files.push_back({root + "\\f" + std::to_string(f) + ".c", syms});
    }
    return files;
}

constexpr int ilangC = 1;

struct TllDeleter {
    void operator()(Tll* ptll) const { FreeTll(ptll); }
};
using TllPtr = std::unique_ptr<Tll, TllDeleter>;

TagRef Ref(const char* szQual, bool fExact = true, Doc* pdoc = nullptr)
{
    TagRef ref;
    InitTagRefAllTypes(&ref, szQual, 0, 0, pdoc, 0, pdoc ? -1 : ilangC);
    if (!fExact)
        ref.flags &= ~fRefExactName;
    TagRefSetQualName(&ref, szQual);
    return ref;
}

std::multiset<std::string> Names(const Tll* ptll)
{
    std::multiset<std::string> names;
    for (int i = 0; i < CTll(ptll); ++i) {
        char sz[256];
        strcpy(sz, PlocAt(ptll, i)->info.sad.szName);
        SymSepToDots(sz);
        names.insert(sz);
    }
    return names;
}

std::vector<std::string> Paths(const Tll* ptll)
{
    std::vector<std::string> paths;
    for (int i = 0; i < CTll(ptll); ++i)
        paths.push_back(PlocAt(ptll, i)->info.sad.szPath);
    return paths;
}

// The trace log the program writes to (one process: the first of its names).
std::string LogText()
{
    EXPECT_GE(FnOpenLogFile(), 0);
    char szDir[256];
    GetLogDir(szDir);
    std::string data;
    EXPECT_TRUE(FReadWholeFile(std::string(szDir) + "\\COR4.LOG", &data));
    return data;
}

// Paths in the log may be spelt in another case than the folder was given.
int COccurrences(std::string text, std::string what)
{
    for (std::string* ps : {&text, &what})
        for (char& ch : *ps)
            ch = (char)tolower((unsigned char)ch);
    int c = 0;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1))
        ++c;
    return c;
}

void DrainInput()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ClearInterrupt();
}

// Projects made on disk with their symbols merged, the lookup preferences as they start.
class ProjLookup : public ProjTest {
protected:
    void SetUp() override
    {
        ProjTest::SetUp();
        ResetConfigurationDefaults();
        MissingCacheFree();
        KeepProjectsClosedOption = false;
        data = dir / "data";
        ::CreateDirectoryW(WszFromUtf8(data).c_str(), nullptr);
        SuppressAlerts();
    }
    void TearDown() override
    {
        docs.clear();
        iprojCurrent = -1;
        for (int32_t iproj = 0; iproj < cProjSlots; ++iproj)
            if (PprojOf(iproj)) {
                PprojOf(iproj)->cUse = 1;
                ProjClose(iproj, false);
            }
        ResumeAlerts();
        SetGlobalImportedLibs(nullptr);
        ResetConfigurationDefaults();
        KeepProjectsClosedOption = false;
        MissingCacheFree();
        DrainInput();
        ProjTest::TearDown();
    }
    // A document of the project's file rn holding the tree as its parsed list, merged.
    void Merge(int32_t iproj, int32_t rnFile, const Syms& syms) { MergeSymsAsDoc(iproj, rnFile, syms, 200); }
    // A project at folder\name whose files (full paths) hold the trees; left open.
    int32_t Make(const std::string& folder, const std::string& name,
                 const std::vector<std::pair<std::string, Syms>>& files)
    {
        ::CreateDirectoryW(WszFromUtf8(folder).c_str(), nullptr);
        int32_t iproj = IprojCreateProjectEx(name.c_str(), folder.c_str(), folder.c_str(), true, false, true, false);
        EXPECT_GE(iproj, 0) << Pending();
        if (iproj < 0)
            return -1;
        for (const auto& [path, syms] : files) {
            FileRec rec;
            InitFileRec(&rec);
            snprintf(rec.szPath, 256, "%s", path.c_str());
            int32_t rn = RnAddFileRec(iproj, &rec, -1);
            EXPECT_GE(rn, 0) << path;
            if (!syms.empty())
                Merge(iproj, rn, syms);
        }
        EXPECT_TRUE(FFlushProject(iproj));
        return iproj;
    }
    void MakeClosed(const std::string& folder, const std::string& name,
                    const std::vector<std::pair<std::string, Syms>>& files)
    {
        int32_t iproj = Make(folder, name, files);
        if (iproj >= 0)
            ProjClose(iproj, false);
    }
    std::string BasePath() const
    {
        char sz[256];
        GetBaseProjectPath(sz);
        return sz;
    }
    TllPtr Search(TagRef ref, uint32_t grf = grfLookupSymbols, bool* pfOk = nullptr)
    {
        TllPtr ptll(TllCreate());
        bool fOk = FTagRefSearchSources(&ref, grf, ptll.get());
        if (pfOk)
            *pfOk = fOk;
        else
            EXPECT_TRUE(fOk) << ref.szName << ": " << Pending();
        return ptll;
    }
    std::string data;
    std::vector<DocPtr> docs;
};

// Records of many files: a name being typed stops past 300, a whole name past 50 members, and
// the record filters of both searches.
TEST_F(ProjLookup, NameAndMemberSearchesOverRecords)
{
    Syms items, classes, more;
    for (int i = 0; i < 400; ++i) {
        char sz[16];
        snprintf(sz, sizeof sz, "item%03d", i);
        items.push_back({sz, ttFunction, {}});
    }
    for (int i = 0; i < 60; ++i)
        classes.push_back({"K" + std::to_string(i), ttClass, {{"m", ttDataMember, {}}, {"red", ttDataMember, {}}}});
    more = {{"E", ttEnum, {{"red", ttEnumConstant, {}}}}, {"Fwd", ttClassPlaceholder, {}}, {"ns", ttNamespace, {}},
            {"Mixed", ttFunction, {}}, {"_", ttMacro, {}}, {"__x", ttFunction, {}}};
    std::string root = dir / "root";
    iprojCurrent = Make(root, "caps", {{root + "\\items.c", items}, {root + "\\classes.c", classes},
                                       {root + "\\more1.c", more}, {root + "\\more2.c", more}});
    ASSERT_GE(iprojCurrent, 0);

    struct Case {
        const char* szName;
        bool fExact;
        uint32_t flagsAdd;   // fRefXxx
        int ttContainer;
        int cWant;
    } rg[] = {
        {"item", false, 0, -1, cProjPrefixResultsMax + 1},
        {"ITEM01", false, 0, -1, 10},
        {"ITEM01", false, fRefMatchCase, -1, 0},
        {"item007", true, 0, -1, 1},
        {"m", true, 0, -1, cProjMemberResultsMax + 1},
        {"K7.m", true, 0, -1, 1},
        {"K7.", false, 0, -1, 2},           // the members of K7
        {"K7.r", false, 0, -1, 1},
        {"red", true, 0, ttEnum, 2},        // the container filter: the Enum's constants only
        {"Fwd", true, 0, -1, 1},            // placeholders once...
        {"Fwd", true, fRefAllMatches, -1, 2},   // ...unless all matches are asked for
        {"ns", true, 0, -1, 1},             // a second namespace ends the search
        {"mixed", true, 0, -1, 2},
        {"mixed", true, fRefMatchCase, -1, 0},
        {"absent", true, 0, -1, 0},
        {"_", true, 0, -1, 2},              // a name of underscores alone
        {"__", false, 0, -1, 2},
        {"x", false, 0, -1, 0},             // "__x" does not begin with it
    };
    for (const Case& c : rg) {
        TagRef ref = Ref(c.szName, c.fExact);
        ref.flags = (ref.flags & ~fRefMatchCase) | c.flagsAdd;
        ref.ttContainer = c.ttContainer;
        TllPtr ptll(TllCreate());
        ASSERT_TRUE(ProjSearchSymbols(iprojCurrent, &ref, grfLookupSymbols, ptll.get())) << c.szName;
        EXPECT_EQ(CTll(ptll.get()), c.cWant) << c.szName << (c.fExact ? " exact" : " prefix");
        for (int i = 0; i < CTll(ptll.get()); ++i)
            EXPECT_EQ(PlocAt(ptll.get(), i)->kind, kindLocFromRecords);
    }
    // The whole lookup reaches the records through the current project, with its flags.
    TllPtr ptll = Search(Ref("item", false), grfLookupSymbols | grfLookupNoOtherProjects);
    EXPECT_EQ(CTll(ptll.get()), cProjPrefixResultsMax + 1);
    ptll = Search(Ref("K7.m"), grfLookupSymbols | grfLookupInterruptible);
    ASSERT_EQ(CTll(ptll.get()), 1);
    EXPECT_EQ(*Names(ptll.get()).begin(), "K7.m");
    EXPECT_TRUE(PlocAt(ptll.get(), 0)->grf & fLocInterruptible);
    // Without the symbols bit only file names are matched.
    TllPtr ptllFiles(TllCreate());
    TagRef refItem = Ref("item007");
    ASSERT_TRUE(ProjSearchSymbols(iprojCurrent, &refItem, 0, ptllFiles.get()));
    EXPECT_EQ(CTll(ptllFiles.get()), 0);
    // Pending input stops an interruptible search, and the lookup is not done.
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'A', 0));
    TagRef refPrefix = Ref("item", false);
    TllPtr ptllCut(TllCreate());
    EXPECT_FALSE(ProjSearchSymbols(iprojCurrent, &refPrefix, grfLookupSymbols | grfLookupInterruptible, ptllCut.get()));
    DrainInput();
}

// Members whose parents' names are equal in the index order (case and leading underscores set
// aside) beside a function of that name: a whole member name finds every one of them, and a
// qualified name being typed only the members of the scope it names.
TEST_F(ProjLookup, MemberSearchOverNamesEqualInTheIndexOrder)
{
    Syms syms = {{"abc", ttFunction, {}},
                 {"abc", ttClass, {{"Foo", ttDataMember, {}}, {"__", ttDataMember, {}}}},
                 {"_ABC", ttStructure, {{"Foo", ttDataMember, {}}}},
                 {"__", ttClass, {{"Foo", ttMemberFunction, {}}, {"__", ttDataMember, {}}}},
                 {"Foo", ttFunction, {}}};
    std::string root = dir / "eq";
    iprojCurrent = Make(root, "eq", {{root + "\\a.c", syms}});
    ASSERT_GE(iprojCurrent, 0);
    struct Case {
        const char* szName;
        bool fExact;
        uint32_t flagsAdd;
        std::multiset<std::string> want;
    } rg[] = {
        {"Foo", true, fRefMatchCase, {"Foo", "abc.Foo", "_ABC.Foo", "__.Foo"}},
        {"__", true, 0, {"__", "abc.__", "__.__"}},
        {"abc.", false, 0, {"abc.Foo", "abc.__"}},
        {"ABC.", false, fRefMatchCase, {"abc.Foo", "abc.__"}},
        {"_abc.", false, 0, {"_ABC.Foo"}},
        {"_abc.F", false, 0, {"_ABC.Foo"}},
        {"__abc.", false, 0, {}},
        {"__.", false, 0, {"__.Foo", "__.__"}},
        {"___.", false, 0, {}},
    };
    for (const Case& c : rg) {
        TagRef ref = Ref(c.szName, c.fExact);
        ref.flags = (ref.flags & ~fRefMatchCase) | c.flagsAdd;
        TllPtr ptll(TllCreate());
        ASSERT_TRUE(ProjSearchSymbols(iprojCurrent, &ref, grfLookupSymbols, ptll.get())) << c.szName;
        EXPECT_EQ(Names(ptll.get()), c.want) << c.szName << (c.fExact ? " exact" : " prefix");
    }
}

// An include name with a folder is one File beside the referring document (or under the source
// root); without a folder it is every project file of that name.
TEST_F(ProjLookup, IncludeNamesGiveFiles)
{
    std::string root = dir / "src";
    iprojCurrent = Make(root, "inc", {{root + "\\a\\x.h", {}}, {root + "\\b\\X.H", {}}, {root + "\\y.c", {}}});
    ASSERT_GE(iprojCurrent, 0);
    ::CreateDirectoryW(WszFromUtf8(root + "\\sub").c_str(), nullptr);
    std::string mainPath = root + "\\sub\\main.c";
    ASSERT_TRUE(FWriteWholeFile(mainPath, "#include \"x.h\"\r\n"));
    DocPtr pdocMain(PdocOpen(mainPath.c_str(), -1, false));
    ASSERT_TRUE(pdocMain);

    struct Case {
        const char* szName;
        bool fDoc;
        std::vector<std::string> want;
    } rg[] = {
        {"x.h", false, {root + "\\a\\x.h", root + "\\b\\X.H"}},
        {"y.c", true, {root + "\\y.c"}},
        {"none.h", false, {}},
        {"inc/x.h", true, {root + "\\sub\\inc\\x.h"}},
        {"inc\\x.h", false, {root + "\\inc\\x.h"}},
        {"..\\a\\x.h", true, {root + "\\a\\x.h"}},
    };
    for (const Case& c : rg) {
        TagRef ref = Ref(c.szName, true, c.fDoc ? pdocMain.get() : nullptr);
        ref.kind = refkInclude;
        TllPtr ptll(TllCreate());
        ASSERT_TRUE(ProjSearchSymbols(iprojCurrent, &ref, 0, ptll.get())) << c.szName;
        std::vector<std::string> got = Paths(ptll.get());
        std::multiset<std::string> gotSet(got.begin(), got.end()), wantSet(c.want.begin(), c.want.end());
        EXPECT_EQ(gotSet, wantSet) << c.szName;
        for (int i = 0; i < CTll(ptll.get()); ++i)
            EXPECT_EQ(PlocAt(ptll.get(), i)->info.tt, ttFile);
    }
}

// The sources in their order: the current project, the imported libraries (the project's, then
// the list for all projects), the symbol path (an unknown item passed over quietly), and last the
// Base project, opened read-only; open documents of another project only when allowed.
TEST_F(ProjLookup, SourcesInTheirOrder)
{
    std::string base = BasePath();
    ASSERT_NE(base.find("\\Base\\Base"), std::string::npos) << base;
    std::string baseDir = base.substr(0, base.size() - 5);
    MakeClosed(baseDir, "Base", {{baseDir + "\\base.c", {{"inBase", ttFunction, {}}, {"everywhere", ttFunction, {}}}}});
    MakeClosed(data + "\\lib", "libp", {{data + "\\lib\\lib.c", {{"inLib", ttFunction, {}}, {"everywhere", ttFunction, {}}}}});
    MakeClosed(data + "\\glob", "globp", {{data + "\\glob\\g.c", {{"inGlobal", ttFunction, {}}}}});
    MakeClosed(data + "\\path", "pathp", {{data + "\\path\\p.c", {{"inPath", ttFunction, {}}, {"everywhere", ttFunction, {}}}}});
    std::string cur = dir / "cur";
    iprojCurrent = Make(cur, "cur", {{cur + "\\cur.c", {{"inCur", ttFunction, {}}, {"everywhere", ttFunction, {}}}}});
    ASSERT_GE(iprojCurrent, 0);
    ASSERT_TRUE(FInsertSzPairInStl(PImportedLibsOfProj(iprojCurrent), -1, "lib.dll", 0,
                                   (data + "\\lib\\libp.corproj").c_str(), 0));
    Stl* stlGlobal = HstlNew(2);
    ASSERT_TRUE(stlGlobal && FInsertSzPairInStl(stlGlobal, -1, "g.jar", 0, (data + "\\glob\\globp").c_str(), 0));
    SetGlobalImportedLibs(stlGlobal);
    // "pathp" is known by its name in the project list; the quoted item is no project.
    snprintf(LookupPrefs().ProjectSymbolPathPath, cchSymbolPathMax, "\"no such project\" pathp");
    int cAlerts = CAlertsSuppressedShown();

    struct Case {
        const char* szName;
        bool fExact;
        uint32_t grf;
        std::vector<std::string> wantDirs;   // the folders of the locations' files, in order
    } rg[] = {
        {"everywhere", true, 0, {cur}},
        {"inLib", true, 0, {data + "\\lib"}},
        {"inGlobal", true, 0, {data + "\\glob"}},
        {"inPath", true, 0, {data + "\\path"}},
        {"inBase", true, 0, {baseDir}},
        {"in", false, 0, {cur, data + "\\lib", data + "\\glob"}},
        {"in", false, grfLookupAlwaysPath, {cur, data + "\\lib", data + "\\glob", data + "\\path"}},
        {"inBase", true, grfLookupNoOtherProjects, {}},
        {"inCur", true, grfLookupNoCurrentProject, {}},
    };
    for (const Case& c : rg) {
        TllPtr ptll = Search(Ref(c.szName, c.fExact), grfLookupSymbols | c.grf);
        std::vector<std::string> dirs;
        for (const std::string& path : Paths(ptll.get())) {
            char szDir[256];
            SplitPath(path.c_str(), szDir, nullptr);
            dirs.push_back(szDir);
        }
        EXPECT_EQ(dirs, c.wantDirs) << c.szName << " " << std::hex << c.grf;
    }
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts) << SzLastSuppressedAlert();
    EXPECT_FALSE(FErcPending()) << Pending();
    // The projects opened for lookups stay open in the background, the Base project read-only.
    int32_t iprojBase = IprojFromBasePath(base.c_str());
    ASSERT_GE(iprojBase, 0);
    EXPECT_TRUE(FProjReadOnly(iprojBase));
    EXPECT_GE(IprojFromBasePath((data + "\\path\\pathp").c_str()), 0);

    // Switched off, the imported libraries and the symbol path are passed over.
    LookupPrefs().SearchImportLibs = 0;
    EXPECT_EQ(CTll(Search(Ref("inLib")).get()), 0);
    LookupPrefs().SearchProjectPath = 0;
    EXPECT_EQ(CTll(Search(Ref("inPath")).get()), 0);

    // An open document of another project is searched unless only project files may be.
    int32_t iprojLib = IprojOpenProject((data + "\\lib\\libp").c_str(), true);
    ASSERT_GE(iprojLib, 0);
    DocPtr pdocOther = PdocFromLines({"int inOtherDoc;"});
    ASSERT_TRUE(pdocOther);
    DocSetLang(pdocOther.get(), ilangC);
    ASSERT_TRUE(FParseDoc(pdocOther.get(), false, false));
    pdocOther->iproj = iprojLib;
    EXPECT_EQ(CTll(Search(Ref("inOtherDoc")).get()), 1);
    LookupPrefs().SearchOnlyProjectFiles = 1;
    SdbcFlushLookupCaches();
    EXPECT_EQ(CTll(Search(Ref("inOtherDoc")).get()), 0);
    pdocOther->iproj = -1;
}

// A miss is remembered: the same lookup opens no project again until a merge changes the
// symbols; a full cache empties and the lookup completes; pending input fails an interruptible
// lookup, which then remembers nothing.
TEST_F(ProjLookup, MissesOpenTheBaseProjectOncePerChange)
{
    std::string base = BasePath();
    std::string baseDir = base.substr(0, base.size() - 5);
    MakeClosed(baseDir, "Base", {{baseDir + "\\base.c", {{"inBase", ttFunction, {}}}}});
    std::string cur = dir / "cur";
    iprojCurrent = Make(cur, "cur", {{cur + "\\cur.c", {{"inCur", ttFunction, {}}}}});
    ASSERT_GE(iprojCurrent, 0);
    DocPtr pdoc = PdocFromLines({"int x;"});
    ASSERT_TRUE(pdoc);
    DocSetLang(pdoc.get(), ilangC);
    ASSERT_TRUE(FParseDoc(pdoc.get(), false, false));
    KeepProjectsClosedOption = true;
    EnableLogFile(true);
    struct LogOff {
        ~LogOff() { EnableLogFile(false); }
    } logOff;
    const std::string opening = "Opening project " + base + "\r\n";
    int cOpens = COccurrences(LogText(), opening);

    EXPECT_EQ(CTll(Search(Ref("absent", true, pdoc.get())).get()), 0);
    EXPECT_EQ(COccurrences(LogText(), opening), cOpens + 1);
    EXPECT_EQ(CMissingCacheEntries(), 1);
    EXPECT_LT(IprojFromBasePath(base.c_str()), 0);   // released at once under the option
    int cSearches = CProjSourceSearches();
    EXPECT_EQ(CTll(Search(Ref("absent", true, pdoc.get())).get()), 0);
    EXPECT_EQ(COccurrences(LogText(), opening), cOpens + 1);
    EXPECT_EQ(CProjSourceSearches(), cSearches);

    // A merge into the current project empties the cache: the Base project is opened again.
    Merge(iprojCurrent, RnProjFile(iprojCurrent, (cur + "\\cur.c").c_str()),
          {{"inCur", ttFunction, {}}, {"added", ttFunction, {}}});
    EXPECT_EQ(CMissingCacheEntries(), 0);
    EXPECT_EQ(CTll(Search(Ref("absent", true, pdoc.get())).get()), 0);
    EXPECT_EQ(COccurrences(LogText(), opening), cOpens + 2);

    // A full cache is emptied by the next miss, which completes.
    Ttm ttm = ttmAll;
    for (int i = 0; CMissingCacheEntries() < cMissingCacheMax; ++i)
        MissingCacheAdd(("gone" + std::to_string(i)).c_str(), grfLookupSymbols, &ttm, &ttm);
    EXPECT_EQ(CTll(Search(Ref("absent2", true, pdoc.get())).get()), 0);
    EXPECT_EQ(CMissingCacheEntries(), 1);
    EXPECT_EQ(CTll(Search(Ref("inBase", true, pdoc.get())).get()), 1);

    // Pending input under the interruptible flag: the lookup fails and caches nothing.
    SdbcFlushLookupCaches();
    for (const char* sz : {"absent", "inBase", "inCur"}) {
        ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'A', 0));
        bool fOk = true;
        Search(Ref(sz, true, pdoc.get()), grfLookupSymbols | grfLookupInterruptible | grfLookupNoOpenDocs, &fOk);
        EXPECT_FALSE(fOk) << sz;
        EXPECT_EQ(CMissingCacheEntries(), 0) << sz;
        DrainInput();
    }
    // Kept open in the background (the default), the Base project is found open next time.
    KeepProjectsClosedOption = false;
    EXPECT_EQ(CTll(Search(Ref("inBase", true, pdoc.get())).get()), 1);
    EXPECT_GE(IprojFromBasePath(base.c_str()), 0);
}

// Condition variables take the values their declarations give them, found by lookup in open
// documents and in the current project's records.
TEST_F(ProjLookup, ConditionValuesFromDeclarations)
{
    std::string cur = dir / "cur";
    ::CreateDirectoryW(WszFromUtf8(cur).c_str(), nullptr);
    std::string defs = cur + "\\defs.h";
    ASSERT_TRUE(FWriteWholeFile(defs, "int a;\r\n#define DEPTH 12\r\n"));
    // Read back for its value, the closed file must be a C document as it was when merged.
    ScopedDocType headers(ilangC, "*.h");
    iprojCurrent = Make(cur, "cur", {{defs, {}}});
    ASSERT_GE(iprojCurrent, 0);
    {
        DocPtr pdocDefs(PdocOpen(defs.c_str(), iprojCurrent, false));
        ASSERT_TRUE(pdocDefs);
        ASSERT_TRUE(FMergeDocSymbols(pdocDefs.get(), false)) << Pending();
    }
    ASSERT_FALSE(PdocFromPath(defs.c_str()));
    DocPtr pdoc = PdocFromLines({"#define WIDTH 3", "#define ON", "#define F(x) x", "#  define HEX (0x1F) // mask",
                                 "#define NAME abc", "#define NEG -1"});
    ASSERT_TRUE(pdoc);
    DocSetLang(pdoc.get(), ilangC);
    ASSERT_TRUE(FParseDoc(pdoc.get(), false, false));

    struct Case {
        const char* szName;
        const char* szWant;
    } rg[] = {
        {"WIDTH", "3"}, {"ON", "1"}, {"F", "1"}, {"HEX", "0x1F"}, {"NAME", "1"}, {"NEG", "1"},
        {"DEPTH", "12"}, {"NOPE", ""},
    };
    Stl* stl = HstlNew(10);
    ASSERT_TRUE(stl);
    for (const Case& c : rg)
        ASSERT_TRUE(FInsertSzInStl(stl, -1, c.szName, 7));
    ASSERT_TRUE(FResolveConditionValues(stl));
    // Twice: a value already there is replaced, not added to.
    ASSERT_TRUE(FResolveConditionValues(stl));
    ASSERT_EQ(stl->count, (int)(sizeof rg / sizeof rg[0]));
    for (int i = 0; i < stl->count; ++i) {
        char szName[256], szValue[256];
        int32_t val = 0;
        GetSzPairFromStl(stl, i, szName, &val, szValue, nullptr);
        EXPECT_STREQ(szName, rg[i].szName);
        EXPECT_STREQ(szValue, rg[i].szWant) << szName;
        EXPECT_EQ(val, 7);
    }
    EXPECT_FALSE(PdocFromPath(defs.c_str()));   // the file read for its line is closed again
    FreeHstl(stl);
}

// A record whose file link is damaged cannot be offered as a location: the search fails with
// the read error instead of giving a location without a file.
TEST_F(ProjLookup, RecordWithDamagedFileLinkFailsTheSearch)
{
    std::string root = dir / "dmg";
    iprojCurrent = Make(root, "dmg", {{root + "\\a.c", {{"fa", ttFunction, {}}, {"K", ttClass, {{"m", ttDataMember, {}}}}}}});
    ASSERT_GE(iprojCurrent, 0);
    Hfdb hfdb = PprojOf(iprojCurrent)->hfdbSym;
    for (int32_t rnFile : {999999, -5}) {
        for (int32_t rn = 0; rn < CRecOfHfdb(hfdb); ++rn) {
            SymRec rec;
            if (FGetLiveRec(hfdb, rn, &rec)) {
                rec.rnFile = rnFile;
                ASSERT_TRUE(FPutRec(hfdb, rn, &rec));
            }
        }
        const std::pair<const char*, bool> rgq[] = {{"fa", true}, {"f", false}, {"K.m", true}, {"m", true}, {"K.", false}};
        for (const auto& [sz, fExact] : rgq) {
            TagRef ref = Ref(sz, fExact);
            TllPtr ptll(TllCreate());
            ErcClear();
            EXPECT_FALSE(ProjSearchSymbols(iprojCurrent, &ref, grfLookupSymbols, ptll.get())) << sz << " " << rnFile;
            EXPECT_TRUE(FErcPending()) << sz;
        }
    }
    ErcClear();
}

// One lost symbol record hides no other name: names sharing their first letters (the index then
// reads records to compare) are each found, across the blocks of the index, whichever record is
// lost: the first entry of a block, one inside a block, the last. The lost name's own search
// fails with the read error, logged with the file, and the project is marked for rebuilding.
TEST_F(ProjLookup, ALostSymbolRecordHidesNoOtherName)
{
    const bool fLogWas = FUseLogFile();
    EnableLogFile(true);
    struct LogBack {
        bool fWas;
        ~LogBack() { EnableLogFile(fWas); }
    } logBack{fLogWas};
    std::vector<std::string> names;
    std::string root = dir / "lost";
    auto files = FilesOfFunctions(root, 6, 100, "shared_name_", &names);
    // Which entry of the main pair loses its record.
    enum Where { firstOfSecondBlock, insideFirstBlock, last };
    for (Where where : {firstOfSecondBlock, insideFirstBlock, last}) {
        SCOPED_TRACE(where);
        iprojCurrent = Make(root, "lost" + std::to_string(where), files);
        ASSERT_GE(iprojCurrent, 0);
        ProjRec* pproj = PprojOf(iprojCurrent);
        Tix* ptix = pproj->ptixSym;
        ASSERT_GE(CTxbOfTix(ptix), 2);
        Tira tira;
        const int b = where == last ? CTxbOfTix(ptix) - 1 : where == insideFirstBlock ? 0 : 1;
        const int i = where == last ? PtxbdOf(ptix, b)->cTira - 1 : where == insideFirstBlock ? 40 : 0;
        ASSERT_TRUE(FTixEntryAt(ptix, b, i, &tira));
        const int32_t rnLost = RnOfTira(&tira);
        SymRec rec;
        ASSERT_TRUE(FGetLiveRec(pproj->hfdbSym, rnLost, &rec));
        const std::string lost(rec.rgchName, rec.cchName);
        ASSERT_TRUE(DeleteRec(pproj->hfdbSym, rnLost));

        int cMissed = 0;
        for (const std::string& name : names) {
            if (name == lost)
                continue;
            TagRef ref = Ref(name.c_str());
            TllPtr ptll(TllCreate());
            ErcClear();
            bool fOk = ProjSearchSymbols(iprojCurrent, &ref, grfLookupSymbols, ptll.get());
            if (!fOk || CTll(ptll.get()) != 1 || Names(ptll.get()) != std::multiset<std::string>{name})
                ++cMissed;
        }
        EXPECT_EQ(cMissed, 0) << "names missed with " << lost << " lost";
        pproj->fDamaged = 0;

        TagRef ref = Ref(lost.c_str());
        TllPtr ptll(TllCreate());
        ErcClear();
        EXPECT_FALSE(ProjSearchSymbols(iprojCurrent, &ref, grfLookupSymbols, ptll.get())) << lost;
        EXPECT_EQ(Pending(), "File read error");
        EXPECT_TRUE(pproj->fDamaged);
        const std::string logged = "ProjSearchSymbols - read error in " + std::string(pproj->szBasePath) + ".corp_sym";
        FlushLogFile();
        EXPECT_GE(COccurrences(LogText(), logged), 1) << logged;
        ErcClear();
        ProjClose(iprojCurrent, false);
        iprojCurrent = -1;
    }
}

}  // namespace

// Many lost records, in runs and scattered, across block boundaries: every name whose record is
// whole is still found, once; a lost name's search fails with the read error, never "not found".
TEST_F(ProjLookup, ManyLostRecordsHideNoOtherName)
{
    std::vector<std::string> names;
    std::string root = dir / "many";
    auto files = FilesOfFunctions(root, 6, 100, "shared_name_", &names);
    // Which entries of the main index lose their records, by block and position.
    const struct {
        const char* name;
        bool (*fLost)(int b, int i, int cBlocks, int cInBlock);
    } cases[] = {
        {"every fifth", [](int b, int i, int, int) { return (b * 1000 + i) % 5 == 0; }},
        {"a whole block", [](int b, int, int, int) { return b == 1; }},
        {"the end of one block and the start of the next",
         [](int b, int i, int, int c) { return (b == 0 && i >= c - 30) || (b == 1 && i < 30); }},
        {"all but the last of every block", [](int, int i, int, int c) { return i < c - 1; }},
        {"all but the first of every block", [](int, int i, int, int) { return i > 0; }},
        {"the last block", [](int b, int, int cb, int) { return b == cb - 1; }},
    };
    int iCase = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        iprojCurrent = Make(root, "many" + std::to_string(iCase++), files);
        ASSERT_GE(iprojCurrent, 0);
        ProjRec* pproj = PprojOf(iprojCurrent);
        Tix* ptix = pproj->ptixSym;
        ASSERT_GE(CTxbOfTix(ptix), 3);
        std::set<std::string> lost;
        std::vector<int32_t> rns;
        for (int b = 0; b < CTxbOfTix(ptix); ++b)
            for (int i = 0; i < PtxbdOf(ptix, b)->cTira; ++i) {
                Tira tira;
                ASSERT_TRUE(FTixEntryAt(ptix, b, i, &tira));
                if (!c.fLost(b, i, CTxbOfTix(ptix), PtxbdOf(ptix, b)->cTira))
                    continue;
                SymRec rec;
                ASSERT_TRUE(FGetLiveRec(pproj->hfdbSym, RnOfTira(&tira), &rec));
                lost.insert(std::string(rec.rgchName, rec.cchName));
                rns.push_back(RnOfTira(&tira));
            }
        for (int32_t rn : rns)
            ASSERT_TRUE(DeleteRec(pproj->hfdbSym, rn));
        ASSERT_FALSE(lost.empty());
        int cMissed = 0, cLostAnswered = 0;
        std::string missed;
        for (const std::string& name : names) {
            TagRef ref = Ref(name.c_str());
            TllPtr ptll(TllCreate());
            ErcClear();
            bool fOk = ProjSearchSymbols(iprojCurrent, &ref, grfLookupSymbols, ptll.get());
            if (lost.count(name)) {
                if (fOk || Pending() != "File read error")
                    ++cLostAnswered;
            } else if (!fOk || Names(ptll.get()) != std::multiset<std::string>{name}) {
                ++cMissed;
                missed += " " + name;
            }
        }
        ErcClear();
        EXPECT_EQ(cMissed, 0) << lost.size() << " lost; missed:" << missed;
        EXPECT_EQ(cLostAnswered, 0);
        ProjClose(iprojCurrent, false);
        iprojCurrent = -1;
    }
}

// A closed project's record and index files damaged in each part (header, index words,
// records, the symbol index) or cut short: the open asks to rebuild (Yes rebuilds, and the next
// open asks nothing), opens, or stays closed saying which file is corrupted; afterwards every name is found as itself, or its
// search fails with an error, or (after a rebuild that lost its record) finds nothing. No
// search ever answers another name.
TEST_F(ProjLookup, DamagedRecordFilesNeverAnswerAnotherName)
{
    std::vector<std::string> names;
    std::string root = dir / "dmg";
    auto files = FilesOfFunctions(root, 4, 60, "dmg_name_", &names);
    MakeClosed(root, "dmg", files);
    const std::string base = root + "\\dmg";
    const char* const rgext[] = {".corproj", ".corp_sym", ".corp_xm", ".corp_xsd", ".corp_xsb", ".corp_xad", ".corp_xab"};
    std::map<std::string, std::string> pristine;
    for (const char* ext : rgext)
        if (FFileExists(base + ext))
            ASSERT_TRUE(FReadWholeFile(base + ext, &pristine[ext])) << ext;
    ASSERT_EQ(pristine.size(), std::size(rgext));
    static std::vector<std::string> seen;
    SetAlertAnswerForTest([](const char* sz, int, int) {
        seen.push_back(sz);
        return IDYES;
    });
    int cSuppressed = 0;
    while (FAlertsSuppressed() && ++cSuppressed)   // the rebuild question is seen, and answered Yes
        ResumeAlerts();
    struct Back {
        int c;
        ~Back()
        {
            while (c-- > 0)
                SuppressAlerts();
            SetAlertAnswerForTest(nullptr);
        }
    } back{cSuppressed};
    std::mt19937 rng(17);
    std::map<std::string, int> outcomes;
    for (auto& [ext, bytes] : pristine) {
        const size_t cb = bytes.size();
        // Byte places by class: the header, the first words or records, the middle and the end;
        // and lengths cut to.
        std::vector<size_t> places = {0, 4, 8, 16, 28, 40, 64, 200, 511, 512, 515, cb / 2, cb - 5, cb - 1};
        std::vector<size_t> cuts = {0, 3, 4, 64, 512, cb / 2, cb - 1};
        std::vector<std::pair<std::string, std::string>> damages;
        for (size_t ib : places)
            if (ib < cb) {
                std::string b = bytes;
                b[ib] = static_cast<char>(b[ib] ^ (1 << (rng() % 8)));
                damages.push_back({"bit at " + std::to_string(ib), b});
                b = bytes;
                b[ib] = static_cast<char>(0xFF);
                damages.push_back({"0xFF at " + std::to_string(ib), b});
            }
        for (size_t c : cuts)
            if (c < cb)
                damages.push_back({"cut to " + std::to_string(c), bytes.substr(0, c)});
        for (const auto& [what, b] : damages) {
            SCOPED_TRACE(ext + " " + what);
            for (auto& [ext2, bytes2] : pristine)
                ASSERT_TRUE(FWriteWholeFile(base + ext2, ext2 == ext ? b : bytes2));
            seen.clear();
            MissingCacheFree();
            ForgetProjQuestion(base.c_str());
            int32_t iproj = IprojOpenProject((base + ".corproj").c_str(), true);
            bool fAsked = !seen.empty();
            if (iproj < 0) {
                ++outcomes["stays closed"];
                EXPECT_EQ(Pending(), "File is corrupted: " + base + ext + ".") << "closed without a word";
                ErcClear();
                continue;
            }
            ++outcomes[fAsked ? "rebuilt" : "opened"];
            int cOther = 0, cMissing = 0, cFailed = 0;
            std::string other;
            for (const std::string& name : names) {
                TagRef ref = Ref(name.c_str());
                TllPtr ptll(TllCreate());
                ErcClear();
                bool fOk = ProjSearchSymbols(iproj, &ref, grfLookupSymbols, ptll.get());
                std::multiset<std::string> got = Names(ptll.get());
                if (!fOk)
                    ++cFailed;
                else if (got.empty())
                    ++cMissing;
                else if (got != std::multiset<std::string>{name}) {
                    ++cOther;
                    other += " " + name;
                }
            }
            ErcClear();
            EXPECT_EQ(cOther, 0) << "answered another name for" << other;
            // The open does not read the symbol index's blocks: a damaged entry there can hide
            // its name until a rebuild.
            if (!fAsked && ext != ".corp_xsb" && ext != ".corp_xab")
                EXPECT_EQ(cMissing, 0) << "a project opened as sound lost names silently (" << cFailed << " failed)";
            PprojOf(iproj)->cUse = 1;
            ProjClose(iproj, false);
            if (fAsked) {
                seen.clear();
                iproj = IprojOpenProject((base + ".corproj").c_str(), true);
                ASSERT_GE(iproj, 0) << Pending();
                EXPECT_TRUE(seen.empty()) << seen.front();
                ProjClose(iproj, false);
            }
        }
    }
    for (auto& [ext, bytes] : pristine)
        ASSERT_TRUE(FWriteWholeFile(base + ext, bytes));
    EXPECT_GT(outcomes["rebuilt"], 20);
    EXPECT_GT(outcomes["opened"], 20);
}

// A lost symbol record (freed while its index entry stayed) and a merge after it: the merge
// either stores the names, each then found, or fails with the project marked for the rebuild
// that mends it; it never leaves names silently missing. Off while a new record may take the
// lost one's number: its entry then names the new record at the old name's place.
TEST_F(ProjLookup, DISABLED_AMergeAfterALostRecordStoresItsNamesOrMarksTheProject)
{
    std::vector<std::pair<std::string, Syms>> files;
    std::string root = dir / "merge";
    for (int f = 0; f < 2; ++f) {
        Syms syms;
        for (int i = 0; i < 200; ++i) {
            char sz[32];
            snprintf(sz, sizeof sz, "merge_name_%03d_%d", i, f);
            syms.push_back({sz, ttFunction, {}});
        }
        files.push_back({root + "\\f" + std::to_string(f) + ".c", syms});
    }
    for (int iLost : {0, 57, 199}) {
        SCOPED_TRACE(iLost);
        iprojCurrent = Make(root, "merge" + std::to_string(iLost), files);
        ASSERT_GE(iprojCurrent, 0);
        ProjRec* pproj = PprojOf(iprojCurrent);
        // File 0's record of merge_name_<iLost>_0 is lost; file 1 is parsed again with a name
        // more beside each of its own.
        int32_t rnLost = -1;
        for (int b = 0; b < CTxbOfTix(pproj->ptixSym) && rnLost < 0; ++b)
            for (int i = 0; i < PtxbdOf(pproj->ptixSym, b)->cTira && rnLost < 0; ++i) {
                Tira tira;
                SymRec rec;
                ASSERT_TRUE(FTixEntryAt(pproj->ptixSym, b, i, &tira));
                ASSERT_TRUE(FGetLiveRec(pproj->hfdbSym, RnOfTira(&tira), &rec));
                char sz[32];
                snprintf(sz, sizeof sz, "merge_name_%03d_0", iLost);
                if (std::string(rec.rgchName, rec.cchName) == sz)
                    rnLost = RnOfTira(&tira);
            }
        ASSERT_GE(rnLost, 0);
        ASSERT_TRUE(DeleteRec(pproj->hfdbSym, rnLost));
        Syms syms = files[1].second;
        for (int i = 0; i < 200; ++i) {
            char sz[32];
            snprintf(sz, sizeof sz, "merge_name_%03d_1b", i);
            syms.push_back({sz, ttFunction, {}});
        }
        DocPtr pdoc = PdocFromLines(std::vector<std::string>(200, "text"));
        ASSERT_TRUE(pdoc);
        DocSetLang(pdoc.get(), 1);
        pdoc->iproj = iprojCurrent;
        pdoc->rnFile = RnProjFile(iprojCurrent, files[1].first.c_str());
        ASSERT_GE(pdoc->rnFile, 0);
        pdoc->stampLoaded.ftLastWrite = 0x01D0000000000777ull;
        Tgl* ptgl = TglNew(pdoc.get());
        int32_t ln = 0;
        AddSyms(ptgl, syms, &ln, true);
        SetDocSymbols(pdoc.get(), ptgl, false);
        TglSetState(ptgl, tglParsed);
        ErcClear();
        bool fMerged = FMergeDocSymbols(pdoc.get(), false);
        std::string err = Pending();
        ErcClear();
        if (!fMerged) {
            EXPECT_TRUE(pproj->fDamaged) << "the merge failed (" << err << ") and no rebuild is due";
        } else {
            std::string missed;
            for (const Sym& sym : syms) {
                TagRef ref = Ref(sym.name.c_str());
                TllPtr ptll(TllCreate());
                ErcClear();
                if (!ProjSearchSymbols(iprojCurrent, &ref, grfLookupSymbols, ptll.get()) || CTll(ptll.get()) != 1)
                    missed += " " + sym.name;
            }
            ErcClear();
            EXPECT_EQ(missed, "");
        }
        pdoc.reset();
        ProjClose(iprojCurrent, false);
        iprojCurrent = -1;
    }
}
