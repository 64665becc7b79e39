// tglsave_test.cpp: the stored block: its header, round trips to the same bytes, refused
// headers, truncated and mutated blocks and allocation failures while loading.
#include <gtest/gtest.h>
#include "symbols/sad.h"
#include "symbols/srl.h"
#include "symbols/tag.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/xmldoc.h"
#include "doc/docedit.h"
#include "testutil.h"
#include <cstring>
#include <random>
#include <string>

namespace {

// Saves symbol lists to a scratch file and loads them back, checking that the result is equal,
// that damaged blocks are refused without leaks, and that a list's links hold through random
// edits. Tests build a list, turn it into a string of bytes through the file wrapper, often change
// those bytes, and load them again. Leaks show up by comparing heap block counts, so a loaded list
// must be freed before the next count. This holder frees its list even when a fatal assertion
// makes a test return early.
struct TglPtr {
    Tgl* p;
    explicit TglPtr(Tgl* ptgl) : p(ptgl) {}
    ~TglPtr() { FreeTgl(p); }
};

// A nested list with a string table, a heap block, relation lists and a no-locals marker.
Tgl* PtglFixture()
{
    Tgl* ptgl = TglNew(nullptr);
    TglAddSymbol(ptgl, ttNamespace, "ns", 0, 0, 0, 40, 0, 0, 10, true);
    TglAddQualified(ptgl, ttFunction, "Out.of.line", 41, 0, 45, 0, 41, 3);
    TglAddSymbol(ptgl, ttFunction, "noBody", 0, 46, 0, 47, 0, 46, 0, true);
    int i;
    // Indexes are looked up by name after the insertions, because the list is kept in order and a
    // new entry can move the ones already there.
    FTglFindName(ptgl, "noBody", 0, &i);
    PtgleAt(ptgl, i)->child = ptglNoLocals;
    FTglFindName(ptgl, "ns", 0, &i);
    TglAddInChild(ptgl, i, ttClass, "Cls", 1, 0, 20, 0, 1, 6, false);
    Tgl* pns = PtgleAt(ptgl, i)->child;
    TglAddInChild(pns, 0, ttMemberFunction, "m", 2, 0, 5, 0, 2, 9, false);
    TglAddInChild(pns, 0, ttImportedPackage, "imp", 6, 0, 6, 0, 6, 0, true);
    Tgl* pcls = PtgleAt(pns, 0)->child;
    SadInfo* pinfo = (SadInfo*)PvAlloc(sizeof(SadInfo));
    ClearSadInfo(pinfo);
    SadSetQualName(&pinfo->sad, "Other.Container", 0);
    pinfo->lnFirst = 77;
    PtgleAt(pcls, 0)->pinfo = pinfo;
    Srl* psrl = SrlNew();
    SadInfo rel;
    ClearSadInfo(&rel);
    SadSetSingle(&rel.sad, "callee", 0);
    rel.lnFirst = 3;
    PsrleAppend(psrl, &rel, 0, 1);
    Srl* pchild = SrlNew();   // a list of its own: it starts at level 0
    PsrleAppend(pchild, &rel, 0, 1);
    PsrleAt(psrl, 0)->srlChild = pchild;
    PtgleAt(pcls, 0)->srl = psrl;
    TglBaseImports(pcls, false);   // cached in the list
    // Set by hand, as no parse has run; the round trip test checks that the state comes back with
    // the list.
    ptgl->state = tglParsed;
    return ptgl;
}

class TglFile {
public:
    TglFile() : path_(dir_ / "block.bin"), fn_(OpenFnRW(path_.c_str(), true)) {}
    ~TglFile() { CloseFn(fn_); }
    Fn fn() const { return fn_; }
    std::string Save(const Tgl* ptgl)
    {
        // One file serves saves of different lengths; without this a short block would keep the
        // tail of a longer one before it.
        TruncateFn(fn_);
        EXPECT_TRUE(TglSave(ptgl, fn_));
        return Contents();
    }
    std::string Contents()
    {
        std::string s(CbOfFn(fn_), '\0');
        SeekFn(fn_, 0);
        EXPECT_TRUE(s.empty() || FReadFn(fn_, s.data(), (uint32_t)s.size()));
        return s;
    }
    // Null means the block was refused. Otherwise the caller owns the list and must pass it to
    // FreeTgl.
    Tgl* Load(const std::string& bytes)
    {
        TruncateFn(fn_);
        if (!bytes.empty())
            FWriteFn(fn_, bytes.data(), (uint32_t)bytes.size());
        // The write leaves the position at the end of the block, and the load reads from the
        // current position.
        SeekFn(fn_, 0);
        return TglLoad(fn_, nullptr);
    }

private:
    // The order of these three matters: the path is built from the directory and the file is
    // opened from the path. The destructor closes the file before the directory object goes.
    TempDir dir_;
    std::string path_;
    Fn fn_;
};

uint32_t WordAt(const std::string& s, size_t off)
{
    // Copied bytewise because the offset need not be aligned. The caller makes sure that four
    // bytes are there.
    uint32_t v;
    memcpy(&v, s.data() + off, 4);
    return v;
}

TEST(TglSave, HeaderRoundTripAndSameBytes)
{
    TglPtr tgl(PtglFixture());
    TglFile f;
    std::string bytes = f.Save(tgl.p);
    ASSERT_GT(bytes.size(), 20u);
    EXPECT_EQ(WordAt(bytes, 0), VerProgram);
    EXPECT_EQ(WordAt(bytes, 4), 0x4000019u);
    EXPECT_EQ(WordAt(bytes, 8), 20u);
    EXPECT_EQ(WordAt(bytes, 12), 148u);
    EXPECT_EQ(WordAt(bytes, 16), 156u);
    EXPECT_EQ(WordAt(bytes, 20), (uint32_t)CTgle(tgl.p));   // the list header's count
    TglPtr back(f.Load(bytes));
    ASSERT_NE(back.p, nullptr);
    EXPECT_TRUE(FTglEqual(tgl.p, back.p));
    EXPECT_EQ(back.p->state, tglParsed);
    int i;
    ASSERT_TRUE(FTglFindName(back.p, "noBody", 0, &i));
    // The marker is a special pointer value and not a list, so the load must restore that very
    // value.
    EXPECT_EQ(PtgleAt(back.p, i)->child, ptglNoLocals);
    ASSERT_TRUE(FTglFindName(back.p, "line", 0, &i));
    ASSERT_NE(back.p->stl, nullptr);
    EXPECT_LT(PtgleAt(back.p, i)->istr, back.p->stl->count);
    FTglFindName(back.p, "ns", 0, &i);
    Tgl* pcls = PtgleAt(PtgleAt(back.p, i)->child, 0)->child;
    ASSERT_TRUE(FTglChild(pcls));
    // The top list has depth 0, the list inside ns 1, and the list inside Cls 2. Cls is the only
    // entry of its list, so the parent index is 0.
    EXPECT_EQ(pcls->depth, 2);
    EXPECT_EQ(ItgleParent(pcls), 0);
    ASSERT_NE(PtgleAt(pcls, 0)->pinfo, nullptr);
    EXPECT_EQ(((SadInfo*)PtgleAt(pcls, 0)->pinfo)->lnFirst, 77);
    ASSERT_NE(PtgleAt(pcls, 0)->srl, nullptr);
    EXPECT_EQ(CSrle(PsrleAt(PtgleAt(pcls, 0)->srl, 0)->srlChild), 1);
    ASSERT_NE(pcls->srlBases, nullptr);
    EXPECT_EQ(CSrle(pcls->srlBases), 1);
    // Both lists are alive here at different addresses, so a pointer written into the block would
    // make the bytes differ.
    EXPECT_EQ(f.Save(back.p), bytes);
}

TEST(TglSave, RefusedHeaders)
{
    TglPtr tgl(PtglFixture());
    TglFile f;
    std::string bytes = f.Save(tgl.p);
    // Each case is an offset and the word put there; the rest of the block stays valid, so that
    // one word must cause the refusal. The word at 8, for instance, goes from 20 to 24.
    struct { size_t off; uint32_t v; } cases[] = {
        {0, VerProgram + 1}, {8, 24}, {12, 144}, {16, 160}, {20 + 8, 8}, {20 + 44, 1},
    };
    for (auto& c : cases) {
        std::string b = bytes;
        memcpy(b.data() + c.off, &c.v, 4);
        int cBlocks = CHeapBlocks();
        EXPECT_EQ(f.Load(b), nullptr) << c.off;
        EXPECT_EQ(CHeapBlocks(), cBlocks);
        ErcClear();
    }
    // With the first word set to 0x4000019, the value the header also keeps at offset 4, the block
    // must load, while VerProgram + 1 is refused above.
    std::string older = bytes;
    uint32_t verOld = 0x4000019;
    memcpy(older.data(), &verOld, 4);
    TglPtr back(f.Load(older));
    EXPECT_NE(back.p, nullptr);
}

// A loaded list must survive the operations callers run on it.
void Exercise(Tgl* ptgl, Fn fnScratch)
{
    for (int ln = 0; ln < 50; ln += 7)
        TglEntryAtLine(ptgl, ln);
    TglNearest(ptgl, 10, 0, &ttmAll, nullptr, nullptr);
    // Copied before the edits and freed after them, so memory still shared with the original would
    // upset the frees or the caller's block count.
    Tgl* pcopy = TglCopy(ptgl, nullptr);
    TglShiftLines(ptgl, 3, -2, 0);
    TglOnEdit(ptgl, 1, 0, 5);
    TruncateFn(fnScratch);
    TglSave(ptgl, fnScratch);
    FreeTgl(pcopy);
}

TEST(TglSave, TruncatedAndMutatedBlocks)
{
    TglPtr tgl(PtglFixture());
    TglFile f, scratch;
    std::string bytes = f.Save(tgl.p);
    int cBlocks = CHeapBlocks();
    // Covers every proper prefix, from the empty file to one byte short of the whole block.
    for (size_t cb = 0; cb < bytes.size(); ++cb) {
        ASSERT_EQ(f.Load(bytes.substr(0, cb)), nullptr) << cb;
        ASSERT_EQ(CHeapBlocks(), cBlocks) << cb;
    }
    int cLoaded = 0, cRefused = 0;
    std::mt19937 rng(7);
    for (size_t off = 0; off < bytes.size(); ++off) {
        // The first value flips all bits, the second adds one and wraps 0xFF to 0, and the random
        // one may equal the old byte. A byte 0x14 becomes 0xEB, then 0x15.
        for (uint8_t v : {uint8_t(bytes[off] ^ 0xFF), uint8_t(bytes[off] + 1), uint8_t(rng())}) {
            std::string b = bytes;
            b[off] = (char)v;
            Tgl* ptgl = f.Load(b);
            if (!ptgl) {
                ++cRefused;
                ASSERT_EQ(CHeapBlocks(), cBlocks) << off;
                continue;
            }
            ++cLoaded;
            // What the reader accepts, the writer writes in a form the reader takes again.
            std::string again = scratch.Save(ptgl);
            Tgl* pagain = scratch.Load(again);
            // The new block is compared with a second save of itself and not with the mutated
            // bytes, which the writer may put differently.
            ASSERT_NE(pagain, nullptr) << off;
            EXPECT_TRUE(FTglEqual(ptgl, pagain)) << off;
            EXPECT_EQ(scratch.Save(pagain), again) << off;
            FreeTgl(pagain);
            // Comes after the comparisons, since it edits the list and overwrites the scratch
            // file.
            Exercise(ptgl, scratch.fn());
            FreeTgl(ptgl);
            ASSERT_EQ(CHeapBlocks(), cBlocks) << off;
        }
    }
    ErcClear();
    // Both outcomes must occur, or one branch of the loop was never tested.
    EXPECT_GT(cRefused, 0);
    EXPECT_GT(cLoaded, 0);
}

// Whole 32-bit words set to extreme values at every offset: counts, offsets and lengths.
TEST(TglSave, ExtremeWordsAtEveryOffset)
{
    TglPtr tgl(PtglFixture());
    TglFile f, scratch;
    std::string bytes = f.Save(tgl.p);
    int cBlocks = CHeapBlocks();
    const uint32_t rgv[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x10000u, 1};
    // Moves one byte at a time, so the word also straddles neighbouring fields. Adding 4 on the
    // left avoids an unsigned subtraction that could wrap.
    for (size_t off = 0; off + 4 <= bytes.size(); ++off) {
        for (uint32_t v : rgv) {
            std::string b = bytes;
            memcpy(b.data() + off, &v, 4);
            Tgl* ptgl = f.Load(b);
            if (ptgl) {
                Exercise(ptgl, scratch.fn());
                FreeTgl(ptgl);
            }
            ASSERT_EQ(CHeapBlocks(), cBlocks) << off << " " << v;
        }
    }
    ErcClear();
}

class TglLoadAllocTest : public HeapStateTest {};

TEST_F(TglLoadAllocTest, EveryAllocationFailing)
{
    TglPtr tgl(PtglFixture());
    TglFile f;
    std::string bytes = f.Save(tgl.p);
    int cBlocks = CHeapBlocks();
    int cOk = 0;
    // Each round lets the failure come later. Three successful loads end the loop early; 200
    // rounds is the upper bound.
    for (int n = 0; n < 200 && cOk < 3; ++n) {
        // The file is filled before the countdown is set, so the failures fall on the load itself.
        TruncateFn(f.fn());
        FWriteFn(f.fn(), bytes.data(), (uint32_t)bytes.size());
        SeekFn(f.fn(), 0);
        SetHeapFailCountdown(n, 2);
        Tgl* ptgl = TglLoad(f.fn(), nullptr);
        // Switched off before the comparison and the frees, which must run on a working heap.
        SetHeapFailCountdown(0, 0);
        // A load that reports success must give the whole list, even if an allocation failed on
        // the way.
        if (ptgl) {
            ++cOk;
            EXPECT_TRUE(FTglEqual(ptgl, tgl.p));
            FreeTgl(ptgl);
        }
        EXPECT_EQ(CHeapBlocks(), cBlocks) << n;
        FHeapReserve();
        ErcClear();
    }
    EXPECT_GT(cOk, 0);
}

TEST(TglSave, DeepNestingRefusedBeforeWriting)
{
    TglPtr tgl(TglNew(nullptr));
    Tgl* p = tgl.p;
    // Each round adds one class and steps into its child list, so the last list lies at depth 102.
    for (int d = 0; d < 102; ++d) {
        ASSERT_TRUE(TglAddSymbol(p, ttClass, "n", 0, 0, 0, 1, 0, 0, 0, true));
        p = TglChildList(p, 0);
        ASSERT_NE(p, nullptr);
    }
    TglFile f;
    TruncateFn(f.fn());
    EXPECT_FALSE(TglSave(tgl.p, f.fn()));
    // An empty file shows that the depth is checked before the first byte is written.
    EXPECT_EQ(CbOfFn(f.fn()), 0u);
    ErcClear();
}

}  // namespace

namespace {

// The list's own links after any operation: children point back, depths follow, indexes lie
// inside their lists, names stay in order.
void CheckLinks(const Tgl* ptgl, int depth, int* pcEntries)
{
    // A fatal assertion leaves only the current call, not the calls above it, so the test must ask
    // HasFatalFailure afterwards.
    ASSERT_EQ(ptgl->depth, depth);
    int c = CTgle(ptgl);
    // With the next check this forces -1 on an empty list, where the count is 0.
    ASSERT_GE(ptgl->iLastAdded, -1);
    ASSERT_LT(ptgl->iLastAdded, c);
    for (int i = 0; i < c; ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        ++*pcEntries;
        ASSERT_GE(pe->iAddedBefore, -1);
        ASSERT_LT(pe->iAddedBefore, c);
        ASSERT_GE(pe->lnFirst, 0);
        ASSERT_GE(pe->cln, 0);
        ASSERT_LE(pe->cchName, 79);
        // 0xFFFF marks an entry without a string in the table; other values must index the table
        // of the entry's own list.
        if (pe->istr != 0xFFFF) {
            ASSERT_NE(ptgl->stl, nullptr);
            ASSERT_LT(pe->istr, ptgl->stl->count);
        }
        if (i > 0) {
            // Equal neighbours are allowed, since a list may hold duplicates.
            ASSERT_LE(CompareTgle(PtgleAt(ptgl, i - 1), pe), 0);
        }
        if (FTglChild(pe->child)) {
            ASSERT_EQ(pe->child->parent, ptgl);
            // The child names its parent entry by id, which stays valid when sorting moves the
            // entry; ItgleParent must turn it back into the current index.
            ASSERT_EQ(pe->child->idParent, pe->id);
            ASSERT_EQ(ItgleParent(pe->child), i);
            CheckLinks(pe->child, depth + 1, pcEntries);
        }
    }
}

// Walks down at most five levels, stopping at an entry without a child list or, one time in three,
// anyway. The result may have children or be empty; the count check keeps the modulo from dividing
// by zero.
Tgl* PtglRandomLeaf(Tgl* ptgl, std::mt19937& rng)
{
    for (int d = 0; d < 5 && CTgle(ptgl) > 0; ++d) {
        Tgle* pe = PtgleAt(ptgl, (int)(rng() % CTgle(ptgl)));
        if (!FTglChild(pe->child) || rng() % 3 == 0)
            break;
        ptgl = pe->child;
    }
    return ptgl;
}

TEST(TglStorm, RandomOperationsKeepTheLinksAndSaveAlike)
{
    std::mt19937 rng(31);
    TglFile f;
    const char* rgsz[] = {"a", "B", "c.d", "e::f", "_g", "h", "i.j.k"};
    for (int run = 0; run < 8; ++run) {
        Tgl* ptgl = TglNew(nullptr);
        ptgl->ilang = run % 2 ? 3 : 7;
        for (int step = 0; step < 250; ++step) {
            Tgl* pl = PtglRandomLeaf(ptgl, rng);
            int c = CTgle(pl);
            // An empty list gives -1, and the cases that need an existing entry skip it.
            int i = c ? (int)(rng() % c) : -1;
            const char* sz = rgsz[rng() % 7];
            int32_t ln = (int32_t)(rng() % 60);
            switch (rng() % 12) {
            case 0: case 1: case 2:
                TglAddSymbol(pl, (int)(rng() % 63), sz, 0, ln, 0, ln + (int32_t)(rng() % 9), 0, ln, 1, rng() % 4 != 0);
                break;
            case 3:
                if (i >= 0)
                    TglAddInChild(pl, i, ttVariable, sz, ln, 0, ln, 3, ln, 0, rng() % 2);
                break;
            case 4: {
                Tgle e;
                InitTgle(&e);
                e.tt = ttNamespace;
                e.lnFirst = e.lnName = ln;
                TglAddPath(pl, &e, sz, nullptr);
                break;
            }
            case 5:
                TglAddQualified(pl, ttFunction, sz, ln, 0, ln + 1, 0, ln, 0);
                break;
            case 6:
                if (i >= 0)
                    TglDeleteEntry(pl, i);
                break;
            case 7:
                if (i >= 0)
                    TglRollBack(pl, i);
                break;
            case 8:
                TglShiftLines(ptgl, (int32_t)(rng() % 60), (int32_t)(rng() % 11) - 5, 0);
                break;
            case 9:
                TglOnEdit(ptgl, rng() % 2 ? kedChange : kedInsert, ln, ln + (int32_t)(rng() % 4));
                break;
            case 10:
                // Moves an entry only from a nested list to the top one, never from the top list
                // to itself.
                if (i >= 0 && pl != ptgl)
                    TglTransferEntry(pl, i, ptgl);
                break;
            case 11:
                TglSort(pl);
                break;
            }
            // The whole tree is checked from the top after each step, because an operation on one
            // list can disturb its parents or children.
            int cEntries = 0;
            CheckLinks(ptgl, 0, &cEntries);
            if (HasFatalFailure())
                break;
            // Saves at steps 0, 25 and so on to 225, ten times a run, as the list grows and
            // changes.
            if (step % 25 == 0) {
                std::string bytes = f.Save(ptgl);
                Tgl* pback = f.Load(bytes);
                ASSERT_NE(pback, nullptr) << "run " << run << " step " << step;
                EXPECT_TRUE(FTglEqual(ptgl, pback));
                EXPECT_EQ(f.Save(pback), bytes);
                FreeTgl(pback);
            }
        }
        // Reached after a failed link check too, so the list is freed before the test returns.
        FreeTgl(ptgl);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
