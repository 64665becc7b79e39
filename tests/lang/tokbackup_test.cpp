// Backing up and rereading against a recorded token list: random C text with token macros is
// read straight through once, then again with random back-ups and rereads, which must give
// the same tokens at the same places.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "lang/tok.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "testutil.h"
#include <random>
#include <string>
#include <vector>

namespace {

// Two tests read documents built from lines, with a table of five token macros that the first test
// leaves out in every third round. The first test fills a list of these records in one straight
// read, then a second tokenizer on the same document walks that list by index while it backs up
// and rereads at random. The second test reads one fixed text, once with allocations working and
// then with them failing from a chosen point, and compares token texts alone. Each test frees the
// macro table after the tokenizers that used it are gone.
struct Rec {
    std::string text;
    TokPos pos;
};

// The first byte is the length and the text starts at the second, so the bytes 3, 'i', 'n', 't'
// give "int".
std::string St(const unsigned char* st) { return std::string(reinterpret_cast<const char*>(st + 1), st[0]); }

// Two tokens with the same ln and ich but a different imac count as different places, so a replay
// must also land on the same token within an expansion.
bool FSame(const TokPos& a, const TokPos& b) { return a.ln == b.ln && a.ich == b.ich && a.imac == b.imac; }

// Pieces are each followed by a space, so neighbours never run together and a line is never empty.
// "PAIR(" and "1)" are separate pieces, so a macro call can stay open over other pieces and later
// lines, or never close.
std::string RandomCLine(std::mt19937& rng)
{
    static const char* const rgsz[] = {"int", "x1", "_y", "42", "0x1F", "3.5e+2", "\"s t\"", "'c'", "/* c */", "+=", "->",
                                       "(", ")", "{", "}", ";", ",", "TWO", "PAIR(a, b)", "SELF", "EMPTY", "CAT(p, q)",
                                       "PAIR(", "1)", " ", "\t"};
    std::string s;
    int n = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int i = 0; i < n; ++i) {
        s += rgsz[rng() % std::size(rgsz)];
        s += ' ';
    }
    return s;
}

// Macro parts are added by the macro's index in order of appending: TWO is 0, PAIR 1, SELF 2,
// EMPTY 3 and CAT 4. A macro inserted in the middle shifts the later indexes. The caller must free
// the table with FreeHstl.
Stl* PstlMacros()
{
    Stl* stl = HstlNewHashed(10, 101);
    // TWO -> a b ; PAIR(x, y) -> [ y x ] ; SELF -> SELF + ; EMPTY -> nothing ; CAT(x, y) -> x##y
    FAppendSzInStl(stl, "TWO", 0);
    FAppendSzPartToMsle(stl, 0, "a", -1);
    FAppendSzPartToMsle(stl, 0, "b", -1);
    FAppendSzInStl(stl, "PAIR", 1);
    FAppendSzPartToMsle(stl, 1, "[", -1);
    // The last argument is the zero-based parameter that the part stands for, or -1 for literal
    // text. Here y comes before x, so PAIR(a, b) gives [ b a ].
    FAppendSzPartToMsle(stl, 1, "y", 1);
    FAppendSzPartToMsle(stl, 1, "x", 0);
    FAppendSzPartToMsle(stl, 1, "]", -1);
    FAppendSzInStl(stl, "SELF", 0);
    FAppendSzPartToMsle(stl, 2, "SELF", -1);
    FAppendSzPartToMsle(stl, 2, "+", -1);
    FAppendSzInStl(stl, "EMPTY", 0);
    FAppendSzInStl(stl, "CAT", 1);
    FAppendSzPartToMsle(stl, 4, "x", 0);
    FAppendSzPartToMsle(stl, 4, "##", -1);
    FAppendSzPartToMsle(stl, 4, "y", 1);
    return stl;
}

class TokBackUpTest : public HeapStateTest {};

TEST_F(TokBackUpTest, BackUpsAndRereadsReplayTheRecordedTokens)
{
    Stl* stl = PstlMacros();
    std::mt19937 rng(2610);
    for (int round = 0; round < 60; ++round) {
        std::vector<std::string> lines;
        int cln = std::uniform_int_distribution<int>(1, 40)(rng);
        for (int i = 0; i < cln; ++i)
            lines.push_back(RandomCLine(rng));
        DocPtr pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        bool fMacros = round % 3 != 0;
        std::vector<Rec> recs;
        {
            // This tokenizer ends with the inner block, before the replaying one is made, and
            // leaves its result in recs.
            TOK tok;
            PtokInit(&tok, nullptr);
            tok.SetTimeout(0);
            if (fMacros) {
                ASSERT_TRUE(tok.FSetMacroTable(stl));
            }
            tok.SetDocPos(pdoc.get(), 0, 0);
            unsigned char st[257];
            // The cap bounds the loop should the read not end by itself, and the check of szError
            // below tells the end of the file from any other stop.
            while (tok.FNextToken(st) && recs.size() < 5000)
                recs.push_back({St(st), tok.posLast});
            ASSERT_EQ(tok.szError, szTokEof);
        }
        TOK tok;
        PtokInit(&tok, nullptr);
        tok.SetTimeout(0);
        if (fMacros) {
            ASSERT_TRUE(tok.FSetMacroTable(stl));
        }
        tok.SetDocPos(pdoc.get(), 0, 0);
        unsigned char st[257];
        size_t iNext = 0;   // the recorded token the next read must give
        size_t cRead = 0;   // tokens in the ring since the start
        // A back-up can undo up to 100 tokens while a read gains one, so the walk needs a step
        // limit as well as the end of the list.
        for (int step = 0; step < 3000 && iNext < recs.size(); ++step) {
            int op = rng() % 10;
            if (op == 0 && cRead > 0) {
                // With iNext and cRead both 5, n is 1 to 5. The two counters start at 0 and change
                // by the same amounts, so iNext is above 0 here and the modulus is not zero.
                int n = 1 + static_cast<int>(rng() % std::min<size_t>(iNext, std::min<size_t>(cRead, 100)));
                tok.BackUp(n);
                iNext -= n;
                cRead -= n;
                continue;
            }
            if (op == 1 && iNext > 0) {
                // Picks one of the last 40 tokens already passed: with iNext 10 and a remainder of
                // 3, j is 6.
                size_t j = iNext - 1 - rng() % std::min<size_t>(iNext, 40);
                if (j + 100 < iNext)
                    continue;
                // A reread moves posLast to the old token but leaves iNext alone, so the next read
                // must still give recs[iNext], not the token after j.
                tok.RereadAt(recs[j].pos);
                ASSERT_TRUE(FSame(tok.posLast, recs[j].pos)) << "round " << round << " reread " << j;
                continue;
            }
            ASSERT_TRUE(tok.FNextToken(st)) << "round " << round << " token " << iNext << ": " << (tok.szError ? tok.szError : "");
            ASSERT_EQ(St(st), recs[iNext].text) << "round " << round << " token " << iNext;
            ASSERT_TRUE(FSame(tok.posLast, recs[iNext].pos)) << "round " << round << " token " << iNext;
            ++iNext;
            ++cRead;
        }
    }
    FreeHstl(stl);
    ErcClear();
}

// Every allocation failing from the n-th on while macros expand (arguments across lines and
// past the argument buffer): the read ends, with the tokens before the failure as recorded,
// and nothing is left allocated.
TEST_F(TokBackUpTest, EveryAllocationFailureWhileExpandingEndsTheReadCleanly)
{
    Stl* stl = PstlMacros();
    std::vector<std::string> lines = {"int PAIR(1,", "  2) CAT(p, q) TWO;", "PAIR(" + std::string(4000, 'w'),
                                      std::string(300, 'v') + ", x) SELF EMPTY end"};
    DocPtr pdoc = PdocFromLines(lines);
    ASSERT_TRUE(pdoc);
    // Returns why the read stopped and leaves the token texts in pv. The cast gives both return
    // statements the same type, which the deduced return type requires.
    auto read = [&](std::vector<std::string>* pv) {
        TOK tok;
        PtokInit(&tok, nullptr);
        tok.SetTimeout(0);
        if (!tok.FSetMacroTable(stl))
            return static_cast<const char*>(ercLowMemory);
        tok.SetDocPos(pdoc.get(), 0, 0);
        unsigned char st[257];
        int cReads = 0;
        while (tok.FNextToken(st) && pv->size() < 1000) {
            pv->push_back(St(st));
            // Every fourth read takes two tokens back, from the tokenizer and from the list. Four
            // reads thus gain two tokens, so the loop still moves on, and the list stays in step
            // with the tokenizer.
            if (++cReads % 4 == 0 && pv->size() >= 2) {
                tok.BackUp(2);
                pv->resize(pv->size() - 2);
            }
        }
        return tok.szError;
    };
    std::vector<std::string> all;
    ASSERT_EQ(read(&all), szTokEof);
    ASSERT_GT(all.size(), 10u);
    // Counted after a complete read, with the document and the macro table alive, so a difference
    // later comes from a read that was cut short.
    int32_t cBlocks = CHeapBlocks();
    for (int n = 0; n < 30; ++n) {
        std::vector<std::string> v;
        SetHeapFailCountdown(n, 1000000);
        const char* szError = read(&v);
        // Failures are switched off before the checks, so they and the next round start with
        // allocation working.
        SetHeapFailCountdown(0, 0);
        ErcClear();
        FHeapReserve();
        // These compare pointers, not text, so the read must return one of the two constants
        // themselves. The end of the file is also accepted, as a large n may not be reached.
        ASSERT_TRUE(szError == szTokEof || szError == ercLowMemory) << n << ": " << (szError ? szError : "null");
        // A failed read may give fewer tokens, but those it gave must be the first ones of the
        // full list.
        ASSERT_LE(v.size(), all.size()) << n;
        for (size_t i = 0; i < v.size(); ++i)
            ASSERT_EQ(v[i], all[i]) << n << " token " << i;
        EXPECT_EQ(CHeapBlocks(), cBlocks) << n;
    }
    FreeHstl(stl);
    ErcClear();
}

}  // namespace
