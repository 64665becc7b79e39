// refproj.h: the small C project on disk that the reference search, Smart Rename and Search
// Project tests share: count_items defined in a.c, declared and called in b.c and c.c, a
// same-named local in b.c's other(), d.c never naming it; every alert recorded.
#pragma once
#include <gtest/gtest.h>
#include "../project/projtest.h"
#include "../project/symbolat.h"
#include "symlangs.h"
#include "commands/cmddoc.h"
#include "doc/docfetch.h"
#include "doc/docsave.h"
#include "project/projfile.h"
#include "project/projsync.h"
#include "search/find.h"
#include "search/findref.h"
#include "search/search.h"
#include "shell/config.h"
#include "symbols/tag.h"
#include "toolbox/util.h"
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace refproj {

// Builds a four-file C project in a temporary folder and gives rename tests the means to run a
// pass and compare the outcome. The line tables are both the text written to disk and the base of
// the expected text: Joined turns a table into file bytes, and Renamed derives what a table should
// become. RefProject::SetUp writes and synchronises the files, Rename runs one pass, and
// ExpectFiles then compares the disk. The rename options, file options, document list and current
// project are global, so SetUp saves or sets them and TearDown puts them back or empties them.
inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

// count_items: defined in a.c, declared and called in b.c and c.c; b.c's other() has a local of
// the same name; d.c never names it.
inline const std::vector<std::string> linesA = {
    "int count_items(int n)",                          // 0
    "{",                                               // 1
    "    /* count_items in a comment */",              // 2
    "    const char* s = \"count_items\";",            // 3
    "    return n > 0 ? count_items(n - 1) + (s != 0) : 0;",  // 4
    "}",                                               // 5
};
inline const std::vector<std::string> linesB = {
    "int count_items(int n);",                         // 0
    "int twice(void)",                                 // 1
    "{",                                               // 2
    "    return count_items(1) + count_items(2);",     // 3
    "}",                                               // 4
    "int other(void)",                                 // 5
    "{",                                               // 6
    "    int count_items = 3;",                        // 7
    "    return count_items;",                         // 8
    "}",                                               // 9
};
inline const std::vector<std::string> linesC = {
    "int count_items(int n);",   // 0
    "int third(void)",           // 1
    "{",                         // 2
    "    return count_items(3);",  // 3
    "}",                         // 4
};
inline const std::vector<std::string> linesD = {"int unrelated(void)", "{", "    return 0;", "}"};

// Each line with every whole count_items on it renamed, except on the lines listed.
inline std::vector<std::string> Renamed(std::vector<std::string> lines, const std::string& to,
                                 const std::vector<int>& lnKept = {})
{
    // Line numbers count from 0, like the numbers beside the tables.
    for (int ln = 0; ln < (int)lines.size(); ++ln) {
        if (std::find(lnKept.begin(), lnKept.end(), ln) != lnKept.end())
            continue;
        std::string& l = lines[ln];
        for (size_t at = 0; (at = l.find("count_items", at)) != std::string::npos;) {
            l.replace(at, 11, to);
            at += to.size();
        }
    }
    return lines;
}

class RefProject : public ProjSetTest {
protected:
    void SetUp() override
    {
        ProjSetTest::SetUp();
        EnsureBuiltinLangs();
        SetDocTypeFor(1, "*.c;*.h");
        ClearInterrupt();
        src = dir / "src";
        ::CreateDirectoryW(WszFromUtf8(src).c_str(), nullptr);
        // Sources is virtual and is called here rather than in a constructor, so a derived
        // fixture's own files are used.
        for (const auto& [name, lines] : Sources())
            paths[name] = dir.Make("src\\" + name, Joined(lines));
        iproj = IprojCreateProjectEx("rn", src.c_str(), data.c_str(), true, false, true, false);
        ASSERT_GE(iproj, 0) << Pending();
        for (const auto& [name, path] : paths)
            ASSERT_GE(RnAddPathToProj(iproj, path.c_str()), 0) << name;
        // Synchronising comes after the files are written and added, so that the project has their
        // contents to work from.
        ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false)) << Pending();
        iprojCurrent = iproj;
        optWas = *PsearchOptions(SearchKind::SmartRename);
        fileOptsWas = FileOpts();
        // Changed after the copy above is taken; otherwise TearDown would put back 0 instead of
        // the earlier setting.
        FileOpts().MakeBackup = 0;
        answers = nullptr;
        SetAlertAnswerForTest(Answer);
    }
    void TearDown() override
    {
        // Undone here as well, because a test that stops at a failed assertion skips its own
        // clean-up.
        SetRenameOpenFailureForTest(nullptr);
        SetSaveWriteLimitForTest(-1);
        *PsearchOptions(SearchKind::SmartRename) = optWas;
        FileOpts() = fileOptsWas;
        // A test may have made a file read-only, and Windows refuses to delete such a file.
        for (const auto& [name, path] : paths)
            ::SetFileAttributesW(WszFromUtf8(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        // The head is read afresh on each pass, since a freed document's next pointer can't be
        // followed.
        while (pdocFirst)
            DocFree(pdocFirst, false);
        ClearInterrupt();
        iprojCurrent = -1;
        answers = nullptr;
        ProjSetTest::TearDown();
    }
    virtual std::map<std::string, std::vector<std::string>> Sources() const
    {
        return {{"a.c", linesA}, {"b.c", linesB}, {"c.c", linesC}, {"d.c", linesD}};
    }
    // Every alert is recorded; the save question is answered by the test's function when set.
    static int Answer(const char* sz, int kind, int iDefault)
    {
        // Recorded before it is answered, so FAlertHas finds an alert whichever way the answer is
        // chosen.
        alertsSeen.push_back(sz);
        // The function receives every alert, not just the save question, and its result is
        // returned as the answer.
        if (answers)
            return answers(sz);
        return RecordAlertDefault(kind, iDefault);
    }
    // Ignores the kind and the default: without an answers function, each alert gets Yes.
    static int RecordAlertDefault(int, int) { return IDYES; }
    std::string Bytes(const std::string& name) const
    {
        std::string s;
        // at() throws for a name that Sources doesn't list, where [] would not compile in a const
        // method.
        EXPECT_TRUE(FReadWholeFile(paths.at(name), &s)) << name;
        return s;
    }
    static std::string DocText(Doc* pdoc)
    {
        std::string s;
        // Ends each line as Joined does, so a document in memory can be compared directly with a
        // line table.
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            Sln sln;
            DocFetchLine(pdoc, ln, &sln);
            s.append(sln.rgch, sln.cch);
            s += "\r\n";
        }
        return s;
    }
    // Every file's bytes against the expected lines (a file not named is as it was made).
    void ExpectFiles(const std::map<std::string, std::vector<std::string>>& want, const char* what)
    {
        // Walks Sources rather than want, so a rename that strays into an unlisted file such as
        // d.c fails the test.
        for (const auto& [name, lines] : Sources()) {
            auto it = want.find(name);
            EXPECT_EQ(Bytes(name), Joined(it != want.end() ? it->second : lines)) << what << ": " << name;
        }
    }
    SadInfo Function() { return SymbolAtInFile(paths["a.c"], iproj, 0, "count_items"); }
    // One renaming pass with the SmartRename options as the test set them: 1, 0 or -1.
    int Rename(const SadInfo& info, const char* szNew, bool fLocal = false)
    {
        SearchRun run;
        run.Init();
        // EXPECT, because a failing ASSERT returns without a value and this method returns int.
        EXPECT_GE(run.SetupSymbolRename(&info, PsearchOptions(SearchKind::SmartRename), szNew, nullptr), 0);
        int res = fLocal ? run.RenameLocal() : run.RenameReferences();
        // Copied before Free, while the run's results still stand.
        cRenamed = run.cMatches;
        run.Free();
        return res;
    }
    bool FAlertHas(const char* szPart) const
    {
        for (const std::string& s : alertsSeen)
            if (s.find(szPart) != std::string::npos)
                return true;
        return false;
    }
    void SetRenameOptions(bool fSkipComments, bool fReadOnly, bool fConfirm, bool fConfirmFile)
    {
        // These are the shared options that Rename passes on, so call this before Rename.
        SearchOptions* popt = PsearchOptions(SearchKind::SmartRename);
        popt->ShowResults = 0;
        popt->SkipComments = fSkipComments;
        popt->SkipDeadCode = 0;
        popt->SkipStrings = 0;
        popt->FindExactReference = 1;
        popt->ReplaceInReadOnlyFiles = fReadOnly;
        popt->ReplaceConfirm = fConfirm;
        popt->ReplaceConfirmFile = fConfirmFile;
    }
    static int CDocs()
    {
        int c = 0;
        for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
            ++c;
        return c;
    }
    std::string src;
    std::map<std::string, std::string> paths;
    int32_t iproj = -1;
    int32_t cRenamed = 0;
    SearchOptions optWas;
    FileOptions fileOptsWas;
    // Static because Answer is static and has no fixture object to reach; it outlives a test,
    // hence the resets in SetUp and TearDown.
    static inline std::function<int(const char*)> answers;
};

}  // namespace refproj
