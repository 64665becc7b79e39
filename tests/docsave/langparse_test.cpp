// langparse_test.cpp: language properties in XML and the older binary records, the document
// matcher, parsing by expressions, and the makefile, JSON and search-results languages.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/doclang.h"
#include "doc/docload.h"
#include "lang/parse.h"
#include "doctypes.h"
#include "lang/cmtset.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "lang/langprop.h"
#include "doc/sel.h"
#include "search/find.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/plex.h"
#include "toolbox/rex.h"
#include "toolbox/stl.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <functional>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Drives the language layer through small documents built in memory or written to a temporary
// folder, and compares the outcome with literal expected values. Parsing tests bind a language by
// table index and then either parse into a list of their own, held in a TglPtr, or let
// FEnsureDocParsed put one in pdoc->tgl. SymsOf flattens a list into sorted Sym records and
// CollectJson walks nested ones, so a whole result is checked in one comparison. Languages are
// shared table entries: a test that adds one frees the documents bound to it before DeleteLang.
// Expected failures are followed by ErcClear.
struct Sym {
    std::string name;
    int tt;
    int32_t lnFirst, cln, lnName, ichName;
    // Equality covers each field, so comparing two vectors of Sym also catches an extent or a name
    // position that is off by one.
    bool operator==(const Sym& o) const = default;
};

// gtest finds this operator through the namespace of Sym and uses it to print the lists when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const Sym& s)
{
    return os << "{" << s.name << " tt" << s.tt << " ln" << s.lnFirst << " cln" << s.cln << " @" << s.lnName << ","
              << s.ichName << "}";
}

// The entries in the order of their start lines, then names.
std::vector<Sym> SymsOf(const Tgl* ptgl)
{
    std::vector<Sym> v;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        // The name is taken by its stored length, so nothing here relies on a terminator.
        std::string name(pe->rgchName, pe->cchName);
        // The byte 2 inside a name is turned into a dot, which lets expected names be written as
        // plain text.
        std::replace(name.begin(), name.end(), '\x02', '.');
        v.push_back({name, pe->tt, pe->lnFirst, pe->cln, pe->lnName, pe->ichName});
    }
    std::sort(v.begin(), v.end(), [](const Sym& a, const Sym& b) {
        return a.lnFirst != b.lnFirst ? a.lnFirst < b.lnFirst : a.name < b.name;
    });
    return v;
}

// unique_ptr calls this only for a list that is not null. Lists hanging from pdoc->tgl belong to
// the document and must not be wrapped in a TglPtr as well.
struct TglDeleter {
    void operator()(Tgl* p) const { FreeTgl(p); }
};
using TglPtr = std::unique_ptr<Tgl, TglDeleter>;

// Has to run before a parse, since the parse goes by the language bound to the document. The tests
// below pass 5 for search results, 15 for makefiles and 25 for JSON.
void BindLang(Doc* pdoc, int ilang) { DocSetLang(pdoc, ilang); }

// ---- Properties ----

LangProps PropsFixture()
{
    LangProps props;
    // Only some of the fields are set below, so the rest depend on this call coming first.
    InitLangProps(&props);
    strcpy(props.szName, "Fixture Lang");
    strcpy(props.szComment, "for the tests");
    props.kind = langkUser;
    props.fCaseSensitive = 1;
    props.fSyntax = 1;
    props.fRegexParse = 1;
    props.fIntelHex = 1;
    strcpy(props.szIdentExtra, "$#");
    props.stlCustom = HstlNew(4);
    // ValOfPattern packs a symbol type and an expression kind into the one number the list keeps
    // beside each string. Kind 0 marks its group with \( and \), kind 2 with plain parentheses.
    FAppendSzInStl(props.stlCustom, "^proc \\([a-z]+\\)", ValOfPattern(0, 0));
    FAppendSzInStl(props.stlCustom, "^block (\\w+)", ValOfPattern(31, 2));
    props.pranges = PrangesetNew();
    // The returned struct carries the expression list and this range set by pointer; the caller
    // releases both with one FreeLangProps.
    FAddRangeFields(props.pranges, rngLine, false, "--", "", -1, 0, 95, false);
    return props;
}

// Works on an element tree in memory, so it checks names, order and values but not how they look
// as text in a file.
TEST(LangProps, TheLanguageElementWritesItsAttributesInOrderAndReadsBack)
{
    LangProps props = PropsFixture();
    XmlNode* proot = XmlNode::Create("Language");
    ASSERT_TRUE(proot);
    WriteLangPropsXml(&props, proot);
    std::vector<std::string> attrs;
    // The attributes hang as a linked list under attrs, which may be null. The loop then leaves
    // the vector empty and the comparison below fails instead of crashing.
    for (const XmlNode* p = proot->attrs ? proot->attrs->firstChild : nullptr; p; p = p->next)
        attrs.push_back(p->name);
    // The order is part of the check, so moving or adding an attribute in the writer breaks it.
    // Flags that are off are listed too: MotorolaHexNum is written although the fixture never sets
    // it.
    const std::vector<std::string> want = {"Name", "Comment", "CaseSensitive", "CPreprocessor", "SmartIndent",
                                           "ContainsSourceCode", "SyntaxFormatting", "UseRegexParsing",
                                           "SyntaxDecorations", "CommentStyles", "AllowSmartTab", "DetectNumbers",
                                           "CHexNum", "IntelHexNum", "MotorolaHexNum", "BasicHexNum",
                                           "IntelOctalNum", "QOctalNum", "NonAlphaNumIdentChars"};
    EXPECT_EQ(attrs, want);
    const XmlNode* pCustom = proot->FindChild("CustomParsing");
    ASSERT_TRUE(pCustom);
    // Two children are required before the lines below follow firstChild->next to the second
    // expression, the one stored with type 31 and kind 2.
    ASSERT_EQ(pCustom->cChildren, 2);
    char sz[256];
    ASSERT_TRUE(pCustom->firstChild->next->FGetAttr("SymbolType", sz, 255));
    EXPECT_STREQ(sz, "Code Block");
    ASSERT_TRUE(pCustom->firstChild->next->FGetAttr("RegexType", sz, 255));
    EXPECT_STREQ(sz, "Perl Compatible");
    EXPECT_TRUE(proot->FindChild("Ranges"));

    LangProps back;
    // No InitLangProps call prepares back, so the checks below rest on what the reader itself
    // stores.
    ASSERT_TRUE(FReadLangPropsXml(&back, proot));
    EXPECT_STREQ(back.szName, "Fixture Lang");
    EXPECT_STREQ(back.szComment, "for the tests");
    EXPECT_EQ(back.fCaseSensitive, 1);
    EXPECT_EQ(back.fIntelHex, 1);
    // A flag the fixture left alone must come back as 0, which shows that neighbouring hex flags
    // are not mixed up.
    EXPECT_EQ(back.fMotorolaHex, 0);
    EXPECT_STREQ(back.szIdentExtra, "$#");
    ASSERT_TRUE(back.stlCustom);
    ASSERT_EQ(back.stlCustom->count, 2);
    int32_t val;
    // Entry 1 has to be the second expression again: the list order matters, because the
    // expressions are run in that order when a document is parsed.
    GetStlSzAndValue(back.stlCustom, 1, sz, &val);
    EXPECT_STREQ(sz, "^block (\\w+)");
    EXPECT_EQ(TtOfPatternVal(val), 31);
    EXPECT_EQ(KindOfPatternVal(val), 2);
    ASSERT_EQ(CRanges(back.pranges), 1);
    EXPECT_STREQ(PrangeAt(back.pranges, 0)->szStart, "--");
    // The two property sets have separate lists by now, so each gets its own release.
    FreeLangProps(&back);
    FreeLangProps(&props);
    proot->Delete();
}

TEST(LangProps, WithoutUseRegexParsingParsingIsOnAndUnknownNamesAreMarked)
{
    XmlNode* proot = XmlNode::Create("Language");
    proot->FAddAttr("Name", "Bare");
    XmlNode* pCustom = proot->AddChild("CustomParsing");
    XmlNode* pExpr = pCustom->AddChild("Expression");
    // Neither this type name nor the kind name below is known to the reader. The expression is
    // still kept, so the count stays 1, but with type -1 and kind 0.
    pExpr->FAddAttr("SymbolType", "No Such Type");
    pExpr->FAddAttr("Pattern", "x");
    pExpr->FAddAttr("RegexType", "Klingon");
    LangProps props;
    ASSERT_TRUE(FReadLangPropsXml(&props, proot));
    // The two missing attributes have different defaults: UseRegexParsing counts as on,
    // CaseSensitive as off.
    EXPECT_EQ(props.fRegexParse, 1);
    EXPECT_EQ(props.fCaseSensitive, 0);
    ASSERT_EQ(props.stlCustom->count, 1);
    int32_t val;
    char sz[256];
    GetStlSzAndValue(props.stlCustom, 0, sz, &val);
    // Type -1 marks an expression that parsing by custom patterns skips, so an unknown name costs
    // one expression and not the whole language.
    EXPECT_EQ(TtOfPatternVal(val), -1);
    EXPECT_EQ(KindOfPatternVal(val), 0);
    FreeLangProps(&props);
    proot->Delete();
}

// An older 896-byte record followed by its expression list and range set.
std::string ClfFixture(const TempDir& dir, bool fTruncate)
{
    std::string path = dir / "old.clf";
    Fn fn = OpenFnRW(path.c_str(), true);
    EXPECT_NE(fn, fnNil);
    // Starts from zeros, so the strings copied in are terminated and fields not set below read as
    // 0.
    uint8_t rgb[896] = {};
    strcpy(reinterpret_cast<char*>(rgb), "Old Language");
    strcpy(reinterpret_cast<char*>(rgb + 64), "from an older release");
    // The five bits add up to 0x50221. The import test looks for flags that must be on and also
    // for fDecorations, which must stay off.
    int32_t kind = 3, bits = 0x1 | 0x20 | 0x200 | 0x10000 | 0x40000, one = 1;
    // The numbers are copied in as bytes at fixed offsets, in the byte order of the machine,
    // because rgb is a plain byte array with no record type behind it.
    memcpy(rgb + 320, &kind, 4);
    memcpy(rgb + 324, &bits, 4);
    strcpy(reinterpret_cast<char*>(rgb + 332), "@!");
    memcpy(rgb + 428, &one, 4);
    memcpy(rgb + 496, &one, 4);
    // The short form stops at 500 bytes, just behind the last value set at 496 to 499. All the
    // values are there, yet the record falls short of 896 and must be refused.
    EXPECT_TRUE(FWriteFn(fn, rgb, fTruncate ? 500 : 896));
    if (!fTruncate) {
        Stl* stl = HstlNew(2);
        FAppendSzInStl(stl, "^sub \\([a-z]*\\)", ValOfPattern(0, 0));
        // The expression list comes straight after the record and the range set after that. The
        // reader takes them in sequence, so swapping the two writes would break the import.
        EXPECT_TRUE(FWriteStl(stl, fn));
        FreeHstl(stl);
        RangeSet* prs = PrangesetNew();
        FAddRangeFields(prs, rngLine, false, ";", "", -1, 0, 95, false);
        EXPECT_TRUE(FWritePlToFn(prs->pl, cbPlexHeader, fn));
        FreeRangeSet(prs);
    }
    CloseFn(fn);
    return path;
}

TEST(LangProps, AnOlderLanguageFileImports)
{
    TempDir dir;
    std::string path = ClfFixture(dir, false);
    Fn fn = OpenFn(path.c_str(), false, true, true, false);
    ASSERT_NE(fn, fnNil);
    OldLangRecord rec;
    ASSERT_TRUE(FReadOldLangRecord(&rec, fn));
    // The file can be closed before the conversion, because the record already holds its lists in
    // memory.
    CloseFn(fn);
    LangProps props;
    OldLangRecordToProps(&rec, &props);
    // The record is released before the properties are looked at, so props must not depend on
    // anything the record still owned.
    FreeOldLangRecord(&rec);
    EXPECT_STREQ(props.szName, "Old Language");
    EXPECT_STREQ(props.szComment, "from an older release");
    EXPECT_EQ(props.kind, 3);
    EXPECT_EQ(props.fCaseSensitive, 1);
    EXPECT_EQ(props.fSyntax, 1);
    EXPECT_EQ(props.fCHex, 1);
    EXPECT_EQ(props.fRegexParse, 1);
    EXPECT_EQ(props.fSmartTab, 1);
    EXPECT_EQ(props.fDecorations, 0);
    EXPECT_STREQ(props.szIdentExtra, "@!");
    ASSERT_TRUE(props.stlCustom);
    EXPECT_EQ(props.stlCustom->count, 1);
    ASSERT_EQ(CRanges(props.pranges), 1);
    EXPECT_STREQ(PrangeAt(props.pranges, 0)->szStart, ";");
    int ilang = IlangNewUser(&props);
    // User languages are numbered from ilangFirstUser up; a smaller index would mean a built-in
    // entry or a failure.
    ASSERT_GE(ilang, ilangFirstUser);
    char szName[256];
    GetLangName(ilang, szName);
    EXPECT_STREQ(szName, "Old Language");
    EXPECT_TRUE(LangFlags(ilang) & flangRegexParse);
    // props is released while the new language is still in the table; the language itself goes
    // away with DeleteLang.
    FreeLangProps(&props);
    DeleteLang(ilang);

    // The same folder gives the same path, so the short record takes the place of the full file.
    std::string pathShort = ClfFixture(dir, true);
    fn = OpenFn(pathShort.c_str(), false, true, true, false);
    EXPECT_FALSE(FReadOldLangRecord(&rec, fn));
    // rec is used a second time here. After a refused read its list pointer must be null, so there
    // is nothing left to free.
    EXPECT_FALSE(rec.stlCustom);
    CloseFn(fn);
}

// Every truncation and random byte changes after the record are refused whole or read whole.
TEST(LangProps, DamagedOlderLanguageFilesNeverHalfImport)
{
    TempDir dir;
    std::string path = ClfFixture(dir, false);
    std::string good;
    ASSERT_TRUE(FReadWholeFile(path, &good));
    // The fixed seed makes each run try the same changes, so a failing iCase can be repeated.
    std::mt19937 rng(896);
    // The first good.size() cases cut the file to iCase bytes, from empty up to one byte short.
    // The 200 after them change bytes: with a file of 1000 bytes, cases 0 to 999 cut and 1000 to
    // 1199 change.
    for (int iCase = 0; iCase < int(good.size()) + 200; ++iCase) {
        std::string bad = good.substr(0, std::min<size_t>(iCase, good.size()));
        if (iCase >= int(good.size())) {
            bad = good;
            // Picks one to three changes. The remainder is drawn once, when the loop starts.
            for (int k = 1 + rng() % 3; k > 0; --k) {
                // Offsets start at 896, so only the expression list and the range set are hit and
                // the fixed record stays intact.
                size_t off = 896 + rng() % (good.size() - 896);
                // The mask runs from 1 to 255 and is never 0, so a single change always alters its
                // byte.
                bad[off] = char(bad[off] ^ (1 + rng() % 255));
            }
        }
        ASSERT_TRUE(FWriteWholeFile(path, bad));
        Fn fn = OpenFn(path.c_str(), false, true, true, false);
        ASSERT_NE(fn, fnNil);
        OldLangRecord rec;
        bool fRead = FReadOldLangRecord(&rec, fn);
        CloseFn(fn);
        // A refusal may leave an error behind; clearing it keeps one case from colouring the next.
        ErcClear();
        if (!fRead) {
            // A failed read must hand back neither list, because the caller skips
            // FreeOldLangRecord on this path.
            EXPECT_FALSE(rec.stlCustom) << iCase;
            EXPECT_FALSE(rec.pranges) << iCase;
            continue;
        }
        // A changed byte can still give a readable file, but a cut one cannot, not even with a
        // single byte missing.
        EXPECT_GE(iCase, int(good.size())) << "a cut file read";
        LangProps props;
        OldLangRecordToProps(&rec, &props);
        FreeOldLangRecord(&rec);
        ASSERT_TRUE(props.stlCustom);
        for (int i = 0; i < props.stlCustom->count; ++i) {
            char sz[256];
            int32_t val;
            GetStlSzAndValue(props.stlCustom, i, sz, &val);
            // Whatever the damaged bytes claimed, each expression must have come out terminated
            // inside the 256-byte buffer.
            EXPECT_LT(strlen(sz), sizeof sz);
        }
        for (int i = 0; i < CRanges(props.pranges); ++i)
            EXPECT_LT(strlen(PrangeAt(props.pranges, i)->szStart), 16u);
        FreeLangProps(&props);
    }
}

// ---- The matcher and parsing by expressions ----

TEST(SearchRunMatches, FindsMatchesLineByLineAndAcrossLines)
{
    DocPtr pdoc = PdocFromLines({"one two", "three two", "four"});
    SearchOptions opt;
    SetDefaultSearchOptions(&opt, smSimple);
    // With wrapping on, a search past the last match would start again at the top and the misses
    // below would turn into hits.
    opt.WrapAround = 0;
    SearchRun run;
    run.Init();
    ASSERT_GE(run.Setup(&opt, "two", nullptr, nullptr), 0);
    Sel dm;
    ASSERT_TRUE(run.FindForward(pdoc.get(), 0, 0, 3, &dm));
    EXPECT_EQ(dm.lnFirst, 0);
    EXPECT_EQ(dm.ichFirst, 4);
    EXPECT_EQ(dm.ichLim, 7);
    ASSERT_TRUE(run.FindForward(pdoc.get(), 0, 7, 3, &dm));
    EXPECT_EQ(dm.lnFirst, 1);
    EXPECT_EQ(dm.ichFirst, 6);
    EXPECT_FALSE(run.FindForward(pdoc.get(), 1, 9, 3, &dm));
    EXPECT_FALSE(run.FindForward(pdoc.get(), 0, 5, 1, &dm)) << "the line range bounds the search";
    opt.UseRegexp = 1;
    opt.RegexType = rexPcreMulti;
    // The same run is set up again with a new expression and freed once at the end. The expression
    // spells the line end as CR LF, though the document was built from separate lines.
    ASSERT_GE(run.Setup(&opt, "t(wo\\r\\nth)ree", nullptr, nullptr), 0);
    ASSERT_TRUE(run.FindForward(pdoc.get(), 0, 0, 3, &dm));
    EXPECT_EQ(dm.lnFirst, 0);
    EXPECT_EQ(dm.ichFirst, 4);
    EXPECT_EQ(dm.lnLast, 1);
    EXPECT_EQ(dm.ichLim, 5);
    ASSERT_EQ(run.cGroups, 1);
    EXPECT_NE(run.rggroup[0].lnFirst, run.rggroup[0].lnLast) << "a group over a line end lies on no one line";
    run.Free();
}

TEST(ParseByPattern, TwoExpressionsOnOneLineGiveTwoSymbolsAndAGroupOverLinesNone)
{
    Lang* plang = PlangNewUserNamed("Regex Parse Test");
    ASSERT_TRUE(plang);
    plang->flags |= flangRegexParse;
    // Clears the list first, so that only the expressions added below take part.
    EmptyStl(plang->stlCustom);
    FAppendSzInStl(plang->stlCustom, "^def \\([a-z]+\\)", ValOfPattern(0, 0));
    FAppendSzInStl(plang->stlCustom, "as \\([a-z]+\\)$", ValOfPattern(5, 0));
    FAppendSzInStl(plang->stlCustom, "(end\\r\\nmark)", ValOfPattern(6, 3));
    FAppendSzInStl(plang->stlCustom, "^def", ValOfPattern(-1, 0));   // unknown type: skipped
    DocPtr pdoc = PdocFromLines({"def alpha as beta", "body", "end", "mark", "def gamma", "tail"});
    BindLang(pdoc.get(), plang->ilang);
    TglPtr ptgl(TglNew(pdoc.get()));
    ASSERT_TRUE(FParseByCustomPatterns(plang, ptgl.get(), pdoc.get(), 0, pdoc->cln, false));
    // Each expression runs over the whole range in turn: gamma closes alpha's extent.
    std::vector<Sym> want = {{"alpha", 0, 0, 4, 0, 4}, {"beta", 5, 0, 6, 0, 13}, {"gamma", 0, 4, 2, 4, 4}};
    EXPECT_EQ(SymsOf(ptgl.get()), want);
    // Without gamma, the second expression's match on alpha's line closes alpha there.
    DocPtr pdocOne = PdocFromLines({"def alpha as beta", "body"});
    BindLang(pdocOne.get(), plang->ilang);
    TglPtr ptglOne(TglNew(pdocOne.get()));
    ASSERT_TRUE(FParseByCustomPatterns(plang, ptglOne.get(), pdocOne.get(), 0, pdocOne->cln, false));
    // alpha now keeps only its own line, cln 1, while beta runs over both lines.
    std::vector<Sym> wantOne = {{"alpha", 0, 0, 1, 0, 4}, {"beta", 5, 0, 2, 0, 13}};
    EXPECT_EQ(SymsOf(ptglOne.get()), wantOne);
    pdocOne.reset();
    // An expression that does not compile fails the parse.
    FAppendSzInStl(plang->stlCustom, "(unclosed", ValOfPattern(0, 2));
    TglPtr ptgl2(TglNew(pdoc.get()));
    // The expressions ahead of the bad one still compile, but the result for the whole list is
    // false.
    EXPECT_FALSE(FParseByCustomPatterns(plang, ptgl2.get(), pdoc.get(), 0, pdoc->cln, false));
    ErcClear();
    // The document points at its language, so it has to go before the language is deleted.
    pdoc.reset();
    DeleteLang(plang->ilang);
}

// Expressions that match empty text everywhere still end, adding nothing.
TEST(ParseByPattern, EmptyMatchesEndAndAddNothing)
{
    DocPtr pdoc = PdocFromLines({"abc", "", "x"});
    // Each of these can match without using up a character: there is no z in the text, and the
    // others match a line end, an empty group and a line start. The search must step on by itself
    // or it would find the same place forever.
    for (const char* sz : {"z*", "$", "\\(\\)", "^"}) {
        TglPtr ptgl(TglNew(pdoc.get()));
        EXPECT_TRUE(FParseByPattern(nullptr, ptgl.get(), pdoc.get(), 0, pdoc->cln, false, sz, 0, 5)) << sz;
        EXPECT_EQ(CTgle(ptgl.get()), 0) << sz;
    }
    TglPtr ptgl(TglNew(pdoc.get()));
    // The same check for an empty group in the kind 2 syntax.
    EXPECT_TRUE(FParseByPattern(nullptr, ptgl.get(), pdoc.get(), 0, pdoc->cln, false, "()", 2, 5));
    EXPECT_EQ(CTgle(ptgl.get()), 0);
}

TEST(ParseByPattern, ADocumentTypesPatternGivesItsSymbolType)
{
    DocPtr pdoc = PdocFromLines({"== Intro ==", "text", "== Usage =="});
    pdoc->parsePatternId = 17;   // symbol type 16, "Label"
    TglPtr ptgl(TglNew(pdoc.get()));
    // No language is passed; the expression and the type alone are enough. The id on the document
    // is one above the symbol type, hence 17 - 1 = 16.
    ASSERT_TRUE(FParseByPattern(nullptr, ptgl.get(), pdoc.get(), 0, pdoc->cln, false, "^== \\(.*\\) ==", 0,
                                pdoc->parsePatternId - 1));
    std::vector<Sym> want = {{"Intro", 16, 0, 2, 0, 3}, {"Usage", 16, 2, 1, 2, 3}};
    EXPECT_EQ(SymsOf(ptgl.get()), want);
}

// ---- Built-in languages ----

// Through the parse driver, as the editor parses a makefile: the wrapper runs the expressions.
TEST(Makefile, OneSymbolPerTargetAndPerAssignment)
{
    DocPtr pdoc = PdocFromLines({"# comment", "CC = gcc", "CFLAGS := -O2", "all: prog", "", "prog.o: prog.c",
                                 "\t$(CC) -c prog.c", "clean:", "  OBJS=a.o", "x == y"});
    BindLang(pdoc.get(), 15);
    Lang* plang = pdoc->lang;
    ASSERT_TRUE(plang);
    EXPECT_TRUE(plang->flags & flangRegexParse);
    // The driver stores its list in pdoc->tgl, which goes with the document, so no TglPtr is used
    // here.
    ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, false));
    ASSERT_TRUE(pdoc->tgl);
    std::vector<std::pair<std::string, int>> got;
    for (const Sym& s : SymsOf(pdoc->tgl))
        got.push_back({s.name, s.tt});
    // Assignments have type 5 and targets type 16. The comment and the recipe line behind a tab
    // give nothing, while "x == y" counts as an assignment to x.
    std::vector<std::pair<std::string, int>> want = {{"CC", 5},     {"CFLAGS", 5}, {"all", 16},
                                                     {"prog.o", 16}, {"clean", 16}, {"OBJS", 5}, {"x", 5}};
    ASSERT_EQ(got, want);
    // The last target's extent runs through the last line.
    EXPECT_EQ(SymsOf(pdoc->tgl)[4].cln, 3);
    // The built-in expressions come back whenever the patterns are initialised again.
    EmptyStl(plang->stlCustom);
    // The list was emptied just before, so a count of 4 shows the expressions were put back once
    // and not added twice. The language is a shared entry, and the next test parses with it again.
    plang->InitParsePatterns();
    EXPECT_EQ(plang->stlCustom->count, 4);
}

// A document type's parse pattern adds its symbols in the driver, beside the language's own.
TEST(ParseByPattern, TheDriverRunsTheDocumentTypesPatternBesideTheLanguage)
{
    TestDocType rgdt[2];
    // Type 0 serves as a template, so the added type differs from it only in its pattern and
    // symbol type.
    GetDocType(0, &rgdt[0]);
    rgdt[1] = rgdt[0];
    strcpy(rgdt[1].szParsePattern, "^== \\(.*\\) ==");
    rgdt[1].ParsePatternSymbolType = 17;   // "Label"
    // The table is shared by the whole program, so the test has to take it away again at the end.
    ASSERT_TRUE(FSetDocTypeTable(rgdt, 2));
    DocPtr pdoc = PdocFromLines({"CC = gcc", "== Usage ==", "text"});
    BindLang(pdoc.get(), 15);
    pdoc->idoctype = 1;
    // The id is set by hand to match the type's own 17; the symbol then gets 17 - 1 = 16.
    pdoc->parsePatternId = 17;
    EXPECT_TRUE(FEnsureDocParsed(pdoc.get(), false, false));
    std::vector<std::pair<std::string, int>> got;
    for (const Sym& s : SymsOf(pdoc->tgl))
        got.push_back({s.name, s.tt});
    std::vector<std::pair<std::string, int>> want = {{"CC", 5}, {"Usage", 16}};
    EXPECT_EQ(got, want);
    // The document refers to entry 1 of the test table and is therefore released before the table
    // is.
    pdoc.reset();
    FSetDocTypeTable(nullptr, 0);
}

TEST(Json, ElementsBecomeSymbolsAndMalformedTextFails)
{
    DocPtr pdoc = PdocFromLines({"{", "  \"name\": \"x\",", "  \"list\": [1, 2],", "  \"obj\": {\"inner\": true}", "}"});
    BindLang(pdoc.get(), 25);
    TglPtr ptgl(TglNew(pdoc.get()));
    ASSERT_TRUE(pdoc->lang->ParseFile(ptgl.get(), pdoc.get(), 0, 0, pdoc->cln, 0, false));
    std::vector<std::string> names;
    // A std::function rather than auto, because the lambda calls itself by name. Paths are joined
    // with a slash, as in "root/name".
    std::function<void(const Tgl*, const std::string&)> walk = [&](const Tgl* p, const std::string& prefix) {
        for (int i = 0; i < CTgle(p); ++i) {
            const Tgle* pe = PtgleAt(p, i);
            EXPECT_EQ(pe->tt, 34);
            std::string n = prefix + std::string(pe->rgchName, pe->cchName);
            names.push_back(n);
            // ptglNoLocals is a marker and not a list, so it must be ruled out along with null
            // before going down.
            if (pe->child && pe->child != ptglNoLocals)
                walk(pe->child, n + "/");
        }
    };
    walk(ptgl.get(), "");
    std::sort(names.begin(), names.end());
    EXPECT_TRUE(std::find(names.begin(), names.end(), "root/name") != names.end() ||
                std::find(names.begin(), names.end(), "name") != names.end())
        << ::testing::PrintToString(names);
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& s) { return s.find("inner") != std::string::npos; }))
        << ::testing::PrintToString(names);
    Ttm ttm;
    // The cast relies on language 25 having been bound above.
    static_cast<LangJson*>(pdoc->lang)->GetNestingTypes(&ttm);
    EXPECT_TRUE(FTtInTtm(ttm, 34));
    EXPECT_FALSE(FTtInTtm(ttm, 0));
    // The bracket closes a list that was never opened, so the parse must report failure rather
    // than keep a partial result quietly.
    DocPtr pdocBad = PdocFromLines({"{ \"a\": ]"});
    BindLang(pdocBad.get(), 25);
    TglPtr ptglBad(TglNew(pdocBad.get()));
    EXPECT_FALSE(pdocBad->lang->ParseFile(ptglBad.get(), pdocBad.get(), 0, 0, 1, 0, false));
    ErcClear();
}

// Every element of a list and its children: name, first line and character, name position.
struct JsonSym {
    std::string name;
    int32_t ln, ich, lnName, ichName;
};
void CollectJson(const Tgl* ptgl, std::vector<JsonSym>* pv)
{
    // The guard stands at the top, so a child can be passed down whatever it holds; without a real
    // list the loop does not run. A parent is added before its children.
    for (int i = 0; FTglChild(ptgl) && i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        pv->push_back({std::string(pe->rgchName, pe->cchName), pe->lnFirst, pe->ichFirst, pe->lnName, pe->ichName});
        CollectJson(pe->child, pv);
    }
}

// JSON documents read from files, as the editor opens them: each member's symbol starts at its
// key's quote, whatever the line ends, and keys of any first character are elements.
TEST(Json, EachElementStartsAtItsKeyWithEveryLineEnd)
{
    std::vector<std::string> lines = {"{", "  \"$schema\": \"http://x\",", "  \"!bang\": 1,", "  \"obj\": {",
                                      "    \"inner\": [1,", "      2],", "    \"b\": true", "  },"};
    // These keys follow the obj member, which is why its closing brace above ends in a comma.
    for (int i = 0; i < 40; ++i)
        lines.push_back("  \"k" + std::to_string(i) + "\": " + std::to_string(i) + ",");
    lines.push_back("  \"last\": null");
    lines.push_back("}");
    TempDir dir;
    for (const char* szEol : {"\n", "\r\n", "\r"}) {
        // Tells the three apart by their characters: LF first, then a second character for CR LF,
        // and otherwise CR alone.
        SCOPED_TRACE(szEol[0] == '\n' ? "LF" : szEol[1] ? "CR LF" : "CR");
        std::string text;
        for (const std::string& l : lines)
            text += l + szEol;
        DocPtr pdoc(PdocOpen(dir.Make("e.json", text).c_str(), -1, false));
        ASSERT_TRUE(pdoc);
        BindLang(pdoc.get(), 25);
        ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, false));
        std::vector<JsonSym> got;
        CollectJson(pdoc->tgl, &got);
        size_t cKeys = 0;
        for (const JsonSym& js : got) {
            // These two names stand for the outermost value and for list elements, which have no
            // key in the text to compare with.
            if (js.name == "root" || js.name == "item")
                continue;
            ++cKeys;
            SCOPED_TRACE(js.name);
            std::string quoted = "\"" + js.name + "\"";
            // The line number is checked before it is used as an index into lines.
            ASSERT_GE(js.ln, 0);
            ASSERT_LT(js.ln, static_cast<int32_t>(lines.size()));
            // The expected place is searched for in the source text: inner is indented by four, so
            // its ich must be 4. A key that is not on that line gives -1 and fails.
            EXPECT_EQ(static_cast<int32_t>(lines[js.ln].find(quoted)), js.ich) << lines[js.ln];
            EXPECT_EQ(js.lnName, js.ln);
            EXPECT_EQ(js.ichName, js.ich);
        }
        EXPECT_EQ(cKeys, 3u + 2u + 40u + 1u);   // $schema !bang obj, inner b, k0..k39, last
    }
}

// A minified file is one long line, which loading cuts into pieces: its elements are still read,
// each named at its key's quote in its piece.
TEST(Json, AMinifiedFileGivesItsElements)
{
    std::string text = "{";
    // With 800 keys the text comes to 13491 bytes: 12690 for the members, 799 commas and two
    // braces.
    const int cKeys = 800;
    for (int i = 0; i < cKeys; ++i)
        text += (i ? "," : "") + std::string("\"key") + std::to_string(i) + "\":\"value\"";
    text += "}";
    ASSERT_GT(text.size(), 12000u);
    TempDir dir;
    DocPtr pdoc(PdocOpen(dir.Make("min.json", text).c_str(), -1, false));
    ASSERT_TRUE(pdoc);
    // Without this the test could pass on a line that was never cut.
    ASSERT_GT(pdoc->cln, 2);
    BindLang(pdoc.get(), 25);
    ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, false));
    std::vector<JsonSym> got;
    CollectJson(pdoc->tgl, &got);
    ASSERT_EQ(got.size(), static_cast<size_t>(cKeys) + 1) << "the keys under their root";
    // Starts at 1 because the root is collected ahead of its children.
    for (size_t i = 1; i < got.size(); ++i) {
        const JsonSym& js = got[i];
        // Positions are in document lines: the byte offset of (line, character) in the file is
        // where the key's quote stands.
        int64_t ib = 0;
        // Adds up the lengths of the pieces before this one. Nothing is added for line ends, since
        // the text in the file has none.
        for (int32_t ln = 0; ln < js.ln; ++ln)
            ib += CchLineOfDoc(pdoc.get(), ln);
        ib += js.ich;
        // Must hold before the comparison, because compare throws when the position lies beyond
        // the end of the string.
        ASSERT_LT(ib, static_cast<int64_t>(text.size()));
        EXPECT_EQ(text.compare(ib, js.name.size() + 2, "\"" + js.name + "\""), 0) << js.name << " at " << ib;
    }
}

TEST(SearchResults, EachRunGivesOneSymbolAndMatchLinesNone)
{
    DocPtr pdoc = PdocFromLines({"---- foo Matches (3 in 2 files) ----", "a.c(1): foo", "a.c(7): foo()",
                                 "---- bar Matches (1 in 1 files) ----", "b.c(2): bar",
                                 "---- baz Search Errors Encountered (2) ----", "x.c: cannot open"});
    BindLang(pdoc.get(), 5);
    TglPtr ptgl(TglNew(pdoc.get()));
    ASSERT_TRUE(pdoc->lang->ParseFile(ptgl.get(), pdoc.get(), 0, 0, pdoc->cln, 0, false));
    std::vector<Sym> got = SymsOf(ptgl.get());
    // Seven lines give three symbols, one per heading. The count is asserted first because the
    // entries are indexed below.
    ASSERT_EQ(got.size(), 3u) << ::testing::PrintToString(got);
    EXPECT_EQ(got[0].name, "foo");
    EXPECT_EQ(got[0].tt, 15);
    EXPECT_EQ(got[0].ichName, 5);
    EXPECT_EQ(got[1].name, "bar");
    // For an error heading the whole phrase up to the count is the name, whereas a match heading
    // gives just the text searched for.
    EXPECT_EQ(got[2].name, "baz Search Errors Encountered");
    EXPECT_EQ(got[2].lnFirst, 5);
}

}  // namespace
