// The tokenizer on random C text against a small reference lexer of words, strings, block and
// line comments and one-character punctuation: the same tokens at the same places, comments
// and strings across lines included.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "lang/tok.h"
#include "toolbox/erc.h"
#include "testutil.h"
#include <random>
#include <string>
#include <vector>

namespace {

// The test compares two lists of text, line and column: one collected from the tokenizer, the
// other worked out from the same lines by the reference lexer. The line generator and that lexer
// belong together, since the generator spaces its pieces so that the lexer's few rules are enough,
// and a new kind of piece may need a new rule. At the first round that differs, the test reports
// the index, both tokens, the whole text and up to four tokens before it, then stops.
struct RefTok {
    std::string text;
    int32_t ln, ich;
    bool operator==(const RefTok& o) const { return text == o.text && ln == o.ln && ich == o.ich; }
};
std::ostream& operator<<(std::ostream& os, const RefTok& t) { return os << t.ln << ":" << t.ich << " [" << t.text << "]"; }

// Digits and "$" count as word characters at any place, so "0x1F", "42" and "$v" are each one
// token.
bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Comments are skipped; a string left open at its line end gives the rest of that line and
// reading goes on after the closing quote on a later line (with none, the file ends first).
std::vector<RefTok> RefLex(const std::vector<std::string>& lines)
{
    std::vector<RefTok> v;
    // Both flags live outside the line loop, so an open comment or string carries over to later
    // lines. At most one is set, as each is set only where neither was.
    bool fInComment = false, fInString = false;
    for (int32_t ln = 0; ln < static_cast<int32_t>(lines.size()); ++ln) {
        const std::string& s = lines[ln];
        size_t i = 0;
        while (i < s.size()) {
            if (fInComment) {
                size_t e = s.find("*/", i);
                if (e == std::string::npos) {
                    i = s.size();
                    break;
                }
                fInComment = false;
                i = e + 2;
                continue;
            }
            // The rest of an open string gives no token of its own. The lines `x "ab` and `cd" y`
            // give x at 0:0, `"ab` at 0:2 and y at 1:4.
            if (fInString) {
                size_t e = s.find('"', i);
                if (e == std::string::npos) {
                    i = s.size();
                    break;
                }
                fInString = false;
                i = e + 1;
                continue;
            }
            char c = s[i];
            if (c == ' ' || c == '\t') {
                ++i;
            } else if (s.compare(i, 2, "/*") == 0) {
                fInComment = true;
                i += 2;
            } else if (s.compare(i, 2, "//") == 0) {
                i = s.size();
            } else if (s.compare(i, 2, "*/") == 0) {
                // Outside a comment the closing mark is one token of two characters, so it must be
                // tested before the one-character case below.
                v.push_back({"*/", ln, static_cast<int32_t>(i)});
                i += 2;
            } else if (c == '"') {
                // The search starts after the opening quote, which would otherwise close itself.
                // Backslashes have no special meaning here, and the generator makes none.
                size_t e = s.find('"', i + 1);
                if (e == std::string::npos) {
                    v.push_back({s.substr(i), ln, static_cast<int32_t>(i)});
                    fInString = true;
                    i = s.size();
                } else {
                    v.push_back({s.substr(i, e + 1 - i), ln, static_cast<int32_t>(i)});
                    i = e + 1;
                }
            } else if (IsWordChar(c)) {
                size_t e = i;
                while (e < s.size() && IsWordChar(s[e]))
                    ++e;
                v.push_back({s.substr(i, e - i), ln, static_cast<int32_t>(i)});
                i = e;
            } else {
                v.push_back({std::string(1, c), ln, static_cast<int32_t>(i)});
                ++i;
            }
        }
    }
    // Nothing is added while a string is open, so the last element is the start of that string and
    // the list cannot be empty.
    if (fInString)
        v.pop_back();   // a string the file never closes ends the file before it is given
    return v;
}

std::string RandomLine(std::mt19937& rng)
{
    static const char* const rgsz[] = {"x", "abc_1", "$v", "42", "0x1F", "_", "\"s t\"", "\"/* no */\"", "\"// no\"",
                                       "\"", "/*", "*/", "/* \" */", "// \" /*", ";", ",", "(", ")", "{", "}", "[", "]",
                                       "?", "*", " ", "\t"};
    std::string s;
    int n = std::uniform_int_distribution<int>(0, 10)(rng);
    bool fWordLast = false;
    for (int i = 0; i < n; ++i) {
        std::string piece = rgsz[rng() % std::size(rgsz)];
        bool fWord = IsWordChar(piece[0]);
        // No run-together words and no "/" or "*" next to each other outside the pieces.
        if ((fWord && fWordLast) || rng() % 2 || piece[0] == '/' || piece[0] == '*')
            s += ' ';
        s += piece;
        fWordLast = IsWordChar(piece.back());
        if (piece.back() == '/' || piece.back() == '*') {
            s += ' ';
            fWordLast = false;
        }
    }
    return s;
}

class TokLexModelTest : public HeapStateTest {};

TEST_F(TokLexModelTest, RandomCTextGivesTheReferenceTokens)
{
    std::mt19937 rng(3102);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> lines;
        int cln = std::uniform_int_distribution<int>(1, 25)(rng);
        for (int i = 0; i < cln; ++i)
            lines.push_back(RandomLine(rng));
        // It holds no quote or comment mark, so a string or comment still open above it stays open
        // to the end of the file.
        lines.push_back("end");   // the last line is never empty
        DocPtr pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        TOK tok;
        PtokInit(&tok, nullptr);
        tok.SetTimeout(0);
        tok.SetDocPos(pdoc.get(), 0, 0);
        std::vector<RefTok> got;
        unsigned char st[257];
        while (tok.FNextToken(st) && got.size() < 10000)
            got.push_back({std::string(reinterpret_cast<char*>(st + 1), st[0]), tok.posLast.ln, tok.posLast.ich});
        EXPECT_EQ(tok.szError, szTokEof) << round;
        std::vector<RefTok> want = RefLex(lines);
        if (got != want) {
            std::string text;
            for (const std::string& s : lines)
                text += s + "\n";
            // Finds the first difference. If one list is just the start of the other, i is the
            // shorter length and the message says "nothing" for that side.
            size_t i = 0;
            while (i < got.size() && i < want.size() && got[i] == want[i])
                ++i;
            ADD_FAILURE() << "round " << round << " token " << i << ": got "
                          << (i < got.size() ? ::testing::PrintToString(got[i]) : "nothing") << ", want "
                          << (i < want.size() ? ::testing::PrintToString(want[i]) : "nothing") << "\n" << text;
            // The start is held at 0 because size_t cannot go below it: i = 9 shows tokens 5 to 8,
            // and i = 2 shows 0 and 1. Before i both lists agree, so want alone is enough.
            for (size_t k = i >= 4 ? i - 4 : 0; k < i; ++k)
                ADD_FAILURE() << "before: " << ::testing::PrintToString(want[k]);
            return;
        }
    }
    ErcClear();
}

}  // namespace
