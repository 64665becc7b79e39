// pwlist_test.cpp: the project panels' trees: building document-type and symbol-type nodes,
// the sorts with toggling, metric ties and a cancel, the node texts and the stored sort choice.
#include "projtest.h"
#include "symtree.h"
#include "project/projfile.h"
#include "project/pwlist.h"
#include "symbols/tag.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "doctypes.h"

namespace {

// Lets a unique_ptr give a tree back through FreePanelTree, so a test that returns early at a
// failed ASSERT still releases it.
struct TreeDeleter {
    void operator()(PanelTree* ptree) const { FreePanelTree(ptree); }
};
using TreePtr = std::unique_ptr<PanelTree, TreeDeleter>;

// Positions in the table that SetUp installs: three copies of type 0 fill entries 0 to 2, so C
// lands at 3, Header at 4 and Python at 5. Reordering that table means changing these too.
constexpr int idoctypeC = 3, idoctypeH = 4, idoctypePy = 5;

// The final false asks for the display text, columns included as grfOptions says; true would give
// the name alone.
std::string Text(const PanelTree* ptree, int row)
{
    char sz[256];
    FormatPanelNodeText(ptree, PpanelNode(ptree, row), sz, false);
    return sz;
}
// Puts one leading space per tree level before the text, so " c.c (sub)" is a level 1 node.
// Comparing the one list then checks order, nesting and text together.
std::vector<std::string> Texts(const PanelTree* ptree)
{
    std::vector<std::string> v;
    for (int row = 0; row < ptree->count; ++row)
        v.push_back(std::string(LevelOfTrl(ptree, row), ' ') + Text(ptree, row));
    return v;
}
// Reads the orderBuild of one level's nodes from top to bottom, which shows how a sort has
// permuted them: {1, 3, 0} means the node built second now stands first.
std::vector<int> BuildOrders(const PanelTree* ptree, int level)
{
    std::vector<int> v;
    for (int row = 0; row < ptree->count; ++row)
        if (LevelOfTrl(ptree, row) == level)
            v.push_back(PpanelNode(ptree, row)->orderBuild);
    return v;
}

// A project of files with known sizes and metrics under "root", typed by three document types.
class PanelFiles : public ProjTest {
protected:
    void SetUp() override
    {
        ProjTest::SetUp();
        root = dir / "root";
        ::CreateDirectoryW(WszFromUtf8(root).c_str(), nullptr);
        ::CreateDirectoryW(WszFromUtf8(root + "\\sub").c_str(), nullptr);
        // The project takes root as a folder that exists, so the directories are made first.
        proj = std::make_unique<TestProject>(dir.Path(), root);
        ASSERT_TRUE(proj->FOk());
        TestDocType dtDefault;
        GetDocType(0, &dtDefault);
        TestDocType dtC = dtDefault, dtH = dtDefault, dtPy = dtDefault;
        strcpy(dtC.szName, "C");
        strcpy(dtC.szFilter, "*.c");
        strcpy(dtH.szName, "Header");
        strcpy(dtH.szFilter, "*.h");
        strcpy(dtPy.szName, "Python");
        strcpy(dtPy.szFilter, "*.py");
        // The leading copies of the default type are there to bring the three named types to the
        // indexes that the idoctype constants give.
        TestDocType rg[] = {dtDefault, dtDefault, dtDefault, dtC, dtH, dtPy};
        ASSERT_TRUE(FSetDocTypeTable(rg, 6));
        // The values are chosen so that the keys disagree over the C files: by name a, b, c; by
        // size b 1, c 3, a 5; by lines of code c 0, a 7, b 9. A sort that used the wrong key would
        // show.
        struct {
            const char* rel;
            uint32_t cb;
            uint32_t loc;
        } rgfile[] = {{"a.c", 5, 7}, {"b.c", 1, 9}, {"sub\\c.c", 3, 0}, {"d.h", 2, 1}, {"x.txt", 4, 0}};
        for (const auto& f : rgfile) {
            FileRec rec;
            InitFileRec(&rec);
            snprintf(rec.szPath, 256, "%s\\%s", root.c_str(), f.rel);
            rec.cb = f.cb;
            // The write time is a fixed base plus the size, so date order equals size order, and a
            // test can work out a file's time again from its size.
            rec.ftWrite = 0x01D0000000000000ull + f.cb;
            rec.metricsB = f.loc;
            ASSERT_GE(RnAddFileRec(I(), &rec, -1), 0);
        }
    }
    // The cancel hook and the document type table outlive a test, so both are reset here. The
    // project must go before ProjTest::TearDown, which reports a slot that is still open.
    void TearDown() override
    {
        SetPanelSortCancelForTest(nullptr);
        FSetDocTypeTable(nullptr, 0);
        proj.reset();
        ProjTest::TearDown();
    }
    int32_t I() const { return proj->iproj; }
    // A file-types tree with one node per document type, every one expanded.
    TreePtr FileTypesTree()
    {
        TreePtr ptree(HtrlNewPanelTree(I(), treePanelFileTypes, 100));
        EXPECT_TRUE(ptree);
        for (int idoctype : {idoctypeC, idoctypeH, idoctypePy})
            EXPECT_TRUE(PpanelAddNode(ptree.get(), 0, kindPanelDocType, (uint32_t)idoctype));
        // Expands from the last row up because new children push the rows below them down. Going
        // forward, row 1 would be a.c once C at row 0 had opened. The result is seven rows: C with
        // its files in 1 to 3, Header at 4 with d.h at 5, Python at 6.
        for (int row = ptree->count - 1; row >= 0; --row)
            EXPECT_TRUE(FExpandPanelNode(ptree.get(), row, I(), nullptr, 0));
        return ptree;
    }
    std::string root;
    std::unique_ptr<TestProject> proj;
};

}  // namespace

TEST_F(PanelFiles, DocumentTypesExpandToTheirFilesAndATypeWithoutFilesToNothing)
{
    TreePtr ptree(HtrlNewPanelTree(I(), treePanelFileTypes, 100));
    ASSERT_TRUE(ptree);
    EXPECT_EQ(ptree->sortType, 5);
    EXPECT_EQ(ptree->levelSort, 0);
    for (int idoctype : {idoctypeC, idoctypePy})
        ASSERT_TRUE(PpanelAddNode(ptree.get(), 0, kindPanelDocType, (uint32_t)idoctype));
    int cAdded = -1;
    // Python at row 1 is opened before C at row 0, while its row number still holds. No file
    // matches *.py, and that counts as success with nothing added.
    EXPECT_TRUE(FExpandPanelNode(ptree.get(), 1, I(), &cAdded, 0));
    EXPECT_EQ(cAdded, 0);
    // State 3 marks a node as expanded even with no children under it; a group not yet expanded
    // has state 2.
    EXPECT_EQ(TrlNodeState(ptree.get(), 1), 3) << "expanded and found empty";
    EXPECT_TRUE(FExpandPanelNode(ptree.get(), 0, I(), &cAdded, 0));
    EXPECT_EQ(cAdded, 3);
    EXPECT_EQ(Texts(ptree.get()), (std::vector<std::string>{"C", " a.c", " b.c", " c.c (sub)", "Python"}))
        << "in file index order";
    // The build order counts the children from 0 as they are added, and sort type 6 can later
    // bring that order back.
    EXPECT_EQ(BuildOrders(ptree.get(), 1), (std::vector<int>{0, 1, 2}));
    char sz[256];
    GetNodeFileRelPath(I(), ptree.get(), PpanelNode(ptree.get(), 3), sz);
    EXPECT_STREQ(sz, "c.c (sub)");
    // Row 0 is a document type, not a file, so the buffer comes back as an empty string.
    GetNodeFileRelPath(I(), ptree.get(), PpanelNode(ptree.get(), 0), sz);
    EXPECT_STREQ(sz, "");
    TagLoc loc;
    // A file node yields its full path under root, while the type node at row 0 has no location
    // and the call returns false.
    ASSERT_TRUE(FGetNodeLocation(ptree.get(), I(), 3, &loc));
    EXPECT_EQ(std::string(TagLocPath(&loc)), root + "\\sub\\c.c");
    EXPECT_FALSE(FGetNodeLocation(ptree.get(), I(), 0, &loc));
}

TEST_F(PanelFiles, SizeSortTwiceWithTogglingIsDescendingWithoutItUnchanged)
{
    TreePtr ptree = FileTypesTree();
    ASSERT_TRUE(FSetPanelTreeSort(ptree.get(), 2, true));
    // Choosing a sort moves the sorted level from 0 to 1: the files are reordered and the document
    // types above them stay put.
    EXPECT_EQ(ptree->levelSort, 1);
    EXPECT_FALSE(ptree->fInvert);
    EXPECT_EQ(Texts(ptree.get()),
              (std::vector<std::string>{"C", " b.c", " c.c (sub)", " a.c", "Header", " d.h", "Python"}));
    // False here reports that there was nothing to do: the same type without toggling leaves both
    // order and direction alone.
    EXPECT_FALSE(FSetPanelTreeSort(ptree.get(), 2, false)) << "the type in force, no toggle";
    EXPECT_EQ(Texts(ptree.get()),
              (std::vector<std::string>{"C", " b.c", " c.c (sub)", " a.c", "Header", " d.h", "Python"}));
    ASSERT_TRUE(FSetPanelTreeSort(ptree.get(), 2, true));
    EXPECT_TRUE(ptree->fInvert);
    EXPECT_EQ(Texts(ptree.get()),
              (std::vector<std::string>{"C", " a.c", " c.c (sub)", " b.c", "Header", " d.h", "Python"}));
    // A node built later follows the sort in force.
    TrlCollapseNode(ptree.get(), 0);
    // The files are met in index order a, b, c, but must appear as a 5, c 3, b 1, so the expansion
    // itself has to apply the inverted size sort.
    ASSERT_TRUE(FExpandPanelNode(ptree.get(), 0, I(), nullptr, 0));
    EXPECT_EQ(Texts(ptree.get()),
              (std::vector<std::string>{"C", " a.c", " c.c (sub)", " b.c", "Header", " d.h", "Python"}));
    // A new type sorts ascending.
    ASSERT_TRUE(FSetPanelTreeSort(ptree.get(), 4, true));
    EXPECT_FALSE(ptree->fInvert);
    // Setting the metric moves no rows by itself, hence the explicit sort after it. With lines of
    // code as the metric the files come out as c 0, a 7, b 9.
    ptree->metric = 1;
    ASSERT_TRUE(SortPanelTree(ptree.get(), 4, false, 1));
    EXPECT_EQ(Texts(ptree.get()),
              (std::vector<std::string>{"C", " c.c (sub)", " a.c", " b.c", "Header", " d.h", "Python"}));
}

// Each sort type over the three C files (sizes a 5, b 1, c 3; lines of code a 7, b 9, c 0).
TEST_F(PanelFiles, EachSortTypeOrdersTheFiles)
{
    TreePtr ptree = FileTypesTree();
    ptree->metric = 1;
    struct {
        int sortType;
        bool fInvert;
        std::vector<std::string> files;
    } rgcase[] = {
        {0, false, {"a.c", "b.c", "c.c (sub)"}},  {0, true, {"c.c (sub)", "b.c", "a.c"}},
        // Equal folders keep the order the sort before left.
        {1, false, {"b.c", "a.c", "c.c (sub)"}},  {1, true, {"c.c (sub)", "b.c", "a.c"}},
        {2, false, {"b.c", "c.c (sub)", "a.c"}},  {3, true, {"a.c", "c.c (sub)", "b.c"}},
        {4, false, {"c.c (sub)", "a.c", "b.c"}},  {5, true, {"c.c (sub)", "b.c", "a.c"}},
        {6, false, {"a.c", "b.c", "c.c (sub)"}},  {7, true, {"c.c (sub)", "b.c", "a.c"}},
    };
    // The cases share one tree, so each starts from the order the one before left, and their
    // sequence matters. The folder sort gets c, b, a and must give b, a, c: a and b both have an
    // empty folder and keep their order. Inverted, it gives c, b, a, since inversion does not swap
    // equal nodes.
    for (const auto& c : rgcase) {
        ASSERT_TRUE(SortPanelTree(ptree.get(), c.sortType, c.fInvert, 1));
        std::vector<std::string> files;
        // Rows 1 to 3 are the files of C throughout, because sorting level 1 leaves the type nodes
        // in place.
        for (int row = 1; row < 4; ++row)
            files.push_back(Text(ptree.get(), row));
        EXPECT_EQ(files, c.files) << "sort type " << c.sortType << (c.fInvert ? " inverted" : "");
    }
}

// Sorting the document types themselves moves each with its files.
TEST_F(PanelFiles, SortingALevelMovesEveryNodeWithItsSubtree)
{
    TreePtr ptree = FileTypesTree();
    // Level 0 is sorted in descending order, yet the files under C still read a, b, c: the
    // inversion does not reach into the subtrees.
    ASSERT_TRUE(SortPanelTree(ptree.get(), 5, true, 0));
    EXPECT_EQ(Texts(ptree.get()),
              (std::vector<std::string>{"Python", "Header", " d.h", "C", " a.c", " b.c", " c.c (sub)"}));
    // Row 3 is now C and row 1 is Header. The comparison stays ascending, so C comes out as less
    // although the tree shows it later.
    EXPECT_LT(CompareFileTypeNodes(PpanelNode(ptree.get(), 3), PpanelNode(ptree.get(), 1)), 0);
}

TEST_F(PanelFiles, FileNodeTextsFollowTheOptionBits)
{
    TreePtr ptree = FileTypesTree();
    ptree->metric = 1;
    char szDate[256];
    // The time SetUp gave c.c, whose size is 3, split into the low and high 32 bits that FILETIME
    // holds.
    FILETIME ft = {(DWORD)(0x01D0000000000000ull + 3), (DWORD)((0x01D0000000000000ull + 3) >> 32)};
    FormatFileDate(&ft, szDate, sizeof szDate);
    // An empty date would let the date case below pass without a date being shown.
    ASSERT_STRNE(szDate, "");
    // Each option adds a column after a tab, and a column without a value keeps its tab: b.c with
    // folder, size and metric is "b.c\t\t1\t9". A metric of 0 shows as blank, as for c.c, and a
    // document type node takes no size column.
    struct {
        uint32_t grf;
        int row;
        std::string want;
    } rgcase[] = {
        {0, 3, "c.c (sub)"},
        {fPanelNameFolder, 3, "c.c\tsub"},
        {fPanelNameFolder, 1, "a.c\t"},
        {fPanelShowSize, 3, "c.c (sub)\t3"},
        {fPanelShowDate, 3, "c.c (sub)\t" + std::string(szDate)},
        {fPanelShowMetric, 1, "a.c\t7"},
        {fPanelShowMetric, 3, "c.c (sub)\t"},
        {fPanelNameFolder | fPanelShowSize | fPanelShowMetric, 2, "b.c\t\t1\t9"},
        {fPanelShowSize, 0, "C"},
    };
    for (const auto& c : rgcase) {
        ptree->grfOptions = c.grf;
        EXPECT_EQ(Text(ptree.get(), c.row), c.want) << c.grf << " row " << c.row;
    }
    char sz[256];
    ptree->grfOptions = fPanelShowSize | fPanelShowMetric;
    FormatPanelNodeText(ptree.get(), PpanelNode(ptree.get(), 3), sz, true);
    EXPECT_STREQ(sz, "c.c (sub)") << "a sort compares the name alone";
}

// ---- Sorts over hand-made symbol nodes ----

namespace {

// Symbol nodes at level 0, each with a child, whose metrics words hold the given lines of code.
TreePtr SymbolNodes(const std::vector<uint32_t>& rgloc)
{
    // The tree belongs to no project (-1), so the sorts must work from what the nodes themselves
    // hold.
    TreePtr ptree(HtrlNewPanelTree(-1, treePanelSymbols, 100));
    for (size_t i = 0; i < rgloc.size(); ++i) {
        // The node's data packs the index into the low 24 bits and the symbol type into the top 8.
        PanelNode* pnode = PpanelAddNode(ptree.get(), 0, kindPanelSymbol, (uint32_t)i | (uint32_t)ttFunction << 24);
        // The lines of code sit in the upper 16 bits of the word, so a count here has to stay
        // below 65536.
        pnode->rgwIndex[0] = rgloc[i] << 16;
        pnode->orderBuild = (int32_t)i;
        // Added straight after its parent, so parents take the even rows and children the odd
        // ones. The value 1000 + i ties the child to its parent.
        PanelNode* pchild = PpanelAddNode(ptree.get(), 1, kindPanelSymbol, 1000 + (uint32_t)i);
        pchild->orderBuild = (int32_t)i;
    }
    return ptree;
}

// Every level-0 node is followed by its own child.
void ExpectSubtreesIntact(const PanelTree* ptree)
{
    for (int row = 0; row < ptree->count; row += 2) {
        ASSERT_EQ(LevelOfTrl(ptree, row), 0) << row;
        ASSERT_EQ(LevelOfTrl(ptree, row + 1), 1) << row;
        // The mask strips the symbol type from the parent's data: the parent with index 3 must be
        // followed by the child 1003, wherever a sort has moved the pair.
        EXPECT_EQ(PpanelNode(ptree, row + 1)->data, 1000 + (PpanelNode(ptree, row)->data & 0xFFFFFF)) << row;
    }
}

int cCancelPolls;
int cPollsBeforeCancel;
// Lets the first cPollsBeforeCancel polls pass and cancels at the next: with 3, the fourth poll
// returns true and the counter stands at 4.
bool CancelAfterPolls() { return ++cCancelPolls > cPollsBeforeCancel; }

}  // namespace

TEST_F(PanelFiles, MetricTiesKeepTheBuildOrderBothWays)
{
    TreePtr ptree = SymbolNodes({5, 3, 5, 3, 5});
    ptree->metric = 1;
    // Starts from 4, 3, 2, 1, 0, so that ties kept from the previous sort would show as 3, 1, 4,
    // 2, 0. The expected 1, 3, 0, 2, 4 proves that equal metrics fall back to the build order,
    // unlike equal folders.
    ASSERT_TRUE(SortPanelTree(ptree.get(), 6, true, 0));   // reversed build order first
    ASSERT_TRUE(SortPanelTree(ptree.get(), 4, false, 0));
    EXPECT_EQ(BuildOrders(ptree.get(), 0), (std::vector<int>{1, 3, 0, 2, 4}));
    ExpectSubtreesIntact(ptree.get());
    // Inverting swaps the groups, not their members: the fives come first as 0, 2, 4, then the
    // threes as 1, 3.
    ASSERT_TRUE(SortPanelTree(ptree.get(), 4, true, 0));
    EXPECT_EQ(BuildOrders(ptree.get(), 0), (std::vector<int>{0, 2, 4, 1, 3}));
    ExpectSubtreesIntact(ptree.get());
    char sz[256];
    GetMetricSortName(ptree->sortType, ptree->fInvert, sz);
    EXPECT_STREQ(sz, "decreasing metrics");
}

// A cancel at any point of a long sort leaves every node where it was and the previous sort in
// force; the same sort in background work is never cancelled.
TEST_F(PanelFiles, ACancelledSortLeavesTheTreeAndItsSortAsTheyWere)
{
    // A fixed seed gives the same values on each run. Drawing 400 counts from 50 values makes many
    // ties and a sort long enough to be polled more than 20 times.
    std::mt19937 rng(44);
    std::vector<uint32_t> rgloc(400);
    for (uint32_t& loc : rgloc)
        loc = rng() % 50;
    TreePtr ptree = SymbolNodes(rgloc);
    ptree->metric = 1;
    // Done before the cancel hook is installed, this puts a known sort in force (type 7, inverted,
    // level 0) that the cancelled sorts below must leave behind.
    ASSERT_TRUE(SortPanelTree(ptree.get(), 7, true, 0));
    // Copies the raw bytes of the rows, from the first to one past the last, so a changed field
    // shows as well as a moved node.
    std::vector<uint8_t> before((uint8_t*)ptree->At(0), (uint8_t*)ptree->At(ptree->count));
    SetPanelSortCancelForTest(CancelAfterPolls);
    for (int cPolls : {0, 3, 20}) {
        cCancelPolls = 0;
        cPollsBeforeCancel = cPolls;
        EXPECT_FALSE(SortPanelTree(ptree.get(), 4, false, 0)) << cPolls;
        // The count stops at the poll that returned true, so the sort gives up there and does not
        // ask again.
        EXPECT_EQ(cCancelPolls, cPolls + 1) << "polled every 51st comparison until the cancel";
        EXPECT_EQ(ptree->sortType, 7);
        EXPECT_TRUE(ptree->fInvert);
        EXPECT_EQ(ptree->levelSort, 0);
        EXPECT_EQ(std::vector<uint8_t>((uint8_t*)ptree->At(0), (uint8_t*)ptree->At(ptree->count)), before);
    }
    cCancelPolls = 0;
    // With 0 the very first poll would cancel, so a sort that succeeds with no polls counted shows
    // that background work does not ask at all.
    cPollsBeforeCancel = 0;
    EnterBackgroundWork();
    // The result is kept so that background work is left before anything is checked.
    bool fSorted = SortPanelTree(ptree.get(), 4, false, 0);
    LeaveBackgroundWork();
    EXPECT_TRUE(fSorted);
    EXPECT_EQ(cCancelPolls, 0);
    ExpectSubtreesIntact(ptree.get());
    // Steps over the children at the odd rows and compares neighbouring parents, whose lines of
    // code must not fall.
    for (int row = 2; row < ptree->count; row += 2)
        EXPECT_LE(PpanelNode(ptree.get(), row - 2)->rgwIndex[0] >> 16, PpanelNode(ptree.get(), row)->rgwIndex[0] >> 16);
}

TEST(PanelSortOptions, SaveAndLoadRoundTrip)
{
    // The -3 is no sort type used by these trees; it must come back unchanged, so neither saving
    // nor loading checks the range.
    struct {
        int32_t sortType, fInvert;
    } rgcase[] = {{4, 1}, {0, 0}, {7, 1}, {-3, 0}};
    for (const auto& c : rgcase) {
        XmlNode* proot = XmlNode::Create("Panel");
        ASSERT_TRUE(proot);
        PanelSortOptions opt = {c.sortType, c.fInvert, 99};
        SaveSortOptionsXml(&opt, proot, "FileSort");
        XmlNode* pchild = proot->FindChild("FileSort");
        ASSERT_TRUE(pchild);
        EXPECT_EQ(pchild->GetAttrInt("SortType"), c.sortType);
        EXPECT_EQ(pchild->GetAttrInt("Invert"), c.fInvert);
        // No case uses sort type 5, so a load that did nothing would be noticed. The reserved
        // field is not restored: 99 was saved from, 7 stood here, and 0 comes out.
        PanelSortOptions back = {5, 1, 7};
        LoadSortOptionsXml(&back, proot, "FileSort");
        EXPECT_EQ(back.sortType, c.sortType);
        EXPECT_EQ(back.fInvert, c.fInvert);
        EXPECT_EQ(back.reserved, 0);
        // With no such element the sort type and direction stay as the caller set them, but
        // reserved is still cleared.
        PanelSortOptions absent = {5, 1, 7};
        LoadSortOptionsXml(&absent, proot, "OtherSort");
        EXPECT_EQ(absent.sortType, 5) << "an absent element keeps the values";
        EXPECT_EQ(absent.fInvert, 1);
        EXPECT_EQ(absent.reserved, 0);
        proot->Delete();
    }
}

// ---- Trees over a project's symbols ----

namespace {

class PanelSymbols : public ProjTest {
protected:
    void SetUp() override
    {
        ProjTest::SetUp();
        SuppressAlerts();
        // The interrupt is shared state that would stop builds and searches here, so it is cleared
        // on both sides of a test, even one that ended early.
        ClearInterrupt();
        root = dir / "root";
        ::CreateDirectoryW(WszFromUtf8(root).c_str(), nullptr);
        iproj = IprojCreateProjectEx("pw", root.c_str(), root.c_str(), true, false, true, true);
        ASSERT_GE(iproj, 0) << Pending();
        // The names give three plain functions (zeta, alpha and inner), one class whose two
        // members have a type of their own, and a namespace declared twice, the second time empty.
        const std::vector<Syms> files = {
            {{"zeta", ttFunction, {}}, {"Stream", ttClass, {{"Open", ttMemberFunction, {}}, {"Close", ttMemberFunction, {}}}}},
            {{"alpha", ttFunction, {}}, {"ns", ttNamespace, {{"inner", ttFunction, {}}}}, {"ns", ttNamespace, {}}},
        };
        for (size_t f = 0; f < files.size(); ++f) {
            AddFileWithSyms(iproj, root + "\\f" + std::to_string(f) + ".c", files[f], 20);
            if (HasFatalFailure())
                return;
        }
    }
    void TearDown() override
    {
        // The slot is still -1 if creating the project failed, so it is tested before it is used
        // as an index.
        if (iproj >= 0 && PprojOf(iproj)) {
            // Drops the use count to one so that the single close below frees the slot, which
            // ProjTest::TearDown then checks.
            PprojOf(iproj)->cUse = 1;
            ProjClose(iproj, false);
        }
        ResumeAlerts();
        ClearInterrupt();
        ProjTest::TearDown();
    }
    // Builds one closed group per symbol type, in the order given, with the type in the top 8 bits
    // of the node's data.
    TreePtr GroupsTree(std::initializer_list<int> rgtt)
    {
        TreePtr ptree(HtrlNewPanelTree(iproj, treePanelSymbolTypes, 100));
        for (int tt : rgtt)
            PpanelAddNode(ptree.get(), 0, kindPanelTypeGroup, (uint32_t)tt << 24);
        return ptree;
    }
    std::string root;
    int32_t iproj = -1;
};

}  // namespace

TEST_F(PanelSymbols, TypeGroupsExpandToTheirSymbolsAndAnEmptyTypeToNothing)
{
    TreePtr ptree = GroupsTree({ttFunction, ttEnum, ttNamespace});
    EXPECT_EQ(ptree->sortType, 7);
    int cAdded = -1;
    // The groups are opened from the bottom up, so rows 1 and 0 still name the enumerations and
    // the functions when their turn comes.
    ASSERT_TRUE(FExpandPanelNode(ptree.get(), 2, iproj, &cAdded, fPanelExpandInterrupt));
    EXPECT_EQ(cAdded, 1) << "a namespace declared twice is one node";
    ASSERT_TRUE(FExpandPanelNode(ptree.get(), 1, iproj, &cAdded, 0));
    EXPECT_EQ(cAdded, 0);
    ASSERT_TRUE(FExpandPanelNode(ptree.get(), 0, iproj, &cAdded, 0));
    // Stream's Open and Close are member functions and do not count here; inner does, although it
    // lies in a namespace.
    EXPECT_EQ(cAdded, 3);
    EXPECT_EQ(Texts(ptree.get()), (std::vector<std::string>{"Functions (3)", " alpha", " ns.inner", " zeta",
                                                            "Enumerations", "Namespaces (1)", " ns"}));
    // Goes from row to record number and back: zeta at row 3 must be found at row 3 again. A
    // record number that no node holds gives -1.
    int row = RowOfSymbolRecord(ptree.get(), RnOfPanelSymbol(PpanelNode(ptree.get(), 3)), true);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(RowOfSymbolRecord(ptree.get(), 0xFFFFFE, false), -1);
    SymRec rec;
    ASSERT_TRUE(FGetNodeSymbolRecord(ptree.get(), iproj, 3, &rec));
    EXPECT_EQ(std::string(rec.rgchName, rec.cchName), "zeta");
    // Row 0 is a type group and stands for no single symbol, so there is no record to read.
    EXPECT_FALSE(FGetNodeSymbolRecord(ptree.get(), iproj, 0, &rec));
    TagLoc loc;
    ASSERT_TRUE(FGetNodeLocation(ptree.get(), iproj, 3, &loc));
    EXPECT_EQ(std::string(TagLocPath(&loc)), root + "\\f0.c");
    // The tree sorts its symbols (level 1) by name once asked to.
    ASSERT_TRUE(FSetPanelTreeSort(ptree.get(), 5, true));
    // The first call changes from type 7 to 5, ascending; this one repeats the type with toggling
    // and so inverts it, giving zeta, ns.inner, alpha.
    ASSERT_TRUE(FSetPanelTreeSort(ptree.get(), 5, true));
    EXPECT_EQ(Texts(ptree.get()), (std::vector<std::string>{"Functions (3)", " zeta", " ns.inner", " alpha",
                                                            "Enumerations", "Namespaces (1)", " ns"}));
}

TEST_F(PanelSymbols, SymbolTextsAndMembers)
{
    TreePtr ptree = GroupsTree({ttClass, ttNamespace});
    ASSERT_TRUE(FExpandPanelNode(ptree.get(), 1, iproj, nullptr, 0));
    ASSERT_TRUE(FExpandPanelNode(ptree.get(), 0, iproj, nullptr, 0));
    ASSERT_EQ(Texts(ptree.get()), (std::vector<std::string>{"Classes (1)", " Stream", "Namespaces (1)", " ns"}));
    int cAdded = -1;
    // The namespace at row 3 is opened before the class at row 1, whose two members would move it
    // to row 5.
    ASSERT_TRUE(FExpandPanelNode(ptree.get(), 3, iproj, &cAdded, 0));
    EXPECT_EQ(cAdded, 1);
    ASSERT_TRUE(FExpandPanelNode(ptree.get(), 1, iproj, &cAdded, 0));
    EXPECT_EQ(cAdded, 2);
    // The members stand as declared, Open before Close, and not by name.
    EXPECT_EQ(Texts(ptree.get()), (std::vector<std::string>{"Classes (1)", " Stream", "  Stream.Open",
                                                            "  Stream.Close", "Namespaces (1)", " ns", "  ns.inner"}));
    // Adds the declaring file as a column, shown relative to the project's root.
    ptree->grfOptions = fPanelShowPath;
    EXPECT_EQ(Text(ptree.get(), 2), "Stream.Open\tf0.c");
    char sz[256];
    FormatSymbolNodeText(iproj, ptree.get(), PpanelNode(ptree.get(), 6), sz, true, false);
    EXPECT_STREQ(sz, "ns.inner") << "the name from the record";
}

// An interrupt stops a long group build with nothing added and the group still closed; the same
// build without the option ignores it.
TEST_F(PanelSymbols, AnInterruptedBuildAddsNothing)
{
    Syms many;
    // The numbers run from 1000 to 1249, all of four digits, so sorting by name and by number
    // gives the same order.
    for (int i = 0; i < 250; ++i)
        many.push_back({"fn" + std::to_string(1000 + i), ttFunction, {}});
    // A fatal failure inside the helper returns from the helper alone; the wrapper makes it end
    // this test too.
    ASSERT_NO_FATAL_FAILURE(AddFileWithSyms(iproj, root + "\\many.c", many, 300));
    TreePtr ptree = GroupsTree({ttFunction, ttClass});
    SetInterrupt();
    int cAdded = -1;
    EXPECT_FALSE(FExpandPanelNode(ptree.get(), 0, iproj, &cAdded, fPanelExpandInterrupt));
    EXPECT_EQ(cAdded, 0);
    EXPECT_EQ(ptree->count, 2);
    EXPECT_EQ(TrlNodeState(ptree.get(), 0), 2) << "not expanded";
    EXPECT_EQ(Text(ptree.get(), 0), "Functions");
    // The interrupt is still raised, but without fPanelExpandInterrupt the build runs through: 250
    // new functions and the three from SetUp make 253.
    ASSERT_TRUE(FExpandPanelNode(ptree.get(), 0, iproj, &cAdded, 0));
    EXPECT_EQ(cAdded, 253);
    EXPECT_EQ(Text(ptree.get(), 0), "Functions (253)");
    // Row 253 is the last function of the group, so the search has a long way to go before it
    // could find the record.
    EXPECT_EQ(RowOfSymbolRecord(ptree.get(), RnOfPanelSymbol(PpanelNode(ptree.get(), 253)), true), -1)
        << "the interrupt stops a long search";
    ClearInterrupt();
    // The same search succeeds once the interrupt is cleared, so the -1 above came from the
    // interrupt and not from a missing node.
    EXPECT_EQ(RowOfSymbolRecord(ptree.get(), RnOfPanelSymbol(PpanelNode(ptree.get(), 253)), true), 253);
}
