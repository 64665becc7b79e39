// Tree lists: serials, levels and relations read off neighbouring nodes, collapse and the
// expansion walk, and sorts that keep every subtree with its root.
#include <gtest/gtest.h>
#include "toolbox/trl.h"
#include <string>
#include <vector>

namespace {

// A node with a one-character name as its data.
struct Node {
    TrlNode tn;
    char ch;
};

Trl* TrlNewOf(const char* szOutline)
{
    // "a0 b1 c2": name and level of each node, in pre-order.
    Trl* trl = TrlNew(0, sizeof(Node), 4, false);
    for (const char* pch = szOutline; pch[0] && pch[1]; pch += pch[2] ? 3 : 2) {
        Node node = {};
        node.ch = pch[0];
        TrlInsertNode(trl, -1, 1, &node, pch[1] - '0');
    }
    return trl;
}

std::string Outline(const Trl* trl)
{
    std::string s;
    for (int i = 0; i < trl->count; ++i) {
        s += ((const Node*)trl->At(i))->ch;
        s += (char)('0' + LevelOfTrl(trl, i));
        if (FTrlNodeExpanded(trl->At(i)))
            s += '+';
        s += ' ';
    }
    if (!s.empty())
        s.pop_back();
    return s;
}

int CompareNames(const void* pv1, const void* pv2) { return ((const Node*)pv1)->ch - ((const Node*)pv2)->ch; }

TEST(TrlTest, SerialsAndHeader)
{
    Trl* trl = TrlNew(20, 4, 0, false);
    EXPECT_EQ(trl->cbElement, 12);
    EXPECT_EQ(trl->cbHeader, 56);
    EXPECT_EQ(trl->fOrderDirty, 1);
    TrlInsertNode(trl, -1, 1, nullptr, 0);
    TrlInsertNode(trl, -1, 2, nullptr, 1);
    EXPECT_EQ(PTrlNode(trl, 0)->serial, 1);
    EXPECT_EQ(PTrlNode(trl, 2)->serial, 3);
    DeleteFromPl(trl, 0, 1);
    TrlInsertNode(trl, 0, 1, nullptr, -3);   // negative levels are levels too
    EXPECT_EQ(PTrlNode(trl, 0)->serial, 4);
    EXPECT_EQ(LevelOfTrl(trl, 0), -3);
    EXPECT_EQ(PTrlNode(trl, 0)->nodeWord, 0x3FDu);
    EXPECT_EQ(ITrlOfSerial(trl, 3), 2);
    EXPECT_EQ(ITrlOfSerial(trl, 1), -1);
    FreeTrl(trl);
}

TEST(TrlTest, RelationsFollowTheLevels)
{
    //  a        0
    //    b      1
    //      c    2
    //    d      1
    //  e        0
    //      f    2   (deeper than its parent's children would be)
    Trl* trl = TrlNewOf("a0 b1 c2 d1 e0 f2");
    EXPECT_EQ(ITrlParent(trl, 0), -1);
    EXPECT_EQ(PTrlParent(trl, trl->At(0)), nullptr);
    EXPECT_EQ(ITrlParent(trl, 2), 1);
    EXPECT_EQ(ITrlParent(trl, 3), 0);
    EXPECT_EQ(ITrlParent(trl, 5), 4);
    EXPECT_EQ(ITrlNextSibling(trl, 1), 3);
    EXPECT_EQ(ITrlNextSibling(trl, 3), -1);   // e is shallower
    EXPECT_EQ(ITrlNextSibling(trl, 0), 4);
    EXPECT_EQ(TrlNextSibling(trl, trl->At(2)), nullptr);
    EXPECT_EQ(PTrlPrevSibling(trl, trl->At(3)), trl->At(1));
    EXPECT_EQ(PTrlPrevSibling(trl, trl->At(4)), trl->At(0));
    EXPECT_EQ(PTrlPrevSibling(trl, trl->At(1)), nullptr);
    EXPECT_EQ(TrlFirstChild(trl, trl->At(1)), trl->At(2));
    EXPECT_EQ(TrlFirstChild(trl, trl->At(3)), nullptr);
    EXPECT_TRUE(FTrlHasChildren(trl, trl->At(4)));
    EXPECT_EQ(ITrlAfterSubtree(trl, 0), 4);
    EXPECT_EQ(ITrlAfterSubtree(trl, 5), 6);   // the last node: the count
    EXPECT_EQ(PTrlAfterSubtree(trl, trl->At(1)), trl->At(3));
    EXPECT_EQ(CTrlSubtreeSpan(trl, 0), 4);
    EXPECT_EQ(CTrlDescendants(trl, 1), 1);
    EXPECT_TRUE(FTrlIsAncestorAt(trl, 0, 2));
    EXPECT_TRUE(FTrlIsAncestorAt(trl, 2, 2));
    EXPECT_FALSE(FTrlIsAncestorAt(trl, 1, 3));
    EXPECT_FALSE(FTrlIsAncestor(trl, trl->At(2), trl->At(0)));
    EXPECT_EQ(TrlNextAtLevel(trl, 0, 1), 1);
    EXPECT_EQ(TrlNextAtLevel(trl, 1, 1), 3);
    EXPECT_EQ(TrlNextAtLevel(trl, 3, 1), -1);   // e (level 0) comes first
    EXPECT_EQ(TrlNextAtLevel(trl, 4, 1), -1);   // f is deeper, then the end
    FreeTrl(trl);
}

TEST(TrlTest, StatesAndCollapsing)
{
    Trl* trl = TrlNewOf("a0 b1 c2 d2 e1 f2 g0 h0");
    EXPECT_EQ(TrlNodeState(trl, 0), 1);
    EXPECT_EQ(TrlNodeState(trl, 7), 2);   // a leaf never expanded
    PTrlNode(trl, 7)->nodeWord |= fTrlExpanded;
    EXPECT_EQ(TrlNodeState(trl, 7), 3);   // expanded, found empty
    PTrlNode(trl, 0)->nodeWord |= fTrlExpanded;
    EXPECT_EQ(TrlCollapseNode(trl, 0), 5);
    EXPECT_EQ(Outline(trl), "a0 g0 h0+");
    EXPECT_EQ(TrlNodeState(trl, 0), 2);

    // Collapse below a level: expanded nodes lose children deeper than it; a deeper node under
    // an unexpanded one is passed over.
    Trl* trl2 = TrlNewOf("a0 b1 c2 d1 e2 f0 g1");
    for (int i : {0, 1, 5})
        PTrlNode(trl2, i)->nodeWord |= fTrlExpanded;
    TrlCollapseBelowLevel(trl2, 1);
    EXPECT_EQ(Outline(trl2), "a0+ b1 d1 e2 f0+ g1");
    TrlCollapseBelowLevel(trl2, 0);
    EXPECT_EQ(Outline(trl2), "a0 f0");
    DeleteTrlSubtree(trl2, 1);
    EXPECT_EQ(Outline(trl2), "a0");
    FreeTrl(trl2);
    FreeTrl(trl);
}

// Expansion callback: every node gets two children named after it.
int ExpandTwo(Trl* trl, int i, TrlExpand*)
{
    Node rg[2] = {};
    rg[0].ch = rg[1].ch = (char)(((Node*)trl->At(i))->ch + 1);
    return TrlInsertNode(trl, i + 1, 2, rg, LevelOfTrl(trl, i) + 1) != nullptr;
}

int cStops;
bool FStopAfterThree() { return ++cStops > 3; }

TEST(TrlTest, ExpandToDepth)
{
    Trl* trl = TrlNewOf("a0 x0");
    TrlExpand te;
    InitTrlExpand(&te);
    EXPECT_EQ(te.flags, 3u);
    EXPECT_EQ(FTrlExpandToDepth(trl, 0, &te), 1);   // the default callback inserts nothing
    EXPECT_EQ(Outline(trl), "a0 x0");

    te.pfnExpand = ExpandTwo;
    te.depth = 2;
    EXPECT_EQ(FTrlExpandToDepth(trl, 0, &te), 1);
    EXPECT_EQ(Outline(trl), "a0+ b1+ c2 c2 b1+ c2 c2 x0");   // grandchildren stay unexpanded
    EXPECT_EQ(te.levelBase, 0);
    EXPECT_EQ(CTrlExpansionsRunning(), 0);

    // Stop tests: the interrupt stops with 0, the progress cancel ends with 1.
    Trl* trl2 = TrlNewOf("a0");
    te.flags = fTrlExpandInterrupt;
    te.depth = 5;
    cStops = 0;
    SetTrlStopTests(FStopAfterThree, nullptr);
    EXPECT_EQ(FTrlExpandToDepth(trl2, 0, &te), 0);
    EXPECT_EQ(trl2->count, 7);   // a, b and c expanded before the stop
    te.flags = fTrlExpandCancel;
    cStops = 0;
    SetTrlStopTests(nullptr, FStopAfterThree);
    Trl* trl3 = TrlNewOf("a0");
    EXPECT_EQ(FTrlExpandToDepth(trl3, 0, &te), 1);
    EXPECT_EQ(trl3->count, 7);
    SetTrlStopTests(nullptr, nullptr);
    FreeTrl(trl3);
    FreeTrl(trl2);
    FreeTrl(trl);
}

TEST(TrlTest, SortsKeepSubtreesWithTheirRoots)
{
    // Equal siblings (the two b's) keep their order: their children tell them apart.
    Trl* trl = TrlNewOf("c0 z1 y1 b0 q1 a0 b0 p1 x2 o1");
    int serialFirstB = PTrlNode(trl, 3)->serial;
    SortTrlTree(trl, CompareNames);
    EXPECT_EQ(Outline(trl), "a0 b0 q1 b0 o1 p1 x2 c0 y1 z1");
    EXPECT_EQ(PTrlNode(trl, 1)->serial, serialFirstB);
    EXPECT_EQ(trl->fOrderDirty, 0);
    EXPECT_EQ(PTrlNode(trl, 7)->order, 0);   // c was first at the renumbering

    Trl* trl2 = TrlNewOf("r0 c1 b1 a2 z2 y2");
    SortTrlUnder(trl2, 2, CompareNames);
    EXPECT_EQ(Outline(trl2), "r0 c1 b1 a2 y2 z2");
    SortTrlChildrenFlat(trl2, 0, CompareNames);   // structure ignored below r
    EXPECT_EQ(Outline(trl2), "r0 a2 b1 c1 y2 z2");
    SortTrlFlat(trl2, CompareNames);
    EXPECT_EQ(Outline(trl2), "a2 b1 c1 r0 y2 z2");

    // Level runs: collapsed below the level first, then each run sorted flat.
    Trl* trl3 = TrlNewOf("m0 d1 c1 b2 a1 k0 z1 y1");
    PTrlNode(trl3, 2)->nodeWord |= fTrlExpanded;
    SortTrlLevelRuns(trl3, 1, CompareNames);
    EXPECT_EQ(Outline(trl3), "m0 a1 c1 d1 k0 y1 z1");
    FreeTrl(trl3);
    FreeTrl(trl2);
    FreeTrl(trl);
}

} // namespace
