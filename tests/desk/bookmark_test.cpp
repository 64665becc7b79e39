// bookmark_test.cpp: the bookmark model through the real document layer (line edits against a
// plain model, symbols followed through re-parses of open and closed files), its files (round
// trip, project-relative paths, damaged and foreign files) and running out of memory.
#include <gtest/gtest.h>
#include "docenv.h"
#include "symlangs.h"
#include "testutil.h"
#include "projfixture.h"
#include "desk/bookmark.h"
#include "doc/docedit.h"
#include "doc/docload.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "lang/parse.h"
#include "symbols/sad.h"
#include "symbols/tag.h"
#include "symbols/ttm.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cctype>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The language index that SetUp ties to "*.c". Tests that need symbols pass it to DocSetLang
// before they parse.
constexpr int ilangC = 1;
// Texts of the alerts raised so far, in order. SetUp empties it, and a test that checks alerts
// case by case empties it again before each case.
std::vector<std::string> alertsSeen;

// Takes the place of the alert box: it keeps the text for later checks and gives the default
// answer, so a test never waits for a click.
int RecordAlert(const char* sz, int, int iDefault)
{
    alertsSeen.push_back(sz);
    return iDefault;
}

// Starts the document and bookmark layers afresh for each test and stops them afterwards. Tests
// edit documents through the document layer and then look at the program's bookmark list, so they
// check the link between the two and not the list alone.
class Bookmarks : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override
    {
        StartDocLayers("Software\\CorlithTest\\Bookmarks", false);
        EnsureBuiltinLangs();
        InitTypeSets();   // the container and variable sets, as start-up makes them
        SetDocTypeFor(ilangC, "*.c");
        ASSERT_TRUE(FBookmarksStartup());
        // The list is global and outlives a test, so texts left by the one before must go before
        // recording starts.
        alertsSeen.clear();
        ResumeAlerts();
        SetAlertAnswerForTest(RecordAlert);
    }
    void TearDown() override
    {
        // The recorder goes first and alerts are suppressed, so nothing raised during shutdown is
        // recorded or shown. The bookmarks go before the document layers they were started on top
        // of.
        SetAlertAnswerForTest(nullptr);
        SuppressAlerts();
        BookmarksShutdown();
        FSetDocTypeTable(nullptr, 0);
        StopDocLayers(false);
    }
    // Reads the global at each call, so it gives the list that the current SetUp made and not one
    // from an earlier test.
    static BookmarkList* Bml() { return pbmlProgram; }
    // A named document of the lines, as if opened: its bookmarks bind to it.
    Doc* NamedDoc(const std::string& path, const std::vector<std::string>& lines)
    {
        Doc* pdoc = PdocNew(nullptr);
        EXPECT_TRUE(pdoc);
        // The break goes before each line but the first, so no empty line trails and the document
        // has exactly lines.size() lines. The line-edit model depends on that when it compares
        // counts.
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i ? "\r\n" : "") + lines[i];
        EXPECT_TRUE(DocSetText(pdoc, text.c_str()));
        EXPECT_TRUE(FDocSetPath(pdoc, path.c_str()));
        BookmarksBindDoc(pdoc);
        return pdoc;
    }
    // The bookmark's symbol path with dots between its levels, or an empty string when it has no
    // key that unpacks. Tests can then compare it with plain text such as "f1".
    static std::string Key(const BookmarkRec* p)
    {
        Sad sad;
        if (!p->FKeySad(&sad))
            return "";
        std::string s = sad.szName;
        std::replace(s.begin(), s.end(), chSymSep, '.');
        return s;
    }
};

// Five-line C functions "int fK(void) { a; b; }", after cBlank blank lines each.
std::string FunctionsText(const std::vector<int>& order, const std::vector<int>& blanks, std::vector<int>* plnFirst)
{
    std::string text;
    int ln = 0;
    plnFirst->assign(order.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) {
        for (int j = 0; j < blanks[i]; ++j, ++ln)
            text += "\r\n";
        (*plnFirst)[order[i]] = ln;
        text += "int f" + std::to_string(order[i]) + "(void)\r\n{\r\n    int a = 1;\r\n    return a;\r\n}\r\n";
        // Must match the number of line breaks in the text just added, or every later first line
        // is wrong.
        ln += 5;
    }
    return text;
}

// Lines inserted and deleted through the document layer: every bookmark stays on the line that
// carried it, and one whose line is deleted lands on the deletion line (the last line when the
// deletion took the end), never above it.
TEST_F(Bookmarks, FollowLineEditsLikeAPlainModel)
{
    // A fixed seed gives the same edits on every run, so a failing step number can be reached
    // again.
    std::mt19937 rng(90);
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i)
        lines.push_back("line " + std::to_string(i));
    std::string path = dir / "plain.txt";
    Doc* pdoc = NamedDoc(path, lines);
    // The plain model: an id per line; each bookmark names the id of its line.
    std::vector<int> ids(200);
    for (int i = 0; i < 200; ++i)
        ids[i] = i;
    // Inserted lines take ids from 200 up, which no line has had before, so an id names one line
    // for the whole run.
    int idNext = 200;
    std::vector<int> idOfMark;
    // The draws can repeat, so several bookmarks may share a line; the count of 40 checked below
    // shows that they are not merged.
    for (int i = 0; i < 40; ++i) {
        int ln = static_cast<int>(rng() % 200);
        ASSERT_TRUE(Bml()->FAddAt(path.c_str(), ln, 0, "", "c"));
        idOfMark.push_back(ids[ln]);
    }
    ASSERT_EQ(Bml()->Count(), 40);
    ASSERT_TRUE(FBookmarksOfDoc(pdoc));
    for (int step = 0; step < 600; ++step) {
        int cln = static_cast<int>(ids.size());
        // Below 20 lines the step always inserts, which keeps the document from running out. The
        // line may equal cln, which appends at the end.
        if (rng() % 2 || cln < 20) {
            int ln = static_cast<int>(rng() % (cln + 1)), n = 1 + static_cast<int>(rng() % 4);
            for (int j = 0; j < n; ++j) {
                ASSERT_TRUE(FDocInsertLineSz(pdoc, ln, "new"));
                ids.insert(ids.begin() + ln, idNext++);
            }
        } else {
            // At least 20 lines stand here and at most 6 go, so some line is always left for a
            // bookmark to land on.
            int ln = static_cast<int>(rng() % cln), n = 1 + static_cast<int>(rng() % 6);
            n = std::min(n, cln - ln);
            if (n >= cln)
                n = cln - 1;
            // Collected before the erase, because afterwards the ids of the deleted lines can no
            // longer be read from the model.
            std::set<int> gone(ids.begin() + ln, ids.begin() + ln + n);
            ASSERT_TRUE(FDocDeleteLines(pdoc, ln, n));
            ids.erase(ids.begin() + ln, ids.begin() + ln + n);
            int lnLand = std::min<int>(ln, static_cast<int>(ids.size()) - 1);
            // A bookmark that lost its line takes over the id of the landing line and follows that
            // line through the later steps.
            for (int& id : idOfMark)
                if (gone.count(id))
                    id = ids[lnLand];
        }
        ASSERT_EQ(pdoc->cln, static_cast<int32_t>(ids.size()));
        // All bookmarks are checked after every step, so a failure names the edit that caused it.
        // Ids are unique, so the position found is the one line the bookmark may stand on.
        for (int i = 0; i < 40; ++i) {
            int lnWant = static_cast<int>(std::find(ids.begin(), ids.end(), idOfMark[i]) - ids.begin());
            ASSERT_EQ(Bml()->At(i)->line, lnWant) << "bookmark " << i << " at step " << step;
            ASSERT_TRUE(FBookmarkAtLine(pdoc, lnWant));
        }
    }
}

// The cases the users meet, one document each.
TEST_F(Bookmarks, InsertAndDeleteCases)
{
    struct Case {
        const char* what;
        int lnMark;
        bool fInsert;
        int ln, n;
        int lnWant;
    } rgcase[] = {
        {"3 lines inserted above", 10, true, 4, 3, 13},
        {"inserted at its line", 10, true, 10, 2, 12},
        {"inserted below", 10, true, 11, 5, 10},
        {"deleted above", 10, false, 2, 3, 7},
        {"its lines deleted in the middle", 10, false, 8, 5, 8},
        {"its lines deleted at the top", 2, false, 0, 6, 0},
        {"its line deleted with the end", 18, false, 15, 5, 14},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines(20, "x");
        std::string path = dir / (std::string("case") + std::to_string(c.ln) + std::to_string(c.n) + ".txt");
        Doc* pdoc = NamedDoc(path, lines);
        // Drops the mark of the case before, so that At(0) is this case's own.
        Bml()->Clear();
        ASSERT_TRUE(Bml()->FAddAt(path.c_str(), c.lnMark, 3, "m", "comment"));
        if (c.fInsert) {
            for (int j = 0; j < c.n; ++j)
                ASSERT_TRUE(FDocInsertLineSz(pdoc, c.ln, "new"));
        } else {
            ASSERT_TRUE(FDocDeleteLines(pdoc, c.ln, c.n));
        }
        ASSERT_EQ(Bml()->Count(), 1) << "the bookmark and its comment stay";
        EXPECT_EQ(Bml()->At(0)->line, c.lnWant);
        EXPECT_STREQ(Bml()->At(0)->comment, "comment");
        EXPECT_TRUE(FBookmarkAtLine(pdoc, c.lnWant));
        DocFree(pdoc, false);
        EXPECT_EQ(Bml()->At(0)->doc, nullptr) << "a freed document is not kept";
        EXPECT_FALSE(FBookmarksOfDoc(pdoc));
    }
}

// The document is re-written whole with its functions in another order and other padding (no
// line shifts reach the model): after the parse each bookmark is back in its own function at
// the same offset.
TEST_F(Bookmarks, FollowTheirFunctionsThroughReparses)
{
    std::mt19937 rng(11);
    constexpr int cfn = 12;
    std::vector<int> order(cfn), blanks(cfn, 1), lnFirst;
    for (int i = 0; i < cfn; ++i)
        order[i] = i;
    std::string path = dir / "funcs.c";
    Doc* pdoc = PdocNew(nullptr);
    ASSERT_TRUE(DocSetText(pdoc, FunctionsText(order, blanks, &lnFirst).c_str()));
    ASSERT_TRUE(FDocSetPath(pdoc, path.c_str()));
    DocSetLang(pdoc, ilangC);
    ASSERT_TRUE(FParseDoc(pdoc, false, true));
    std::vector<int> fnOfMark, offOfMark;
    for (int i = 0; i < cfn; ++i) {
        // Offsets run from 1 to 4, from the opening brace to the closing one, so each mark stands
        // inside its function but not on its first line.
        int off = 1 + i % 4;
        // Added after the parse, so the bookmark takes its key, symbol type and offset at once.
        // These are what bring it back later, as its line number means nothing once the text is
        // replaced.
        ASSERT_TRUE(Bml()->FAddAt(path.c_str(), lnFirst[i] + off, 0, "", ""));
        const BookmarkRec* p = Bml()->At(i);
        ASSERT_EQ(Key(p), "f" + std::to_string(i));
        ASSERT_EQ(p->symType, ttFunction);
        ASSERT_EQ(p->lineOffset, off);
        fnOfMark.push_back(i);
        offOfMark.push_back(off);
    }
    for (int round = 0; round < 15; ++round) {
        std::shuffle(order.begin(), order.end(), rng);
        for (int& c : blanks)
            c = static_cast<int>(rng() % 4);
        // FunctionsText refills lnFirst for the new order, so the check below compares with where
        // each function stands now.
        ASSERT_TRUE(DocSetText(pdoc, FunctionsText(order, blanks, &lnFirst).c_str()));
        ASSERT_TRUE(FParseDoc(pdoc, false, true));
        for (int i = 0; i < cfn; ++i)
            ASSERT_EQ(Bml()->At(i)->line, lnFirst[fnOfMark[i]] + offOfMark[i]) << "round " << round << " mark " << i;
    }
}

// A closed file edited elsewhere: when it opens again and is parsed, the bookmark stands at its
// function's new first line plus its offset.
TEST_F(Bookmarks, ReturnToTheirFunctionInAFileEditedWhileClosed)
{
    std::vector<int> lnFirst;
    std::string path = dir.Make("closed.c", FunctionsText({0, 1}, {0, 1}, &lnFirst));
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    DocSetLang(pdoc, ilangC);
    ASSERT_TRUE(FParseDoc(pdoc, false, true));
    ASSERT_TRUE(Bml()->FAddAt(path.c_str(), lnFirst[1] + 3, 4, "k", "in f1"));
    ASSERT_EQ(Key(Bml()->At(0)), "f1");
    DocFree(pdoc, false);
    ASSERT_EQ(Bml()->At(0)->doc, nullptr);
    // While closed nothing of its symbols is known: a resync or a jump's location keeps the key.
    EXPECT_FALSE(Bml()->At(0)->Resync(true));
    TagLoc loc;
    Bml()->At(0)->ToTagLoc(&loc);
    EXPECT_EQ(loc.info.tt, ttReferencePseudo);
    EXPECT_EQ(loc.info.lnFirst + loc.info.cln, lnFirst[1] + 3) << "the symbol's line plus the offset";
    EXPECT_EQ(Key(Bml()->At(0)), "f1");

    // The file changes on disk while no document is open, so no line shift can reach the bookmark.
    // lnFirst counts from the start of the functions and leaves out the three comment lines put
    // before them, hence the extra 3 in the check: 6 + 3 + 3 = 12.
    std::string text = "/* three\r\n   new\r\n   lines */\r\n" + FunctionsText({0, 1}, {0, 1}, &lnFirst);
    dir.Make("closed.c", text);
    pdoc = PdocOpen(path.c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(Bml()->At(0)->doc, pdoc) << "the opened file binds its bookmark";
    DocSetLang(pdoc, ilangC);
    ASSERT_TRUE(FParseDoc(pdoc, false, true));
    EXPECT_EQ(Bml()->At(0)->line, lnFirst[1] + 3 + 3);
    EXPECT_TRUE(FBookmarkAtLine(pdoc, lnFirst[1] + 6));
    EXPECT_EQ(Bml()->At(0)->column, 4);
    EXPECT_EQ(Key(Bml()->At(0)), "f1");
}

// Lines typed inside the function above the bookmark grow its offset, so the re-parse that
// follows leaves it on the line that carried it; lines deleted there shrink it.
TEST_F(Bookmarks, EditsInsideTheirFunctionSurviveTheReparse)
{
    // The mark starts at offset 3, on the return line. Three lines typed at offset 2 push it to 6,
    // and deleting the line at 2 pulls it up to 2. When its own line goes, offset 3 holds the
    // closing brace and the mark stays there.
    struct Case {
        const char* what;
        bool fInsert;
        int dlnAt;   // from the function's first line
        int n;
        int dlnWant; // the mark's line after, from the first line
    } rgcase[] = {
        {"typed above it in the body", true, 2, 3, 6},
        {"typed below it", true, 4, 2, 3},
        {"deleted above it in the body", false, 2, 1, 2},
        {"its own line deleted", false, 3, 1, 3},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.what);
        std::vector<int> lnFirst;
        std::string path = dir / (std::string("in") + std::to_string(c.dlnAt) + (c.fInsert ? "i" : "d") + ".c");
        Doc* pdoc = PdocNew(nullptr);
        ASSERT_TRUE(DocSetText(pdoc, FunctionsText({0, 1}, {1, 1}, &lnFirst).c_str()));
        ASSERT_TRUE(FDocSetPath(pdoc, path.c_str()));
        DocSetLang(pdoc, ilangC);
        ASSERT_TRUE(FParseDoc(pdoc, false, true));
        Bml()->Clear();
        ASSERT_TRUE(Bml()->FAddAt(path.c_str(), lnFirst[1] + 3, 0, "m", ""));
        ASSERT_EQ(Key(Bml()->At(0)), "f1");
        if (c.fInsert) {
            for (int j = 0; j < c.n; ++j)
                ASSERT_TRUE(FDocInsertLineSz(pdoc, lnFirst[1] + c.dlnAt, "    a++;"));
        } else {
            ASSERT_TRUE(FDocDeleteLines(pdoc, lnFirst[1] + c.dlnAt, c.n));
        }
        // Checked before and after the parse, because different data decide each time: first the
        // shifted line, then the key plus the offset. f1 starts at 7, so three lines typed above
        // move the mark from 10 to 13; an offset still at 3 would bring it back to 10 at the
        // parse.
        EXPECT_EQ(Bml()->At(0)->line, lnFirst[1] + c.dlnWant);
        ASSERT_TRUE(FParseDoc(pdoc, false, true));
        EXPECT_EQ(Bml()->At(0)->line, lnFirst[1] + c.dlnWant) << "the re-parse keeps it";
        EXPECT_EQ(Key(Bml()->At(0)), "f1");
        DocFree(pdoc, false);
    }
}

// A bookmark can be added before its file has any symbols. It then holds a null key and type -1
// until a parse finds a symbol around its line.
TEST_F(Bookmarks, OutsideASymbolOrInAnUnparsedFileCarryNoKey)
{
    std::vector<int> lnFirst;
    std::string path = dir / "k.c";
    Doc* pdoc = PdocNew(nullptr);
    ASSERT_TRUE(DocSetText(pdoc, ("\r\n\r\n" + FunctionsText({0}, {0}, &lnFirst)).c_str()));
    ASSERT_TRUE(FDocSetPath(pdoc, path.c_str()));
    ASSERT_TRUE(Bml()->FAddAt(path.c_str(), 3, 0, "unparsed", ""));
    EXPECT_EQ(Bml()->At(0)->key, nullptr);
    EXPECT_EQ(Bml()->At(0)->symType, -1);
    DocSetLang(pdoc, ilangC);
    ASSERT_TRUE(FParseDoc(pdoc, false, true));
    ASSERT_TRUE(Bml()->FAddAt(path.c_str(), 0, 0, "outside", ""));
    // The name was stored in lower case, so this also shows that the lookup ignores case.
    EXPECT_EQ(Bml()->FindByName("OUTSIDE")->key, nullptr);
    EXPECT_EQ(Key(Bml()->FindByName("unparsed")), "f0") << "the parse gave it its function";
}

// Typing interrupts the quiet resync that follows a background parse: the bookmark keeps its
// symbol instead of taking whatever stands at its line.
TEST_F(Bookmarks, AnInterruptedResyncKeepsTheKey)
{
    std::vector<int> lnFirst;
    std::string path = dir / "int.c";
    Doc* pdoc = PdocNew(nullptr);
    ASSERT_TRUE(DocSetText(pdoc, FunctionsText({0, 1}, {0, 1}, &lnFirst).c_str()));
    ASSERT_TRUE(FDocSetPath(pdoc, path.c_str()));
    DocSetLang(pdoc, ilangC);
    ASSERT_TRUE(FParseDoc(pdoc, false, true));
    ASSERT_TRUE(Bml()->FAddAt(path.c_str(), lnFirst[1] + 2, 0, "m", ""));
    ASSERT_TRUE(FDocInsertLineSz(pdoc, 0, "/* typed */"));
    // Set by hand in place of real typing, and cleared right after the call so that later work is
    // not interrupted too.
    SetInterrupt();
    EXPECT_FALSE(Bml()->At(0)->Resync(true));
    ClearInterrupt();
    EXPECT_EQ(Key(Bml()->At(0)), "f1");
    EXPECT_EQ(Bml()->At(0)->line, lnFirst[1] + 3);
    EXPECT_EQ(Bml()->At(0)->lineOffset, 2);
}

// Each made name is added to the list before the next is asked for, so FMakeName has a growing set
// of names to avoid. Lower-casing them first makes two names that differ only in case count as a
// repeat.
TEST_F(Bookmarks, MadeNamesDifferIgnoringCase)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        char sz[32];
        ASSERT_TRUE(Bml()->FMakeName(sz));
        std::string s = sz;
        for (char& ch : s)
            ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        ASSERT_TRUE(seen.insert(s).second) << s;
        ASSERT_TRUE(Bml()->FAddAt("c:\\x.c", i, 0, sz, ""));
    }
}

// ---- Files ----

class BookmarkFiles : public Bookmarks {
protected:
    // Uses EXPECT because a function that returns a value cannot use ASSERT; after a failed read
    // the caller's own checks still run.
    std::string Read(const std::string& path)
    {
        std::string s;
        EXPECT_TRUE(FReadWholeFile(path, &s));
        return s;
    }
};

// Saves three kinds of bookmark under a project: a file inside the source directory, one beside it
// and a remote one. The first two are stored relative to that directory and must come back as full
// paths.
TEST_F(BookmarkFiles, RoundTripWithAProjectStoresRelativePathsAndReadsFullOnes)
{
    std::string src = dir / "src";
    CreateDirectoryA(src.c_str(), nullptr);
    TestProject proj(dir.Path(), src);
    ASSERT_TRUE(proj.FOk());
    // The current project is global, so the old one is kept and put back at the end.
    int32_t iprojSaved = iprojCurrent;
    iprojCurrent = proj.iproj;
    std::string a = src + "\\a.c", b = dir / "other\\b.c";
    // The comment mixes two-byte characters with the marks that XML must escape, so both have to
    // survive the trip.
    ASSERT_TRUE(Bml()->FAddAt(a.c_str(), 12, 3, "n1", "fix <\xC3\xA9t\xC3\xA9> & \"it\""));
    ASSERT_TRUE(Bml()->FAddAt(b.c_str(), 0, 0, "n2", ""));
    // Built by hand because FAddAt takes no remote site or directory. Only the file name of the
    // local copy is written, as the cache path would mean nothing to another reader.
    BookmarkRec rec;
    rec.Init();
    ASSERT_TRUE(rec.FSetFile("c:\\cache\\ftp\\remote.c") && rec.FSetName("n3"));
    rec.ftpSite = SzDup("site");
    rec.ftpDir = SzDup("/pub/src");
    rec.line = 7;
    ASSERT_TRUE(Bml()->FAdd(&rec));
    std::string path = dir / "p.bookmarks.xml";
    ASSERT_TRUE(Bml()->FSaveFile(path.c_str()));
    std::string text = Read(path);
    std::string lines = text;
    // The saved text ends its lines with CR LF; without the CR the comparison does not depend on
    // how the golden file's lines end.
    lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
    CheckGoldenFile(lines, "desk/bookmarks_project.xml");
    EXPECT_NE(text.find("<CorlithBookmarks"), std::string::npos);
    EXPECT_NE(text.find("AppVerMinReader=\"4.00.0009\""), std::string::npos);
    EXPECT_NE(text.find("File=\"a.c\""), std::string::npos) << text;
    EXPECT_NE(text.find("File=\"..\\other\\b.c\""), std::string::npos) << text;
    EXPECT_NE(text.find("File=\"remote.c\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Symbol="), std::string::npos) << "no parsed symbol, no key";

    // A second list takes the loaded marks, so the checks below cannot be met by the ones still in
    // the program's list.
    BookmarkList* pbml = BookmarkList::New();
    ASSERT_TRUE(pbml);
    ASSERT_EQ(pbml->LoadFile(path.c_str()), 1);
    ASSERT_EQ(pbml->Count(), 3);
    EXPECT_TRUE(FEqualSzNoCase(pbml->At(0)->file, a.c_str())) << pbml->At(0)->file;
    EXPECT_TRUE(FEqualSzNoCase(pbml->At(1)->file, b.c_str())) << pbml->At(1)->file;
    EXPECT_STREQ(pbml->At(2)->file, "remote.c") << "a remote mark keeps its file name";
    EXPECT_STREQ(pbml->At(2)->ftpSite, "site");
    EXPECT_STREQ(pbml->At(2)->ftpDir, "/pub/src");
    EXPECT_EQ(pbml->At(1)->ftpSite, nullptr);
    EXPECT_STREQ(pbml->At(0)->comment, "fix <\xC3\xA9t\xC3\xA9> & \"it\"");
    EXPECT_EQ(pbml->At(0)->line, 12);
    EXPECT_EQ(pbml->At(0)->column, 3);
    EXPECT_EQ(pbml->At(2)->line, 7);
    EXPECT_STREQ(pbml->At(1)->name, "n2");
    pbml->Free();
    iprojCurrent = iprojSaved;
}

TEST_F(BookmarkFiles, SymbolKeysRoundTrip)
{
    std::vector<int> lnFirst;
    std::string path = dir / "s.c";
    Doc* pdoc = PdocNew(nullptr);
    ASSERT_TRUE(DocSetText(pdoc, FunctionsText({0, 1}, {0, 0}, &lnFirst).c_str()));
    ASSERT_TRUE(FDocSetPath(pdoc, path.c_str()));
    DocSetLang(pdoc, ilangC);
    ASSERT_TRUE(FParseDoc(pdoc, false, true));
    ASSERT_TRUE(Bml()->FAddAt(path.c_str(), lnFirst[1] + 2, 0, "s", ""));
    std::string file = dir / "s.bookmarks.xml";
    ASSERT_TRUE(Bml()->FSaveFile(file.c_str()));
    std::string text = Read(file);
    EXPECT_NE(text.find("Symbol=\"f1\""), std::string::npos) << text;
    EXPECT_NE(text.find("SymbolType=\"Function\""), std::string::npos) << text;
    EXPECT_NE(text.find("LineOffset=\"2\""), std::string::npos) << text;
    BookmarkList* pbml = BookmarkList::New();
    ASSERT_EQ(pbml->LoadFile(file.c_str()), 1);
    ASSERT_EQ(pbml->Count(), 1);
    EXPECT_EQ(Key(pbml->At(0)), "f1");
    EXPECT_EQ(pbml->At(0)->symType, ttFunction);
    EXPECT_EQ(pbml->At(0)->lineOffset, 2);
    EXPECT_EQ(pbml->At(0)->doc, pdoc) << "a mark of an open file binds at once";
    pbml->Free();
}

// Makes a whole bookmark file around the marks. The defaults are a root and versions that the
// reader accepts; a caller changes them to get a file that is refused.
std::string Wrap(const std::string& marks, const char* szRoot = "CorlithBookmarks", const char* szMin = "4.00.0009",
                 const char* szApp = "4.00.0113")
{
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<") + szRoot + " AppVer=\"" + szApp +
           "\" AppVerMinReader=\"" + szMin + "\">\r\n<Bookmarks>\r\n" + marks + "</Bookmarks>\r\n</" + szRoot + ">\r\n";
}

TEST_F(BookmarkFiles, ReadingCutsLongTextsAndOutOfRangeNumbers)
{
    // 254 bytes and a two-byte character make 256, one more than a comment may hold. Cutting at
    // 255 would split the character, so it goes whole and 254 bytes stay.
    std::string longText(254, 'a');
    longText += "\xC3\xA9zz";   // the two-byte character would end at byte 256
    // Gives 25 instance numbers, 0.1.2.0.1 and so on, of which 20 are kept. The one at index 4 is
    // 4 % 3 = 1, which is checked below.
    std::string inst;
    for (int i = 0; i < 25; ++i)
        inst += (i ? "." : "") + std::to_string(i % 3);
    // Four Mark elements and one of another name, which is skipped, so four bookmarks load. The
    // last two names differ only in case, so the second of them must be replaced.
    std::string marks = "<Mark Comment=\"" + longText + "\" File=\"c:\\a.c\" Line=\"-5\" Column=\"-1\" LineOffset=\"-3\" />\r\n"
                        "<Mark Name=\"\" File=\"c:\\b.c\" Line=\"9\" Symbol=\"S.m\" SymbolInstance=\"" + inst +
                        "\" SymbolType=\"No Such Type\" />\r\n"
                        "<Other Name=\"skipped\" />\r\n"
                        "<Mark Name=\"x\" Line=\"abc\" Symbol=\"g\" SymbolType=\"Class\" />\r\n"
                        "<Mark Name=\"X\" Line=\"4\" />\r\n";
    std::string path = dir.Make("cut.bookmarks.xml", Wrap(marks));
    ASSERT_EQ(Bml()->LoadFile(path.c_str()), 1);
    ASSERT_EQ(Bml()->Count(), 4);
    const BookmarkRec* p0 = Bml()->At(0);
    EXPECT_EQ(std::string(p0->comment), std::string(254, 'a')) << "cut on a whole character";
    EXPECT_EQ(p0->line, 0);
    EXPECT_EQ(p0->column, 0);
    EXPECT_EQ(p0->lineOffset, 0);
    EXPECT_NE(p0->name[0], 0) << "no Name gets one";
    EXPECT_NE(Bml()->At(1)->name[0], 0);
    EXPECT_FALSE(FEqualSzNoCase(p0->name, Bml()->At(1)->name));
    Sad sad;
    ASSERT_TRUE(Bml()->At(1)->FKeySad(&sad));
    // The level count follows the instance numbers and not the names: the symbol S.m has two
    // names, yet the count is 20.
    EXPECT_EQ(sad.cLevels, 20u) << "at most 20 instance numbers";
    EXPECT_EQ(sad.rgInstance[4], 1);
    EXPECT_EQ(Bml()->At(1)->symType, -1) << "an unknown type name keeps the type";
    EXPECT_EQ(Bml()->At(2)->line, 0);
    EXPECT_EQ(Bml()->At(2)->symType, ttClass);
    ASSERT_TRUE(Bml()->At(2)->FKeySad(&sad));
    EXPECT_EQ(sad.cLevels, 1u) << "a missing instance means one level";
    EXPECT_STREQ(Bml()->At(2)->name, "x");
    EXPECT_FALSE(FEqualSzNoCase(Bml()->At(3)->name, "x")) << "a repeated name gets a fresh one";
    EXPECT_EQ(Bml()->At(3)->line, 4);
    // Values that are cut or replaced are mended without a word to the user; alerts are for files
    // that are refused.
    EXPECT_TRUE(alertsSeen.empty());
}

// A refused file must return 0, leave the list as it was and raise exactly one alert with the
// right reason. The mark added first shows that nothing is cleared before the file is accepted.
TEST_F(BookmarkFiles, ForeignOrOtherVersionFilesMergeNothing)
{
    struct Case {
        const char* what;
        std::string text;
        const char* szMessagePart;
    } rgcase[] = {
        {"wrong root", Wrap("<Mark Name=\"a\" />", "CorlithClips"), "does not appear to be a valid"},
        {"newer", Wrap("<Mark Name=\"a\" />", "CorlithBookmarks", "9.00.0000", "9.00.0000"), "requires a newer version"},
        {"older", Wrap("<Mark Name=\"a\" />", "CorlithBookmarks", "3.00.0000", "3.00.0000"), "older version"},
        {"not XML", "just text", "does not appear to be a valid"},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.what);
        Bml()->Clear();
        ASSERT_TRUE(Bml()->FAddAt("c:\\kept.c", 4, 0, "kept", ""));
        alertsSeen.clear();
        std::string path = dir.Make("bad.bookmarks.xml", c.text);
        EXPECT_EQ(Bml()->LoadFile(path.c_str()), 0);
        ASSERT_EQ(Bml()->Count(), 1);
        EXPECT_STREQ(Bml()->At(0)->name, "kept");
        ASSERT_EQ(alertsSeen.size(), 1u);
        EXPECT_NE(alertsSeen[0].find(c.szMessagePart), std::string::npos) << alertsSeen[0];
    }
}

// Damages a good file at random and loads it into a fresh list. Either result is fine; what counts
// is that each bookmark that does load has a name, its strings, a line of 0 or more and a comment
// within 255 bytes.
TEST_F(BookmarkFiles, MutatedFilesNeverCrash)
{
    std::string marks;
    for (int i = 0; i < 6; ++i)
        marks += "<Mark Name=\"m" + std::to_string(i) + "\" Comment=\"c\" File=\"c:\\f" + std::to_string(i) +
                 ".c\" Line=\"" + std::to_string(i * 7) + "\" Column=\"2\" Symbol=\"A.b\" SymbolInstance=\"0.1\" "
                 "SymbolType=\"Function\" LineOffset=\"1\" />\r\n";
    std::string good = Wrap(marks);
    std::mt19937 rng(5);
    // Mostly characters with a meaning in XML, paths or numbers, plus single bytes that break
    // UTF-8. The terminating zero is left out of the draw.
    const char rgchPick[] = "<>\"=./\\&;#x0-\xC3\xFF \r\n";
    SuppressAlerts();
    for (int i = 0; i < 400; ++i) {
        std::string text = good;
        int cMut = 1 + static_cast<int>(rng() % 6);
        // Erasing may use up the text, and an empty one must end the loop because the draw divides
        // by its size.
        for (int j = 0; j < cMut && !text.empty(); ++j) {
            size_t at = rng() % text.size();
            switch (rng() % 3) {
            case 0: text[at] = rgchPick[rng() % (sizeof(rgchPick) - 1)]; break;
            case 1: text.erase(at, 1 + rng() % 20); break;
            default: text.insert(at, text.substr(rng() % text.size(), 1 + rng() % 30)); break;
            }
        }
        std::string path = dir.Make("mut.bookmarks.xml", text);
        BookmarkList* pbml = BookmarkList::New();
        ASSERT_TRUE(pbml);
        int n = pbml->LoadFile(path.c_str());
        // A failed load may leave an error set, which must not carry over into the next round.
        ErcClear();
        ASSERT_TRUE(n == 0 || n == 1);
        for (int k = 0; k < pbml->Count(); ++k) {
            const BookmarkRec* p = pbml->At(k);
            ASSERT_TRUE(p->name && p->name[0] && p->comment && p->file);
            ASSERT_GE(p->line, 0);
            ASSERT_LE(strlen(p->comment), 255u);
        }
        pbml->Free();
    }
    ResumeAlerts();
}

// ---- Running out of memory ----

TEST_F(Bookmarks, AllocationFailuresLeaveAWholeModel)
{
    // Makes allocations fail one step later in each round, so the failure moves through creating
    // the list, adding to it, growing it and loading a file. Whatever was built by then must still
    // be a whole list.
    std::string path = dir / "mem.txt";
    Doc* pdoc = NamedDoc(path, std::vector<std::string>(50, "x"));
    std::string marks;
    for (int i = 0; i < 5; ++i)
        marks += "<Mark Name=\"m" + std::to_string(i) + "\" Comment=\"c\" File=\"" + path + "\" Line=\"" +
                 std::to_string(i) + "\" Symbol=\"f\" SymbolType=\"Function\" />\r\n";
    std::string file = dir.Make("mem.bookmarks.xml", Wrap(marks));
    SuppressAlerts();
    for (int nSucceed = 0; nSucceed < 300; ++nSucceed) {
        SCOPED_TRACE(nSucceed);
        BookmarkList* pbml = nullptr;
        // Armed just before the list is made and turned off before the checks, which need memory
        // themselves.
        SetHeapFailCountdown(nSucceed, 1);
        pbml = BookmarkList::New();
        if (pbml) {
            // 101 additions make the list grow past its first room.
            for (int i = 0; i < 101; ++i)
                pbml->FAddAt(path.c_str(), i % 50, 0, "", "comment");
            pbml->LoadFile(file.c_str());
        }
        SetHeapFailCountdown(0, 0);
        ErcClear();
        // The failure hit the creation of the list itself, so there is nothing to check or free.
        if (!pbml)
            continue;
        // Names stay unique even when making one was cut short; the marks were added without
        // names, so each had to be given one.
        std::set<std::string> names;
        for (int k = 0; k < pbml->Count(); ++k) {
            const BookmarkRec* p = pbml->At(k);
            ASSERT_TRUE(p->name && p->comment && p->file);
            ASSERT_TRUE(names.insert(p->name).second);
        }
        // The model still works: it follows an edit and frees cleanly.
        ASSERT_TRUE(pbml->FAddAt(path.c_str(), 3, 0, "after", ""));
        pbml->Free();
    }
    ResumeAlerts();
    DocFree(pdoc, false);
}

}  // namespace
