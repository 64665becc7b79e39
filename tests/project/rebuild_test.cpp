// rebuild_test.cpp: rebuilding a project's chains and indexes from its record files, the
// re-index swap, the rebuild modes that make the file list again, and renames onto an existing
// project.
#include "hangguard.h"
#include "projtest.h"
#include "project/projdb.h"
#include "project/projrebuild.h"
#include "project/projset.h"
#include "project/projfile.h"
#include "doc/docload.h"
#include "lang/langman.h"
#include "shell/config.h"
#include "shell/idle.h"
#include "symbols/tag.h"
#include "symbols/tira.h"
#include "symbols/tix.h"
#include "toolbox/dlgalert.h"
#include "toolbox/file.h"
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>
#include "doctypes.h"

namespace {

// The records every case starts from: file a.c has f1 (with child c1) and f2, file b.c has g1.
constexpr int32_t rnF1 = 0, rnF2 = 1, rnC1 = 2, rnG1 = 3;
constexpr uint64_t ftSome = 0x01D0000000001234ull;

class Rebuild : public ProjSetTest {
protected:
    void SetUp() override
    {
        ProjSetTest::SetUp();
        answerYesNo = IDYES;
        SetReindexRenameFailureForTest(-1);
    }
    void TearDown() override
    {
        SetReindexRenameFailureForTest(-1);
        SetTixLoadBoundForTest(-1);
        ProjSetTest::TearDown();
    }

public:
    int32_t Create(const std::string& name)
    {
        return IprojCreateProjectEx(name.c_str(), data.c_str(), data.c_str(), true, false, true, false);
    }
    static SymRec Sym(const char* name, int32_t rnFile, int32_t rnNext, int32_t rnParent, int32_t rnChild)
    {
        SymRec rec = {};
        rec.cchName = (uint8_t)strlen(name);
        memcpy(rec.rgchName, name, rec.cchName);
        rec.typeWord = 3;
        rec.rnFile = rnFile;
        rec.rnNext = rnNext;
        rec.rnParent = rnParent;
        rec.rnFirstChild = rnChild;
        return rec;
    }
    // An open project of a.c and b.c (records only, in the source root "data") with the records
    // above; its index pairs are left empty.
    int32_t MakeOpen(const std::string& name)
    {
        int32_t iproj = Create(name);
        EXPECT_GE(iproj, 0) << Pending();
        if (iproj < 0)
            return -1;
        int32_t rnA = AddFile(iproj, "a.c"), rnB = AddFile(iproj, "b.c");
        EXPECT_EQ(rnA, 0);
        EXPECT_EQ(rnB, 1);
        Hfdb hfdb = PprojOf(iproj)->hfdbSym;
        SymRec rgrec[] = {Sym("f1", rnA, rnF2, rnChainEnd, rnC1), Sym("f2", rnA, rnChainEnd, rnChainEnd, rnChainEnd),
                          Sym("c1", rnA, rnChainEnd, rnF1, rnChainEnd), Sym("g1", rnB, rnChainEnd, rnChainEnd, rnChainEnd)};
        for (SymRec& rec : rgrec)
            RnAddRec(hfdb, &rec);
        SetFirstSym(iproj, rnA, rnF1);
        SetFirstSym(iproj, rnB, rnG1);
        for (int32_t pos = 0; pos < 2; ++pos)
            SetProjFileFlagsAt(iproj, pos, 0, 0, 0);
        return iproj;
    }
    void MakeClosed(const std::string& name)
    {
        int32_t iproj = MakeOpen(name);
        ASSERT_GE(iproj, 0);
        ProjClose(iproj, false);
        ASSERT_FALSE(PprojOf(iproj));
    }
    int32_t AddFile(int32_t iproj, const std::string& rel)
    {
        FileRec rec;
        InitFileRec(&rec);
        snprintf(rec.szPath, 256, "%s", rel.c_str());
        rec.ftWrite = ftSome;
        return RnAddFileRec(iproj, &rec, -1);
    }
    void SetFirstSym(int32_t iproj, int32_t rnFile, int32_t rn)
    {
        FileRec rec;
        ASSERT_TRUE(FReadFileRec(iproj, rnFile, &rec));
        rec.rnFirstSym = rn;
        ASSERT_TRUE(FWriteFileRec(iproj, rnFile, &rec));
    }
    // Changes one record of a closed project's ".corp_sym" and leaves its dirty flag as asked.
    void EditSym(const std::string& name, int32_t rn, std::function<void(SymRec*)> f)
    {
        Hfdb hfdb = HfdbOpen((Base(name) + ".corp_sym").c_str(), magicSymbolRecs, false, sizeof(SymRec), false);
        ASSERT_TRUE(hfdb);
        SymRec rec;
        ASSERT_TRUE(FGetLiveRec(hfdb, rn, &rec));
        f(&rec);
        ASSERT_TRUE(FPutRec(hfdb, rn, &rec));
        ASSERT_TRUE(FCommitHfdb(hfdb));
        CloseHfdb(hfdb);
    }
    void Poke(const std::string& path, uint32_t off, uint32_t w)
    {
        std::string bytes;
        ASSERT_TRUE(FReadWholeFile(path, &bytes)) << path;
        ASSERT_LE(off + 4, bytes.size()) << path;
        memcpy(&bytes[off], &w, 4);
        ASSERT_TRUE(FWriteWholeFile(path, bytes));
    }

    // What a rebuilt project holds, file by file (relative path): the chain's names, head first.
    std::map<std::string, std::vector<std::string>> Chains(int32_t iproj)
    {
        std::map<std::string, std::vector<std::string>> chains;
        ProjRec* pproj = PprojOf(iproj);
        for (int32_t pos = 0; pos < pproj->cFiles; ++pos) {
            FileRec rec;
            int32_t rnFile = RnFileOfProjPos(iproj, pos);
            EXPECT_TRUE(FReadFileRec(iproj, rnFile, &rec));
            std::vector<std::string>& names = chains[rec.szPath];
            SymRec sym;
            for (int32_t rn = rec.rnFirstSym; rn != rnChainEnd && names.size() < 20; rn = sym.rnNext) {
                if (!FGetLiveRec(pproj->hfdbSym, rn, &sym)) {
                    names.push_back("<dead>");
                    break;
                }
                names.push_back(std::string(sym.rgchName, sym.cchName));
            }
        }
        return chains;
    }
    // Every live record's name, and whether any of them is nested or has children.
    std::multiset<std::string> LiveNames(int32_t iproj, bool* pfNested)
    {
        std::multiset<std::string> names;
        *pfNested = false;
        Hfdb hfdb = PprojOf(iproj)->hfdbSym;
        SymRec rec;
        for (int32_t rn = RnNextRec(hfdb, -1, &rec, nullptr); rn >= 0; rn = RnNextRec(hfdb, rn, &rec, nullptr)) {
            names.insert(std::string(rec.rgchName, rec.cchName));
            *pfNested = *pfNested || rec.rnParent != rnChainEnd || rec.rnFirstChild != rnChainEnd;
        }
        return names;
    }
    // The keys of a pair's main entries.
    static std::multiset<std::string> IndexKeys(Tix* ptix, Hfdb hfdbSym)
    {
        std::multiset<std::string> keys;
        if (!ptix)
            return {"<no pair>"};
        SymRecSource src;
        SymRecSourceOfHfdb(hfdbSym, &src);
        TixCursor cur = {0, 0};
        Tira tira;
        while (FTixNextEntry(ptix, &cur, &tira)) {
            if (GrfTiraKind(&tira) != 0)
                continue;
            char sz[256];
            TiraKeyText(&tira, &src, sz);
            keys.insert(sz);
        }
        return keys;
    }
    std::map<std::string, uint64_t> WriteTimes(int32_t iproj)
    {
        std::map<std::string, uint64_t> times;
        for (int32_t pos = 0; pos < PprojOf(iproj)->cFiles; ++pos) {
            FileRec rec;
            EXPECT_TRUE(FReadFileRec(iproj, RnFileOfProjPos(iproj, pos), &rec));
            times[rec.szPath] = rec.ftWrite;
        }
        return times;
    }
    std::vector<uint32_t> StaleBits(int32_t iproj)
    {
        std::vector<uint32_t> bits;
        for (int32_t pos = 0; pos < PprojOf(iproj)->cFiles; ++pos)
            bits.push_back(RgwFileIndex(PprojOf(iproj))[pos] & ~rnFileMask);
        return bits;
    }
    std::vector<std::string> FilesNamed(const std::string& prefix)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAW fd;
        HANDLE h = ::FindFirstFileW(WszFromUtf8(data + "\\" + prefix + "*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do
            names.push_back(Utf8FromWsz(fd.cFileName));
        while (::FindNextFileW(h, &fd));
        ::FindClose(h);
        return names;
    }
};

using Chain = std::map<std::string, std::vector<std::string>>;

}  // namespace

TEST(RebuildProgress, RangeGrowsWithTheSymbolsLogarithm)
{
    struct Case {
        int32_t f, s;
        int want;
    };
    const Case rgcase[] = {{10, 0, 20}, {10, 1, 26}, {10, 8, 84}, {0, 0, 0}, {0, 3, 18}, {3, 1024, 1024 * 15 + 6},
                           {0, 0x7FFFFFFF, 0x7FFFFFFF}};
    for (const Case& c : rgcase)
        EXPECT_EQ(CProgressRebuild(c.f, c.s), c.want) << c.f << ", " << c.s;
}

// An unclean end, with or without damage that the walks meet, asks to rebuild; Yes cuts every
// chain where it stops holding together, drops nested records, and the project opens sound.
TEST_F(Rebuild, DamagedProjectsAskAndYesRebuildsSoundChains)
{
    const std::string xm = ".corp_xm";
    auto dirty = [](Rebuild* pt, const std::string& n) { pt->Poke(pt->Base(n) + ".corp_sym", 28, 1); };
    struct Case {
        const char* what;
        std::function<void(Rebuild*, const std::string&)> damage;
        Chain chains;
        std::set<std::string> zeroed;   // files whose write time is zeroed
    };
    const Chain sound = {{"a.c", {"f1", "f2"}}, {"b.c", {"g1"}}};
    const Case rgcase[] = {
        {"dirty flag of a killed process", dirty, sound, {"a.c"}},
        {"record of another file",
         [dirty](Rebuild* pt, const std::string& n) {
             pt->EditSym(n, rnF2, [](SymRec* r) { r->rnFile = 1; });
             dirty(pt, n);
         },
         {{"a.c", {"f1"}}, {"b.c", {"g1"}}}, {"a.c", "b.c"}},
        {"next loop",
         [dirty](Rebuild* pt, const std::string& n) {
             pt->EditSym(n, rnF2, [](SymRec* r) { r->rnNext = rnF1; });
             dirty(pt, n);
         },
         sound, {"a.c"}},
        {"child naming its parent",
         [dirty](Rebuild* pt, const std::string& n) {
             pt->EditSym(n, rnC1, [](SymRec* r) { r->rnNext = rnF1; });
             dirty(pt, n);
         },
         sound, {"a.c"}},
        {"record out of shape",
         [dirty](Rebuild* pt, const std::string& n) {
             pt->EditSym(n, rnF2, [](SymRec* r) { r->lnFirst = -4; });
             dirty(pt, n);
         },
         {{"a.c", {"f1"}}, {"b.c", {"g1"}}}, {"a.c"}},
        {"short index",
         [xm](Rebuild* pt, const std::string& n) {
             std::string b, path = pt->Base(n) + xm;
             ASSERT_TRUE(FReadWholeFile(path, &b));
             ASSERT_TRUE(FWriteWholeFile(path, b.substr(0, 4)));
         },
         sound, {"a.c"}},
        {"word of a dead record",
         [xm](Rebuild* pt, const std::string& n) {
             pt->AddFreedFileRecord(n);
             pt->Poke(pt->Base(n) + xm, 4, 2);
         },
         sound, {"a.c"}},
        {"index words out of path order",
         [xm](Rebuild* pt, const std::string& n) {
             std::string b, path = pt->Base(n) + xm;
             ASSERT_TRUE(FReadWholeFile(path, &b));
             ASSERT_EQ(b.size(), 8u);
             ASSERT_TRUE(FWriteWholeFile(path, b.substr(4, 4) + b.substr(0, 4)));
         },
         sound, {"a.c"}},
        {"two live records of one file",
         [xm](Rebuild* pt, const std::string& n) {
             Hfdb hfdb = HfdbOpen((pt->Base(n) + ".corproj").c_str(), magicProjectFile, false, cbFileRec, false);
             ASSERT_TRUE(hfdb);
             FileRec rec;
             InitFileRec(&rec);
             snprintf(rec.szPath, 256, "%s", "a.c");
             uint8_t rgb[cbFileRec];
             EncodeFileRec(&rec, rgb);
             ASSERT_EQ(RnAddRec(hfdb, rgb), 2);
             ASSERT_TRUE(FCommitHfdb(hfdb));
             SetHfdbDirty(hfdb, false);
             CloseHfdb(hfdb);
             // Words 0, 2, 1: in order, each word live and named once.
             std::string b, path = pt->Base(n) + xm;
             ASSERT_TRUE(FReadWholeFile(path, &b));
             const uint32_t w2 = 2;
             ASSERT_TRUE(FWriteWholeFile(path, b.substr(0, 4) + std::string((const char*)&w2, 4) + b.substr(4, 4)));
         },
         sound, {"a.c"}},
        {"mutated index directory", [](Rebuild* pt, const std::string& n) { pt->Poke(pt->Base(n) + ".corp_xsd", 8, 77); },
         sound, {"a.c"}},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.what);
        HangGuard guard(c.what);
        std::string name = "d" + std::to_string(&c - rgcase);
        MakeClosed(name);
        c.damage(this, name);
        alertsSeen.clear();
        int32_t iproj = Open(name);
        ASSERT_GE(iproj, 0) << Pending();
        EXPECT_EQ(alertsSeen, (std::vector<std::string>{
                                  "Project: " + Base(name) + " is corrupted and needs rebuilding.  Do you want to rebuild it now?",
                                  "Project: " + Base(name) + " has been rebuilt."}));
        EXPECT_EQ(Chains(iproj), c.chains);
        bool fNested;
        std::multiset<std::string> live = LiveNames(iproj, &fNested);
        EXPECT_FALSE(fNested) << "nested records are gone, no record keeps a child";
        std::multiset<std::string> chained;
        for (auto& [file, names] : c.chains)
            chained.insert(names.begin(), names.end());
        EXPECT_EQ(live, chained) << "records no chain reaches are reclaimed";
        EXPECT_EQ(IndexKeys(PprojOf(iproj)->ptixSym, PprojOf(iproj)->hfdbSym), chained);
        for (auto& [file, ft] : WriteTimes(iproj))
            EXPECT_EQ(ft, c.zeroed.count(file) ? 0 : ftSome) << file;
        EXPECT_EQ(StaleBits(iproj), (std::vector<uint32_t>{grfFileNew, grfFileNew}));
        EXPECT_EQ(CRecOfHfdb(PprojOf(iproj)->hfdbProj), PprojOf(iproj)->cFiles) << "one record per file";
        for (const char* sz : {"a.c", "b.c"})
            EXPECT_GE(RnProjFile(iproj, (data + "\\" + sz).c_str()), 0) << sz;
        ProjClose(iproj, false);

        alertsSeen.clear();
        iproj = Open(name);
        ASSERT_GE(iproj, 0) << Pending();
        EXPECT_TRUE(alertsSeen.empty()) << "sound after the rebuild: " << alertsSeen.front();
        EXPECT_EQ(Chains(iproj), c.chains);
        ProjClose(iproj, false);
    }
}

// Every rebuild that succeeds starts the background synchronisation's period again: each mode,
// and the rebuild of a damaged project at its open.
TEST_F(Rebuild, EveryRebuildRestartsTheSyncTimer)
{
    static DWORD tickNow;
    tickNow = 5000;
    SetIdleClockForTest([]() -> DWORD { return tickNow; });
    struct ClockBack {
        ~ClockBack() { SetIdleClockForTest(nullptr); }
    } clockBack;
    for (int mode = -1; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        std::string name = "t" + std::to_string(mode + 1);
        IdleSyncRecord().tickScan = 7;
        tickNow += 1000;
        int32_t iproj;
        if (mode < 0) {
            MakeClosed(name);
            Poke(Base(name) + ".corp_sym", 28, 1);
            tickNow += 1000;
            iproj = Open(name);
            ASSERT_GE(iproj, 0) << Pending();
        } else {
            iproj = MakeOpen(name);
            ASSERT_GE(iproj, 0);
            tickNow += 1000;
            ASSERT_TRUE(FRebuildProjectMode(iproj, mode)) << Pending();
        }
        EXPECT_EQ(IdleSyncRecord().tickScan, tickNow);
        ProjClose(iproj, false);
    }
}

// The re-index makes both pairs from every live record under temporary names and swaps them in;
// a rename failing at any step of the swap leaves the old pairs in place and no temporary file.
TEST_F(Rebuild, ReindexSwapsInNewPairsAndAFailedRenamePutsTheOldOnesBack)
{
    int32_t iproj = MakeOpen("rx");
    ASSERT_GE(iproj, 0);
    ASSERT_TRUE(FFlushProject(iproj));
    ProjRec* pproj = PprojOf(iproj);
    ASSERT_EQ(pproj->ptixSym->cTira, 0) << "the records were written without index entries";
    for (int iStep = 0; iStep < 4; ++iStep) {
        SCOPED_TRACE(iStep);
        SetReindexRenameFailureForTest(iStep);
        EXPECT_FALSE(FReindexProjectSymbols(iproj));
        ASSERT_TRUE(pproj->ptixSym && pproj->ptixAux) << "the old pairs are open again";
        EXPECT_EQ(pproj->ptixSym->cTira, 0);
        EXPECT_EQ(pproj->ptixAux->cTira, 0);
        EXPECT_TRUE(FilesNamed("TF").empty()) << FilesNamed("TF").front();
        EXPECT_EQ(FilesNamed("rx.corp_xs").size() + FilesNamed("rx.corp_xa").size(), 4u) << "both files of both pairs";
        EXPECT_EQ(pproj->cRebuild, 0);
    }
    SetReindexRenameFailureForTest(-1);
    ASSERT_TRUE(FReindexProjectSymbols(iproj)) << Pending();
    const std::multiset<std::string> all = {"f1", "f1.c1", "f2", "g1"};
    EXPECT_EQ(IndexKeys(pproj->ptixSym, pproj->hfdbSym), all);
    EXPECT_GT(pproj->ptixAux->cTira, 0) << "member entries";
    EXPECT_TRUE(FilesNamed("TF").empty()) << FilesNamed("TF").front();

    // The renamed project's copy holds the new pairs; the old project still flushes and closes.
    ASSERT_TRUE(FRenameProject(iproj, (Base("moved") + ".corproj").c_str())) << Pending();
    ProjSetDirty(iproj, true);
    EXPECT_TRUE(FFlushProject(iproj));
    ProjClose(iproj, false);
    ASSERT_FALSE(PprojOf(iproj));
    alertsSeen.clear();
    iproj = Open("moved");
    ASSERT_GE(iproj, 0) << Pending();
    EXPECT_TRUE(alertsSeen.empty());
    EXPECT_EQ(IndexKeys(PprojOf(iproj)->ptixSym, PprojOf(iproj)->hfdbSym), all);
    ProjClose(iproj, false);
}

// Mode 1 on an open project with files: chains made again, nested records gone, every file stale.
TEST_F(Rebuild, ModeOneRechainsDropsNestedRecordsAndMarksEveryFile)
{
    int32_t iproj = MakeOpen("m1");
    ASSERT_GE(iproj, 0);
    alertsSeen.clear();
    ASSERT_TRUE(FRebuildProjectMode(iproj, 1)) << Pending();
    EXPECT_EQ(alertsSeen, (std::vector<std::string>{"Project: " + Base("m1") + " has been rebuilt."}));
    const Chain sound = {{"a.c", {"f1", "f2"}}, {"b.c", {"g1"}}};
    EXPECT_EQ(Chains(iproj), sound);
    bool fNested;
    EXPECT_EQ(LiveNames(iproj, &fNested), (std::multiset<std::string>{"f1", "f2", "g1"}));
    EXPECT_FALSE(fNested);
    EXPECT_EQ(IndexKeys(PprojOf(iproj)->ptixSym, PprojOf(iproj)->hfdbSym), (std::multiset<std::string>{"f1", "f2", "g1"}));
    EXPECT_EQ(StaleBits(iproj), (std::vector<uint32_t>{grfFileNew, grfFileNew}));
    EXPECT_EQ(WriteTimes(iproj), (std::map<std::string, uint64_t>{{"a.c", 0}, {"b.c", ftSome}}));
    EXPECT_EQ(PprojOf(iproj)->cRebuild, 0);
    EXPECT_FALSE(FRebuildProjectMode(iproj, 4));
    ProjClose(iproj, false);
    alertsSeen.clear();
    iproj = Open("m1");
    ASSERT_GE(iproj, 0) << Pending();
    EXPECT_TRUE(alertsSeen.empty());
    ProjClose(iproj, false);
}

// Mode 3 empties the project and fills it again: from its own file list (files gone from disk
// stay out), or from its master file list.
TEST_F(Rebuild, ModeThreeRefillsFromTheFileListOrTheMasterList)
{
    ::CreateDirectoryW(WszFromUtf8(data + "\\sub dir").c_str(), nullptr);
    for (const char* sz : {"a.c", "b.c", "sub dir\\c.c"})
        ASSERT_TRUE(FWriteWholeFile(data + "\\" + sz, "int x;\n"));
    ASSERT_TRUE(FWriteWholeFile(data + "\\list.txt", "; the files\n  a.c  \n\n\"sub dir\\c.c\"\r\n*.h\ngone.c\n"));
    struct Case {
        bool fMaster;
        std::set<std::string> files;
    };
    const Case rgcase[] = {{false, {"a.c", "b.c"}}, {true, {"a.c", "sub dir\\c.c"}}};
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.fMaster);
        std::string name = c.fMaster ? "master" : "own";
        int32_t iproj = MakeOpen(name);
        ASSERT_GE(iproj, 0);
        ASSERT_GE(AddFile(iproj, "gone.c"), 0);
        if (c.fMaster)
            SetProjMasterFileList(iproj, true, (data + "\\list.txt").c_str());
        ASSERT_TRUE(FRebuildProjectMode(iproj, 3)) << Pending();
        std::set<std::string> files;
        for (auto& [file, names] : Chains(iproj)) {
            files.insert(file);
            EXPECT_TRUE(names.empty()) << file;
        }
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(CRecOfHfdb(PprojOf(iproj)->hfdbSym), 0);
        EXPECT_EQ(CRecOfHfdb(PprojOf(iproj)->hfdbProj), (int32_t)c.files.size());
        EXPECT_EQ(StaleBits(iproj), std::vector<uint32_t>(c.files.size(), grfFileNew));
        EXPECT_EQ(PprojOf(iproj)->ptixSym->cTira, 0);
        ProjClose(iproj, false);
        alertsSeen.clear();
        iproj = Open(name);
        ASSERT_GE(iproj, 0) << Pending();
        EXPECT_TRUE(alertsSeen.empty());
        ProjClose(iproj, false);
    }
}

// A rename onto a closed project's base path is refused before anything is written.
TEST_F(Rebuild, RenameOntoAnExistingProjectIsRefused)
{
    MakeClosed("there");
    std::string before, sideBefore;
    ASSERT_TRUE(FReadWholeFile(Base("there") + ".corp_sym", &before));
    int32_t iproj = MakeOpen("here");
    ASSERT_GE(iproj, 0);
    ASSERT_TRUE(FWriteWholeFile(Base("here") + ".bookmarks.xml", "<b/>"));
    EXPECT_FALSE(FRenameProject(iproj, (Base("there") + ".corproj").c_str()));
    EXPECT_EQ(Pending(), "Cannot rename project " + Base("here") + ": a project named " + Base("there") +
                             " already exists.");
    std::string after;
    ASSERT_TRUE(FReadWholeFile(Base("there") + ".corp_sym", &after));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(FFileExists((Base("there") + ".bookmarks.xml").c_str()));
    ProjClose(iproj, false);
}

// Random damage to the record files of a project closed uncleanly: every open ends, and one that
// rebuilt leaves a project that opens again without a question, its indexes matching its records.
TEST_F(Rebuild, MutatedRecordFilesRebuildSoundOrStayClosed)
{
    MakeClosed("m");
    const char* const rgext[] = {".corproj", ".corp_sym"};
    std::map<std::string, std::string> pristine;
    for (const char* ext : rgext)
        ASSERT_TRUE(FReadWholeFile(Base("m") + ext, &pristine[ext]));
    std::mt19937 rng(103);
    int cHfdb = CHfdbOpen(), cRebuilt = 0;
    for (int iter = 0; iter < 60; ++iter) {
        SCOPED_TRACE(iter);
        HangGuard guard("mutation " + std::to_string(iter));
        for (auto& [ext, bytes] : pristine) {
            std::string b = bytes;
            if (ext == rgext[iter % 2] || iter % 7 == 0) {
                // Past the header: the records, where the walks go.
                for (int k = 0, c = 1 + (int)(rng() % 6); k < c && b.size() > 512; ++k)
                    b[512 + rng() % (b.size() - 512)] = (char)(rng() % 3 == 0 ? 0xFF : rng());
            }
            ASSERT_TRUE(FWriteWholeFile(Base("m") + ext, b));
        }
        Poke(Base("m") + ".corp_sym", 28, 1);
        int32_t iproj = Open("m");
        if (iproj >= 0) {
            ++cRebuilt;
            bool fNested;
            std::multiset<std::string> live = LiveNames(iproj, &fNested);
            EXPECT_FALSE(fNested);
            EXPECT_EQ(IndexKeys(PprojOf(iproj)->ptixSym, PprojOf(iproj)->hfdbSym), live);
            ProjClose(iproj, false);
            alertsSeen.clear();
            iproj = Open("m");
            ASSERT_GE(iproj, 0) << Pending();
            EXPECT_TRUE(alertsSeen.empty()) << alertsSeen.front();
            ProjClose(iproj, false);
        }
        EXPECT_EQ(CHfdbOpen(), cHfdb);
        for (int32_t i = 0; i < cProjSlots; ++i)
            ASSERT_FALSE(PprojOf(i));
        ForgetProjQuestion(Base("m").c_str());
        ErcClear();
    }
    EXPECT_GT(cRebuilt, 30) << "most damage is rebuilt";
}

// An allocation failing anywhere in a mode 1 rebuild either rebuilds or closes the project with
// nothing committed and nothing left open; the project can be rebuilt afterwards.
TEST_F(Rebuild, FailedAllocationsInARebuildCloseTheProject)
{
    MakeClosed("a");
    int cHfdb = CHfdbOpen(), cFailed = 0;
    for (int n = 0; n < 20000; n = n < 40 ? n + 1 : n + n / 8) {
        SCOPED_TRACE(n);
        alertsSeen.clear();
        int32_t iproj = Open("a");
        ASSERT_GE(iproj, 0) << Pending();
        SetHeapFailCountdown(n, 1000000);
        bool fOk = FRebuildProjectMode(iproj, 1);
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        if (fOk) {
            EXPECT_EQ(Chains(iproj), (Chain{{"a.c", {"f1", "f2"}}, {"b.c", {"g1"}}}));
            ProjClose(iproj, false);
            break;
        }
        ++cFailed;
        EXPECT_FALSE(PprojOf(iproj)) << "closed";
        EXPECT_EQ(alertsSeen.back(), "Project: " + Base("a") + " is no longer open.");
        EXPECT_EQ(CHfdbOpen(), cHfdb);
        ForgetProjQuestion(Base("a").c_str());
    }
    EXPECT_GT(cFailed, 5);
}

// A project from before the fragment change that keeps fragments asks to be rebuilt; Yes makes
// its file list again from the files still on disk, with new index pairs, synchronises it and
// stamps it current.
TEST_F(Rebuild, AnOldFragmentProjectIsRebuiltAtOpen)
{
    ASSERT_TRUE(FWriteWholeFile(data + "\\a.c", "int parsed(void) { return 0; }\n"));
    TestDocType rgdt[4];
    for (TestDocType& dt : rgdt)
        GetDocType(0, &dt);
    rgdt[3].ilang = 3;
    snprintf(rgdt[3].szFilter, sizeof rgdt[3].szFilter, "*.c");
    ASSERT_TRUE(FSetDocTypeTable(rgdt, 4));
    int32_t iproj = IprojCreateProjectEx("old", data.c_str(), data.c_str(), true, false, true, true);
    ASSERT_GE(iproj, 0) << Pending();
    ASSERT_GE(AddFile(iproj, "a.c"), 0);
    ASSERT_GE(AddFile(iproj, "gone.c"), 0);
    SymRec rec = Sym("f1", 0, rnChainEnd, rnChainEnd, rnChainEnd);
    ASSERT_EQ(RnAddRec(PprojOf(iproj)->hfdbSym, &rec), 0);
    SetFirstSym(iproj, 0, 0);
    ProjClose(iproj, false);
    Poke(Base("old") + ".corproj", 4, 0x04000040);
    alertsSeen.clear();
    iproj = Open("old");
    ASSERT_GE(iproj, 0) << Pending();
    ASSERT_EQ(alertsSeen.size(), 1u);
    EXPECT_EQ(alertsSeen[0], Base("old") + " project needs to be automatically rebuilt due to improvements.\n\nDo you "
                                           "want to do that now?");
    // Synchronised: parsed, merged and its words indexed.
    EXPECT_EQ(Chains(iproj), (Chain{{"a.c", {"parsed"}}}));
    ASSERT_EQ(StaleBits(iproj).size(), 1u);
    EXPECT_EQ(StaleBits(iproj)[0] & (grfFileSymStale | grfFileSearchStale), 0u);
    ASSERT_TRUE(PprojOf(iproj)->ptixSym && PprojOf(iproj)->ptixAux);
    ProjClose(iproj, false);
    alertsSeen.clear();
    iproj = Open("old");
    ASSERT_GE(iproj, 0) << Pending();
    EXPECT_TRUE(alertsSeen.empty()) << alertsSeen.front();
    ProjClose(iproj, false);
}

// A project of three files whose records repeat names across files, levels and instances, with
// leading underscores, case variants, short keys, names that split into fragments and local
// records: enough entries for many blocks of both pairs.
int32_t MakeWide(Rebuild* pt, const std::string& name)
{
    int32_t iproj = pt->Create(name);
    EXPECT_GE(iproj, 0);
    if (iproj < 0)
        return -1;
    PprojOf(iproj)->settings.IndexMembers = PprojOf(iproj)->settings.IndexFragments = true;
    static const char* const rgszName[] = {"f", "Get", "getFooBar", "get_foo_bar", "_init", "__init", "Init",
                                           "ab", "abcd", "abcde", "ReadBlockFile", "Foo", "foo", "x1", "a[b", "A{b",
                                           "\xC3\xA9t\xC3\xA9", "abcdefgh1", "ABCDEFGH2", "_abcdefgh0"};
    constexpr int cNames = sizeof rgszName / sizeof rgszName[0];
    std::vector<SymRec> recs;
    std::vector<int32_t> firsts;
    int n = 0;
    auto name_ = [&](int i) { return i % 5 == 0 ? std::string(rgszName[i % cNames]) + std::to_string(i % 37) : std::string(rgszName[i % cNames]); };
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(pt->AddFile(iproj, "w" + std::to_string(f) + ".c"), f);
        firsts.push_back((int32_t)recs.size());
        constexpr int cTops = 120, cKids = 4;
        for (int t = 0; t < cTops; ++t) {
            int32_t rnTop = (int32_t)recs.size();
            int32_t rnNextTop = t + 1 < cTops ? rnTop + 1 + 2 * cKids : rnChainEnd;
            recs.push_back(Rebuild::Sym(name_(n++).c_str(), f, rnNextTop, rnChainEnd, rnTop + 1));
            for (int k = 0; k < cKids; ++k) {
                int32_t rnKid = rnTop + 1 + 2 * k;
                recs.push_back(Rebuild::Sym(name_(n++).c_str(), f, k + 1 < cKids ? rnKid + 2 : rnChainEnd, rnTop,
                                            rnKid + 1));
                recs.push_back(Rebuild::Sym(name_(n++).c_str(), f, rnChainEnd, rnKid, rnChainEnd));
            }
        }
    }
    Hfdb hfdb = PprojOf(iproj)->hfdbSym;
    for (size_t i = 0; i < recs.size(); ++i) {
        SymRec& rec = recs[i];
        rec.typeWord |= (uint32_t)(i % 3) << 16;   // instances
        if (i % 11 == 0)
            rec.typeWord |= 1u << 26;   // local: no member or fragment entries
        rec.metrics[0] = (uint32_t)i;
        EXPECT_EQ(RnAddRec(hfdb, &rec), (int32_t)i);
    }
    for (int f = 0; f < 3; ++f) {
        pt->SetFirstSym(iproj, f, firsts[f]);
        SetProjFileFlagsAt(iproj, f, 0, 0, 0);
    }
    return iproj;
}

// Every entry of a pair, as its 16 bytes, in index order.
std::vector<std::string> Entries(Tix* ptix)
{
    std::vector<std::string> entries;
    TixCursor cur = {0, 0};
    Tira tira;
    while (ptix && FTixNextEntry(ptix, &cur, &tira))
        entries.emplace_back((const char*)&tira, sizeof tira);
    return entries;
}

// The most levels of a live record's address.
int MaxLevels(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    SymRecSource src;
    SymRecSourceOfHfdb(pproj->hfdbSym, &src);
    SymRec rec;
    int cMax = 0;
    for (int32_t rn = RnNextRec(pproj->hfdbSym, -1, &rec, nullptr); rn >= 0;
         rn = RnNextRec(pproj->hfdbSym, rn, &rec, nullptr)) {
        Sad sad;
        if (SadFromSymbolRecord(&rec, &src, &sad))
            cMax = std::max(cMax, (int)sad.cLevels);
    }
    return cMax;
}

// Every live record found under its address in the main pair, at its own entry; *pcFound counts them.
void FindEveryRecord(int32_t iproj, int* pcFound)
{
    ProjRec* pproj = PprojOf(iproj);
    SymRecSource src;
    SymRecSourceOfHfdb(pproj->hfdbSym, &src);
    SymRec rec;
    for (int32_t rn = RnNextRec(pproj->hfdbSym, -1, &rec, nullptr); rn >= 0;
         rn = RnNextRec(pproj->hfdbSym, rn, &rec, nullptr)) {
        Sad sad;
        ASSERT_TRUE(SadFromSymbolRecord(&rec, &src, &sad));
        int iBlock, iPos;
        Tira tira;
        ASSERT_EQ(TixFind(pproj->ptixSym, &src, &sad, rec.rnFile, rn, false, &iBlock, &iPos), 1) << sad.szName;
        ASSERT_TRUE(FTixEntryAt(pproj->ptixSym, iBlock, iPos, &tira));
        EXPECT_EQ(RnOfTira(&tira), rn) << sad.szName;
        ++*pcFound;
    }
}

// A bulk-loaded re-index and rebuild give the entries, in the order, that one insert per entry
// gives (ties between equal keys included), also when the load passes its memory bound midway;
// the project built that way opens again and finds every record under its address.
TEST_F(Rebuild, BulkLoadedIndexesHoldTheEntriesOneInsertPerEntryMakes)
{
    struct Way {
        const char* szWhat;
        int64_t cbBound;
    };
    const Way rgway[] = {{"one insert per entry", 0}, {"bulk load", -1}, {"bulk load past its bound", 8000}};
    for (int op = 0; op < 2; ++op) {
        SCOPED_TRACE(op == 0 ? "re-index" : "rebuild mode 1");
        std::vector<std::string> sym0, aux0;
        Chain chains0;
        for (const Way& way : rgway) {
            SCOPED_TRACE(way.szWhat);
            std::string name = std::string("bulk") + std::to_string(op) + std::to_string(&way - rgway);
            int32_t iproj = MakeWide(this, name);
            ASSERT_GE(iproj, 0);
            SetTixLoadBoundForTest(way.cbBound);
            ASSERT_TRUE(op == 0 ? FReindexProjectSymbols(iproj) : FRebuildProjectMode(iproj, 1)) << Pending();
            SetTixLoadBoundForTest(-1);
            ProjRec* pproj = PprojOf(iproj);
            std::vector<std::string> sym = Entries(pproj->ptixSym), aux = Entries(pproj->ptixAux);
            if (way.cbBound == 0) {
                sym0 = sym;
                aux0 = aux;
                chains0 = Chains(iproj);
                EXPECT_GT(CTxbOfTix(pproj->ptixSym), 1);
                if (op == 0)
                    EXPECT_GT(CTxbOfTix(pproj->ptixAux), 4);
            } else {
                EXPECT_EQ(sym, sym0);
                EXPECT_EQ(aux, aux0);
                EXPECT_EQ(Chains(iproj), chains0);
            }
            ProjClose(iproj, false);
            iproj = Open(name);
            ASSERT_GE(iproj, 0) << Pending();
            pproj = PprojOf(iproj);
            EXPECT_EQ(Entries(pproj->ptixSym), sym0);
            EXPECT_EQ(Entries(pproj->ptixAux), aux0);
            int cFound = 0;
            FindEveryRecord(iproj, &cFound);
            EXPECT_EQ(cFound, (int)sym0.size());
            ProjClose(iproj, false);
        }
    }
}

namespace {

// C++ sources whose symbols repeat names across files, classes and members, with leading
// underscores, case variants, short keys, repeated fragments and names that split into
// fragments: enough entries for many blocks of both pairs. fEdited drops every third group and
// renames others, as an edit would.
std::string FirstBuildSource(int f, bool fEdited)
{
    static const char* const rgszName[] = {"f", "Get", "getFooBar", "get_foo_bar", "_init", "__init", "Init",
                                           "ab", "abcd", "abcde", "ReadBlockFile", "Foo", "foo", "x1",
                                           "abcdefgh1", "ABCDEFGH2", "_abcdefgh0", "get_get_get"};
    constexpr int cNames = sizeof rgszName / sizeof rgszName[0];
    std::string s;
    for (int g = 0; g < 36; ++g) {
        if (fEdited && g % 3 == 0)
            continue;
        std::string n = rgszName[(g + f * 5) % cNames];
        if (fEdited && g % 3 == 1)
            n += "_ed";
        std::string k = std::to_string(g % 7);
        s += "#define M_" + n + k + " 1\n";
        s += "int " + n + "_v" + k + ";\n";
        s += "void " + n + "(int a) { }\n";
        s += "namespace N" + k + " { class " + n + " { public: int " + n + "; void " + n + "_m(); }; }\n";
        s += "enum E" + n + k + " { " + n + "_e1, " + n + "_e2 };\n";
        if (g % 6 == 0) {
            // Addresses of more than seven levels, with overloads: instances past the seventh.
            for (int d = 0; d < 9; ++d)
                s += "namespace d" + std::to_string(d % 2) + " { ";
            s += "class deep { int " + n + "; void " + n + "(int a) { } void " + n + "(double a) { } }; ";
            s += std::string(9, '}') + "\n";
        }
    }
    return s;
}

constexpr int cFirstBuildFiles = 4;

// The fixture's doc types: *.cpp as C++.
void SetFirstBuildDocTypes()
{
    TestDocType rgdt[4];
    for (TestDocType& dt : rgdt)
        GetDocType(0, &dt);
    rgdt[3].ilang = 3;
    snprintf(rgdt[3].szFilter, sizeof rgdt[3].szFilter, "*.cpp");
    FSetDocTypeTable(rgdt, 4);
}

// What happens halfway through a first build, between the files added.
enum class Midway { nothing, lookup, flush, remerge };

// A new project over the sources in szSrc, each added as New Project adds it (parsed and merged
// into the records and both pairs), midway's step after half of them, then flushed. The index
// pairs see the bulk-load bound cbBound. -1 when it cannot be created.
// fRefuseAuxRuns: every name a sorted run of the member and fragment index could take is a
// folder already, so that its load can never spill (the other load spills for both).
int32_t IprojFirstBuild(const char* szName, const char* szData, const std::string& src, int64_t cbBound, Midway midway,
                        bool fRefuseAuxRuns = false)
{
    int32_t iproj = IprojCreateProjectEx(szName, src.c_str(), szData, true, false, true, true);
    if (iproj < 0)
        return -1;
    for (int n = 0; fRefuseAuxRuns && n < 1000; ++n)
        EXPECT_TRUE(::CreateDirectoryW(
            WszFromUtf8(std::string(PprojOf(iproj)->ptixAux->szBase) + "r" + std::to_string(n)).c_str(), nullptr));
    SetTixLoadBoundForTest(cbBound);
    ProjSyncOpts().RunInBackground = 0;
    for (int f = 0; f < cFirstBuildFiles; ++f) {
        EXPECT_TRUE(FAddFileToProj(iproj, (src + "\\f" + std::to_string(f) + ".cpp").c_str())) << f;
        if (f != cFirstBuildFiles / 2 - 1)
            continue;
        ProjRec* pproj = PprojOf(iproj);
        if (midway == Midway::lookup) {
            Tira tira;
            TixCursor cur = {0, 0};
            EXPECT_TRUE(FTixNextEntry(pproj->ptixSym, &cur, &tira));
            cur = {0, 0};
            EXPECT_TRUE(FTixNextEntry(pproj->ptixAux, &cur, &tira));
        } else if (midway == Midway::flush) {
            EXPECT_TRUE(FFlushProject(iproj));
        } else if (midway == Midway::remerge) {
            // The first file edited and merged again: its old records' entries deleted, new ones made.
            std::string path = src + "\\f0.cpp";
            EXPECT_TRUE(FWriteWholeFile(path, FirstBuildSource(0, true)));
            Doc* pdoc = PdocOpenTransient(path.c_str(), iproj);
            EXPECT_TRUE(pdoc);
            if (pdoc) {
                EXPECT_EQ(DocSyncInProject(iproj, pdoc), 1);
                DocFree(pdoc, false);
            }
        }
    }
    EXPECT_TRUE(FFlushProject(iproj));
    SetTixLoadBoundForTest(-1);
    return iproj;
}

}  // namespace

// A first build (files added one by one, each parsed and merged) whose inserts are held and
// bulk-loaded at the flush, in memory or through sorted runs on the disk (also when one index's
// runs cannot be written and the other spills for both), also after a lookup,
// a flush or a merge that deletes entries midway, gives the records, chains and entries (ties
// between equal keys included) that one insert per entry gives; the project opens again and
// finds every record under its address.
TEST_F(Rebuild, AFirstBuildHeldForABulkLoadHoldsWhatOneInsertPerEntryMakes)
{
    const std::string src = dir / "fsrc";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(src).c_str(), nullptr));
    SetFirstBuildDocTypes();
    ProjectSyncOptions optsWas = ProjSyncOpts();
    struct Way {
        const char* szWhat;
        int64_t cbBound;
        bool fRefuseAuxRuns;
    };
    const Way rgway[] = {{"one insert per entry", 0, false},
                         {"bulk load at the flush", -1, false},
                         {"bulk load of sorted runs", 8000, false},
                         {"bulk load, one index's runs refused", 8000, true}};
    const std::pair<Midway, const char*> rgmidway[] = {{Midway::nothing, "nothing midway"},
                                                       {Midway::lookup, "a lookup midway"},
                                                       {Midway::flush, "a flush midway"},
                                                       {Midway::remerge, "a file merged again midway"}};
    int cProj = 0;
    for (const auto& [midway, szMidway] : rgmidway) {
        SCOPED_TRACE(szMidway);
        std::vector<std::string> sym0, aux0;
        Chain chains0;
        std::multiset<std::string> names0;
        for (const Way& way : rgway) {
            SCOPED_TRACE(way.szWhat);
            for (int f = 0; f < cFirstBuildFiles; ++f)
                ASSERT_TRUE(FWriteWholeFile(src + "\\f" + std::to_string(f) + ".cpp", FirstBuildSource(f, false)));
            std::string name = "first" + std::to_string(cProj++);
            int32_t iproj = IprojFirstBuild(name.c_str(), data.c_str(), src, way.cbBound, midway, way.fRefuseAuxRuns);
            ASSERT_GE(iproj, 0) << Pending();
            ProjRec* pproj = PprojOf(iproj);
            std::vector<std::string> sym = Entries(pproj->ptixSym), aux = Entries(pproj->ptixAux);
            bool fNested;
            std::multiset<std::string> names = LiveNames(iproj, &fNested);
            EXPECT_TRUE(fNested) << "members are records of their classes";
            EXPECT_GT(MaxLevels(iproj), 8);
            if (way.cbBound == 0) {
                sym0 = sym;
                aux0 = aux;
                chains0 = Chains(iproj);
                names0 = names;
                EXPECT_GT(sym.size(), 256u * 2);
                EXPECT_GT(aux.size(), 256u * 8);
            } else {
                EXPECT_EQ(sym, sym0);
                EXPECT_EQ(aux, aux0);
                EXPECT_EQ(Chains(iproj), chains0);
                EXPECT_EQ(names, names0);
            }
            ProjClose(iproj, false);
            iproj = Open(name);
            ASSERT_GE(iproj, 0) << Pending();
            EXPECT_TRUE(alertsSeen.empty()) << alertsSeen.front();
            pproj = PprojOf(iproj);
            EXPECT_EQ(Entries(pproj->ptixSym), sym0);
            EXPECT_EQ(Entries(pproj->ptixAux), aux0);
            int cFound = 0;
            FindEveryRecord(iproj, &cFound);
            EXPECT_EQ(cFound, (int)sym0.size());
            ProjClose(iproj, false);
        }
    }
    ProjSyncOpts() = optsWas;
}

namespace {

std::vector<std::string> SplitArg(const char* sz)
{
    std::vector<std::string> parts(1);
    for (; *sz; ++sz) {
        if (*sz == '|')
            parts.emplace_back();
        else
            parts.back().push_back(*sz);
    }
    return parts;
}

}  // namespace

// A first build in a process of its own, to be killed anywhere: "projects folder|data folder|
// sources|project name". The project (made empty beforehand) is opened, its files added, flushed
// halfway and at the end, with sorted runs on the disk; 0 when the build ran to its end.
TEST_CHILD(firstbuild_killed)
{
    std::vector<std::string> parts = SplitArg(szArg);
    if (parts.size() != 4 || !FInitDiskCache(1024) || FRegInit("CorlithProjectTest\\4.0") != 1)
        return 2;
    DocIdInit();
    if (!FCreateSwapFile() || !FCreateBuiltinLangs())
        return 3;
    InitTypeSets();
    SuppressAlerts();
    SetFirstBuildDocTypes();
    FRegSetSz(HkeyAppPaths(), "ProjectsDir", parts[0].c_str());
    ClearFolderBlock();
    SetProjectListPath("");
    int32_t iproj = IprojOpenProject((parts[1] + "\\" + parts[3] + ".corproj").c_str(), true);
    if (iproj < 0)
        return 4;
    SetTixLoadBoundForTest(8000);
    ProjSyncOpts().RunInBackground = 0;
    for (int f = 0; f < cFirstBuildFiles; ++f) {
        if (!FAddFileToProj(iproj, (parts[2] + "\\f" + std::to_string(f) + ".cpp").c_str()))
            return 5;
        if (f == cFirstBuildFiles / 2 - 1 && !FFlushProject(iproj))
            return 6;
    }
    if (!FFlushProject(iproj))
        return 7;
    ProjClose(iproj, false);
    return 0;
}

// A first build killed at random moments opens either as damaged (it asks to be rebuilt) or
// whole: every record found under its address and both pairs holding what a re-index of its
// records makes. Never short without saying so.
TEST_F(Rebuild, AFirstBuildKilledAnywhereOpensDamagedOrWhole)
{
    const std::string src = dir / "ksrc";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(src).c_str(), nullptr));
    for (int f = 0; f < cFirstBuildFiles; ++f)
        ASSERT_TRUE(FWriteWholeFile(src + "\\f" + std::to_string(f) + ".cpp", FirstBuildSource(f, false)));
    SetFirstBuildDocTypes();
    auto make = [&](const std::string& name) {
        int32_t iproj = IprojCreateProjectEx(name.c_str(), src.c_str(), data.c_str(), true, false, true, true);
        ASSERT_GE(iproj, 0) << Pending();
        ProjClose(iproj, false);
    };
    auto arg = [&](const std::string& name) { return projectsDir + "|" + data + "|" + src + "|" + name; };
    // The whole build's length, to spread the kills over it.
    make("kfull");
    DWORD t0 = ::GetTickCount();
    ASSERT_EQ(RunChild("firstbuild_killed", arg("kfull")), 0);
    DWORD msBuild = ::GetTickCount() - t0;
    std::mt19937 rng(76);
    int cDamaged = 0, cWhole = 0;
    for (int round = 0; round < 8; ++round) {
        std::string name = "killed" + std::to_string(round);
        SCOPED_TRACE(name);
        make(name);
        DWORD msKill = (DWORD)(msBuild * (0.2 + 0.8 * (double)(rng() % 1000) / 1000.0));
        HANDLE h = HStartChild("firstbuild_killed", arg(name));
        ASSERT_TRUE(h);
        if (::WaitForSingleObject(h, msKill) == WAIT_TIMEOUT)
            ::TerminateProcess(h, 99);
        ASSERT_EQ(::WaitForSingleObject(h, 60000), WAIT_OBJECT_0);
        ::CloseHandle(h);
        alertsSeen.clear();
        answerYesNo = IDNO;
        int32_t iproj = Open(name);
        if (iproj < 0) {
            ASSERT_EQ(alertsSeen.size(), 1u) << Pending();
            EXPECT_NE(alertsSeen[0].find("is corrupted and needs rebuilding"), std::string::npos) << alertsSeen[0];
            ++cDamaged;
            continue;
        }
        EXPECT_TRUE(alertsSeen.empty()) << alertsSeen.front();
        ++cWhole;
        ProjRec* pproj = PprojOf(iproj);
        std::vector<std::string> sym = Entries(pproj->ptixSym), aux = Entries(pproj->ptixAux);
        int cFound = 0;
        FindEveryRecord(iproj, &cFound);
        EXPECT_EQ(cFound, (int)sym.size());
        ASSERT_TRUE(FReindexProjectSymbols(iproj)) << Pending();
        EXPECT_EQ(Entries(PprojOf(iproj)->ptixSym), sym);
        EXPECT_EQ(Entries(PprojOf(iproj)->ptixAux), aux);
        ProjClose(iproj, false);
    }
    // Which it was depends on the moment; both answers are sound.
    RecordProperty("damaged", cDamaged);
    RecordProperty("whole", cWhole);
}
