// workspace_test.cpp: workspace and recovery files written and read back, their header, the
// messages of files that cannot be read, damaged files, a recovery after a killed process, and
// closing all files.
#include <gtest/gtest.h>
#include "testutil.h"
#include "namedopens.h"
#include "docfixture.h"
#include "workspace_util.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/doclines.h"
#include "doc/docmrk.h"
#include "doc/docsave.h"
#include "doc/history.h"
#include "doc/mrk.h"
#include "doc/sln.h"
#include "doc/workspace.h"
#include "toolbox/dlgedit.h"
#include "commands/cmddoc.h"
#include "commands/customcmd.h"
#include "commands/record.h"
#include "desk/clippal.h"
#include "display/swmdi.h"
#include "search/sthist.h"
#include "symbols/cmdtag.h"
#include "toolbox/lbsearch.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/reg.h"
#include "toolbox/stl.h"
#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <set>
#include <string>

namespace {

bool FStartDocLayer()
{
    return FInitDiskCache(1024) && FRegInit("CorlithWorkspaceTest\\4.0") == 1 && (DocIdInit(), MarkIdInit(), true) &&
           HistoryInit() && FCreateSwapFile();
}

class WsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(FStartDocLayer()); }
    void TearDown() override
    {
        while (pdocFirst)
            DocFree(pdocFirst, true);
        CloseRecoveryFile();
        HistoryFree();
        DeleteSwapFile();
        RegShutdown();
    }
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new WsEnvironment);

std::string TempFolder()
{
    char sz[256];
    GetTempDir(sz);
    return sz;
}

// Recovery files other runs of this program left in the temporary folder.
void DeleteStrayRecoveryFiles()
{
    WIN32_FIND_DATAA fd;
    std::string dir = TempFolder();
    HANDLE h = FindFirstFileA((dir + "\\TF*.cor_recovery").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    char szOwn[256];
    GetRecoveryFilePath(szOwn);
    do {
        std::string p = dir + "\\" + fd.cFileName;
        if (lstrcmpiA(p.c_str(), szOwn) != 0)
            DeleteFileA(p.c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

bool FEdit(Doc* pdoc, bool (*pfn)(Doc*, void*), void* pv)
{
    if (!FDocBeginEdit(pdoc))
        return false;
    bool f = pfn(pdoc, pv);
    return FDocEndEdit(pdoc) && f;
}
bool FInsertAt(Doc* pdoc, int32_t ln, const std::string& s)
{
    std::pair<int32_t, const std::string*> a{ln, &s};
    return FEdit(pdoc, [](Doc* d, void* pv) {
        auto* p = static_cast<std::pair<int32_t, const std::string*>*>(pv);
        return FDocInsertLineSz(d, p->first, p->second->c_str());
    }, &a);
}
bool FDeleteAt(Doc* pdoc, int32_t ln, int32_t n)
{
    int32_t a[2] = {ln, n};
    return FEdit(pdoc, [](Doc* d, void* pv) { auto* p = static_cast<int32_t*>(pv); return FDocDeleteLines(d, p[0], p[1]); }, a);
}

int32_t NamedMark(Doc* pdoc, const char* szName, int32_t ln)
{
    MarkEntry e{tmrkNamed, ln, 0, 0, 0, 0, 0};
    return FSetMark(PmrklOfDoc(pdoc, kmrkNamed), &e, szName);
}

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CloseEverything();
        SuppressAlerts();
        cAlerts = CAlertsSuppressedShown();
    }
    void TearDown() override
    {
        CloseEverything();
        ResumeAlerts();
    }
    std::string LastAlert() const { return CAlertsSuppressedShown() > cAlerts ? SzLastSuppressedAlert() : ""; }
    int cAlerts = 0;
    TempDir dir;
};

std::string Hex(const std::string& data, size_t ib, size_t cb)
{
    static const char* dig = "0123456789abcdef";
    std::string s;
    for (size_t i = ib; i < ib + cb && i < data.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        s += dig[c >> 4];
        s += dig[c & 15];
    }
    return s;
}

uint32_t U32At(const std::string& data, size_t ib)
{
    uint32_t v = 0;
    memcpy(&v, data.data() + ib, 4);
    return v;
}

TEST_F(WorkspaceTest, RoundTripKeepsDocumentsMarksRingAndRecentFiles)
{
    std::string pathX = dir.Make("x.txt", "one\r\ntwo\r\nthree\r\nfour\r\n");
    std::string pathY = dir.Make("y.txt", "alpha\r\nbeta\r\n");
    Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
    Doc* y = PdocOpenFile(pathY.c_str(), -1, false, false, false, 0, -1, -1);
    ASSERT_TRUE(x && y);
    ASSERT_TRUE(PdocNew("Untitled1"));
    ASSERT_TRUE(NamedMark(x, "here", 2));
    ASSERT_TRUE(HistoryPush(x, 3, 0));
    ASSERT_TRUE(HistoryPush(y, 1, 0));
    Stl* stl = HstlNew(4);
    ASSERT_TRUE(FInsertSzInStl(stl, -1, pathY.c_str(), 0) && FInsertSzInStl(stl, -1, pathX.c_str(), 0));
    SetRecentFilesList(stl);
    int32_t docIdX = x->docId;
    std::string ws = dir / "w.corwork";
    ASSERT_EQ(FWriteWorkspaceFile(ws.c_str()), 1);

    std::string data;
    ASSERT_TRUE(FReadWholeFile(ws, &data));
    // Magic 2051, writer 4.00.0113, oldest reader 4.00.0021, no flags; two records (the untitled
    // document is left out of a workspace); then the offsets of the fixed-size sections.
    EXPECT_EQ(Hex(data, 0, 16), "03080000" "71000004" "15000004" "00000000");
    EXPECT_EQ(Hex(data, 788, 8), "0200000000000000");
    EXPECT_EQ(Hex(data, 928, 44),
              "86040000" "ae140000" "de140000" "00000000" "20040000" "5c000000" "7c040000" "7f040000" "80040000"
              "81040000" "0a160000");
    EXPECT_EQ(U32At(data, 968) + U32At(data, 972), U32At(data, 976));
    EXPECT_EQ(U32At(data, 1016) + U32At(data, 1020), data.size());

    CloseEverything();
    ASSERT_EQ(FLoadWorkspace(ws.c_str(), true), 1);
    Doc* x2 = PdocFromPath(pathX.c_str());
    Doc* y2 = PdocFromPath(pathY.c_str());
    ASSERT_TRUE(x2 && y2);
    EXPECT_EQ(PdocFromPath("Untitled1"), nullptr);
    EXPECT_EQ(x2->docId, docIdX);
    EXPECT_EQ(TextOf(x2), "one|two|three|four|");
    int im = ImarkFindByName(PmrklOfDoc(x2, kmrkNamed), "here");
    ASSERT_GE(im, 0);
    EXPECT_EQ(PmrklOfDoc(x2, kmrkNamed)->At(im)->ln, 2);
    HistoryRing* pring = PhistoryRing();
    ASSERT_EQ(pring->count, 2);
    EXPECT_EQ(pring->At(0)->doc, x2);
    EXPECT_EQ(pring->At(1)->doc, y2);
    EXPECT_EQ(pring->iCur, 1);
    Doc* pdocAt;
    int32_t ln, ich;
    ASSERT_TRUE(FHistoryCur(&pdocAt, &ln, &ich));
    EXPECT_EQ(pdocAt, y2);
    EXPECT_EQ(ln, 1);
    ASSERT_TRUE(PstlRecentFiles());
    EXPECT_EQ(PstlRecentFiles()->count, 2);

    // A missing file is reported and skipped; its history entries disappear.
    CloseEverything();
    ASSERT_TRUE(DeleteFileA(pathY.c_str()));
    ASSERT_EQ(FLoadWorkspace(ws.c_str(), true), 1);
    EXPECT_EQ(LastAlert(), "Warning: \"" + pathY + "\" does not exist and cannot be opened.");
    EXPECT_EQ(PdocFromPath(pathY.c_str()), nullptr);
    ASSERT_EQ(PhistoryRing()->count, 1);
    EXPECT_EQ(PhistoryRing()->At(0)->doc, PdocFromPath(pathX.c_str()));
}

// Writes a recovery image of the open documents into a file of the test folder.
std::string WriteRecoveryTo(const std::string& path)
{
    Fn fn = OpenFnRW(path.c_str(), true);
    EXPECT_NE(fn, fnNil);
    EXPECT_EQ(FWriteWorkspace(fn, true, false), 1);
    CloseFn(fn);
    std::string data;
    FReadWholeFile(path, &data);
    return data;
}

// The recovery file of one edit ("added" inserted as line 1 of "x.txt", left open), under a
// name in the temporary folder of the form a start looks for.
struct OneEditRecovery {
    std::string pathX, path, rec;
};
OneEditRecovery WriteOneEditRecovery(TempDir& dir)
{
    OneEditRecovery one;
    one.pathX = dir.Make("x.txt", "one\r\ntwo\r\n");
    Doc* x = PdocOpenFile(one.pathX.c_str(), -1, false, false, false, 0, -1, -1);
    EXPECT_TRUE(x && FInsertAt(x, 1, "added"));
    if (!x)
        return one;
    char szName[64];
    snprintf(szName, sizeof szName, "\\TF%06lu.cor_recovery", GetTickCount() % 1000000);
    one.path = TempFolder() + szName;
    one.rec = WriteRecoveryTo(one.path);
    return one;
}

int ReadAs(const std::string& path, bool fRecovery)
{
    Fn fn = OpenFnSeq(path.c_str(), false, true);
    if (fn == fnNil)
        return -1;
    int f = FReadWorkspace(fn, fRecovery, true);
    CloseFn(fn);
    return f;
}

TEST_F(WorkspaceTest, FilesThatCannotBeReadSayWhy)
{
    std::string pathX = dir.Make("x.txt", "one\r\n");
    ASSERT_TRUE(PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1));
    std::string rec = WriteRecoveryTo(dir / "r.cor_recovery");
    std::string ws = dir / "w.corwork";
    ASSERT_EQ(FWriteWorkspaceFile(ws.c_str()), 1);
    std::string wsData;
    ASSERT_TRUE(FReadWholeFile(ws, &wsData));
    CloseEverything();

    struct Case {
        const char* name;
        std::string data;
        bool fRecovery;
        std::string alert;
    };
    auto patch = [](std::string d, size_t ib, uint32_t v) { memcpy(&d[ib], &v, 4); return d; };
    std::string p = dir / "case.bin";
    const Case cases[] = {
        {"recovery as workspace", rec, false, "Invalid Workspace file format: " + p},
        {"workspace as recovery", wsData, true, "Invalid Workspace file format: " + p},
        {"bad magic", patch(wsData, 0, 2050), false, "Invalid Workspace file format: " + p},
        {"newer reader", patch(wsData, 8, 0x5000000), false,
         "The Workspace File format has changed.  You must use a newer version of this software to open it.\n\nFile: " + p},
        {"old recovery", patch(rec, 4, 0x4000010), true,
         "The Recovery File format has changed.  Recovery cannot be performed with this version of the software."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(FWriteWholeFile(p, c.data));
        EXPECT_EQ(ReadAs(p, c.fRecovery), 0) << c.name;
        EXPECT_EQ(LastAlert(), c.alert) << c.name;
        EXPECT_EQ(pdocFirst, nullptr) << c.name;
    }
}

TEST_F(WorkspaceTest, TempFormPathsOnly)
{
    std::string t = TempFolder();
    const std::pair<std::string, bool> cases[] = {
        {t + "\\TF012345.cor_recovery", true}, {t + "\\TFX1a2B.tmp", true},   {t + "\\tf000001", true},
        {t + "\\TF01234.tmp", false},          {t + "\\TFXZZ.tmp", false},    {t + "\\notes.txt", false},
        {t + "\\sub\\TF012345.tmp", false},    {t + "\\..\\TFX12.tmp", false}, {"C:\\TFX12.tmp", false},
        {"TFX12.tmp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FTempFormPath(c.first.c_str()), c.second) << c.first;
}

Stl* StlOf(std::initializer_list<const char*> szs);
std::string DlgPositionsImage(std::initializer_list<std::array<int32_t, 5>> recs);

// Every truncation of a recovery file and a run of random byte damage: 0 or a clean read, no
// crash or hang, and no file that the records name outside the temporary folder deleted.
TEST_F(WorkspaceTest, DamagedRecoveryFilesDeleteNothing)
{
    std::string sentinel = dir.Make("keep.txt", "keep\r\n");
    std::string pathX = dir.Make("x.txt", "one\r\ntwo\r\nthree\r\n");
    Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
    ASSERT_TRUE(x);
    ASSERT_TRUE(FInsertAt(x, 1, "added"));
    ASSERT_TRUE(NamedMark(x, "m", 1));
    Doc* u = PdocNew("Untitled2");
    ASSERT_TRUE(u && FInsertAt(u, 0, "new text"));
    ASSERT_TRUE(HistoryPush(x, 0, 0));
    // Sections of other modules with content, so that their readers meet the damage too.
    FSetSearchHistory(ihistSearchStrings, StlOf({"needle", "pin"}));
    std::string posImage = DlgPositionsImage({{3, 1, 2, 3, 4}});
    ASSERT_TRUE(FReadDlgPositions(reinterpret_cast<const uint8_t*>(posImage.data()), int(posImage.size())));
    std::string rec = WriteRecoveryTo(dir / "r.bin");
    FSetSearchHistory(ihistSearchStrings, nullptr);
    DlgFreePositions();
    // Every path field of the first record names the sentinel.
    uint32_t ibRec = U32At(rec, 968);
    for (size_t ir : {332u, 588u, 844u})
        memcpy(&rec[ibRec + ir], sentinel.c_str(), sentinel.size() + 1);
    std::string p = dir / "case.bin";
    ASSERT_TRUE(FWriteWholeFile(p, rec));
    std::string expectX = TextOf(x), expectU = TextOf(u);
    CloseEverything();
    ASSERT_EQ(ReadAs(p, true), 1);
    ASSERT_TRUE(PdocFromPath(pathX.c_str()) && PdocFromPath("Untitled2"));
    EXPECT_EQ(TextOf(PdocFromPath(pathX.c_str())), expectX);
    EXPECT_EQ(TextOf(PdocFromPath("Untitled2")), expectU);
    CloseEverything();
    EXPECT_TRUE(FFileExists(sentinel));

    for (uint32_t fnBad : {2000u, 0xFFFFFFFEu}) {   // open-file numbers out of the table's range
        std::string d = rec;
        memcpy(&d[ibRec + 12], &fnBad, 4);
        ASSERT_TRUE(FWriteWholeFile(p, d));
        EXPECT_EQ(ReadAs(p, true), 0) << fnBad;
        EXPECT_EQ(pdocFirst, nullptr);
    }
    // One open file, cut from the end down and damaged in place: no file is made per case.
    ASSERT_TRUE(FWriteWholeFile(p, rec));
    Fn fn = OpenFnRW(p.c_str(), false);
    ASSERT_NE(fn, fnNil);
    for (size_t cb = rec.size(); cb-- > 0;) {
        ASSERT_TRUE(FSetSizeFn(fn, static_cast<uint32_t>(cb)));
        ASSERT_EQ(FReadWorkspace(fn, true, true), 0) << "truncated at " << cb;
        ASSERT_EQ(pdocFirst, nullptr) << "truncated at " << cb;
    }
    SeekFn(fn, 0);
    ASSERT_TRUE(FWriteFn(fn, rec.data(), static_cast<uint32_t>(rec.size())));
    std::mt19937 rng(2051);
    for (int i = 0; i < 400; ++i) {
        std::vector<size_t> ibs;
        int n = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < n; ++k) {
            size_t ib = rng() % rec.size();
            char c = static_cast<char>(rng() % 3 == 0 ? 0xFF : rng());
            ibs.push_back(ib);
            SeekFn(fn, static_cast<uint32_t>(ib));
            ASSERT_TRUE(FWriteFn(fn, &c, 1));
        }
        int f = FReadWorkspace(fn, true, true);
        EXPECT_TRUE(f == 0 || f == 1);
        for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
            TextOf(pdoc);   // every line reads, from its file or a placeholder
        CloseEverything();
        ASSERT_TRUE(FFileExists(sentinel)) << "mutation " << i;
        ASSERT_TRUE(FFileExists(pathX)) << "mutation " << i;
        for (size_t ib : ibs) {
            SeekFn(fn, static_cast<uint32_t>(ib));
            ASSERT_TRUE(FWriteFn(fn, &rec[ib], 1));
        }
    }
    CloseFn(fn);
}

TEST_F(WorkspaceTest, CloseAllFilesWritesRecoveryOrGivesNoSaveBack)
{
    std::string pathX = dir.Make("x.txt", "one\r\n");
    Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
    Doc* u = PdocNew("Untitled3");
    ASSERT_TRUE(x && u);
    DocSetNoSave(u, true);
    SetRecoveryWriteFailForTest(true);
    EXPECT_EQ(FCloseAllFiles(true, false), 0);
    EXPECT_EQ(PdocFromPath(pathX.c_str()), x);
    EXPECT_FALSE(x->flags & fDocNoSave);
    EXPECT_TRUE(u->flags & fDocNoSave);

    EXPECT_EQ(FCloseAllFiles(true, false), 1);
    EXPECT_EQ(pdocFirst, nullptr);
    char szRec[256];
    GetRecoveryFilePath(szRec);
    ASSERT_TRUE(szRec[0]);
    std::string data;
    ASSERT_TRUE(FReadWholeFile(szRec, &data));
    EXPECT_EQ(U32At(data, 788), 2u);
    EXPECT_EQ(U32At(data, 12) & 1, 1u);
}

// A workspace file named like a device ("nul.corwork") holding a document named like one ("aux.h")
// is written and read as files, through the one open of a named file; so is the recovery file.
TEST_F(WorkspaceTest, WorkspaceAndRecoveryFilesNamedLikeDevicesGoThroughTheOneOpen)
{
    std::string pathAux = dir.Make("aux.h", "int aux_fn(void);\r\n");
    std::string ws = dir / "nul.corwork";
    NamedOpens opens;
    Doc* x = PdocOpenFile(pathAux.c_str(), -1, false, false, false, 0, -1, -1);
    ASSERT_TRUE(x);
    EXPECT_EQ(TextOf(x), "int aux_fn(void);|");
    EXPECT_GE(opens.C(pathAux, false), 1);
    ASSERT_EQ(FWriteWorkspaceFile(ws.c_str()), 1);
    EXPECT_GE(opens.CWrites(ws), 1);
    std::string data;
    ASSERT_TRUE(FReadWholeFile(ws, &data));
    EXPECT_GT(data.size(), 1000u) << "the workspace went to the file, not the device";
    CloseEverything();
    ASSERT_EQ(FLoadWorkspace(ws.c_str(), true), 1) << LastAlert();
    EXPECT_GE(opens.C(ws, false), 1);
    Doc* x2 = PdocFromPath(pathAux.c_str());
    ASSERT_TRUE(x2);
    EXPECT_EQ(TextOf(x2), "int aux_fn(void);|");

    ASSERT_TRUE(FInsertAt(x2, 1, "added"));
    ASSERT_EQ(FWriteRecoveryFile(false), 1);
    char szRec[256];
    GetRecoveryFilePath(szRec);
    ASSERT_TRUE(szRec[0]);
    EXPECT_GE(opens.CWrites(szRec), 1);
    CloseEverything();
    ::DeleteFileW(WszOpenForm(ws).c_str());
    ::DeleteFileW(WszOpenForm(pathAux).c_str());
}

// A run whose bytes lie past its file's end reads from a placeholder, and its document is listed.
TEST_F(WorkspaceTest, WildRunOffsetReadsAsPlaceholder)
{
    DeleteStrayRecoveryFiles();
    OneEditRecovery one = WriteOneEditRecovery(dir);
    ASSERT_FALSE(one.rec.empty());
    const std::string &pathX = one.pathX, &path = one.path;
    std::string rec = one.rec;
    uint32_t ibTrail = U32At(rec, 968) + 1612;
    uint32_t offWild = 0xFFFFFF00;
    memcpy(&rec[ibTrail + 4 + 12 + 8], &offWild, 4);   // the first run's byte offset
    ASSERT_TRUE(FWriteWholeFile(path, rec));
    CloseEverything();
    RecoveryState state;
    ASSERT_EQ(FCheckRecoveryAtStart(&state), 1);
    ASSERT_EQ(FRecoverAtStart(), 1);
    EXPECT_EQ(CAlertsSuppressedShown() - cAlerts, 2);   // the missing information, then the success
    Doc* x2 = PdocFromPath(pathX.c_str());
    ASSERT_TRUE(x2);
    EXPECT_TRUE(x2->flags & fDocPlaceholderRuns);
    EXPECT_EQ(TextOf(x2), "?????|added|two|");   // a placeholder gives "?" per stored byte
    EXPECT_FALSE(FFileExists(path));
}

// A start takes over the previous run's swap file while documents made before the question (the
// Clipboard and Scratch documents) hold lines in its own: those move to the file taken over, its
// own goes, and the recovered document reads from the old one.
TEST_F(WorkspaceTest, AStartTakesOverTheOldSwapFileBesideDocumentsAlreadyOpen)
{
    DeleteStrayRecoveryFiles();
    OneEditRecovery one = WriteOneEditRecovery(dir);
    ASSERT_FALSE(one.rec.empty());
    const std::string &pathX = one.pathX, &path = one.path;
    std::string rec = one.rec;
    // The previous run's swap file: a copy of this one under another temporary name.
    char szSwap[256], szOld[256] = "";
    GetFnPath(FnSwap(), szSwap);
    std::string swapData;
    ASSERT_TRUE(FReadWholeFile(szSwap, &swapData));
    Fn fnOld = FnCreateTempFile(szOld);
    ASSERT_NE(fnOld, fnNil);
    CloseFn(fnOld);
    ASSERT_TRUE(FWriteWholeFile(szOld, swapData));
    memset(&rec[20], 0, 256);
    memcpy(&rec[20], szOld, strlen(szOld));
    ASSERT_TRUE(FWriteWholeFile(path, rec));
    CloseEverything();
    Doc* early = PdocNew("early");
    ASSERT_TRUE(early && FInsertAt(early, 0, "kept") && FDocFlushPendingLine());
    ASSERT_EQ(TextOf(early), "kept||");
    RecoveryState state;
    ASSERT_EQ(FCheckRecoveryAtStart(&state), 1) << LastAlert();
    ASSERT_EQ(FRecoverAtStart(), 1) << LastAlert();
    char szNow[256];
    GetFnPath(FnSwap(), szNow);
    EXPECT_EQ(lstrcmpiA(szNow, szOld), 0) << szNow;
    EXPECT_FALSE(FFileExists(szSwap));
    EXPECT_EQ(TextOf(early), "kept||");
    Doc* x2 = PdocFromPath(pathX.c_str());
    ASSERT_TRUE(x2);
    EXPECT_EQ(TextOf(x2), "one|added|two|");
    EXPECT_TRUE(x2->flags & fDocDirty);
}

// A recovered line whose text is lost is saved as it reads, a line of "?" with its line end,
// also where another document took it. The placeholder's file goes at the end of the session.
TEST_F(WorkspaceTest, PlaceholderLinesAreSavedAsTheyRead)
{
    std::string pathX = dir.Make("x.txt", "one\r\ntwo\r\n");
    Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
    ASSERT_TRUE(x && FInsertAt(x, 1, "added"));
    std::string p = dir / "r.bin";
    std::string rec = WriteRecoveryTo(p);
    uint32_t offWild = 0xFFFFFF00;
    memcpy(&rec[U32At(rec, 968) + 1612 + 4 + 12 + 8], &offWild, 4);   // the first run's byte offset
    ASSERT_TRUE(FWriteWholeFile(p, rec));
    CloseEverything();
    ASSERT_EQ(ReadAs(p, true), 1);
    Doc* x2 = PdocFromPath(pathX.c_str());
    Doc* u = PdocNew("Untitled10");
    ASSERT_TRUE(x2 && u && FDocCopyLines(x2, 0, 2, u, 0, 1));
    ASSERT_EQ(TextOf(x2), "?????|added|two|");
    ASSERT_EQ(FDocSave(x2, pathX.c_str(), 0, false), 1);
    std::string pathU = dir / "u.txt";
    ASSERT_EQ(FDocSaveAs(u, pathU.c_str(), false, 0), 1);
    std::string data;
    ASSERT_TRUE(FReadWholeFile(pathX, &data));
    EXPECT_EQ(data, "?????\r\nadded\r\ntwo\r\n");
    ASSERT_TRUE(FReadWholeFile(pathU, &data));
    EXPECT_EQ(data, "?????\r\nadded\r\n");

    // The placeholder's file goes at the end of the session once no line reads it.
    std::string pathPlaceholder;
    for (Fn fn = 0; fn < cFnMax; ++fn)
        if (FFnPlaceholder(fn)) {
            char sz[256];
            GetFnPath(fn, sz);
            pathPlaceholder = sz;
        }
    ASSERT_FALSE(pathPlaceholder.empty());
    CloseRecoveryFile();
    EXPECT_TRUE(FFileExists(pathPlaceholder)) << "still read";
    CloseEverything();
    CloseRecoveryFile();
    EXPECT_FALSE(FFileExists(pathPlaceholder));
}

// Answers the questions asked through the alert box while it lives (alerts shown, not
// suppressed), and keeps their texts.
class Answering {
public:
    explicit Answering(int id)
    {
        idAnswer = id;
        asked.clear();
        while (FAlertsSuppressed()) {
            ResumeAlerts();
            ++cResumed;
        }
        SetAlertAnswerForTest([](const char* sz, int kind, int) {
            asked.push_back(sz);
            return kind == kalertWarning ? IDOK : idAnswer;
        });
    }
    ~Answering()
    {
        SetAlertAnswerForTest(nullptr);
        while (cResumed-- > 0)
            SuppressAlerts();
    }
    static inline int idAnswer;
    static inline std::vector<std::string> asked;

private:
    int cResumed = 0;
};

void SetSt(unsigned char* st, const char* sz)
{
    st[0] = static_cast<unsigned char>(strlen(sz));
    memcpy(st + 1, sz, st[0]);
}

Stl* StlOf(std::initializer_list<const char*> szs)
{
    Stl* stl = HstlNew(4);
    for (const char* sz : szs)
        FInsertSzInStl(stl, -1, sz, 0);
    return stl;
}

std::string StlText(const Stl* stl)
{
    std::string s;
    for (int i = 0; stl && i < stl->count; ++i) {
        char sz[256];
        GetStlSz(stl, i, sz);
        s += std::string(sz) + ";";
    }
    return s;
}

// A dialog positions image: the Plex header (count, capacity, element size 36) and the records
// {key, dialog rectangle}, the owner rectangles zero.
std::string DlgPositionsImage(std::initializer_list<std::array<int32_t, 5>> recs)
{
    std::string img(28, 0);
    int32_t hdr[3] = {int32_t(recs.size()), int32_t(recs.size()), 36};
    memcpy(img.data(), hdr, sizeof hdr);
    for (const auto& r : recs) {
        int32_t rgw[9] = {r[0], r[1], r[2], r[3], r[4], 0, 0, 0, 0};
        img.append(reinterpret_cast<const char*>(rgw), sizeof rgw);
    }
    return img;
}

// An edit-box history section as its module would write it: a count word and that many bytes.
std::string dialogBytes;
bool FWriteDialogBytes(Fn fn)
{
    uint32_t cb = static_cast<uint32_t>(dialogBytes.size());
    return FWriteFn(fn, &cb, 4) && FWriteFn(fn, dialogBytes.data(), cb);
}
bool FReadDialogBytes(Fn fn)
{
    uint32_t cb;
    if (!FReadFn(fn, &cb, 4) || cb > 64)
        return false;
    dialogBytes.assign(cb, 0);
    return FReadFn(fn, dialogBytes.data(), cb);
}

// The sections other modules own travel through them: written from their state and read back
// into it, and the window layouts name the documents by their record handles.
TEST_F(WorkspaceTest, OwnedSectionsComeBackThroughTheirModules)
{
    std::string pathX = dir.Make("x.txt", "one\r\ntwo\r\n");
    Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
    ASSERT_TRUE(x);
    Sw sw{};
    sw.pdoc = x;
    sw.grf = fSwMdi;
    sw.lnTop = 1;
    SwAddWindow(&sw);
    struct WindowGone {
        Sw* psw;
        ~WindowGone() { SwRemoveWindow(psw); }
    } gone{&sw};
    SymbolFilterReset(&symbolFilter);
    TtmAdd(&symbolFilter.ttmSecond, ttLabel);
    symbolFilter.rgw[6] = 77;
    SymbolFilter filterWritten = symbolFilter;
    SetSt(searchStrings.stPattern, "needle");
    SetSt(searchStrings.stReplace, "thread");
    SetSt(searchStrings.stThird, "third");
    searchStrings.word = 0x1234;
    CmdRecClear();
    cmdRecording.level = 1;   // recording when written: read back stopped
    cmdRecording.count = 2;
    cmdRecording.rgEntry[1] = 310;
    typingRecording.command = 98;
    snprintf(ListSearchPattern, sizeof ListSearchPattern, "pat*");
    FSetSearchHistory(ihistSymbolNames, StlOf({"Alpha", "beta"}));
    FSetSearchHistory(ihistSearchStrings, StlOf({"needle"}));
    FSetSearchHistory(ihistFileNames, nullptr);
    dialogBytes = "history";
    SetEditHistorySectionHandlers(FWriteDialogBytes, FReadDialogBytes);
    std::string posImage = DlgPositionsImage({{7, 10, 20, 300, 400}, {9, -5, 0, 100, 50}});
    ASSERT_TRUE(FReadDlgPositions(reinterpret_cast<const uint8_t*>(posImage.data()), int(posImage.size())));
    EditOpts().fBrowserMode = 1;
    fSwScrollLinked = true;

    std::string ws = dir / "w.corwork";
    {
        Answering no(IDNO);
        EXPECT_EQ(FWriteWorkspaceFile(ws.c_str()), 0) << "a recording the user does not stop keeps the file unwritten";
        EXPECT_EQ(Answering::asked.size(), 1u);
    }
    Fn fnWs = OpenFnRW(ws.c_str(), true);
    ASSERT_NE(fnWs, fnNil);
    ASSERT_EQ(FWriteWorkspace(fnWs, false, false), 1);
    CloseFn(fnWs);
    cmdRecording.level = 0;
    std::string data;
    ASSERT_TRUE(FReadWholeFile(ws, &data));
    SwRemoveWindow(&sw);
    EXPECT_EQ(U32At(data, 12), uint32_t(fwsScrollLinked | fwsBrowserMode));
    EXPECT_EQ(U32At(data, 792), 1u);
    uint32_t ibLayouts = U32At(data, 976);
    ASSERT_EQ(U32At(data, 980), 2 * cbSwLayout);
    EXPECT_EQ(U32At(data, ibLayouts + 4), 1u);   // the first record's handle
    EXPECT_EQ(U32At(data, ibLayouts + 88), 1u);
    EXPECT_EQ(U32At(data, ibLayouts + cbSwLayout), 0u);
    EXPECT_EQ(U32At(data, 996), 4 + dialogBytes.size());
    EXPECT_EQ(U32At(data, 1004), posImage.size());
    EXPECT_EQ(U32At(data, U32At(data, 1008)), 3u);

    CloseEverything();
    SymbolFilterReset(&symbolFilter);
    ResetWorkspaceState();
    memset(ListSearchPattern, 0, sizeof ListSearchPattern);
    FSetSearchHistory(ihistSymbolNames, nullptr);
    FSetSearchHistory(ihistSearchStrings, nullptr);
    dialogBytes.clear();
    DlgInitPositions();
    EditOpts().fBrowserMode = 0;
    fSwScrollLinked = false;
    ASSERT_EQ(FLoadWorkspace(ws.c_str(), true), 1);
    SetEditHistorySectionHandlers(DlgHistorySave, DlgHistoryLoad);
    EXPECT_EQ(memcmp(&symbolFilter, &filterWritten, sizeof filterWritten), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(searchStrings.stPattern + 1), searchStrings.stPattern[0]), "needle");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(searchStrings.stReplace + 1), searchStrings.stReplace[0]), "thread");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(searchStrings.stThird + 1), searchStrings.stThird[0]), "third");
    EXPECT_EQ(searchStrings.word, 0x1234);
    EXPECT_EQ(cmdRecording.count, 2);
    EXPECT_EQ(cmdRecording.rgEntry[1], 310);
    EXPECT_EQ(typingRecording.command, 98);
    EXPECT_FALSE(FRecordingCmds());
    EXPECT_STREQ(ListSearchPattern, "pat*");
    EXPECT_EQ(StlText(PstlSearchHistory(ihistSymbolNames)), "Alpha;beta;");
    EXPECT_EQ(StlText(PstlSearchHistory(ihistSearchStrings)), "needle;");
    EXPECT_EQ(StlText(PstlSearchHistory(ihistFileNames)), "");
    EXPECT_EQ(dialogBytes, "history");
    EXPECT_EQ(CDlgPositions(), 2);
    std::string posBack(CbDlgPositionsImage(), 0);
    EXPECT_EQ(CbWriteDlgPositions(reinterpret_cast<uint8_t*>(posBack.data()), int(posBack.size())), int(posImage.size()));
    EXPECT_EQ(posBack.substr(28), posImage.substr(28));   // the records; the header is the list's own
    DlgFreePositions();
    EXPECT_EQ(EditOpts().fBrowserMode, 1);
    EXPECT_TRUE(fSwScrollLinked);
    EXPECT_EQ(pdocCurrent, PdocFromPath(pathX.c_str()));
    EditOpts().fBrowserMode = 0;
    fSwScrollLinked = false;
    ResetWorkspaceState();
}

TEST_F(WorkspaceTest, OlderFiltersGetTheNewerTypes)
{
    struct Case {
        uint32_t ver;
        bool fLocals, fCodeBlock, fBaseRef, fMemberProto;
    };
    // Each repair applies below its version: 3.00.0044, 3.00.0072, 3.00.0075 and 3.50.0025.
    const Case cases[] = {
        {0x300002B, false, false, false, true}, {0x300002C, true, false, false, true},
        {0x300004A, true, true, false, true},   {0x300004B, true, true, false, false},
        {0x3320018, true, true, false, false},  {0x3320019, true, true, true, false},
    };
    for (const Case& c : cases) {
        SymbolFilter f{};
        for (Ttm* pttm : {&f.ttmFirst, &f.ttmSecond})
            for (int tt : {int(ttLocalsPseudo), int(ttCodeBlock), int(ttBaseClassRef)})
                TtmAdd(pttm, tt);
        TtmAdd(&f.ttmFirst, ttPrototype);
        RepairSymbolFilter(&f, c.ver);
        for (const Ttm* pttm : {&f.ttmFirst, &f.ttmSecond}) {
            EXPECT_EQ(FTtInTtm(*pttm, ttLocalsPseudo), c.fLocals) << std::hex << c.ver;
            EXPECT_EQ(FTtInTtm(*pttm, ttCodeBlock), c.fCodeBlock) << std::hex << c.ver;
            EXPECT_EQ(FTtInTtm(*pttm, ttBaseClassRef), c.fBaseRef) << std::hex << c.ver;
        }
        EXPECT_EQ(FTtInTtm(f.ttmFirst, ttMemberPrototype), c.fMemberProto) << std::hex << c.ver;
        EXPECT_FALSE(FTtInTtm(f.ttmSecond, ttMemberPrototype));
    }
}

// A line being typed when the checkpoint is written is recovered with its text, and becomes an
// ordinary line of the swap file; its text missing from the file reads as a placeholder.
TEST_F(WorkspaceTest, PendingLineIsRecovered)
{
    std::string pathX = dir.Make("x.txt", "one\r\ntwo\r\nthree\r\n");
    Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
    ASSERT_TRUE(x && FInsertAt(x, 0, "zero"));
    Sln sln;
    ASSERT_TRUE(FDocBeginPendingLine(x, 2, &sln));
    SlnFromSz("two, typed on", &sln);
    DocPendingLineChanged(&sln);
    std::string expect = TextOf(x);
    ASSERT_EQ(expect, "zero|one|two, typed on|three|");
    std::string p = dir / "r.bin";
    std::string rec = WriteRecoveryTo(p);
    EXPECT_EQ(DocPending(), x) << "writing leaves the line pending";
    CloseEverything();
    ASSERT_EQ(DocPending(), nullptr);

    ASSERT_EQ(ReadAs(p, true), 1);
    Doc* x2 = PdocFromPath(pathX.c_str());
    ASSERT_TRUE(x2);
    EXPECT_EQ(TextOf(x2), expect);
    EXPECT_EQ(DocPending(), nullptr);
    EXPECT_FALSE(x2->flags & fDocPlaceholderRuns);
    for (int irun = 0; irun < CrunOfDoc(x2); ++irun)
        EXPECT_FALSE(PrunOfDoc(x2, irun)->bits & runPending);
    CloseEverything();

    std::string d = rec;
    uint32_t ibPending = U32At(d, 952);
    d[ibPending] = 3;   // a shorter text than the line's stored length
    ASSERT_TRUE(FWriteWholeFile(p, d));
    ASSERT_EQ(ReadAs(p, true), 1);
    x2 = PdocFromPath(pathX.c_str());
    ASSERT_TRUE(x2);
    EXPECT_TRUE(x2->flags & fDocPlaceholderRuns);
    EXPECT_EQ(TextOf(x2), "zero|one|" + std::string(15, '?') + "|three|");
}

// The steps before closing: running captured commands, a recording and the save question can
// each stop it with every document still open and its flags unchanged.
TEST_F(WorkspaceTest, CloseAllFilesAsksFirst)
{
    std::string pathX = dir.Make("x.txt", "one\r\n");
    Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
    Doc* clip = PdocNew("Clip1");
    ASSERT_TRUE(x && clip);
    clip->flags |= fDocClip | fDocHidden;
    CustomCmdRun run{0, x};
    x->cmdRun = &run;
    {
        Answering no(IDNO);
        EXPECT_EQ(FCloseAllFiles(true, false), 0);
        ASSERT_EQ(Answering::asked.size(), 1u);
        EXPECT_EQ(Answering::asked[0], "There are captured Custom Commands still running.  Do you want to continue?");
    }
    run.flags |= fCmdRunStopped;
    cmdRecording.level = 1;
    {
        Answering no(IDNO);
        EXPECT_EQ(FCloseAllFiles(true, false), 0);
        ASSERT_EQ(Answering::asked.size(), 1u);
        EXPECT_EQ(Answering::asked[0], "Recording will be stopped.  Continue?");
        EXPECT_TRUE(FRecordingCmds());
    }
    cmdRecording.level = 0;
    ASSERT_TRUE(FInsertAt(x, 0, "changed"));
    EXPECT_EQ(FCloseAllFiles(false, true), 0) << "the modified file cannot be saved from here";
    EXPECT_EQ(PdocFromPath(pathX.c_str()), x);
    EXPECT_FALSE(x->flags & fDocNoSave);
    EXPECT_EQ(CCloseAllCount(), 0);

    // Kept for recovery without the question: closed, with the clip left open.
    SetRememberedPath(pathX.c_str());
    SetRecentFilesList(StlOf({"a", "b"}));
    EXPECT_EQ(FCloseAllFiles(true, false), 1);
    EXPECT_EQ(PdocFromPath(pathX.c_str()), nullptr);
    EXPECT_EQ(pdocFirst, clip);
    EXPECT_EQ(CCloseAllCount(), 0);
    char sz[256];
    GetRememberedPath(sz);
    EXPECT_STREQ(sz, "");
    ASSERT_TRUE(PstlRecentFiles());
    EXPECT_EQ(PstlRecentFiles()->count, 0);
}

// Esc while documents open asks whether to go on; No stops a workspace there and abandons a
// recovery.
TEST_F(WorkspaceTest, EscStopsOpeningFiles)
{
    std::string pathX = dir.Make("x.txt", "one\r\n");
    std::string pathY = dir.Make("y.txt", "two\r\n");
    ASSERT_TRUE(PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1));
    ASSERT_TRUE(PdocOpenFile(pathY.c_str(), -1, false, false, false, 0, -1, -1));
    std::string ws = dir / "w.corwork";
    ASSERT_EQ(FWriteWorkspaceFile(ws.c_str()), 1);
    std::string rec = WriteRecoveryTo(dir / "r.bin");
    CloseEverything();
    for (bool fRecovery : {false, true}) {
        Answering no(IDNO);
        keybd_event(VK_ESCAPE, 0, 0, 0);
        int f = fRecovery ? ReadAs(dir / "r.bin", true) : FLoadWorkspace(ws.c_str(), true);
        keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
        ASSERT_FALSE(Answering::asked.empty()) << "Esc was not seen";
        EXPECT_EQ(Answering::asked[0], "Loading workspace: Continue opening files?");
        EXPECT_EQ(f, fRecovery ? 0 : 1);
        EXPECT_EQ(pdocFirst, nullptr);
        CloseEverything();
    }
}

// Another program rewrites a file while no instance holds it: same length, a later stamp.
void RewriteLater(const std::string& path, const std::string& data)
{
    WIN32_FILE_ATTRIBUTE_DATA fad;
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &fad));
    ASSERT_TRUE(FWriteWholeFile(path, data));
    ULARGE_INTEGER t;
    t.LowPart = fad.ftLastWriteTime.dwLowDateTime;
    t.HighPart = fad.ftLastWriteTime.dwHighDateTime;
    t.QuadPart += 36000000000ull;   // an hour on
    FILETIME ft{t.LowPart, t.HighPart};
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
}

// A file changed outside between the checkpoint and the recovery: no recovered line is read from
// its new text. The document keeps its own lines (the rest read as '?'), the user is told, and a
// save asks before it writes over the other program's text. Lines another document took from a
// file changed outside read as '?' too, also from an unmodified private copy.
TEST_F(WorkspaceTest, FileChangedOutsideIsNotMixedIntoTheRecovery)
{
    const std::string before = "alpha\r\nbravo\r\ncharlie\r\ndelta\r\n";
    const std::string after = "ALPHA\r\nBRAVO\r\nCHARLIE\r\nDELTA\r\n";
    std::string path = dir.Make("x.txt", before);
    std::string pathCp = dir.Make("cp.txt", before);
    Doc* x = PdocOpenFile(path.c_str(), -1, false, false, false, 0, -1, -1);
    Doc* cp = PdocOpenFile(pathCp.c_str(), -1, false, false, true, 0, -1, 1252);
    Doc* u = PdocNew("Untitled5");
    ASSERT_TRUE(x && cp && u);
    ASSERT_FALSE(x->flags & fDocPrivateCopy);
    ASSERT_TRUE(cp->flags & fDocPrivateCopy);
    ASSERT_TRUE(FInsertAt(x, 2, "unsaved line"));
    ASSERT_TRUE(FDocCopyLines(x, 3, 1, u, 0, 0) && FDocCopyLines(cp, 1, 1, u, 0, 0));
    ASSERT_EQ(TextOf(u), "bravo|charlie||");
    std::string p = dir / "r.bin";
    WriteRecoveryTo(p);
    CloseEverything();
    RewriteLater(path, after);
    RewriteLater(pathCp, after);

    std::vector<std::string> told;
    {
        Answering yes(IDYES);
        ASSERT_EQ(ReadAs(p, true), 1);
        told = Answering::asked;
    }
    Doc* x2 = PdocFromPath(path.c_str());
    Doc* cp2 = PdocFromPath(pathCp.c_str());
    Doc* u2 = PdocFromPath("Untitled5");
    ASSERT_TRUE(x2 && cp2 && u2);
    const std::string q7(7, '?');
    EXPECT_EQ(TextOf(x2), q7 + "|" + q7 + "|unsaved line|" + std::string(9, '?') + "|" + q7 + "|");
    EXPECT_TRUE(x2->flags & fDocDirty);
    EXPECT_TRUE(x2->flags & fDocPlaceholderRuns);
    EXPECT_EQ(TextOf(cp2), "ALPHA|BRAVO|CHARLIE|DELTA|") << "unmodified: the file as it is now";
    EXPECT_EQ(TextOf(u2), q7 + "|" + std::string(9, '?') + "||");
    EXPECT_TRUE(u2->flags & fDocPlaceholderRuns);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], "The original file: \"" + pathCp + "\" has changed since the recovery file was updated.  The "
                       "recovered file will possibly be an older version.\n\nContinue with recovery?");
    EXPECT_EQ(told[1], "The file \"" + path + "\" has changed since the recovery file was updated.  The lines that "
                       "the unsaved changes took from it cannot be recovered and show as \"?\"; the file is left as it "
                       "is.");
    {
        Answering no(IDNO);
        EXPECT_EQ(FDocSave(x2, path.c_str(), 0, false), 0);
        ASSERT_EQ(Answering::asked.size(), 1u);
        EXPECT_NE(Answering::asked[0].find("has been changed outside of Corlith"), std::string::npos);
    }
    std::string now;
    ASSERT_TRUE(FReadWholeFile(path, &now));
    EXPECT_EQ(now, after);
}

// Closing all files for recovery leaves the working copies that the recovery file's runs read:
// recovering from the file written gives every line back. A later checkpoint that no longer
// names them, or the clean end of the session, removes them.
TEST_F(WorkspaceTest, CloseAllForRecoveryKeepsWhatTheFileNames)
{
    std::string pathCp = dir.Make("cp.txt", "caf\xE9\r\nna\xEFve\r\nlast\r\n");
    auto closeEdited = [&](std::string* pszWork) {
        Doc* cp = PdocOpenFile(pathCp.c_str(), -1, false, false, true, 0, -1, 1252);
        ASSERT_TRUE(cp && (cp->flags & fDocPrivateCopy));
        ASSERT_TRUE(FInsertAt(cp, 1, "typed"));
        ASSERT_EQ(TextOf(cp), "caf\xC3\xA9|typed|na\xC3\xAFve|last|");
        char sz[256];
        GetFnPath(cp->fnBacking, sz);
        *pszWork = sz;
        ASSERT_EQ(FCloseAllFiles(true, false), 1);
        EXPECT_EQ(pdocFirst, nullptr);
        EXPECT_TRUE(FFileExists(*pszWork));
    };
    std::string work;
    closeEdited(&work);
    char szRec[256];
    GetRecoveryFilePath(szRec);
    ASSERT_EQ(ReadAs(szRec, true), 1);
    Doc* cp2 = PdocFromPath(pathCp.c_str());
    ASSERT_TRUE(cp2);
    EXPECT_EQ(TextOf(cp2), "caf\xC3\xA9|typed|na\xC3\xAFve|last|");
    EXPECT_FALSE(cp2->flags & fDocPlaceholderRuns);
    CloseEverything();

    closeEdited(&work);
    ASSERT_EQ(FWriteRecoveryFile(false), 1);
    EXPECT_FALSE(FFileExists(work)) << "no longer named";
    closeEdited(&work);
    CloseRecoveryFile();
    EXPECT_FALSE(FFileExists(work)) << "the session ended cleanly";

    // A clip stays open through it, and its working copy stays its own.
    Doc* clip = PdocOpenFile(pathCp.c_str(), -1, false, false, true, 0, -1, 1252);
    ASSERT_TRUE(clip && (clip->flags & fDocPrivateCopy) && FInsertAt(clip, 0, "more"));
    clip->flags |= fDocClip | fDocHidden;
    ASSERT_EQ(FCloseAllFiles(true, false), 1);
    EXPECT_EQ(pdocFirst, clip);
    EXPECT_TRUE(clip->flags & fDocPrivateCopy);
}

// Lines another document took from a document saved since: the saved one reopens from its file,
// and the lines taken still read what they read when taken, from the working copy they point
// into, which goes once the recovery has moved them out of it.
TEST_F(WorkspaceTest, LinesTakenFromASavedDocumentAreRecoveredAsTaken)
{
    for (bool fPrivate : {false, true}) {
        SCOPED_TRACE(fPrivate ? "private copy" : "file read in place");
        std::string path = dir.Make("s.txt", "one\r\ntwo\r\nthree\r\n");
        Doc* s = PdocOpenFile(path.c_str(), -1, false, false, fPrivate, 0, -1, -1);
        Doc* u = PdocNew("Untitled6");
        ASSERT_TRUE(s && u);
        ASSERT_TRUE(FDocCopyLines(s, 0, 2, u, 0, 0));
        ASSERT_TRUE(FInsertAt(s, 0, "inserted at the top"));
        ASSERT_EQ(FDocSave(s, path.c_str(), 0, false), 1);
        ASSERT_TRUE(s->flags & fDocPrivateCopy);
        char szWork[256];
        GetFnPath(s->fnBacking, szWork);
        ASSERT_EQ(FCloseAllFiles(true, false), 1);
        char szRec[256];
        GetRecoveryFilePath(szRec);
        ASSERT_EQ(ReadAs(szRec, true), 1);
        Doc* s2 = PdocFromPath(path.c_str());
        Doc* u2 = PdocFromPath("Untitled6");
        ASSERT_TRUE(s2 && u2);
        EXPECT_EQ(TextOf(s2), "inserted at the top|one|two|three|");
        EXPECT_EQ(TextOf(u2), "one|two||");
        EXPECT_FALSE(u2->flags & fDocPlaceholderRuns);
        EXPECT_FALSE(FFileExists(szWork));
        CloseEverything();
    }
}

// A recovery reads a saved document's working copy only for unsaved text or lines other
// documents took from it: the checkpoint after a save leaves the copy to the system, and forces
// it to the disk before a recovery file names it as needed.
TEST_F(WorkspaceTest, AWorkingCopyIsForcedToTheDiskOnlyWhenTheRecoveryNeedsIt)
{
    auto fPending = [](Doc* pdoc) { return (PfiOfFn(pdoc->fnBacking)->flags & ffiNeedsSysFlush) != 0; };
    // A mapped copy goes to the disk through its view: the system's write calls are the case here.
    EnableFileMapping(false);
    struct Restore {
        ~Restore() { EnableFileMapping(true); }
    } restore;
    for (bool fShared : {false, true}) {
        SCOPED_TRACE(fShared ? "lines taken by another document" : "edited again");
        std::string path = dir.Make("w.txt", "one\r\ntwo\r\nthree\r\n");
        Doc* s = PdocOpenFile(path.c_str(), -1, false, false, false, 0, -1, -1);
        ASSERT_TRUE(s && FInsertAt(s, 0, "top"));
        ASSERT_EQ(FDocSave(s, path.c_str(), 0, false), 1);
        ASSERT_TRUE(s->flags & fDocPrivateCopy);
        ASSERT_FALSE(s->flags & fDocDirty);
        ASSERT_NE(PfiOfFn(s->fnBacking), nullptr);
        ASSERT_FALSE(PfiOfFn(s->fnBacking)->pbView);
        EXPECT_TRUE(fPending(s)) << "the checkpoint of the save left the copy to the system";
        if (fShared) {
            Doc* u = PdocNew("Untitled9");
            ASSERT_TRUE(u && FDocCopyLines(s, 1, 2, u, 0, 0));
        } else {
            ASSERT_TRUE(FInsertAt(s, 0, "again"));
        }
        ASSERT_EQ(FWriteRecoveryFile(true), 1);
        EXPECT_FALSE(fPending(s)) << "on the disk before the recovery file names it";
        ASSERT_EQ(FCloseAllFiles(true, false), 1);
        char szRec[256];
        GetRecoveryFilePath(szRec);
        ASSERT_EQ(ReadAs(szRec, true), 1);
        Doc* s2 = PdocFromPath(path.c_str());
        ASSERT_TRUE(s2);
        EXPECT_EQ(TextOf(s2), fShared ? "top|one|two|three|" : "again|top|one|two|three|");
        if (fShared) {
            Doc* u2 = PdocFromPath("Untitled9");
            ASSERT_TRUE(u2);
            EXPECT_EQ(TextOf(u2), "one|two||");
        }
        CloseEverything();
    }
}

// A document whose lines were replaced in place over and over, stretch after stretch, with a copy
// sharing its runs and a line still pending, comes back from the recovery file with every line;
// replacing lines of the recovered documents goes on from the swap file's end, and a save writes
// the model's bytes.
TEST_F(WorkspaceTest, LinesReplacedInPlaceManyTimesAreRecovered)
{
    std::vector<std::string> m;
    std::string data;
    for (int i = 0; i < 1500; ++i) {
        m.push_back(i % 9 == 0 ? "" : i % 9 == 1 ? std::string(4092, 'w') : "line " + std::to_string(i));
        data += m.back() + "\r\n";
    }
    std::string pathX = dir.Make("x.txt", data);
    Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
    Doc* u = PdocNew("Untitled7");
    ASSERT_TRUE(x && u);
    auto rewrite = [](Doc* pdoc, std::vector<std::string>& model, int32_t lnFrom, int32_t lnTo, int tag) {
        ASSERT_TRUE(FDocBeginEdit(pdoc));
        for (int32_t ln = lnFrom; ln < lnTo; ++ln) {
            std::string s = (ln + tag) % 4 ? "r" + std::to_string(tag) + "." + std::to_string(ln) : std::string();
            if ((ln + tag) % 11 == 0)
                s = std::string(4092, static_cast<char>('a' + tag % 26));
            Sln sln;
            memcpy(sln.rgch, s.data(), s.size());
            SetSlnCch(&sln, static_cast<int>(s.size()));
            ASSERT_TRUE(FDocReplaceLine(pdoc, ln, &sln));
            model[ln] = s;
        }
        ASSERT_TRUE(FDocEndEdit(pdoc));
    };
    for (int tag = 0; tag < 12; ++tag)
        ASSERT_NO_FATAL_FAILURE(rewrite(x, m, tag * 37 % 1200, tag * 37 % 1200 + 300 + tag, tag));
    std::vector<std::string> mu;
    ASSERT_TRUE(FDocCopyLines(x, 400, 200, u, 0, u->cln));
    mu.assign(m.begin() + 400, m.begin() + 600);
    ASSERT_NO_FATAL_FAILURE(rewrite(u, mu, 50, 150, 40));
    ASSERT_NO_FATAL_FAILURE(rewrite(x, m, 0, 1500, 41));
    Sln sln;
    ASSERT_TRUE(FDocBeginPendingLine(x, 700, &sln));
    SlnFromSz("typed on", &sln);
    DocPendingLineChanged(&sln);
    m[700] = "typed on";
    auto text = [](const std::vector<std::string>& model) {
        std::string s;
        for (const std::string& line : model)
            s += line + "|";
        return s;
    };
    ASSERT_TRUE(TextOf(x) == text(m));
    ASSERT_TRUE(TextOf(u) == text(mu));
    std::string p = dir / "r.bin";
    WriteRecoveryTo(p);
    CloseEverything();

    ASSERT_EQ(ReadAs(p, true), 1);
    Doc* x2 = PdocFromPath(pathX.c_str());
    Doc* u2 = PdocFromPath("Untitled7");
    ASSERT_TRUE(x2 && u2);
    EXPECT_FALSE(x2->flags & fDocPlaceholderRuns);
    EXPECT_TRUE(TextOf(x2) == text(m));
    EXPECT_TRUE(TextOf(u2) == text(mu));
    // The same stretches again in the recovered documents, the copy's in turn with the file's.
    for (int tag = 50; tag < 54; ++tag) {
        ASSERT_NO_FATAL_FAILURE(rewrite(x2, m, 690, 720, tag));
        ASSERT_NO_FATAL_FAILURE(rewrite(u2, mu, 40, 60, tag));
    }
    EXPECT_TRUE(TextOf(x2) == text(m));
    EXPECT_TRUE(TextOf(u2) == text(mu));
    std::string out = dir / "out.txt";
    ASSERT_TRUE(FDocWriteFile(x2, out.c_str(), 0));
    std::string bytes, want;
    for (const std::string& line : m)
        want += line + "\r\n";
    ASSERT_TRUE(FReadWholeFile(out, &bytes));
    EXPECT_TRUE(bytes == want) << bytes.size() << " bytes, want " << want.size();
    CloseEverything();
}

// Lines a recovered document took from other documents stay shared with them: closing the
// document they came from moves them out first, so that they read neither "?" nor the bytes of
// the files that take the freed file numbers.
TEST_F(WorkspaceTest, RecoveredLinesTakenFromADocumentOutliveIt)
{
    std::string pathX = dir.Make("x.txt", "x one\r\nx two\r\n");
    std::string pathCp = dir.Make("cp.txt", "cp one\r\ncp two\r\n");
    Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
    Doc* cp = PdocOpenFile(pathCp.c_str(), -1, false, false, true, 0, -1, -1);
    Doc* u = PdocNew("Untitled8");
    ASSERT_TRUE(x && cp && u);
    ASSERT_TRUE(FDocCopyLines(x, 0, 2, u, 0, 0) && FDocCopyLines(cp, 0, 2, u, 2, 0));
    ASSERT_TRUE(FInsertAt(cp, 0, "edited"));
    const std::string want = "x one|x two|cp one|cp two||";
    ASSERT_EQ(TextOf(u), want);
    ASSERT_EQ(FCloseAllFiles(true, false), 1);
    char szRec[256];
    GetRecoveryFilePath(szRec);
    ASSERT_EQ(ReadAs(szRec, true), 1);
    Doc* u2 = PdocFromPath("Untitled8");
    ASSERT_TRUE(u2 && PdocFromPath(pathX.c_str()) && PdocFromPath(pathCp.c_str()));
    ASSERT_EQ(TextOf(u2), want);
    DocFree(PdocFromPath(pathX.c_str()), false);
    DocFree(PdocFromPath(pathCp.c_str()), false);
    Doc* y = PdocOpenFile(dir.Make("y.txt", std::string(40, 'y') + "\r\n").c_str(), -1, false, false, false, 0, -1, -1);
    Doc* z = PdocOpenFile(dir.Make("z.txt", std::string(40, 'z') + "\r\n").c_str(), -1, false, false, false, 0, -1, -1);
    ASSERT_TRUE(y && z);
    EXPECT_EQ(TextOf(u2), want);
    EXPECT_FALSE(u2->flags & fDocPlaceholderRuns);
}

// A file the recovery needs that another program holds, or that is gone, is asked about
// through the "Recovery Error" box, the user's file as the working copy of a private one;
// Continue (the answer while alerts are suppressed) recovers without it, its lines as "?".
TEST_F(WorkspaceTest, FilesHeldOrGoneAreAskedAbout)
{
    std::string pathX = dir.Make("x.txt", "one\r\ntwo\r\n");
    std::string pathCp = dir.Make("cp.txt", "cp one\r\n");
    for (bool fGone : {false, true}) {
        SCOPED_TRACE(fGone ? "gone" : "held");
        Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
        Doc* cp = PdocOpenFile(pathCp.c_str(), -1, false, false, true, 0, -1, -1);
        ASSERT_TRUE(x && cp && FInsertAt(x, 1, "added") && FInsertAt(cp, 1, "cp added"));
        char szWork[256];
        GetFnPath(cp->fnBacking, szWork);
        ASSERT_EQ(FCloseAllFiles(true, false), 1);
        char szRec[256];
        GetRecoveryFilePath(szRec);
        std::vector<HANDLE> held;
        for (const char* sz : {pathX.c_str(), static_cast<const char*>(szWork)}) {
            if (fGone) {
                ASSERT_TRUE(DeleteFileA(sz));
                continue;
            }
            held.push_back(CreateFileA(sz, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
        }
        int c = CAlertsSuppressedShown();
        int f = ReadAs(szRec, true);
        int cAsked = CAlertsSuppressedShown() - c;
        for (HANDLE h : held)
            CloseHandle(h);
        ASSERT_EQ(f, 1);
        EXPECT_EQ(cAsked, 2) << "the working copy, then the file";
        EXPECT_EQ(LastAlert(), "Warning: \"" + pathX + "\" is required for recovery, but it cannot be "
                               "opened. If it was on a network drive, reconnect that drive now and click Try Again."
                               "\n\nClick Continue to proceed without it.");
        Doc* x2 = PdocFromPath(pathX.c_str());
        Doc* cp2 = PdocFromPath(pathCp.c_str());
        ASSERT_TRUE(x2 && cp2);
        EXPECT_EQ(TextOf(x2), "?????|added|?????|");
        EXPECT_EQ(TextOf(cp2), std::string(8, '?') + "|cp added|");
        CloseEverything();
        if (fGone) {
            ASSERT_TRUE(FWriteWholeFile(pathX, "one\r\ntwo\r\n"));
        }
    }
}

// The clips folder loads as clips: a clip file by its header, another file as itself; a clip
// of the same name already open (recovered) stays the only one.
TEST_F(WorkspaceTest, ClipsReloadLoadsTheClipsFolder)
{
    std::string clips = dir / "clips";
    ASSERT_TRUE(CreateDirectoryA(clips.c_str(), nullptr));
    ASSERT_TRUE(FWriteWholeFile(clips + "\\a.CLI", "[ClipInfo]\r\nName=a\r\nSource=Unknown\r\nContents=Text\r\n\r\n"
                                                   "[Data]\r\nfirst\r\nsecond\r\n"));
    ASSERT_TRUE(FWriteWholeFile(clips + "\\b.txt", "plain\r\n"));
    ASSERT_TRUE(FWriteWholeFile(clips + "\\c.CLI", "[ClipInfo]\r\nName=c\r\n\r\n[Data]\r\nmine\r\n"));
    ASSERT_TRUE(FWriteWholeFile(clips + "\\bad.CLI", "no header\r\n"));
    HKEY hkey = HkeyAppPaths();
    ASSERT_TRUE(hkey);
    ASSERT_EQ(RegSetValueExA(hkey, "ClipsDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(clips.c_str()),
                             DWORD(clips.size() + 1)), ERROR_SUCCESS);
    ClearFolderBlock();
    Doc* recovered = PdocNew("c");
    ASSERT_TRUE(recovered);
    ClipsReload();
    RegDeleteValueA(hkey, "ClipsDir");
    ClearFolderBlock();

    Doc* a = PdocFromPath("a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->flags & fDocClip);
    EXPECT_FALSE(a->flags & fDocDirty);
    EXPECT_EQ(TextOf(a), "first|second|");
    char szOrigin[256], szKind[256];
    GetClipSourceParts(a, szOrigin, szKind);
    EXPECT_STREQ(szOrigin, "Unknown");
    EXPECT_STREQ(szKind, "Text");
    Doc* b = PdocFromPath((clips + "\\b.txt").c_str());
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->flags & fDocClip);
    EXPECT_EQ(TextOf(b), "plain|");
    GetClipSourceParts(b, szOrigin, szKind);
    EXPECT_STREQ(szOrigin, "Clips folder");
    EXPECT_STREQ(szKind, "File");
    int cDocs = 0;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        ++cDocs;
    EXPECT_EQ(cDocs, 3) << "a, b.txt and the recovered c; the headerless file and the files of clips are closed";
    EXPECT_EQ(TextOf(recovered), "|");
}

// ---- A killed process recovered ----

std::string LongLine() { return std::string(3000, 'L') + "end"; }

// The edits the killed process makes; the recovering process expects their result.
struct Expected {
    std::string a, cp, untitled;
};
Expected ExpectedTexts()
{
    return {"a0|" + LongLine() + "|a4|a5|", "caf\xC3\xA9|second|", "fresh|lines|"};
}

TEST_CHILD(ws_edit_and_hang)
{
    std::string folder = szArg;
    if (!FStartDocLayer())
        return 10;
    Doc* a = PdocOpenFile((folder + "\\a.txt").c_str(), -1, false, false, false, 0, -1, -1);
    Doc* cp = PdocOpenFile((folder + "\\cp.txt").c_str(), -1, false, false, true, 0, -1, 1252);
    if (!a || !cp || !(cp->flags & fDocPrivateCopy))
        return 11;
    // Unmodified, and its file deleted before the recovery: only its working copy is left.
    Doc* gone = PdocOpenFile((folder + "\\gone.txt").c_str(), -1, false, false, true, 0, -1, -1);
    if (!gone || !(gone->flags & fDocPrivateCopy))
        return 11;
    char szWork[256];
    GetFnPath(gone->fnBacking, szWork);
    Doc* u = PdocNew("Untitled9");
    if (!u || !FDeleteAt(a, 1, 3) || !FInsertAt(a, 1, LongLine()) || !FInsertAt(cp, 1, "second") ||
        !FInsertAt(u, 0, "fresh") || !FInsertAt(u, 1, "lines") || !FDeleteAt(u, 2, 1))
        return 12;
    Expected e = ExpectedTexts();
    if (TextOf(a) != e.a || TextOf(cp) != e.cp || TextOf(u) != e.untitled) {
        FWriteWholeFile(folder + "\\err.txt", TextOf(a) + "\n" + TextOf(cp) + "\n" + TextOf(u));
        return 13;
    }
    if (!FCheckpointRecovery(true))
        return 14;
    char szRec[256];
    GetRecoveryFilePath(szRec);
    if (!FWriteWholeFile(folder + "\\work.txt", szWork) || !FWriteWholeFile(folder + "\\ready.txt", szRec))
        return 15;
    Sleep(INFINITE);
    return 0;
}

TEST_F(WorkspaceTest, KilledProcessIsRecovered)
{
    DeleteStrayRecoveryFiles();
    std::string a = "a0\r\n";
    for (int i = 1; i <= 5; ++i)
        a += "a" + std::to_string(i) + "\r\n";
    dir.Make("a.txt", a);
    dir.Make("cp.txt", "caf\xE9\r\n");
    dir.Make("gone.txt", "gone\r\n");
    HANDLE h = HStartChild("ws_edit_and_hang", dir.Path());
    ASSERT_TRUE(h);
    std::string szChildRec;
    for (int i = 0; i < 600 && !FReadWholeFile(dir / "ready.txt", &szChildRec); ++i) {
        DWORD code;
        if (GetExitCodeProcess(h, &code) && code != STILL_ACTIVE) {
            CloseHandle(h);
            std::string err;
            FReadWholeFile(dir / "err.txt", &err);
            FAIL() << "child ended with " << code << " " << err;
        }
        Sleep(100);
    }
    ASSERT_FALSE(szChildRec.empty());
    RecoveryState state;
    EXPECT_EQ(FCheckRecoveryAtStart(&state), 0) << "a running instance's file was taken";
    EXPECT_FALSE(state.fFound);
    TerminateProcess(h, 1);
    WaitForSingleObject(h, 10000);
    CloseHandle(h);
    std::string work;
    ASSERT_TRUE(FReadWholeFile(dir / "work.txt", &work) && FFileExists(work));
    ASSERT_TRUE(DeleteFileA((dir / "gone.txt").c_str()));

    ASSERT_EQ(FCheckRecoveryAtStart(&state), 1);
    EXPECT_EQ(lstrcmpiA(state.szPath, szChildRec.c_str()), 0);
    ASSERT_EQ(FRecoverAtStart(), 1);
    EXPECT_EQ(LastAlert(),
              "Recovery was successful.  There are 3 files containing unsaved changes.\n\nBe sure to check over the "
              "files that you changed to make double sure that the recovery was correct.");
    Expected e = ExpectedTexts();
    Doc* da = PdocFromPath((dir / "a.txt").c_str());
    Doc* dcp = PdocFromPath((dir / "cp.txt").c_str());
    Doc* du = PdocFromPath("Untitled9");
    ASSERT_TRUE(da && dcp && du);
    EXPECT_EQ(TextOf(da), e.a);
    EXPECT_EQ(TextOf(dcp), e.cp);
    EXPECT_EQ(TextOf(du), e.untitled);
    EXPECT_TRUE(da->flags & fDocDirty);
    EXPECT_TRUE(dcp->flags & fDocPrivateCopy);
    EXPECT_FALSE(dcp->flags & fDocPlaceholderRuns);
    EXPECT_FALSE(FFileExists(szChildRec));   // taken, and a fresh one written
    EXPECT_EQ(PdocFromPath((dir / "gone.txt").c_str()), nullptr);
    EXPECT_FALSE(FFileExists(work)) << "a stale working copy";
}


// ---- Random sessions killed and recovered ----

// The bytes a save of the document writes, in its own encoding and line ends.
std::string SavedBytes(Doc* pdoc)
{
    char sz[256] = "";
    Fn fn = FnCreateTempFile(sz);
    if (fn == fnNil)
        return "<no temporary file>";
    std::string data = FDocWriteText(pdoc, fn, 0, CodePageOfDoc(pdoc)) ? "" : "<not written>";
    CloseFn(fn);
    std::string got;
    FReadWholeFile(sz, &got);
    DeleteFileA(sz);
    return data + got;
}

// Text of valid UTF-8 characters: NUL, tabs, Latin, CJK and characters outside the BMP.
std::string RandomText(std::mt19937& rng, int cchMax)
{
    static const char* const pieces[] = {"a", "Z", " ", "\t", "", "\xC3\xA9",
                                         "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xF0\x90\x8D\x88", "9"};
    std::string s;
    int n = static_cast<int>(rng() % (cchMax + 1));
    for (int i = 0; i < n; ++i) {
        unsigned k = rng() % 10;
        s += k == 4 ? std::string(1, '\0') : std::string(pieces[k]);
    }
    return s;
}

// The files each session starts from: every line end, long lines held in pieces, NUL bytes,
// UTF-16 with its mark, UTF-8 with and without, characters outside the BMP.
const char* const rgszSessionFiles[] = {"lf.txt", "cr.txt", "crlf.txt", "u16.txt", "u8.txt", "closed.txt", "gone.txt", "moved.txt"};
void MakeSessionFiles(TempDir& dir)
{
    dir.Make("lf.txt", "alpha\nbeta\n" + std::string(5000, 'l') + "\ngamma");
    dir.Make("cr.txt", "one\r" + std::string(70000, 'c') + "\rtwo\r");
    dir.Make("crlf.txt", std::string("x\0y\r\nsecond\r\n", 13) + std::string(4093, 'w') + "\r\n");
    std::u16string u = u"first \U0001F600 \u4E2D\u6587\r\n" + std::u16string(4200, u'\u00E9') + u"\r\nlast\r\n";
    dir.Make("u16.txt", std::string("\xFF\xFE", 2) + std::string(reinterpret_cast<const char*>(u.data()), u.size() * 2));
    dir.Make("u8.txt", "\xEF\xBB\xBF\xF0\x9F\x98\x80 smile\n\xE4\xB8\xAD\n");
    dir.Make("closed.txt", "closed\r\n");
    dir.Make("gone.txt", "gone one\r\ngone two\r\n");
    dir.Make("moved.txt", "moved one\r\nmoved two\r\n");
}

bool FInsertSln(Doc* pdoc, int32_t ln, const std::string& s)
{
    std::pair<int32_t, const std::string*> a{ln, &s};
    return FEdit(pdoc, [](Doc* d, void* pv) {
        auto* p = static_cast<std::pair<int32_t, const std::string*>*>(pv);
        Sln sln;
        SetSlnCch(&sln, static_cast<int>(p->second->size()));
        memcpy(sln.rgch, p->second->data(), sln.cch);
        return FDocInsertLineAt(d, p->first, &sln);
    }, &a);
}

// Random edits of the documents: lines inserted, deleted, replaced and copied between them.
bool FRandomEdits(std::vector<Doc*>& docs, std::mt19937& rng, int cEdits)
{
    for (int i = 0; i < cEdits; ++i) {
        Doc* pdoc = docs[rng() % docs.size()];
        int32_t ln = pdoc->cln ? static_cast<int32_t>(rng() % pdoc->cln) : 0;
        switch (rng() % 4) {
        case 0:
            if (!FInsertSln(pdoc, ln, RandomText(rng, 40)))
                return false;
            break;
        case 1:
            if (pdoc->cln > 2 && !FDeleteAt(pdoc, ln, 1))
                return false;
            break;
        case 2: {
            Doc* pdocSrc = docs[rng() % docs.size()];
            if (pdocSrc == pdoc || pdocSrc->cln == 0)
                break;
            int32_t lnSrc = static_cast<int32_t>(rng() % pdocSrc->cln);
            int32_t n = std::min<int32_t>(1 + rng() % 3, pdocSrc->cln - lnSrc);
            if (!FDocBeginEdit(pdoc))
                return false;
            bool f = FDocCopyLines(pdocSrc, lnSrc, n, pdoc, ln, 0);
            if (!FDocEndEdit(pdoc) || !f)
                return false;
            break;
        }
        default: {
            std::string s = RandomText(rng, 20);
            std::pair<int32_t, std::string*> a(ln, &s);
            if (!FEdit(pdoc, [](Doc* d, void* pv) {
                    auto* p = static_cast<std::pair<int32_t, std::string*>*>(pv);
                    Sln sln;
                    SetSlnCch(&sln, static_cast<int>(p->second->size()));
                    memcpy(sln.rgch, p->second->data(), sln.cch);
                    return d->cln == 0 || FDocReplaceLine(d, p->first, &sln);
                }, &a))
                return false;
        }
        }
    }
    return true;
}

// What a session left to recover: for each document its path and the bytes a save writes.
void WriteWants(const std::string& folder, const std::vector<Doc*>& docs, const std::string& tag = "")
{
    std::string manifest;
    for (size_t i = 0; i < docs.size(); ++i) {
        char sz[256];
        GetDocPath(docs[i], sz);
        std::string want = folder + "\\want" + tag + "_" + std::to_string(i) + ".bin";
        FWriteWholeFile(want, SavedBytes(docs[i]));
        manifest += std::string(sz) + "\t" + want + "\n";
    }
    FWriteWholeFile(folder + "\\manifest" + tag + ".txt", manifest);
}

int AnswerNoThenSure(const char* sz, int, int)
{
    return strstr(sz, "Are you sure") ? IDYES : IDNO;
}
int AnswerCancel(const char*, int, int) { return IDCANCEL; }

// A session: "folder|seed|start|end" where start is "fresh", "recover" (the last session's file
// answered Yes), "skip" (answered No) or "cancel" (answered Cancel: it ends there). Opens the
// files, edits at random with checkpoints between, closes one modified document, leaves a typed
// line pending, checkpoints, writes what it expects back and waits to be killed ("hang"), or
// goes on checkpointing ("loop"); "recovered" waits right after its recovery.
TEST_CHILD(ws_random_session)
{
    std::string arg = szArg;
    size_t i1 = arg.find('|'), i2 = arg.find('|', i1 + 1);
    size_t i3 = arg.find('|', i2 + 1);
    std::string folder = arg.substr(0, i1), start = arg.substr(i2 + 1, i3 - i2 - 1), end = arg.substr(i3 + 1);
    std::mt19937 rng(static_cast<unsigned>(std::stoul(arg.substr(i1 + 1, i2 - i1 - 1))));
    if (!FStartDocLayer())
        return 10;
    SuppressAlerts();
    std::vector<Doc*> docs;
    if (start != "fresh") {
        int cSuppressed = 0;
        if (start == "skip" || start == "cancel") {
            while (FAlertsSuppressed() && ++cSuppressed)   // the question is asked, and answered by the seam
                ResumeAlerts();
            SetAlertAnswerForTest(start == "skip" ? AnswerNoThenSure : AnswerCancel);
        }
        RecoveryState state;
        FWriteWholeFile(folder + "\\recovering.txt", "");
        int f = FCheckRecoveryAtStart(&state);
        SetAlertAnswerForTest(nullptr);
        while (cSuppressed-- > 0)
            SuppressAlerts();
        if (start == "cancel") {   // the program ends, leaving the recovery for later
            if (!state.fFound || !state.fSkipped || f != 0)
                return 22;
            FWriteWholeFile(folder + "\\ready.txt", "ok");
            return 0;
        }
        if (!state.fFound || f != (start == "recover" ? 1 : 0)) {
            FWriteWholeFile(folder + "\\err.txt", std::to_string(state.fFound) + " " + std::to_string(f));
            return 20;
        }
        if (start == "recover" && FRecoverAtStart() != 1)
            return 21;
        if (end == "recovered") {   // killed while it recovers, or right after
            FWriteWholeFile(folder + "\\ready.txt", "ok");
            Sleep(INFINITE);
        }
        for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
            docs.push_back(pdoc);
    }
    for (const char* szName : rgszSessionFiles) {
        std::string path = folder + "\\" + szName;
        if (PdocFromPath(path.c_str()) || !FFileExists(path))
            continue;
        bool fPrivate = rng() % 2 || !strcmp(szName, "gone.txt") || !strcmp(szName, "moved.txt");
        Doc* pdoc = PdocOpenFile(path.c_str(), -1, false, false, fPrivate, 0, -1, -1);
        if (!pdoc)
            return 11;
        docs.push_back(pdoc);
    }
    if (start != "recover") {
        Doc* u = PdocNew("Untitled7");
        if (!u || !FInsertSln(u, 0, "new \xF0\x9F\x98\x80"))
            return 12;
        docs.push_back(u);
    }
    for (int round = 0; round < 4; ++round) {
        if (!FRandomEdits(docs, rng, 30))
            return 13;
        if (!FCheckpointRecovery(rng() % 2))
            return 14;
    }
    // A modified document closed before the crash does not come back.
    if (Doc* pdocClosed = PdocFromPath((folder + "\\closed.txt").c_str())) {
        if (!FInsertSln(pdocClosed, 0, "discarded"))
            return 15;
        docs.erase(std::find(docs.begin(), docs.end(), pdocClosed));
        if (!FCloseDocNoAsk(pdocClosed))
            return 16;
    }
    for (Doc* pdoc : docs)   // every document comes back modified
        if (!FInsertSln(pdoc, 0, "mark " + RandomText(rng, 8)))
            return 17;
    Doc* pdocTyped = docs[rng() % docs.size()];
    Sln sln;
    if (!FDocBeginPendingLine(pdocTyped, 0, &sln))
        return 18;
    std::string typed = "typed \xF0\x9F\x98\x80" + std::string(1, '\0') + "x";
    memcpy(sln.rgch + sln.cch, typed.data(), typed.size());
    SetSlnCch(&sln, sln.cch + static_cast<int>(typed.size()));
    DocPendingLineChanged(&sln);
    if (!FCheckpointRecovery(true))
        return 19;
    char szRec[256];
    GetRecoveryFilePath(szRec);
    WriteWants(folder, docs);
    if (!FWriteWholeFile(folder + "\\ready.txt", szRec))
        return 15;
    // Checkpoints one after another until killed: generation g's texts are written before its
    // checkpoint.
    for (int g = 1; end == "loop"; ++g) {
        if (!FRandomEdits(docs, rng, 5))
            return 30;
        WriteWants(folder, docs, std::to_string(g));
        if (!FCheckpointRecovery(g % 2 == 0))
            return 31;
    }
    Sleep(INFINITE);
    return 0;
}

// Runs a session to its checkpoint and kills it; the failure text, "" when it got there.
// msLoop >= 0: the session goes on checkpointing, and is killed that long after its first; with
// fMidWrite at the next moment its recovery file is seen shorter than before (being rewritten).
std::string RunSessionAndKill(const std::string& folder, unsigned seed, const char* szStart, int msLoop = -1,
                              bool fMidWrite = false)
{
    DeleteFileA((folder + "\\ready.txt").c_str());
    HANDLE h = HStartChild("ws_random_session",
                           folder + "|" + std::to_string(seed) + "|" + szStart + (msLoop < 0 ? "|hang" : "|loop"));
    if (!h)
        return "not started";
    std::string ready;
    DWORD code = STILL_ACTIVE;
    for (int i = 0; i < 1200 && !FReadWholeFile(folder + "\\ready.txt", &ready); ++i) {
        if (GetExitCodeProcess(h, &code) && code != STILL_ACTIVE)
            break;
        Sleep(50);
    }
    if (msLoop > 0)
        Sleep(msLoop);
    std::wstring wszRec = WszFromUtf8(ready);
    WIN32_FILE_ATTRIBUTE_DATA fad;
    uint64_t cbMax = 0;
    for (DWORD t0 = GetTickCount(); fMidWrite && GetTickCount() - t0 < 5000;) {
        if (!GetFileAttributesExW(wszRec.c_str(), GetFileExInfoStandard, &fad))
            continue;
        uint64_t cb = (uint64_t(fad.nFileSizeHigh) << 32) | fad.nFileSizeLow;
        if (cb < cbMax)
            break;
        cbMax = cb;
    }
    TerminateProcess(h, 1);
    WaitForSingleObject(h, 10000);
    CloseHandle(h);
    std::string err;
    FReadWholeFile(folder + "\\err.txt", &err);
    return ready.empty() ? "session ended with " + std::to_string(code) + " " + err : "";
}

// How the open documents differ from what a session's manifest names: "" when each document it
// names is open, modified, and saves its bytes, and no other document is modified.
std::string DiffFromManifest(const std::string& folder, const std::string& tag)
{
    std::string manifest, diff;
    if (!FReadWholeFile(folder + "\\manifest" + tag + ".txt", &manifest))
        return "no manifest " + tag;
    int cWanted = 0;
    for (size_t ib = 0; ib < manifest.size();) {
        size_t ibTab = manifest.find('\t', ib), ibEnd = manifest.find('\n', ib);
        std::string path = manifest.substr(ib, ibTab - ib), wantPath = manifest.substr(ibTab + 1, ibEnd - ibTab - 1);
        ib = ibEnd + 1;
        ++cWanted;
        std::string want;
        Doc* pdoc = PdocFromPath(path.c_str());
        if (!FReadWholeFile(wantPath, &want) || !pdoc) {
            diff += path + " not open; ";
            continue;
        }
        if (!(pdoc->flags & fDocDirty) || (pdoc->flags & fDocPlaceholderRuns))
            diff += path + " not modified or has lost lines; ";
        std::string got = SavedBytes(pdoc);
        if (got != want)
            diff += path + " differs at byte " +
                    std::to_string(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin()) +
                    " (" + std::to_string(got.size()) + " for " + std::to_string(want.size()) + "); ";
    }
    int cDirty = 0;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        cDirty += (pdoc->flags & fDocDirty) ? 1 : 0;
    if (cDirty != cWanted)
        diff += std::to_string(cDirty) + " modified for " + std::to_string(cWanted);
    return diff;
}

// Sessions of random edits over every kind of file, killed after their checkpoint, recovered
// directly, after a second crash of a recovered session, and after a session that answered No:
// each document the last session had comes back modified with the bytes a save wrote then, the
// document closed before the crash does not, and a file deleted or rewritten on disk since
// still comes back from its working copy.
TEST_F(WorkspaceTest, RandomSessionsKilledComeBackByteForByte)
{
    const struct {
        const char* name;
        std::vector<const char*> starts;   // the sessions before this process recovers
    } chains[] = {{"one crash", {"fresh"}},
                  {"recovered and crashed again", {"fresh", "recover"}},
                  {"answered No and crashed again", {"fresh", "skip"}},
                  {"answered Cancel, recovered and crashed again", {"fresh", "cancel", "recover"}}};
    for (unsigned seed = 1; seed <= 3; ++seed)
        for (const auto& chain : chains) {
            SCOPED_TRACE(std::string(chain.name) + ", seed " + std::to_string(seed));
            CloseEverything();
            DeleteStrayRecoveryFiles();
            TempDir folder;
            MakeSessionFiles(folder);
            for (const char* szStart : chain.starts)
                ASSERT_EQ(RunSessionAndKill(folder.Path(), seed * 10 + (unsigned)strlen(szStart), szStart), "");
            ASSERT_TRUE(DeleteFileA((folder / "gone.txt").c_str()));
            ASSERT_TRUE(FWriteWholeFile(folder / "moved.txt", "rewritten by another program\r\n"));
            RecoveryState state;
            ASSERT_EQ(FCheckRecoveryAtStart(&state), 1) << LastAlert();
            ASSERT_EQ(FRecoverAtStart(), 1) << LastAlert();
            EXPECT_NE(LastAlert().find("Recovery was successful."), std::string::npos) << LastAlert();
            EXPECT_EQ(DiffFromManifest(folder.Path(), ""), "");
            EXPECT_EQ(PdocFromPath((folder / "closed.txt").c_str()), nullptr);
            CloseEverything();
        }
}


// A session killed at a random moment of its run of checkpoints, one after another with edits
// between (with fMidWrite, at a moment its recovery file is being rewritten): the next start
// recovers the checkpoint under way or the one before it.
void KillDuringCheckpoints(bool fMidWrite, std::string (*pfnLastAlert)())
{
    std::mt19937 rng(fMidWrite ? 8 : 7);
    for (int run = 0; run < 10; ++run) {
        int ms = 20 + static_cast<int>(rng() % 1500);
        SCOPED_TRACE("killed " + std::to_string(ms) + " ms into the checkpoints");
        CloseEverything();
        DeleteStrayRecoveryFiles();
        TempDir folder;
        MakeSessionFiles(folder);
        ASSERT_EQ(RunSessionAndKill(folder.Path(), 100 + run, "fresh", ms, fMidWrite), "");
        // The last generation whose texts were written: its checkpoint or the one before it ran.
        int g = 0;
        while (FFileExists(folder / ("manifest" + std::to_string(g + 1) + ".txt")))
            ++g;
        RecoveryState state;
        ASSERT_EQ(FCheckRecoveryAtStart(&state), 1) << pfnLastAlert();
        ASSERT_EQ(FRecoverAtStart(), 1) << "after generation " << g << ": " << pfnLastAlert();
        auto tag = [](int gen) { return gen ? std::to_string(gen) : std::string(); };
        std::string diffLast = DiffFromManifest(folder.Path(), tag(g));
        std::string diffBefore = g ? DiffFromManifest(folder.Path(), tag(g - 1)) : "none before";
        EXPECT_TRUE(diffLast.empty() || diffBefore.empty()) << "generation " << g << ": " << diffLast << "\n"
                                                             << g - 1 << ": " << diffBefore;
        CloseEverything();
    }
}

std::string SzLastAlertShown() { return CAlertsSuppressedShown() ? SzLastSuppressedAlert() : ""; }

// A checkpoint writes beside the recovery file and replaces it in one step, so a kill at any
// moment leaves the last checkpoint or the one before it.
TEST_F(WorkspaceTest, ASessionKilledDuringItsCheckpointsComesBackAsOneOfThem)
{
    KillDuringCheckpoints(false, SzLastAlertShown);
}

TEST_F(WorkspaceTest, ASessionKilledWhileItsRecoveryFileIsWrittenComesBack)
{
    KillDuringCheckpoints(true, SzLastAlertShown);
}


// A start killed while it recovers, or right after: the start after it recovers the same texts.
TEST_F(WorkspaceTest, AStartKilledWhileItRecoversLeavesTheTextsToTheNext)
{
    std::mt19937 rng(11);
    for (int run = 0; run < 10; ++run) {
        int ms = static_cast<int>(rng() % 80);
        SCOPED_TRACE("killed " + std::to_string(ms) + " ms into the recovery");
        CloseEverything();
        DeleteStrayRecoveryFiles();
        TempDir folder;
        MakeSessionFiles(folder);
        ASSERT_EQ(RunSessionAndKill(folder.Path(), 200 + run, "fresh"), "");
        DeleteFileA((folder / "recovering.txt").c_str());
        DeleteFileA((folder / "ready.txt").c_str());
        HANDLE h = HStartChild("ws_random_session", folder.Path() + "|1|recover|recovered");
        ASSERT_TRUE(h);
        for (int i = 0; i < 600 && !FFileExists(folder / "recovering.txt"); ++i)
            Sleep(20);
        Sleep(ms);
        TerminateProcess(h, 1);
        WaitForSingleObject(h, 10000);
        CloseHandle(h);
        RecoveryState state;
        ASSERT_EQ(FCheckRecoveryAtStart(&state), 1) << SzLastAlertShown();
        ASSERT_EQ(FRecoverAtStart(), 1) << SzLastAlertShown();
        EXPECT_EQ(DiffFromManifest(folder.Path(), ""), "");
        CloseEverything();
    }
}


// The file a start recovered from stays until this run's own file holds the texts: when that
// cannot be written it is kept, held open so that no other start takes it, and goes at the first
// checkpoint that succeeds.
TEST_F(WorkspaceTest, TheRecoveredFileStaysUntilTheNewOneIsWritten)
{
    CloseEverything();
    DeleteStrayRecoveryFiles();
    TempDir folder;
    MakeSessionFiles(folder);
    ASSERT_EQ(RunSessionAndKill(folder.Path(), 300, "fresh"), "");
    RecoveryState state;
    ASSERT_EQ(FCheckRecoveryAtStart(&state), 1) << SzLastAlertShown();
    std::string taken = state.szPath;
    SetRecoveryWriteFailForTest(true);
    ASSERT_EQ(FRecoverAtStart(), 1) << SzLastAlertShown();
    SetRecoveryWriteFailForTest(false);
    EXPECT_EQ(DiffFromManifest(folder.Path(), ""), "");
    ASSERT_TRUE(FFileExists(taken)) << "the texts are on disk nowhere else";
    HANDLE h = CreateFileA(taken.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "another start could take it";
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    ASSERT_TRUE(FCheckpointRecovery(false));
    EXPECT_FALSE(FFileExists(taken));
    char szOwn[256];
    GetRecoveryFilePath(szOwn);
    EXPECT_TRUE(szOwn[0] && FFileExists(szOwn)) << szOwn;
    CloseEverything();
}

}  // namespace

