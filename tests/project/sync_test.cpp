// sync_test.cpp: keeping a project of a test folder in step with its files: the change check and
// its stale bits, the re-parse and its key modes, the background pass, the rebuild modes that
// refill a project, and master file lists read, followed and exported.
#include "projtest.h"
#include "doc/doc.h"
#include "doc/doclines.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/docfetch.h"
#include "project/projdb.h"
#include "project/projrebuild.h"
#include "project/projsync.h"
#include "project/stbfile.h"
#include "symbols/tix.h"
#include "shell/appidle.h"
#include "shell/config.h"
#include "toolbox/heap.h"
#include "toolbox/file.h"
#include "toolbox/stb.h"
#include "toolbox/util.h"
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include "doctypes.h"
#include "docenv.h"
#include "toolbox/dlg.h"
#include "dlgsteps.h"
#include "symbols/ttm.h"
#include <climits>

namespace {

constexpr uint32_t grfAll = grfFileNew;

// Types 0-2 are the default and output types; C files and XML files from 3 on.
bool FSetSyncDocTypes()
{
    TestDocType rgdt[5];
    for (TestDocType& dt : rgdt)
        GetDocType(0, &dt);
    rgdt[3].ilang = 3;
    snprintf(rgdt[3].szFilter, sizeof rgdt[3].szFilter, "*.c;*.h");
    rgdt[4].ilang = 19;
    snprintf(rgdt[4].szFilter, sizeof rgdt[4].szFilter, "*.xml");
    return FSetDocTypeTable(rgdt, 5);
}

class Sync : public ProjSetTest {
protected:
    void SetUp() override
    {
        ProjSetTest::SetUp();
        optsWas = ProjSyncOpts();
        src = dir / "src";
        ::CreateDirectoryW(WszFromUtf8(src).c_str(), nullptr);
        ASSERT_TRUE(FSetSyncDocTypes());
        SuppressAlerts();
    }
    void TearDown() override
    {
        SetKey(VK_NEXT, false);
        SetKey(VK_PRIOR, false);
        while (pdocFirst)
            DocFree(pdocFirst, false);
        ClearInterrupt();
        ProjSyncOpts() = optsWas;
        iprojCurrent = -1;
        ResumeAlerts();
        ProjSetTest::TearDown();
    }

public:
    static void SetKey(int vk, bool fDown)
    {
        BYTE rgks[256];
        ::GetKeyboardState(rgks);
        rgks[vk] = fDown ? 0x80 : 0;
        ::SetKeyboardState(rgks);
    }
    int32_t Create(const std::string& name = "p", const std::string& root = "")
    {
        std::string r = root.empty() ? src : root;
        int32_t iproj = IprojCreateProjectEx(name.c_str(), r.c_str(), data.c_str(), true, false, true, false);
        EXPECT_GE(iproj, 0) << Pending();
        return iproj;
    }
    std::string Write(const std::string& rel, const std::string& text)
    {
        std::string path = src + "\\" + rel;
        EXPECT_TRUE(FWriteWholeFile(path, text)) << path;
        return path;
    }
    // The file's last-write time moved by seconds (a touch that keeps the size).
    static void Touch(const std::string& path, int seconds)
    {
        HANDLE h = ::CreateFileW(WszFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
        FILETIME ft;
        ::GetFileTime(h, nullptr, nullptr, &ft);
        ULARGE_INTEGER u{{ft.dwLowDateTime, ft.dwHighDateTime}};
        u.QuadPart += (ULONGLONG)seconds * 10000000ull;
        ft = {u.LowPart, u.HighPart};
        ASSERT_TRUE(::SetFileTime(h, nullptr, nullptr, &ft));
        ::CloseHandle(h);
    }
    // Stored path -> names of the file's top-level symbol records, head first.
    std::map<std::string, std::vector<std::string>> Files(int32_t iproj)
    {
        std::map<std::string, std::vector<std::string>> files;
        ProjRec* pproj = PprojOf(iproj);
        for (int32_t pos = 0; pos < pproj->cFiles; ++pos) {
            FileRec rec;
            EXPECT_TRUE(FReadFileRec(iproj, RnFileOfProjPos(iproj, pos), &rec));
            std::vector<std::string>& names = files[rec.szPath];
            SymRec sym;
            for (int32_t rn = rec.rnFirstSym; rn != rnChainEnd && names.size() < 20; rn = sym.rnNext) {
                if (!FGetLiveRec(pproj->hfdbSym, rn, &sym))
                    break;
                names.push_back(std::string(sym.rgchName, sym.cchName));
            }
        }
        return files;
    }
    uint32_t Bits(int32_t iproj, const std::string& path)
    {
        int32_t pos;
        EXPECT_TRUE(FFindFilePos(iproj, path.c_str(), &pos)) << path;
        return RgwFileIndex(PprojOf(iproj))[pos] & ~rnFileMask;
    }
    void ClearBits(int32_t iproj)
    {
        for (int32_t pos = 0; pos < PprojOf(iproj)->cFiles; ++pos)
            SetProjFileFlagsAt(iproj, pos, 0, 0, 0);
    }
    static std::string Read(const std::string& path)
    {
        std::string s;
        EXPECT_TRUE(FReadWholeFile(path, &s)) << path;
        return s;
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    // The project following the master list list.txt in the source root.
    void FollowList(int32_t iproj) { SetProjMasterFileList(iproj, true, (src + "\\list.txt").c_str()); }

    ProjectSyncOptions optsWas;
    std::string src;
};

}  // namespace

// A touch that keeps the size makes the file stale three ways and the next pass parses it
// again; files that were not touched keep their bits clear.
TEST_F(Sync, ATouchedFileOfTheSameSizeIsMarkedAndParsedAgain)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string a = Write("a.c", "int alpha(void) { return 1; }\n");
    std::string b = Write("b.c", "int other(void) { return 2; }\n");
    ASSERT_GE(RnAddPathToProj(iproj, a.c_str()), 0);
    ASSERT_GE(RnAddPathToProj(iproj, b.c_str()), 0);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true)) << Pending();
    EXPECT_EQ(Files(iproj), (std::map<std::string, std::vector<std::string>>{{"a.c", {"alpha"}}, {"b.c", {"other"}}}));
    EXPECT_EQ(Bits(iproj, a) & grfFileSymStale, 0u);
    EXPECT_EQ(Bits(iproj, a) & grfFileSearchStale, grfFileSearchStale) << "left to the search code";

    // Nothing changed: the next pass opens nothing (no parse cache can be written here, which is
    // no work either). A file it opened would fail, locked, and lose its search bit.
    HANDLE h = ::CreateFileW(WszFromUtf8(a).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FSyncProject(iproj, true, false, true, false, true));
    ::CloseHandle(h);
    EXPECT_EQ(Bits(iproj, a) & (grfFileSearchStale | grfFileSymStale), grfFileSearchStale);

    Write("a.c", "int bravo(void) { return 1; }\n");
    Touch(a, 3600);
    ASSERT_TRUE(FCheckModifiedFiles(iproj, false, false, -1));
    EXPECT_EQ(Bits(iproj, a), grfAll);
    EXPECT_EQ(Bits(iproj, b) & grfFileSymStale, 0u);
    ASSERT_TRUE(FReparseFiles(iproj, false, true, true));
    EXPECT_EQ(Files(iproj)["a.c"], std::vector<std::string>{"bravo"});
    EXPECT_EQ(Bits(iproj, a) & grfFileSymStale, 0u);
    ProjClose(iproj, false);
}

// A case change on disk renames the record in its place and the open document with it.
TEST_F(Sync, ACaseChangeOnDiskRenamesTheRecordAndTheOpenDocument)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string mixed = Write("Mixed.c", "int m;\n");
    ASSERT_GE(RnAddPathToProj(iproj, mixed.c_str()), 0);
    Doc* pdoc = PdocOpen(mixed.c_str(), iproj, false);
    ASSERT_TRUE(pdoc);
    std::string upper = src + "\\MIXED.c";
    // Through another name: a rename that changes only the case may keep the old spelling.
    ASSERT_TRUE(::MoveFileW(WszFromUtf8(mixed).c_str(), WszFromUtf8(src + "\\tmp.c").c_str()));
    ASSERT_TRUE(::MoveFileW(WszFromUtf8(src + "\\tmp.c").c_str(), WszFromUtf8(upper).c_str()));
    ASSERT_TRUE(FCheckModifiedFiles(iproj, false, false, -1));
    EXPECT_EQ(Files(iproj).count("MIXED.c"), 1u);
    EXPECT_EQ(PprojOf(iproj)->cFiles, 1);
    char sz[256];
    GetDocPath(pdoc, sz);
    EXPECT_EQ(std::string(sz), upper);
    ProjClose(iproj, false);
}

// Two names are one record exactly when Windows takes them for one file: the name order's
// "[" for "{" makes no twins of two files, and a letter beyond ASCII in another case is the same
// file, also after the disk renames it so (the record then takes the disk's spelling).
TEST_F(Sync, FilesAreOneRecordEachExactlyWhenWindowsNamesOneFile)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    const std::string ete = "\xC3\xA9t\xC3\xA9.c", ETE = "\xC3\x89T\xC3\x89.c";   // été.c, ÉTÉ.c
    std::map<std::string, std::vector<std::string>> want = {
        {"a[1].c", {"v_square"}}, {"a{1}.c", {"v_brace"}}, {"x^y.c", {"v_caret"}},
        {"x~y.c", {"v_tilde"}},   {"p]q.c", {"v_close"}},  {"p}q.c", {"v_closebrace"}},
        {ete, {"v_summer"}},
    };
    for (const auto& [name, syms] : want)
        Write(name, "int " + syms[0] + ";\n");
    ASSERT_TRUE(FAddFolderFiles(iproj, src.c_str(), false)) << Pending();
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, true, true)) << Pending();
    EXPECT_EQ(Files(iproj), want);
    std::set<int32_t> rns;
    for (const auto& kv : want)
        rns.insert(RnProjFile(iproj, (src + "\\" + kv.first).c_str()));
    EXPECT_EQ(rns.size(), want.size());
    EXPECT_EQ(rns.count(-1), 0u);

    int32_t rnEte = RnProjFile(iproj, (src + "\\" + ete).c_str());
    EXPECT_EQ(RnProjFile(iproj, (src + "\\" + ETE).c_str()), rnEte);
    EXPECT_EQ(RnAddPathToProj(iproj, (src + "\\" + ETE).c_str()), rnEte);
    ASSERT_TRUE(FAddFolderFiles(iproj, src.c_str(), false));
    EXPECT_EQ(PprojOf(iproj)->cFiles, 7);

    // Renamed on disk in case only (through another name: a direct rename may keep the spelling).
    ProjSyncOpts().RemoveOldFiles = true;
    ASSERT_TRUE(::MoveFileW(WszFromUtf8(src + "\\" + ete).c_str(), WszFromUtf8(src + "\\tmp.c").c_str()));
    ASSERT_TRUE(::MoveFileW(WszFromUtf8(src + "\\tmp.c").c_str(), WszFromUtf8(src + "\\" + ETE).c_str()));
    ASSERT_TRUE(FCheckModifiedFiles(iproj, false, false, -1));
    want.erase(ete);
    want[ETE] = {"v_summer"};
    EXPECT_EQ(Files(iproj), want);
    EXPECT_EQ(RnProjFile(iproj, (src + "\\" + ETE).c_str()), rnEte);
    EXPECT_EQ(RnProjFile(iproj, (src + "\\" + ete).c_str()), rnEte);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, true, true)) << Pending();
    EXPECT_EQ(Files(iproj), want);
    ProjClose(iproj, false);
}

// The spare drive K: of the test prefix shows its folder drive_k; renaming that folder takes the
// drive away as an unmounted volume would, and the guard puts it back.
class SpareDrive {
public:
    SpareDrive()
    {
        char sz[512];
        DWORD cch = ::GetEnvironmentVariableA("WINEPREFIX", sz, sizeof sz);
        if (!cch || cch >= sizeof sz)
            return;
        std::string unix(sz);
        for (char& ch : unix)
            if (ch == '/')
                ch = '\\';
        folder = "Z:" + unix + "\\drive_k";
        if (!FDirExists(folder.c_str()) && FDirExists((folder + ".off").c_str()))
            Mount(true);
    }
    ~SpareDrive() { Mount(true); }
    bool FReady() const { return !folder.empty() && FDirExists("K:\\"); }
    bool Mount(bool fOn)
    {
        std::string on = folder, off = folder + ".off";
        return !folder.empty() && (FDirExists((fOn ? on : off).c_str()) ||
                                   ::MoveFileW(WszFromUtf8(fOn ? off : on).c_str(), WszFromUtf8(fOn ? on : off).c_str()));
    }
    std::string folder;
};

// An open document with no unsaved changes whose file another program rewrote: the pass parses
// the file as it is on disk, so one pass leaves it current and the next check finds nothing to
// do. Where the settings reload unchanged documents without asking the document is reloaded
// first; otherwise it keeps its text for the user's own reload question.
TEST_F(Sync, AnOpenUnchangedDocumentRewrittenOnDiskIsParsedFromTheDisk)
{
    const FileOptions foWas = FileOpts();
    struct Back {
        FileOptions fo;
        ~Back() { FileOpts() = fo; }
    } back{foWas};
    struct Case {
        const char* szWhy;
        bool fPromptReload;
        bool fReloaded;
    };
    const Case rgcase[] = {{"reload asked", true, false}, {"reload without asking", false, true}};
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.szWhy);
        FileOpts().ShareFiles = 1;
        FileOpts().ReloadFiles = 1;
        FileOpts().PromptReload = c.fPromptReload;
        int32_t iproj = Create(std::string("o") + (c.fReloaded ? "r" : "a"));
        ASSERT_GE(iproj, 0);
        std::string a = Write("a.c", "int alpha(void) { return 1; }\n");
        ASSERT_GE(RnAddPathToProj(iproj, a.c_str()), 0);
        ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true)) << Pending();
        Doc* pdoc = PdocOpen(a.c_str(), iproj, false);
        ASSERT_TRUE(pdoc);
        ASSERT_FALSE(pdoc->flags & fDocDirty);

        Write("a.c", "int bravo(int x) { return x; }\n");
        Touch(a, 3600);
        ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true)) << Pending();
        EXPECT_EQ(Files(iproj)["a.c"], std::vector<std::string>{"bravo"});
        EXPECT_EQ(Bits(iproj, a) & grfFileSymStale, 0u);
        ASSERT_TRUE(FCheckModifiedFiles(iproj, false, false, -1));
        EXPECT_EQ(Bits(iproj, a) & grfFileSymStale, 0u) << "stale again after its pass";

        ASSERT_EQ(PdocFromPath(a.c_str()), pdoc);
        char sz[256];
        DocFetchLineSz(pdoc, 0, sz);
        EXPECT_EQ(std::string(sz), c.fReloaded ? "int bravo(int x) { return x; }" : "int alpha(void) { return 1; }");
        EXPECT_FALSE(pdoc->flags & fDocDirty);
        DocFree(pdoc, false);
        ProjClose(iproj, false);
    }
}

// With RemoveOldFiles a deleted file leaves; without it, or while the source root or the file's
// drive cannot be reached, nothing leaves (an unmounted drive would empty the project).
TEST_F(Sync, MissingFilesLeaveOnlyWhileTheirDriveCanBeReached)
{
    SpareDrive drive;
    if (!drive.FReady())
        GTEST_SKIP() << "no spare drive K: in this prefix";
    ASSERT_TRUE(FWriteWholeFile(src + "\\near.c", "int near1;\n"));
    struct Case {
        const char* szWhy;
        bool fRemoveOld;
        bool fRootOnSpare;   // the source root is a folder of K: (else src, and one file lies on K:)
        bool fUnmount;   // else the file on K: is deleted
        size_t cLeft;
    };
    const Case rgcase[] = {
        {"deleted, RemoveOldFiles", true, false, false, 1},
        {"deleted, kept without RemoveOldFiles", false, false, false, 2},
        {"a file's drive unmounted", true, false, true, 2},
        {"the source root's drive unmounted", true, true, true, 2},
    };
    int iCase = 0;
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.szWhy);
        ASSERT_TRUE(drive.Mount(true));
        std::string spareRoot = "K:\\sync" + std::to_string(iCase);
        ::CreateDirectoryW(WszFromUtf8(spareRoot).c_str(), nullptr);
        ASSERT_TRUE(FWriteWholeFile(spareRoot + "\\far.c", "int far1;\n"));
        ASSERT_TRUE(FWriteWholeFile(spareRoot + "\\far2.c", "int far2;\n"));
        int32_t iproj = Create("p" + std::to_string(iCase++), c.fRootOnSpare ? spareRoot : src);
        ASSERT_GE(iproj, 0);
        ASSERT_GE(RnAddPathToProj(iproj, (spareRoot + "\\far.c").c_str()), 0) << Pending();
        ASSERT_GE(RnAddPathToProj(iproj, c.fRootOnSpare ? (spareRoot + "\\far2.c").c_str() : (src + "\\near.c").c_str()), 0);
        ProjSyncOpts().RemoveOldFiles = c.fRemoveOld;
        if (c.fUnmount)
            ASSERT_TRUE(drive.Mount(false));
        else
            ASSERT_TRUE(::DeleteFileW(WszFromUtf8(spareRoot + "\\far.c").c_str()));
        EXPECT_TRUE(FCheckModifiedFiles(iproj, false, false, -1));
        EXPECT_EQ(Files(iproj).size(), c.cLeft);
        ASSERT_TRUE(drive.Mount(true));
        ProjClose(iproj, false);
    }
}

// A background pass stops before a file when input waits, and the next pass goes on from the
// bits: the files done stay done.
TEST_F(Sync, ABackgroundPassStopsAtAKeyAndResumesFromTheBits)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::vector<std::string> paths;
    for (const char* sz : {"a.c", "b.c", "c.c"}) {
        paths.push_back(Write(sz, std::string("int f_") + sz[0] + "(void) { return 0; }\n"));
        ASSERT_GE(RnAddPathToProj(iproj, paths.back().c_str()), 0);
    }
    // b.c synchronised already; a held project is left alone altogether.
    Doc* pdoc = PdocOpenTransient(paths[1].c_str(), iproj);
    ASSERT_TRUE(pdoc);
    ASSERT_EQ(DocSyncInProject(iproj, pdoc), 1);
    DocFree(pdoc, false);
    bool fChecked;
    ProjLock(iproj);
    EXPECT_FALSE(FSyncProjectInBackground(iproj, false, &fChecked));
    EXPECT_FALSE(FReparseFiles(iproj, false, true, true)) << "nothing can be merged while held";
    ProjUnlock(iproj);
    EXPECT_EQ(Bits(iproj, paths[0]) & grfFileSymStale, grfFileSymStale);

    ClearInterrupt();
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'K', 0));
    EnterBackgroundWork();
    EXPECT_FALSE(FSyncProjectInBackground(iproj, false, &fChecked));
    LeaveBackgroundWork();
    EXPECT_EQ(Bits(iproj, paths[0]) & grfFileSymStale, grfFileSymStale) << "stopped before the first file";
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ClearInterrupt();
    iprojCurrent = iproj;
    EXPECT_TRUE(FBackgroundSyncStep());
    EXPECT_TRUE(PprojOf(iproj)->cHold == 0);
    for (const std::string& p : paths)
        EXPECT_EQ(Bits(iproj, p) & grfFileSymStale, 0u) << p;
    EXPECT_EQ(Files(iproj), (std::map<std::string, std::vector<std::string>>{
                                {"a.c", {"f_a"}}, {"b.c", {"f_b"}}, {"c.c", {"f_c"}}}));
    ProjClose(iproj, false);
}

namespace {

int cStopsAsked = 0;
bool FStopAtOnce()
{
    ++cStopsAsked;
    return true;
}

}  // namespace

// The first index's held entries go in a step at a time from the idle pass: each stop leaves the
// write to the next call, and the index then holds every entry the flush would have written.
TEST_F(Sync, HeldIndexEntriesAreWrittenInStepsThatStopAtInput)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "int fn_" + std::to_string(i) + "(void) { return " + std::to_string(i) + "; }\n";
    for (const char* sz : {"a.c", "b.c"})
        ASSERT_GE(RnAddPathToProj(iproj, Write(sz, text).c_str()), 0);
    ASSERT_TRUE(FReparseFiles(iproj, false, true, true));
    Tix* ptix = PprojOf(iproj)->ptixSym;
    ASSERT_TRUE(ptix && FTixHoldsInserts(ptix));
    const int32_t cHeld = CTixEntriesWithHeld(ptix);
    EXPECT_GE(cHeld, 600);
    EXPECT_EQ(ptix->cTira, 0);
    int cCalls = 0;
    while (!FWriteHeldIndexEntriesInSteps(FStopAtOnce)) {
        ++cCalls;
        EXPECT_EQ(CTixEntriesWithHeld(ptix), cHeld);
    }
    EXPECT_EQ(cCalls, cStopsAsked);
    EXPECT_GE(cCalls, cHeld / cTiraPerTxb);
    EXPECT_EQ(ptix->cTira, cHeld);
    EXPECT_TRUE(FFlushProject(iproj));
    ProjClose(iproj, false);
    iproj = Open("p");
    ASSERT_GE(iproj, 0);
    EXPECT_EQ(PprojOf(iproj)->ptixSym->cTira, cHeld);
    EXPECT_EQ(Files(iproj).size(), 2u);
    ProjClose(iproj, false);
}

// Page Down at the start parses without merging, Page Up does search work only (none here:
// the passes leave the search index out), neither leaves records; with no key the files are merged.
TEST_F(Sync, PageDownParsesWithoutMergingAndPageUpOnlyDoesSearchWork)
{
    struct Case {
        int vk;
        bool fMerged;
    };
    for (const Case& c : {Case{VK_NEXT, false}, Case{VK_PRIOR, false}, Case{0, true}}) {
        SCOPED_TRACE(c.vk);
        int32_t iproj = Create(std::string("k") + std::to_string(c.vk));
        ASSERT_GE(iproj, 0);
        std::string a = Write("a.c", "int alpha(void) { return 1; }\n");
        ASSERT_GE(RnAddPathToProj(iproj, a.c_str()), 0);
        if (c.vk)
            SetKey(c.vk, true);
        EXPECT_TRUE(FSyncProject(iproj, true, false, true, false, true)) << Pending();
        if (c.vk)
            SetKey(c.vk, false);
        EXPECT_EQ(CRecOfHfdb(PprojOf(iproj)->hfdbSym) > 0, c.fMerged);
        EXPECT_EQ((Bits(iproj, a) & grfFileSymStale) == 0, c.fMerged);
        ProjClose(iproj, false);
    }
}

// A file that cannot be opened is passed over with its bits cleared, so it is not tried again;
// the other files are synchronised. The first check after a rebuild marks every file.
TEST_F(Sync, UnopenableFilesLoseTheirBitsAndARebuildMarksEveryFile)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string a = Write("a.c", "int alpha(void) { return 1; }\n");
    std::string locked = Write("locked.c", "int lockedf(void) { return 1; }\n");
    ASSERT_GE(RnAddPathToProj(iproj, a.c_str()), 0);
    ASSERT_GE(RnAddPathToProj(iproj, locked.c_str()), 0);
    HANDLE h = ::CreateFileW(WszFromUtf8(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FReparseFiles(iproj, false, true, true));
    ::CloseHandle(h);
    EXPECT_EQ(Bits(iproj, locked), 0u);
    EXPECT_EQ(Files(iproj), (std::map<std::string, std::vector<std::string>>{{"a.c", {"alpha"}}, {"locked.c", {}}}));

    ClearBits(iproj);
    PprojOf(iproj)->flags |= fprojRebuilt;
    ASSERT_TRUE(FCheckModifiedFiles(iproj, false, false, -1));
    EXPECT_EQ(Bits(iproj, a), grfAll);
    EXPECT_EQ(Bits(iproj, locked), grfAll);
    EXPECT_FALSE(PprojOf(iproj)->flags & fprojRebuilt);
    ProjClose(iproj, false);
}

// A source folder out of reach is no fault of its files: with "Remove missing files" on, a
// foreground and an idle pass over a root renamed away remove nothing and keep every file's bits,
// and once the folder is back the next pass parses them all. A subfolder gone alone (its file
// first in the index) keeps its file's bits and the files after it are parsed.
TEST_F(Sync, ASourceFolderOutOfReachKeepsItsFilesAndTheirBits)
{
    for (bool fBackground : {false, true}) {
        SCOPED_TRACE(fBackground ? "idle" : "foreground");
        int32_t iproj = Create(fBackground ? "idle" : "fore");
        ASSERT_GE(iproj, 0);
        std::string a = Write("a.c", "int alpha(void) { return 1; }\n");
        ::CreateDirectoryW(WszFromUtf8(src + "\\sub").c_str(), nullptr);
        std::string b = Write("sub\\0.c", "int beta(void) { return 2; }\n");
        ASSERT_GE(RnAddPathToProj(iproj, a.c_str()), 0);
        ASSERT_GE(RnAddPathToProj(iproj, b.c_str()), 0);
        ProjSyncOpts().RemoveOldFiles = 1;
        std::string away = dir / "away";
        ASSERT_TRUE(::MoveFileW(WszFromUtf8(src).c_str(), WszFromUtf8(away).c_str()));
        bool fChecked = false;
        if (fBackground)
            FSyncProjectInBackground(iproj, true, &fChecked);
        else
            FSyncProject(iproj, true, false, true, false, true);
        EXPECT_EQ(Files(iproj).size(), 2u);
        EXPECT_EQ(Bits(iproj, a) & grfFileSymStale, grfFileSymStale);
        EXPECT_EQ(Bits(iproj, b) & grfFileSymStale, grfFileSymStale);
        ASSERT_TRUE(::MoveFileW(WszFromUtf8(away).c_str(), WszFromUtf8(src).c_str()));
        EXPECT_TRUE(FReparseFiles(iproj, false, true, true));
        EXPECT_EQ(Files(iproj), (std::map<std::string, std::vector<std::string>>{{"a.c", {"alpha"}}, {"sub\\0.c", {"beta"}}}));
        // A folder gone alone keeps its file's bits and holds up no other file.
        std::string subAway = dir / "subaway";
        ASSERT_TRUE(::MoveFileW(WszFromUtf8(src + "\\sub").c_str(), WszFromUtf8(subAway).c_str()));
        for (int32_t pos = 0; pos < PprojOf(iproj)->cFiles; ++pos)
            SetProjFileFlagsAt(iproj, pos, 1, -1, -1);
        EXPECT_FALSE(FReparseFiles(iproj, false, true, true));
        EXPECT_EQ(Bits(iproj, a) & grfFileSymStale, 0u);
        EXPECT_EQ(Bits(iproj, b) & grfFileSymStale, grfFileSymStale);
        ASSERT_TRUE(::MoveFileW(WszFromUtf8(subAway).c_str(), WszFromUtf8(src + "\\sub").c_str()));
        ProjClose(iproj, false);
        FDeletePath(a.c_str());
        FDeletePath(b.c_str());
    }
}

// Mode 2 empties the project, adds its files again and parses every one; a master list that
// is missing refuses modes 2 and 3 before anything is emptied.
TEST_F(Sync, ModeTwoReparsesEverythingAndAMissingMasterListEmptiesNothing)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string a = Write("a.c", "int alpha(void) { return 1; }\n");
    ASSERT_GE(RnAddPathToProj(iproj, a.c_str()), 0);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true));
    const auto before = Files(iproj);
    ASSERT_EQ(before.at("a.c"), std::vector<std::string>{"alpha"});

    SetProjMasterFileList(iproj, true, "%PROJECT_SOURCE_DIR%\\absent.txt");
    for (int mode : {2, 3}) {
        ErcClear();
        EXPECT_FALSE(FRebuildProjectMode(iproj, mode));
        EXPECT_EQ(Pending(), "Cannot find the project master file list: %PROJECT_SOURCE_DIR%\\absent.txt");
        EXPECT_EQ(Files(iproj), before) << mode;
    }
    SetProjMasterFileList(iproj, false, "");
    Write("a.c", "int again(void) { return 1; }\n");
    Touch(a, 3600);
    ASSERT_TRUE(FRebuildProjectMode(iproj, 2)) << Pending();
    EXPECT_EQ(Files(iproj), (std::map<std::string, std::vector<std::string>>{{"a.c", {"again"}}}));
    EXPECT_EQ(Bits(iproj, a) & grfFileSymStale, 0u);
    ProjClose(iproj, false);
}

// Following a master list: a line taken out removes its file at the next synchronisation; a
// file added writes the list at the next flush, files in name order, quoted when they hold a
// blank, after the eight header lines.
TEST_F(Sync, AMasterListIsFollowedAndWrittenBack)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    ::CreateDirectoryW(WszFromUtf8(src + "\\sub dir").c_str(), nullptr);
    for (const char* sz : {"b.c", "a.c", "sub dir\\c.c", "z.h"})
        Write(sz, "int x;\n");
    // A list of ours (its first line says so) is written back; any other file never is.
    std::string list = Write("list.txt", "; Corlith Project File List\nb.c\na.c\n\"sub dir\\c.c\"\n");
    FollowList(iproj);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true)) << Pending();
    EXPECT_EQ(Files(iproj).size(), 3u);
    EXPECT_FALSE(PprojOf(iproj)->fFileListChanged) << "read, not changed";

    Write("list.txt", "; Corlith Project File List\na.c\n\"sub dir\\c.c\"\n");
    Touch(list, 3600);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true)) << Pending();
    std::set<std::string> files;
    for (auto& [f, names] : Files(iproj))
        files.insert(f);
    EXPECT_EQ(files, (std::set<std::string>{"a.c", "sub dir\\c.c"}));

    AddFileToProjQuiet(iproj, (src + "\\z.h").c_str());
    ASSERT_TRUE(PprojOf(iproj)->fFileListChanged);
    ASSERT_TRUE(FFlushProject(iproj));
    EXPECT_FALSE(PprojOf(iproj)->fFileListChanged);
    std::vector<std::string> lines = Lines(Read(list));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "; Corlith Project File List");
    EXPECT_EQ(lines[1], "; Project Name: p");
    EXPECT_EQ(lines[2].rfind("; Generated by Corlith ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("; Version=", 0), 0u) << lines[3];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{";", "; Each line should contain either a file name, a wildcard, or a sub-directory name.",
                                        "; File paths are relative to the project source root directory.", ";", "a.c",
                                        "\"sub dir\\c.c\"", "z.h"}));
    // Written by us: the next synchronisation does not read it back as a change.
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true));
    EXPECT_EQ(Files(iproj).size(), 3u);
    ProjClose(iproj, false);
}

// An empty project exports the header alone; reading a list skips comments and blank lines,
// takes at most 255 characters of a line and expands folders and wildcards.
TEST_F(Sync, ListsReadAndExportedInTheirFormat)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string out = src + "\\out.txt";
    ASSERT_TRUE(FExportFileList(iproj, "*", out.c_str())) << Pending();
    EXPECT_EQ(Lines(Read(out)).size(), 8u);

    ::CreateDirectoryW(WszFromUtf8(src + "\\lib").c_str(), nullptr);
    for (const char* sz : {"a.c", "b.h", "lib\\l1.c", "lib\\l2.h", "lib\\.hidden.c", "lib\\notes.txt"})
        Write(sz, "int x;\n");
    std::string list = Write("list.txt", "; a comment\n   ; indented comment\n\n   a.c   \r\n" + std::string("b.h") +
                                             std::string(300, ' ') + "junk\n" + "lib\n" + "*.h\n" + "gone.c\n" + ".\n" + ".\\a.c\n" + "lib\\..\\b.h\n");
    HeapBlock* hstb = HstbReadMasterList(iproj, list.c_str(), false);
    ASSERT_TRUE(hstb);
    std::set<std::string> entries;
    for (int i = 0; i < CStb(hstb); ++i) {
        char sz[256];
        SzOfStb(hstb, i, sz);
        entries.insert(sz);
        EXPECT_EQ(ValOfStb(hstb, i), -1);
    }
    FreeH(hstb);
    EXPECT_EQ(entries, (std::set<std::string>{src + "\\a.c", src + "\\b.h", src + "\\lib\\l1.c", src + "\\lib\\l2.h",
                                              src + "\\gone.c"}))
        << "\".\" and \"..\" steps name the files they lead to";
    // A path with a "." step, or one that Windows trims (a trailing dot or blank), is no second
    // record of its file.
    const int32_t rnA = RnAddPathToProj(iproj, (src + "\\a.c").c_str());
    ASSERT_GE(rnA, 0);
    for (const char* sz : {"\\.\\a.c", "\\a.c.", "\\a.c "}) {
        int32_t rn = RnAddPathToProj(iproj, (src + sz).c_str());
        EXPECT_TRUE(rn < 0 || rn == rnA) << sz << " made record " << rn;
    }
    ProjClose(iproj, false);
}

// The project's own list names every file, whatever its name: names that would read as a
// comment are quoted, and a quoted entry is never one. Another project takes the same files
// from it, and the project following it as its master list keeps them all.
TEST_F(Sync, AnExportedListRoundTripsEveryFileName)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    for (const char* sz : {"sub", ";semi dir", "#dir"})
        ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(src + "\\" + sz).c_str(), nullptr)) << sz;
    // Leading ";" and "#", blanks, a quote, non-ASCII (UTF-8 "été" and two CJK letters), folders.
    const std::set<std::string> rels = {
        ";notes.c", "; spaced.c", "#hash.c", " lead.c", "two  blanks.c", "it's.c", "\xC3\xA9t\xC3\xA9.c",
        "\xE6\x97\xA5\xE6\x9C\xAC.c", "sub\\;x.c", ";semi dir\\a.c", "#dir\\b.c", "plain.c",
    };
    for (const std::string& rel : rels) {
        std::string path = Write(rel, "int x;\n");
        ASSERT_GE(RnAddPathToProj(iproj, path.c_str()), 0) << rel << ": " << Pending();
    }
    auto stored = [&](int32_t i) {
        std::set<std::string> files;
        for (auto& [f, names] : Files(i))
            files.insert(f);
        return files;
    };
    ASSERT_EQ(stored(iproj), rels);
    std::string list = src + "\\list.txt";
    ASSERT_TRUE(FExportFileList(iproj, "*", list.c_str())) << Pending();
    std::vector<std::string> lines = Lines(Read(list));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\";notes.c\""), lines.end()) << "written quoted";

    int32_t iprojOther = Create("other");
    ASSERT_GE(iprojOther, 0);
    ASSERT_TRUE(FAddFilesFromList(iprojOther, list.c_str(), false)) << Pending();
    EXPECT_EQ(stored(iprojOther), rels);
    ProjClose(iprojOther, false);

    FollowList(iproj);
    ASSERT_TRUE(FSyncMasterList(iproj, false)) << Pending();
    EXPECT_EQ(stored(iproj), rels);
    ProjClose(iproj, false);
}

// A target that is not a list of ours, or an open list with unsaved changes, keeps every byte:
// the write is refused, the write error names the file and the change stays due.
TEST_F(Sync, AForeignOrModifiedListIsNeverWrittenOver)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string a = Write("a.c", "int x;\n");
    std::string list = src + "\\list.txt";
    FollowList(iproj);
    struct Case {
        const char* szWhy;
        std::string bytes;
        bool fOpenModified;
    };
    const Case rgcase[] = {
        {"foreign", "my own notes\r\nkeep me\r\n", false},
        {"open and modified", "; Corlith Project File List\r\na.c\r\n", true},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.szWhy);
        ASSERT_TRUE(FWriteWholeFile(list, c.bytes));
        Doc* pdoc = nullptr;
        if (c.fOpenModified) {
            pdoc = PdocOpen(list.c_str(), -1, false);
            ASSERT_TRUE(pdoc);
            ASSERT_TRUE(FDocAppendLineSz(pdoc, "b.c"));
            ASSERT_TRUE(pdoc->flags & fDocDirty);
        }
        AddFileToProjQuiet(iproj, a.c_str());
        PprojOf(iproj)->fFileListChanged = 1;
        EXPECT_FALSE(FSaveMasterListIfDue(iproj));
        EXPECT_EQ(Read(list), c.bytes);
        EXPECT_TRUE(PprojOf(iproj)->fFileListChanged);
        ASSERT_TRUE(PprojOf(iproj)->flags & fprojWriteError);
        EXPECT_EQ(std::string(PprojOf(iproj)->szWriteError), "File write error for " + list);
        if (pdoc)
            DocFree(pdoc, false);
    }
    ProjClose(iproj, false);
}

// Memory running out at an allocation of a re-parse is no fault of the file: the pass stops,
// says so and keeps the stale bit, where a failed file would lose its bit for good.
TEST_F(Sync, ARunOutOfMemoryStopsTheReparseAndKeepsTheBits)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string a = Write("a.c", "int f0(void) { return 0; }\n");
    ASSERT_GE(RnAddPathToProj(iproj, a.c_str()), 0);
    int cStopped = 0;
    for (int n = 0; n < 120; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(FCheckModifiedFiles(iproj, false, true, -1));
        SetHeapFailCountdown(n, 2);
        bool fDone = FReparseFiles(iproj, false, true, true);
        SetHeapFailCountdown(0, 0);
        ErcClear();
        if (!fDone) {
            EXPECT_EQ(Bits(iproj, a) & grfFileSymStale, grfFileSymStale);
            ++cStopped;
        }
    }
    EXPECT_GT(cStopped, 0) << "every failed allocation was taken for a fault of the file";
    ProjClose(iproj, false);
}

// Every allocation of a small project's synchronisation made to fail in turn, once (the reserve
// goes and the second try succeeds) and for good: a pass that ran short either fails, with "Low
// Memory" pending, or is complete. No file may end with its work marked done and the wrong symbols, and
// the next pass with memory to spare parses each file's current text.
TEST_F(Sync, EveryFailedAllocationOfASyncLosesNoWork)
{
    // Each round writes the files with "@" made the round's tag; the names the files give are
    // the first round's, parsed with memory to spare, with the tag put in.
    const std::string text = "#define M_@ 1\n"
                             "typedef struct S_@ { int m_@; char* p; } T_@;\n"
                             "enum E_@ { e1_@, e2_@ };\n"
                             "class C_@ { public: int f_@(int v); private: int k_@; };\n"
                             "int C_@::f_@(int v) { int local = v; return local + M_@; }\n"
                             "static int g_@ = 2;\n"
                             "int fn_@(int v) { return v + 1; }\n";
    auto tagged = [](std::string s, const std::string& tag) {
        for (size_t at; (at = s.find('@')) != std::string::npos;)
            s.replace(at, 1, tag);
        return s;
    };
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    const std::vector<std::string> rels = {"a.c", "b.c"};
    std::vector<std::string> paths;
    for (const std::string& rel : rels) {
        paths.push_back(Write(rel, tagged(text, "x")));
        ASSERT_GE(RnAddPathToProj(iproj, paths.back().c_str()), 0);
    }
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true)) << Pending();
    const std::vector<std::string> namesX = Files(iproj)["a.c"];
    ASSERT_GE(namesX.size(), 5u);
    int round = 0;
    for (int cFail : {1, 2}) {
        int cLost = 0, cFailedPoints = 0;
        std::string lost;
        for (int n = 0; n < 3000; ++n) {
            SCOPED_TRACE(testing::Message() << cFail << " failures after " << n << " allocations");
            // New text each round, a second later: stale text anywhere shows as a wrong name.
            std::map<std::string, std::vector<std::string>> want;
            const std::string tag = "r" + std::to_string(++round);
            for (size_t i = 0; i < rels.size(); ++i) {
                Write(rels[i], tagged(text, tag));
                Touch(paths[i], round);
                for (const std::string& name : namesX)
                    want[rels[i]].push_back(name.substr(0, name.rfind('x')) + tag + name.substr(name.rfind('x') + 1));
            }
            const int32_t cFailures = CHeapFailures();
            const int cFnsWas = CFnsOpen();
            ErcClear();
            SetHeapFailCountdown(n, cFail);
            const bool fDone = FSyncProject(iproj, true, false, true, false, true);
            const bool fHit = CHeapFailures() != cFailures || !FHeapReserveHeld();
            SetHeapFailCountdown(0, 0);
            const std::string err = Pending();
            ErcClear();
            FHeapReserve();
            EXPECT_EQ(CFnsOpen(), cFnsWas) << "a file left open";
            auto files = Files(iproj);
            for (size_t i = 0; i < rels.size(); ++i)
                if (!(Bits(iproj, paths[i]) & grfFileSymStale) && files[rels[i]] != want[rels[i]]) {
                    ++cLost;
                    lost += " " + std::to_string(n) + ":" + rels[i];
                }
            // The index pair's flush reports its own failures as write errors of its files.
            if (!fDone) {
                ++cFailedPoints;
                EXPECT_TRUE(err == "Low Memory" || err.rfind("File write error for " + data + "\\p.corp_x", 0) == 0) << err;
            }
            ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true)) << Pending();
            EXPECT_EQ(Files(iproj), want);
            if (!fHit)
                break;
        }
        EXPECT_EQ(cLost, 0) << cFail << " failures: work marked done with the wrong symbols after" << lost;
        EXPECT_GT(cFailedPoints, 0) << cFail;
    }
    ProjClose(iproj, false);
}

// An export that fails into the open, unmodified document of the master list (its save refused
// on the way, or any allocation of the fill or the save failing) leaves the document as the file
// is on disk and unmodified, so that the next write of the list goes ahead.
TEST_F(Sync, AFailedExportIntoAnOpenListLeavesItAsOnDisk)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string a = Write("a.c", "int x;\n"), b = Write("b.c", "int y;\n");
    ASSERT_GE(RnAddPathToProj(iproj, a.c_str()), 0);
    std::string list = src + "\\list.txt";
    FollowList(iproj);
    const std::string old = std::string(szFileListHeader) + "\r\na.c\r\n";
    auto docText = [](Doc* pdoc) {
        std::string s;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            char sz[256];
            DocFetchLineSz(pdoc, ln, sz);
            s += std::string(sz) + (ln + 1 < pdoc->cln ? "\r\n" : "");
        }
        return s;
    };
    int cFailed = 0;
    // n < 0: the save's writes refused after 10 bytes; else the allocations after the n-th fail.
    for (int n = -1; n < 3000; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(FWriteWholeFile(list, old));
        Doc* pdoc = PdocOpen(list.c_str(), -1, false);
        ASSERT_TRUE(pdoc);
        ASSERT_FALSE(pdoc->flags & fDocDirty);
        if (RnProjFile(iproj, b.c_str()) < 0)
            AddFileToProjQuiet(iproj, b.c_str());
        PprojOf(iproj)->fFileListChanged = 1;
        const int32_t cFailures = CHeapFailures();
        if (n < 0)
            SetSaveWriteLimitForTest(10);
        else
            SetHeapFailCountdown(n, 2);
        const bool fSaved = FSaveMasterListIfDue(iproj);
        const bool fHit = n < 0 || CHeapFailures() != cFailures;
        SetHeapFailCountdown(0, 0);
        SetSaveWriteLimitForTest(-1);
        ErcClear();
        FHeapReserve();
        const std::string disk = Read(list);
        EXPECT_FALSE(pdoc->flags & fDocDirty);
        EXPECT_EQ(docText(pdoc) + "\r\n", disk);
        if (!fSaved) {
            ++cFailed;
            EXPECT_EQ(disk, old);
            EXPECT_TRUE(FSaveMasterListIfDue(iproj)) << Pending();
            EXPECT_FALSE(pdoc->flags & fDocDirty);
            EXPECT_EQ(docText(pdoc) + "\r\n", Read(list));
        }
        EXPECT_EQ(Lines(Read(list)).back(), "b.c");
        DocFree(pdoc, false);
        if (!fHit)
            break;
    }
    EXPECT_GT(cFailed, 1);
    ProjClose(iproj, false);
}

// A list reads the same whatever its line ends: CR LF, LF or CR alone, mixed, with or without a
// last line end, a single CR included (the document loader keeps that one inside its line). A
// list of ours saved with CR alone is still ours to write.
TEST_F(Sync, ListsReadTheSameWithEveryLineEnd)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    for (const char* sz : {"a.c", "b.c", "c.c"})
        Write(sz, "int x;\n");
    auto entries = [&](const std::string& bytes) {
        std::string list = Write("list.txt", bytes);
        HeapBlock* hstb = HstbReadMasterList(iproj, list.c_str(), false);
        std::set<std::string> got;
        for (int i = 0; hstb && i < CStb(hstb); ++i) {
            char sz[256];
            SzOfStb(hstb, i, sz);
            got.insert(sz);
        }
        FreeH(hstb);
        return got;
    };
    const std::set<std::string> all = {src + "\\a.c", src + "\\b.c", src + "\\c.c"};
    struct Case {
        const char* szWhy;
        std::string bytes;
        std::set<std::string> want;
    };
    const std::string h = szFileListHeader;
    const Case rgcase[] = {
        {"CR LF", h + "\r\na.c\r\nb.c\r\nc.c\r\n", all},
        {"LF", h + "\na.c\nb.c\nc.c\n", all},
        {"CR", h + "\ra.c\rb.c\rc.c\r", all},
        {"CR, no last", h + "\ra.c\rb.c\rc.c", all},
        {"one CR", "a.c\rb.c", {src + "\\a.c", src + "\\b.c"}},
        {"one CR after a comment", h + "\ra.c", {src + "\\a.c"}},
        {"CR LF with CR inside", h + "\r\na.c\rb.c\r\nc.c\r\n", all},
        {"LF with CR inside", h + "\na.c\rb.c\rc.c\n", all},
    };
    for (const Case& c : rgcase)
        EXPECT_EQ(entries(c.bytes), c.want) << c.szWhy;

    // Followed, a CR-only list keeps the project whole and is written back when a file comes.
    std::string list = Write("list.txt", h + "\ra.c\rb.c\r");
    FollowList(iproj);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true)) << Pending();
    EXPECT_EQ(Files(iproj).size(), 2u);
    AddFileToProjQuiet(iproj, (src + "\\c.c").c_str());
    ASSERT_TRUE(FSaveMasterListIfDue(iproj)) << Pending();
    std::vector<std::string> lines = Lines(Read(list));
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), (std::vector<std::string>{"a.c", "b.c", "c.c"}));
    ProjClose(iproj, false);
}

// A flush writes the file index only when its words changed since they were written: a changed
// stale bit reaches the disk, an unchanged index costs no write.
TEST_F(Sync, AFlushWritesTheFileIndexOnlyWhenItChanged)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    for (const char* sz : {"a.c", "b.c"})
        ASSERT_GE(RnAddPathToProj(iproj, Write(sz, "int x;\n").c_str()), 0);
    const std::string xm = std::string(PprojOf(iproj)->szBasePath) + ".corp_xm";
    auto flush = [&] {
        ProjSetDirty(iproj, true);
        EXPECT_TRUE(FFlushProject(iproj));
        FileStamp stamp{};
        FGetFileStamp(xm.c_str(), &stamp);
        return stamp;
    };
    auto onDisk = [&] {
        std::string s = Read(xm);
        return s == std::string((const char*)RgwFileIndex(PprojOf(iproj)), PprojOf(iproj)->cFiles * 4u);
    };
    const FileStamp first = flush();
    EXPECT_TRUE(onDisk());
    ::Sleep(20);
    FileStamp again = flush();
    EXPECT_TRUE(FEqualFileStamps(&again, &first)) << "nothing changed, nothing written";
    SetProjFileFlagsAt(iproj, 1, 1, 0, 1);
    flush();
    EXPECT_TRUE(onDisk());
    ProjClose(iproj, false);
}

// Bringing an edited document into its project with an allocation failing anywhere: either the
// records name the document's symbols, or it fails and the records keep what they held, never
// the old list stored as the new text's.
TEST_F(Sync, AnEditedDocumentShortOfMemoryIsNotMergedWithItsOldList)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string a = Write("a.c", "int f0(void) { return 0; }\n");
    ASSERT_GE(RnAddPathToProj(iproj, a.c_str()), 0);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true)) << Pending();
    Doc* pdoc = PdocOpen(a.c_str(), iproj, false);
    ASSERT_TRUE(pdoc);
    std::vector<std::string> held = {"f0"};
    int cFailed = 0;
    for (int n = 0; n < 3000; ++n) {
        SCOPED_TRACE(n);
        const std::string name = "g" + std::to_string(n);
        ASSERT_TRUE(FDocDeleteLines(pdoc, 0, 1));
        ASSERT_TRUE(FDocInsertLineSz(pdoc, 0, ("int " + name + "(void) { return 0; }").c_str()));
        const int32_t cFailures = CHeapFailures();
        ErcClear();
        SetHeapFailCountdown(n, 2);
        const bool fDone = DocSyncInProject(iproj, pdoc) == 1;
        const bool fHit = CHeapFailures() != cFailures;
        SetHeapFailCountdown(0, 0);
        ErcClear();
        FHeapReserve();
        if (fDone)
            held = {name};
        else
            ++cFailed;
        EXPECT_EQ(Files(iproj)["a.c"], held);
        if (!fHit)
            break;
    }
    EXPECT_GT(cFailed, 0);
    DocFree(pdoc, false);
    ProjClose(iproj, false);
}

// Random adds, removals, renames, exports read into another project, master lists followed,
// rebuilds, change checks with missing files and reopenings, each checked against a plain model
// of the files the project holds: names that would read as comments, blanks, non-ASCII, a root
// file whose display form is a sub-folder file's, and files outside the source root.
TEST_F(Sync, RandomFileOperationsAgreeWithAPlainModel)
{
    ASSERT_EQ(ResumeAlerts(), 0);   // a damage question at a reopening is seen, and answered No
    struct Back {
        ~Back() { SuppressAlerts(); }
    } back;
    answerYesNo = IDNO;
    std::string outside = dir / "outside";
    for (const std::string& d : {src + "\\sub", src + "\\deep", src + "\\deep\\er", outside})
        ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(d).c_str(), nullptr)) << d;
    std::vector<std::string> pool;
    for (const char* sz : {"a.c", "b.h", ";semi.c", "#hash.c", "sp ace.c", "sub\\x.c", "x.c (sub)", "sub\\;y.c",
                           "\xC3\xA9t\xC3\xA9.c", "_u.c", "deep\\er\\z.c", "0.c", "Zed.c", "sub\\a.c"})
        pool.push_back(src + "\\" + sz);
    for (const char* sz : {"o.c", ";o.c", "o p.c"})
        pool.push_back(outside + "\\" + sz);
    auto stored = [&](int32_t iproj) {
        std::set<std::string> files;
        for (auto& [f, names] : Files(iproj))
            files.insert(FAbsolutePath(f.c_str()) ? f : src + "\\" + f);
        return files;
    };
    const bool fRemoveWas = ProjSyncOpts().RemoveOldFiles;
    ProjSyncOpts().RemoveOldFiles = 1;
    int cOther = 0;
    std::mt19937 rng(5);
    for (int run = 0; run < 3; ++run) {
        std::string name = "model" + std::to_string(run);
        int32_t iproj = Create(name);
        ASSERT_GE(iproj, 0);
        std::set<std::string> model;
        std::string trail;
        auto pick = [&](const std::set<std::string>& s) { return *std::next(s.begin(), rng() % s.size()); };
        for (int step = 0; step < 80; ++step) {
            int op = static_cast<int>(rng() % 9);
            std::string path = pool[rng() % pool.size()];
            trail += std::to_string(op) + " ";
            SCOPED_TRACE("run " + std::to_string(run) + " ops " + trail + "on " + path);
            if (op <= 1) {   // add, the commonest
                if (!FFileExists(path))
                    ASSERT_TRUE(FWriteWholeFile(path, "int f" + std::to_string(step) + ";\n"));
                ASSERT_GE(RnAddPathToProj(iproj, path.c_str()), 0) << Pending();
                model.insert(path);
            } else if (op == 2 && !model.empty()) {
                std::string gone = pick(model);
                RemoveFileFromProj(iproj, gone.c_str());
                model.erase(gone);
            } else if (op == 3 && !model.empty() && !model.count(path)) {
                std::string from = pick(model);
                ::DeleteFileW(WszFromUtf8(path).c_str());
                ASSERT_TRUE(::MoveFileW(WszFromUtf8(from).c_str(), WszFromUtf8(path).c_str())) << from;
                int32_t rn = RnProjFile(iproj, from.c_str());
                ASSERT_GE(rn, 0) << from;
                ASSERT_GE(RnRenameFileRec(iproj, rn, path.c_str()), 0) << Pending();
                model.erase(from);
                model.insert(path);
            } else if (op == 4 || op == 5) {   // exported, then read by another project
                std::string list = src + "\\list.txt";
                ASSERT_TRUE(FExportFileList(iproj, "*", list.c_str())) << Pending();
                int32_t iprojOther = Create("other" + std::to_string(cOther++));
                ASSERT_GE(iprojOther, 0);
                if (op == 4) {
                    ASSERT_TRUE(FAddFilesFromList(iprojOther, list.c_str(), false)) << Pending();
                } else {
                    FollowList(iprojOther);
                    ASSERT_TRUE(FSyncMasterList(iprojOther, false)) << Pending();
                }
                EXPECT_EQ(stored(iprojOther), model) << (op == 4 ? "imported" : "followed");
                ProjClose(iprojOther, false);
            } else if (op == 6) {
                const int rgmode[] = {0, 1, 3};
                ASSERT_TRUE(FRebuildProjectMode(iproj, rgmode[rng() % 3])) << Pending();
            } else if (op == 7 && !model.empty()) {   // a file deleted on disk, and the change check
                std::string gone = pick(model);
                ASSERT_TRUE(::DeleteFileW(WszFromUtf8(gone).c_str())) << gone;
                // The first check after a rebuild marks every file stale and looks no further.
                if (PprojOf(iproj)->flags & fprojRebuilt)
                    ASSERT_TRUE(FCheckModifiedFiles(iproj, false, false, -1)) << Pending();
                ASSERT_TRUE(FCheckModifiedFiles(iproj, false, false, -1)) << Pending();
                model.erase(gone);
            } else if (op == 8) {
                ProjClose(iproj, false);
                alertsSeen.clear();
                iproj = Open(name);
                ASSERT_GE(iproj, 0) << Pending();
                EXPECT_TRUE(alertsSeen.empty()) << alertsSeen.front();
            }
            ASSERT_EQ(stored(iproj), model);
            EXPECT_EQ(CRecOfHfdb(PprojOf(iproj)->hfdbProj), PprojOf(iproj)->cFiles) << "one record per file";
            for (const std::string& f : model)
                EXPECT_GE(RnProjFile(iproj, f.c_str()), 0) << f;
        }
        ProjClose(iproj, false);
    }
    ProjSyncOpts().RemoveOldFiles = fRemoveWas;
}

// A path as long as a project holds, with a blank (so written quoted), outside the source root
// and inside it, leaves through the project's list and comes back whole.
TEST_F(Sync, AnExportedListRoundTripsTheLongestQuotedPaths)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string outside = dir / "outside";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(outside).c_str(), nullptr));
    std::set<std::string> want;
    for (const std::string& folder : {outside, src})
        for (size_t cch : {253, 254, 255}) {
            std::string path = folder + "\\a b" + std::to_string(cch);
            path += std::string(cch - path.size() - 2, 'x') + ".c";
            ASSERT_EQ(path.size(), cch);
            ASSERT_TRUE(FWriteWholeFile(path, "int x;\n")) << path;
            ASSERT_GE(RnAddPathToProj(iproj, path.c_str()), 0) << path << ": " << Pending();
            want.insert(path);
        }
    std::string list = src + "\\list.txt";
    ASSERT_TRUE(FExportFileList(iproj, "*", list.c_str())) << Pending();
    int32_t iprojOther = Create("other");
    ASSERT_GE(iprojOther, 0);
    ASSERT_TRUE(FAddFilesFromList(iprojOther, list.c_str(), false)) << Pending();
    std::set<std::string> got;
    for (auto& [f, names] : Files(iprojOther))
        got.insert(FAbsolutePath(f.c_str()) ? f : src + "\\" + f);
    EXPECT_EQ(got, want);
    ProjClose(iprojOther, false);
    ProjClose(iproj, false);
}

namespace {

// Counts the reads of the progress clock, each 100 ms after the last; at read cReadsToCancel, with
// the dialog up, Esc is pressed in it.
int cProgressReads, cReadsToCancel;
uint32_t CancellingProgressClock()
{
    if (++cProgressReads >= cReadsToCancel && PdlgProgress() && PdlgProgress()->hwnd) {
        ::PostMessageW(PdlgProgress()->hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
        cReadsToCancel = INT_MAX;
    }
    return (uint32_t)cProgressReads * 100;
}

}  // namespace

// Cancel in the progress of Synchronize Files midway: the files parsed so far keep their symbols
// and clear bits, the rest keep their stale bits and no symbols, the same once the project is
// opened again; the next pass parses only the rest.
TEST_F(Sync, ACancelMidwayKeepsTheParsedFilesAndTheNextPassDoesTheRest)
{
    ASSERT_TRUE(FStartDlgsWithList());
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    constexpr int cFiles = 40;
    std::map<std::string, std::vector<std::string>> all;
    for (int i = 0; i < cFiles; ++i) {
        std::string rel = "f" + std::to_string(i) + ".c";
        ASSERT_GE(RnAddPathToProj(iproj, Write(rel, "int f_" + std::to_string(i) + "(void) { return 0; }\n").c_str()), 0);
        all[rel] = {"f_" + std::to_string(i)};
    }
    ASSERT_TRUE(FFlushProject(iproj));
    std::map<std::string, std::vector<std::string>> parsed;
    for (int cReads : {12, 40}) {
        SCOPED_TRACE(cReads);
        cProgressReads = 0;
        cReadsToCancel = cReads;
        SetProgressClockForTest(CancellingProgressClock);
        ResumeAlerts();   // the progress shows
        EXPECT_FALSE(FSyncProject(iproj, false, false, true, false, true)) << "cancelled";
        SuppressAlerts();
        SetProgressClockForTest(nullptr);
        EXPECT_EQ(cReadsToCancel, INT_MAX) << "the dialog came up; clock reads " << cProgressReads;
        std::map<std::string, std::vector<std::string>> files = Files(iproj);
        size_t cParsedBefore = parsed.size();
        parsed.clear();
        for (auto& [rel, names] : files) {
            bool fStale = (Bits(iproj, src + "\\" + rel) & grfFileSymStale) != 0;
            EXPECT_EQ(fStale, names.empty()) << rel;
            if (!names.empty()) {
                EXPECT_EQ(names, all[rel]) << rel;
                parsed[rel] = names;
            }
        }
        EXPECT_GT(parsed.size(), cParsedBefore) << "each pass did some work";
        EXPECT_LT(parsed.size(), (size_t)cFiles) << "each pass stopped before the end";
        // What is on disk is what the pass left.
        ProjClose(iproj, false);
        iproj = Open("p");
        ASSERT_GE(iproj, 0) << Pending();
        EXPECT_EQ(Files(iproj), files);
    }
    ASSERT_TRUE(FSyncProject(iproj, false, false, true, false, true)) << Pending();
    EXPECT_EQ(Files(iproj), all);
    for (auto& [rel, names] : all)
        EXPECT_EQ(Bits(iproj, src + "\\" + rel) & grfFileSymStale, 0u) << rel;
    ProjClose(iproj, false);
}

namespace {

// A second process's synchronisations of one project: the argument the project's ".corproj"; each
// round opens the project, marks every file and synchronises it, and closes it; a project found
// busy is tried again. Exit 30 after three rounds, 0 when the project stayed busy, 1 when it could
// not be opened otherwise, 2 when a pass failed.
TEST_CHILD(SyncRounds)
{
    StartDocLayers("CorlithProjectTest\\4.0", false);
    if (::testing::Test::HasFatalFailure() || !FCreateBuiltinLangs())
        return 3;
    InitTypeSets();
    if (!FSetSyncDocTypes())
        return 3;
    static bool fOtherFault;
    fOtherFault = false;
    SetAlertAnswerForTest([](const char* sz, int, int) {
        if (!strstr(sz, " is busy and cannot be opened."))
            fOtherFault = true;
        return IDNO;
    });
    int cSynced = 0;
    for (int attempt = 0; attempt < 3000 && cSynced < 3; ++attempt) {
        int32_t iproj = IprojOpenProject(szArg, true);
        if (iproj < 0) {
            if (fOtherFault)
                return 1;
            ErcClear();
            ::Sleep(10);
            continue;
        }
        bool fOk = FSyncProject(iproj, false, true, true, false, true);
        ProjClose(iproj, false);
        if (!fOk)
            return 2;
        ++cSynced;
    }
    StopDocLayers(false);
    return 10 * cSynced;
}

}  // namespace

// Two processes synchronising one project at the same time, round after round: the project is
// one process's at a time (the other finds it busy and waits its turn), and afterwards it opens
// with every file's symbols once.
TEST_F(Sync, TwoProcessesSynchronisingOneProjectLeaveItWhole)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::map<std::string, std::vector<std::string>> all;
    for (int i = 0; i < 60; ++i) {
        std::string rel = "f" + std::to_string(i) + ".c";
        std::string text;
        for (int j = 0; j < 15; ++j) {
            text += "int f_" + std::to_string(i) + "_" + std::to_string(j) + "(void) { return 0; }\n";
            all[rel].push_back("f_" + std::to_string(i) + "_" + std::to_string(j));
        }
        std::sort(all[rel].begin(), all[rel].end());
        ASSERT_GE(RnAddPathToProj(iproj, Write(rel, text).c_str()), 0);
    }
    ProjClose(iproj, false);
    std::string corproj = Base("p") + ".corproj";
    HANDLE rgh[2] = {HStartChild("SyncRounds", corproj), HStartChild("SyncRounds", corproj)};
    ASSERT_TRUE(rgh[0] && rgh[1]);
    for (HANDLE h : rgh) {
        ASSERT_EQ(::WaitForSingleObject(h, 240000), WAIT_OBJECT_0);
        DWORD code = 1000;
        ::GetExitCodeProcess(h, &code);
        ::CloseHandle(h);
        EXPECT_EQ(code, 30u) << "each process synchronised three times";
    }
    iproj = Open("p");
    ASSERT_GE(iproj, 0) << Pending();
    std::map<std::string, std::vector<std::string>> files = Files(iproj);
    for (auto& [rel, names] : files)
        std::sort(names.begin(), names.end());
    EXPECT_EQ(files, all);
    for (auto& [rel, names] : all)
        EXPECT_EQ(Bits(iproj, src + "\\" + rel) & grfFileSymStale, 0u) << rel;
    ProjClose(iproj, false);
}
