// tagdoc_test.cpp: located documents: a location brought in line with an edited document, the
// files of held, read-only and busy projects, quiet and interactive failures, the merge of a
// stale file on load and the project behind a project id.
#include <gtest/gtest.h>
#include "../project/projtest.h"
#include "doc/docload.h"
#include "doc/doclines.h"
#include "doc/docedit.h"
#include "lang/parse.h"
#include "project/projdb.h"
#include "project/projset.h"
#include "symbols/tag.h"
#include "symbols/tagdoc.h"
#include "symbols/tgl.h"
#include "symbols/lookup.h"
#include "symlangs.h"
#include "toolbox/dlgalert.h"
#include "toolbox/util.h"
#include <cstring>
#include <string>
#include "doctypes.h"

namespace {

class LangsOnce : public ::testing::Environment {
public:
    void SetUp() override { EnsureBuiltinLangs(); }
};
const auto* const envLangs = ::testing::AddGlobalTestEnvironment(new LangsOnce);

std::string Lines(int c)
{
    std::string s;
    for (int i = 0; i < c; ++i)
        s += "// line " + std::to_string(i) + "\r\n";
    return s;
}

class LocatedDocs : public ProjTest {
protected:
    void SetUp() override
    {
        ProjTest::SetUp();
        SetDocTypeFor(1, "*.c");   // ".c" files are C documents
    }
    void TearDown() override
    {
        FSetDocTypeTable(nullptr, 0);
        CloseAllDocsAndProjects();
        ProjTest::TearDown();
    }
    // A project "name" under the test folder holding the file src\file.c with the given text.
    int32_t MakeProject(const std::string& name, const std::string& text, std::string* pPath)
    {
        std::string data = dir / name;
        ::CreateDirectoryW(WszFromUtf8(data).c_str(), nullptr);
        *pPath = dir.Make(name + ".c", text);
        int32_t iproj = IprojCreateProjectEx(name.c_str(), data.c_str(), data.c_str(), true, false, true, true);
        if (iproj >= 0 && RnAddPathToProj(iproj, pPath->c_str()) < 0)
            ADD_FAILURE() << "file not added";
        return iproj;
    }
    // A Variable location of the project's file as its records might have had it long ago.
    static void OldRecordLoc(TagLoc* ploc, int32_t projectId, const std::string& path, const char* szName)
    {
        ClearTagLoc(ploc);
        SadSetSimpleName(&ploc->info.sad, szName, 0);
        ploc->info.sad.projectId = projectId;
        snprintf(ploc->info.sad.szPath, 256, "%s", path.c_str());
        ploc->info.tt = ttVariable;
        ploc->info.lnFirst = ploc->info.lnName = 7;
        ploc->info.cln = 1;
        ploc->kind = kindLocFromRecords;
    }
};

// The file lost its tail outside the editor and was reloaded before its project heard of it: a
// location taken from the project's records still names a line past the end, and comes back on
// the last line.
TEST_F(LocatedDocs, ALocationTakenBeforeTheTailWasDeletedClampsToTheLastLine)
{
    std::string path;
    int32_t iproj = MakeProject("tail", Lines(25) + "int late;\r\n" + Lines(4), &path);
    ASSERT_GE(iproj, 0) << Pending();
    Doc* pdoc = PdocOpen(path.c_str(), iproj, false);
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(DocSyncInProject(iproj, pdoc));
    int32_t rn = RnFirstSymbolOfFile(iproj, pdoc->rnFile);
    TagLoc loc;
    ASSERT_TRUE(TagLocFromProjRecord(iproj, rn, &loc));
    ASSERT_EQ(loc.info.lnName, 25);
    // A Reference inside that symbol: its line is the symbol's first line plus the offset in cln.
    TagLoc locRef;
    CopyTagLoc(&locRef, &loc);
    locRef.info.tt = ttReferencePseudo;
    locRef.info.cln = 0;
    ASSERT_TRUE(FWriteWholeFile(path, Lines(20)));
    ASSERT_TRUE(FDocReload(pdoc, true));
    ASSERT_LE(pdoc->cln, 21);
    ASSERT_FALSE(pdoc->flags & fDocDirty);
    ASSERT_TRUE(FTagLocLoadDoc(&loc));
    EXPECT_EQ(loc.doc, pdoc);
    EXPECT_EQ(loc.info.lnFirst, LnLastOfDoc(pdoc));
    EXPECT_EQ(loc.info.lnName, LnLastOfDoc(pdoc));
    EXPECT_EQ(loc.info.cln, 1);
    EXPECT_FALSE(loc.grf & fLocOpenedDoc) << "it was open already";
    ASSERT_TRUE(FTagLocLoadDoc(&locRef));
    EXPECT_EQ(locRef.info.lnFirst + locRef.info.cln, LnLastOfDoc(pdoc)) << "the Reference's line stays inside";
}

// A held or read-only project opens its file read-only (0x40, and so does the document); a free
// one opens it writable. The held project's stale file is only read, the free one's is merged.
TEST_F(LocatedDocs, FilesOfHeldAndReadOnlyProjectsOpenReadOnly)
{
    const struct {
        const char* what;
        int32_t cHold;
        uint32_t flags;
        bool fReadOnly;
    } cases[] = {{"held", 1, 0, true}, {"read-only", 0, fprojReadOnly, true}, {"free", 0, 0, false}};
    for (const auto& c : cases) {
        std::string path;
        int32_t iproj = MakeProject(c.what, "// counter\r\nint counter;\r\n", &path);
        ASSERT_GE(iproj, 0) << c.what << ": " << Pending();
        PprojOf(iproj)->cHold = c.cHold;
        PprojOf(iproj)->flags |= c.flags;
        TagLoc loc;
        OldRecordLoc(&loc, ProjIdOf(iproj), path, "counter");
        ASSERT_TRUE(FTagLocLoadDoc(&loc)) << c.what;
        ASSERT_TRUE(loc.doc) << c.what;
        EXPECT_TRUE(loc.grf & fLocOpenedDoc) << c.what;
        EXPECT_EQ((loc.grf & fLocReadOnlyDoc) != 0, c.fReadOnly) << c.what;
        EXPECT_EQ((loc.doc->flags & fDocReadOnly) != 0, c.fReadOnly) << c.what;
        EXPECT_EQ(loc.info.lnName, 1) << c.what << ": read again from the file's symbols";
        EXPECT_EQ(FDocNeedsReparse(iproj, loc.doc, false), c.fReadOnly) << c.what << ": merged only when free";
        TagLocReleaseDoc(&loc);
        EXPECT_FALSE(PdocFromPath(path.c_str())) << c.what;
        PprojOf(iproj)->cHold = 0;
        PprojOf(iproj)->flags &= ~c.flags;
        ProjClose(iproj, false);
    }
}

// A located document left idle closes; one that is kept, modified, viewed or in an edit stays.
TEST_F(LocatedDocs, ALocatedDocumentLeftIdleCloses)
{
    std::string path = dir.Make("idle.c", "int idle;\r\n");
    enum Hold { none, kept, modified, viewed, editing };
    for (Hold hold : {none, kept, modified, viewed, editing}) {
        SCOPED_TRACE(static_cast<int>(hold));
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        ASSERT_TRUE(pdoc);
        TagLoc loc;
        ClearTagLoc(&loc);
        loc.doc = pdoc;
        if (hold == kept)
            loc.grf |= fLocKeepDoc;
        if (hold == modified)
            pdoc->flags |= fDocDirty;
        if (hold == viewed)
            ++pdoc->viewHolds;
        if (hold == editing)
            ASSERT_TRUE(FDocBeginEdit(pdoc));
        TagLocCloseDocIfIdle(&loc);
        if (hold == none) {
            EXPECT_FALSE(PdocFromPath(path.c_str()));
            EXPECT_EQ(loc.doc, nullptr);
            continue;
        }
        EXPECT_EQ(PdocFromPath(path.c_str()), pdoc);
        EXPECT_EQ(loc.doc, pdoc);
        if (hold == editing)
            FDocEndEdit(pdoc);
        pdoc->viewHolds = 0;
        pdoc->flags &= ~fDocDirty;
        DocFree(pdoc, false);
    }
    // A location without an open document is left alone.
    TagLoc loc;
    ClearTagLoc(&loc);
    TagLocCloseDocIfIdle(&loc);
    EXPECT_EQ(loc.doc, nullptr);
}

// A closed project's stale file is merged on load: its records then hold the symbol where the
// file has it, and the location agrees with them.
TEST_F(LocatedDocs, AClosedStaleFileIsMergedIntoItsProjectOnLoad)
{
    std::string path;
    int32_t iproj = MakeProject("merge", "\r\n\r\nint counter;\r\n", &path);
    ASSERT_GE(iproj, 0) << Pending();
    int32_t rnFile = RnProjFile(iproj, path.c_str());
    ASSERT_GE(rnFile, 0);
    EXPECT_EQ(RnFirstSymbolOfFile(iproj, rnFile), rnChainEnd) << "nothing merged yet";
    TagLoc loc;
    OldRecordLoc(&loc, ProjIdOf(iproj), path, "counter");
    ASSERT_TRUE(FTagLocLoadDoc(&loc)) << Pending();
    EXPECT_EQ(loc.info.lnName, 2);
    EXPECT_FALSE(FDocNeedsReparse(iproj, loc.doc, true));
    int32_t rn = RnFirstSymbolOfFile(iproj, rnFile);
    ASSERT_GE(rn, 0) << "the file's symbols are records now";
    SymRec rec;
    ASSERT_TRUE(FGetLiveRec(PprojOf(iproj)->hfdbSym, rn, &rec));
    EXPECT_EQ(std::string(rec.rgchName, rec.cchName), "counter");
    EXPECT_EQ(rec.lnName, 2);
    TagLocReleaseDoc(&loc);
    ProjClose(iproj, false);
}

// IprojOfProjectId opens a closed project by its list record; while another process holds the
// project's files it cannot, and the load fails without leaving a document or the opened bit.
TEST_F(LocatedDocs, AClosedProjectOpensByItsRecordUnlessAnotherProcessHoldsIt)
{
    std::string path;
    int32_t iproj = MakeProject("closed", "int counter;\r\n", &path);
    ASSERT_GE(iproj, 0) << Pending();
    int32_t projectId = ProjIdOf(iproj);
    ASSERT_GE(projectId, 0);
    ProjClose(iproj, false);
    ASSERT_FALSE(PprojOf(iproj));
    TagLoc loc;
    OldRecordLoc(&loc, projectId, path, "counter");
    int32_t iprojGot = -1;
    bool fOpened = false;
    ASSERT_TRUE(IprojOfProjectId(projectId, &iprojGot, &fOpened)) << Pending();
    EXPECT_TRUE(fOpened);
    EXPECT_EQ(ProjIdOf(iprojGot), projectId);
    bool fAgain = true;
    int32_t iprojAgain = -1;
    EXPECT_TRUE(IprojOfProjectId(projectId, &iprojAgain, &fAgain));
    EXPECT_EQ(iprojAgain, iprojGot);
    EXPECT_FALSE(fAgain) << "open already";
    EXPECT_FALSE(IprojOfProjectId(projectId + 50, &iprojAgain, &fAgain)) << "no such record";
    ProjClose(iprojGot, false);
    ProjClose(iprojGot, false);
    ASSERT_FALSE(PprojOf(iprojGot));
    // A project opened for a load that finds no file is not left open.
    TagLoc missing;
    OldRecordLoc(&missing, projectId, dir / "missing.c", "counter");
    EXPECT_FALSE(FTagLocLoadDoc(&missing));
    EXPECT_FALSE(PprojOf(iprojGot));
    ErcClear();

    FileHolder holder(dir / "closed\\closed.corproj");
    ASSERT_TRUE(holder.FHeld());
    EXPECT_FALSE(FTagLocLoadDoc(&loc));
    EXPECT_FALSE(loc.grf & fLocOpenedDoc);
    EXPECT_FALSE(PdocFromPath(path.c_str()));
    iprojGot = 7;
    fOpened = true;
    EXPECT_FALSE(IprojOfProjectId(projectId, &iprojGot, &fOpened));
    EXPECT_EQ(iprojGot, -1);
    EXPECT_FALSE(fOpened);
    ErcClear();
}

// A missing file: a background lookup's location fails in silence, an interactive one says so.
TEST_F(LocatedDocs, AMissingFileAlertsOnlyWhenInteractive)
{
    std::string path = dir / "gone.c";
    const struct {
        const char* what;
        uint32_t grf;
        bool fBackground;
        bool fAlert;
    } cases[] = {{"background lookup", fLocInterruptible, false, false},
                 {"background work", 0, true, false},
                 {"interactive", 0, false, true}};
    for (const auto& c : cases) {
        TagLoc loc;
        ClearTagLoc(&loc);
        SadSetSimpleName(&loc.info.sad, "f", 0);
        snprintf(loc.info.sad.szPath, 256, "%s", path.c_str());
        loc.grf = c.grf | fLocOpenedDoc;
        int cBefore = CAlertsSuppressedShown();
        if (c.fBackground)
            EnterBackgroundWork();
        bool fLoaded = FTagLocLoadDoc(&loc);
        if (c.fBackground)
            LeaveBackgroundWork();
        EXPECT_FALSE(fLoaded) << c.what;
        EXPECT_FALSE(loc.grf & fLocOpenedDoc) << c.what << ": a failed open leaves the bit clear";
        EXPECT_EQ(CAlertsSuppressedShown() - cBefore, c.fAlert ? 1 : 0) << c.what;
        if (c.fAlert) {
            EXPECT_EQ(std::string(SzLastSuppressedAlert()), "Unable to open \"" + path + "\".");
        }
        ErcClear();
    }
}

}  // namespace
