// wordidx_test.cpp: the project file word index: the hash and the record layout as stored, the
// signatures a synchronisation writes, the prefilter's answers, damaged and cut records, the
// reference check of a reference search, and the index against a plain scan of a real tree.
#include <gtest/gtest.h>
#include "../project/projtest.h"
#include "../project/symbolat.h"
#include "docfixture.h"
#include "commands/cmdmisc.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "doc/sel.h"
#include "project/projsync.h"
#include "search/find.h"
#include "search/findkey.h"
#include "search/wordidx.h"
#include "toolbox/filedb.h"
#include "toolbox/rex.h"
#include "toolbox/util.h"
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

uint32_t Hash(const std::string& s) { return WordHash(s.data(), s.data() + s.size()); }

class WordIndex : public ProjSetTest {
protected:
    void SetUp() override
    {
        ProjSetTest::SetUp();
        src = dir / "src";
        ::CreateDirectoryW(WszFromUtf8(src).c_str(), nullptr);
        TestDocType rgdt[4];
        for (TestDocType& dt : rgdt)
            GetDocType(0, &dt);
        rgdt[3].ilang = 3;
        snprintf(rgdt[3].szFilter, sizeof rgdt[3].szFilter, "*.c;*.h");
        ASSERT_TRUE(FSetDocTypeTable(rgdt, 4));
        SuppressAlerts();
        ClearInterrupt();
        ReadAdvancedOptions(&advWas);
    }
    void TearDown() override
    {
        ApplyAdvancedOptions(&advWas, false);
        while (pdocFirst)
            DocFree(pdocFirst, false);
        ClearInterrupt();
        iprojCurrent = -1;
        ResumeAlerts();
        ProjSetTest::TearDown();
    }
    int32_t Create(const std::string& name = "p")
    {
        int32_t iproj = IprojCreateProjectEx(name.c_str(), src.c_str(), data.c_str(), true, false, true, false);
        EXPECT_GE(iproj, 0) << Pending();
        return iproj;
    }
    std::string Write(const std::string& rel, const std::string& text)
    {
        std::string path = src + "\\" + rel;
        EXPECT_TRUE(FWriteWholeFile(path, text)) << path;
        return path;
    }
    static FileRec Rec(int32_t iproj, const std::string& path)
    {
        FileRec rec;
        InitFileRec(&rec);
        EXPECT_TRUE(FReadFileRec(iproj, RnProjFile(iproj, path.c_str()), &rec)) << path;
        return rec;
    }
    static std::vector<uint8_t> Record(Hfdb h, int32_t rn)
    {
        std::vector<uint8_t> v(cbWordRecord);
        EXPECT_TRUE(FGetLiveRec(h, rn, v.data())) << rn;
        return v;
    }
    // A run for a whole word in the current project.
    static void SetUpRun(SearchRun* prun, const char* szWord, int skips)
    {
        SearchOptions o;
        SetDefaultSearchOptions(&o, smSimple);
        o.FindWholeWords = 1;
        o.IgnoreCase = 0;
        o.SkipComments = skips & 1;
        o.SkipStrings = (skips >> 1) & 1;
        o.SkipDeadCode = (skips >> 2) & 1;
        prun->Init();
        ASSERT_GE(prun->Setup(&o, szWord, nullptr, nullptr), 0);
    }
    void SetNoCodeIndex(bool f)
    {
        AdvancedOptions a;
        ReadAdvancedOptions(&a);
        a.rgval[advNoCodeSearchIndex] = f;
        ApplyAdvancedOptions(&a, false);
    }
    uint32_t Entry(int32_t iproj, const std::string& path)
    {
        int32_t pos;
        EXPECT_TRUE(FFindFilePos(iproj, path.c_str(), &pos));
        return RgwFileIndex(PprojOf(iproj))[pos];
    }
    AdvancedOptions advWas;
    std::string src;
};

}  // namespace

TEST(WordHashes, TheStoredHashAndWhatIsAWord)
{
    // The two hashes as stored: "ab" gives 6209 low and 6525 high.
    EXPECT_EQ(Hash("ab"), (6525u << 16) | 6209u);
    EXPECT_EQ(Hash("alpha"), (3712u << 16) | 6095u);
    EXPECT_EQ(Hash("Foo"), Hash("foo"));
    EXPECT_EQ(Hash("ALPHA"), Hash("alpha"));
    struct Row {
        std::string word;
        bool fHashed;
    };
    const Row rows[] = {
        {"a", false},    {std::string(129, 'w'), false}, {std::string(128, 'w'), true}, {"9x", false},
        {"$x", true},    {"~x", true},  {"_x", true},    {"x9", true},  {"a-b", false}, {"", false},
        {"\xC3\xA9t\xC3\xA9", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Hash(r.word) != wordHashNone, r.fHashed) << r.word;
    // The layout: set A from byte 20, set B from byte 1022.
    uint8_t rgb[cbWordRecord] = {};
    SetWordHashBits(rgb, Hash("alpha"));
    std::map<int, int> nonzero;
    for (int i = 0; i < cbWordRecord; ++i)
        if (rgb[i])
            nonzero[i] = rgb[i];
    EXPECT_EQ(nonzero, (std::map<int, int>{{781, 0x80}, {1486, 0x01}}));
    EXPECT_TRUE(FWordBitsSet(rgb, Hash("Alpha")));
    EXPECT_FALSE(FWordBitsSet(rgb, Hash("beta")));
    EXPECT_TRUE(FWordBitsSet(rgb, wordHashNone));
}

// After a synchronisation every file has one record in each index file, naming the file, with
// the bits of its identifiers: all words, their fragments, and the words of code only.
TEST_F(WordIndex, ASyncWritesOneRecordPerFileInEachIndexFile)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string a = Write("a.c", "int alpha; /* beta */\n");
    std::string b = Write("b.c", "int gammaZeta(void) { return 0; }\n");
    for (const std::string& p : {a, b})
        ASSERT_GE(RnAddPathToProj(iproj, p.c_str()), 0);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false)) << Pending();
    ProjRec* pproj = PprojOf(iproj);
    Hfdb rgh[3] = {pproj->hfdbXr, pproj->hfdbXf, pproj->hfdbXc};
    for (Hfdb h : rgh) {
        ASSERT_TRUE(h);
        EXPECT_EQ(CRecOfHfdb(h), 2);
    }
    EXPECT_EQ(Entry(iproj, a) & grfFileSearchStale, 0u);
    FileRec recA = Rec(iproj, a);
    const int32_t rgrn[3] = {recA.rnSearchR, recA.rnSearchF, recA.rnSearchC};
    // a.c: "alpha" in code, "beta" in a comment; "int" is a keyword of C.
    const std::map<int, int> rgwant[3] = {
        {{8, 2}, {781, 0x80}, {1486, 0x01}, {170, 0x80}, {1429, 0x20}},
        {{8, 2}, {781, 0x80}, {1486, 0x01}, {170, 0x80}, {1429, 0x20}},
        {{8, 1}, {781, 0x80}, {1486, 0x01}},
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(rgrn[i], 0);
        std::vector<uint8_t> rec = Record(rgh[i], rgrn[i]);
        int32_t rnNamed;
        memcpy(&rnNamed, rec.data() + 4, 4);
        EXPECT_EQ(rnNamed, RnProjFile(iproj, a.c_str())) << "the head names the file";
        std::map<int, int> got;
        for (int ib = 8; ib < cbWordRecord; ++ib)
            if (rec[ib])
                got[ib] = rec[ib];
        EXPECT_EQ(got, rgwant[i]) << "index file " << i;
    }
    // b.c: the fragments of gammaZeta are gamma and zeta.
    FileRec recB = Rec(iproj, b);
    std::vector<uint8_t> frag = Record(pproj->hfdbXf, recB.rnSearchF);
    EXPECT_TRUE(FWordBitsSet(frag.data(), Hash("gamma")));
    EXPECT_TRUE(FWordBitsSet(frag.data(), Hash("zeta")));
    std::vector<uint8_t> all = Record(pproj->hfdbXr, recB.rnSearchR);
    EXPECT_TRUE(FWordBitsSet(all.data(), Hash("gammaZeta")));
    EXPECT_FALSE(FWordBitsSet(all.data(), Hash("zeta")));
    // A second sync of an unchanged project writes nothing new.
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false));
    EXPECT_EQ(CRecOfHfdb(pproj->hfdbXr), 2);
    ProjClose(iproj, false);
}

TEST_F(WordIndex, FileMayContainAnswersByTheSignatures)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string a = Write("a.c", "int alpha;\n/* beta */\nchar* s = \"gamma\";\nwhile (alpha) {}\n");
    std::string b = Write("b.c", "int other;\n");
    for (const std::string& p : {a, b})
        ASSERT_GE(RnAddPathToProj(iproj, p.c_str()), 0);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false)) << Pending();
    iprojCurrent = iproj;
    struct Row {
        const char* szWord;
        int skips;   // 1 comments, 2 strings, 4 inactive code
        bool fA, fB;
    };
    const Row rows[] = {
        {"alpha", 0, true, false},
        {"beta", 0, true, false},
        {"beta", 7, false, false},   // the code record: comments left out
        {"beta", 3, true, false},    // not all three skips: the all-words record
        {"gamma", 7, false, false},
        {"while", 7, true, true},    // a keyword of C is never recorded: always searched
        {"absent", 0, false, false},
        {"x", 0, true, true},        // one character: no hash, never skipped
    };
    for (bool fNoCode : {false, true}) {
        SetNoCodeIndex(fNoCode);
        for (const Row& r : rows) {
            SearchRun run;
            SetUpRun(&run, r.szWord, r.skips);
            bool fCodeRow = r.skips == 7 && (!strcmp(r.szWord, "beta") || !strcmp(r.szWord, "gamma"));
            bool fWantA = fNoCode && fCodeRow ? true : r.fA;
            EXPECT_EQ(FileMayContain(&run, iproj, Entry(iproj, a), a.c_str()), fWantA)
                << r.szWord << " skips " << r.skips << " nocode " << fNoCode;
            EXPECT_EQ(FileMayContain(&run, iproj, Entry(iproj, b), b.c_str()), r.fB) << r.szWord;
            // The untrusted flag: always searched.
            EXPECT_TRUE(FileMayContain(&run, iproj, Entry(iproj, b) | grfFileSignatureUntrusted, b.c_str()));
            run.Free();
        }
    }
    SetNoCodeIndex(false);
    // An open document with unsaved changes may hold anything.
    SearchRun run;
    SetUpRun(&run, "absent", 0);
    Doc* pdoc = PdocOpenTransient(b.c_str(), iproj);
    ASSERT_TRUE(pdoc);
    EXPECT_FALSE(FileMayContain(&run, iproj, Entry(iproj, b), b.c_str()));
    ASSERT_TRUE(FDocInsertLineSz(pdoc, 0, "int absent;"));
    DocSetDirty(pdoc);
    EXPECT_TRUE(FileMayContain(&run, iproj, Entry(iproj, b), b.c_str()));
    DocFree(pdoc, false);
    // Without an open project there is no word hash: nothing is skipped.
    iprojCurrent = -1;
    SearchRun run2;
    SetUpRun(&run2, "absent", 0);
    EXPECT_EQ(run2.wordHash, wordHashNone);
    EXPECT_TRUE(FileMayContain(&run2, iproj, Entry(iproj, b), b.c_str()));
    run.Free();
    run2.Free();
    ProjClose(iproj, false);
}

// A record that cannot be trusted (it names another file, it is freed, it lies past the end) is
// no signature: the file is searched and the read error logged.
TEST_F(WordIndex, ADamagedRecordIsSearched)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string a = Write("a.c", "int alpha;\n");
    std::string b = Write("b.c", "int other;\n");
    for (const std::string& p : {a, b})
        ASSERT_GE(RnAddPathToProj(iproj, p.c_str()), 0);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false)) << Pending();
    iprojCurrent = iproj;
    ProjRec* pproj = PprojOf(iproj);
    FileRec recA = Rec(iproj, a), recB = Rec(iproj, b);
    SearchRun run;
    SetUpRun(&run, "other", 0);
    ASSERT_FALSE(FileMayContain(&run, iproj, Entry(iproj, a), a.c_str()));
    // a.c's record made to name b.c.
    std::vector<uint8_t> rec = Record(pproj->hfdbXr, recA.rnSearchR);
    int32_t rnB = RnProjFile(iproj, b.c_str());
    memcpy(rec.data() + 4, &rnB, 4);
    ASSERT_TRUE(FPutRec(pproj->hfdbXr, recA.rnSearchR, rec.data()));
    EXPECT_TRUE(FileMayContain(&run, iproj, Entry(iproj, a), a.c_str()));
    // Freed.
    ASSERT_TRUE(DeleteRec(pproj->hfdbXr, recB.rnSearchR));
    SearchRun runB;
    SetUpRun(&runB, "alpha", 0);
    EXPECT_TRUE(FileMayContain(&runB, iproj, Entry(iproj, b), b.c_str()));
    // Past the end.
    recB.rnSearchR = 5000;
    ASSERT_TRUE(FWriteFileRec(iproj, rnB, &recB));
    EXPECT_TRUE(FileMayContain(&runB, iproj, Entry(iproj, b), b.c_str()));
    ErcClear();
    // The next build of b.c puts a good record back.
    Doc* pdoc = PdocOpenTransient(b.c_str(), iproj);
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(BuildFileWordIndex(iproj, pdoc, false));
    DocFree(pdoc, false);
    recB = Rec(iproj, b);
    EXPECT_NE(recB.rnSearchR, 5000);
    EXPECT_FALSE(FileMayContain(&runB, iproj, Entry(iproj, b), b.c_str()));
    run.Free();
    runB.Free();
    ProjClose(iproj, false);
}

// A build cut short by input keeps the file's bit; the next pass builds it whole.
TEST_F(WordIndex, ACutBuildIsRedone)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "int word" + std::to_string(i) + ";\n";
    std::string a = Write("a.c", text);
    ASSERT_GE(RnAddPathToProj(iproj, a.c_str()), 0);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, true)) << "symbols only";
    EXPECT_EQ(Entry(iproj, a) & grfFileSearchStale, grfFileSearchStale);
    Doc* pdoc = PdocOpenTransient(a.c_str(), iproj);
    ASSERT_TRUE(pdoc);
    ClearInterrupt();
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'K', 0));
    EXPECT_FALSE(BuildFileWordIndex(iproj, pdoc, true));
    EXPECT_LT(Rec(iproj, a).rnSearchR, 0) << "nothing stored by the cut build";
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ClearInterrupt();
    DocFree(pdoc, false);
    ASSERT_TRUE(FReparseFiles(iproj, true, true, false));
    EXPECT_EQ(Entry(iproj, a) & grfFileSearchStale, 0u);
    std::vector<uint8_t> rec = Record(PprojOf(iproj)->hfdbXr, Rec(iproj, a).rnSearchR);
    EXPECT_TRUE(FWordBitsSet(rec.data(), Hash("word399")));
    ProjClose(iproj, false);
}

// With Smart Reference Matching a match counts only where it stands for the looked-up symbol:
// the same name as a local of another function is passed over.
TEST_F(WordIndex, TheReferenceCheckDropsASameNamedLocal)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string a = Write("a.c", "int count;\r\n"
                                 "void bump(void)\r\n"
                                 "{\r\n"
                                 "    count += 1;\r\n"
                                 "}\r\n"
                                 "int other(void) { int count = 2; return count; }\r\n"
                                 "int last(void) { return count; }\r\n");
    ASSERT_TRUE(FAddFileToProj(iproj, a.c_str()));
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false)) << Pending();
    iprojCurrent = iproj;
    SadInfo target = SymbolAtInFile(a, iproj, 0, "count");
    Doc* pdoc = PdocOpen(a.c_str(), iproj, false);
    ASSERT_TRUE(pdoc);
    for (bool fRegex : {false, true}) {
        SearchOptions o;
        SetDefaultSearchOptions(&o, smReference);
        o.UseRegexp = fRegex;
        o.RegexType = rexPcre;
        o.WrapAround = 0;
        SearchRun run;
        run.Init();
        run.grf |= fSearchQuiet;
        CopySadInfo(&run.target, &target);
        ASSERT_EQ(run.Setup(&o, "count", nullptr, nullptr), 1);
        std::vector<std::pair<int32_t, int32_t>> got;
        Sel sel;
        for (int32_t ln = 0, ich = 0; got.size() < 10 && run.Find(pdoc, 0, ln, ich, &sel);) {
            got.push_back({sel.lnFirst, sel.ichFirst});
            ln = sel.lnLast;
            ich = sel.ichLim;
        }
        EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {3, 4}, {6, 24}})) << fRegex;
        run.Free();
    }
    DocFree(pdoc, false);
    ProjClose(iproj, false);
}

// The signatures of a real tree against a plain scan of its files: every identifier a file holds
// (outside the language's keywords) has its bits set, so no file with a match is ever skipped,
// and words the scan never saw are mostly skipped.
TEST_F(WordIndex, RealTreeSignaturesNeverMissAWordOfTheFile)
{
    const std::string tree = "Z:\\work\\trees\\postgresql\\postgresql-15.18\\src\\backend\\utils\\adt";
    if (::GetFileAttributesW(WszFromUtf8(tree).c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no postgresql tree";
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::vector<std::string> files;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(WszFromUtf8(tree + "\\*.c").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do
        files.push_back(tree + "\\" + Utf8FromWsz(fd.cFileName));
    while (files.size() < 25 && ::FindNextFileW(h, &fd));
    ::FindClose(h);
    for (const std::string& p : files)
        ASSERT_GE(RnAddPathToProj(iproj, p.c_str()), 0) << p;
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false)) << Pending();
    iprojCurrent = iproj;
    Lang* plangC = PlangOfIlang(3);
    int cSkipped = 0, cAsked = 0;
    std::set<std::string> vocabulary;
    std::vector<std::set<std::string>> perFile;
    for (const std::string& p : files) {
        std::string text;
        ASSERT_TRUE(FReadWholeFile(p, &text));
        std::set<std::string> words;
        for (size_t i = 0; i < text.size();) {
            unsigned char c = (unsigned char)text[i];
            bool fStart = isalpha(c) || c == '_' || c == '$' || c == '~';
            if (!fStart) {
                if (isdigit(c))
                    while (i < text.size() && (isalnum((unsigned char)text[i]) || strchr("_$~", text[i])))
                        ++i;
                else
                    ++i;
                continue;
            }
            size_t j = i;
            while (j < text.size() && (isalnum((unsigned char)text[j]) || strchr("_$~", text[j])))
                ++j;
            std::string w = text.substr(i, j - i);
            if (w.size() >= 2 && w.size() <= 128 && !plangC->FIsReservedWord(w.c_str()))
                words.insert(w);
            i = j;
        }
        vocabulary.insert(words.begin(), words.end());
        perFile.push_back(words);
    }
    for (size_t f = 0; f < files.size(); ++f) {
        uint32_t w = Entry(iproj, files[f]);
        int cChecked = 0;
        for (const std::string& word : vocabulary) {
            if ((++cChecked % 7) != 0 && !perFile[f].count(word))
                continue;
            SearchRun run;
            SetUpRun(&run, word.c_str(), 0);
            bool fMay = FileMayContain(&run, iproj, w, files[f].c_str());
            if (perFile[f].count(word))
                ASSERT_TRUE(fMay) << files[f] << " holds " << word;
            else {
                ++cAsked;
                cSkipped += !fMay;
            }
            run.Free();
        }
    }
    EXPECT_GT(cSkipped * 2, cAsked) << "absent words are mostly skipped";
    ProjClose(iproj, false);
}

// A keyword expression is tested against the records term by term: files without its words are
// passed over, a damaged record is searched.
TEST_F(WordIndex, KeywordExpressionsConsultTheRecords)
{
    int32_t iproj = Create();
    ASSERT_GE(iproj, 0);
    std::string a = Write("a.c", "int alpha;\n");
    std::string b = Write("b.c", "int beta;\n");
    for (const std::string& p : {a, b})
        ASSERT_GE(RnAddPathToProj(iproj, p.c_str()), 0);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false)) << Pending();
    iprojCurrent = iproj;
    const struct {
        const char* szExpr;
        bool fA, fB;
    } rgcase[] = {
        {"alpha", true, false},
        {"alpha OR beta", true, true},
        {"alpha beta", false, false},
        {"alpha AND NOT beta", true, false},
        {"int", true, true},   // a C keyword: never recorded
    };
    SearchOptions o;
    SetDefaultSearchOptions(&o, smKeyword);
    for (const auto& r : rgcase) {
        KeyTerms terms;
        ASSERT_EQ(ParseKeywordExpression(r.szExpr, &terms, false, false, false), 1);
        SearchRun run;
        run.Init();
        run.SetupKeywords(&o, r.szExpr, &terms, nullptr);
        EXPECT_EQ(FileMayContain(&run, iproj, Entry(iproj, a), a.c_str()), r.fA) << r.szExpr;
        EXPECT_EQ(FileMayContain(&run, iproj, Entry(iproj, b), b.c_str()), r.fB) << r.szExpr;
    }
    // b.c's record made to name a.c: no longer trusted.
    ProjRec* pproj = PprojOf(iproj);
    FileRec recB = Rec(iproj, b);
    std::vector<uint8_t> rec = Record(pproj->hfdbXr, recB.rnSearchR);
    int32_t rnA = RnProjFile(iproj, a.c_str());
    memcpy(rec.data() + 4, &rnA, 4);
    ASSERT_TRUE(FPutRec(pproj->hfdbXr, recB.rnSearchR, rec.data()));
    KeyTerms terms;
    ASSERT_EQ(ParseKeywordExpression("alpha", &terms, false, false, false), 1);
    SearchRun run;
    run.Init();
    run.SetupKeywords(&o, "alpha", &terms, nullptr);
    EXPECT_TRUE(FileMayContain(&run, iproj, Entry(iproj, b), b.c_str()));
    ErcClear();
    ProjClose(iproj, false);
}
