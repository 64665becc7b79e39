// A project of a tree whose files are named like devices (aux.h, con.c, nul.h, prn.txt, com1.c,
// lpt9.h, AUX): their symbols are stored, a lookup finds each definition, and the reference search
// reads every file and ends.
#include "projtest.h"
#include "symbolat.h"
#include "dlgsteps.h"
#include "docfixture.h"
#include "hangguard.h"
#include "symlangs.h"
#include "doc/docload.h"
#include "doc/docfetch.h"
#include "lang/parse.h"
#include "search/search.h"
#include "symbols/lookup.h"
#include "symbols/srl.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "symbols/tll.h"
#include "doc/doclang.h"
#include "commands/cmddoc.h"
#include "project/projrebuild.h"
#include "project/projsync.h"
#include "toolbox/util.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/winuni.h"
#include <set>
#include <string>

namespace {

// Each file defines one function and calls the shared one; main.c calls them all. "AUX" has no
// extension: its stored path relative to the root is a bare device name.
const char* const rgszFile[] = {"aux.h", "con.c", "nul.h", "prn.txt", "com1.c", "lpt9.h", "AUX"};

std::string FnOf(const std::string& file) { return "fn_" + file.substr(0, file.find('.')); }

class DeviceNamedTree : public ProjSetTest {
protected:
    void SetUp() override
    {
        ProjSetTest::SetUp();
        EnsureBuiltinLangs();
        SetDocTypeFor(1, "*.c;*.h;*.txt;AUX");
        MissingCacheFree();
        ClearInterrupt();
        src = dir / "src";
        ::CreateDirectoryW(WszFromUtf8(src).c_str(), nullptr);
        std::string main = "int shared(int n) { return n; }\r\nint main(void)\r\n{\r\n";
        for (const char* sz : rgszFile) {
            // Made through the literal path (testutil's WszOpenForm), as nothing else reaches them.
            paths.push_back(dir.Make(std::string("src\\") + sz,
                                     "int " + FnOf(sz) + "(void)\r\n{\r\n    return shared(1);\r\n}\r\n"));
            main += "    " + FnOf(sz) + "();\r\n";
        }
        pathMain = dir.Make("src\\main.c", main + "    return 0;\r\n}\r\n");
        iproj = IprojCreateProjectEx("devnames", src.c_str(), data.c_str(), true, false, true, false);
        ASSERT_GE(iproj, 0) << Pending();
        std::vector<std::string> all = paths;
        all.push_back(pathMain);
        for (const std::string& p : all) {
            ASSERT_TRUE(FAddFileToProj(iproj, p.c_str())) << p << ": " << Pending();
            Doc* pdoc = PdocOpenTransient(p.c_str(), iproj);
            ASSERT_TRUE(pdoc) << p << ": " << Pending();
            EXPECT_TRUE(FUpdateDocSymbols(pdoc, false)) << p;
            EXPECT_EQ(DocSyncInProject(iproj, pdoc), 1) << p;
            DocFree(pdoc, false);
        }
        iprojCurrent = iproj;
    }
    void TearDown() override
    {
        for (const std::string& p : paths)
            ::DeleteFileW(WszOpenForm(p).c_str());
        MissingCacheFree();
        ClearInterrupt();
        ProjSetTest::TearDown();
    }
    // The definition a lookup of the name at (ln, szAt) of main.c reaches.
    SadInfo LookupInMain(int32_t ln, const char* szAt) { return SymbolAtInFile(pathMain, iproj, ln, szAt); }
    std::string src, pathMain;
    std::vector<std::string> paths;
    int32_t iproj = -1;
    HangGuard guard{"device-named project", 60000};
};

std::string NameOf(const char* szPath)
{
    const char* pch = strrchr(szPath, '\\');
    return pch ? pch + 1 : szPath;
}

// Each file's function is stored and a lookup from its call in main.c reaches its file at line 0.
TEST_F(DeviceNamedTree, LookupFindsEachFilesFunction)
{
    for (int i = 0; i < (int)std::size(rgszFile); ++i) {
        std::string fn = FnOf(rgszFile[i]);
        SadInfo info = LookupInMain(3 + i, fn.c_str());
        EXPECT_EQ(info.tt, ttFunction) << fn;
        EXPECT_EQ(NameOf(info.sad.szPath), rgszFile[i]) << fn;
        EXPECT_STREQ(info.sad.szName, fn.c_str());
    }
}

// The references of shared are read from every file, the device-named ones included, and the
// search ends (the guard fails a search that hangs on a device).
TEST_F(DeviceNamedTree, ReferenceSearchReadsEveryFile)
{
    SadInfo shared = LookupInMain(0, "shared");
    ASSERT_EQ(shared.tt, ttFunction) << Pending();
    SymbolRefList list;
    ASSERT_TRUE(FFindSymbolReferences(&shared, false, true, nullptr, &list)) << Pending();
    std::set<std::string> files;
    for (int i = 0; i < CSymbolRefs(&list); ++i)
        files.insert(NameOf(PsymrefAt(&list, i)->container.sad.szPath));
    std::set<std::string> want(std::begin(rgszFile), std::end(rgszFile));
    want.insert("main.c");
    EXPECT_EQ(files, want);
    EXPECT_EQ(list.cFilesUnread, 0) << list.szFirstUnread;
}

// A folder named "con" holding names only Windows takes as devices ("COM¹.h") and one with a
// trailing dot is added whole and parsed by a sync; a rebuild keeps every file's symbols; a
// device-named file renamed through its document moves with its bytes and its record, and a
// removal drops the record and leaves the file.
TEST_F(DeviceNamedTree, FolderAddRebuildRenameAndRemoveKeepTheFiles)
{
    std::string con = src + "\\con";
    ASSERT_TRUE(MkdirUtf8(con.c_str()));
    std::string sup = dir.Make("src\\con\\COM\xC2\xB9.h", "int fn_sup(void);\r\n");
    std::string lpt = dir.Make("src\\con\\lpt\xC2\xB2.c", "int fn_lpt(void) { return 2; }\r\n");
    paths.push_back(sup);
    paths.push_back(lpt);
    std::string user = dir.Make("src\\user.c", "int user(void)\r\n{\r\n    return fn_sup() + fn_lpt();\r\n}\r\n");
    ASSERT_TRUE(FAddFolderFiles(iproj, con.c_str(), false)) << Pending();
    ASSERT_GE(RnAddPathToProj(iproj, user.c_str()), 0);
    for (const std::string& p : {sup, lpt})
        EXPECT_GE(RnProjFile(iproj, p.c_str()), 0) << p;
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true)) << Pending();
    EXPECT_EQ(NameOf(SymbolAtInFile(user, iproj, 2, "fn_sup").sad.szPath), "COM\xC2\xB9.h");
    EXPECT_EQ(NameOf(SymbolAtInFile(user, iproj, 2, "fn_lpt").sad.szPath), "lpt\xC2\xB2.c");

    ASSERT_TRUE(FRebuildProjectMode(iproj, 1)) << Pending();
    ASSERT_TRUE(FReparseFiles(iproj, false, true, true)) << Pending();
    for (int i = 0; i < (int)std::size(rgszFile); ++i)
        EXPECT_EQ(NameOf(LookupInMain(3 + i, FnOf(rgszFile[i]).c_str()).sad.szPath), rgszFile[i]);

    // "aux.h" renamed to "nul." through its document: the file the system calls "nul".
    std::string aux = paths[0], renamed = src + "\\nul";
    std::string bytes;
    ASSERT_TRUE(FReadWholeFile(aux, &bytes));
    Doc* pdoc = PdocOpen(aux.c_str(), iproj, false);
    ASSERT_TRUE(pdoc) << Pending();
    ASSERT_EQ(RenameDocFile(pdoc, (src + "\\nul.").c_str(), false), 0) << Pending();
    paths.push_back(renamed);
    char szDoc[256];
    GetDocPath(pdoc, szDoc);
    EXPECT_TRUE(FSameFile(szDoc, renamed.c_str())) << szDoc;
    DocFree(pdoc, false);
    std::string got;
    EXPECT_TRUE(FReadWholeFile(renamed, &got));
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(::GetFileAttributesW(WszOpenForm(aux).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_LT(RnProjFile(iproj, aux.c_str()), 0);
    EXPECT_GE(RnProjFile(iproj, renamed.c_str()), 0);
    EXPECT_EQ(NameOf(LookupInMain(3, "fn_aux").sad.szPath), "nul");

    RemoveFileFromProj(iproj, renamed.c_str());
    EXPECT_LT(RnProjFile(iproj, renamed.c_str()), 0);
    EXPECT_TRUE(FReadWholeFile(renamed, &got));
}

using DeviceNamedProject = ProjSetTest;

// A project named like a device keeps its record files ("aux.corproj", "con.corp_sym") as files:
// made, reopened with its file, and deleted, nothing left.
TEST_F(DeviceNamedProject, MadeReopenedAndDeleted)
{
    std::string file = dir.Make("data\\one.c", "int one;\r\n");
    for (const char* szName : {"aux", "con", "COM\xC2\xB9"}) {
        int32_t iproj = IprojCreateProjectEx(szName, data.c_str(), data.c_str(), true, false, true, false);
        ASSERT_GE(iproj, 0) << szName << ": " << Pending();
        ASSERT_TRUE(FAddFileToProj(iproj, file.c_str())) << szName;
        ProjClose(iproj, false);
        std::string base = Base(szName);
        iproj = IprojOpenProject((base + ".corproj").c_str(), true);
        ASSERT_GE(iproj, 0) << szName << ": " << Pending();
        EXPECT_EQ(RnProjFile(iproj, file.c_str()), 0) << szName;
        ProjClose(iproj, false);
        EXPECT_TRUE(DeleteProjectFiles((base + ".corproj").c_str())) << szName << ": " << Pending();
        EXPECT_EQ(NamesMatching(data + "\\*"), std::vector<std::string>{"one.c"}) << szName;
    }
    EXPECT_TRUE(alertsSeen.empty()) << alertsSeen.front();
}

} // namespace
