// Damaged input for the tokenizer and the token-macro parser: random lines of quotes,
// comment marks, brackets, directives and very long lines, in every scanning mode. Every read
// must end, move forward and keep tokens within 255 characters.
#include <gtest/gtest.h>
#include "langfixture.h"
#include "lang/parse.h"
#include "lang/tok.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "testutil.h"
#include <random>
#include <string>
#include <vector>

namespace {

// Random lines from this generator feed two seeded tests, one for the tokenizer and one for the
// parser of macro files. The first takes the language and the scanning modes from the round
// number, reads each document to its end and checks each token's place against the one before,
// with a short back-up and reread at every seventh token. The second marks the document as a macro
// file, parses it, and checks that the results do not outnumber the lines.
std::string RandomLine(std::mt19937& rng)
{
    static const char* const rgszPiece[] = {"\"", "'", "/*", "*/", "//", "#", "#if", "#else", "#endif", "<", ">",
                                            "[", "]", "(", ")", "{", "}", "\\", "@\"", "L'", "u8\"", "~", " ",
                                            "\t", "x", "MAC", "NOARG", "EMPTY", "'''", "--", "<?php", "__END__",
                                            ",", ";", "##", "\xC2\xA0", "\xE2\x82\xAC", "\x01", "1'0"};
    std::string s;
    int n = std::uniform_int_distribution<int>(1, 20)(rng);   // an empty last line would not be a line of its own
    // About one line in 41 is a single run of 256 to 4092 letters, longer than the 255 characters
    // one token can hold.
    if (std::uniform_int_distribution<int>(0, 40)(rng) == 0)
        return std::string(std::uniform_int_distribution<int>(256, 4092)(rng), 'q');
    for (int i = 0; i < n; ++i)
        s += rgszPiece[std::uniform_int_distribution<int>(0, std::size(rgszPiece) - 1)(rng)];
    return s;
}

class TokFuzzTest : public HeapStateTest {};

TEST_F(TokFuzzTest, RandomLinesAlwaysEndAndMoveForward)
{
    Stl* stl = HstlNewHashed(10, 101);
    ASSERT_NE(stl, nullptr);
    // The body of MAC opens a bracket it never closes and uses its parameter on both sides of
    // "##". NOARG is flagged like MAC but gets no parts, and EMPTY has neither the flag nor parts.
    FAppendSzInStl(stl, "MAC", 1);
    FAppendSzPartToMsle(stl, 0, "(", -1);
    FAppendSzPartToMsle(stl, 0, "x", 0);
    FAppendSzPartToMsle(stl, 0, "##", -1);
    FAppendSzPartToMsle(stl, 0, "x", 0);
    FAppendSzInStl(stl, "NOARG", 1);
    FAppendSzInStl(stl, "EMPTY", 0);
    std::mt19937 rng(2026);
    const int rgilang[] = {0, 1, 3, 9, 13, 14, 20, 22};
    for (int round = 0; round < 150; ++round) {
        std::vector<std::string> lines;
        int cln = std::uniform_int_distribution<int>(1, 30)(rng);
        for (int i = 0; i < cln; ++i)
            lines.push_back(RandomLine(rng));
        DocPtr pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        TOK tok;
        PtokInit(&tok, nullptr);
        tok.SetLanguage(rgilang[round % std::size(rgilang)]);
        tok.SetTimeout(0);
        // Each bit of the round number turns on one mode. Round 13 is 8 + 4 + 1, so it has macros,
        // angle skipping and attribute skipping, but not line ends. The pattern repeats after 32
        // rounds.
        if (round & 1)
            tok.FSetMacroTable(stl);
        if (round & 2)
            tok.grf |= ftokLineEnds;
        if (round & 4)
            tok.BeginSkipAngles();
        if (round & 8)
            tok.BeginSkipAttributes();
        if (round & 16)
            tok.SetSkipComments(false);
        tok.SetDocPos(pdoc.get(), 0, 0);
        unsigned char st[257];
        int cTokens = 0;
        TokPos posPrev = {-1, 0, nullptr, 0};
        while (tok.FNextToken(st)) {
            ASSERT_LT(++cTokens, 200000) << "round " << round;
            // A zero must follow the text. With 255 characters it sits at index 256, the last byte
            // of the buffer.
            ASSERT_EQ(st[st[0] + 1], 0);
            bool fForward = tok.posLast.ln > posPrev.ln ||
                            (tok.posLast.ln == posPrev.ln && (tok.posLast.ich > posPrev.ich ||
                                                              (tok.posLast.ich == posPrev.ich && tok.posLast.imac > posPrev.imac)));
            // Strict progress is required between two tokens whose imac is not above 0. A step
            // from 3:9 back to 3:5 passes only if one of the two has imac above 0.
            ASSERT_TRUE(fForward || tok.posLast.imac > 0 || posPrev.imac > 0) << "round " << round << " token " << cTokens;
            posPrev = tok.posLast;
            if (cTokens % 7 == 0) {
                tok.BackUp(3 < cTokens ? 3 : 1);
                unsigned char st2[257];
                for (int k = 0; k < (3 < cTokens ? 3 : 1); ++k)
                    ASSERT_TRUE(tok.FNextToken(st2) || tok.szError == szTokEof) << "round " << round;
                // The next comparison must start from where the reread ended, not from the token
                // before the back-up.
                posPrev = tok.posLast;
            }
        }
        EXPECT_TRUE(tok.szError == szTokEof) << "round " << round << ": " << (tok.szError ? tok.szError : "null");
    }
    FreeHstl(stl);
    ErcClear();
}

TEST_F(TokFuzzTest, RandomTokenMacroFilesParse)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 100; ++round) {
        std::vector<std::string> lines;
        int cln = std::uniform_int_distribution<int>(1, 20)(rng);
        for (int i = 0; i < cln; ++i) {
            std::string s = RandomLine(rng);
            // Lines take turns: one becomes a directive, the next a call such as "M4(" whose
            // bracket the prefix leaves open, and the third stays raw.
            if (i % 3 == 0)
                s = "#define " + s;
            else if (i % 3 == 1)
                s = "M" + std::to_string(i) + "(" + s;
            lines.push_back(s);
        }
        DocPtr pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        // The language number and the language pointer are set together and before parsing, so
        // that they agree when the parse uses them.
        pdoc->ilang = ilangTokMacro;
        pdoc->lang = PlangOfIlang(ilangTokMacro);
        // Damaged macro lines must not make the parse itself fail.
        ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, true)) << round;
        ASSERT_NE(pdoc->tgl, nullptr);
        // A line may yield at most one entry, so the line count is the upper bound here and for
        // the macro table below, which may also be null.
        EXPECT_LE(CTgle(pdoc->tgl), cln);
        if (pdoc->stlTokenMacros) {
            EXPECT_LE(pdoc->stlTokenMacros->count, cln);
        }
    }
}

}  // namespace
