// tixdamage_test.cpp: damaged index pairs, faults in mapped views, writes failing in a flush,
// allocations failing, and random changes against a sorted model across flushes and reopens.
#include "tixtest.h"
#include <algorithm>
#include <map>
#include <random>
#include "toolbox/heap.h"
#include "toolbox/reg.h"
#include "toolbox/strings.h"
#include "toolbox/syllable.h"

namespace {

// Damages an index pair in known places and checks that the index code refuses it, reports it or
// carries on without losing entries. BuildFixture makes one small pair whose layout is known to
// the byte and keeps both files in memory; the tests write back changed copies, make mapped pages
// unreadable, or arm a counter that fails a chosen write or allocation. The counters are armed
// just around the calls under test and turned off before results are checked. The last test does
// without the fixture and compares a long random run with a sorted vector.
void PutWord(std::string* ps, size_t off, uint32_t u)
{
    // Lowest byte first, the order the directory file has on disk: 12288 (0x3000) becomes 00 30 00
    // 00. The four bytes must already exist in the string, since nothing is appended.
    for (int i = 0; i < 4; i++)
        (*ps)[off + i] = (char)(u >> (8 * i));
}

std::string LogPath()
{
    char szDir[256];
    GetLogDir(szDir);
    return std::string(szDir) + "\\COR4.LOG";
}

// What the log gained while f ran.
template <typename F>
std::string LoggedBy(F f)
{
    bool fWas = FUseLogFile();
    EnableLogFile(true);
    // Lines still buffered go to the file now, otherwise the second reading would count them as
    // written by f.
    FlushLogFile();
    std::string before, after;
    FReadWholeFile(LogPath(), &before);
    f();
    FlushLogFile();
    FReadWholeFile(LogPath(), &after);
    EnableLogFile(fWas);
    // If the log became shorter while f ran, it does not continue the first reading, and the whole
    // of it is returned.
    return after.size() >= before.size() ? after.substr(before.size()) : after;
}

}  // namespace

class TixDamageTest : public TixTest {
protected:
    std::vector<int32_t> rns;   // records of the keys Key36(0..384)
    // Contents of the files base + "d" and base + "b" as the closed index left them. BuildFixture
    // fills them and the tests change copies only.
    std::string dirBytes, blockBytes;

    // 385 ascending keys in three blocks, the middle one then emptied: blocks of 128 and 129
    // entries in slots 0 and 8192, slot 4096 free. Directory: header, image header at 272,
    // elements at 300 and 340, free-list image at 380 with its one element at 408.
    void BuildFixture()
    {
        Tix* ptix = TixCreate(base.c_str());
        ASSERT_NE(ptix, nullptr);
        // A block holds at most 256 entries and a full one splits into 128 and 129. Key number 257
        // makes two blocks, the second grows to 256, and key number 385 splits it again: 128, 128,
        // 129. One key fewer would leave two blocks.
        for (int i = 0; i < 385; i++) {
            rns.push_back(AddRec(Key36(i)));
            ASSERT_EQ(Insert(ptix, rns.back(), grfTixMain), 1);
        }
        // This flush gives the middle block a place in the file while it still has entries.
        // Emptying it afterwards is what puts slot 4096 on the free list.
        ASSERT_EQ(TixFlush(ptix, false), 1);
        for (int i = 128; i < 256; i++)
            ASSERT_EQ(Change(ptix, opTixDelete, rns[i], grfTixMain), 1);
        TixClose(ptix);
        ASSERT_TRUE(FReadWholeFile(base + "d", &dirBytes));
        ASSERT_TRUE(FReadWholeFile(base + "b", &blockBytes));
        // 272 for the header, 28 for an image header, 2 * 40 for the blocks, 28 for the second
        // image header and 4 for the free slot make 412. The tests write at fixed offsets, so a
        // change of the layout has to show here first.
        ASSERT_EQ(dirBytes.size(), 412u);
        ASSERT_EQ(blockBytes.size(), 3u * 4096);
    }
    void Restore(const std::string& dirNew)
    {
        ASSERT_TRUE(FWriteWholeFile(base + "d", dirNew));
        ASSERT_TRUE(FWriteWholeFile(base + "b", blockBytes));
    }
    std::vector<std::string> KeysWanted(int cExtra = 0)
    {
        // Without extras these are 128 + 129 = 257 keys; cExtra goes on after key 384, like the
        // keys that the flush test adds.
        std::vector<std::string> v;
        for (int i = 0; i < 385 + cExtra; i++)
            if (i < 128 || i >= 256)
                v.push_back(Key36(i));
        return v;
    }
    std::vector<std::string> Keys(Tix* ptix)
    {
        std::vector<std::string> v;
        for (auto& e : Walk(ptix))
            v.push_back(e.first);
        return v;
    }
};

TEST_F(TixDamageTest, DamagedDirectoriesAreRefused)
{
    BuildFixture();
    // The intact pair is opened first: only if it reads back whole can the refusals below be put
    // down to the damage.
    Tix* ptix = TixOpen(base.c_str(), false);
    ASSERT_NE(ptix, nullptr);
    EXPECT_EQ(Counts(ptix), (std::vector<int>{128, 129}));
    EXPECT_EQ(FreeSlots(ptix), std::vector<int32_t>{4096});
    EXPECT_EQ(Keys(ptix), KeysWanted());
    TixClose(ptix);

    // Offsets follow the layout given at BuildFixture. 340 + 28 is the slot word of the second
    // block, 8192 when intact: 12288 is the length of the block file and so the first slot past
    // it, 8000 is no multiple of 4096, and 0 is already the first block's slot. A case with a cut
    // ignores off and word.
    struct Case {
        const char* what;
        size_t cut;      // the file cut to this length (0: kept)
        size_t off;      // else a word written here
        uint32_t word;
    } cases[] = {
        {"bad magic", 0, 0, 5267},
        {"entries per block", 0, 8, 255},
        {"header cut short", 271, 0, 0},
        {"directory image cut short", 350, 0, 0},
        {"free list cut short", 411, 0, 0},
        {"directory position past the end", 0, 136, 5000},
        {"free list position inside the header", 0, 140, 100},
        {"element size", 0, 272 + 8, 39},
        {"count above capacity", 0, 272, 3},
        {"no block", 0, 272, 0},
        {"257 entries in a block", 0, 300 + 20, 257},
        {"negative entry count", 0, 340 + 20, 0xFFFFFFFF},
        {"slot past the block file", 0, 340 + 28, 12288},
        {"slot off the 4096 grid", 0, 340 + 28, 8000},
        {"slot shared by two blocks", 0, 340 + 28, 0},
        {"entries without a slot", 0, 340 + 28, 0xFFFFFFFF},
        {"free slot in use", 0, 408, 8192},
        {"free slot past the block file", 0, 408, 16384},
        {"free list image size", 0, 380 + 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string d = dirBytes;
        if (c.cut)
            d.resize(c.cut);
        else
            PutWord(&d, c.off, c.word);
        Restore(d);
        ErcClear();
        EXPECT_EQ(TixOpen(base.c_str(), false), nullptr);
        EXPECT_EQ(ErcGetLast(), ercTixCorrupted);
    }
    // A missing directory file does not open either.
    Restore(dirBytes);
    ASSERT_TRUE(FDeleteFile((base + "d").c_str()));
    EXPECT_EQ(TixOpen(base.c_str(), false), nullptr);
}

// Every byte of the directory changed in turn: each is refused or read, and what is read can be
// walked, searched, counted and closed.
TEST_F(TixDamageTest, EveryByteMutated)
{
    BuildFixture();
    // Both outcomes are counted, so that the test cannot pass by refusing everything or by
    // accepting everything.
    int cOpened = 0, cRefused = 0;
    for (size_t i = 0; i < dirBytes.size(); i++) {
        for (uint8_t x : {0x01, 0xFF}) {
            SCOPED_TRACE(std::to_string(i) + " ^ " + std::to_string(x));
            std::string d = dirBytes;
            d[i] = (char)(d[i] ^ x);
            ASSERT_TRUE(FWriteWholeFile(base + "d", d));
            Tix* ptix = TixOpen(base.c_str(), false);
            if (!ptix) {
                EXPECT_EQ(ErcGetLast(), ercTixCorrupted);
                cRefused++;
                continue;
            }
            cOpened++;
            // The fixture has two blocks and a block holds at most 256 entries, so no change that
            // gets past the open may yield more than 512.
            EXPECT_LE(Walk(ptix).size(), 2u * 256);
            int b, p;
            // The results of the finds are ignored: with a changed directory the right answer is
            // unknown, and the calls just have to return.
            TixFindByName(ptix, &src, Key36(300).c_str(), false, &b, &p);
            Sad sad = SadOf(Key36(5));
            TixFind(ptix, &src, &sad, -1, -1, false, &b, &p);
            Ttm ttm;
            TtmSetSingle(&ttm, ttFunction);
            EXPECT_LE(CTixEntriesOfTypes(ptix, &ttm), 2 * 256);
            TixClose(ptix);
            ErcClear();
            // The index may have written to its block file while it was open; the next change must
            // meet the original blocks again.
            ASSERT_TRUE(FWriteWholeFile(base + "b", blockBytes));
        }
    }
    EXPECT_GT(cOpened, 0);
    EXPECT_GT(cRefused, 0);
}

TEST_F(TixDamageTest, BlockFileOver2GbIsNotMapped)
{
    BuildFixture();
    HANDLE h = ::CreateFileW(WszFromUtf8(base + "b").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER li;
    // 2 GB plus one block: 2147483648 + 4096 = 2147487744, the size that both messages quote.
    li.QuadPart = 0x80001000;
    ASSERT_TRUE(::SetFilePointerEx(h, li, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(h));
    ::CloseHandle(h);
    Tix* ptix = nullptr;
    char sz[256];
    std::string logged = LoggedBy([&] {
        ptix = TixOpen(base.c_str(), false);
        FGetErcText(sz, sizeof sz);
    });
    EXPECT_EQ(ptix, nullptr);
    EXPECT_NE(logged.find(": FileMultiMap: too large: size=2147487744\r\n"), std::string::npos) << logged;
    EXPECT_EQ(std::string(sz), "Unable to create index file mapping: file=" + base + ", size=2147487744");
    TixDeleteFiles(base.c_str());
}

// A first-entry copy that disagrees with its block is logged, and the find still answers.
TEST_F(TixDamageTest, TreeProblemIsLoggedAndTheFindAnswers)
{
    BuildFixture();
    std::string d = dirBytes;
    // Offset 300 begins the first block's directory element with its copy of the first entry. The
    // open accepts the wrong copy; the mismatch comes up in the find, which is why the find runs
    // under LoggedBy.
    PutWord(&d, 300, 0x123 | (uint32_t)ttFunction << 24);
    Restore(d);
    Tix* ptix = TixOpen(base.c_str(), true);
    ASSERT_NE(ptix, nullptr);
    int found = 0, b = -1, p = -1;
    Sad sad = SadOf(Key36(7));
    std::string logged = LoggedBy([&] { found = TixFind(ptix, &src, &sad, -1, -1, false, &b, &p); });
    EXPECT_NE(logged.find(": TIX: Tree problem in index: code 2, location 5\r\n"), std::string::npos) << logged;
    EXPECT_EQ(found, 1);
    // Key reads the entry through FTixEntryAt, which meets the same mismatch and replaces the
    // message left by the find. That is why szErr below says location 11 while the log says 5.
    EXPECT_EQ(Key(ptix, b, p), Key36(7));
    EXPECT_TRUE(ptix->grf & fTixError);
    EXPECT_STREQ(ptix->szErr, "TIX: Tree problem in index: code 2, location 11") << "the last access: reading the entry";
    TixClose(ptix);
}

// A view that faults when touched: every operation fails with its message and nothing crashes;
// once the view reads again, so does the index.
TEST_F(TixDamageTest, FaultsInViewsAreErrorsNotCrashes)
{
    BuildFixture();
    Tix* ptix = TixOpen(base.c_str(), false);
    ASSERT_NE(ptix, nullptr);
    // The walk also maps the blocks; the view that is protected below has to exist first.
    EXPECT_EQ(Keys(ptix), KeysWanted());
    ASSERT_EQ(ptix->map.cViews, 1);
    uint8_t* pbView = ptix->map.rgview[0].pb;
    DWORD protOld;
    // Each of the three blocks fills one 4096-byte page. From here on a touch of any of them
    // raises an access violation, which the index has to turn into an error.
    ASSERT_TRUE(::VirtualProtect(pbView, 3 * 4096, PAGE_NOACCESS, &protOld));
    int b, p;
    Sad sad = SadOf(Key36(7));
    EXPECT_EQ(TixFind(ptix, &src, &sad, -1, -1, false, &b, &p), 0);
    EXPECT_EQ(p, -1);
    EXPECT_STREQ(ptix->szErr, "TIX: read error in index. Location 5");
    EXPECT_EQ(TixFindByName(ptix, &src, Key36(7).c_str(), false, &b, &p), 0);
    EXPECT_STREQ(ptix->szErr, "TIX: read error in index. Location 6");
    struct ChangeCase {
        int op;
        const char* szErr;
    } changes[] = {{opTixInsert, "Insert problem while updating index."},
                   {opTixDelete, "TIX: Delete problem while updating index."},
                   {opTixUpdate, "TIX: Modify problem while update index."}};
    // Record 7 is in the index already, yet even its insert has to read the block to find the
    // place. The record itself comes from the record file, which stays readable.
    for (const ChangeCase& c : changes) {
        ErcClear();
        EXPECT_EQ(Change(ptix, c.op, rns[7], grfTixMain), 0);
        EXPECT_EQ(ErcGetLast(), ercFileRead);
        EXPECT_STREQ(ptix->szErr, c.szErr);
    }
    Ttm ttm;
    TtmSetSingle(&ttm, ttFunction);
    EXPECT_EQ(CTixEntriesOfTypes(ptix, &ttm), 0);
    EXPECT_STREQ(ptix->szErr, "TIX: Error while enumerating index.");
    Tira tira;
    EXPECT_FALSE(FTixEntryAt(ptix, 0, 0, &tira));
    EXPECT_STREQ(ptix->szErr, "TIX: read error in index. Location 11");
    ::VirtualProtect(pbView, 3 * 4096, protOld, &protOld);
    EXPECT_EQ(TixFind(ptix, &src, &sad, -1, -1, false, &b, &p), 1);
    EXPECT_EQ(CTixEntriesOfTypes(ptix, &ttm), 257);
    TixClose(ptix);
    ptix = TixOpen(base.c_str(), true);
    ASSERT_NE(ptix, nullptr);
    EXPECT_EQ(Keys(ptix), KeysWanted());
    TixClose(ptix);
}

// A flush whose nth write fails loses nothing: the next flush writes what is left, and the pair
// reads back whole. Every write of the flush fails once, in turn.
TEST_F(TixDamageTest, FlushFailingAtEveryWrite)
{
    BuildFixture();
    // New blocks: one takes the free slot, the others new slots; block 0 changes in its view.
    int32_t rnFirst = AddRec("0");
    std::vector<int32_t> rnsMore;
    // 600 ascending keys all go to the end: the last block grows from 129 and splits after each
    // 128 keys, four times, ending with 217. That makes six blocks, four of them without a slot so
    // far.
    for (int i = 385; i < 385 + 600; i++)
        rnsMore.push_back(AddRec(Key36(i)));
    std::vector<std::string> want = KeysWanted(600);
    want.insert(want.begin(), "0");
    int iStep = 0;
    // Runs until the chosen write lies past the flush's last one; then nothing fails and the loop
    // ends. By then iStep is the number of writes that a whole flush makes.
    for (;; iStep++) {
        SCOPED_TRACE(iStep);
        // The pass before has flushed its additions into both files, so each pass starts again
        // from the fixture.
        Restore(dirBytes);
        Tix* ptix = TixOpen(base.c_str(), false);
        ASSERT_NE(ptix, nullptr);
        ASSERT_EQ(Insert(ptix, rnFirst, grfTixMain), 1);
        for (int32_t rn : rnsMore)
            ASSERT_EQ(Insert(ptix, rn, grfTixMain), 1);
        ASSERT_GT(CTxbOfTix(ptix), 4);
        ErcClear();
        SetTixWriteFailureForTest(iStep);
        int fOk = TixFlush(ptix, false);
        SetTixWriteFailureForTest(-1);
        if (fOk) {
            TixClose(ptix);
            break;
        }
        EXPECT_EQ(ErcGetLast(), ercFileWriteErrorFor);
        EXPECT_TRUE(ptix->grf & fTixModified);
        EXPECT_EQ(Keys(ptix), want) << "nothing lost in memory";
        ASSERT_EQ(TixFlush(ptix, false), 1);
        TixClose(ptix);
        ptix = TixOpen(base.c_str(), true);
        ASSERT_NE(ptix, nullptr) << "the pair holds together";
        EXPECT_EQ(Keys(ptix), want);
        TixClose(ptix);
    }
    // Growing the file, four blocks, then the directory's writes and its flush.
    EXPECT_GE(iStep, 1 + 4 + 4);
}

// Allocations failing in turn during a split and a flush: each change succeeds or fails whole.
TEST_F(TixDamageTest, AllocationsFailingInTurn)
{
    std::vector<int32_t> rnsAll;
    // 256 entries fill one block; the last record is kept back to force the split while
    // allocations fail.
    for (int i = 0; i < 257; i++)
        rnsAll.push_back(AddRec(Key36(i)));
    int cClean = 0;
    // Pass n lets n allocations through before one fails. Three passes in a row in which insert
    // and flush both succeed end the loop; a failed call sets the count back to 0.
    for (int n = 0; n < 200 && cClean < 3; n++) {
        SCOPED_TRACE(n);
        TixDeleteFiles(base.c_str());
        Tix* ptix = TixCreate(base.c_str());
        ASSERT_NE(ptix, nullptr);
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(Insert(ptix, rnsAll[i], grfTixMain), 1);
        // Prepared before the countdown starts, and inserted by a direct call, so that only the
        // insert and the flush meet the failing allocation.
        SymRec rec = Rec(rnsAll[256]);
        Sad sad;
        ASSERT_TRUE(SadFromSymbolRecord(&rec, &src, &sad));
        SetHeapFailCountdown(n, 1);
        int fInserted = TixInsertRecord(ptix, grfTixMain, &src, rnsAll[256], &rec, &sad);
        int fFlushed = TixFlush(ptix, true);
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        cClean = fInserted && fFlushed ? cClean + 1 : 0;
        // A failed insert must leave the 256 old entries and nothing of the new one, even if the
        // split had begun.
        EXPECT_EQ(ptix->cTira, fInserted ? 257 : 256);
        auto walk = Walk(ptix);
        EXPECT_EQ(walk.size(), (size_t)ptix->cTira);
        EXPECT_TRUE(std::is_sorted(walk.begin(), walk.end()));
        if (!fInserted) {
            ASSERT_EQ(Insert(ptix, rnsAll[256], grfTixMain), 1);
        }
        ASSERT_EQ(TixFlush(ptix, true), 1);
        TixClose(ptix);
        ptix = TixOpen(base.c_str(), true);
        ASSERT_NE(ptix, nullptr);
        EXPECT_EQ(Walk(ptix).size(), 257u);
        TixClose(ptix);
    }
    EXPECT_EQ(cClean, 3);
}

// Random inserts, deletes and finds against a sorted model, with flushes and reopens between,
// under a small view limit.
TEST_F(TixDamageTest, RandomChangesAgainstAModel)
{
    static const char* pieces[] = {"foo", "Bar", "x", "_u", "Get", "set", "Value", "a1", "ZZ", "q"};
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return (int)(rng() % (uint32_t)n); };
    std::vector<int32_t> parents;
    for (const char* sz : {"Outer", "ns"})
        parents.push_back(AddRec(sz, rnChainEnd, 0, ttClass));
    // Model: every entry as (key, file, instances, record number, kind), kept in index order.
    struct Entry {
        std::string key;
        int32_t rnFile;
        Sad sad;
        int32_t rn;
        uint32_t kind;
    };
    // The index order written out: name, file, instances, record number. The last settles ties,
    // since equal names in the same file do occur with so few pieces.
    auto less = [](const Entry& a, const Entry& b) {
        int d = CompareNameSz(a.key.c_str(), b.key.c_str());
        if (d)
            return d < 0;
        if (a.rnFile != b.rnFile)
            return a.rnFile < b.rnFile;
        d = CompareSadInstances(&a.sad, &b.sad);
        if (d)
            return d < 0;
        return a.rn < b.rn;
    };
    std::vector<Entry> model;
    std::map<int32_t, std::vector<Entry>> byRecord;
    // One record yields a main entry, a second one under its bare name when it has a parent, and
    // one for each syllable. This states the index's rules by hand, so a change of those rules has
    // to be made here too.
    auto entriesOf = [&](int32_t rn) {
        std::vector<Entry> v;
        SymRec rec = Rec(rn);
        Sad sad;
        EXPECT_TRUE(SadFromSymbolRecord(&rec, &src, &sad));
        v.push_back({sad.szName, rec.rnFile, sad, rn, 0});
        if (sad.cLevels > 1) {
            std::string name(rec.rgchName, rec.cchName);
            v.push_back({name, rec.rnFile, SadOf(name, InstOfSymRec(&rec)), rn, fTiraMember});
        }
        SyllableSet set;
        int c = SplitIntoSyllables(sad.szName, &set);
        char sz[256];
        GetSyllable(&set, 0, sz);
        // A name that is its own only syllable gets no syllable entry, which would just repeat the
        // main entry.
        if (c == 1 && std::string(sz) == sad.szName)
            c = 0;
        for (int i = 0; i < c && i < 32; i++) {
            GetSyllable(&set, i, sz);
            // The syllable's number goes above the low three bits: number 2 adds 16. The loop
            // stops at number 31.
            v.push_back({sz, rec.rnFile, SadOf(sz), rn, fTiraSyllable | (uint32_t)i << 3});
        }
        return v;
    };

    HKEY hkey = HkeyCreateSubkey(HkeyRegUser(), "Options\\Advanced");
    // Set before the index is created; the check on cViews in the loop below relies on this limit.
    FRegSetSz(hkey, "IndexFileMapPageLimit", "5");
    Tix* ptix = TixCreate(base.c_str());
    ASSERT_NE(ptix, nullptr);
    for (int step = 0; step < 3000; step++) {
        // Out of 100 draws 55 are inserts, 30 deletes, 10 finds, 3 flushes and 2 reopens, so the
        // index grows in the long run. With no record left an insert is made whatever was drawn.
        int op = pick(100);
        if (op < 55 || byRecord.empty()) {
            std::string name;
            for (int k = 0, c = 1 + pick(3); k < c; k++)
                name += pieces[pick(10)];
            int32_t rn = AddRec(name, pick(3) ? rnChainEnd : parents[pick(2)], pick(4), ttFunction, false, pick(2));
            ASSERT_EQ(Insert(ptix, rn), 1);
            auto v = entriesOf(rn);
            byRecord[rn] = v;
            for (auto& e : v)
                model.insert(std::upper_bound(model.begin(), model.end(), e, less), e);
        } else if (op < 85) {
            auto it = byRecord.begin();
            std::advance(it, pick((int)byRecord.size()));
            // Copied before the erase, which makes the iterator invalid; the model is still
            // searched for this number after it.
            int32_t rn = it->first;
            ASSERT_EQ(Change(ptix, opTixDelete, rn), 1);
            byRecord.erase(it);
            model.erase(std::remove_if(model.begin(), model.end(), [&](const Entry& e) { return e.rn == rn; }),
                        model.end());
        } else if (op < 95) {
            std::string name = pieces[pick(10)];
            if (pick(2))
                name += pieces[pick(10)];
            name = name.substr(0, 1 + pick((int)name.size()));
            int b, p;
            int found = TixFindByName(ptix, &src, name.c_str(), false, &b, &p);
            auto it = std::find_if(model.begin(), model.end(), [&](const Entry& e) {
                return CompareNameSz(name.c_str() + strspn(name.c_str(), "_"), e.key.c_str()) <= 0;
            });
            // A key begins with the name when it does past the leading underscores of both.
            const char* szKey = it != model.end() ? it->key.c_str() : "";
            // A name of underscores alone, such as "_u" cut to one character, is expected to find
            // nothing.
            bool fWant = it != model.end() && name.find_first_not_of('_') != std::string::npos
                && ComparePrefixName(name.c_str() + strspn(name.c_str(), "_"), szKey + strspn(szKey, "_")) == 0;
            ASSERT_EQ(found, fWant ? 1 : 0) << step << " " << name;
            if (fWant) {
                // Block and position become one rank in index order: position 5 in block 2, after
                // blocks of 128 and 129, is entry 262.
                int ordinal = p;
                for (int i = 0; i < b; i++)
                    ordinal += PtxbdOf(ptix, i)->cTira;
                ASSERT_EQ(ordinal, it - model.begin()) << step << " " << name;
            }
        } else if (op < 98) {
            ASSERT_EQ(TixFlush(ptix, pick(2) != 0), 1);
        } else {
            // Nothing is flushed first: the close itself has to keep the changes.
            TixClose(ptix);
            ptix = TixOpen(base.c_str(), false);
            ASSERT_NE(ptix, nullptr);
        }
        // The full comparison is made at 13 steps: 0, 250 and so on up to 2750, and the last one.
        if (step % 250 == 0 || step == 2999) {
            auto walk = Walk(ptix);
            ASSERT_EQ(walk.size(), model.size()) << step;
            for (size_t i = 0; i < walk.size(); i++) {
                ASSERT_EQ(CompareNameSz(walk[i].first.c_str(), model[i].key.c_str()), 0) << step << " " << i;
                ASSERT_EQ(walk[i].second, model[i].rn) << step << " " << i;
            }
            ASSERT_LE(ptix->map.cViews, 5);
        }
    }
    TixClose(ptix);
    RegDeleteValueW(hkey, L"IndexFileMapPageLimit");
    RegCloseKey(hkey);
}
