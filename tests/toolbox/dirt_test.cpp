// Directory trees over a folder structure made by the test: the levels down a path, sorting and
// flags, case-blind matching, long names kept whole, failures that leave the current directory,
// expansion, and the string helpers.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/dirt.h"
#include "toolbox/filepath.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/winuni.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

class DirtTest : public ::testing::Test {
protected:
    TempDir dir;
    char szCwd[256];
    void SetUp() override
    {
        for (const char* sz : {"Alpha", "Alpha\\beta", "Alpha\\beta\\Gamma", "Alpha\\_under", "Alpha\\B2", "zeta"})
            ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(dir / sz).c_str(), nullptr));
        dir.Make("Alpha\\file.txt", "not a folder");
        ASSERT_TRUE(FSetCurDir(dir.Path().c_str()));
        GetCurDir(szCwd);
    }
    void TearDown() override
    {
        char sz[256];
        GetTempPathUtf8(sizeof sz, sz);
        FSetCurDir(sz);   // out of the folder before it goes
    }
    std::vector<std::string> Children(const Trl* trl, int i)
    {
        std::vector<std::string> names;
        int level = LevelOfTrl(trl, i);
        for (int j = i + 1; j < trl->count && LevelOfTrl(trl, j) > level; j++)
            if (LevelOfTrl(trl, j) == level + 1)
                names.push_back(PDirtNode(trl, j)->szName);
        return names;
    }
    void ExpectCwdUnchanged()
    {
        char sz[256];
        GetCurDir(sz);
        EXPECT_STREQ(sz, szCwd);
    }
};

TEST_F(DirtTest, LevelsDownThePathSortedAndMarked)
{
    std::string path = dir / "Alpha\\beta";
    int i = -1;
    Trl* trl = HtrlDirTreeOfPath(path.c_str(), &i);
    ASSERT_NE(trl, nullptr);
    ExpectCwdUnchanged();
    ASSERT_GT(i, 0);
    char sz[256];
    GetDirtNodePath(trl, i, sz);
    EXPECT_STREQ(sz, path.c_str());
    EXPECT_STREQ(PDirtNode(trl, 0)->szName, path.substr(0, 3).c_str());   // "C:\"
    GetDirtNodePath(trl, 1, sz);   // the first child of a drive root: no doubled separator
    EXPECT_EQ(std::string(sz), path.substr(0, 3) + PDirtNode(trl, 1)->szName);

    int iAlpha = ITrlParent(trl, i);
    EXPECT_EQ(Children(trl, iAlpha), (std::vector<std::string>{"B2", "beta", "_under"}));   // "_" set aside
    EXPECT_EQ(Children(trl, ITrlParent(trl, iAlpha)), (std::vector<std::string>{"Alpha", "zeta"}));
    EXPECT_EQ(PDirtNode(trl, i)->grf, grfDirtOnPath);            // beta has a subfolder
    EXPECT_EQ(PDirtNode(trl, iAlpha)->grf, grfDirtOnPath);
    // The siblings are probed when first asked, from any current directory.
    EXPECT_EQ(PDirtNode(trl, iAlpha + 1)->grf, grfDirtUnprobed);   // B2
    ASSERT_TRUE(FSetCurDir((dir / "Alpha\\beta").c_str()));
    EXPECT_TRUE(FDirtNodeNoSubdirs(trl, iAlpha + 1));
    EXPECT_EQ(PDirtNode(trl, iAlpha + 1)->grf, grfDirtNoSubdirs);
    ASSERT_TRUE(FSetCurDir(szCwd));
    // Every node above the last lies on the path and was filled.
    for (int j = i; j >= 0; j = ITrlParent(trl, j)) {
        if (j > 0) {
            EXPECT_TRUE(PDirtNode(trl, j)->grf & grfDirtOnPath);
        }
        if (j != i) {
            EXPECT_TRUE(FTrlNodeExpanded(trl->At(j)));
        }
    }
    EXPECT_EQ(InodeOfPath(trl, (dir / "ALPHA\\b2").c_str()), iAlpha + 1);
    EXPECT_EQ(InodeOfPath(trl, (dir / "Alpha\\nothing").c_str()), -1);
    EXPECT_EQ(InodeOfPath(trl, "Q:\\"), -1);

    // Expanding beta adds Gamma once; expanding it again adds nothing.
    int cAdded = -1;
    EXPECT_TRUE(FExpandDirNode(trl, i, 1, &cAdded));
    EXPECT_EQ(cAdded, 1);
    EXPECT_EQ(Children(trl, i), (std::vector<std::string>{"Gamma"}));
    EXPECT_TRUE(FDirtNodeNoSubdirs(trl, i + 1));
    EXPECT_TRUE(FExpandDirNode(trl, i, 1, &cAdded));
    EXPECT_EQ(cAdded, 0);
    // A path node was filled when the tree was built: expanding it adds no copies.
    EXPECT_TRUE(FExpandDirNode(trl, iAlpha, 1, &cAdded));
    EXPECT_EQ(cAdded, 0);
    FreeTrl(trl);

    // Down another path, a sibling with subfolders stays expandable.
    trl = HtrlDirTreeOfPath((dir / "zeta").c_str(), &i);
    ASSERT_NE(trl, nullptr);
    int iOther = InodeOfPath(trl, (dir / "Alpha").c_str());
    ASSERT_GE(iOther, 0);
    EXPECT_FALSE(FDirtNodeNoSubdirs(trl, iOther));
    EXPECT_EQ(PDirtNode(trl, iOther)->grf, 0u);
    FreeTrl(trl);
}

TEST_F(DirtTest, RootsMissingFoldersCaseAndLongNames)
{
    int i = -1;
    Trl* trl = HtrlDirTreeOfPath("C:\\", &i);
    ASSERT_NE(trl, nullptr);
    EXPECT_EQ(trl->count, 1);
    EXPECT_EQ(i, 0);
    FreeTrl(trl);

    std::string root = dir.Path().substr(0, 3);
    std::string first = dir.Path().substr(3, dir.Path().find('\\', 3) - 3);
    for (std::string missing : {root + first + "\\no such folder\\x", dir / "Alpha\\nope", dir / "Alpha\\file.txt"}) {
        SCOPED_TRACE(missing);
        i = 5;
        EXPECT_EQ(HtrlDirTreeOfPath(missing.c_str(), &i), nullptr);
        EXPECT_EQ(i, -1);
        ExpectCwdUnchanged();
    }
    EXPECT_EQ(HtrlDirTreeOfPath("relative\\path", &i), nullptr);

    std::string upper = dir / "ALPHA\\BETA\\gamma";
    for (char& c : upper)
        c = (char)toupper((unsigned char)c);
    trl = HtrlDirTreeOfPath(upper.c_str(), &i);
    ASSERT_NE(trl, nullptr);
    char sz[256];
    GetDirtNodePath(trl, i, sz);
    EXPECT_STREQ(sz, (dir / "Alpha\\beta\\Gamma").c_str());   // the names as on disk
    FreeTrl(trl);

    std::string longName(255 - dir.Path().size() - 1, 'n');
    longName[0] = 'L';
    std::string longPath = dir / longName;
    ASSERT_GE(longName.size(), 200u);
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(longPath).c_str(), nullptr));
    trl = HtrlDirTreeOfPath(longPath.c_str(), &i);
    ASSERT_NE(trl, nullptr);
    EXPECT_EQ(PDirtNode(trl, i)->szName, longName);
    GetDirtNodePath(trl, i, sz);
    EXPECT_EQ(sz, longPath);
    FreeTrl(trl);
}

TEST_F(DirtTest, SeparatorsOfEitherKindAndATrailingOne)
{
    std::string expected = dir / "Alpha\\beta";
    std::string slashed = expected;
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    for (std::string path : {slashed, expected + "\\", dir.Path() + "\\\\Alpha\\\\beta"}) {
        SCOPED_TRACE(path);
        int i = -1;
        Trl* trl = HtrlDirTreeOfPath(path.c_str(), &i);
        ASSERT_NE(trl, nullptr);
        char sz[256];
        GetDirtNodePath(trl, i, sz);
        EXPECT_EQ(sz, expected);
        EXPECT_EQ(std::string(PDirtNode(trl, 0)->szName).size(), 3u);
        EXPECT_EQ(InodeOfPath(trl, path.c_str()), i);
        FreeTrl(trl);
    }
}

TEST_F(DirtTest, NamesOutsideAscii)
{
    std::string name = "caf\xc3\xa9 \xe2\x82\xac";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(dir / "Alpha\\" + name).c_str(), nullptr));
    int i = -1;
    Trl* trl = HtrlDirTreeOfPath((dir / "alpha\\" + name).c_str(), &i);
    ASSERT_NE(trl, nullptr);
    EXPECT_EQ(PDirtNode(trl, i)->szName, name);
    EXPECT_EQ(Children(trl, ITrlParent(trl, i)), (std::vector<std::string>{"B2", "beta", name, "_under"}));
    FreeTrl(trl);
}

TEST_F(DirtTest, ExpandingAVanishedFolderFails)
{
    int i = -1;
    Trl* trl = HtrlDirTreeOfPath((dir / "zeta").c_str(), &i);
    ASSERT_NE(trl, nullptr);
    ASSERT_TRUE(::RemoveDirectoryW(WszFromUtf8(dir / "zeta").c_str()));
    int cAdded = -1;
    EXPECT_FALSE(FExpandDirNode(trl, i, 1, &cAdded));
    EXPECT_EQ(cAdded, 0);
    FreeTrl(trl);
}

// A walk over many folders: Esc held stops it within the next hundred, what was read stays whole
// (a node read has all its subfolders, one not read has none), and a later walk reads the rest; a
// folder below the start that cannot be read is left empty while the walk goes on.
TEST_F(DirtTest, EscStopsALongWalkAndKeepsWhatWasRead)
{
    // 11 folders of 11 each: 133 folders to read for three levels.
    std::string top = dir / "top";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(top).c_str(), nullptr));
    for (int a = 0; a < 11; a++) {
        std::string sa = top + "\\a" + std::to_string(a);
        ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(sa).c_str(), nullptr));
        for (int b = 0; b < 11; b++)
            ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(sa + "\\b" + std::to_string(b)).c_str(), nullptr));
    }
    int i = -1;
    Trl* trl = HtrlDirTreeOfPath(top.c_str(), &i);
    ASSERT_NE(trl, nullptr);
    keybd_event(VK_ESCAPE, 0, 0, 0);
    int cAdded = -1;
    int f = FExpandDirNode(trl, i, 3, &cAdded);
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    EXPECT_EQ(f, 0);
    EXPECT_GT(cAdded, 11);
    EXPECT_LT(cAdded, 132);
    EXPECT_EQ(CTrlDescendants(trl, i), cAdded);
    for (int j = i; j < ITrlAfterSubtree(trl, i); j++) {
        int level = LevelOfTrl(trl, j) - LevelOfTrl(trl, i);
        int cChildren = (int)Children(trl, j).size();
        bool fRead = FTrlNodeExpanded(trl->At(j));
        EXPECT_EQ(cChildren, fRead && level < 2 ? 11 : 0) << PDirtNode(trl, j)->szName;
    }
    // Without Esc the walk ends, reading only what is left; a folder gone meanwhile is left empty.
    int iLast = TrlNextAtLevel(trl, i + 1, LevelOfTrl(trl, i) + 1);
    while (iLast >= 0 && TrlNextAtLevel(trl, iLast, LevelOfTrl(trl, i) + 1) >= 0)
        iLast = TrlNextAtLevel(trl, iLast, LevelOfTrl(trl, i) + 1);
    ASSERT_GE(iLast, 0);
    ASSERT_STREQ(PDirtNode(trl, iLast)->szName, "a9");   // "a10" sorts before "a2"
    ASSERT_FALSE(FTrlNodeExpanded(trl->At(iLast)));
    for (int b = 0; b < 11; b++)
        ASSERT_TRUE(::RemoveDirectoryW(WszFromUtf8(top + "\\a9\\b" + std::to_string(b)).c_str()));
    ASSERT_TRUE(::RemoveDirectoryW(WszFromUtf8(top + "\\a9").c_str()));
    int cMore = -1;
    EXPECT_TRUE(FExpandDirNode(trl, i, 3, &cMore));
    EXPECT_EQ(cAdded + cMore, 121);
    EXPECT_TRUE(Children(trl, iLast).empty());
    FreeTrl(trl);
}

// Memory running out at any step: null, nothing leaked, the current directory as it was.
TEST_F(DirtTest, AllocationFailuresLeaveNothingBehind)
{
    std::string path = dir / "Alpha\\beta\\Gamma";
    int32_t cBlocks = CHeapBlocks();
    int cFailed = 0;
    for (int n = 0; n < 60; n++) {
        SetHeapFailCountdown(n, 1000);
        int i = -1;
        Trl* trl = HtrlDirTreeOfPath(path.c_str(), &i);
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        ExpectCwdUnchanged();
        if (trl) {
            char sz[256];
            GetDirtNodePath(trl, i, sz);
            EXPECT_EQ(sz, path);
            FreeTrl(trl);
        } else {
            cFailed++;
            EXPECT_EQ(i, -1);
        }
        ASSERT_EQ(CHeapBlocks(), cBlocks) << n;
    }
    EXPECT_GT(cFailed, 0);
}

// Memory running out partway through a folder's subfolders: the node stays as it was, unread and
// without children, and a later expansion reads all of them.
TEST_F(DirtTest, AllocationFailureInAFolderLeavesItsNodeUnread)
{
    std::string many = dir / "many";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(many).c_str(), nullptr));
    // Enough for the tree to grow several times while the folder is read.
    for (int k = 0; k < 120; k++)
        ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(many + "\\d" + std::to_string(k)).c_str(), nullptr));
    int i = -1;
    Trl* trl = HtrlDirTreeOfPath(many.c_str(), &i);
    ASSERT_NE(trl, nullptr);
    int cNodes = trl->count;
    int cFailed = 0;
    for (int n = 0; n < 200; n++) {
        SetHeapFailCountdown(n, 1000);
        int cAdded = -1;
        int f = FExpandDirNode(trl, i, 1, &cAdded);
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        if (f) {
            EXPECT_EQ(cAdded, 120);
            break;
        }
        cFailed++;
        EXPECT_EQ(cAdded, 0) << n;
        ASSERT_EQ(trl->count, cNodes) << n;
        EXPECT_FALSE(FTrlNodeExpanded(trl->At(i)));
    }
    EXPECT_GT(cFailed, 1);
    EXPECT_EQ((int)Children(trl, i).size(), 120);
    EXPECT_TRUE(FTrlNodeExpanded(trl->At(i)));
    FreeTrl(trl);
}

TEST(DirtStrings, CopiesAndFinds)
{
    char sz[300];
    EXPECT_EQ(CchCopySz("abcdef", sz, 3), 3);
    EXPECT_STREQ(sz, "abc");
    EXPECT_EQ(CchCopySz("ab", sz, 3), 2);
    EXPECT_STREQ(sz, "ab");
    std::string s300(300, 'x');
    EXPECT_EQ(strlen(SzCopy255(s300.c_str(), sz)), 255u);
    const char* text = "a=b";
    EXPECT_EQ(PchFindCharOrEnd(text, '='), text + 1);
    EXPECT_EQ(PchFindCharOrEnd(text, ';'), text + 3);
}

} // namespace
