// golden.h: symbol lists against golden files. A source file "x.ext" sits beside "x.ext.syms",
// the dump of the list its language's parser gives; the source is parsed as stored, with CR LF
// line ends and from its lines one by one, and each must give the dump, compared line by line.
#pragma once
#include <gtest/gtest.h>
#include "langfixture.h"
#include "symbols/tgl.h"
#include "testutil.h"
#include "toolbox/heap.h"
#include "toolbox/erc.h"
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// One entry a line: "type name first-last @name", then the parser words a= and b= when set and
// "l" for a function-local entry; children indented by two spaces below their entry.
inline void DumpSymsInto(const Tgl* ptgl, int depth, std::string* ps)
{
    for (int i = 0; FTglChild(ptgl) && i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        std::string name(pe->rgchName, pe->cchName);
        for (char& ch : name)
            if (ch == 2)
                ch = '.';
        std::ostringstream os;
        os << std::string(2 * depth, ' ') << int(pe->tt) << ' ' << name << ' ' << pe->lnFirst << '.' << pe->ichFirst
           << '-' << pe->lnLast << '.' << pe->ichLast << " @" << pe->lnName << '.' << pe->ichName;
        if (pe->parserA)
            os << " a=" << pe->parserA;
        if (pe->parserB)
            os << " b=0x" << std::hex << pe->parserB << std::dec;
        if (pe->flags & fTgleLocal)
            os << " l";
        *ps += os.str() + "\n";
        DumpSymsInto(pe->child, depth + 1, ps);
    }
}
inline std::string DumpSyms(const Tgl* ptgl)
{
    std::string s;
    DumpSymsInto(ptgl, 0, &s);
    return s;
}

inline std::vector<std::string> SplitLines(const std::string& s)
{
    std::vector<std::string> v;
    std::string line;
    for (char ch : s) {
        if (ch == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            v.push_back(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    if (!line.empty())
        v.push_back(line);
    return v;
}

// The parse of a document in the language's slot: the dump, or "failed" and then the dump left.
inline std::string ParseDump(Doc* pdoc, int ilang, bool fPreScan = false)
{
    Lang* plang = PlangInSlot(ilang);
    if (!plang)
        return "no language";
    BindDoc(pdoc, plang);
    if (fPreScan && !plang->PreScan(pdoc, 0, 0, -1, 0, false))
        return "pre-scan failed";
    Tgl* ptgl = TglNew(pdoc);
    if (!ptgl)
        return "no list";
    bool fOk = plang->ParseFile(ptgl, pdoc, 0, 0, -1, 0, false);
    std::string s = (fOk ? "" : "failed\n") + DumpSyms(ptgl);
    FreeTgl(ptgl);
    ErcClear();
    return s;
}

inline void ExpectSameLines(const std::string& got, const std::string& want, const std::string& what)
{
    std::vector<std::string> g = SplitLines(got), w = SplitLines(want);
    for (size_t i = 0; i < std::max(g.size(), w.size()); ++i) {
        std::string a = i < g.size() ? g[i] : "<none>", b = i < w.size() ? w[i] : "<none>";
        if (a != b) {
            ADD_FAILURE() << what << ": line " << i + 1 << " is \"" << a << "\", expected \"" << b << "\"\nwhole:\n"
                          << got;
            return;
        }
    }
}

// Parses tests/data/<rel> three ways against tests/data/<rel>.syms; with fPreScan the language's
// pre-scan runs first, as the parse driver runs it; with fNamed the document is named by the
// file (for languages that read the extension).
inline void CheckGolden(const std::string& rel, int ilang, bool fPreScan = false, bool fNamed = false)
{
    SCOPED_TRACE(rel);
    std::string src, want;
    ASSERT_TRUE(FReadWholeFile(SzTestData(rel), &src));
    ASSERT_TRUE(FReadWholeFile(SzTestData(rel + ".syms"), &want));
    ASSERT_EQ(src.find('\r'), std::string::npos) << "stored with LF line ends";
    std::string crlf;
    for (char ch : src)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    for (const auto& [what, text] : {std::pair<const char*, std::string>{"as stored", src}, {"CR LF", crlf}}) {
        DocPtr pdoc(PdocNew(nullptr));
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(DocSetText(pdoc.get(), text.c_str()));
        if (fNamed)
            ASSERT_TRUE(FDocSetPath(pdoc.get(), SzTestData(rel).c_str()));
        ExpectSameLines(ParseDump(pdoc.get(), ilang, fPreScan), want, what);
    }
    DocPtr pdoc = PdocFromLines(SplitLines(src));
    ASSERT_TRUE(pdoc);
    if (fNamed)
        ASSERT_TRUE(FDocSetPath(pdoc.get(), SzTestData(rel).c_str()));
    ExpectSameLines(ParseDump(pdoc.get(), ilang, fPreScan), want, "line by line");
}

// The golden source parsed with the n-th allocation failing, for every n until a parse meets no
// failure: a parse that succeeds gives the whole golden list (a failure it passed over would
// have cut it short), one that fails says "Low Memory" and leaves an empty list when
// fEmptyOnFailure.
inline void CheckGoldenUnderAllocationFailures(const std::string& rel, int ilang, bool fEmptyOnFailure,
                                               bool fPreScan = false)
{
    SCOPED_TRACE(rel);
    std::string src, want;
    ASSERT_TRUE(FReadWholeFile(SzTestData(rel), &src));
    ASSERT_TRUE(FReadWholeFile(SzTestData(rel + ".syms"), &want));
    DocPtr pdoc(PdocNew(nullptr));
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(DocSetText(pdoc.get(), src.c_str()));
    Lang* plang = PlangInSlot(ilang);
    ASSERT_TRUE(plang);
    BindDoc(pdoc.get(), plang);
    if (fPreScan)
        ASSERT_TRUE(plang->PreScan(pdoc.get(), 0, 0, -1, 0, false));
    for (int n = 0;; ++n) {
        ASSERT_LT(n, 5000) << "the parse never ran without a failure";
        Tgl* ptgl = TglNew(pdoc.get());
        ASSERT_TRUE(ptgl);
        const int32_t cFailuresBefore = CHeapFailures();
        SetHeapFailCountdown(n, 2);   // the allocator's second try fails too
        bool fOk = plang->ParseFile(ptgl, pdoc.get(), 0, 0, -1, 0, false);
        SetHeapFailCountdown(0, 0);
        const bool fFailed = CHeapFailures() != cFailuresBefore;
        const std::string erc = ErcGetLast() ? ErcGetLast() : "";
        std::string dump = DumpSyms(ptgl);
        FreeTgl(ptgl);
        ErcClear();
        if (fOk) {
            EXPECT_EQ(dump, want) << "allocation " << n;
        } else {
            EXPECT_EQ(erc, "Low Memory") << "allocation " << n;
            if (fEmptyOnFailure)
                EXPECT_EQ(dump, "") << "allocation " << n;
        }
        if (!fFailed) {
            EXPECT_TRUE(fOk);
            break;
        }
    }
}

// A fixture cut at every line and at random offsets (or, given cchCutStep, at every cchCutStep-th
// byte), and mutated cMutations times with the noise given and 4,000-character runs of one of
// szRuns: texts that strain a parser, which must end on each and leave a list or none.
inline std::vector<std::string> DamagedTexts(const std::string& src, const std::vector<std::string>& noise, uint32_t seed,
                                             size_t cchCutStep = 0, int cMutations = 2000, const char* szRuns = "x")
{
    std::vector<std::string> texts;
    for (size_t i = 0; i <= src.size(); ++i)
        if (i == src.size() || src[i] == '\n' || (cchCutStep && i % cchCutStep == 0))
            texts.push_back(src.substr(0, i));
    std::mt19937 rng(seed);
    if (!cchCutStep)
        for (int i = 0; i < 300; ++i)
            texts.push_back(src.substr(0, rng() % (src.size() + 1)));
    const size_t cRuns = strlen(szRuns);
    for (int i = 0; i < cMutations; ++i) {
        std::string s = src;
        for (int k = 0; k < 3; ++k) {
            const size_t at = rng() % (s.size() + 1);
            const uint32_t r = rng() % 10;
            if (r < 6)
                s.insert(at, noise[rng() % noise.size()]);
            else if (r < 9)
                s.erase(at, 1 + rng() % 8);
            else
                s.insert(at, std::string(4000, cRuns > 1 ? szRuns[rng() % cRuns] : szRuns[0]));
        }
        texts.push_back(s);
    }
    return texts;
}

// Each text formatted (its first lines), pre-scanned when asked and parsed in language ilang: every
// parse ends, and one that fails leaves an empty list (and, with fErrorSaid, says why).
inline void ParseDamaged(const std::vector<std::string>& texts, int ilang, bool fPreScan, bool fErrorSaid = true)
{
    for (const std::string& text : texts) {
        DocPtr pdoc(PdocNew(nullptr));
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(DocSetText(pdoc.get(), text.c_str()));
        Lang* plang = PlangInSlot(ilang);
        BindDoc(pdoc.get(), plang);
        if (fPreScan)
            ASSERT_TRUE(plang->PreScan(pdoc.get(), 0, 0, -1, 0, false));
        for (int32_t ln = 0; ln < pdoc->cln && ln < 60; ++ln)
            RunsOf(pdoc.get(), ln);
        Tgl* ptgl = TglNew(pdoc.get());
        ErcClear();
        if (!plang->ParseFile(ptgl, pdoc.get(), 0, 0, -1, 0, false)) {
            EXPECT_EQ(CTgle(ptgl), 0) << text.substr(0, 200);
            if (fErrorSaid)
                EXPECT_NE(ErcGetLast(), nullptr) << text.substr(0, 200);
        }
        FreeTgl(ptgl);
        ErcClear();
    }
}
