// parsecache_test.cpp: parse cache files: the header and blocks, the staleness rules, names that
// flatten alike, and damaged files.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docload.h"
#include "doc/doclang.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "lang/parsecache.h"
#include "projfixture.h"
#include "project/project.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

// Writes parse caches for a small project, damages them or changes what they depend on, and checks
// whether reading still accepts them. The ParseCache fixture installs a condition source backed by
// these 32 bytes, so a test changes a condition by flipping one of them. PdocParsed builds a
// document with a known list and lexer state, FWriteParseCache saves them, and ExpectReloads drops
// both and requires them back from the file. Marks live in the project's file index and must be
// cleared before a read whose marking is checked.
uint8_t rgbSnapshot[32];
// Goes up with each begin and down with each end, so TearDown can tell from a value other than 0
// that some path forgot to end.
int cBegun;

bool BeginConds(int32_t) { ++cBegun; return true; }
void SnapshotConds(uint8_t rgb[32]) { memcpy(rgb, rgbSnapshot, 32); }
void EndConds() { --cBegun; }

uint32_t U32(const std::string& s, size_t off)
{
    // Copied as bytes, so the offset need not be aligned. The caller makes sure that off + 4 lies
    // inside the string.
    uint32_t n;
    memcpy(&n, s.data() + off, 4);
    return n;
}

class ParseCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Filled anew for each test, because some tests flip a byte and leave it that way.
        memset(rgbSnapshot, 0x5A, sizeof rgbSnapshot);
        cBegun = 0;
        // Static, so the address handed over stays valid after SetUp returns.
        static const CondSnapshotSource src = {BeginConds, SnapshotConds, EndConds};
        SetCondSnapshotSource(&src);
        ::CreateDirectoryW(WszFromUtf8(dir / "cache").c_str(), nullptr);
        ::CreateDirectoryW(WszFromUtf8(dir / "sub").c_str(), nullptr);
        // Two different files whose cache names come out the same, since the backslash of the
        // first becomes an underscore.
        files = {dir / "sub\\x.c", dir / "sub_x.c"};
        proj = std::make_unique<TestProject>(dir.Path(), dir.Path(), 0);
        ASSERT_TRUE(proj->FOk());
        // The cache folder as the project made it.
        snprintf(proj->P()->szParseCacheDir, 256, "%s", (dir / "cache").c_str());
        for (const std::string& f : files)
            ASSERT_GE(proj->Add(f), 0);
        // Runs after both files are added, so a mark seen later comes from the test and not from
        // the setup.
        for (size_t i = 0; i < files.size(); ++i)
            ClearMarks(i);
    }
    void TearDown() override
    {
        EXPECT_EQ(cBegun, 0) << "conditions left active";
        // DocFree takes the document off the list, which ends the loop. The documents belong to
        // the project and go before it.
        while (pdocFirst)
            DocFree(pdocFirst, false);
        proj.reset();
        SetCondSnapshotSource(nullptr);
        ErcClear();
    }
    // A C document of the project with two symbols and a lexer-state cache.
    Doc* PdocParsed(const std::string& path)
    {
        EXPECT_TRUE(FWriteWholeFile(path, "int a;\r\nint b;\r\nint c;\r\n"));
        Doc* pdoc = PdocOpen(path.c_str(), 0, false);
        EXPECT_TRUE(pdoc);
        if (!pdoc)
            return nullptr;
        DocSetLang(pdoc, 1);
        DocSetDlex(pdoc, PdlexNew(pdoc, pdoc->lang), false);
        DlexSetLineState(pdoc->dlex, 1, 0x30);
        pdoc->dlex->lnValidFrom = 0;
        pdoc->dlex->lnValidLim = 3;
        pdoc->tgl = TglNew(pdoc);
        // The list is made by hand and names two of the three variables, so finding two entries
        // later points to the cache and not to a fresh parse.
        TglAddSymbol(pdoc->tgl, 5, "a", 0, 0, 4, 0, 5, 0, 4, false);
        TglAddSymbol(pdoc->tgl, 5, "b", 0, 1, 4, 1, 5, 1, 4, false);
        TglSetState(pdoc->tgl, 2);
        return pdoc;
    }
    std::string CachePath(Doc* pdoc)
    {
        char sz[256];
        EXPECT_TRUE(FGetParseCachePath(pdoc, sz));
        return sz;
    }
    // The cache is used: the list and the lexer states come back from it.
    void ExpectReloads(Doc* pdoc)
    {
        // Both the list and the lexer states are dropped first; otherwise the checks below could
        // pass on the old ones.
        FreeTgl(pdoc->tgl);
        pdoc->tgl = nullptr;
        DocSetDlex(pdoc, PdlexNew(pdoc, pdoc->lang), false);
        ASSERT_TRUE(FReadParseCache(pdoc));
        ASSERT_TRUE(pdoc->tgl);
        EXPECT_EQ(CTgle(pdoc->tgl), 2);
        EXPECT_EQ(PtgleAt(pdoc->tgl, 1)->lnFirst, 1);
        ASSERT_TRUE(pdoc->dlex);
        EXPECT_EQ(DlexLineState(pdoc->dlex, 1), 0x30);
    }
    // The index word of files[i] and its marks (the bits above the record number).
    uint32_t& Word(size_t i)
    {
        int32_t pos = -1;
        EXPECT_TRUE(FFindFilePos(0, files[i].c_str(), &pos)) << files[i];
        // Returns a reference so that callers can change the marks in place. A failed lookup falls
        // back to entry 0, because EXPECT does not stop the test and a negative index would go out
        // of bounds.
        return RgwFileIndex(proj->P())[pos < 0 ? 0 : pos];
    }
    uint32_t Grf(size_t i) { return Word(i) & ~rnFileMask; }
    void ClearMarks(size_t i) { Word(i) &= rnFileMask; }
    bool FMarked() const { return (proj->P()->flags & fprojDirty) != 0; }
    TempDir dir;
    std::vector<std::string> files;
    std::unique_ptr<TestProject> proj;
};

TEST_F(ParseCache, TheHeaderAndBlocksReloadTheListAndTheLexerStates)
{
    Doc* pdoc = PdocParsed(files[0]);
    ASSERT_TRUE(FWriteParseCache(pdoc));
    std::string cache = CachePath(pdoc);
    EXPECT_EQ(cache, dir / "cache\\sub_x.c.corsc");
    std::string bytes;
    ASSERT_TRUE(FReadWholeFile(cache, &bytes));
    // The header fields below are read at fixed offsets, so the size has to be checked first.
    ASSERT_GT(bytes.size(), 512u);
    EXPECT_EQ(U32(bytes, 0), 1584u);
    EXPECT_EQ(U32(bytes, 4), 0x04000071u);
    EXPECT_EQ(U32(bytes, 8), 0x04000029u);
    EXPECT_EQ(U32(bytes, 12), 512u);
    EXPECT_GT(U32(bytes, 16), 512u);
    // The condition bytes fill 20 to 51 and the language's token signature 56 to 87. The full path
    // starts at 88 and is read up to its terminator.
    EXPECT_EQ(memcmp(bytes.data() + 20, rgbSnapshot, 32), 0);
    EXPECT_EQ(U32(bytes, 52), 1u);
    EXPECT_EQ(memcmp(bytes.data() + 56, pdoc->lang->rgTokSig, 32), 0);
    EXPECT_EQ(std::string(bytes.data() + 88), files[0]);
    ExpectReloads(pdoc);
    EXPECT_EQ(Grf(0), 0u);
}

// A changed condition, token-macro signature or an old writer make the cache stale and mark the
// file; another magic number is ignored without marking anything.
TEST_F(ParseCache, StaleCachesMarkTheFileAndForeignFilesDoNot)
{
    struct Case {
        const char* what;
        int kind;   // 0 condition, 1 signature, 2 writer 4.0.42, 3 magic
        bool fMarks;
    } cases[] = {{"condition", 0, true}, {"signature", 1, true}, {"old writer", 2, true}, {"magic", 3, false}};
    for (const Case& c : cases) {
        Doc* pdoc = PdocParsed(files[0]);
        ASSERT_TRUE(FWriteParseCache(pdoc)) << c.what;
        std::string cache = CachePath(pdoc);
        // The signature belongs to the shared language entry, so it is saved here and put back at
        // the end of each case.
        uint32_t sigOld = pdoc->lang->rgTokSig[0];
        if (c.kind == 0)
            rgbSnapshot[3] ^= 1;
        if (c.kind == 1)
            pdoc->lang->rgTokSig[0] ^= 0x100;
        if (c.kind >= 2) {
            std::string bytes;
            ASSERT_TRUE(FReadWholeFile(cache, &bytes));
            // Kind 2 replaces the number at offset 4 and kind 3 the one at offset 0, where 1585 is
            // one more than the 1584 a good file starts with.
            uint32_t n = c.kind == 2 ? 0x0400002A : 1585;
            memcpy(&bytes[c.kind == 2 ? 4 : 0], &n, 4);
            ASSERT_TRUE(FWriteWholeFile(cache, bytes));
        }
        // Cleared after the write and right before the read, so whatever is set afterwards was set
        // by the read.
        ClearMarks(0);
        proj->P()->flags &= ~fprojDirty;
        EXPECT_FALSE(FReadParseCache(pdoc)) << c.what;
        EXPECT_EQ((Grf(0) & 0x4000000) != 0, c.fMarks) << c.what;
        EXPECT_EQ(FMarked(), c.fMarks) << c.what;
        rgbSnapshot[3] = 0x5A;
        pdoc->lang->rgTokSig[0] = sigOld;
        DocFree(pdoc, false);
    }
    // A project held by an operation is not marked.
    Doc* pdoc = PdocParsed(files[0]);
    ASSERT_TRUE(FWriteParseCache(pdoc));
    rgbSnapshot[0] ^= 1;
    ClearMarks(0);
    // While the project is held the stale cache is still refused, but the index word must stay
    // untouched.
    proj->P()->cHold = 1;
    EXPECT_FALSE(FReadParseCache(pdoc));
    EXPECT_EQ(Grf(0), 0u);
    proj->P()->cHold = 0;
}

TEST_F(ParseCache, NamesThatFlattenAlikeNeverShareACache)
{
    Doc* pdoc1 = PdocParsed(files[0]);
    Doc* pdoc2 = PdocParsed(files[1]);
    // The clash has to be real, or the refusal below would prove nothing.
    ASSERT_EQ(CachePath(pdoc1), CachePath(pdoc2));
    ASSERT_TRUE(FWriteParseCache(pdoc1));
    FreeTgl(pdoc2->tgl);
    pdoc2->tgl = nullptr;
    EXPECT_FALSE(FReadParseCache(pdoc2));
    EXPECT_FALSE(pdoc2->tgl);
    // Being refused for the second file must not harm the cache: the first one can still use it.
    ExpectReloads(pdoc1);
}

TEST_F(ParseCache, UserLanguagesAndUncachedLanguagesGetNoFile)
{
    Doc* pdoc = PdocParsed(files[0]);
    DocSetLang(pdoc, 15);   // Makefile: not cached
    // For such a language a write succeeds without making a file, and a read succeeds with nothing
    // to load.
    EXPECT_TRUE(FWriteParseCache(pdoc));
    EXPECT_FALSE(FFileExists(CachePath(pdoc)));
    EXPECT_TRUE(FReadParseCache(pdoc)) << "nothing to read";
    SetCondSnapshotSource(nullptr);
    DocSetLang(pdoc, 1);
    EXPECT_FALSE(FWriteParseCache(pdoc)) << "no condition layer, no cache";
    EXPECT_FALSE(FFileExists(CachePath(pdoc)));
}

// Every truncation and random byte changes are refused, and never crash the reader.
TEST_F(ParseCache, TruncatedAndMutatedCachesAreRefused)
{
    Doc* pdoc = PdocParsed(files[0]);
    ASSERT_TRUE(FWriteParseCache(pdoc));
    std::string cache = CachePath(pdoc);
    std::string good;
    ASSERT_TRUE(FReadWholeFile(cache, &good));
    // Steps by 37 bytes up to 592, then from 629 on by 5, so the blocks behind the header are cut
    // more finely than the header itself.
    for (size_t cb = 0; cb < good.size(); cb += cb < 600 ? 37 : 5) {
        ASSERT_TRUE(FWriteWholeFile(cache, good.substr(0, cb)));
        EXPECT_FALSE(FReadParseCache(pdoc)) << "truncated to " << cb;
    }
    std::mt19937 rng(27);
    for (int i = 0; i < 150; ++i) {
        std::string bad = good;
        size_t off = rng() % bad.size();
        // The mask is never 0, so each round really differs from the good file in one byte,
        // anywhere from the header to the end.
        bad[off] = static_cast<char>(bad[off] ^ (1 + rng() % 255));
        ASSERT_TRUE(FWriteWholeFile(cache, bad));
        EXPECT_FALSE(FReadParseCache(pdoc)) << "byte " << off;
    }
    ErcClear();
    // With the good bytes back the cache loads again, which shows that the refusals came from the
    // contents and not from some lasting state.
    ASSERT_TRUE(FWriteWholeFile(cache, good));
    ExpectReloads(pdoc);
}

// An allocation failure at any step of writing leaves either a cache that reloads or none, and
// at any step of reading keeps the document's own list and lexer states.
TEST_F(ParseCache, AnAllocationFailureAnywhereLeavesAWholeCacheOrNone)
{
    Doc* pdoc = PdocParsed(files[0]);
    std::string cache = CachePath(pdoc);
    for (int n = 0; n < 40; ++n) {
        // Removes the result of the round before, so a file found after a failure can only come
        // from this attempt.
        FDeleteFile(cache.c_str());
        // Each round moves the failure one allocation further on. Late rounds may not reach it at
        // all, and then the write simply succeeds.
        SetHeapFailCountdown(n, 1);
        bool fWritten = FWriteParseCache(pdoc);
        // Switched off before the checks, which allocate memory themselves.
        SetHeapFailCountdown(0, 0);
        ErcClear();
        if (fWritten) {
            ExpectReloads(pdoc);
        } else {
            EXPECT_FALSE(FFileExists(cache)) << n;
        }
    }
    ASSERT_TRUE(FWriteParseCache(pdoc));
    for (int n = 0; n < 40; ++n) {
        Tgl* ptglOwn = pdoc->tgl;
        SetHeapFailCountdown(n, 1);
        bool fUsed = FReadParseCache(pdoc);
        SetHeapFailCountdown(0, 0);
        ErcClear();
        ASSERT_TRUE(pdoc->tgl) << n;
        EXPECT_EQ(CTgle(pdoc->tgl), 2) << n;
        ASSERT_TRUE(pdoc->dlex) << n;
        EXPECT_EQ(DlexLineState(pdoc->dlex, 1), 0x30) << n;
        if (!fUsed) {
            // A refused read must leave the very same list in place, not an equal copy; only a
            // read that succeeds may replace it.
            EXPECT_EQ(pdoc->tgl, ptglOwn) << n;
        }
    }
}

}  // namespace
