// tixtest.h: symbol records written into a ".corp_sym" record file and index pairs over them.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "symbols/tag.h"
#include "symbols/tix.h"
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/filedb.h"

// Gives each index test its own temporary directory with an open file of symbol records and the
// path of an index pair beside it. Records are added first and known from then on by their number;
// Change reads such a record back, builds its full name and hands both to the index, and the
// reading helpers turn entries back into text through the same record source. The record file must
// therefore stay open as long as keys are read.
class TixTest : public ::testing::Test {
protected:
    TempDir dir;
    Hfdb hfdb = nullptr;
    SymRecSource src{};
    // Path without the final letter: the index adds "d" for its directory file and "b" for its
    // block file.
    std::string base;

    void SetUp() override
    {
        hfdb = HfdbOpen((dir / "recs.corp_sym").c_str(), magicSymbolRecs, true, sizeof(SymRec), false);
        ASSERT_NE(hfdb, nullptr);
        SymRecSourceOfHfdb(hfdb, &src);
        base = dir / "idx.corp_xs";
        ErcClear();
    }
    void TearDown() override
    {
        // A test that stopped half way may have left a write failure armed, which would hit the
        // next test.
        SetTixWriteFailureForTest(-1);
        CloseHfdb(hfdb);
        ErcClear();
    }

    // A record named szName under rnParent (-2: top level), of file rnFile and type tt.
    int32_t AddRec(const std::string& name, int32_t rnParent = rnChainEnd, int32_t rnFile = 0, int tt = ttFunction,
                   bool fLocal = false, int inst = 0)
    {
        SymRec rec{};
        rec.cchName = (uint8_t)(name.size() > 79 ? 79 : name.size());
        memcpy(rec.rgchName, name.data(), rec.cchName);
        rec.rnNext = rec.rnFirstChild = rnChainEnd;
        rec.rnParent = rnParent;
        rec.rnFile = rnFile;
        rec.metrics[0] = 0x1000u + (uint32_t)name.size();
        // Type in the low bits, instance from bit 16, local flag in bit 26: instance 1 adds
        // 0x10000. An instance above 1023 would run into the flag.
        rec.typeWord = (uint32_t)tt | (uint32_t)inst << 16 | (fLocal ? 1u << 26 : 0);
        return RnAddRec(hfdb, &rec);
    }
    SymRec Rec(int32_t rn)
    {
        SymRec rec{};
        EXPECT_TRUE(FGetLiveRec(hfdb, rn, &rec)) << rn;
        return rec;
    }
    int Change(Tix* ptix, int op, int32_t rn, uint32_t grfKinds = grfTixMain | grfTixMember | grfTixSyllables)
    {
        SymRec rec = Rec(rn);
        Sad sad;
        // A name that cannot be built gives 0, the same answer as a change that failed.
        if (!SadFromSymbolRecord(&rec, &src, &sad))
            return 0;
        return ModifyTixEntry(ptix, op, grfKinds, &src, rn, &rec, &sad);
    }
    int Insert(Tix* ptix, int32_t rn, uint32_t grfKinds = grfTixMain | grfTixMember | grfTixSyllables)
    {
        return Change(ptix, opTixInsert, rn, grfKinds);
    }
    // Records named by keys(i) for i in [0, n), each inserted as a main entry.
    template <typename F>
    void InsertMany(Tix* ptix, int n, F keys)
    {
        for (int i = 0; i < n; i++) {
            int32_t rn = AddRec(keys(i));
            ASSERT_GE(rn, 0);
            ASSERT_EQ(Insert(ptix, rn, grfTixMain), 1) << i;
        }
    }
    std::string Key(Tix* ptix, int iBlock, int iPos)
    {
        Tira tira;
        if (!FTixEntryAt(ptix, iBlock, iPos, &tira))
            return "<none>";
        char sz[256];
        TiraKeyText(&tira, &src, sz);
        return sz;
    }
    std::vector<int> Counts(Tix* ptix)
    {
        std::vector<int> v;
        for (int i = 0; i < CTxbOfTix(ptix); i++)
            v.push_back(PtxbdOf(ptix, i)->cTira);
        return v;
    }
    std::vector<int32_t> FreeSlots(Tix* ptix)
    {
        const int32_t* p = (const int32_t*)ptix->plFree->pData;
        return std::vector<int32_t>(p, p + ptix->plFree->count);
    }
    // Every entry in key order: its key and record number.
    std::vector<std::pair<std::string, int32_t>> Walk(Tix* ptix)
    {
        std::vector<std::pair<std::string, int32_t>> v;
        TixCursor cur = {0, 0};
        Tira tira;
        while (FTixNextEntry(ptix, &cur, &tira)) {
            char sz[256];
            TiraKeyText(&tira, &src, sz);
            v.emplace_back(sz, RnOfTira(&tira));
        }
        return v;
    }
    static Sad SadOf(const std::string& name, int inst = 0)
    {
        Sad sad;
        ClearSad(&sad);
        SadSetSingle(&sad, name.c_str(), inst);
        return sad;
    }
};

// Four lowercase base-36 digits of i: distinct short keys that sort as i does.
inline std::string Key36(int i)
{
    // Digits come before letters in the character order, which makes the keys sort like the
    // numbers. 385 = 10 * 36 + 25 gives "00ap". Beyond 36^4 - 1 = 1679615 the top digits are lost
    // and keys repeat.
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s(4, '0');
    for (int k = 3; k >= 0; k--, i /= 36)
        s[k] = digits[i % 36];
    return s;
}
