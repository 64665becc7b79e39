// Gathering tagged entries under one synthetic entry per group, checked on fixtures and against
// a plain model on random trees, with every allocation failing in turn.
#include <gtest/gtest.h>
#include "lang/parse.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "testutil.h"
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds symbol trees whose entries carry a group tag, an index into the name list of the Tgl that
// holds them, and checks how GroupTaggedSymbols moves those entries under a synthetic one. The
// first tests use small trees made by hand. The random test describes a tree as Specs, from which
// Build makes the real Tgl and Expect works out the owner of each name; Collect then reads the
// grouped tree back into the same map for comparison. The order is fixed: build and tag, group
// once, then check, since grouping uses up the tags.
struct TglOwner {
    Tgl* p;
    explicit TglOwner(Tgl* ptgl) : p(ptgl) {}
    ~TglOwner() { FreeTgl(p); }
    TglOwner(const TglOwner&) = delete;
    TglOwner& operator=(const TglOwner&) = delete;
};

std::string NameOf(const Tgl* ptgl, int i)
{
    char sz[256];
    TglEntryName(ptgl, i, sz);
    return sz;
}

// Takes the first match in list order and gives -1 when there is none. An index found here holds
// only until the list changes, so the tests look entries up again after grouping.
int IFind(const Tgl* ptgl, const std::string& name)
{
    for (int i = 0; i < CTgle(ptgl); ++i)
        if (NameOf(ptgl, i) == name)
            return i;
    return -1;
}

// TglAddSymbol's result is tested only as success, so the new row is found again by name. Names
// within one list must differ, or the index could be that of an older entry.
int AddAt(Tgl* ptgl, const char* sz, int32_t lnFirst, int32_t lnLast, int32_t ichLast)
{
    EXPECT_TRUE(TglAddSymbol(ptgl, ttFunction, sz, 0, lnFirst, 0, lnLast, ichLast, lnFirst, 0, true));
    return IFind(ptgl, sz);
}

// Every entry anywhere in the tree has no group tag and every list has no group names.
void ExpectNoTags(const Tgl* ptgl)
{
    // The names go together with the tags: a list that kept its stl would count as not fully
    // grouped.
    EXPECT_EQ(ptgl->stl, nullptr);
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        EXPECT_EQ(pe->istr, 0xFFFF) << NameOf(ptgl, i);
        // The recursion goes down only where FTglChild says there is a real child list.
        if (FTglChild(pe->child))
            ExpectNoTags(pe->child);
    }
}

class GroupTest : public HeapStateTest {};

TEST_F(GroupTest, QualifiedMembersGoUnderOneSyntheticEntryPerGroup)
{
    TglOwner tgl(TglNew(nullptr));
    ASSERT_NE(tgl.p, nullptr);
    AddAt(tgl.p, "main", 0, 5, 0);
    // The name is split at its last dot, so "ns.A.f" becomes an entry "f" tagged with the group
    // "ns.A".
    ASSERT_TRUE(TglAddQualified(tgl.p, ttFunction, "ns.A.f", 10, 2, 12, 1, 10, 9));
    ASSERT_TRUE(TglAddQualified(tgl.p, ttFunction, "ns.A.g", 20, 0, 25, 0, 20, 9));
    ASSERT_TRUE(TglAddQualified(tgl.p, ttFunction, "B.h", 30, 0, 30, 5, 30, 2));   // one line only
    int iF = IFind(tgl.p, "f");
    ASSERT_GE(iF, 0);
    ASSERT_TRUE(TglChildList(tgl.p, iF));
    // Gives "f" a member of its own before the grouping, so that the move has a child list to
    // carry along.
    ASSERT_TRUE(TglAddInChild(tgl.p, iF, ttVariable, "local", 11, 0, 11, 4, 11, 0, false));

    GroupTaggedSymbols(tgl.p);

    // Of the four entries, "f" and "g" share one group, "h" gets its own and the untagged "main"
    // stays: 4 - 3 + 2 = 3.
    ASSERT_EQ(CTgle(tgl.p), 3);   // main, the groups "ns.A" and "B"
    EXPECT_GE(IFind(tgl.p, "main"), 0);
    // A group on one line is gathered all the same: a lone one-line definition keeps its qualifier.
    int iB = IFind(tgl.p, "B");
    ASSERT_GE(iB, 0);
    const Tgle* peB = PtgleAt(tgl.p, iB);
    EXPECT_TRUE(peB->flags & fTgleHidden);
    EXPECT_EQ(peB->lnFirst, 30);
    EXPECT_EQ(peB->lnLast, 30);
    EXPECT_EQ(peB->ichLast, 5);
    // One line counts as 1 here, although lnLast - lnFirst is 0.
    EXPECT_EQ(peB->cln, 1);
    ASSERT_TRUE(FTglChild(peB->child));
    ASSERT_EQ(CTgle(peB->child), 1);
    EXPECT_EQ(NameOf(peB->child, 0), "h");
    int iG = IFind(tgl.p, "ns.A");
    ASSERT_GE(iG, 0);
    const Tgle* peG = PtgleAt(tgl.p, iG);
    EXPECT_EQ(peG->tt, ttNamespace);
    EXPECT_TRUE(peG->flags & fTgleHidden);
    EXPECT_FALSE(peG->flags & fTgleVirtual);   // the document is in no project
    EXPECT_EQ(peG->lnFirst, 10);
    EXPECT_EQ(peG->ichFirst, 2);
    EXPECT_EQ(peG->lnLast, 25);
    // The difference 25 - 10, not the 16 lines counted with both ends.
    EXPECT_EQ(peG->cln, 15);
    Tgl* ptglG = peG->child;
    ASSERT_TRUE(FTglChild(ptglG));
    EXPECT_EQ(ptglG->depth, 1);
    ASSERT_EQ(CTgle(ptglG), 2);
    int iFMoved = IFind(ptglG, "f");
    ASSERT_GE(iFMoved, 0);
    EXPECT_GE(IFind(ptglG, "g"), 0);
    const Tgle* peF = PtgleAt(ptglG, iFMoved);
    EXPECT_EQ(peF->lnFirst, 10);
    EXPECT_EQ(peF->lnName, 10);
    EXPECT_EQ(peF->ichName, 9);
    ASSERT_TRUE(FTglChild(peF->child));   // its own members went with it, one level deeper
    EXPECT_EQ(peF->child->depth, 2);
    EXPECT_EQ(IFind(peF->child, "local"), 0);
    ExpectNoTags(tgl.p);
}

TEST_F(GroupTest, ChildListsAreGroupedAndAListWithoutGroupsIsUnchanged)
{
    TglOwner tgl(TglNew(nullptr));
    ASSERT_NE(tgl.p, nullptr);
    int iCls = AddAt(tgl.p, "Cls", 0, 40, 0);
    // The top list has no groups here, so the call on it must still go down to this one. pchild is
    // read again after the grouping, which means the list must be rearranged in place.
    Tgl* pchild = TglChildList(tgl.p, iCls);
    ASSERT_NE(pchild, nullptr);
    ASSERT_TRUE(TglAddQualified(pchild, ttFunction, "Inner.a", 2, 0, 4, 0, 2, 0));
    ASSERT_TRUE(TglAddQualified(pchild, ttFunction, "Inner.b", 5, 0, 9, 0, 5, 0));
    GroupTaggedSymbols(tgl.p);
    ASSERT_EQ(CTgle(pchild), 1);
    EXPECT_EQ(NameOf(pchild, 0), "Inner");
    ASSERT_TRUE(FTglChild(PtgleAt(pchild, 0)->child));
    EXPECT_EQ(CTgle(PtgleAt(pchild, 0)->child), 2);
    ExpectNoTags(tgl.p);

    // Comparing cchg shows that a second call counts no change when there is nothing to gather.
    int cchg = tgl.p->cchg;
    GroupTaggedSymbols(tgl.p);   // nothing tagged any more
    EXPECT_EQ(tgl.p->cchg, cchg);
    // Neither call has a result to check; they only have to return for a null list and for the
    // ptglNoLocals marker.
    GroupTaggedSymbols(nullptr);
    GroupTaggedSymbols(ptglNoLocals);
}

TEST_F(GroupTest, UnusableGroupNamesAndTagsLeaveTheMembersInPlace)
{
    TglOwner tgl(TglNew(nullptr));
    ASSERT_NE(tgl.p, nullptr);
    // The names and tags are written directly, so that members can point at names of the test's
    // choosing and even past the end of the list.
    tgl.p->stl = HstlNew(5);
    ASSERT_NE(tgl.p->stl, nullptr);
    std::string longName(120, 'L');
    for (const char* sz : {"", ".", longName.c_str()})
        ASSERT_TRUE(FAppendSzInStl(tgl.p->stl, sz, ttClass));
    const char* rgsz[] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6"};
    // k / 2 gives the tags 0, 0, 1, 1, 2, 2 for m0 to m5, while m6 gets 9 with only three names in
    // the list.
    for (int k = 0; k < 7; ++k) {
        int i = AddAt(tgl.p, rgsz[k], 10 * k, 10 * k + 3, 0);
        ASSERT_GE(i, 0);
        // Two members each of the empty name, ".", the long name; one tag past the names.
        PtgleAt(tgl.p, i)->istr = (uint16_t)(k < 6 ? k / 2 : 9);
    }
    GroupTaggedSymbols(tgl.p);
    // Members that stay where they are lose their tags too.
    ExpectNoTags(tgl.p);
    ASSERT_EQ(CTgle(tgl.p), 6);   // m0, m1, m2, m3, m6 and the long name's group
    // The long name is cut to cchTgleNameMax characters rather than refused, so its group is
    // looked up by the cut name.
    int iG = IFind(tgl.p, longName.substr(0, cchTgleNameMax));
    ASSERT_GE(iG, 0);
    ASSERT_TRUE(FTglChild(PtgleAt(tgl.p, iG)->child));
    EXPECT_EQ(CTgle(PtgleAt(tgl.p, iG)->child), 2);
    for (const char* sz : {"m0", "m1", "m2", "m3", "m6"})
        EXPECT_GE(IFind(tgl.p, sz), 0) << sz;
}

// The plain model: where each entry should end up, by the name of the entry that owns its list
// ("" at the top; a group's synthetic owner is "<group>@first-last").
struct Model {
    std::map<std::string, std::string> ownerOf;
};

// One entry as plain data. The group index refers to the list the entry is in, whereas the groups
// field names those of its children.
struct Spec {
    std::string name;
    int32_t lnFirst, lnLast, ichLast;
    int group;                  // -1 none
    std::vector<Spec> children;
    std::vector<std::pair<std::string, int>> groups;   // of the child list
};

// Returns void because the ASSERT macros need it; a failed one leaves only the current call, not
// the callers above it.
void Build(Tgl* ptgl, const std::vector<Spec>& specs, const std::vector<std::pair<std::string, int>>& groups)
{
    if (!groups.empty()) {
        ptgl->stl = HstlNew(5);
        ASSERT_NE(ptgl->stl, nullptr);
        for (const auto& [name, tt] : groups)
            ASSERT_TRUE(FAppendSzInStl(ptgl->stl, name.c_str(), tt));
    }
    for (const Spec& s : specs) {
        int i = AddAt(ptgl, s.name.c_str(), s.lnFirst, s.lnLast, s.ichLast);
        ASSERT_GE(i, 0);
        // The tag and the children are set before the next sibling is added, because an insert may
        // move rows and make i stale.
        PtgleAt(ptgl, i)->istr = s.group < 0 ? 0xFFFF : (uint16_t)s.group;
        if (!s.children.empty() || !s.groups.empty()) {
            Tgl* pchild = TglChildList(ptgl, i);
            ASSERT_NE(pchild, nullptr);
            Build(pchild, s.children, s.groups);
        }
    }
}

// Works from the Specs alone and never looks at a Tgl. Groups are handled first, and the later
// loop gives the list's own owner only to names that have none yet.
void Expect(const std::vector<Spec>& specs, const std::vector<std::pair<std::string, int>>& groups,
            const std::string& owner, Model* pmodel)
{
    for (int g = 0; g < (int)groups.size(); ++g) {
        // Start values that any member replaces: lines are never negative, so lnLast stays -1 only
        // for a group without members.
        int32_t lnFirst = INT32_MAX, lnLast = -1;
        for (const Spec& s : specs)
            if (s.group == g) {
                lnFirst = std::min(lnFirst, s.lnFirst);
                lnLast = std::max(lnLast, s.lnLast);
            }
        if (lnLast < 0)   // no member; a group on one line is gathered like any other
            continue;
        std::string key = groups[g].first + "@" + std::to_string(lnFirst) + "-" + std::to_string(lnLast);
        pmodel->ownerOf[key] = owner;
        for (const Spec& s : specs)
            if (s.group == g)
                pmodel->ownerOf[s.name] = key;
    }
    for (const Spec& s : specs) {
        if (!pmodel->ownerOf.count(s.name))
            pmodel->ownerOf[s.name] = owner;
        // Children belong to their entry by name, whether or not that entry itself moved into a
        // group.
        Expect(s.children, s.groups, s.name, pmodel);
    }
}

void Collect(const Tgl* ptgl, const std::string& owner, Model* pactual, int* pcEntries)
{
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        std::string name = NameOf(ptgl, i);
        // Hidden entries are the synthetic ones; they get the same key as in Expect, so that the
        // two maps can be compared directly.
        if (pe->flags & fTgleHidden)
            name += "@" + std::to_string(pe->lnFirst) + "-" + std::to_string(pe->lnLast);
        // Checked before the assignment, which would silently overwrite the first owner of a name
        // found twice.
        EXPECT_FALSE(pactual->ownerOf.count(name)) << name << " twice";
        pactual->ownerOf[name] = owner;
        ++*pcEntries;
        if (FTglChild(pe->child)) {
            // Grouping pushes whole subtrees down, so the depth must be right at each level and
            // not just for the entry that moved.
            EXPECT_EQ(pe->child->depth, ptgl->depth + 1) << name;
            Collect(pe->child, name, pactual, pcEntries);
        }
    }
}

Spec RandomSpec(std::mt19937& rng, int* pnext, int depth, int cGroups)
{
    Spec s;
    // The counter is shared by the whole tree, which makes each name unique, as a map from name to
    // owner needs.
    s.name = "e" + std::to_string((*pnext)++);
    s.lnFirst = (int32_t)(rng() % 200);
    s.lnLast = s.lnFirst + (int32_t)(rng() % 3);   // one-line entries are common
    s.ichLast = (int32_t)(rng() % 2) * 4;
    // About two in three entries are tagged. Testing cGroups first also keeps the modulo from
    // dividing by zero.
    s.group = cGroups > 0 && rng() % 3 ? (int)(rng() % cGroups) : -1;
    // Entries at depths 0 and 1 may have children, so a tree has at most three levels before
    // grouping.
    if (depth < 2 && rng() % 4 == 0) {
        int cChildGroups = (int)(rng() % 3);
        for (int g = 0; g < cChildGroups; ++g)
            s.groups.push_back({"C" + std::to_string(g), (int)(rng() % 60)});
        int n = 1 + (int)(rng() % 5);
        for (int k = 0; k < n; ++k)
            s.children.push_back(RandomSpec(rng, pnext, depth + 1, cChildGroups));
    }
    return s;
}

TEST_F(GroupTest, RandomTreesMatchThePlainModelAndFailuresLoseNothing)
{
    TempDir dir;
    std::string path = dir / "block.bin";
    // The fixed seed makes each run test the same trees, so a reported round can be repeated.
    std::mt19937 rng(26);
    for (int round = 0; round < 150; ++round) {
        int next = 0;
        std::vector<std::pair<std::string, int>> groups;
        int cGroups = (int)(rng() % 4);
        for (int g = 0; g < cGroups; ++g)
            groups.push_back({(rng() % 2 ? "N.G" : "G") + std::to_string(g), (int)(rng() % 60)});
        std::vector<Spec> specs;
        int n = (int)(rng() % 12);
        for (int k = 0; k < n; ++k)
            specs.push_back(RandomSpec(rng, &next, 0, cGroups));
        Model model;
        Expect(specs, groups, "", &model);
        // Keeps the real entries only: a synthetic one may be absent when its allocation failed,
        // but these must survive.
        std::set<std::string> names;
        for (const auto& [name, owner] : model.ownerOf)
            if (name.find('@') == std::string::npos)
                names.insert(name);

        // Every tenth round again with each allocation from the n-th on failing.
        for (int nFail = -1; nFail < (round % 10 == 0 ? 80 : 0); ++nFail) {
            // A fresh tree for each run, as grouping changes it. nFail is -1 for the run without
            // failures; every tenth round goes on from 0 to 79, 81 runs in all.
            TglOwner tgl(TglNew(nullptr));
            ASSERT_NE(tgl.p, nullptr);
            Build(tgl.p, specs, groups);
            // Set after Build, so that the failures hit the grouping and not the making of the
            // tree.
            if (nFail >= 0)
                SetHeapFailCountdown(nFail, 1000000);
            GroupTaggedSymbols(tgl.p);
            // Failures must be off before the checks below, which allocate too.
            SetHeapFailCountdown(0, 0);
            ErcClear();
            FHeapReserve();
            Model actual;
            int cEntries = 0;
            Collect(tgl.p, "", &actual, &cEntries);
            ExpectNoTags(tgl.p);
            for (const std::string& name : names)   // no entry is ever lost
                EXPECT_TRUE(actual.ownerOf.count(name)) << "round " << round << " fail " << nFail << ": " << name;
            // Under failures some groups may not form, so the exact owners are compared only on
            // the run without them.
            if (nFail < 0) {
                EXPECT_EQ(actual.ownerOf, model.ownerOf) << "round " << round;
                // The grouped tree keeps the stored form: it saves and reads back the same.
                Fn fn = OpenFnRW(path.c_str(), true);
                ASSERT_GE(fn, 0);
                // The rounds share one path, and the rest of a longer earlier tree must not stay
                // behind the new one.
                TruncateFn(fn);
                EXPECT_TRUE(TglSave(tgl.p, fn));
                SeekFn(fn, 0);
                TglOwner back(TglLoad(fn, nullptr));
                // Closed before the assertion, which would otherwise leave the function with the
                // file still open.
                CloseFn(fn);
                ASSERT_NE(back.p, nullptr) << "round " << round;
                EXPECT_TRUE(FTglEqual(tgl.p, back.p)) << "round " << round;
            }
        }
    }
}

}  // namespace
