// findref_test.cpp: the reference search past the word index, and Smart Rename over a small C
// project on disk: the real references renamed in three files and saved, comments, strings and
// a same-named local kept, read-only files, a local, the confirmations, the dialog's messages,
// and the rename's guards (a file that cannot be opened, a file not saved, a line too long, a
// save that fails), each checked against every file's bytes.
#include "refproj.h"
#include "dlgsteps.h"
#include "search/searcher.h"
#include "search/wordidx.h"
#include "toolbox/dlgutil.h"
#include <set>

namespace {

using namespace refproj;
class FindRefRename : public RefProject {};

// ---- The reference search ----

// Only the files the word index lets through are read (d.c never names the function); with every
// entry's signature untrusted all four are; the path to skip is never searched; a name beginning
// with a digit cannot be searched.
TEST_F(FindRefRename, TheIndexAndThePathToSkipDecideWhichFilesAreRead)
{
    SadInfo info = Function();
    ASSERT_EQ(info.tt, ttFunction);
    auto rows = [](const SymbolRefList& list) {
        std::multiset<std::string> set;
        for (int i = 0; i < CSymbolRefs(&list); ++i) {
            const SymbolRef* pref = PsymrefAt(&list, i);
            char szName[256];
            SplitPath(pref->container.sad.szPath, nullptr, szName);
            set.insert(std::string(szName) + ":" + std::to_string(pref->ln) + ":" + std::to_string(pref->ich));
        }
        return set;
    };
    const std::multiset<std::string> all = {"a.c:0:4",  "a.c:4:19", "b.c:0:4", "b.c:3:11",
                                            "b.c:3:28", "c.c:0:4",  "c.c:3:11"};
    SymbolRefList list;
    ASSERT_TRUE(FindReferences(&info, false, false, nullptr, &list, nullptr)) << Pending();
    EXPECT_EQ(rows(list), all);
    EXPECT_EQ(PrefSearchStatsLast()->cFilesListed, 4);
    EXPECT_EQ(PrefSearchStatsLast()->cFilesPassed, 3) << "d.c's signature rules it out";

    SymbolRefList listSkip;
    ASSERT_TRUE(FindReferences(&info, false, false, nullptr, &listSkip, paths["b.c"].c_str()));
    std::multiset<std::string> noB;
    for (const std::string& r : all)
        if (r.rfind("b.c", 0) != 0)
            noB.insert(r);
    EXPECT_EQ(rows(listSkip), noB);
    EXPECT_EQ(PrefSearchStatsLast()->cFilesPassed, 2);

    ProjRec* pproj = PprojIfOpen(iproj);
    for (int32_t pos = 0; pos < pproj->cFiles; ++pos)
        RgwFileIndex(pproj)[pos] |= grfFileSignatureUntrusted;
    SymbolRefList* plist = nullptr;
    ASSERT_TRUE(FindReferencesList(&info, false, false, nullptr, &plist, nullptr));
    EXPECT_EQ(rows(*plist), all);
    EXPECT_EQ(PrefSearchStatsLast()->cFilesPassed, 4) << "untrusted signatures: every file is read";
    delete plist;

    SadInfo digit;
    ClearSadInfo(&digit);
    SadSetSimpleName(&digit.sad, "9lives", 0);
    digit.tt = ttNotFound;
    SymbolRefList listDigit;
    EXPECT_FALSE(FindReferences(&digit, false, false, nullptr, &listDigit, nullptr));
    EXPECT_EQ(CSymbolRefs(&listDigit), 0);
    EXPECT_EQ(CDocs(), 0) << "every file the search opened is closed";
}

// Inside one document every lexical filter is on: the comment and the string are no references.
TEST_F(FindRefRename, FindReferencesInDocSearchesThatDocumentOnly)
{
    SadInfo info = Function();
    Doc* pdoc = PdocOpen(paths["a.c"].c_str(), iproj, false);
    ASSERT_TRUE(pdoc);
    SymbolRefList list;
    ASSERT_TRUE(FindReferencesInDoc(&info, &list, pdoc, false));
    ASSERT_EQ(CSymbolRefs(&list), 2);
    EXPECT_EQ(PsymrefAt(&list, 0)->ln, 0);
    EXPECT_EQ(PsymrefAt(&list, 1)->ln, 4);
    DocFree(pdoc, false);
}

// ---- Smart Rename ----

// The references in three files are renamed and the files saved and closed; the string and the
// local of other() stay; the comment stays with Skip Comments and is renamed without it.
TEST_F(FindRefRename, RenamesTheRealReferencesInThreeFilesAndSavesThem)
{
    for (bool fSkipComments : {true, false}) {
        SCOPED_TRACE(fSkipComments ? "skip comments" : "comments too");
        for (const auto& [name, lines] : Sources())
            ASSERT_TRUE(FWriteWholeFile(paths[name], Joined(lines)));
        ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false));
        SetRenameOptions(fSkipComments, false, false, false);
        const std::string to = fSkipComments ? "tally_items" : "tally";
        ASSERT_EQ(Rename(Function(), to.c_str()), 1);
        std::vector<int> keptA = {3};
        if (fSkipComments)
            keptA.push_back(2);
        ExpectFiles({{"a.c", Renamed(linesA, to, keptA)},
                     {"b.c", Renamed(linesB, to, {7, 8})},
                     {"c.c", Renamed(linesC, to)}},
                    "renamed");
        EXPECT_EQ(cRenamed, fSkipComments ? 7 : 8);
        EXPECT_EQ(CDocs(), 0) << "each file opened for the rename is saved and closed";
    }
}

// A read-only file stays untouched, or with "Include Read-Only Files" is changed in a buffer that
// stays open and unsaved.
TEST_F(FindRefRename, ReadOnlyFileUntouchedOrChangedInAnOpenBuffer)
{
    for (bool fInclude : {false, true}) {
        SCOPED_TRACE(fInclude ? "included" : "left out");
        for (const auto& [name, lines] : Sources()) {
            ::SetFileAttributesW(WszFromUtf8(paths[name]).c_str(), FILE_ATTRIBUTE_NORMAL);
            ASSERT_TRUE(FWriteWholeFile(paths[name], Joined(lines)));
        }
        ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false));
        ::SetFileAttributesW(WszFromUtf8(paths["c.c"]).c_str(), FILE_ATTRIBUTE_READONLY);
        SetRenameOptions(true, fInclude, false, false);
        ASSERT_EQ(Rename(Function(), "tally_items"), 1);
        ExpectFiles({{"a.c", Renamed(linesA, "tally_items", {2, 3})}, {"b.c", Renamed(linesB, "tally_items", {7, 8})}},
                    "c.c as it was on disk");
        Doc* pdocC = PdocFromPath(paths["c.c"].c_str());
        if (!fInclude) {
            EXPECT_FALSE(pdocC) << "a read-only file left out is not kept open";
            continue;
        }
        ASSERT_TRUE(pdocC);
        EXPECT_TRUE(pdocC->flags & fDocDirty);
        EXPECT_EQ(DocText(pdocC), Joined(Renamed(linesC, "tally_items")));
        DocFree(pdocC, false);
    }
}

// A function's local is renamed in its own function only, in its open document, unsaved.
TEST_F(FindRefRename, LocalRenamedOnlyInItsFunction)
{
    SetRenameOptions(true, false, false, false);
    Doc* pdoc = PdocOpenInteractive(paths["b.c"].c_str(), false, false, -1, iproj, 0, -1);
    ASSERT_TRUE(pdoc);
    SadInfo local = SymbolAtInFile(paths["b.c"], iproj, 8, "count_items");
    ASSERT_TRUE(local.grf & fSadiLocal);
    ASSERT_EQ(Rename(local, "n_items", true), 1);
    std::vector<std::string> want = linesB;
    want[7] = "    int n_items = 3;";
    want[8] = "    return n_items;";
    EXPECT_EQ(DocText(pdoc), Joined(want));
    ExpectFiles({}, "nothing saved");
}

// "Confirm Each Replacement": No keeps a reference, All renames the rest without asking.
TEST_F(FindRefRename, ConfirmEachReplacementAllRenamesTheRest)
{
    static std::vector<int> script;
    static size_t iScript;
    static int cAsked;
    struct Row {
        std::vector<int> keys;
        int cAsked;
        bool fFirstKept;
    };
    const Row rows[] = {{{keyReplaceAll}, 1, false}, {{keyReplaceNo, keyReplaceAll}, 2, true}};
    for (const Row& r : rows) {
        for (const auto& [name, lines] : Sources())
            ASSERT_TRUE(FWriteWholeFile(paths[name], Joined(lines)));
        ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false));
        SetRenameOptions(true, false, true, false);
        script = r.keys;
        iScript = 0;
        cAsked = 0;
        UINT_PTR id = ::SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) {
            HWND hwnd = ::FindWindowW(nullptr, L"Replace ? ");
            HWND hwndYes = hwnd ? ::GetDlgItem(hwnd, 1000) : nullptr;
            if (!hwndYes || !::IsWindowEnabled(hwndYes))
                return;
            int key = iScript < script.size() ? script[iScript] : keyReplaceCancel;
            ++iScript;
            ++cAsked;
            int index = key == keyReplaceYes ? 0 : key == keyReplaceNo ? 1 : key == keyReplaceAll ? 2 : 3;
            ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(1000 + index, BN_CLICKED),
                           (LPARAM)::GetDlgItem(hwnd, 1000 + index));
        });
        int res = Rename(Function(), "tally_items");
        ::KillTimer(nullptr, id);
        EXPECT_EQ(res, 1);
        EXPECT_EQ(cAsked, r.cAsked);
        std::vector<int> keptA = {2, 3};
        if (r.fFirstKept)
            keptA.push_back(0);
        ExpectFiles({{"a.c", Renamed(linesA, "tally_items", keptA)},
                     {"b.c", Renamed(linesB, "tally_items", {7, 8})},
                     {"c.c", Renamed(linesC, "tally_items")}},
                    "confirmed");
        EXPECT_FALSE(::FindWindowW(nullptr, L"Replace ? ")) << "the dialog went with the pass";
    }
}

// The guards of a rename, each against every file's bytes: a file that cannot be opened renames
// nothing; "Confirm Each File" answered No keeps that file open, changed and unsaved; a line that
// would grow too long keeps its reference and is named; a save that fails part-way names the
// files already changed.
TEST_F(FindRefRename, GuardsLeaveEveryFileWholeAndSayWhy)
{
    SetRenameOptions(true, false, false, false);

    SetRenameOpenFailureForTest("c.c");
    alertsSeen.clear();
    EXPECT_EQ(Rename(Function(), "tally_items"), -1);
    SetRenameOpenFailureForTest(nullptr);
    ExpectFiles({}, "nothing renamed");
    EXPECT_EQ(CDocs(), 0) << "the files opened first are closed again";
    EXPECT_TRUE(FAlertHas("c.c could not be opened.  Nothing was renamed.")) << testing::PrintToString(alertsSeen);

    SetRenameOptions(true, false, false, true);
    answers = [](const char* sz) { return strstr(sz, "b.c") ? IDNO : IDYES; };
    EXPECT_EQ(Rename(Function(), "tally_items"), 1);
    answers = nullptr;
    ExpectFiles({{"a.c", Renamed(linesA, "tally_items", {2, 3})}, {"c.c", Renamed(linesC, "tally_items")}},
                "b.c not saved");
    Doc* pdocB = PdocFromPath(paths["b.c"].c_str());
    ASSERT_TRUE(pdocB) << "No keeps the file open";
    EXPECT_TRUE(pdocB->flags & fDocDirty);
    EXPECT_EQ(DocText(pdocB), Joined(Renamed(linesB, "tally_items", {7, 8})));
    EXPECT_FALSE(PdocFromPath(paths["a.c"].c_str())) << "a saved file is closed";
    DocFree(pdocB, false);
}

// A line that would pass the line limit keeps its reference and is named at the end; the other
// references are renamed and saved.
TEST_F(FindRefRename, ALineTooLongKeepsItsReference)
{
    std::vector<std::string> longC = linesC;
    longC[3] += std::string(4085 - longC[3].size(), ' ');
    ASSERT_TRUE(FWriteWholeFile(paths["c.c"], Joined(longC)));
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false));
    SetRenameOptions(true, false, false, false);
    alertsSeen.clear();
    const std::string to = "tally_items_of_the_list";
    EXPECT_EQ(Rename(Function(), to.c_str()), 1);
    EXPECT_EQ(Bytes("c.c"), Joined(Renamed(longC, to, {3})));
    EXPECT_EQ(Bytes("a.c"), Joined(Renamed(linesA, to, {2, 3})));
    EXPECT_EQ(Bytes("b.c"), Joined(Renamed(linesB, to, {7, 8})));
    EXPECT_TRUE(FAlertHas("1 reference was not renamed")) << testing::PrintToString(alertsSeen);
}

// A save that fails part-way stops the rename: the file saved before stays saved, the failed one
// open and changed, the rest untouched; the alert names the files already changed.
TEST_F(FindRefRename, AFailedSaveStopsAndNamesTheFilesChanged)
{
    SetRenameOptions(true, false, false, false);
    const std::string to = "tally_items";
    SetSaveWriteLimitForTest((int64_t)Joined(Renamed(linesA, to, {2, 3})).size() + 8);
    alertsSeen.clear();
    EXPECT_EQ(Rename(Function(), to.c_str()), -1);
    SetSaveWriteLimitForTest(-1);
    ExpectFiles({{"a.c", Renamed(linesA, to, {2, 3})}}, "a.c saved, b.c failed, c.c not reached");
    Doc* pdocB = PdocFromPath(paths["b.c"].c_str());
    ASSERT_TRUE(pdocB);
    EXPECT_TRUE(pdocB->flags & fDocDirty);
    EXPECT_FALSE(PdocFromPath(paths["c.c"].c_str())) << "a file not reached is closed unchanged";
    bool fNamed = false;
    for (const std::string& s : alertsSeen)
        fNamed |= s.find("b.c could not be saved") != std::string::npos && s.find("a.c") != std::string::npos;
    EXPECT_TRUE(fNamed) << testing::PrintToString(alertsSeen);
}

// The dialog: equal names and an unknown old name change nothing and say so; a new name typed
// over the last component renames through the lookup of the old one.
TEST_F(FindRefRename, DialogMessagesAndARenameByName)
{
    SetRenameOptions(true, false, false, false);
    auto start = [](const char* szOld, const char* szNew) {
        return std::vector<DlgStep>{[=](DlgRunState* prs) {
                                        if (szOld)
                                            DlgSetItemText(prs, 20, szOld);
                                        DlgSetItemText(prs, 22, szNew);
                                    },
                                    [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }};
    };
    alertsSeen.clear();
    EXPECT_EQ(RunWithDlgSteps(start(nullptr, "count_items"), [] { return SmartRenameName("count_items"); }), 0);
    EXPECT_TRUE(FAlertHas("Old and New names are the same.  Nothing was renamed."));
    alertsSeen.clear();
    EXPECT_EQ(RunWithDlgSteps(start("no_such_name", "x"), [] { return SmartRenameName("count_items"); }), 2);
    EXPECT_TRUE(FAlertHas("Symbol not found: no_such_name")) << testing::PrintToString(alertsSeen);
    ExpectFiles({}, "nothing renamed");
    alertsSeen.clear();
    EXPECT_EQ(RunWithDlgSteps(start(nullptr, "third_one"), [] { return SmartRenameName("third"); }), 0)
        << testing::PrintToString(alertsSeen);
    std::vector<std::string> wantC = linesC;
    wantC[1] = "int third_one(void)";
    ExpectFiles({{"c.c", wantC}}, "renamed by name");
}

// "Output Search Results": every changed line is listed once, as it stood, with its file, under
// a header for the old name; the summary counts the replacements.
TEST_F(FindRefRename, OutputSearchResultsListsTheChangedLines)
{
    SetRenameOptions(true, false, false, false);
    PsearchOptions(SearchKind::SmartRename)->ShowResults = 1;
    SetReplaceOrAppendAnswerForTest(11);
    TagLoc loc;
    ClearTagLoc(&loc);
    SadInfo info = Function();
    SetTagLocSadInfo(&loc, &info);
    int r = RunWithDlgSteps({[](DlgRunState* prs) { DlgSetItemText(prs, 22, "tally_items"); },
                             [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                            [&] { return SmartRename(&loc, false); });
    SetReplaceOrAppendAnswerForTest(0);
    EXPECT_EQ(r, 0);
    Doc* pdocResults = PdocSearchResultsIfOpen();
    ASSERT_TRUE(pdocResults);
    std::vector<std::string> lines;
    for (int32_t ln = 0; ln < pdocResults->cln; ++ln) {
        Sln sln;
        DocFetchLine(pdocResults, ln, &sln);
        lines.emplace_back(sln.rgch, sln.cch);
    }
    ASSERT_GE(lines.size(), 6u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("count_items"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("#count#"), std::string::npos) << "the summary is written: " << lines[0];
    std::multiset<std::string> listed;
    for (size_t i = 1; i < lines.size(); ++i)
        if (!lines[i].empty())
            listed.insert(lines[i]);
    const std::multiset<std::string> want = {
        "a.c:" + linesA[0], "a.c:" + linesA[4], "b.c:" + linesB[0], "b.c:" + linesB[3],
        "c.c:" + linesC[0], "c.c:" + linesC[3],
    };
    EXPECT_EQ(listed, want) << "one line each, as it stood before";
    ExpectFiles({{"a.c", Renamed(linesA, "tally_items", {2, 3})},
                 {"b.c", Renamed(linesB, "tally_items", {7, 8})},
                 {"c.c", Renamed(linesC, "tally_items")}},
                "renamed");
}

}  // namespace
