// tagdesc_test.cpp: lookup presentation on a parsed C++ file: descriptions, metrics, smart
// pointers, decorated declarations, tips as the tip window shows them, and a constant's value.
#include <gtest/gtest.h>
#include "doc/docload.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "symbols/tagdesc.h"
#include "symbols/lookup.h"
#include "symbols/tagdoc.h"
#include "symbols/tgl.h"
#include "projfixture.h"
#include "symlangs.h"
#include "testutil.h"
#include "project/projdb.h"
#include "toolbox/erc.h"
#include "toolbox/tooltip.h"
#include <cstring>
#include <string>
#include "doctypes.h"

namespace {

// Checks how a symbol's location is turned into text: its description, decorated declaration,
// tooltip markup and constant value, plus the questions asked about its scope. SetUpTestSuite
// joins these lines into one C++ file and parses it once; the tests fetch a symbol from the
// resulting tree with Loc, which returns a copy they may alter, and compare what the lookup
// functions write. The trailing numbers are zero-based line indexes, while descriptions count from
// one. Two tests build their own input instead: one fills locations by hand, the other writes
// linked project records. Options changed by a test are global and are put back in TearDown.
const char* const rgszSource[] = {
    "#define LIMIT 100",                                       // 0
    "int total;",                                              // 1
    "int f(int a)",                                            // 2
    "{",                                                       // 3
    "    int x = a;",                                          // 4
    "    std::vector<int> v;",                                 // 5
    "    { int y; }",                                          // 6
    "    return x;",                                           // 7
    "}",                                                       // 8
    "class Shape {",                                           // 9
    "    int area() const;",                                   // 10
    "};",                                                      // 11
    "int Shape::area() const",                                 // 12
    "{",                                                       // 13
    "    return 0;",                                           // 14
    "}",                                                       // 15
    "template <class T> class Handle { T* operator->(); };",   // 16
    "template <class T> class Holder { T get(); };",           // 17
    "template <class T> class my_ptr { };",                    // 18
    "namespace std { template <class T> class unique_ptr { }; }",   // 19
    "Ptr<b> q;",                                               // 20
    "int both = 1 && 2;",                                      // 21
    "char* tip = \"<hr>\";",                                   // 22
};

// Builds a declaration too long for a tip. The start has 15 characters and the repeated piece 14,
// so the loop stops after 21 rounds at 309, and the semicolon makes 310.
std::string LongDecl()
{
    std::string s = "int longest = 0";
    // The piece is full of characters that markup must write as entities, so a cut by length is
    // likely to fall inside one unless the cutter looks for it.
    while (s.size() < 300)
        s += " || a<b && c>d";
    return s + ";";
}

// One C++ file, parsed, for the whole program: the tests only read it.
class TagDesc : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The document type for the file pattern is set
    // before the file is opened and parsed, and the parse has to succeed before Loc can find
    // anything.
    static void SetUpTestSuite()
    {
        EnsureBuiltinLangs();
        SetDocTypeFor(3, "*.cpp");
        pdir = new TempDir;
        std::string text;
        for (const char* sz : rgszSource)
            text += std::string(sz) + "\r\n";
        // The long declaration follows the array, so it stands at index 23 and leaves the
        // numbering of the lines above it unchanged.
        text += LongDecl() + "\r\n";
        path = pdir->Make("shapes.cpp", text);
        pdoc = PdocOpen(path.c_str(), -1, false);
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(FUpdateDocSymbols(pdoc, false));
    }
    static void TearDownTestSuite()
    {
        // The test is needed because a failed assertion in the setup still leads here, possibly
        // before a document was opened. The document goes first, then the folder object its file
        // was made in.
        if (pdoc)
            DocFree(pdoc, false);
        pdoc = nullptr;
        delete pdir;
        FSetDocTypeTable(nullptr, 0);
        UseVerboseSourceTips = true;
        DescriptionMetricsOption = false;
    }
    // Runs after each test, including one that an assertion ended early, so a changed option or a
    // pending error does not reach the next test.
    void TearDown() override
    {
        UseVerboseSourceTips = true;
        DescriptionMetricsOption = false;
        ErcClear();
    }

    // The location of the entry with that dotted name and type anywhere in the file's list.
    static bool FFind(const Tgl* ptgl, const char* szName, int tt, TagLoc* ploc)
    {
        // Depth first, with an entry tested before its children. The name compared is the full
        // dotted one, so "f.{block}.y" is matched whole at its own level and no prefix has to be
        // followed on the way down.
        for (int i = 0; i < CTgle(ptgl); ++i) {
            TagLoc loc;
            TagLocFromTgle(&loc, ptgl, i);
            std::string name = loc.info.sad.szName;
            // The name alone is not enough: "Shape.area" is both the prototype in the class and
            // the function defined after it, and the type tells them apart.
            if (name == szName && loc.info.tt == tt) {
                CopyTagLoc(ploc, &loc);
                return true;
            }
            // The child field is followed only when FTglChild accepts it; an entry that fails this
            // is treated as having no children.
            const Tgl* pchild = PtgleAt(ptgl, i)->child;
            if (FTglChild(pchild) && FFind(pchild, szName, tt, ploc))
                return true;
        }
        return false;
    }
    // Returns by value, so tests can overwrite fields of the result without changing the shared
    // tree.
    static TagLoc Loc(const char* szName, int tt)
    {
        TagLoc loc;
        // Cleared first because a failed search leaves it untouched. The failure is recorded with
        // an expectation, since a fatal assertion cannot be used in a function that returns a
        // value, and the caller then gets the empty location.
        ClearTagLoc(&loc);
        EXPECT_TRUE(FFind(pdoc->tgl, szName, tt, &loc)) << szName << " " << tt;
        return loc;
    }

    // Static because the suite's setup and teardown are static and the tests, which each run on a
    // new fixture object, share one parsed document.
    static TempDir* pdir;
    static std::string path;
    static Doc* pdoc;
};
// Static storage starts these pointers at null, which the teardown relies on when the setup stops
// early.
TempDir* TagDesc::pdir;
std::string TagDesc::path;
Doc* TagDesc::pdoc;

// The tip as its window shows it: entities read, "[b]", "[/b]" and "[hr]" for the tags.
std::string Shown(const char* sz)
{
    std::string s;
    TipToken tok;
    // PchNextTipToken fills the token and returns the place where the next one starts, so the loop
    // ends at the terminating zero.
    for (const char* pch = sz; *pch;) {
        pch = PchNextTipToken(pch, &tok);
        switch (tok.tag) {
        // Appended by length, as a text token is a pointer and a byte count.
        case tipTagText: s.append(tok.pch, tok.cb); break;
        case tipTagBold: s += "[b]"; break;
        case tipTagBoldEnd: s += "[/b]"; break;
        case tipTagHr: s += "[hr]"; break;
        case tipTagBr: s += "\n"; break;
        // An unexpected tag leaves a visible mark, so the comparison fails instead of silently
        // losing it.
        default: s += "[?]"; break;
        }
    }
    return s;
}

TEST_F(TagDesc, DescriptionsNameTheContextTheFileAndSpans)
{
    const struct {
        const char* szName;
        int tt;
        bool fLong;
        std::string want;
    } cases[] = {
        {"f.x", ttVariable, false, "Local Variable of f"},
        {"f.{block}.y", ttVariable, false, "Local Variable of f"},
        {"total", ttVariable, false, "Global Variable in " + path},
        {"total", ttVariable, true, "Global Variable in " + path + " at line 2"},
        {"f", ttFunction, true, "Function in " + path + " at line 3 (7 lines)"},
        {"f", ttFunction, false, "Function in " + path},
        {"Shape.area", ttMemberFunction, false, "Member Function of Shape"},
        {"Shape.area", ttMemberPrototype, true, "Member Function Prototype in " + path + " at line 11"},
    };
    for (const auto& c : cases) {
        TagLoc loc = Loc(c.szName, c.tt);
        char sz[256];
        GetTagLocDescription(&loc, sz, c.fLong);
        EXPECT_EQ(sz, c.want) << c.szName << (c.fLong ? " long" : " short");
    }
    // Files: the path at line 0, else the line inside its enclosing symbol.
    const struct {
        int32_t ln;
        std::string want;
    } files[] = {{0, path}, {4, "inside f at line 5"}, {1, "line 2"}, {17, "inside Holder at line 18"}};
    for (const auto& c : files) {
        TagLoc loc;
        if (c.ln == 0)
            TagLocFromFile(&loc, path.c_str(), -1, false);
        else
            TagLocOfDocLine(pdoc, c.ln, "shapes.cpp", &loc);
        char sz[256];
        GetTagLocDescription(&loc, sz, true);
        EXPECT_EQ(sz, c.want) << c.ln;
    }
}

TEST_F(TagDesc, MetricsFollowTheLongDescriptionAboveTwoLinesOfCode)
{
    // Packs three counts into one word: lines of code from bit 16, BR from bit 10 and DC below
    // that. For example word(40, 3, 1) is 0x280403. Nothing is masked, so DC must stay below 1024
    // and BR below 64 or they spill into the next field.
    auto word = [](uint32_t loc, uint32_t dc, uint32_t br) { return loc << 16 | br << 10 | dc; };
    // The limit lies between 2 and 3 lines of code: at 2 even a DC of 5 is left out. Above it, a
    // count of zero drops its own part, so word(40, 0, 2) shows LOC and BR without DC.
    const struct {
        bool fOption;
        uint32_t w;
        const char* szWant;
    } cases[] = {
        {true, word(2, 5, 1), ""},
        {true, word(3, 0, 0), " LOC:3"},
        {true, word(40, 3, 1), " LOC:40 DC:3 BR:1"},
        {true, word(40, 0, 2), " LOC:40 BR:2"},
        {false, word(40, 3, 1), ""},
    };
    std::string base = "Function in " + path + " at line 3 (7 lines)";
    for (const auto& c : cases) {
        TagLoc loc = Loc("f", ttFunction);
        // Replaces the metrics the parser stored, so the expected text depends on the case and not
        // on how f is measured.
        loc.info.metrics[0] = c.w;
        DescriptionMetricsOption = c.fOption;
        char sz[256];
        GetTagLocDescription(&loc, sz, true);
        EXPECT_EQ(sz, base + c.szWant) << std::hex << c.w;
        GetTagLocDescription(&loc, sz, false);
        EXPECT_EQ(sz, "Function in " + path) << "short descriptions have none";
    }
}

// Tells whether a text consists of complete UTF-8 sequences, which shows if a cut went through a
// character.
bool FWholeUtf8(const char* sz)
{
    for (const unsigned char* p = (const unsigned char*)sz; *p;) {
        // The lead byte gives the length of the sequence. A continuation byte such as 0x9F matches
        // no pattern and gives 0, so a text that starts in the middle of a character is refused.
        int cb = *p < 0x80 ? 1 : (*p & 0xE0) == 0xC0 ? 2 : (*p & 0xF0) == 0xE0 ? 3 : (*p & 0xF8) == 0xF0 ? 4 : 0;
        if (cb == 0)
            return false;
        // In a text cut short the terminating zero turns up where a continuation byte is due. It
        // fails the test and ends the function there, so nothing past the end is read.
        for (int i = 1; i < cb; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += cb;
    }
    return true;
}

// Names and paths of characters outside the basic plane, as long as they go: every text is cut
// on a whole character and within 255 bytes, a Reference's long description with the metrics
// included (its parts together outgrow the buffer they are put together in).
TEST_F(TagDesc, TextsOfLongNamesBeyondTheBasicPlaneAreCutOnWholeCharacters)
{
    std::string emoji;
    // 62 characters of four bytes make 248. With the drive prefix and the extension the path takes
    // 253 bytes and still fits its 256-byte field uncut.
    for (int i = 0; i < 62; ++i)
        emoji += "\xF0\x9F\x98\x80";
    DescriptionMetricsOption = true;
    for (int tt : {(int)ttVariable, (int)ttFunction, (int)ttClass, (int)ttReferencePseudo}) {
        // The values run from 17 to 62 in steps of 3, giving names of 65 to 245 bytes, so the
        // point where a text overflows moves through different parts of it.
        for (int cut = 17; cut <= 63; cut += 3) {
            // The one-byte letter at the end shifts whatever follows off the four-byte grid, so a
            // cut at a multiple of four would not land on a character boundary by luck.
            std::string name = emoji.substr(0, 4 * (cut - 1)) + "x";
            TagLoc loc;
            ClearTagLoc(&loc);
            SadSetSimpleName(&loc.info.sad, name.c_str(), 0);
            snprintf(loc.info.sad.szPath, 256, "C:\\%s.c", emoji.c_str());
            // The inputs are checked first, so a broken character found later must come from the
            // functions under test.
            ASSERT_TRUE(FWholeUtf8(loc.info.sad.szName) && FWholeUtf8(loc.info.sad.szPath));
            loc.info.tt = (uint8_t)tt;
            loc.info.lnFirst = loc.info.lnName = 3;
            loc.info.cln = 12;
            loc.info.metrics[0] = 40u << 16 | 1u << 10 | 3u;
            // A Reference also carries the symbol it names in its container field. The doubled
            // name passes 255 bytes from a cut of 35 on (274 bytes), so storing it already needs a
            // clean cut.
            if (tt == ttReferencePseudo)
                SadSetSimpleName(&loc.container.sad, (name + name).c_str(), 0);
            char szName[256], szLong[256], szShort[256];
            GetTagLocDisplayName(&loc, szName);
            GetTagLocDescription(&loc, szLong, true);
            GetTagLocDescription(&loc, szShort, false);
            for (const char* sz : {szName, szLong, szShort}) {
                EXPECT_TRUE(FWholeUtf8(sz)) << tt << " " << cut << ": " << sz;
                // The buffers hold 256 bytes, which leaves 255 for text before the terminating
                // zero.
                EXPECT_LE(strlen(sz), 255u);
            }
        }
    }
}

TEST_F(TagDesc, SmartPointersByNameOrByTheirMembers)
{
    // The unique_ptr here has an empty body, so its qualified name must decide. Handle has an
    // unremarkable name and qualifies by its operator, while Holder shows that having just any
    // member is not enough.
    const struct {
        const char* szName;
        int tt;
        bool fWant;
    } cases[] = {
        {"std.unique_ptr", ttClassTemplate, true},
        {"Handle", ttClassTemplate, true},    // operator->
        {"Holder", ttClassTemplate, false},
        {"my_ptr", ttClassTemplate, false},   // "_ptr", but no standard name and no members
        {"Shape", ttClass, false},
    };
    for (const auto& c : cases) {
        TagLoc loc = Loc(c.szName, c.tt);
        EXPECT_EQ(FTagLocIsSmartPointer(&loc, false), c.fWant) << c.szName;
    }
    // Built by hand with no document behind it, so there are no members to look at and the answer
    // can come only from the type and the dotted name.
    TagLoc loc;
    ClearTagLoc(&loc);
    loc.info.tt = ttClassTemplatePlaceholder;
    SadSetQualName(&loc.info.sad, "boost.shared_ptr", 0);
    EXPECT_TRUE(FTagLocIsSmartPointer(&loc, false)) << "a placeholder by its name alone";
}

TEST_F(TagDesc, QuestionsAboutLocalsAndClasses)
{
    // A parameter does not count as local although it belongs to f. The prototype and the outside
    // definition of the same member both count as in the class.
    const struct {
        const char* szName;
        int tt;
        bool fLocal, fInClass;
    } cases[] = {
        {"f.x", ttVariable, true, false},       {"f.{block}.y", ttVariable, true, false},
        {"f.a", ttParameter, false, false},     {"total", ttVariable, false, false},
        {"Shape.area", ttMemberPrototype, false, true}, {"Shape.area", ttMemberFunction, false, true},
    };
    for (const auto& c : cases) {
        TagLoc loc = Loc(c.szName, c.tt);
        EXPECT_EQ(FTagLocIsLocal(&loc), c.fLocal) << c.szName;
        EXPECT_EQ(FTagLocInClass(&loc), c.fInClass) << c.szName;
    }
    // A Reference is inside a class by where it stands (its holder), never by the symbol it names.
    const struct {
        const char* szHolder;
        int ttHolder;
        const char* szNamed;
        int ttNamed;
        bool fInClass;
    } refs[] = {
        {"f", ttFunction, "Shape", ttClass, false},
        {"Shape.area", ttMemberFunction, "total", ttVariable, true},
        {"Shape", ttClass, "Handle", ttClassTemplate, true},
        {"f.{block}", ttCodeBlock, "Shape.area", ttMemberPrototype, false},
    };
    for (const auto& r : refs) {
        // The Reference is made from its holder's location: the info part keeps the holder's name
        // and lines and gets a new type, while the container part takes the named symbol.
        TagLoc ref = Loc(r.szHolder, r.ttHolder);
        ref.info.tt = ttReferencePseudo;
        // For a Reference this is an offset from the holder's first line and not a count of lines,
        // so 1 means the holder's second line.
        ref.info.cln = 1;
        TagLoc named = Loc(r.szNamed, r.ttNamed);
        CopySadInfo(&ref.container, &named.info);
        EXPECT_EQ(FTagLocInClass(&ref), r.fInClass) << r.szHolder << " naming " << r.szNamed;
    }
    TagLoc loc = Loc("f.{block}.y", ttVariable);
    // Each step replaces the location with its parent: first the block, then f. At the top the
    // call returns false and must leave the location as it was, so a caller can loop until it
    // fails.
    ASSERT_TRUE(FTagLocToContainer(&loc));
    EXPECT_EQ(loc.info.tt, ttCodeBlock);
    ASSERT_TRUE(FTagLocToContainer(&loc));
    EXPECT_STREQ(loc.info.sad.szName, "f");
    EXPECT_FALSE(FTagLocToContainer(&loc));
    EXPECT_STREQ(loc.info.sad.szName, "f") << "unchanged at the top";
}

// A member defined outside its class: the qualifier goes and the class context stands in its
// place, bold with fBold; an in-class declaration gets the same.
TEST_F(TagDesc, DecoratedDeclarationsOfMembers)
{
    // The text can grow: bold adds 7 characters, and a prototype gains another 7 for "Shape::". A
    // std qualifier is dropped instead, and in the last case only the declared name is made bold,
    // not the same word in the comment.
    const struct {
        const char* szName;
        int tt;
        const char* szText;
        bool fBold;
        const char* szWant;
    } cases[] = {
        {"Shape.area", ttMemberFunction, "int Shape::area() const", true, "int <b>Shape::area</b>() const"},
        {"Shape.area", ttMemberFunction, "int Shape::area() const", false, "int Shape::area() const"},
        {"Shape.area", ttMemberPrototype, "int area() const;", true, "int <b>Shape::area</b>() const;"},
        {"f.v", ttVariable, "std::vector<int> v;", false, "vector<int> v;"},
        {"total", ttVariable, "int total; // total", true, "int <b>total</b>; // total"},
    };
    for (const auto& c : cases) {
        TagLoc loc = Loc(c.szName, c.tt);
        char sz[256];
        // Copied to a writable buffer because the decoration is done in place, within the size
        // passed along.
        snprintf(sz, sizeof sz, "%s", c.szText);
        DecorateDeclText(&loc, sz, c.fBold, sizeof sz);
        EXPECT_STREQ(sz, c.szWant) << c.szName << " " << c.szText;
    }
    // From the source line, through the location's document.
    TagLoc loc = Loc("Shape.area", ttMemberFunction);
    // A counted string: the first byte holds the length and the text starts after it, which limits
    // it to 255 bytes.
    unsigned char st[256];
    ASSERT_TRUE(FGetTagLocDeclText(&loc, st, true, true));
    // Here the parentheses are bold too, each in its own pair of tags, and the trailing const of
    // the source line is gone.
    EXPECT_EQ(std::string((const char*)st + 1, st[0]), "int <b>Shape::area</b><b>(</b><b>)</b>");
}

// Tips are markup: the source text shows as written ("<int>", "<b>", "&&", "<hr>" in a string),
// only the name is bold; a long declaration is cut on whole entities.
TEST_F(TagDesc, TipsShowTheSourceTextAsWritten)
{
    // The verbose form adds a rule and the long description below the declaration. A code block
    // has no declaration to show and gives an empty tip even when verbose.
    const struct {
        const char* szName;
        int tt;
        bool fVerbose;
        std::string want;
    } cases[] = {
        {"f.v", ttVariable, false, "vector<int> [b]v[/b];"},
        {"q", ttVariable, false, "Ptr<b> [b]q[/b];"},
        {"both", ttVariable, false, "int [b]both[/b] = 1 && 2;"},
        {"tip", ttVariable, false, "char* [b]tip[/b] = \"<hr>\";"},
        {"total", ttVariable, true, "int [b]total[/b];[hr]Global Variable in " + path + " at line 2"},
        {"Handle", ttClassTemplate, true,
         "template <class T> class [b]Handle[/b] { T* operator->(); };[hr]Class Template in " + path + " at line 17"},
        {"Handle", ttClassTemplate, false, "template <class T> class [b]Handle[/b] { T* operator->(); };"},
        {"Handle.operator->", ttMemberPrototype, false, "operator->"},   // an operator is its own text
        {"f.{block}", ttCodeBlock, true, ""},
    };
    for (const auto& c : cases) {
        UseVerboseSourceTips = c.fVerbose;
        TagLoc loc = Loc(c.szName, c.tt);
        char sz[cbTipHtmlMax];
        GetTagLocTooltipHtml(&loc, sz);
        EXPECT_EQ(Shown(sz), c.want) << c.szName << " raw: " << sz;
    }
    // Without the description the whole tip is the declaration, so its length can be held against
    // the declaration's own limit.
    UseVerboseSourceTips = false;
    TagLoc loc = Loc("longest", ttVariable);
    char sz[cbTipHtmlMax];
    GetTagLocTooltipHtml(&loc, sz);
    // The limit applies to the raw markup, where an ampersand takes five bytes, and not to the
    // characters shown.
    EXPECT_LE(strlen(sz), (size_t)cbTipDeclMax);
    std::string shown = Shown(sz), source = LongDecl();
    // The marked-up start is 19 characters long and stands for the first 12 of the source, "int
    // longest ", which is why the two offsets below differ.
    ASSERT_EQ(shown.substr(0, 19), "int [b]longest[/b] ");
    std::string rest = shown.substr(19);
    // An empty remainder would also be a prefix of the source, so a minimum length is required
    // first. Half an entity left at the end would show as stray text and break the comparison that
    // follows.
    EXPECT_GT(rest.size(), 50u);
    EXPECT_EQ(source.substr(12, rest.size()), rest) << "a prefix of the source, no entity cut";
}

TEST_F(TagDesc, AConstantsValueIsTheTokenAfterItsName)
{
    TagLoc loc = Loc("LIMIT", ttConstant);
    // Filled beforehand so that a call which writes nothing is noticed.
    char sz[32] = "junk";
    ASSERT_TRUE(FConstantValueText(&loc, sz, sizeof sz));
    EXPECT_STREQ(sz, "100");
    // A size of 3 leaves two characters and the terminating zero. The shortened value still counts
    // as success.
    ASSERT_TRUE(FConstantValueText(&loc, sz, 3));
    EXPECT_STREQ(sz, "10") << "bounded by the size";
    TagLoc total = Loc("total", ttVariable);
    EXPECT_FALSE(FConstantValueText(&total, sz, sizeof sz));
    // A symbol that is not a constant empties the buffer, which still held "10" from the call
    // before.
    EXPECT_STREQ(sz, "");
}

// Custom Tags and Labels of a closed file take their context from the project's records: the
// innermost record at the line, then its parents up to a container. Damaged chains that loop
// (a record its own sibling, two records each other's parent) end after the file's records.
TEST_F(TagDesc, RecordWalksFindTheContextAndEndOnLoopingChains)
{
    TempDir dirProj;
    TestProject proj(dirProj.Path(), dirProj.Path());
    ASSERT_TRUE(proj.FOk());
    // This number is what the locations below carry as their project id, which ties them to this
    // project.
    proj.P()->rnList = 7;
    std::string file = dirProj / "closed.c";
    int32_t rnFile = proj.Add(file);
    ASSERT_GE(rnFile, 0);
    // Adds a record with no relatives: the links are set to rnChainEnd explicitly instead of being
    // left at the zero of the initializer. The name is stored with its length and without a
    // terminator.
    auto add = [&](const char* szName, int tt, int32_t lnFirst, int32_t lnLast) {
        SymRec rec = {};
        rec.cchName = (uint8_t)strlen(szName);
        memcpy(rec.rgchName, szName, rec.cchName);
        rec.lnFirst = rec.lnName = lnFirst;
        rec.lnLast = lnLast;
        rec.rnNext = rec.rnParent = rec.rnFirstChild = rnChainEnd;
        rec.rnFile = rnFile;
        rec.typeWord = (uint32_t)tt;
        return RnAddRec(proj.P()->hfdbSym, &rec);
    };
    // Reads the record, changes its three links and writes it back, so the name and lines survive.
    // It is a second pass because the records refer to each other by numbers known only once they
    // have been added.
    auto link = [&](int32_t rn, int32_t rnNext, int32_t rnParent, int32_t rnChild) {
        SymRec rec;
        ASSERT_TRUE(FGetLiveRec(proj.P()->hfdbSym, rn, &rec));
        rec.rnNext = rnNext;
        rec.rnParent = rnParent;
        rec.rnFirstChild = rnChild;
        ASSERT_TRUE(FPutRec(proj.P()->hfdbSym, rn, &rec));
    };
    int32_t rnFunc = add("outer", ttFunction, 0, 20), rnBlock = add("{block}", ttCodeBlock, 2, 9);
    int32_t rnLabel = add("again", ttLabel, 4, 4), rnOther = add("other", ttFunction, 30, 40);
    int32_t rnLoopA = add("loopA", ttCodeBlock, 50, 60), rnLoopB = add("loopB", ttCodeBlock, 50, 60);
    for (int32_t rn : {rnFunc, rnBlock, rnLabel, rnOther, rnLoopA, rnLoopB})
        ASSERT_GE(rn, 0);
    // The top chain runs from outer to loopA to other. Finding other therefore means getting past
    // loopA, whose child chain leads back to itself.
    link(rnFunc, rnLoopA, rnChainEnd, rnBlock);
    link(rnBlock, rnChainEnd, rnFunc, rnLabel);
    link(rnLabel, rnChainEnd, rnBlock, rnChainEnd);
    link(rnLoopA, rnOther, rnLoopB, rnLoopB);   // each the other's parent and child
    link(rnOther, rnOther, rnChainEnd, rnChainEnd);   // its own sibling
    link(rnLoopB, rnChainEnd, rnLoopA, rnLoopA);
    FileRec frec;
    ASSERT_TRUE(FReadFileRec(proj.iproj, rnFile, &frec));
    // The walk starts from the file record, so the chain is out of reach until this is written.
    frec.rnFirstSym = rnFunc;
    ASSERT_TRUE(FWriteFileRec(proj.iproj, rnFile, &frec));

    int32_t rn = -1;
    SymRec rec;
    ASSERT_TRUE(FProjRecordAtLine(proj.iproj, rnFile, 4, &rn, &rec));
    EXPECT_EQ(rn, rnLabel);
    ASSERT_TRUE(FProjRecordAtLine(proj.iproj, rnFile, 35, &rn, &rec));
    EXPECT_EQ(rn, rnOther);
    EXPECT_FALSE(FProjRecordAtLine(proj.iproj, rnFile, 25, &rn, &rec));
    ASSERT_TRUE(FProjRecordAtLine(proj.iproj, rnFile, 55, &rn, &rec));
    // Both records cover 50 to 60 and each is the other's child, so neither is the innermost and
    // either answer is accepted.
    EXPECT_TRUE(rn == rnLoopA || rn == rnLoopB);

    // Enclosing symbols of a record location come from the parent links.
    TagLoc locRec;
    ASSERT_TRUE(TagLocFromProjRecord(proj.iproj, rnLabel, &locRec));
    ASSERT_TRUE(FTagLocToContainer(&locRec));
    EXPECT_EQ(locRec.info.tt, ttCodeBlock);
    ASSERT_TRUE(FTagLocToContainer(&locRec));
    EXPECT_STREQ(locRec.info.sad.szName, "outer");
    EXPECT_FALSE(FTagLocToContainer(&locRec));

    const struct {
        int tt;
        int32_t ln;
        const char* szWant;
    } cases[] = {{ttLabel, 4, "outer"}, {ttCustomTag, 35, "other"}, {ttLabel, 55, ""}, {ttLabel, 25, ""}};
    for (const auto& c : cases) {
        TagLoc loc;
        ClearTagLoc(&loc);
        loc.info.tt = (uint8_t)c.tt;
        SadSetSimpleName(&loc.info.sad, "tag", 0);
        snprintf(loc.info.sad.szPath, 256, "%s", file.c_str());
        loc.info.sad.projectId = 7;
        loc.info.sad.rnFile = rnFile;
        loc.info.lnFirst = loc.info.lnName = c.ln;
        char sz[256];
        GetTagLocContextName(&loc, sz);
        EXPECT_STREQ(sz, c.szWant) << c.ln;
    }
}

}  // namespace
