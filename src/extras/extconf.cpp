// extconf.cpp: the configuration sections of FTP, the formatter, HTML export, snippets and the
// compare panels.
#include "extras/extconf.h"
#include "extras/templatemgr.h"
#include "display/stymain.h"
#include "shell/confattr.h"
#include "shell/confxml.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/screen.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlkeep.h"
#include <cstring>

// Reads and writes the settings sections of the extra panels. ReadExtrasSection and
// FWriteExtrasSection send the file compare section through typed option tables and keep the
// others as XML in rgkept. The snippet section goes both ways: its options live in the snippet
// manager's record, the rest of it is kept XML. ResetExtrasSections empties the kept XML and puts
// both records back to their defaults. The record and the kept XML are static state shared by
// these calls, with no locking.
const char szDiffCmdLineDefault[] = "\"%PROGRAM_DIR%\\cordiff.exe\" -C -b -n";

namespace {

// Indexed by ExtrasSection, so a new section has to stand before Count. The FileCompareWindow slot
// is never filled, because that section has its own reader and writer.
XmlKept rgkept[(int)ExtrasSection::Count];
XmlKept keptListDisplay;
FileCompareOptions fileCompareOptions;

constexpr uint32_t verDiffCmdLineKept = 0x04000037;   // 4.00.0055: older files get the default command

using Fco = FileCompareOptions;
// Three tables instead of one, because FWriteFileCompare puts BackColor and ListDisplay between
// the first two and DiffCmdLine before the third.
const IntAttr<Fco> rgfcoHead[] = {
    {"IsVisible", &Fco::IsVisible, 0, true},
    {"IsLocked", &Fco::IsLocked, 0, true},
    {"ViewLineNumbers", &Fco::ViewLineNumbers, 0, true},
    {"ShowOverview", &Fco::ShowOverview, 1, true},
    {"ShowScrollBar", &Fco::ShowScrollBar, 1, true},
    {"ShowNestingLines", &Fco::ShowNestingLines, 1, true},
    {"PercentScale", &Fco::PercentScale, 0, false, RangeOf(0, 1000)},
};
const IntAttr<Fco> rgfcoPane[] = {
    {"ShowSymbolPane", &Fco::ShowSymbolPane, 1, true},
    {"SymbolPaneWidth", &Fco::SymbolPaneWidth, 0, false, RangeOf(0, 100000)},
};
const IntAttr<Fco> rgfcoTail[] = {
    {"AllowEdits", &Fco::AllowEdits, 0, true},
};

// A diff command that comes with a project's files would run its program at every comparison.
bool FAcceptProjectDiffCommand(const char* szProjectFile, const char* szCmd)
{
    // No question can be put here, so the answer is no and the caller keeps the command it had.
    if (FAlertsSuppressed()) {
        LogWarning("The diff command of %s was not taken: alerts are suppressed", szProjectFile);
        return false;
    }
    return FAlertYesNoDefNo("The project file %s sets the diff command to:\n\n%s\n\nDo you want to use it?", szProjectFile,
                            szCmd);
}

int FWriteFileCompare(XmlNode* p)
{
    const Fco& o = FileCompareOpts();
    if (!FWriteIntAttrs(p, o, rgfcoHead) || !p->FAddAttrColor("BackColor", o.BackColor))
        return 0;
    if (keptListDisplay.FHolds()) {
        XmlNode* plist = p->AddChild("ListDisplay");
        if (!plist || !keptListDisplay.FWriteInto(plist))
            return 0;
    }
    return FWriteIntAttrs(p, o, rgfcoPane) && p->FAddAttr("DiffCmdLine", o.DiffCmdLine) && FWriteIntAttrs(p, o, rgfcoTail);
}

void ReadFileCompare(const XmlNode* p, const char* szProjectFile)
{
    Fco& o = FileCompareOpts();
    char szCmdWas[cchDiffCmdLineMax + 1];
    // The command in force before this section is read; it stays when the attribute is missing or
    // the user declines.
    strcpy(szCmdWas, o.DiffCmdLine);
    FReadIntAttrs(p, &o, rgfcoHead);
    FReadIntAttrs(p, &o, rgfcoPane);
    FReadIntAttrs(p, &o, rgfcoTail);
    COLORREF cr;
    if (p->FGetAttrColor("BackColor", &cr))
        o.BackColor = cr;
    if (const XmlNode* plist = p->FindChild("ListDisplay"))
        keptListDisplay.FKeep(plist);
    char szCmd[cchDiffCmdLineMax + 1];
    if (DocAppVer(p) < verDiffCmdLineKept)
        strcpy(szCmd, szDiffCmdLineDefault);
    else if (!FReadTextAttr(p, "DiffCmdLine", szCmd, cchDiffCmdLineMax))
        strcpy(szCmd, szCmdWas);
    // Asked only for a project's file and only when the command would change, so reading the same
    // project again raises no question while the accepted command is still in force.
    if (szProjectFile && strcmp(szCmd, szCmdWas) != 0 && !FAcceptProjectDiffCommand(szProjectFile, szCmd))
        strcpy(szCmd, szCmdWas);
    strcpy(o.DiffCmdLine, szCmd);
}

}  // namespace

FileCompareOptions& FileCompareOpts()
{
    // Before the configuration's defaults pass (tests, early start-up) the record has them too.
    static bool fDefaults = false;
    if (!fDefaults) {
        fDefaults = true;
        SetFileCompareDefaults(&fileCompareOptions);
    }
    return fileCompareOptions;
}

void SetFileCompareDefaults(FileCompareOptions* popt)
{
    memset(popt, 0, sizeof *popt);
    popt->ViewLineNumbers = 1;
    popt->ShowOverview = 1;
    popt->ShowScrollBar = 1;
    popt->ShowNestingLines = 1;
    popt->PercentScale = 100;
    popt->BackColor = DefaultBackColor();
    popt->ShowSymbolPane = 1;
    // One and a half inches: 144 pixels at 96 dpi, 216 at 144. An unset dpiX counts as 96.
    popt->SymbolPaneWidth = (screenInfo.dpiX > 0 ? screenInfo.dpiX : 96) * 3 / 2;
    strcpy(popt->DiffCmdLine, szDiffCmdLineDefault);
    popt->splitPercent = 50;
}

int FWriteExtrasSection(ExtrasSection s, XmlNode* psection)
{
    if (s == ExtrasSection::FileCompareWindow)
        return FWriteFileCompare(psection);
    if (!rgkept[(int)s].FWriteInto(psection))
        return 0;
    if (s != ExtrasSection::SnippetWindow)
        return 1;
    // The snippet options are written from the record; the rest of the section as it was read.
    for (XmlNode* p = psection->firstChild; p;) {
        // Taken first, since p cannot be read after its Delete.
        XmlNode* pnext = p->next;
        if (p->name && strcmp(p->name, "SnippetOptions") == 0)
            p->Delete();
        p = pnext;
    }
    return FWriteSnippetOptions(psection);
}

void ReadExtrasSection(ExtrasSection s, const XmlNode* psection, const char* szProjectFile)
{
    if (s == ExtrasSection::FileCompareWindow) {
        ReadFileCompare(psection, szProjectFile);
        return;
    }
    // No return here: the whole section is kept as well, for the parts the record does not cover.
    if (s == ExtrasSection::SnippetWindow)
        ReadSnippetOptions(psection);
    rgkept[(int)s].FKeep(psection);
}

void ResetExtrasSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
    keptListDisplay.Clear();
    SetFileCompareDefaults(&FileCompareOpts());
    SetSnippetOptionDefaults();
}
