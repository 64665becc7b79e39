// findrefs_test.cpp: the references of a symbol over a small project of C files that are not
// open: comments and strings, a same-named other symbol, a local's function, a File's symbols,
// pending input, a file that cannot be read, and the open documents when no project is open;
// then the same references as relation lists and the callers of a function.
#include "projtest.h"
#include "symbolat.h"
#include "dlgsteps.h"
#include "docfixture.h"
#include "symlangs.h"
#include "doc/doclang.h"
#include "doc/docload.h"
#include "lang/parse.h"
#include "search/search.h"
#include "symbols/lookup.h"
#include "symbols/srl.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "toolbox/dlg.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/listbox.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <set>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> linesA = {
    "int helper(int n)",                          // 0
    "{",                                          // 1
    "    int total = n;",                         // 2
    "    /* helper in a comment */",              // 3
    "    const char* s = \"helper in a string\";",  // 4
    "    total += helper(n - 1); // helper again",  // 5
    "    return total + (s != 0);",               // 6
    "}",                                          // 7
    "int user(void)",                             // 8
    "{",                                          // 9
    "    int total = helper(2);",                 // 10
    "    return total;",                          // 11
    "}",                                          // 12
};
const std::vector<std::string> linesB = {
    "int helper(int n);",                             // 0
    "static int other(void) { return helper(1); }",   // 1
};
// The same name as a member and as a local: other symbols.
const std::vector<std::string> linesC = {
    "struct box { int helper; };",                          // 0
    "int peek(struct box* b) { return b->helper; }",        // 1
    "int shadow(void) { int helper = 1; return helper; }",  // 2
};

std::string NameOf(const char* szPath)
{
    const char* pch = strrchr(szPath, '\\');
    return pch ? pch + 1 : szPath;
}

// A name that was not found as a symbol: every match of it counts.
SadInfo NotFound(const char* szName)
{
    SadInfo info;
    ClearSadInfo(&info);
    SadSetSimpleName(&info.sad, szName, 0);
    info.tt = ttNotFound;
    return info;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

class FindRefs : public ProjSetTest {
protected:
    void SetUp() override
    {
        ProjSetTest::SetUp();
        EnsureBuiltinLangs();
        SetDocTypeFor(1, "*.c");
        MissingCacheFree();
        ClearInterrupt();
        src = dir / "src";
        ::CreateDirectoryW(WszFromUtf8(src).c_str(), nullptr);
        pathA = dir.Make("src\\a.c", Joined(linesA));
        pathB = dir.Make("src\\b.c", Joined(linesB));
        pathC = dir.Make("src\\c.c", Joined(linesC));
        iproj = IprojCreateProjectEx("refs", src.c_str(), data.c_str(), true, false, true, false);
        ASSERT_GE(iproj, 0) << Pending();
        // Each file's symbols merged into the project's records, as a save does.
        for (const std::string& p : {pathA, pathB, pathC}) {
            ASSERT_TRUE(FAddFileToProj(iproj, p.c_str())) << p << ": " << Pending();
            Doc* pdoc = PdocOpenTransient(p.c_str(), iproj);
            ASSERT_TRUE(pdoc) << p;
            EXPECT_TRUE(FUpdateDocSymbols(pdoc, false)) << p;
            EXPECT_EQ(DocSyncInProject(iproj, pdoc), 1) << p;
            DocFree(pdoc, false);
        }
        iprojCurrent = iproj;
        cDocsBefore = CDocs();
    }
    void TearDown() override
    {
        EXPECT_EQ(CDocs(), cDocsBefore) << "a document was left open";
        MissingCacheFree();
        ClearInterrupt();
        ProjSetTest::TearDown();
    }
    static int CDocs()
    {
        int c = 0;
        for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
            ++c;
        return c;
    }
    // The symbol the name at (ln, the first szAt on it) of a file stands for, as a lookup gives
    // it; the file is closed again.
    SadInfo SymbolAt(const std::string& path, int32_t ln, const char* szAt)
    {
        return SymbolAtInFile(path, iproj, ln, szAt);
    }
    // The top-level entry of a file's own list, as a relation list holds it; the file is closed again.
    SadInfo EntryOf(const std::string& path, const char* szName, int tt)
    {
        SadInfo info;
        ClearSadInfo(&info);
        Doc* pdoc = PdocOpenTransient(path.c_str(), iproj);
        EXPECT_TRUE(pdoc && FUpdateDocSymbols(pdoc, false)) << path;
        for (int i = 0; pdoc && i < CTgle(pdoc->tgl); ++i) {
            char sz[256];
            TglEntryName(pdoc->tgl, i, sz);
            if (strcmp(sz, szName) == 0 && PtgleAt(pdoc->tgl, i)->tt == tt)
                SadInfoFromTgle(&info, pdoc->tgl, i);
        }
        if (pdoc)
            DocFree(pdoc, false);
        return info;
    }
    // A further file of the project, its symbols merged; its path.
    std::string AddFile(const char* szName, const std::vector<std::string>& lines)
    {
        std::string path = dir.Make(std::string("src\\") + szName, Joined(lines));
        EXPECT_TRUE(FAddFileToProj(iproj, path.c_str())) << Pending();
        Doc* pdoc = PdocOpenTransient(path.c_str(), iproj);
        EXPECT_TRUE(pdoc) << path;
        if (pdoc) {
            EXPECT_TRUE(FUpdateDocSymbols(pdoc, false));
            EXPECT_EQ(DocSyncInProject(iproj, pdoc), 1);
            DocFree(pdoc, false);
        }
        return path;
    }
    // "file:line:column container" of each reference, the file by its name.
    static std::multiset<std::string> Rows(const SymbolRefList& list)
    {
        std::multiset<std::string> rows;
        for (int i = 0; i < CSymbolRefs(&list); ++i) {
            const SymbolRef* pref = PsymrefAt(&list, i);
            const char* szPath = pref->container.sad.szPath;
            std::string container;
            if (pref->container.tt == ttFile) {
                container = "(file)";
            } else {
                char sz[256];
                strcpy(sz, pref->container.sad.szName);
                SymSepToDots(sz);
                container = sz;
            }
            rows.insert(NameOf(szPath) + ":" + std::to_string(pref->ln) + ":" +
                        std::to_string(pref->ich) + " " + container);
            EXPECT_STREQ(pref->szName, "helper") << "name of row " << i;
        }
        return rows;
    }
    std::string src, pathA, pathB, pathC;
    int32_t iproj = -1;
    int cDocsBefore = 0;
};

// The real references of helper are listed with their containing symbols; the comment, the
// string and the trailing comment on line 5 are not; the member and the local of c.c share the
// name but are other symbols, listed only for a symbol of type 255 (not found); files only gives
// each reference its file.
TEST_F(FindRefs, MatchesAreRealReferencesOutsideCommentsAndStrings)
{
    const std::multiset<std::string> real = {
        "a.c:0:4 helper", "a.c:5:13 helper", "a.c:10:16 user", "b.c:0:4 helper", "b.c:1:32 other",
    };
    std::multiset<std::string> any = real;
    for (const char* sz : {"c.c:0:17 box", "c.c:1:36 peek", "c.c:2:23 shadow", "c.c:2:42 shadow"})
        any.insert(sz);
    SadInfo helper = SymbolAt(pathA, 0, "helper");
    ASSERT_EQ(helper.tt, ttFunction);
    SadInfo notFound = NotFound("helper");
    SadInfo proto = SymbolAt(pathB, 0, "helper");

    const struct {
        const char* what;
        const SadInfo* pinfo;
        std::multiset<std::string> rows;
    } cases[] = {
        {"the function", &helper, real},
        {"its prototype stands for it", &proto, real},
        {"type 255: every match of the name", &notFound, any},
    };
    for (const auto& c : cases) {
        SymbolRefList list;
        ASSERT_TRUE(FFindSymbolReferences(c.pinfo, false, false, nullptr, &list)) << c.what << ": " << Pending();
        EXPECT_EQ(Rows(list), c.rows) << c.what;
        EXPECT_EQ(list.cFilesUnread, 0) << c.what;
    }

    SymbolRefList list;
    ASSERT_TRUE(FFindSymbolReferences(&helper, false, true, nullptr, &list));
    std::multiset<std::string> rows;
    for (const std::string& r : real)
        rows.insert(r.substr(0, r.find(' ')) + " (file)");
    EXPECT_EQ(Rows(list), rows);
}

// A local is searched for only in its own function: user's total is another variable.
TEST_F(FindRefs, LocalTargetOnlyInItsFunction)
{
    SadInfo total = SymbolAt(pathA, 2, "total");
    ASSERT_TRUE(total.grf & fSadiLocal) << "a local, as the lookup gives it";
    SymbolRefList list;
    ASSERT_TRUE(FFindSymbolReferences(&total, false, false, nullptr, &list));
    std::set<std::string> rows;
    for (int i = 0; i < CSymbolRefs(&list); ++i)
        rows.insert(std::to_string(PsymrefAt(&list, i)->ln) + ":" + std::to_string(PsymrefAt(&list, i)->ich));
    EXPECT_EQ(rows, (std::set<std::string>{"2:8", "5:4", "6:11"}));
}

// Pending input fails an interruptible search and nothing else.
TEST_F(FindRefs, PendingKeyFailsAnInterruptibleSearch)
{
    SadInfo helper = SymbolAt(pathA, 0, "helper");
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'A', 0));
    SymbolRefList list;
    EXPECT_FALSE(FFindSymbolReferences(&helper, true, false, nullptr, &list));
    EXPECT_FALSE(FErcPending()) << Pending();
    SymbolRefList listAll;
    EXPECT_TRUE(FFindSymbolReferences(&helper, false, false, nullptr, &listAll)) << "not interruptible";
    EXPECT_EQ(CSymbolRefs(&listAll), 5);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// A project file that is gone or cannot be read leaves the others' references listed, and says
// which it was.
TEST_F(FindRefs, FileThatCannotBeReadIsNamedAndTheRestListed)
{
    SadInfo helper = SymbolAt(pathA, 0, "helper");
    ASSERT_TRUE(FDeleteFile(pathB.c_str()));
    SymbolRefList list;
    ASSERT_TRUE(FFindSymbolReferences(&helper, false, false, nullptr, &list)) << Pending();
    EXPECT_EQ(Rows(list), (std::multiset<std::string>{"a.c:0:4 helper", "a.c:5:13 helper", "a.c:10:16 user"}));
    EXPECT_EQ(list.cFilesUnread, 1);
    EXPECT_TRUE(FEqualSzNoCase(list.szFirstUnread, pathB.c_str())) << list.szFirstUnread;
}

// A file whose bytes do not spell the name as written (UTF-16) is read as a document all the same.
TEST_F(FindRefs, Utf16FileIsSearched)
{
    std::u16string text = u"\xFEFFint more(void) { return helper(4); }\r\n";
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    std::string pathD = dir.Make("src\\d.c", bytes);
    ASSERT_TRUE(FAddFileToProj(iproj, pathD.c_str())) << Pending();
    SadInfo info = NotFound("helper");
    SymbolRefList list;
    ASSERT_TRUE(FFindSymbolReferences(&info, false, false, nullptr, &list));
    EXPECT_EQ(Rows(list).count("d.c:0:24 more"), 1u);
}

// Every allocation of a search fails in turn (each failure outlasting the heap's second try): the
// search lists every reference or fails with "Low Memory" pending, never a short or wrong list
// as a success, and leaves nothing allocated and no document open. The prototype stands in a
// closed file, which the search opens to find what it declares.
TEST_F(FindRefs, FailedAllocationsAreReported)
{
    const struct {
        const char* what;
        SadInfo info;
        int tt;
        int cRefs;
    } cases[] = {
        {"definition", SymbolAt(pathA, 0, "helper"), ttFunction, 5},
        {"prototype in a closed file", EntryOf(pathB, "helper", ttPrototype), ttPrototype, 5},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.info.tt, c.tt) << c.what;
        ASSERT_FALSE(PdocFromPath(c.info.sad.szPath)) << c.what;
        {
            SymbolRefList list;   // once whole first: the caches the lookups make on first use stay
            ASSERT_TRUE(FFindSymbolReferences(&c.info, false, false, nullptr, &list)) << c.what;
            ASSERT_EQ(CSymbolRefs(&list), c.cRefs) << c.what;
        }
        int cFailed = 0;
        for (int n = 0;; ++n) {
            ASSERT_LT(n, 5000) << c.what << ": the search never ran to its end";
            int cBlocks = CHeapBlocks();
            int32_t cFailuresBefore = CHeapFailures();
            bool fOk;
            int cGot;
            {
                SymbolRefList list;
                SetHeapFailCountdown(n, 2);
                fOk = FFindSymbolReferences(&c.info, false, false, nullptr, &list);
                SetHeapFailCountdown(0, 0);
                cGot = CSymbolRefs(&list);
            }
            bool fHit = CHeapFailures() != cFailuresBefore;
            if (fOk)
                EXPECT_EQ(cGot, c.cRefs) << c.what << " " << n;
            else
                EXPECT_TRUE(fHit && FErcLowMemory()) << c.what << " " << n;
            if (!fHit)
                break;   // the countdown outlasted the search
            cFailed += !fOk;
            ErcClear();
            ASSERT_EQ(CHeapBlocks(), cBlocks) << c.what << " " << n;
            ASSERT_EQ(CDocs(), cDocsBefore) << c.what << " " << n;
        }
        EXPECT_GT(cFailed, 0) << c.what;
    }
}

// A File stands for each of its symbols: b.c's prototype (so helper's references) and other,
// which nothing calls but its own definition.
TEST_F(FindRefs, FileGetsTheReferencesOfEachOfItsSymbols)
{
    TagLoc loc;
    TagLocFromFile(&loc, pathB.c_str(), iproj, false);
    SymbolRefList list;
    ASSERT_TRUE(FFindSymbolReferences(&loc.info, false, false, nullptr, &list)) << Pending();
    std::multiset<std::string> rows;
    for (int i = 0; i < CSymbolRefs(&list); ++i) {
        const SymbolRef* pref = PsymrefAt(&list, i);
        rows.insert(NameOf(pref->container.sad.szPath) + ":" + std::to_string(pref->ln) + ":" +
                    std::to_string(pref->ich) + " " + pref->szName);
    }
    EXPECT_EQ(rows, (std::multiset<std::string>{"a.c:0:4 helper", "a.c:5:13 helper", "a.c:10:16 helper",
                                                 "b.c:0:4 helper", "b.c:1:32 helper", "b.c:1:11 other"}));
}

// Without a project the open documents are searched, except hidden ones.
TEST_F(FindRefs, WithoutAProjectTheShownOpenDocuments)
{
    iprojCurrent = -1;
    std::vector<DocPtr> docs;
    const struct {
        const char* szPath;
        std::vector<std::string> lines;
        bool fHidden;
    } files[] = {
        {"C:\\fix\\one.c", {"int helper;", "int f(void) { return helper; }"}, false},
        {"C:\\fix\\two.c", {"int g(void) { return helper; }"}, false},
        {"C:\\fix\\hid.c", {"int h(void) { return helper; }"}, true},
    };
    for (const auto& [szPath, lines, fHidden] : files) {
        docs.push_back(PdocFromLines(lines));
        ASSERT_TRUE(docs.back());
        Doc* pdoc = docs.back().get();
        DocSetLang(pdoc, 1);
        ASSERT_TRUE(FDocSetPath(pdoc, szPath));
        DocSetScratch(pdoc, false);
        DocSetHidden(pdoc, fHidden);
        ASSERT_TRUE(FParseDoc(pdoc, false, false));
    }
    SadInfo info = NotFound("helper");
    SymbolRefList list;
    ASSERT_TRUE(FFindSymbolReferences(&info, false, false, nullptr, &list));
    EXPECT_EQ(Rows(list), (std::multiset<std::string>{"one.c:0:4 helper", "one.c:1:21 f", "two.c:0:21 g"}));
    EXPECT_EQ(CDocs(), 3);
}

std::string CallerOf(const TagLoc& loc);

// References inside blocks of every kind, on one line or several, whatever their conditions
// hold ("ls->t.token"), in C and C++: their function is their container and their caller.
TEST_F(FindRefs, ReferencesInsideBlocksBelongToTheirFunction)
{
    const std::vector<std::string> lines = {
        "int callee(int n) { return n; }",                                // 0
        "struct T { int token; };",                                       // 1
        "struct L { struct T t; };",                                      // 2
        "int inif(struct L* ls, int c)",                                  // 3
        "{",                                                              // 4
        "    if (ls->t.token == c) {",                                    // 5
        "        callee(1);",                                             // 6
        "    }",                                                          // 7
        "    if (ls->t.token) { callee(2); }",                            // 8
        "    return 0;",                                                  // 9
        "}",                                                              // 10
        "int inloops(struct L* ls)",                                      // 11
        "{",                                                              // 12
        "    switch (ls->t.token) {",                                     // 13
        "    case 1:",                                                    // 14
        "        callee(3);",                                             // 15
        "        break;",                                                 // 16
        "    }",                                                          // 17
        "    for (ls->t.token = 0; ls->t.token < 2; ls->t.token++) {",   // 18
        "        callee(4);",                                             // 19
        "    }",                                                          // 20
        "    while (ls->t.token) {",                                      // 21
        "        callee(5);",                                             // 22
        "    }",                                                          // 23
        "    do {",                                                       // 24
        "        callee(6);",                                             // 25
        "    } while (ls->t.token);",                                     // 26
        "    {",                                                          // 27
        "        if (ls->t.token) { while (ls->t.token) { callee(7); } }",   // 28
        "    }",                                                          // 29
        "    return 0;",                                                  // 30
        "}",                                                              // 31
    };
    for (int ilang : {1, 3}) {
        SCOPED_TRACE(ilang);
        SetDocTypeFor(ilang, "*.c");
        // A name of each language's own: two functions of one name would be one C symbol.
        const std::string name = "callee" + std::to_string(ilang);
        std::vector<std::string> linesOwn = lines;
        for (std::string& l : linesOwn)
            for (size_t at = l.find("callee"); at != std::string::npos; at = l.find("callee", at + name.size()))
                l.replace(at, 6, name);
        std::string path = AddFile(("blocks" + std::to_string(ilang) + ".c").c_str(), linesOwn);
        SadInfo callee = SymbolAt(path, 0, name.c_str());
        ASSERT_EQ(callee.tt, ttFunction);
        SymbolRefList list;
        ASSERT_TRUE(FFindSymbolReferences(&callee, false, false, nullptr, &list)) << Pending();
        std::multiset<std::string> rows;
        for (int i = 0; i < CSymbolRefs(&list); ++i) {
            const SymbolRef* pref = PsymrefAt(&list, i);
            char sz[256];
            strcpy(sz, pref->container.sad.szName);
            SymSepToDots(sz);
            rows.insert(std::to_string(pref->ln) + " " + sz + " " + std::to_string(pref->container.tt));
        }
        EXPECT_EQ(rows, (std::multiset<std::string>{"0 " + name + " 0", "6 inif 0", "8 inif 0", "15 inloops 0", "19 inloops 0",
                                                     "22 inloops 0", "25 inloops 0", "28 inloops 0"}));
        TagLoc loc;
        ClearTagLoc(&loc);
        SetTagLocSadInfo(&loc, &callee);
        Tll* ptll = nullptr;
        ASSERT_TRUE(FListCallers(&loc, &ptll, grfLookupSymbols | grfLookupQuiet));
        std::vector<std::string> callers;
        for (int i = 0; i < CTll(ptll); ++i)
            callers.push_back(CallerOf(*PlocAt(ptll, i)));
        FreeTll(ptll);
        EXPECT_EQ(callers, (std::vector<std::string>{"inif 6", "inloops 15"}));
    }
    SetDocTypeFor(1, "*.c");
}

// ---- References as relations ----

// Matches in a comment and in a string of other functions, a function that refers to helper twice,
// and one (once) that only real calls.
const std::vector<std::string> linesD = {
    "int incomment(void) { /* helper */ return 0; }",               // 0
    "int instring(void) { return \"helper\"[0]; }",                 // 1
    "int once(void) { return 1; }",                                 // 2
    "int real(void) { return helper(3) + once() + helper(4); }",   // 3
};

// Every entry added below the root: "file:line:column name", a file as "(file)", a repeat with
// " repeat", the relation it was added by after "/".
std::vector<std::string> ChildRows(const Srl* psrl)
{
    std::vector<std::string> rows;
    for (int i = 1; i < CSrle(psrl); ++i) {
        const Srle* pe = PsrleAt(psrl, i);
        EXPECT_EQ(LevelOfSrle(pe), 1) << i;
        std::string name = pe->info.tt == ttFile ? "(file)" : pe->info.sad.szName;
        rows.push_back(NameOf(pe->info.sad.szPath) + ":" + std::to_string(pe->ln) + ":" + std::to_string(pe->col) + " " +
                       name + (pe->fRepeat ? " repeat" : "") + "/" + std::to_string(pe->relAdded));
    }
    return rows;
}

// One level of the relation, quiet, each entry expanded by the relation it was added with.
Srl* PsrlReferences(const SadInfo* pinfo, int relation, bool fKeepDuplicates)
{
    ViewRelationRules rules;
    ViewRelationRulesInit(&rules);
    rules.forTypes = rules.forFunctions = rules.forVariables = rules.forClasses = rules.forFiles = relCallsAndCallers;
    Srl* psrl = nullptr;
    EXPECT_TRUE(FBuildRelationLinks(pinfo, &psrl, relation, 1, false, grfLookupSymbols | grfLookupQuiet, &rules,
                                    nullptr, nullptr, nullptr, false, fKeepDuplicates, 0, 0));
    return psrl;
}

// The holders of helper's references, in search order: never the comment's or the string's
// function; helper itself (the root) only among the functions that call it, for its call of
// itself and not for its own name, marked as a repeat of its parent; a holder with two
// references once, unless repeats are kept; prototypes only where every type is shown; files
// once each. Type 255 takes every
// match of the name outside comments and strings, other symbols of that name included.
TEST_F(FindRefs, ReferenceRelationsListTheHoldersOfRealMatches)
{
    AddFile("d.c", linesD);
    SadInfo helper = SymbolAt(pathA, 0, "helper");
    ASSERT_EQ(helper.tt, ttFunction);
    SadInfo notFound = NotFound("helper");
    const std::string user = "a.c:10:16 user/10", proto = "b.c:0:4 helper/10", other = "b.c:1:32 other/10",
                      real = "d.c:3:24 real/10";
    const struct {
        const char* what;
        const SadInfo* pinfo;
        int relation;
        bool fKeep;
        std::vector<std::string> rows;
    } cases[] = {
        {"References", &helper, relReferences, false, {user, proto, other, real}},
        {"References, repeats kept", &helper, relReferences, true, {user, proto, other, real, "d.c:3:45 real repeat/10"}},
        {"Referenced by Functions", &helper, relRefByFunctions, false, {"a.c:5:13 helper repeat/10", user, other, real}},
        {"Referenced by Files", &helper, relRefByFiles, false, {"a.c:0:0 (file)/13", "b.c:0:0 (file)/13", "d.c:3:0 (file)/13"}},
        {"Referenced by Modules", &helper, relRefByModules, false,
         {"a.c:0:0 (file)/13", "b.c:0:0 (file)/13", "d.c:3:0 (file)/13"}},
        {"Referenced by Classes", &helper, relRefByClasses, false, {}},
        {"type 255", &notFound, relReferences, false,
         {"a.c:0:4 helper/10", user, proto, other, "c.c:0:17 box/10", "c.c:1:36 peek/10", "c.c:2:23 shadow/10", real}},
    };
    for (const auto& c : cases) {
        Srl* psrl = PsrlReferences(c.pinfo, c.relation, c.fKeep);
        ASSERT_TRUE(psrl) << c.what << ": " << Pending();
        EXPECT_EQ(ChildRows(psrl), c.rows) << c.what;
        EXPECT_EQ(PsrleAt(psrl, 0)->relExpanded, c.pinfo->tt == ttNotFound ? relReferences : c.relation) << c.what;
        FreeSrl(psrl);
    }
}

// Pending input fails an interruptible expansion of references; the same expansion not
// interruptible runs to its end.
TEST_F(FindRefs, PendingKeyFailsTheReferenceExpansion)
{
    SadInfo helper = SymbolAt(pathA, 0, "helper");
    for (bool fInterruptible : {true, false}) {
        Srl* psrl = PsrlNewWithRoot(&helper, grfLookupSymbols | grfLookupQuiet, nullptr);
        ASSERT_TRUE(psrl);
        SrlExpand ex;
        SrlExpandInit(&ex);
        ex.fInterruptible = fInterruptible;
        ex.rules.forFunctions = relRefByFunctions;
        ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'A', 0));
        EXPECT_EQ(RelationCallback(psrl, 0, &ex), !fInterruptible) << fInterruptible;
        if (!fInterruptible) {
            EXPECT_EQ(ChildRows(psrl), (std::vector<std::string>{"a.c:5:13 helper repeat/10", "a.c:10:16 user/10",
                                                                 "b.c:1:32 other/10"}));
        }
        FreeSrl(psrl);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        ClearInterrupt();
    }
}

// ---- Callers ----

// "name line" of a caller location: the calling function and the line of the call.
std::string CallerOf(const TagLoc& loc)
{
    return std::string(loc.info.sad.szName) + " " + std::to_string(loc.info.lnFirst + loc.info.cln);
}

// The callers are Reference locations at the calls; with two the chooser asks (its caption
// names the function), with one it is taken unasked, with none nothing is offered; a cancelled
// choice leaves the location as it was.
TEST_F(FindRefs, CallersAreListedAndChosen)
{
    ASSERT_TRUE(FStartDlgsWithList());
    std::string pathD = AddFile("d.c", linesD);
    const uint32_t grf = grfLookupSymbols | grfLookupQuiet;

    const struct {
        const char* what;
        std::string path;
        int32_t ln;
        std::vector<std::string> callers;
    } cases[] = {
        {"helper", pathA, 0, {"helper 5", "user 10", "other 1", "real 3"}},   // its call of itself too
        {"once", pathD, 2, {"real 3"}},
        {"user", pathA, 8, {}},
    };
    for (const auto& c : cases) {
        TagLoc loc;
        ClearTagLoc(&loc);
        SetTagLocSadInfo(&loc, &(const SadInfo&)SymbolAt(c.path, c.ln, c.what));
        Tll* ptll = nullptr;
        ASSERT_EQ(FListCallers(&loc, &ptll, grf), !c.callers.empty()) << c.what;
        std::vector<std::string> callers;
        for (int i = 0; i < CTll(ptll); ++i) {
            EXPECT_EQ(PlocAt(ptll, i)->info.tt, ttReferencePseudo) << c.what;
            EXPECT_STREQ(PlocAt(ptll, i)->container.sad.szName, c.what);
            callers.push_back(CallerOf(*PlocAt(ptll, i)));
        }
        FreeTll(ptll);
        EXPECT_EQ(callers, c.callers) << c.what;
        if (c.callers.size() == 1) {
            EXPECT_TRUE(RunWithDlgSteps({}, [&] { return FChooseCallerAndGo(&loc, grf); })) << "taken unasked";
            EXPECT_EQ(CallerOf(loc), c.callers[0]);
        } else if (c.callers.empty()) {
            EXPECT_FALSE(FChooseCallerAndGo(&loc, grf));
            EXPECT_STREQ(loc.info.sad.szName, c.what);
        }
    }

    SadInfo helper = SymbolAt(pathA, 0, "helper");
    for (bool fSelect : {false, true}) {
        TagLoc loc;
        ClearTagLoc(&loc);
        SetTagLocSadInfo(&loc, &helper);
        std::string caption;
        std::vector<DlgStep> steps = {
            [&](DlgRunState* prs) {
                char sz[256] = {};
                GetWindowTextUtf8(HwndOfDlgKey(prs, 10), sz, sizeof sz);
                caption = sz;
                ::SendMessageW(HwndOfDlgKey(prs, 11), LB_SETCURSEL, 3, 0);
                PressDlgKey(prs, 11, LBN_SELCHANGE);
            },
            [&](DlgRunState* prs) { PressDlgKey(prs, fSelect ? dlgKeyOk : dlgKeyCancel); },
        };
        bool f = RunWithDlgSteps(std::move(steps), [&] { return FChooseCallerAndGo(&loc, grf); });
        EXPECT_EQ(caption, "helper - 4 locations");
        EXPECT_EQ(f, fSelect);
        if (fSelect)
            EXPECT_EQ(CallerOf(loc), "real 3");
        else
            EXPECT_TRUE(loc.info.tt == helper.tt && FSameSrlSymbol(&loc.info, &helper)) << "untouched";
    }
}

}  // namespace
