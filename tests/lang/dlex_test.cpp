// The lexer-state cache: edit rules, the saved form, random edits against a scan from the top.
#include <gtest/gtest.h>
#include "langfixture.h"
#include "display/stylesheet.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "doc/sln.h"
#include "lang/dlex.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/plex.h"
#include "testutil.h"
#include <random>

namespace {

class DlexTest : public LangFixtureTest {
protected:
    DlexTest() : LangFixtureTest("Lexer Fixture") {}
    // The language is bound before the cache is made. A new cache has no valid lines yet;
    // LexStateAt fills them as far as the line asked for. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    DocPtr DocWithCache(const std::vector<std::string>& lines)
    {
        DocPtr pdoc = PdocFromLines(lines);
        BindDoc(pdoc.get(), plang);
        pdoc->dlex = PdlexNew(pdoc.get(), plang);
        EXPECT_NE(pdoc->dlex, nullptr);
        return pdoc;
    }
};

std::vector<std::string> Lines(int n, const char* sz)
{
    return std::vector<std::string>(n, sz);
}

// Runs the change between begin and end as one edit. A step that returns false skips the rest and
// makes the whole result false.
bool FEdit(Doc* pdoc, const std::function<bool()>& fn)
{
    return FDocBeginEdit(pdoc) && fn() && FDocEndEdit(pdoc);
}

// The start state of every line, scanned from the top with a cache of its own.
std::vector<uint16_t> StatesFromTop(Doc* pdoc, Lang* plang)
{
    // The cache under test is taken off the document during the scan and put back afterwards. If
    // it stayed, the expected states would be read from the very cache they are meant to check.
    Dlex* pdlexSaved = pdoc->dlex;
    pdoc->dlex = nullptr;
    std::vector<uint16_t> v;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        v.push_back(LexStateAt(pdoc, ln, 0));
    (void)plang;
    pdoc->dlex = pdlexSaved;
    return v;
}

TEST_F(DlexTest, InsertedLinesCopyThePreviousEntryAndInvalidateFromThere)
{
    DocPtr pdoc = DocWithCache(Lines(30, "a /* b */ c"));
    Dlex* pdlex = pdoc->dlex;
    // Asking for the last line makes the cache fill every line before it, which gives the full
    // valid range checked next.
    LexStateAt(pdoc.get(), 29, 0);
    ASSERT_EQ(pdlex->lnValidFrom, 0);
    ASSERT_EQ(pdlex->lnValidLim, 30);
    DlexSetLineFlags(pdlex, 9, dlfInactive);
    uint32_t entry9 = DlexLineEntry(pdlex, 9);
    ASSERT_TRUE(FEdit(pdoc.get(), [&] { return DocInsertEmptyLines(pdoc.get(), 10, 2); }));
    ASSERT_EQ(CDlexLines(pdlex), 32);
    EXPECT_EQ(DlexLineEntry(pdlex, 10), entry9);
    EXPECT_EQ(DlexLineEntry(pdlex, 11), entry9);
    EXPECT_EQ(pdlex->lnValidFrom, 0);
    EXPECT_EQ(pdlex->lnValidLim, 10);
    EXPECT_FALSE(FDlexStateValid(pdlex, 12));
    EXPECT_TRUE(FDlexStateValid(pdlex, 9));
}

TEST_F(DlexTest, AnEditInsideAParenthesisOpenedFortyLinesAboveResetsTheCache)
{
    // With this switch on, the line state also carries the parenthesis depth, so an edit can
    // affect lines back to the one where the parenthesis opens.
    SetSwParenColoring(true);
    std::vector<std::string> lines = {"f("};
    // The document has 47 lines: the opening one at 0, the filler at 1 to 45 and the closing one
    // at 46.
    for (int i = 0; i < 45; ++i)
        lines.push_back("x");
    lines.push_back(")");
    DocPtr pdoc = DocWithCache(lines);
    Dlex* pdlex = pdoc->dlex;
    LexStateAt(pdoc.get(), 46, 0);
    ASSERT_EQ(ParenDepthOf(DlexLineState(pdlex, 41)), 1);
    Sln sln;
    SlnFromSz("y", &sln);
    ASSERT_TRUE(FEdit(pdoc.get(), [&] { return FDocReplaceLine(pdoc.get(), 41, &sln); }));
    EXPECT_EQ(CDlexLines(pdlex), 0);
    EXPECT_EQ(pdlex->lnValidLim, 0);
    // Twenty lines in, the walk back stops at the parenthesis.
    LexStateAt(pdoc.get(), 46, 0);
    ASSERT_TRUE(FEdit(pdoc.get(), [&] { return FDocReplaceLine(pdoc.get(), 20, &sln); }));
    EXPECT_EQ(CDlexLines(pdlex), 47);
    EXPECT_EQ(pdlex->lnValidLim, 0);
    LexStateAt(pdoc.get(), 5, 0);
    ASSERT_TRUE(FEdit(pdoc.get(), [&] { return FDocReplaceLine(pdoc.get(), 30, &sln); }));
    EXPECT_EQ(pdlex->lnValidLim, 0);   // below the valid lines, still inside the parenthesis
}

TEST_F(DlexTest, DeletingLinesBeyondTheStoredStatesResetsTheCache)
{
    DocPtr pdoc = DocWithCache(Lines(10, "a"));
    Dlex* pdlex = pdoc->dlex;
    LexStateAt(pdoc.get(), 9, 0);
    ASSERT_TRUE(FEdit(pdoc.get(), [&] { return FDocAppendLineSz(pdoc.get(), "b") && FDocAppendLineSz(pdoc.get(), "c"); }));
    ASSERT_EQ(CDlexLines(pdlex), 10);   // lines added past the stored ones add no entries
    // The document goes from 12 lines to 10 and the cache from 10 entries to 8, so the two
    // appended lines still have none. States stay valid only above the first deleted line.
    ASSERT_TRUE(FEdit(pdoc.get(), [&] { return FDocDeleteLines(pdoc.get(), 3, 2); }));
    EXPECT_EQ(CDlexLines(pdlex), 8);
    EXPECT_EQ(pdlex->lnValidLim, 3);
    ASSERT_TRUE(FEdit(pdoc.get(), [&] { return FDocDeleteLines(pdoc.get(), 6, 4); }));
    EXPECT_EQ(CDlexLines(pdlex), 0);
    EXPECT_EQ(pdlex->lnValidLim, 0);
}

TEST_F(DlexTest, SuspendedCachesIgnoreEditsAndStates)
{
    DocPtr pdoc = DocWithCache(Lines(5, "a"));
    Dlex* pdlex = pdoc->dlex;
    EXPECT_EQ(DlexSuspend(pdlex), 1);
    // Storing a state while suspended has no effect, so the valid range stays empty.
    DlexSetLineState(pdlex, 0, 7);
    EXPECT_EQ(pdlex->lnValidLim, 0);
    // The document now has six lines and the cache still five entries. The edit is not made up for
    // on its own: after DlexResume, FDlexSyncCount brings the number of entries back in line.
    ASSERT_TRUE(FEdit(pdoc.get(), [&] { return FDocInsertLineSz(pdoc.get(), 1, "z"); }));
    EXPECT_EQ(CDlexLines(pdlex), 5);
    DlexResume(pdlex);
    EXPECT_TRUE(FDlexSyncCount(pdlex));
    EXPECT_EQ(CDlexLines(pdlex), 6);
}

// Adds a file to the cache tests, for saving an image, changing its bytes and loading it again. An
// fn below zero means that no file is open.
class SavedCache : public DlexTest {
protected:
    TempDir dir;
    Fn fn = -1;
    // The file is closed here because the dir member is destroyed later, together with the fixture
    // object.
    void TearDown() override
    {
        if (fn >= 0)
            CloseFn(fn);
        DlexTest::TearDown();
    }
    // Returns the whole file and leaves the position at its end, so a caller has to seek back to 0
    // before loading.
    std::string BytesOf()
    {
        std::string s(CbOfFn(fn), '\0');
        SeekFn(fn, 0);
        EXPECT_TRUE(s.empty() || FReadFn(fn, s.data(), static_cast<uint32_t>(s.size())));
        return s;
    }
    // Replaces the file's contents and goes back to the start, so that a load or save can follow
    // at once. An empty string leaves an empty file.
    void Rewrite(const std::string& s)
    {
        TruncateFn(fn);
        if (!s.empty()) {
            ASSERT_TRUE(FWriteFn(fn, s.data(), static_cast<uint32_t>(s.size())));
        }
        SeekFn(fn, 0);
    }
};

TEST_F(SavedCache, RoundTripsAndRefusesBadHeadersAndUserLanguages)
{
    fn = OpenFnRW((dir / "cache.bin").c_str(), true);
    ASSERT_GE(fn, 0);
    DocPtr pdoc = DocWithCache({"/* open", "still", "*/ x", "y"});
    Dlex* pdlex = pdoc->dlex;
    LexStateAt(pdoc.get(), 3, 0);
    EXPECT_EQ(FDlexSave(pdlex, fn), 0);   // a user language's cache is not saved

    // The same text as C/C++: a built-in's cache saves; main list values are language indexes.
    Lang* pcpp = PlangInSlot(3);
    // Only the cache's language is switched for now. The document is bound to the same language
    // further down, before the load.
    pdlex->lang = pcpp;
    ASSERT_TRUE(FAddLangSpan(pdlex, 1, 0, 2, 3, 13));
    DlexSetLineState(pdlex, 0, 0);
    DlexSetLineState(pdlex, 1, 0x1234);
    DlexSetLineFlags(pdlex, 2, dlfInactive);
    Spans* pspans4 = PspansNew(pdoc.get(), 4);
    // The value 77 would be refused in the main list, where 25 is the highest. That it comes back
    // unchanged shows that this limit does not apply to the fourth list.
    SpanEntry span{0, 1, 3, 0, 77};
    ASSERT_EQ(pspans4->Append(&span), 0);
    DlexSetSpans4(pdlex, pspans4);
    ASSERT_EQ(FDlexSave(pdlex, fn), 1);
    std::string bytes = BytesOf();
    // The image opens with the numbers 36, 20 and 20 as 32-bit little-endian words. The length 12
    // is passed because the string would otherwise end at the first zero byte. The byte after them
    // is the slot of the cache's language.
    ASSERT_EQ(bytes.substr(0, 12), std::string("\x24\0\0\0\x14\0\0\0\x14\0\0\0", 12));
    EXPECT_EQ(bytes[12], 3);

    Dlex* pdlexRead = nullptr;
    SeekFn(fn, 0);
    BindDoc(pdoc.get(), pcpp);
    ASSERT_EQ(FDlexLoad(&pdlexRead, fn, pdoc.get()), 1);
    EXPECT_EQ(pdlexRead->lang, pcpp);
    EXPECT_EQ(pdlexRead->lnValidFrom, pdlex->lnValidFrom);
    EXPECT_EQ(pdlexRead->lnValidLim, pdlex->lnValidLim);
    ASSERT_EQ(CDlexLines(pdlexRead), 4);
    for (int32_t ln = 0; ln < 4; ++ln)
        EXPECT_EQ(DlexLineEntry(pdlexRead, ln), DlexLineEntry(pdlex, ln)) << ln;
    ASSERT_EQ(pdlexRead->spansMain->Count(), 1);
    EXPECT_EQ(pdlexRead->spansMain->At(0)->value, 13);
    ASSERT_EQ(pdlexRead->spans4->Count(), 1);
    EXPECT_EQ(pdlexRead->spans4->At(0)->value, 77);
    FreeDlex(pdlexRead);

    // Headers other than 36, 20, 20, and main-list languages above 25, load nothing.
    for (int iWord : {0, 1, 2}) {
        std::string bad = bytes;
        // Changes the lowest byte of one header word, so 36 or 20 becomes 21 while the rest of the
        // image stays good.
        bad[iWord * 4] = 21;
        Rewrite(bad);
        // Starts from a pointer that is not null, so finding null afterwards proves that the
        // failed load has set it.
        pdlexRead = reinterpret_cast<Dlex*>(1);
        EXPECT_EQ(FDlexLoad(&pdlexRead, fn, pdoc.get()), 0) << iWord;
        EXPECT_EQ(pdlexRead, nullptr);
    }
    // 26 is the first value past the limit. It is written by a normal save, so everything else in
    // the image is in order.
    pdlex->spansMain->At(0)->value = 26;
    Rewrite("");
    ASSERT_EQ(FDlexSave(pdlex, fn), 1);
    SeekFn(fn, 0);
    // Counted after the save and just before the load, so an equal count afterwards shows that the
    // refused load gave back whatever it had allocated.
    int32_t cBlocks = CHeapBlocks();
    EXPECT_EQ(FDlexLoad(&pdlexRead, fn, pdoc.get()), 0);
    EXPECT_EQ(pdlexRead, nullptr);
    EXPECT_EQ(CHeapBlocks(), cBlocks);
    ErcClear();
}

// Every byte of a saved cache damaged, and every cut: a load either fails leaving nothing, or
// gives a cache whose valid lines lie within its states.
TEST_F(SavedCache, DamagedImagesNeverLoadInconsistentCaches)
{
    fn = OpenFnRW((dir / "damaged.bin").c_str(), true);
    ASSERT_GE(fn, 0);
    DocPtr pdoc = DocWithCache({"a /* b", "c */ d", "e"});
    BindDoc(pdoc.get(), PlangInSlot(1));
    pdoc->dlex->lang = PlangInSlot(1);
    LexStateAt(pdoc.get(), 2, 0);
    ASSERT_TRUE(FAddLangSpan(pdoc->dlex, 0, 2, 1, 4, 9));
    // An empty list, so the image also holds a list without entries.
    pdoc->dlex->spans4 = PspansNew(pdoc.get(), 1);
    ASSERT_EQ(FDlexSave(pdoc->dlex, fn), 1);
    const std::string good = BytesOf();
    // The baseline includes the document and its own cache. Every image must bring the count back
    // to it, whether the load fails or its result is freed.
    int32_t cBlocks = CHeapBlocks();
    auto check = [&](const std::string& img, const std::string& what) {
        Rewrite(img);
        Dlex* p = nullptr;
        if (FDlexLoad(&p, fn, pdoc.get())) {
            ASSERT_NE(p, nullptr);
            EXPECT_GE(p->lnValidFrom, 0) << what;
            EXPECT_LE(p->lnValidFrom, p->lnValidLim) << what;
            EXPECT_LE(p->lnValidLim, CDlexLines(p)) << what;
            // The cast makes a negative value very large, so one comparison checks both ends of
            // the range 0 to 25.
            for (int i = 0; p->spansMain && i < p->spansMain->Count(); ++i)
                EXPECT_LT(static_cast<uint32_t>(p->spansMain->At(i)->value), 26u) << what;
            LexStateAt(pdoc.get(), 2, 0);   // reading through it must not fault
            FreeDlex(p);
        } else {
            EXPECT_EQ(p, nullptr) << what;
        }
        ErcClear();
        ASSERT_EQ(CHeapBlocks(), cBlocks) << what;
    };
    for (size_t i = 0; i < good.size(); ++i) {
        // Zero, all bits set, the highest bit clear with the rest set, and the highest bit alone:
        // in the top byte of a number these give extreme positive and negative values.
        for (unsigned char b : {0x00, 0xFF, 0x7F, 0x80}) {
            std::string img = good;
            img[i] = static_cast<char>(b);
            check(img, "byte " + std::to_string(i) + "=" + std::to_string(b));
        }
        // The cuts go from nothing to one byte short of the full image.
        check(good.substr(0, i), "cut at " + std::to_string(i));
    }
}

// Random edits, with lookups in between, checked against a scan from the top: every state the
// cache holds as valid must be the state a fresh scan gives.
void RandomEdits(DlexTest* pt, Lang* plang, unsigned seed)
{
    // Pieces of delimiters, escapes and quotes. Joined at random, they open and close ranges
    // across lines, or form a new delimiter where two pieces meet, as "*" followed by ")" does.
    static const char* const rgszPiece[] = {"/*", "*/", "//", "\"", "\\\"", "(", ")", "x", " ", "#", "##", "1",
                                            "(*", "*)", "'", "''", "--", "*"};
    std::mt19937 rng(seed);
    // Joins zero to five pieces, so empty lines occur too.
    auto randLine = [&] {
        std::string s;
        int n = static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i)
            s += rgszPiece[rng() % std::size(rgszPiece)];
        return s;
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(randLine());
    lines.back() += "x";   // a last line left empty would read as a final line end
    DocPtr pdoc = PdocFromLines(lines);
    ASSERT_NE(pdoc, nullptr);
    BindDoc(pdoc.get(), plang);
    pdoc->dlex = PdlexNew(pdoc.get(), plang);
    Doc* p = pdoc.get();
    for (int iter = 0; iter < 1000; ++iter) {
        int32_t cln = p->cln;
        int32_t ln = static_cast<int32_t>(rng() % cln);
        Sln sln;
        SlnFromSz(randLine().c_str(), &sln);
        bool fOk = true;
        switch (rng() % 6) {
        case 5: {
            // Several lines in one announcement, copied from another document.
            std::vector<std::string> src;
            // One to four lines. The added "x" keeps them from being empty, which matters for the
            // last line as it does in the document above.
            for (int i = 1 + static_cast<int>(rng() % 4); i > 0; --i)
                src.push_back(randLine() + "x");
            DocPtr pdocSrc = PdocFromLines(src);
            ASSERT_NE(pdocSrc, nullptr);
            fOk = FEdit(p, [&] { return FDocCopyLines(pdocSrc.get(), 0, pdocSrc->cln, p, ln, 0); });
            break;
        }
        case 0: fOk = FEdit(p, [&] { return FDocInsertLineAt(p, ln, &sln); }); break;
        case 1:
            if (cln > 5) {
                // The count is capped at the lines left from ln on: with 6 lines and ln 5, just
                // one is deleted. As this runs only above five lines and takes at most three, at
                // least three always remain.
                int32_t n = std::min<int32_t>(1 + static_cast<int32_t>(rng() % 3), cln - ln);
                fOk = FEdit(p, [&] { return FDocDeleteLines(p, ln, n); });
            }
            break;
        case 2: fOk = FEdit(p, [&] { return FDocReplaceLine(p, ln, &sln); }); break;
        case 3: fOk = FEdit(p, [&] { return DocInsertEmptyLines(p, ln, 1 + rng() % 3); }); break;
        case 4: LexStateAt(p, static_cast<int32_t>(rng() % p->cln), static_cast<int>(rng() % 8)); break;
        }
        ASSERT_TRUE(fOk) << "iteration " << iter;
        // Looking up a line only now and then leaves the cache filled to varying depths, so later
        // edits fall above, inside and below the valid range.
        if (rng() % 3 == 0)
            LexStateAt(p, static_cast<int32_t>(rng() % p->cln), 0);
        std::vector<uint16_t> want = StatesFromTop(p, plang);
        Dlex* pdlex = p->dlex;
        // Only lines that the cache claims as valid are compared. A cache that gives up too many
        // lines passes; one that keeps an outdated state does not.
        for (int32_t l = pdlex->lnValidFrom; l < pdlex->lnValidLim; ++l) {
            // Checked before want is indexed, since want has one state for each line of the
            // document.
            ASSERT_LT(l, p->cln) << "iteration " << iter;
            ASSERT_EQ(DlexLineState(pdlex, l), want[l]) << "iteration " << iter << " line " << l;
        }
    }
    (void)pt;
}

TEST_F(DlexTest, RandomEditsKeepValidStatesEqualToAScanFromTheTop)
{
    RandomEdits(this, plang, 25);
    // The second run repeats the test with the parenthesis depth as part of the state, and with
    // another seed.
    SetSwParenColoring(true);
    RandomEdits(this, plang, 2025);
}

// The same with ranges that do not style their delimiters, a nesting one among them, a quote
// escaped by doubling, and a line range that only starts in column 0.
TEST_F(DlexTest, RandomEditsWithUnstyledDelimitersAndColumns)
{
    Lang* p = PlangNewUserNamed("Plain Delimiters");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(FAddRangeFields(&p->ranges, rngMulti, true, "(*", "*)", -1, 0, 96, false));
    // The escape string is the quote itself, so two quotes in a row inside the range do not end
    // it.
    ASSERT_TRUE(FAddRangeFieldsEscaped(&p->ranges, rngMulti, false, "'", "'", "'", -1, 0, 5, false));
    ASSERT_TRUE(FAddRangeFields(&p->ranges, rngLine, false, "--", "", -1, 0, 95, false));
    ASSERT_TRUE(FAddRangeFields(&p->ranges, rngLine, false, "*", "", 0, 0, 4, false));
    RandomEdits(this, p, 7);
    SetSwParenColoring(true);
    RandomEdits(this, p, 8);
    // The documents were local to RandomEdits and are gone by now, so none is still bound to the
    // language being deleted.
    DeleteLang(p->ilang);
}

TEST_F(DlexTest, EveryAllocationFailureLeavesAConsistentCache)
{
    DocPtr pdoc = PdocFromLines(Lines(20, "a /* b"));
    BindDoc(pdoc.get(), plang);
    int32_t cBlocks = CHeapBlocks();
    for (int n = 0; n < 10; ++n) {
        // Moves the failure through the allocations made while a cache is created. After FreeDlex
        // the block count must be back at its start, whether creation succeeded or not.
        SetHeapFailCountdown(n, 2);
        Dlex* pdlex = PdlexNew(pdoc.get(), plang);
        SetHeapFailCountdown(0, 0);
        ErcClear();
        FHeapReserve();
        FreeDlex(pdlex);
        ASSERT_EQ(CHeapBlocks(), cBlocks) << n;
    }
    pdoc->dlex = PdlexNew(pdoc.get(), plang);
    ASSERT_NE(pdoc->dlex, nullptr);
    for (int n = 0; n < 6; ++n) {
        // Fills the cache again in each round, so that there are valid lines for the insert to cut
        // back.
        LexStateAt(pdoc.get(), 19, 0);
        SetHeapFailCountdown(n, 2);
        DlexOnDocEdit(pdoc->dlex, kedInsert, 3, 2000);   // many new entries: the insert may fail
        SetHeapFailCountdown(0, 0);
        ErcClear();
        FHeapReserve();
        Dlex* pdlex = pdoc->dlex;
        EXPECT_LE(pdlex->lnValidLim, 3) << n;
        EXPECT_LE(pdlex->lnValidLim, CDlexLines(pdlex)) << n;
        // The reset and the sync bring the entries back to the document's real line count before
        // the next round.
        DlexReset(pdlex);
        FDlexSyncCount(pdlex);
    }
}
}  // namespace
