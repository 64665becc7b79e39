// The C-family language classes: their settings, word tables and comment and range sets.
#include <gtest/gtest.h>
#include "lang/cmtset.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include <cstring>
#include <string>

namespace {

// Checks the built-in C-family language classes, fetched by slot number through PlangInSlot,
// against tables of expected values. The first test compares each class's settings with its
// FamilyRow and looks up its keywords in the hashed table. The others check the order and kind of
// the comment and string ranges, sample words with their styles, the reserved words, and the
// indent and identifier rules. The tests only read the shared Lang objects, so they do not depend
// on each other's order.
struct FamilyRow {
    int ilang;
    int cReserved;
    int cPairs;
    const char* szSelf;
    const char* szBase;
    const char* szTokMacros;
    int fCaseSensitive;
    int fCPreprocessor;
    int fClassFlag;
    int cRanges;
};

// Slots 7 and 21 have the class flag in place of the C preprocessor. Slot 20, PHP, is the one that
// ignores case and has a fifth range.
const FamilyRow rgFamily[] = {
    {1, 74, 121, "this", "", "C.tom", 1, 1, 0, 4},
    {3, 79, 140, "this", "__super", "C.tom", 1, 1, 0, 4},
    {12, 158, 186, "this", "", "C.tom", 1, 1, 0, 4},
    {7, 62, 69, "this", "super", "Java.tom", 1, 0, 1, 4},
    {13, 64, 128, "this", "", "C.tom", 1, 1, 0, 4},
    {21, 70, 127, "this", "super", "objc.tom", 1, 0, 1, 4},
    {20, 121, 154, "$this", "parent", "php.tom", 0, 1, 0, 5},
};

TEST(LangCFamily, EachClassHasItsSettingsOnTopOfTheCommonOnes)
{
    const uint32_t grfCommon = flangSyntax | flangDecorations | flangSmartTab | flangCommentStyles | flangCHex |
                               flangNumbers | flangCInit;
    for (const FamilyRow& row : rgFamily) {
        Lang* plang = PlangInSlot(row.ilang);
        ASSERT_NE(plang, nullptr) << row.ilang;
        SCOPED_TRACE(plang->szName);
        EXPECT_EQ(plang->kind, langkBuiltin);
        EXPECT_EQ(plang->cReserved, row.cReserved);
        EXPECT_EQ(plang->cKeywordPairs, row.cPairs);
        EXPECT_STREQ(plang->szSelf, row.szSelf);
        EXPECT_STREQ(plang->szBase, row.szBase);
        EXPECT_STREQ(plang->szTokMacroFile, row.szTokMacros);
        EXPECT_EQ(plang->fCaseSensitive, row.fCaseSensitive);
        EXPECT_EQ(plang->fCPreprocessor, row.fCPreprocessor);
        EXPECT_EQ(plang->fClassFlag, row.fClassFlag);
        EXPECT_EQ(plang->fSmartIndent, 1);
        EXPECT_EQ(plang->fContainsSource, 1);
        // With the PHP bit masked out the flags must equal the common set exactly, so an extra
        // flag fails as well as a missing one.
        EXPECT_EQ(plang->flags & ~flangPhp, grfCommon);
        EXPECT_EQ((plang->flags & flangPhp) != 0, row.ilang == 20);
        EXPECT_STREQ(plang->szIdentExtra, "_$");
        EXPECT_EQ(CRanges(&plang->ranges), row.cRanges);
        // Every keyword of the class's table made it into the hashed table.
        for (int i = 0; i < plang->cKeywordPairs; ++i) {
            int style = -1;
            // Only the lookup is tested here; the styles are sampled in
            // WordTablesKeepTheirOrderAndStyles.
            EXPECT_TRUE(plang->FKeywordStyle(plang->rgKeywordPairs[i].sz, &style)) << plang->rgKeywordPairs[i].sz;
        }
    }
}

// The scanner keeps range indexes 0 to 3 in the lexer state, so their order is fixed.
TEST(LangCFamily, CommentAndRangeSetInItsOrder)
{
    struct RangeWant {
        uint32_t kind;
        const char* szStart;
        const char* szEnd;
        int style;
    };
    // The position in this table is the expected range index. Slot 1 has four ranges and stops
    // before the last row; a class with more than five would need more rows here.
    const RangeWant rgWant[] = {
        {rngLine, "//", "", 95}, {rngMulti, "/*", "*/", 96}, {rngMulti, "\"", "\"", 5}, {rngMulti, "'", "'", 5},
        {rngLine, "#", "", 95},   // PHP only
    };
    for (int ilang : {1, 20}) {
        Lang* plang = PlangInSlot(ilang);
        for (int i = 0; i < CRanges(&plang->ranges); ++i) {
            const RangeRec* prr = PrangeAt(&plang->ranges, i);
            SCOPED_TRACE(std::to_string(ilang) + "/" + std::to_string(i));
            // The kind is taken out with KindOfRange because flags holds other bits too, such as
            // rngReadOnly below.
            EXPECT_EQ(KindOfRange(prr), rgWant[i].kind);
            EXPECT_STREQ(prr->szStart, rgWant[i].szStart);
            EXPECT_STREQ(prr->szEnd, rgWant[i].szEnd);
            EXPECT_EQ(prr->style, rgWant[i].style);
            EXPECT_TRUE(prr->flags & rngReadOnly);
        }
    }
    // A backslash escapes a quote inside a literal.
    const RangeRec* prr = PrangeAt(&PlangInSlot(1)->ranges, 2);
    // The characters are "a\"b" x, with quotes at 0, 3 and 5. The search starts at 1, passes the
    // quote at 3 because of the backslash before it, and returns the address of the closing quote
    // itself, not the one after.
    const char* szLine = "\"a\\\"b\" x";
    EXPECT_EQ(PchFindRangeEnd(&PlangInSlot(1)->ranges, prr, szLine, szLine + 1, "\""), szLine + 5);
}

TEST(LangCFamily, WordTablesKeepTheirOrderAndStyles)
{
    // The first and last rows are checked: 74 reserved words end at index 73 and 121 pairs at
    // index 120. A word added or moved at either end shows up here.
    Lang* plangC = PlangInSlot(1);
    EXPECT_STREQ(plangC->rgszReservedSrc[0], "__cdecl");
    EXPECT_STREQ(plangC->rgszReservedSrc[73], "while");
    EXPECT_STREQ(plangC->rgKeywordPairs[0].sz, "(");
    EXPECT_EQ(plangC->rgKeywordPairs[0].style, 3);
    EXPECT_STREQ(plangC->rgKeywordPairs[120].sz, "NULL");
    EXPECT_EQ(plangC->rgKeywordPairs[120].style, 11);

    struct StyleCase {
        int ilang;
        const char* sz;
        int style;   // -1: not a keyword
    };
    // The same word can differ by class: "nullptr" is unknown in slot 1 and has style 11 in slot
    // 3.
    const StyleCase rgCase[] = {
        {1, "#define", 6},   {1, "while", 7},     {1, "assert", 10},   {1, "#ifdef", 16},  {1, "TRUE", 9},
        {1, "nullptr", -1},  {3, "nullptr", 11},  {3, "__super", 6},   {3, "for_each", 7}, {12, "IUnknown", 71},
        {12, "HRESULT", 57}, {12, "library", 7},  {12, "helpstring", 6}, {12, "DWORD", 6}, {12, "true", -1},
        {7, "synchronized", 8}, {7, "awt", 29},   {7, "null", 11},     {13, "eval", 101},  {13, "Infinity", 100},
        {13, "window", 102}, {21, "@end", 7},     {21, "@selector", 6}, {20, "$GLOBALS", 12}, {20, "defined", 101},
        {20, "define", 16},  {20, "ENDWHILE", 7},   // PHP ignores case
    };
    for (const StyleCase& c : rgCase) {
        int style = -1;
        bool f = PlangInSlot(c.ilang)->FKeywordStyle(c.sz, &style);
        // A style of -1 in the table means that the lookup must fail; the style is compared only
        // after a hit.
        EXPECT_EQ(f, c.style >= 0) << c.ilang << " " << c.sz;
        if (f) {
            EXPECT_EQ(style, c.style) << c.ilang << " " << c.sz;
        }
    }

    struct ReservedCase {
        int ilang;
        const char* sz;
        bool f;
    };
    // Reserved words are a separate list from the keywords. "this" is the szSelf of slot 7 and yet
    // not reserved there, and "While" fails in slot 1 although "while" is its last reserved word.
    const ReservedCase rgReserved[] = {
        {1, "coclass", true}, {1, "__super", false}, {3, "__super", true}, {3, "int64_t", true},
        {12, "IUnknown", true}, {12, "midl_user_free", true}, {7, "TRUE", true}, {7, "this", false},
        {13, "undefined", true}, {21, "self", true}, {21, "alignas", false}, {20, "__HALT_COMPILER", true},
        {20, "trait", true}, {1, "While", false},
    };
    for (const ReservedCase& c : rgReserved)
        EXPECT_EQ(FLangIsReservedWord(c.ilang, c.sz), c.f) << c.ilang << " " << c.sz;
}

TEST(LangCFamily, IndentKindsAndIdentifierCharactersComeFromLangC)
{
    struct IndentCase {
        const char* sz;
        int kind;
    };
    // The whole word must match, so "{{" gives 0. "If" gives 0 as well, even for slot 20, whose
    // keywords ignore case.
    const IndentCase rgCase[] = {{"if", 1},   {"else", 1}, {"while", 1}, {"for", 1}, {"foreach", 1},
                                 {"do", 1},   {"switch", 1}, {"case", 1}, {"try", 1}, {"catch", 1},
                                 {"{", 3},    {"}", 4},    {"If", 0},    {"return", 0}, {"", 0}, {"{{", 0}};
    for (int ilang : {1, 3, 7, 12, 13, 20, 21})
        for (const IndentCase& c : rgCase)
            EXPECT_EQ(LangIndentKindOfWord(ilang, c.sz), c.kind) << ilang << " " << c.sz;
    // '$' and '~' count as identifier characters along with letters, digits and the underscore.
    for (char ch : {'a', 'Z', '0', '9', '$', '_', '~'})
        EXPECT_TRUE(FLangIdentChar(3, ch)) << ch;
    // The terminating zero must be refused, so that a scan over identifier characters stops at the
    // end of a string. The cast prints the character as a number, since '\0' and '\xE9' would not
    // be readable in a message.
    for (char ch : {'@', '#', '-', ' ', '\0', '\xE9'})
        EXPECT_FALSE(FLangIdentChar(3, ch)) << static_cast<int>(ch);
}

}  // namespace
