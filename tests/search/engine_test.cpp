// engine_test.cpp: the document search engine against a plain model: random documents and
// patterns found and replaced both ways and with both engines, each replace one undo step; the
// wrap, line-end and non-match rules; the lexical filters; case-preserving replacement; the
// confirmation dialog driven by messages; the document services and the two scanners.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/docload.h"
#include "doc/sel.h"
#include "doc/undo.h"
#include "lang/parse.h"
#include "search/find.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/rex.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ilangC = 3;

// ---- The plain model ----

bool FWordCh(unsigned char ch) { return isalnum(ch) || ch == '_' || ch == '$' || ch >= 0x80; }

std::string Folded(std::string s, bool fIgnoreCase)
{
    if (fIgnoreCase)
        for (char& c : s)
            c = (char)tolower((unsigned char)c);
    return s;
}

// The first occurrence of pat in line at or after ich (whole words: not inside a word), -1 none.
int PlainFind(const std::string& line, const std::string& pat, int ich, bool fIgnoreCase, bool fWhole)
{
    std::string l = Folded(line, fIgnoreCase), p = Folded(pat, fIgnoreCase);
    for (size_t i = (size_t)ich; i + p.size() <= l.size(); ++i) {
        if (l.compare(i, p.size(), p) != 0)
            continue;
        if (fWhole && ((i > 0 && FWordCh((unsigned char)l[i - 1])) ||
                       (i + p.size() < l.size() && FWordCh((unsigned char)l[i + p.size()]))))
            continue;
        return (int)i;
    }
    return -1;
}

struct Hit {
    int32_t ln, ich;
    bool operator==(const Hit& o) const { return ln == o.ln && ich == o.ich; }
};
void PrintTo(const Hit& h, std::ostream* pos) { *pos << h.ln << ":" << h.ich; }

// Forward from (ln, ich) as the engine is specified: once around from (0, 0) with wrap when the
// start was elsewhere.
bool PlainFindForward(const std::vector<std::string>& lines, const std::string& pat, int32_t ln, int32_t ich,
                      bool fIgnoreCase, bool fWhole, bool fWrap, bool fNonMatch, Hit* phit)
{
    auto pass = [&](int32_t lnFrom, int32_t ichFrom, int32_t lnLim) {
        if (ichFrom >= ichSearchLineEnd)
            ++lnFrom, ichFrom = 0;
        for (int32_t l = lnFrom; l < lnLim; ++l, ichFrom = 0) {
            int ichIn = std::min<int>(ichFrom, (int)lines[l].size());
            int i = ichFrom <= (int)lines[l].size() ? PlainFind(lines[l], pat, ichIn, fIgnoreCase, fWhole) : -1;
            if (fNonMatch) {
                if (i < 0) {
                    *phit = {l, ichIn};
                    return true;
                }
                continue;
            }
            if (i >= 0) {
                *phit = {l, i};
                return true;
            }
        }
        return false;
    };
    int32_t cln = (int32_t)lines.size();
    if (pass(ln, ich, cln))
        return true;
    return fWrap && (ln != 0 || ich != 0) && pass(0, 0, std::min(cln, ln + 1));
}

// Every occurrence replaced left to right (the first of each line only with fOnePerLine); the count.
int PlainReplace(std::vector<std::string>* plines, const std::string& pat, const std::string& rep, bool fIgnoreCase,
                 bool fWhole, bool fOnePerLine)
{
    int c = 0;
    for (std::string& line : *plines) {
        std::string orig = line, out;
        size_t i = 0;
        for (;;) {
            int j = PlainFind(orig, pat, (int)i, fIgnoreCase, fWhole);
            if (j < 0)
                break;
            out += orig.substr(i, j - i) + rep;
            i = j + pat.size();
            ++c;
            if (fOnePerLine)
                break;
        }
        line = out + orig.substr(i);
    }
    return c;
}

std::vector<std::string> LinesOf(Doc* pdoc)
{
    std::vector<std::string> v;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        v.push_back(LineOf(pdoc, ln));
    return v;
}

std::string RegexQuoted(const std::string& s)
{
    std::string r;
    for (char c : s) {
        if (strchr("\\^$.|?*+()[]{}", c))
            r += '\\';
        r += c;
    }
    return r;
}

// Pieces of lines: letters in both cases, word and non-word characters, text outside the basic
// plane (a four-byte character).
const char* const rgszPiece[] = {"ab", "aB", "Ab", " ", "_", "x", ".", "b", "ba", "9", "abab", "\xC3\xA9",
                                 "\xF0\x9F\x98\x80"};
const char* const rgszPattern[] = {"ab", "aB", "b", "ab.", "x_", "ba", "\xC3\xA9" "a", "b b", "\x80" "ab"};

std::vector<std::string> RandomLines(std::mt19937& rng, int clnMax)
{
    std::vector<std::string> lines(1 + rng() % clnMax);
    for (std::string& s : lines)
        for (int k = (int)(rng() % 9); k > 0; --k)
            s += rgszPiece[rng() % 13];
    if (lines.back().empty())
        lines.back() = "x";   // a document's last line has text, or it is no line
    return lines;
}

struct Engine {
    bool fRegex;
    int32_t rexType;
};
const Engine rgengine[] = {{false, rexOwn}, {true, rexOwn}, {true, rexPcre}};

class Engines : public ::testing::Test {
protected:
    void SetUp() override
    {
        ErcClear();
        ClearInterrupt();
        SuppressAlerts();
    }
    void TearDown() override
    {
        ResumeAlerts();
        ClearEditError();
        ErcClear();
    }

public:
    static SearchOptions Options(const Engine& e, bool fIgnoreCase, bool fWhole)
    {
        SearchOptions o;
        SetDefaultSearchOptions(&o, smSimple);
        o.UseRegexp = e.fRegex;
        o.RegexType = e.rexType;
        o.IgnoreCase = fIgnoreCase;
        o.FindWholeWords = fWhole;
        return o;
    }
    static std::string PatternFor(const Engine& e, const std::string& pat) { return e.fRegex ? RegexQuoted(pat) : pat; }
};

}  // namespace

// Forward searches from random positions, with and without wrap, case, whole words and
// non-matching lines, give the plain model's hit; a backward walk from the end meets the forward
// walk's hits in reverse.
TEST_F(Engines, RandomFindsAgreeWithThePlainModel)
{
    std::mt19937 rng(2718);
    for (int iDoc = 0; iDoc < 120; ++iDoc) {
        std::vector<std::string> lines = RandomLines(rng, 8);
        DocPtr pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        for (const Engine& e : rgengine) {
            std::string pat = rgszPattern[rng() % 9];
            bool fIgnore = rng() % 2, fWhole = rng() % 2, fWrap = rng() % 2, fNonMatch = rng() % 4 == 0;
            SearchOptions o = Options(e, fIgnore, fWhole);
            o.WrapAround = fWrap;
            o.FindNonMatch = fNonMatch;
            SearchRun run;
            run.Init();
            run.grf |= fSearchQuiet;
            ASSERT_GE(run.Setup(&o, PatternFor(e, pat).c_str(), nullptr, nullptr), 0) << pat;
            for (int iStart = 0; iStart < 6; ++iStart) {
                int32_t ln = (int32_t)(rng() % lines.size());
                int32_t ich = rng() % 5 == 0 ? ichSearchLineEnd : (int32_t)(rng() % (lines[ln].size() + 1));
                if (iStart == 0)
                    ln = ich = 0;
                Hit want{-1, -1};
                bool fWant = PlainFindForward(lines, pat, ln, ich, fIgnore, fWhole, fWrap, fNonMatch, &want);
                Sel sel;
                bool fGot = run.Find(pdoc.get(), 0, ln, ich, &sel);
                SCOPED_TRACE(::testing::Message() << "doc " << iDoc << " '" << pat << "' engine " << e.rexType
                                                  << (e.fRegex ? "re" : "lit") << " from " << ln << "," << ich
                                                  << " ic" << fIgnore << " w" << fWhole << " wrap" << fWrap << " nm"
                                                  << fNonMatch);
                ASSERT_EQ(fGot, fWant);
                if (fGot) {
                    EXPECT_EQ((Hit{sel.lnFirst, sel.ichFirst}), want);
                    if (!fNonMatch) {
                        EXPECT_EQ(sel.ichLim - sel.ichFirst, (int)pat.size());
                    }
                }
            }
            if (fNonMatch)
                continue;
            // The walks, without wrap: each forward search starts at the last hit's end, each
            // backward one at the last hit's start. The patterns cannot overlap themselves.
            run.opt.WrapAround = 0;
            std::vector<Hit> fwd, back;
            Sel sel;
            for (int32_t ln = 0, ich = 0; fwd.size() < 200 && run.Find(pdoc.get(), 0, ln, ich, &sel);) {
                fwd.push_back({sel.lnFirst, sel.ichFirst});
                ln = sel.lnLast;
                ich = sel.ichLim;
            }
            run.opt.FindBackward = 1;
            for (int32_t ln = (int32_t)lines.size() - 1, ich = ichSearchLineEnd;
                 back.size() < 200 && run.Find(pdoc.get(), 0, ln, ich, &sel);) {
                back.push_back({sel.lnFirst, sel.ichFirst});
                ln = sel.lnFirst;
                ich = sel.ichFirst;
                if (ich == 0) {
                    if (--ln < 0)
                        break;
                    ich = ichSearchLineEnd;
                }
            }
            std::reverse(back.begin(), back.end());
            EXPECT_EQ(back, fwd) << "doc " << iDoc << " '" << pat << "'";
            run.Free();
        }
    }
}

// A loaded document of some megabytes, edited in places, with a pending line, long lines and a
// line cut into pieces at load: a rare word found both ways (lines without it passed over by
// searching the stored text) gives every hit of the model over the lines as fetched, and none
// of the stored text that no fetch gives (a pending line's old text, bytes past a fetch).
TEST_F(Engines, RareWordsAgreeWithThePlainModelOverStoredText)
{
    std::mt19937 rng(5150);
    const char* const rgszFill[] = {"int ", "x", "ab", " = ", "return", ";", "\t", "zq", "_", "marker", "Zq"};
    std::vector<std::string> lines(140000);
    for (std::string& line : lines)
        for (int k = (int)(rng() % 24); k > 0; --k)
            line += rgszFill[rng() % 11];
    // The word, in both cases and inside other words.
    for (int k = 0; k < 60; ++k)
        lines[rng() % lines.size()] += " " + std::string(rgszFill[rng() % 11]) +
                                       (const char*[]){"zq_Marker", "ZQ_MARKER", "azq_Marker"}[rng() % 3] + " ";
    // Long lines: the word within the part a fetch gives and past it; a line cut at load.
    lines[7] = std::string(5000, 'y') + " zq_Marker";
    lines[8] = std::string(4000, 'y') + " zq_Marker " + std::string(3000, 'y');
    lines[9] = "zq_Marker " + std::string(70000, 'w') + " zq_Marker " + std::string(200, 'v');
    lines.back() = "zq_Marker";
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    TempDir dir;
    std::string path = dir.Make("rare.c", text);
    DocPtr pdoc(PdocOpen(path.c_str(), -1, false));
    ASSERT_TRUE(pdoc);
    Doc* p = pdoc.get();
    ASSERT_TRUE(FDocBeginEdit(p));
    // Edits in places: lines replaced and inserted (their text goes elsewhere), one pending.
    for (int k = 0; k < 40; ++k) {
        int32_t ln = 10 + (int32_t)(rng() % (p->cln - 20));
        std::string sz = k % 2 ? "edited zq_marker " + std::to_string(k) : "edited " + std::to_string(k);
        Sln slnEdit;
        SlnFromSz(sz.c_str(), &slnEdit);
        ASSERT_TRUE(k % 3 ? FDocReplaceLine(p, ln, &slnEdit) : FDocInsertLineAt(p, ln, &slnEdit));
    }
    // The pending line's text holds the word, its stored text does not.
    int32_t lnPending = 0;
    for (int32_t ln = 100; ln < p->cln && !lnPending; ++ln)
        if (Folded(LineOf(p, ln), true).find("zq_marker") == std::string::npos)
            lnPending = ln;
    ASSERT_GT(lnPending, 0);
    Sln sln;
    ASSERT_TRUE(FDocBeginPendingLine(p, lnPending, &sln));
    SlnFromSz("typed zq_Marker", &sln);
    DocPendingLineChanged(&sln);
    std::vector<std::string> fetched = LinesOf(p);
    for (const Engine& e : rgengine)
        for (bool fIgnore : {false, true})
            for (bool fWhole : {false, true}) {
                const std::string pat = "zq_Marker";
                std::vector<Hit> want;
                for (int32_t ln = 0; ln < (int32_t)fetched.size(); ++ln)
                    for (int i = PlainFind(fetched[ln], pat, 0, fIgnore, fWhole); i >= 0;
                         i = PlainFind(fetched[ln], pat, i + 1, fIgnore, fWhole))
                        want.push_back({ln, i});
                ASSERT_GT(want.size(), 8u);
                SearchOptions o = Options(e, fIgnore, fWhole);
                o.WrapAround = 0;
                SearchRun run;
                run.Init();
                run.grf |= fSearchQuiet;
                ASSERT_GE(run.Setup(&o, PatternFor(e, pat).c_str(), nullptr, nullptr), 0);
                SCOPED_TRACE(::testing::Message() << "engine " << e.rexType << (e.fRegex ? "re" : "lit") << " ic"
                                                  << fIgnore << " w" << fWhole);
                std::vector<Hit> fwd, back;
                Sel sel;
                for (int32_t ln = 0, ich = 0; fwd.size() <= want.size() && run.Find(p, 0, ln, ich, &sel);) {
                    fwd.push_back({sel.lnFirst, sel.ichFirst});
                    ln = sel.lnLast;
                    ich = sel.ichLim;
                }
                EXPECT_EQ(fwd, want);
                run.opt.FindBackward = 1;
                for (int32_t ln = p->cln - 1, ich = ichSearchLineEnd;
                     back.size() <= want.size() && run.Find(p, 0, ln, ich, &sel);) {
                    back.push_back({sel.lnFirst, sel.ichFirst});
                    ln = sel.lnFirst;
                    ich = sel.ichFirst;
                    if (ich == 0) {
                        if (--ln < 0)
                            break;
                        ich = ichSearchLineEnd;
                    }
                }
                std::reverse(back.begin(), back.end());
                EXPECT_EQ(back, want);
                run.Free();
            }
    ASSERT_TRUE(FDocEndEdit(p));
}

// The reference check over C code: a global's uses stand for it in a one-line body as in a
// block, in every form of statement (stepped up or down, subscripted, assigned); a same-named
// local's do not, nor its declaration.
TEST_F(Engines, ReferenceCheckFindsUsesInEveryStatementForm)
{
    const struct {
        const char* szStatement;
        const char* szWord;   // declared at file level: "count" on line 0, "table" on line 1
        bool fGlobal;         // its uses there stand for the file-level one
    } cases[] = {
        {"count++;", "count", true},
        {"count--;", "count", true},
        {"++count;", "count", true},
        {"count += 2;", "count", true},
        {"count = count * 2;", "count", true},
        {"table[count]++;", "count", true},
        {"table[count]++;", "table", true},
        {"table[1] = 0;", "table", true},
        {"table[0][1] -= 1;", "table", true},
        {"if (count) table[0]--;", "table", true},
        {"int count = 1; count++;", "count", false},
        {"int table[2]; table[0] = 1;", "table", false},
    };
    TempDir dir;
    int iFile = 0;
    for (const auto& c : cases)
        for (bool fOneLine : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "'" << c.szStatement << "' " << c.szWord
                                              << (fOneLine ? " one line" : " block"));
            std::vector<std::string> lines = {"int count;", "int table[4];"};
            if (fOneLine) {
                lines.push_back(std::string("void f(void) { ") + c.szStatement + " }");
            } else {
                for (const char* sz : {"void f(void)", "{"})
                    lines.push_back(sz);
                lines.push_back(std::string("    ") + c.szStatement);
                lines.push_back("}");
            }
            std::string text;
            for (const std::string& l : lines)
                text += l + "\r\n";
            std::string path = dir.Make("ref" + std::to_string(iFile++) + ".c", text);
            DocPtr pdoc(PdocOpen(path.c_str(), -1, false));
            ASSERT_TRUE(pdoc);
            DocSetLang(pdoc.get(), ilangC);
            ASSERT_TRUE(FUpdateDocSymbols(pdoc.get(), false));
            const int32_t lnDecl = strcmp(c.szWord, "count") == 0 ? 0 : 1;
            TagRef ref;
            TagRefFromDocPos(&ref, pdoc.get(), lnDecl, 4);
            TagLoc loc;
            ASSERT_TRUE(FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet, &loc));
            // Every whole-word use after the declarations, and the file-level declaration itself.
            std::vector<Hit> want = {{lnDecl, 4}};
            for (int32_t ln = 2; ln < (int32_t)lines.size(); ++ln)
                for (int i = PlainFind(lines[ln], c.szWord, 0, false, true); i >= 0 && c.fGlobal;
                     i = PlainFind(lines[ln], c.szWord, i + 1, false, true))
                    want.push_back({ln, i});
            SearchOptions o;
            SetDefaultSearchOptions(&o, smReference);
            o.IgnoreCase = 0;
            o.WrapAround = 0;
            SearchRun run;
            run.Init();
            run.grf |= fSearchQuiet;
            ASSERT_GE(run.Setup(&o, c.szWord, nullptr, nullptr), 0);
            CopySadInfo(&run.target, &loc.info);
            std::vector<Hit> got;
            Sel sel;
            for (int32_t ln = 0, ich = 0; got.size() < 10 && run.Find(pdoc.get(), 0, ln, ich, &sel);) {
                got.push_back({sel.lnFirst, sel.ichFirst});
                ln = sel.lnLast;
                ich = sel.ichLim;
            }
            EXPECT_EQ(got, want);
            run.Free();
        }
}

// Random replaces give the model's text and count; one undo restores the document.
TEST_F(Engines, RandomReplacesAgreeWithThePlainModelAndUndoAsOneStep)
{
    std::mt19937 rng(1618);
    const char* rgszRep[] = {"", "Q", "ab", "zz z", "AB"};
    for (int iDoc = 0; iDoc < 150; ++iDoc) {
        std::vector<std::string> lines = RandomLines(rng, 10);
        DocPtr pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        const Engine& e = rgengine[rng() % 3];
        std::string pat = rgszPattern[rng() % 9], rep = rgszRep[rng() % 5];
        bool fIgnore = rng() % 2, fWhole = rng() % 2, fOne = rng() % 3 == 0;
        SearchOptions o = Options(e, fIgnore, fWhole);
        o.ReplaceConfirm = 0;
        o.FindOnePerLine = fOne;
        int32_t lnFirst = (int32_t)(rng() % lines.size());
        int32_t lnEnd = lnFirst + 1 + (int32_t)(rng() % lines.size());
        std::vector<std::string> want = lines;
        std::vector<std::string> part(want.begin() + lnFirst, want.begin() + std::min<size_t>(lnEnd, want.size()));
        int cWant = PlainReplace(&part, pat, rep, fIgnore, fWhole, fOne);
        std::copy(part.begin(), part.end(), want.begin() + lnFirst);
        SearchRun run;
        run.Init();
        run.grf |= fSearchQuiet;
        ASSERT_GE(run.SetupReplace(&o, PatternFor(e, pat).c_str(), rep.c_str(), nullptr, nullptr), 0);
        SCOPED_TRACE(::testing::Message() << "doc " << iDoc << " '" << pat << "' -> '" << rep << "' lines " << lnFirst
                                          << ".." << lnEnd << " ic" << fIgnore << " w" << fWhole << " one" << fOne);
        ASSERT_EQ(run.ReplaceInRange(pdoc.get(), lnFirst, lnEnd), 1);
        EXPECT_EQ(run.cMatches, cWant);
        EXPECT_EQ(LinesOf(pdoc.get()), want);
        run.Free();
        if (cWant > 0) {
            ASSERT_TRUE(FUndo(pdoc.get()));
            EXPECT_EQ(LinesOf(pdoc.get()), lines) << "one undo step";
        }
    }
}

// Patterns over line ends replace across lines; the whole replace is one undo step.
TEST_F(Engines, MultiLineReplaceJoinsAndSplitsLinesAsOneStep)
{
    std::mt19937 rng(577);
    for (int iDoc = 0; iDoc < 60; ++iDoc) {
        std::vector<std::string> lines(2 + rng() % 8);
        for (std::string& s : lines)
            s = std::string(rng() % 2 ? "a" : "") + (rng() % 3 ? "b" : "") + (rng() % 2 ? "a" : "");
        lines.back() += "z";
        DocPtr pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i ? "\r\n" : "") + lines[i];
        // b CR LF a becomes "<>" then "-" CR LF "-": the model works on the joined text.
        bool fSplit = rng() % 2;
        std::string rep = fSplit ? "-\\n-" : "<>";
        std::string repText = fSplit ? "-\r\n-" : "<>";
        std::string wantText;
        int cWant = 0;
        for (size_t i = 0; i < text.size();) {
            if (text.compare(i, 4, "b\r\na") == 0) {
                wantText += repText;
                i += 4;
                ++cWant;
            } else {
                wantText += text[i++];
            }
        }
        for (int32_t rexType : {rexOwnMulti, rexPcreMulti}) {
            DocPtr pdocRun = PdocFromLines(lines);
            ASSERT_TRUE(pdocRun);
            // The own language writes a line end as one escape.
            const char* szPattern = rexType == rexOwnMulti ? "b\\na" : "b\\r\\na";
            int c = ReplaceInDoc(pdocRun.get(), szPattern, rep.c_str(), 0, pdocRun->cln, false, rexType, true, false,
                                 false);
            EXPECT_EQ(c, cWant) << iDoc << " type " << rexType;
            std::string got;
            for (int32_t ln = 0; ln < pdocRun->cln; ++ln)
                got += (ln ? "\r\n" : "") + LineOf(pdocRun.get(), ln);
            EXPECT_EQ(got, wantText) << iDoc << " type " << rexType;
            if (cWant > 0) {
                ASSERT_TRUE(FUndo(pdocRun.get()));
                EXPECT_EQ(LinesOf(pdocRun.get()), lines);
            }
        }
    }
}

// Wrapping happens only when the search did not start at (0, 0); index 4096 starts at the next
// line; with FindNonMatch the hits are exactly the lines without a match.
TEST_F(Engines, WrapLineEndAndNonMatchRules)
{
    DocPtr pdoc = PdocFromLines({"one", "two key", "three", "key four", "five"});
    ASSERT_TRUE(pdoc);
    struct Row {
        int32_t ln, ich;
        bool fBack, fWrap, fNonMatch;
        bool fFound;
        int32_t lnHit, ichHit;
    };
    const Row rows[] = {
        {0, 0, false, true, false, true, 1, 4},
        {3, 1, false, true, false, true, 1, 4},             // wrapped, before the start
        {3, 1, false, false, false, false, 0, 0},
        {1, ichSearchLineEnd, false, false, false, true, 3, 0},   // 4096: the next line
        {3, ichSearchLineEnd, false, false, false, false, 0, 0},
        {4, ichSearchLineEnd, false, true, false, true, 1, 4},
        {1, 0, false, false, true, true, 2, 0},             // non-matching lines only
        {3, 0, false, false, true, true, 4, 0},
        {4, 4, true, false, false, true, 3, 0},
        {1, 3, true, false, false, false, 0, 0},
        {1, 3, true, true, false, true, 3, 0},              // backward wrap from the end
        {4, ichSearchLineEnd, true, true, false, true, 3, 0},
        {3, 2, true, false, true, true, 2, 5},   // backward, the search position is the line's end
    };
    for (const Engine& e : rgengine) {
        for (const Row& r : rows) {
            SearchOptions o = Options(e, false, false);
            o.FindBackward = r.fBack;
            o.WrapAround = r.fWrap;
            o.FindNonMatch = r.fNonMatch;
            SearchRun run;
            run.Init();
            run.grf |= fSearchQuiet;
            ASSERT_GE(run.Setup(&o, "key", nullptr, nullptr), 0);
            Sel sel;
            bool f = run.Find(pdoc.get(), 0, r.ln, r.ich, &sel);
            SCOPED_TRACE(::testing::Message() << r.ln << "," << r.ich << " back" << r.fBack << " wrap" << r.fWrap
                                              << " nm" << r.fNonMatch << " engine " << e.rexType);
            ASSERT_EQ(f, r.fFound);
            if (f) {
                EXPECT_EQ(sel.lnFirst, r.lnHit);
                EXPECT_EQ(sel.ichFirst, r.ichHit);
            }
            run.Free();
        }
    }
}

// In C source the filters take comments, strings and inactive code out of the search, or keep
// comments only; a pattern over lines sees the same filtered text.
TEST_F(Engines, CommentsStringsAndInactiveCodeAreSkippedByTheFilters)
{
    DocPtr pdoc = PdocFromLines({
        "int key = 1;",                 // 0 code
        "/* key in a comment */",       // 1
        "char* s = \"key\";",           // 2 string
        "#if 0",                        // 3
        "int key2 = key;",              // 4 inactive
        "#endif",                       // 5
        "// key again",                 // 6
        "return key;",                  // 7 code
    });
    ASSERT_TRUE(pdoc);
    DocSetLang(pdoc.get(), ilangC);
    ASSERT_TRUE(FUpdateDocSymbols(pdoc.get(), false));
    struct Row {
        int skipComments, onlyComments, skipDead, skipStrings;
        std::vector<int32_t> lines;
    };
    const Row rows[] = {
        {0, 0, 0, 0, {0, 1, 2, 4, 6, 7}},
        {1, 0, 0, 1, {0, 4, 7}},
        {1, 0, 1, 1, {0, 7}},
        {0, 1, 0, 0, {1, 6}},
        {0, 0, 1, 0, {0, 1, 2, 6, 7}},
    };
    for (const Row& r : rows) {
        for (const Engine& e : {Engine{false, rexOwn}, Engine{true, rexPcre}, Engine{true, rexPcreMulti}}) {
            SearchOptions o = Options(e, false, true);
            o.WrapAround = 0;
            o.SkipComments = r.skipComments;
            o.OnlyComments = r.onlyComments;
            o.SkipDeadCode = r.skipDead;
            o.SkipStrings = r.skipStrings;
            SearchRun run;
            run.Init();
            run.grf |= fSearchQuiet;
            ASSERT_EQ(run.Setup(&o, "key", nullptr, nullptr), 1) << "a filter is needed (results show containers)";
            std::vector<int32_t> got;
            Sel sel;
            for (int32_t ln = 0, ich = 0; got.size() < 20 && run.Find(pdoc.get(), 0, ln, ich, &sel);) {
                got.push_back(sel.lnFirst);
                ln = sel.lnLast;
                ich = sel.ichLim;
            }
            EXPECT_EQ(got, r.lines) << r.skipComments << r.onlyComments << r.skipDead << r.skipStrings << " engine "
                                    << e.rexType;
            run.Free();
        }
    }
}

// Letters of a literal replacement follow the case of the replaced text, index by index.
TEST_F(Engines, PreserveCaseFollowsTheReplacedText)
{
    struct Row {
        const char *szLine, *szPattern, *szRep, *szWant;
    };
    const Row rows[] = {
        {"Foo", "foo", "bar", "Bar"}, {"AB", "ab", "wxyz", "WXYZ"}, {"Ab", "ab", "wxyz", "Wxyz"},
        {"foo", "foo", "Bar", "Bar"}, {"fOO x FOO", "foo", "bar", "bAR x BAR"},
    };
    for (const Row& r : rows) {
        DocPtr pdoc = PdocFromLines({r.szLine});
        SearchOptions o = Options(rgengine[0], true, false);
        o.ReplacePreserveCase = 1;
        o.ReplaceConfirm = 0;
        SearchRun run;
        run.Init();
        run.grf |= fSearchQuiet;
        ASSERT_GE(run.SetupReplace(&o, r.szPattern, r.szRep, nullptr, nullptr), 0);
        ASSERT_EQ(run.ReplaceInRange(pdoc.get(), 0, pdoc->cln), 1);
        EXPECT_EQ(LineOf(pdoc.get(), 0), r.szWant) << r.szLine;
        run.Free();
    }
}

// The replace's edge cases: one per line, an empty match replaced once per position, invalid
// groups refused before anything changes, a line that would pass 4091 characters.
TEST_F(Engines, ReplaceEdgeCases)
{
    DocPtr pdoc = PdocFromLines({"a a a", "b a"});
    SearchOptions o = Options(rgengine[0], false, false);
    o.FindOnePerLine = 1;
    o.ReplaceConfirm = 0;
    SearchRun run;
    run.Init();
    run.grf |= fSearchQuiet;
    ASSERT_GE(run.SetupReplace(&o, "a", "aa", nullptr, nullptr), 0);
    ASSERT_EQ(run.ReplaceInRange(pdoc.get(), 0, pdoc->cln), 1);
    EXPECT_EQ(TextOf(pdoc.get()), "aa a a|b aa|");
    run.Free();

    pdoc = PdocFromLines({"ab", "", "c"});
    EXPECT_EQ(ReplaceInDoc(pdoc.get(), "x*", "-", 0, pdoc->cln, false, rexPcre, true, false, false), 4);
    EXPECT_EQ(TextOf(pdoc.get()), "-a-b|-|-c|") << "once at each position the expression matches from";

    // Invalid groups: an alert, nothing changed, no undo record.
    static std::vector<std::string> alerts;
    alerts.clear();
    int cSuppressed = 0;
    for (; FAlertsSuppressed(); ++cSuppressed)
        ResumeAlerts();
    SetAlertAnswerForTest([](const char* sz, int, int) {
        alerts.push_back(sz);
        return IDOK;
    });
    pdoc = PdocFromLines({"abc abc"});
    EXPECT_EQ(ReplaceInDoc(pdoc.get(), "a(b)c", "\\2", 0, 1, false, rexPcre, true, false, false), -2);
    EXPECT_EQ(ReplaceInDoc(pdoc.get(), "a(b)c", "\\1\\1", 0, 1, false, rexPcre, true, false, false), 2);
    EXPECT_EQ(TextOf(pdoc.get()), "bb bb|");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "The replacement expression contains invalid groups or is too complex.");
    SetAlertAnswerForTest(nullptr);
    while (cSuppressed-- > 0)
        SuppressAlerts();

    // Past 4091: the run stops there with -2; the replacements before it stay, one undo step.
    std::string longLine(4080, 'y');
    for (int i = 0; i < 6; ++i)
        longLine[i * 2] = 'a';
    pdoc = PdocFromLines({"a a a", longLine, "a"});
    EXPECT_EQ(ReplaceInDoc(pdoc.get(), "a", "aaaa", 0, pdoc->cln, false, rexOwn, false, false, false), -2);
    EXPECT_EQ(LineOf(pdoc.get(), 0), "aaaa aaaa aaaa");
    EXPECT_LE(LineOf(pdoc.get(), 1).size(), 4091u);
    EXPECT_GT(LineOf(pdoc.get(), 1).size(), 4080u) << "the replacements that fitted stay";
    EXPECT_EQ(LineOf(pdoc.get(), 2), "a") << "nothing after the failure";
    ASSERT_TRUE(FUndo(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "a a a|" + longLine + "|a|");
    ClearEditError();
}

namespace {

// The confirmation dialog answered through its buttons by messages, one per question.
std::vector<int> script;
size_t iScript;
int cQuestions;

void CALLBACK AnswerConfirm(HWND, UINT, UINT_PTR, DWORD)
{
    HWND hwnd = ::FindWindowW(nullptr, L"Replace ? ");
    if (!hwnd)
        return;
    HWND hwndYes = ::GetDlgItem(hwnd, 1000);
    if (!hwndYes || !::IsWindowEnabled(hwndYes))
        return;   // still searching
    // A question past the script is cancelled (and counted), so a wrong run cannot hang.
    int key = iScript < script.size() ? script[iScript] : keyReplaceCancel;
    int index = key == keyReplaceYes ? 0 : key == keyReplaceNo ? 1 : key == keyReplaceAll ? 2 : 3;
    ++iScript;
    ++cQuestions;
    HWND hwndButton = ::GetDlgItem(hwnd, 1000 + index);
    ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(1000 + index, BN_CLICKED), (LPARAM)hwndButton);
}

}  // namespace

TEST_F(Engines, ConfirmationYesNoAllCancelByMessages)
{
    struct Row {
        std::vector<int> keys;
        int result;
        const char* szWant;
        int cAsked;
    };
    const Row rows[] = {
        {{keyReplaceYes, keyReplaceNo, keyReplaceAll}, 4, "b a b b b|", 3},
        {{keyReplaceNo, keyReplaceYes, keyReplaceCancel}, -2, "a b a a a|", 3},
        {{keyReplaceYes, keyReplaceYes, keyReplaceYes, keyReplaceYes, keyReplaceYes}, 5, "b b b b b|", 5},
        {{keyReplaceCancel}, -2, "a a a a a|", 1},
    };
    for (const Row& r : rows) {
        DocPtr pdoc = PdocFromLines({"a a a a a"});
        script = r.keys;
        iScript = 0;
        cQuestions = 0;
        UINT_PTR idTimer = ::SetTimer(nullptr, 0, 30, AnswerConfirm);
        int c = ReplaceInDoc(pdoc.get(), "a", "b", 0, 1, false, rexOwn, false, false, true);
        ::KillTimer(nullptr, idTimer);
        EXPECT_EQ(c, r.result);
        EXPECT_EQ(TextOf(pdoc.get()), r.szWant);
        EXPECT_EQ(cQuestions, r.cAsked);
        EXPECT_FALSE(::FindWindowW(nullptr, L"Replace ? ")) << "the dialog went with the run";
    }
}

// A pattern that backtracks without end is stopped by the engine's limits: no hit, no hang.
TEST_F(Engines, ARunawayPcrePatternEnds)
{
    DocPtr pdoc = PdocFromLines({std::string(40, 'a') + "b", "aaa"});
    Sel sel;
    EXPECT_EQ(FindPatternInDoc(pdoc.get(), "(a+)+$", 0, 0, true, rexPcre, true, false, &sel), 1);
    EXPECT_EQ(sel.lnFirst, 1) << "the first line runs out of steps; the second matches";
    EXPECT_EQ(ReplaceInDoc(pdoc.get(), "(a|aa)+c", "x", 0, pdoc->cln, false, rexPcre, true, false, false), 0);
    ErcClear();
}

TEST_F(Engines, DocumentServicesAnswerInRange)
{
    DocPtr pdoc = PdocFromLines({"alpha beta", "Gamma alpha", "delta"});
    struct Row {
        const char* szPattern;
        int32_t lnStart, ichStart, lnEnd, ichEnd;
        bool fCase, fRegex, fWhole;
        int want;
        int32_t ln, ich;
    };
    const Row rows[] = {
        {"alpha", 0, 1, 2, 0, true, false, false, 1, 1, 6},
        {"alpha", 0, 1, 1, 5, true, false, false, 0, 0, 0},     // the hit starts at the end position
        {"gamma", 0, 0, 2, 4096, true, false, false, 0, 0, 0},
        {"gamma", 0, 0, 2, 4096, false, false, false, 1, 1, 0},
        {"alp", 0, 0, 2, 4096, true, false, true, 0, 0, 0},
        {"a(l", 0, 0, 2, 4096, true, true, false, -1, 0, 0},
        {"l[pt]a", 1, 7, 2, 4096, true, true, false, 1, 2, 2},
    };
    for (const Row& r : rows) {
        Sel sel;
        int got = FindPatternInRange(pdoc.get(), r.szPattern, r.lnStart, r.ichStart, r.lnEnd, r.ichEnd, r.fCase,
                                     rexPcre, r.fRegex, r.fWhole, &sel);
        EXPECT_EQ(got, r.want) << r.szPattern;
        if (got == 1) {
            EXPECT_EQ(sel.lnFirst, r.ln) << r.szPattern;
            EXPECT_EQ(sel.ichFirst, r.ich) << r.szPattern;
            EXPECT_EQ(sel.doc, pdoc.get());
        }
        ErcClear();
    }
    DocPtr p2 = PdocFromLines({"x x", "x", "y x"});
    EXPECT_EQ(ReplaceInDoc(p2.get(), "x", "zz", 1, 3, false, rexOwn, false, false, false), 2);
    EXPECT_EQ(TextOf(p2.get()), "x x|zz|y zz|");
    EXPECT_EQ(ReplaceInDoc(p2.get(), "[", "zz", 0, 3, false, rexPcre, true, false, false), -1);
    EXPECT_EQ(ReplaceInDoc(p2.get(), "q", "zz", 0, 3, false, rexOwn, false, false, false), 0);
    ErcClear();
}

// From "(" inside a comment only comment and string runs count; from code only code does.
TEST_F(Engines, MatchingCharactersStayInTheClassOfTheStart)
{
    DocPtr pdoc = PdocFromLines({
        "/* ( */ f(x) )",   // 0
        "/* ) */ g(",       // 1
        "  ) ",             // 2
    });
    ASSERT_TRUE(pdoc);
    DocSetLang(pdoc.get(), ilangC);
    Sln sln;
    int32_t ln = 0, ich = 3;
    ASSERT_TRUE(FindMatchingCharForward(pdoc.get(), &ln, &ich, '(', ')', &sln));
    EXPECT_EQ(ln, 1);
    EXPECT_EQ(ich, 3);
    ln = 0, ich = 9;
    ASSERT_TRUE(FindMatchingCharForward(pdoc.get(), &ln, &ich, '(', ')', &sln));
    EXPECT_EQ(ln, 0);
    EXPECT_EQ(ich, 11);
    ln = 1, ich = 9;
    ASSERT_TRUE(FindMatchingCharForward(pdoc.get(), &ln, &ich, '(', ')', &sln));
    EXPECT_EQ(ln, 2);
    EXPECT_EQ(ich, 2);
    ln = 2, ich = 2;
    ASSERT_TRUE(FindMatchingCharBackward(pdoc.get(), &ln, &ich, '(', ')', &sln));
    EXPECT_EQ(ln, 1);
    EXPECT_EQ(ich, 9);
    // With a depth: the close character of the block around the position.
    ln = 0, ich = 10;
    ASSERT_TRUE(FindMatchingCharForward(pdoc.get(), &ln, &ich, '(', ')', &sln, 1));
    EXPECT_EQ(ich, 11);
    ln = 0, ich = 12;
    ASSERT_TRUE(FindMatchingCharForward(pdoc.get(), &ln, &ich, '(', ')', &sln, 1));
    EXPECT_EQ(ln, 0);
    EXPECT_EQ(ich, 13) << "the unmatched close in code";
}

// The character-set scan gives way to a posted key at its check interval.
TEST_F(Engines, FindCharInSetStopsAtAPostedKey)
{
    std::vector<std::string> lines(300, "nothing here");
    lines.push_back("a; b");
    DocPtr pdoc = PdocFromLines(lines);
    Sln sln;
    int32_t ln = 0, ich = 0;
    ASSERT_TRUE(FindCharInSet(pdoc.get(), &ln, &ich, ";{", &sln, 20));
    EXPECT_EQ(ln, 300);
    EXPECT_EQ(ich, 1);
    ClearInterrupt();
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'K', 0));
    ln = ich = 0;
    EXPECT_FALSE(FindCharInSet(pdoc.get(), &ln, &ich, ";{", &sln, 20));
    ln = ich = 0;
    EXPECT_TRUE(FindCharInSet(pdoc.get(), &ln, &ich, ";{", &sln, 0)) << "no interval: no check";
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ClearInterrupt();
}

// NUL bytes inside lines are text like any other: every engine finds past them, a regular
// expression's dot matches one, and a replace keeps them.
TEST_F(Engines, NulBytesInLinesAreOrdinaryText)
{
    const std::string line0("x\0ab\0", 5), line1("ab", 2), line2(std::string("\0\0b", 3) + "ab");
    for (const Engine& e : rgengine) {
        DocPtr pdoc = PdocFromLines({"-", "ab", "-"});
        ASSERT_TRUE(pdoc);
        Sln sln;
        for (auto [ln, s] : {std::pair<int32_t, std::string>{0, line0}, {2, line2}}) {
            memcpy(sln.rgch, s.data(), s.size());
            sln.cch = (uint16_t)s.size();
            sln.rgch[sln.cch] = '\0';
            ASSERT_TRUE(FDocReplaceLine(pdoc.get(), ln, &sln));
        }
        SCOPED_TRACE(::testing::Message() << "engine " << e.rexType << (e.fRegex ? "re" : "lit"));
        SearchOptions o = Options(e, false, false);
        o.WrapAround = 0;
        SearchRun run;
        run.Init();
        run.grf |= fSearchQuiet;
        ASSERT_GE(run.Setup(&o, "ab", nullptr, nullptr), 0);
        std::vector<Hit> hits;
        Sel sel;
        for (int32_t ln = 0, ich = 0; hits.size() < 10 && run.Find(pdoc.get(), 0, ln, ich, &sel);) {
            hits.push_back({sel.lnFirst, sel.ichFirst});
            ln = sel.lnLast;
            ich = sel.ichLim;
        }
        EXPECT_EQ(hits, (std::vector<Hit>{{0, 2}, {1, 0}, {2, 3}}));
        run.Free();
        if (e.fRegex) {
            run.Init();
            run.grf |= fSearchQuiet;
            ASSERT_GE(run.Setup(&o, "x.a", nullptr, nullptr), 0);
            ASSERT_TRUE(run.Find(pdoc.get(), 0, 0, 0, &sel));
            EXPECT_EQ((Hit{sel.lnFirst, sel.ichFirst}), (Hit{0, 0}));
            EXPECT_EQ(sel.ichLim, 3);
            run.Free();
        }
        o.ReplaceConfirm = 0;
        run.Init();
        run.grf |= fSearchQuiet;
        ASSERT_GE(run.SetupReplace(&o, "ab", "Q", nullptr, nullptr), 0);
        ASSERT_EQ(run.ReplaceInRange(pdoc.get(), 0, 3), 1);
        EXPECT_EQ(run.cMatches, 3);
        run.Free();
        EXPECT_EQ(LinesOf(pdoc.get()),
                  (std::vector<std::string>{std::string("x\0Q\0", 4), "Q", std::string("\0\0bQ", 4)}));
    }
}

class EngineHeap : public HeapStateTest {};

// Out of memory at every allocation in turn: a replace stops with the replacements made so far
// (the first k matches, as when a line grows too long), reports the failure, and one undo takes
// those back.
TEST_F(EngineHeap, AReplaceShortOfMemoryStopsWithEarlierReplacementsAsOneStep)
{
    SuppressAlerts();
    const std::vector<std::string> lines{"ab x ab", "ba", "abab", "x", std::string(300, 'a') + "b"};
    // The states after the first k replacements.
    std::vector<std::vector<std::string>> states{lines};
    for (size_t iLine = 0; iLine < lines.size(); ++iLine)
        for (;;) {
            std::vector<std::string> next = states.back();
            std::string& l = next[iLine];
            // Replaced text holds no "ab", so the next match is the first one left.
            size_t i = l.find("ab");
            if (i == std::string::npos)
                break;
            l.replace(i, 2, "Q\tQ");
            states.push_back(next);
        }
    for (const Engine& e : rgengine) {
        SCOPED_TRACE(::testing::Message() << "engine " << e.rexType << (e.fRegex ? "re" : "lit"));
        int cWhole = 0, cPart = 0;
        for (int nSucceed = 0; nSucceed < 400; nSucceed += 3) {
            DocPtr pdoc = PdocFromLines(lines);
            ASSERT_TRUE(pdoc);
            SearchOptions o = Engines::Options(e, false, false);
            o.ReplaceConfirm = 0;
            SearchRun run;
            run.Init();
            run.grf |= fSearchQuiet;
            SetHeapFailCountdown(nSucceed, 1000000);
            int rcSetup = run.SetupReplace(&o, Engines::PatternFor(e, "ab").c_str(), "Q\tQ", nullptr, nullptr);
            int rc = rcSetup >= 0 ? run.ReplaceInRange(pdoc.get(), 0, (int32_t)lines.size()) : 0;
            SetHeapFailCountdown(0, 0);
            run.Free();
            ErcClear();
            ClearEditError();
            FHeapReserve();
            std::vector<std::string> got = LinesOf(pdoc.get());
            auto it = std::find(states.begin(), states.end(), got);
            ASSERT_TRUE(it != states.end()) << "after " << nSucceed << ": " << TextOf(pdoc.get());
            size_t k = (size_t)(it - states.begin());
            if (rc == 1) {
                EXPECT_EQ(k, states.size() - 1) << "a run reported done replaced everything";
                EXPECT_EQ(run.cMatches, (int)k);
                ++cWhole;
            } else if (k > 0) {
                ++cPart;
            }
            if (k > 0) {
                ASSERT_TRUE(FUndo(pdoc.get()));
                EXPECT_EQ(LinesOf(pdoc.get()), lines) << "one undo step after " << nSucceed;
            }
        }
        EXPECT_GT(cWhole, 0);
        EXPECT_GT(cPart, 0);
    }
    ResumeAlerts();
}
