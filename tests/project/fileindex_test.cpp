// fileindex_test.cpp: file records, the file index and lookup by path, the marks, wildcards and
// the search-index files.
#include "projtest.h"
#include "project/projrebuild.h"
#include "doc/doc.h"
#include "doc/docload.h"
#include "symbols/tag.h"
#include "toolbox/stb.h"
#include "toolbox/strings.h"
#include <cstring>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

class FileIndex : public ProjTest {
protected:
    void SetUp() override
    {
        ProjTest::SetUp();
        root = dir / "root";
        ::CreateDirectoryW(WszFromUtf8(root).c_str(), nullptr);
        proj = std::make_unique<TestProject>(dir.Path(), root);
        ASSERT_TRUE(proj->FOk());
    }
    void TearDown() override
    {
        while (pdocFirst)
            DocFree(pdocFirst, false);
        proj.reset();
        ProjTest::TearDown();
    }
    int32_t I() const { return proj->iproj; }
    // The stored paths in index order.
    std::vector<std::string> StoredInOrder() const
    {
        std::vector<std::string> paths;
        for (int32_t pos = 0; pos < proj->P()->cFiles; ++pos) {
            FileRec rec;
            EXPECT_TRUE(FReadFileRec(I(), RnFileOfProjPos(I(), pos), &rec));
            paths.push_back(rec.szPath);
        }
        return paths;
    }
    std::string root;
    std::unique_ptr<TestProject> proj;
};

}  // namespace

// The index is in the display form's order ("name (dir)"); a file outside the root keeps its
// absolute path and sorts by its own display form.
TEST_F(FileIndex, FilesSortByDisplayFormAndOutsideFilesKeepTheirAbsolutePath)
{
    TempDir other;
    std::string outside = other / "out.c";
    for (const std::string& f : {root + "\\b.c", root + "\\sub\\a.c", root + "\\A.h", outside})
        ASSERT_GE(proj->Add(f), 0) << f;
    EXPECT_EQ(StoredInOrder(), (std::vector<std::string>{"sub\\a.c", "A.h", "b.c", outside}));
    for (int32_t pos = 0; pos < 4; ++pos)
        EXPECT_EQ(proj->Word(pos) & ~rnFileMask, grfFileNew) << "a new file is stale three ways";
    char sz[256];
    ASSERT_TRUE(GetProjFilePathOfRec(I(), RnFileOfProjPos(I(), 0), sz));
    EXPECT_EQ(std::string(sz), root + "\\sub\\a.c");
    // One position per path, whatever its case.
    int32_t rnA = RnProjFile(I(), (root + "\\sub\\a.c").c_str());
    EXPECT_EQ(proj->Add(root + "\\SUB\\A.C"), rnA);
    EXPECT_TRUE(FAddFileToProj(I(), (root + "\\B.C").c_str()));
    EXPECT_EQ(proj->P()->cFiles, 4);
    EXPECT_EQ(RnProjFile(I(), (root + "\\Sub\\A.c").c_str()), rnA);
    EXPECT_EQ(RnProjFile(I(), "sub\\a.c"), -1) << "a relative path";
    EXPECT_EQ(RnProjFile(I(), (root + "\\sub\\..\\sub\\a.c").c_str()), -1) << "not a full path";
    EXPECT_EQ(RnProjFile(I(), (root + "\\c.c").c_str()), -1);
    EXPECT_EQ(RnProjFile(-1, (root + "\\b.c").c_str()), -1);
}

// A removed file's record number goes to the next file added; a remembered answer about the
// removed path must not name the newcomer, also while the project is held (its change counter
// stays put then).
TEST_F(FileIndex, ARemovedFileIsAbsentAfterItsRecordNumberWasReused)
{
    std::string b = root + "\\b.c", c = root + "\\c.c";
    ASSERT_GE(proj->Add(root + "\\a.c"), 0);
    int32_t rnB = proj->Add(b);
    ASSERT_GE(rnB, 0);
    for (bool fHeld : {false, true}) {
        proj->P()->cHold = fHeld;
        ASSERT_EQ(RnProjFile(I(), b.c_str()), rnB);
        RemoveFileFromProj(I(), b.c_str());
        EXPECT_EQ(RnProjFile(I(), b.c_str()), -1) << fHeld;
        ASSERT_EQ(proj->Add(c), rnB) << "the freed record is taken first";
        EXPECT_EQ(RnProjFile(I(), b.c_str()), -1) << fHeld;
        EXPECT_EQ(RnProjFile(I(), c.c_str()), rnB);
        RemoveFileFromProj(I(), c.c_str());
        ASSERT_EQ(proj->Add(b), rnB);
    }
    proj->P()->cHold = 0;
}

// A document bound to a removed file is let go: its record number will name another file.
TEST_F(FileIndex, RemovingAndRenamingKeepDocumentsOnTheirOwnRecords)
{
    std::string a = dir.Make("root\\a.c", "int a;\r\n"), b = root + "\\b.c", z = root + "\\z.c";
    Doc* pdoc = PdocOpen(a.c_str(), I(), false);
    ASSERT_TRUE(pdoc);
    int32_t rnA = RnAddDocToProj(I(), pdoc);
    ASSERT_GE(rnA, 0);
    EXPECT_EQ(pdoc->rnFile, rnA);
    EXPECT_EQ(pdoc->iproj, I());
    int32_t rnB = proj->Add(b);
    // Renaming onto a listed path replaces that file; the index stays in order.
    ProjRenameDocFile(pdoc, z.c_str());
    EXPECT_EQ(pdoc->rnFile, rnA);
    EXPECT_EQ(RnProjFile(I(), z.c_str()), rnA);
    EXPECT_EQ(RnProjFile(I(), a.c_str()), -1);
    EXPECT_EQ(StoredInOrder(), (std::vector<std::string>{"b.c", "z.c"}));
    EXPECT_EQ(RnRenameFileRec(I(), rnA, b.c_str()), rnA);
    EXPECT_EQ(RnProjFile(I(), b.c_str()), rnA);
    EXPECT_EQ(proj->P()->cFiles, 1) << "the file that held the new path left (record " << rnB << ")";
    RemoveFileFromProj(I(), b.c_str());
    EXPECT_EQ(pdoc->iproj, -1);
    EXPECT_EQ(pdoc->rnFile, -1);
}

// The marks: a change of a clear bit marks the project without telling anyone; asking for what
// is already set changes nothing. The stamp check compares the record with the disk.
TEST_F(FileIndex, MarksChangeTheWordAndMarkTheProjectQuietly)
{
    std::string a = dir.Make("root\\a.c", "int a;\r\n");
    Doc* pdoc = PdocOpen(a.c_str(), I(), false);
    ASSERT_TRUE(pdoc);
    int32_t rn = RnAddDocToProj(I(), pdoc);
    ASSERT_GE(rn, 0);
    ProjRec* p = proj->P();
    struct Case {
        uint32_t before;
        int sym, search, cache;
        uint32_t after;
        bool fMarks;
    } cases[] = {
        {0, 1, -1, -1, grfFileSymStale, true},
        {grfFileSymStale, 1, -1, -1, grfFileSymStale, false},
        {grfFileNew, 0, -1, 0, grfFileSearchStale, true},
        {0, -1, -1, -1, 0, false},
        {grfFileSearchStale, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        RgwFileIndex(p)[0] = (uint32_t)rn | c.before;
        p->flags &= ~fprojDirty;
        int32_t cChange = p->cChange;
        int cFlushes = CSdbcFlushes();
        SetDocProjFlags(I(), pdoc, c.sym, c.search, c.cache);
        EXPECT_EQ(proj->Word(0), (uint32_t)rn | c.after) << c.before;
        EXPECT_EQ((p->flags & fprojDirty) != 0, c.fMarks) << c.before;
        EXPECT_EQ(p->cChange, cChange) << "quietly";
        EXPECT_EQ(CSdbcFlushes(), cFlushes);
    }
    // Held: the word still changes, the project is not marked.
    RgwFileIndex(p)[0] = (uint32_t)rn;
    p->flags &= ~fprojDirty;
    p->cHold = 1;
    SetDocProjFlags(I(), pdoc, 1, -1, -1);
    EXPECT_EQ(proj->Word(0), (uint32_t)rn | grfFileSymStale);
    EXPECT_FALSE(p->flags & fprojDirty);
    p->cHold = 0;
    EXPECT_TRUE(FDocNeedsReparse(I(), pdoc, false));
    RgwFileIndex(p)[0] = (uint32_t)rn;
    EXPECT_FALSE(FDocNeedsReparse(I(), pdoc, false));
    EXPECT_FALSE(FDocNeedsReparse(I(), pdoc, true)) << "the record took the document's stamp";
    FileRec rec;
    ASSERT_TRUE(FReadFileRec(I(), rn, &rec));
    rec.cb += 1;
    ASSERT_TRUE(FWriteFileRec(I(), rn, &rec));
    EXPECT_TRUE(FDocNeedsReparse(I(), pdoc, true));
    EXPECT_FALSE(FDocNeedsReparse(-1, pdoc, true));
    EXPECT_EQ(CFilesNeedingParse(I()), 0);
    RgwFileIndex(p)[0] |= grfFileSearchStale;
    EXPECT_EQ(CFilesNeedingParse(I()), 1);
}

TEST(Wildcards, PatternsMatchNamesIgnoringCase)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool fMatch;
    } cases[] = {
        {"MAIN.C", "*.c", true},   {"x.c", "*.c", true},       {"x.cpp", "*.c", false},
        {"noext", "*.c", false},   {"a.b.c", "*.c", true},     {"x.cpp", "*.c*", true},
        {"x.c", "*.c*", true},     {"aXb", "a*b", true},       {"aXbYb", "a*b", true},
        {"aXbYc", "a*b", false},   {"ab", "a*b", true},        {"README", "readme", true},
        {"READMEX", "README", false}, {"x.c", "?.c", true},    {"xy.c", "?.c", false},
        {"anything", "*", true},   {"", "*", true},            {"x", "", false},
        {"ababc", "*abc", true},   {"été.c", "ÉTÉ.c", false},  {"été.c", "*.C", true},
        // "?" is one character, however many bytes it takes.
        {"é.c", "?.c", true},      {"\xF0\x9F\x98\x80.c", "?.c", true},   {"é.c", "??.c", false},
        {"a\xF0\x9F\x98\x80\xC3\xA9" "b", "a?*?b", true},
    };
    for (const Case& c : cases) {
        char szPattern[256];
        strcpy(szPattern, c.pattern);
        EXPECT_EQ(FMatchWildcard(c.name, szPattern), c.fMatch) << c.name << " " << c.pattern;
        EXPECT_STREQ(szPattern, c.pattern) << "the caller's pattern is left alone";
    }
    // A name past 255 bytes of UTF-8 is matched whole.
    std::string cyr;
    for (int i = 0; i < 130; ++i)
        cyr += "\xd0\x96";
    for (const char* szPat : {"*.cpp", "*.CPP", "\xd0\x96*.cpp", "*\xd0\x96.cpp"})
        EXPECT_TRUE(FMatchWildcard((cyr + ".cpp").c_str(), szPat)) << szPat;
    EXPECT_FALSE(FMatchWildcard((cyr + ".cpp").c_str(), "*.c"));
    struct ListCase {
        const char* name;
        const char* list;
        bool fMatch;
    } lists[] = {
        {"x.h", "*.c *.h", true},
        {"x.cpp", "*.c;*.h", false},
        {"my file.c", "\"my file.c\" other.c", true},
        {"my", "\"my file.c\"", false},
        {"b.c", "a*b, b*", true},
    };
    for (const ListCase& c : lists)
        EXPECT_EQ(FMatchWildcardList(c.name, c.list), c.fMatch) << c.name << " " << c.list;
    EXPECT_TRUE(FIsImportFileName("C:\\p\\_IMPORT_lib.corproj"));
    EXPECT_FALSE(FIsImportFileName("C:\\_import_\\lib.corproj"));
}

TEST_F(FileIndex, FilesMatchingASpecComeInIndexOrder)
{
    for (const std::string& f : {root + "\\b.c", root + "\\sub\\a.c", root + "\\A.h", root + "\\sub\\z.cpp"})
        ASSERT_GE(proj->Add(f), 0);
    HeapBlock* hstb = HstbProjFilesMatching(I(), (root + "\\sub\\*.c *.h").c_str());
    ASSERT_TRUE(hstb);
    std::vector<std::pair<std::string, int32_t>> got;
    for (int i = 0; i < CStb(hstb); ++i) {
        char sz[256];
        SzOfStb(hstb, i, sz);
        got.push_back({sz, ValOfStb(hstb, i)});
    }
    FreeH(hstb);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int32_t>>{{root + "\\sub\\a.c", 0}, {root + "\\A.h", 1}}));
}

// Opening the search index of a project: new files, or an ".corp_xr" older than 4.0.73, reset it;
// a current one is used as it is.
TEST_F(FileIndex, AnOldOrNewSearchIndexMarksEveryFileAndEmptiesTheFiles)
{
    struct Case {
        const char* what;
        VersionWord ver;   // 0: no files yet
        bool fReset;
    } cases[] = {{"new", 0, true}, {"4.0.72", 0x04000048, true}, {"4.0.73", 0x04000049, false}};
    std::string base = proj->P()->szBasePath;
    for (const Case& c : cases) {
        DeleteSearchIndexFiles(I());
        if (c.ver) {
            for (const char* szExt : {".corp_xr", ".corp_xf", ".corp_xc"}) {
                Hfdb h = HfdbOpen((base + szExt).c_str(), magicWordIndex, true, cbSearchRec, false);
                ASSERT_TRUE(h);
                std::vector<uint8_t> rgb(cbSearchRec);
                ASSERT_EQ(RnAddRec(h, rgb.data()), 0);
                h->ver = c.ver;
                ASSERT_TRUE(FWriteHfdbHeader(h, false));
                CloseHfdbNoTrim(h);
            }
        }
        if (proj->P()->cFiles == 0) {
            for (const std::string& f : {root + "\\a.c", root + "\\b.c"})
                ASSERT_GE(proj->Add(f), 0);
        }
        for (int32_t pos = 0; pos < 2; ++pos) {
            int32_t rn = RnFileOfProjPos(I(), pos);
            FileRec rec;
            ASSERT_TRUE(FReadFileRec(I(), rn, &rec));
            rec.rnSearchR = rec.rnSearchF = rec.rnSearchC = 0;
            ASSERT_TRUE(FWriteFileRec(I(), rn, &rec));
            RgwFileIndex(proj->P())[pos] = (uint32_t)rn;
        }
        proj->P()->flags &= ~fprojDirty;
        Hfdb hxr = HfdbOpenSearchIndex(I());
        ASSERT_TRUE(hxr) << c.what;
        EXPECT_EQ(HfdbOpenSearchIndex(I()), hxr);
        for (Hfdb h : {proj->P()->hfdbXr, proj->P()->hfdbXf, proj->P()->hfdbXc})
            EXPECT_EQ(CRecOfHfdb(h), c.fReset ? 0 : 1) << c.what;
        for (int32_t pos = 0; pos < 2; ++pos) {
            EXPECT_EQ((proj->Word(pos) & grfFileSearchStale) != 0, c.fReset) << c.what;
            FileRec rec;
            ASSERT_TRUE(FReadFileRec(I(), RnFileOfProjPos(I(), pos), &rec));
            int32_t want = c.fReset ? -1 : 0;
            EXPECT_EQ(rec.rnSearchR, want) << c.what;
            EXPECT_EQ(rec.rnSearchF, want);
            EXPECT_EQ(rec.rnSearchC, want);
        }
        EXPECT_EQ((proj->P()->flags & fprojDirty) != 0, c.fReset) << c.what;
    }
    // Removing a file deletes its search records.
    RemoveFileFromProj(I(), (root + "\\a.c").c_str());
    EXPECT_EQ(CRecOfHfdb(proj->P()->hfdbXr), 0);
}

// Opening the search index may rewrite every file record: a slot without its file records gets
// no index (and does not walk a missing file).
TEST_F(FileIndex, NoSearchIndexOpensWithoutTheFileRecords)
{
    ASSERT_GE(proj->Add(root + "\\a.c"), 0);
    Hfdb hfdbProj = proj->P()->hfdbProj;
    proj->P()->hfdbProj = nullptr;
    EXPECT_EQ(HfdbOpenSearchIndex(I()), nullptr);
    EXPECT_EQ(proj->P()->hfdbXr, nullptr);
    proj->P()->hfdbProj = hfdbProj;
    EXPECT_TRUE(HfdbOpenSearchIndex(I()));
    EXPECT_TRUE(proj->Word(0) & grfFileSearchStale);
}

// Damaged file records never enter a search: the lookup fails and says why, the index stays.
TEST_F(FileIndex, ADamagedFileRecordFailsTheLookupAndChangesNothing)
{
    ASSERT_GE(proj->Add(root + "\\a.c"), 0);
    int32_t rnB = proj->Add(root + "\\b.c");
    uint8_t rgb[cbFileRec];
    ASSERT_TRUE(GetRec(proj->P()->hfdbProj, rnB, rgb));
    memset(rgb + 4, 'x', 256);
    ASSERT_TRUE(FPutRec(proj->P()->hfdbProj, rnB, rgb));
    ErcClear();
    EXPECT_EQ(RnProjFile(I(), (root + "\\b.c").c_str()), -1);
    EXPECT_EQ(Pending().rfind("File is corrupted: ", 0), 0u) << Pending();
    EXPECT_EQ(proj->Add(root + "\\c.c"), -1);
    EXPECT_EQ(proj->P()->cFiles, 2);
}

// Paths at the length limit, names that differ only past the 255-byte display cut, and text
// outside ASCII and outside the basic plane.
TEST_F(FileIndex, LongAndNonAsciiPathsKeepDistinctPlaces)
{
    // Two 255-byte paths whose only difference is the last character of the folder: their
    // display forms would be cut to the same text.
    std::string stem = root + "\\" + std::string(255 - root.size() - 8, 'd');
    std::string p1 = stem + "1\\x.cpp", p2 = stem + "2\\x.cpp";
    ASSERT_EQ(p1.size(), 255u);
    int32_t rn1 = proj->Add(p1), rn2 = proj->Add(p2);
    ASSERT_GE(rn1, 0);
    ASSERT_GE(rn2, 0);
    EXPECT_NE(rn1, rn2);
    EXPECT_EQ(RnProjFile(I(), p1.c_str()), rn1);
    EXPECT_EQ(RnProjFile(I(), p2.c_str()), rn2);
    std::string p256 = p1 + "x";
    EXPECT_EQ(RnProjFile(I(), p256.c_str()), -1);
    EXPECT_EQ(RnProjFile(I(), p1.c_str()), rn1) << "the longer text is not the same question";
    EXPECT_EQ(RnAddPathToProj(I(), p256.c_str()), -1);
    const char* rgszName[] = {"\xC3\xA9t\xC3\xA9.c", "\xC3\x89T\xC3\x8A.c", "\xF0\x9F\x98\x80.c", "\xE4\xB8\xAD.h"};
    std::vector<int32_t> rns;
    for (const char* sz : rgszName) {
        rns.push_back(proj->Add(root + "\\" + sz));
        ASSERT_GE(rns.back(), 0) << sz;
    }
    for (size_t i = 0; i < rns.size(); ++i)
        EXPECT_EQ(RnProjFile(I(), (root + "\\" + rgszName[i]).c_str()), rns[i]) << rgszName[i];
}

// Names the name order takes as equal ("[" and "{", "]" and "}", "^" and "~") are files of their
// own side by side, found and added among their neighbours; a spelling the name order puts
// elsewhere ("été" for "ÉTÉ", past a long run of names between them), a short name and a
// doubled separator find the one record, which keeps the plain path.
TEST_F(FileIndex, OneRecordPerFileAmongNeighboursOfEveryKind)
{
    const std::vector<std::string> twins = {"a[1].c", "a{1}.c", "a[1}.c", "a{1].c", "x^y.c", "x~y.c", "p]q.c", "p}q.c"};
    std::vector<std::string> fillers;
    for (int i = 0; i < 40; ++i)
        fillers.push_back("\xC3\x8B" + std::to_string(10 + i) + ".c");   // "Ë..": between "É" and "é"
    std::map<std::string, int32_t> rnOf;
    std::mt19937 rng(74);
    std::vector<std::string> names = twins;
    names.insert(names.end(), fillers.begin(), fillers.end());
    names.push_back("\xC3\xA9t\xC3\xA9.c");   // été.c
    std::shuffle(names.begin(), names.end(), rng);
    for (const std::string& name : names) {
        int32_t rn = proj->Add(root + "\\" + name);
        ASSERT_GE(rn, 0) << name;
        rnOf[name] = rn;
        for (const auto& [other, rnOther] : rnOf)
            ASSERT_EQ(RnProjFile(I(), (root + "\\" + other).c_str()), rnOther) << other << " after adding " << name;
    }
    ASSERT_EQ(proj->P()->cFiles, (int32_t)names.size());
    std::set<int32_t> distinct;
    for (const auto& kv : rnOf)
        distinct.insert(kv.second);
    EXPECT_EQ(distinct.size(), names.size());
    // Still in the name order.
    for (int32_t pos = 1; pos < proj->P()->cFiles; ++pos) {
        char sz1[256], sz2[256];
        GetFileRecRelativePath(I(), RnFileOfProjPos(I(), pos - 1), sz1);
        GetFileRecRelativePath(I(), RnFileOfProjPos(I(), pos), sz2);
        EXPECT_LE(CompareNameSz(sz1, sz2), 0) << sz1 << " / " << sz2;
    }
    // Other spellings of files present.
    int32_t rnEte = rnOf["\xC3\xA9t\xC3\xA9.c"], rnSquare = rnOf["a[1].c"], rnMixed = rnOf["a{1].c"];
    int32_t rnTilde = rnOf["x~y.c"], rnFiller = rnOf["\xC3\x8B" "10.c"];
    struct Case {
        std::string path;
        int32_t rn;
    } cases[] = {
        {root + "\\\xC3\x89T\xC3\x89.c", rnEte},
        {root + "\\\xC3\x89t\xC3\xA9.C", rnEte},
        {root + "\\\xC3\xA9T\xC3\x89.c", rnEte},
        {root + "\\A[1].C", rnSquare},
        {root + "\\A{1].C", rnMixed},
        {root + "\\X~Y.C", rnTilde},
        {root + "\\\xC3\xAB" "10.c", rnFiller},
        {root + "\\a(1).c", -1},
        {root + "\\\xC3\xA8t\xC3\xA9.c", -1},   // "è": another letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RnProjFile(I(), c.path.c_str()), c.rn);
        int32_t cBefore = proj->P()->cFiles;
        int32_t rn = proj->Add(c.path);
        EXPECT_EQ(proj->P()->cFiles, cBefore + (c.rn < 0 ? 1 : 0));
        if (c.rn >= 0)
            EXPECT_EQ(rn, c.rn);
    }

    // A short name and doubled separators: one record, stored plain ("sub\b.c", never "\b.c").
    ::CreateDirectoryW(WszFromUtf8(root + "\\sub").c_str(), nullptr);
    ASSERT_TRUE(FWriteWholeFile(root + "\\sub\\Long Name Of A File.c", "x"));
    wchar_t wsz[MAX_PATH];
    ASSERT_TRUE(::GetShortPathNameW(WszFromUtf8(root + "\\sub\\Long Name Of A File.c").c_str(), wsz, MAX_PATH));
    std::string shortName = Utf8FromWsz(wsz);
    EXPECT_NE(shortName.find('~'), std::string::npos) << "Wine made no short name: " << shortName;
    int32_t rnLong = proj->Add(shortName);
    ASSERT_GE(rnLong, 0);
    EXPECT_EQ(proj->Add(root + "\\sub\\Long Name Of A File.c"), rnLong);
    EXPECT_EQ(RnProjFile(I(), shortName.c_str()), rnLong);
    int32_t rnB = proj->Add(root + "\\sub\\\\b.c");
    ASSERT_GE(rnB, 0);
    EXPECT_EQ(RnProjFile(I(), (root + "\\sub\\b.c").c_str()), rnB);
    EXPECT_EQ(RnProjFile(I(), (root + "\\\\sub\\\\\\b.c").c_str()), rnB);
    EXPECT_EQ(proj->Add(root + "\\sub\\b.c"), rnB);
    FileRec rec;
    ASSERT_TRUE(FReadFileRec(I(), rnLong, &rec));
    EXPECT_STREQ(rec.szPath, "sub\\Long Name Of A File.c");
    ASSERT_TRUE(FReadFileRec(I(), rnB, &rec));
    EXPECT_STREQ(rec.szPath, "sub\\b.c");
}

// Records an older version left for one file under two names (a letter's case beyond ASCII, a
// short name) become one at the next index build, stored in the plain form.
TEST_F(FileIndex, TheIndexBuildKeepsOneRecordOfTwinsAndStoresItPlain)
{
    ASSERT_TRUE(FWriteWholeFile(root + "\\Long Name Of A File.c", "x"));
    wchar_t wsz[MAX_PATH];
    ASSERT_TRUE(::GetShortPathNameW(WszFromUtf8(root + "\\Long Name Of A File.c").c_str(), wsz, MAX_PATH));
    std::string shortName = Utf8FromWsz(wsz);
    ASSERT_NE(shortName.find('~'), std::string::npos) << shortName;
    Hfdb h = proj->P()->hfdbProj;
    for (const std::string& stored : {std::string("\xC3\xA9t\xC3\xA9.c"), std::string("\xC3\x89T\xC3\x89.c"),
                                      shortName.substr(shortName.rfind('\\') + 1), std::string("Long Name Of A File.c"),
                                      std::string("b.c")}) {
        FileRec rec;
        InitFileRec(&rec);
        snprintf(rec.szPath, sizeof rec.szPath, "%s", stored.c_str());
        uint8_t rgb[cbFileRec];
        EncodeFileRec(&rec, rgb);
        ASSERT_GE(RnAddRec(h, rgb), 0) << stored;
    }
    ASSERT_TRUE(FBuildFileIndex(I(), h, 0));
    EXPECT_EQ(proj->P()->cFiles, 3);
    EXPECT_EQ(CRecOfHfdb(h), 3);
    std::vector<std::string> stored = StoredInOrder();
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::string>{"Long Name Of A File.c", "b.c", "\xC3\xA9t\xC3\xA9.c"}));
    EXPECT_GE(RnProjFile(I(), (root + "\\\xC3\x89T\xC3\x89.c").c_str()), 0);
    EXPECT_EQ(RnProjFile(I(), shortName.c_str()), RnProjFile(I(), (root + "\\Long Name Of A File.c").c_str()));
}

// A place in the index is a file: a root file whose name reads like another file's display form
// ("a.c (sub)" beside "sub\a.c") is a file of its own, and a path that no lookup can ask for
// (with "..\" steps, or the root itself) takes none.
TEST_F(FileIndex, OnlyFullFilePathsTakePlacesAndEachItsOwn)
{
    int32_t rnSub = proj->Add(root + "\\sub\\a.c");
    ASSERT_GE(rnSub, 0);
    struct Case {
        std::string path;
        bool fAdded;
    } cases[] = {
        {root + "\\a.c (sub)", true},
        {root + "\\a.c (SUB)", false},   // the same file in another case
        {root + "\\sub\\..\\b.c", false},
        {root, false},
        {root + "\\", false},
    };
    for (const Case& c : cases) {
        int32_t cBefore = proj->P()->cFiles;
        int32_t rn = proj->Add(c.path);
        EXPECT_EQ(proj->P()->cFiles, cBefore + (c.fAdded ? 1 : 0)) << c.path;
        EXPECT_EQ(CRecOfHfdb(proj->P()->hfdbProj), proj->P()->cFiles) << c.path;
        if (c.fAdded) {
            EXPECT_NE(rn, rnSub) << c.path;
            EXPECT_EQ(RnProjFile(I(), c.path.c_str()), rn) << c.path;
        }
    }
    EXPECT_EQ(RnProjFile(I(), (root + "\\sub\\a.c").c_str()), rnSub);
}

// A rename that cannot finish (a damaged record on the way, memory running out) leaves the file
// under its old path, in its place and with its marks.
TEST_F(FileIndex, AFailedRenameLeavesTheFileWhereItWas)
{
    std::string a = root + "\\a.c", z = root + "\\z.c";
    int32_t rnA = proj->Add(a), rnB = proj->Add(root + "\\b.c");
    ASSERT_GE(rnA, 0);
    ASSERT_GE(rnB, 0);
    RgwFileIndex(proj->P())[0] = (uint32_t)rnA | grfFileSymStale;
    uint8_t rgbB[cbFileRec], rgbBad[cbFileRec];
    ASSERT_TRUE(GetRec(proj->P()->hfdbProj, rnB, rgbB));
    memcpy(rgbBad, rgbB, cbFileRec);
    memset(rgbBad + 4, 'x', 256);
    for (int nAlloc = -1; nAlloc < 4; ++nAlloc) {
        SCOPED_TRACE(nAlloc);
        if (nAlloc < 0)
            ASSERT_TRUE(FPutRec(proj->P()->hfdbProj, rnB, rgbBad));
        else
            SetHeapFailCountdown(nAlloc, 1000);
        int32_t rn = RnRenameFileRec(I(), rnA, z.c_str());
        SetHeapFailCountdown(0, 0);
        ASSERT_TRUE(FPutRec(proj->P()->hfdbProj, rnB, rgbB));
        ErcClear();
        if (rn >= 0) {
            EXPECT_EQ(RnProjFile(I(), z.c_str()), rnA);
            ASSERT_EQ(RnRenameFileRec(I(), rnA, a.c_str()), rnA);
            RgwFileIndex(proj->P())[0] = (uint32_t)rnA | grfFileSymStale;
            continue;
        }
        EXPECT_EQ(proj->P()->cFiles, 2);
        EXPECT_EQ(RnProjFile(I(), a.c_str()), rnA);
        EXPECT_EQ(RnProjFile(I(), z.c_str()), -1);
        EXPECT_EQ(proj->Word(0), (uint32_t)rnA | grfFileSymStale);
    }
}

// Random adds, removes and lookups against a plain map keyed by the display form (ASCII case
// folded), with case duplicates and reused record numbers.
TEST_F(FileIndex, RandomOperationsAgreeWithAPlainModel)
{
    std::mt19937 rng(109);
    const char* rgszDir[] = {"", "sub\\", "Sub\\deep\\", "_u\\"};
    const char* rgszName[] = {"a.c", "A.C", "b.h", "_b.h", "zz.cpp", "Zz.cpp", "m", "M.txt"};
    auto fold = [](std::string s) {
        for (char& ch : s)
            if (ch >= 'a' && ch <= 'z')
                ch = (char)(ch - 32);
        return s;
    };
    std::map<std::string, int32_t> model;   // folded relative path -> record number
    for (int step = 0; step < 600; ++step) {
        std::string rel = std::string(rgszDir[rng() % 4]) + rgszName[rng() % 8];
        std::string full = root + "\\" + rel;
        std::string key = fold(rel);
        auto it = model.find(key);
        switch (rng() % 3) {
        case 0: {
            int32_t rn = proj->Add(full);
            ASSERT_GE(rn, 0) << step;
            if (it != model.end()) {
                EXPECT_EQ(rn, it->second) << step << " " << rel;
            }
            model[key] = rn;
            break;
        }
        case 1:
            RemoveFileFromProj(I(), full.c_str());
            model.erase(key);
            break;
        default:
            EXPECT_EQ(RnProjFile(I(), full.c_str()), it == model.end() ? -1 : it->second) << step << " " << rel;
        }
        ASSERT_EQ(proj->P()->cFiles, (int32_t)model.size()) << step;
        ASSERT_EQ(CRecOfHfdb(proj->P()->hfdbProj), (int32_t)model.size()) << step;
    }
    // Every record number is listed once, and the index holds the model's files.
    std::vector<int32_t> rns;
    for (int32_t pos = 0; pos < proj->P()->cFiles; ++pos)
        rns.push_back(RnFileOfProjPos(I(), pos));
    std::vector<int32_t> want;
    for (const auto& kv : model)
        want.push_back(kv.second);
    std::sort(rns.begin(), rns.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rns, want);
    // And in display-form order.
    for (int32_t pos = 1; pos < proj->P()->cFiles; ++pos) {
        char sz1[256], sz2[256];
        GetFileRecRelativePath(I(), RnFileOfProjPos(I(), pos - 1), sz1);
        GetFileRecRelativePath(I(), RnFileOfProjPos(I(), pos), sz2);
        EXPECT_LT(CompareNameSz(sz1, sz2), 0) << sz1 << " / " << sz2;
    }
}

// An allocation failing anywhere in an add leaves the records and the index agreeing.
TEST_F(FileIndex, AFailedAllocationLeavesRecordsAndIndexInStep)
{
    std::vector<std::string> added;
    for (int n = 0; n < 40; ++n) {
        std::string path = root + "\\f" + std::to_string(n) + ".c";
        SetHeapFailCountdown(n % 8, 1);
        int32_t rn = proj->Add(path);
        SetHeapFailCountdown(0, 0);
        ErcClear();
        if (rn >= 0)
            added.push_back(path);
        ASSERT_EQ(proj->P()->cFiles, CRecOfHfdb(proj->P()->hfdbProj)) << n;
    }
    for (const std::string& path : added)
        EXPECT_GE(RnProjFile(I(), path.c_str()), 0) << path;
    EXPECT_GT(added.size(), 0u);
}
