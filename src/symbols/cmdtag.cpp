// cmdtag.cpp: the symbol commands and the symbol-type names.
#include "symbols/cmdtag.h"
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include "commands/cmddoc.h"
#include "commands/macevent.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/docsave.h"
#include "doc/history.h"
#include "doc/typing.h"
#include "lang/parse.h"
#include "project/project.h"
#include "project/projsync.h"
#include "search/relwin.h"
#include "search/tw.h"
#include "symbols/cit.h"
#include "symbols/libimport.h"
#include "symbols/lookup.h"
#include "symbols/srl.h"
#include "symbols/syminfo.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagdesc.h"
#include "symbols/tagdoc.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/tira.h"
#include "symbols/tix.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/keyinp.h"
#include "toolbox/listbox.h"
#include "toolbox/rex.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "toolbox/textlist.h"
#include "toolbox/util.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Indexed by the tt number, so the order is the numbering itself: entry 46 is "C# Event", the
// value the filter table below writes as a bare number. A new type needs its name at the same
// position here and in rgszPlural. With fewer names than cTt the last slots would be null
// pointers, which the readers below do not test for.
const char* const rgszSingular[cTt] = {
    "Function", "Macro", "Structure", "Union", "Type Definition", "Variable", "Constant", "Enumeration",
    "Custom Tag", "Editor Macro", "Class", "Member Function", "Enum Constant", "Function Prototype",
    "#-Directive", "Search Result", "Label", "Data Member", "Interface", "Resource", "File",
    "Class Placeholder", "Inline Type Reference", "Base Class Reference", "Directory", "Function Template",
    "Class Template", "Class Template Placeholder", "Package", "Namespace", "Token Macro", "Code Block",
    "Parameter", "Parsing Error", "HTML or XML Element", "HTML Title", "Member Function Prototype",
    "IDL Module", "IDL Library", "IDL Interface", "C++ Template", "Template Parameter", "Imported Package",
    "CSS Rule Selector", "C# Class Property", "C# Indexer", "C# Event", "VHDL Entity", "VHDL Architecture",
    "VHDL Component", "VHDL Process", "VHDL Configuration", "Type Reference", "External Variable", "Alias",
    "Alias Target", "Type Parameter", "Macro Event", "Lambda Function", "Captured Variable", "Clip",
    "Snippet", "Editor Macro Function",
};

// Parallel to rgszSingular, entry for entry. SzTagTypePluralName checks only the range before it
// reads a slot.
const char* const rgszPlural[cTt] = {
    "Functions", "Macros", "Structures", "Unions", "Type Definitions", "Variables", "Constants",
    "Enumerations", "Custom Tags", "Editor Macros", "Classes", "Member Functions", "Enum Constants",
    "Function Prototypes", "#-Directives", "Search Results", "Labels", "Data Members", "Interfaces",
    "Resources", "Files", "Class Placeholders", "Inline Type References", "Base Class References",
    "Directories", "Function Templates", "Class Templates", "Class Template Placeholders", "Packages",
    "Namespaces", "Token Macros", "Code Blocks", "Parameter", "Parsing Errors", "HTML or XML Elements",
    "HTML Titles", "Member Function Prototypes", "IDL Modules", "IDL Libraries", "IDL Interfaces",
    "C++ Templates", "Template Parameters", "Imported Packages", "CSS Rule Selectors",
    "C# Class Properties", "C# Indexers", "C# Events", "VHDL Entities", "VHDL Architectures",
    "VHDL Components", "VHDL Processes", "VHDL Configurations", "Type References", "External Variables",
    "Aliases", "Alias Targets", "Type Parameters", "Macro Events", "Lambda Functions", "Captured Variables",
    "Clips", "Snippets", "Editor Macro Functions",
};

// The Symbol Type Filter's rows in display order.
const uint8_t rgttFilter[cFilterTableEntries] = {
    ttPackage, ttNamespace, ttClass, ttClassTemplate, ttInterface, ttStructure, ttUnion, ttTypedef, ttEnum,
    ttConstant, ttEnumConstant, ttVariable, ttExternVariable, ttAlias, ttFunction, ttFunctionTemplate,
    ttMemberFunction, ttMacro, ttPrototype, ttMemberPrototype, ttDataMember, 46 /* C# Event */,
    44 /* C# Class Property */, 45 /* C# Indexer */, ttCodeBlock, ttResource, 38 /* IDL Library */,
    37 /* IDL Module */, ttIdlInterface, ttEditorMacro, 57 /* Macro Event */, ttEditorMacroFunction, ttLabel,
    ttTokenMacro, ttDirective, 35 /* HTML Title */, ttElement, 43 /* CSS Rule Selector */, 47, 48, 49, 50, 51,
    ttCustomTag, ttParseError, ttLocalsPseudo,
};

}  // namespace

// The answer is a constant string, so the caller neither frees nor changes it. A number that has
// no name gives "" and not null, which lets callers copy or compare the result without a test.
const char* SzTagTypeName(int tt)
{
    if (tt == ttCodeBlock)
        return "Code Block";
    if (tt >= 0 && tt < cTt)
        return rgszSingular[tt];
    // The pseudo types get their names here only because their numbers lie outside the table; a
    // number within 0 to cTt - 1 would already have been answered from rgszSingular.
    if (tt == ttLocalsPseudo)
        return "Locals inside functions";
    if (tt == ttReferencePseudo)
        return "Reference";
    return "";
}

// The pseudo types have no plural: anything outside the table gives "".
const char* SzTagTypePluralName(int tt) { return tt >= 0 && tt < cTt ? rgszPlural[tt] : ""; }

// Neither copy is bounded, so the buffer must hold the longest name. That is "Class Template
// Placeholders" among the plurals, 27 characters and the terminator, 28 bytes.
void GetTagTypeName(int tt, char* szBuf) { strcpy(szBuf, SzTagTypeName(tt)); }
void GetTagTypePluralName(int tt, char* szBuf) { strcpy(szBuf, SzTagTypePluralName(tt)); }

// The inverse of SzTagTypeName for the table's types, compared without regard to case; the lowest
// number wins if two names were equal. The pseudo types lie outside the loop, so "Reference" gives
// -1, as do null and an unknown name.
int TagTypeFromName(const char* sz)
{
    if (!sz)
        return -1;
    for (int tt = 0; tt < cTt; ++tt)
        if (FEqualSzNoCase(sz, SzTagTypeName(tt)))
            return tt;
    return -1;
}

// One less than the table holds: the last row, ttLocalsPseudo, is not counted. FilterTypeAt and
// the filter dialog do reach it, so a loop up to this count covers the real types alone.
int CFilterTypes() { return cFilterTableEntries - 1; }

int FilterTypeAt(int i) { return i >= 0 && i < cFilterTableEntries ? rgttFilter[i] : -1; }

// The inverse of FilterTypeAt, by a linear search. Types without a row in the filter give -1, so
// the result needs a test before it is used as an index.
int FilterIndexOfType(int tt)
{
    for (int i = 0; i < cFilterTableEntries; ++i)
        if (rgttFilter[i] == tt)
            return i;
    return -1;
}

// Shared by the browse dialogs, which edit it in place through Browse::pttm: ttmFirst is the mask
// of the local browser, ttmSecond that of the project browser. A choice made in a dialog therefore
// still holds the next time the dialog opens.
SymbolFilter symbolFilter;

void SymbolFilterReset(SymbolFilter* pfilter)
{
    pfilter->ttmFirst = ttmDefaultFilter;
    pfilter->ttmSecond = ttmDefaultFilter;
    for (int32_t& w : pfilter->rgw)
        w = 0;
    pfilter->rgw[0] |= 1;
}

// Returns 0 when the user accepted, 1 when the list could not be built and 2 when the dialog was
// cancelled. The caller's mask is written only in the first case, so BrowseProc can rebuild its
// list on 0 and otherwise leave everything alone.
int TtmFilterDlg(Ttm* pttm)
{
    TextListDesc desc;
    TextListInit(&desc);
    desc.flags = txlCheckBoxes | txlCancel | txlAllNone;
    desc.szTitle = "Symbol Type Filter";
    desc.szItemName = "Symbol Type";
    desc.himl = HimlSymbolTypes();
    // The image is found by row number alone, so the list must keep the order of rgttFilter. The
    // loop below appends the rows in that order, and the loop after the dialog reads them back the
    // same way.
    desc.pfnRowImage = [](int32_t row) { return ISymbolTypeImage(FilterTypeAt(row)); };
    desc.stl = HstlNew(cFilterTableEntries);
    if (!desc.stl)
        return 1;
    for (int i = 0; i < cFilterTableEntries; ++i)
        if (!FAppendSzInStl(desc.stl, SzTagTypeName(rgttFilter[i]), FTtInTtm(*pttm, rgttFilter[i]) ? 1 : 0)) {
            FreeHstl(desc.stl);
            return 1;
        }
    int fOk = FTextListEdit(&desc);
    if (fOk) {
        // The mask is built anew from the checked rows and not edited in place. A type that has no
        // row in rgttFilter is thus dropped on OK, unless TtmSyncPlaceholders sets it again.
        Ttm ttm;
        TtmClear(&ttm);
        for (int i = 0; i < cFilterTableEntries && i < desc.stl->count; ++i)
            if (PstleAt(desc.stl, i)->val > 0)
                TtmAdd(&ttm, rgttFilter[i]);
        TtmSyncPlaceholders(&ttm);
        *pttm = ttm;
    }
    FreeHstl(desc.stl);
    return fOk ? 0 : 2;
}

// True means the browse may go on, false only that the user cancelled. With no project, a project
// that cannot be written or no stale files there is nothing to ask, and the answer is true.
bool FSyncPromptBeforeBrowse(int maxStale)
{
    int32_t iproj = iprojCurrent;
    if (iproj < 0 || !FProjWritable(iproj))
        return true;
    int32_t cStale = CFilesNeedingParse(iproj);
    int32_t cFiles = CFilesOfProj(iproj);
    // A negative maxStale asks when more than 5 percent of the files are stale, otherwise maxStale
    // is a plain count. In a project of 200 files, 10 stale ones give 1000 > 1000 and no question,
    // 11 give 1100 > 1000 and ask. The 64-bit products keep a large project from overflowing.
    bool fAsk = maxStale < 0 ? (int64_t)cStale * 100 > (int64_t)cFiles * 5 : cStale > maxStale;
    if (!fAsk || cStale <= 0)
        return true;
    char szName[256];
    GetProjDisplayName(iproj, szName);
    int answer = AlertYesNoCancel("Several files in %s need synchronizing with the Symbol Database.  Synchronize now?",
                                  szName);
    // Answer 2 stops the browse and 3 synchronizes first; any other answer goes on with the index
    // as it stands. The result of the synchronization is not looked at, so the browse follows it
    // either way.
    if (answer == 2)
        return false;
    if (answer == 3)
        FSyncProject(iproj, false, false, false, false, true);
    return true;
}

// Loads the location's document, shows it and selects the symbol's name. Returns 0 when done and 1
// when the document cannot be loaded or shown. Unlike the insert commands, it leaves the document
// open, since a window now shows it.
int TagLocJump(TagLoc* ploc)
{
    ploc->grf &= ~fLocInterruptible;
    if (!FTagLocLoadDoc(ploc) || !ploc->doc)
        return 1;
    ploc->grf |= fLocKeepDoc;
    // Taken from the flags the load has just set and kept until the end, so that the open event
    // fires only for a document this jump opened, and only once its window and selection are in
    // place.
    bool fOpened = (ploc->grf & fLocOpenedDoc) != 0;
    int32_t lnA, ichA, lnB, ichB;
    NameRangeOfSadInfo(&ploc->info, &lnA, &ichA, &lnB, &ichB);
    // The position is pushed here, before the window changes, and again after the arrival. The
    // history so holds both ends of the jump, and the user can go back to where it started.
    HistoryPushCurPos();
    Sw* psw = SwShowDocAtPos(ploc->doc, lnA, ichA);
    if (!psw)
        return 1;
    // The name's range is a range of characters, so the selection is set in character mode
    // whatever mode the user was in. That mode is put back right after, before anything else can
    // run in the wrong one.
    int modeOld = SetSelMode(selmChars);
    SwSetSel(psw, lnA, ichA, lnB, ichB);
    SetSelMode(modeOld);
    SwEnsurePosVisible(psw, lnA, ichA);
    HistoryPushCurPos();
    if (fOpened)
        FireDocumentOpen(ploc->doc);
    return 0;
}

// Inserts the symbol's declaration text at the caret; 0 when done, 1 on failure. The count is
// zeroed before the first test, so a caller that passes pcchOut reads 0 after every failure.
int InsertDeclText(TagLoc* ploc, int* pcchOut)
{
    if (pcchOut)
        *pcchOut = 0;
    unsigned char st[256];
    if (!FGetTagLocDeclText(ploc, st, false, false))
        return 1;
    char sz[256];
    SzFromSt(st, sz);
    const char* pch = sz;
    int ilang = ploc->info.ilang;
    bool fCFamily = ilang == 1 || ilang == 3 || ilang == 14 || ilang == 21;
    // For these languages the leading word is dropped, so the text "operator+(a, b)" is inserted
    // as "+(a, b)". The count handed back is taken from the shortened text, 7 in this example.
    if (fCFamily && strncmp(pch, "operator", 8) == 0)
        pch += 8;
    // Tested after the prefix is gone, so a text that consisted of "operator" alone fails here and
    // does not insert nothing with success.
    if (!*pch)
        return 1;
    if (FInsertTextAtCaret(pch) != 0)
        return 1;
    if (pcchOut)
        *pcchOut = (int)strlen(pch);
    return 0;
}

// ---- Symbol list files ----

const char szSymListDoc[] = "SymList.txt";

namespace {

// The text cut to cch characters (whole UTF-8 characters) and padded with blanks to cch, written
// at pchOut; the end of what was written.
char* PchPadOrCut(const char* sz, int cch, char* pchOut)
{
    // Counts characters while the pointers move by bytes, so columns line up for names beyond
    // ASCII. "né" padded to 5 takes 3 bytes of text and 3 blanks, 6 bytes in all. No terminator is
    // written; the caller goes on from the returned end.
    int c = 0;
    for (const char* pch = sz; *pch && c < cch; ++c) {
        if ((uint8_t)*pch < 0x80) {
            *pchOut++ = *pch++;
            continue;
        }
        int cb = CbUtf8Char(pch);
        memcpy(pchOut, pch, cb);
        pchOut += cb;
        pch += cb;
    }
    // The loop stops at c == cch at the latest, so the count of blanks is zero or more.
    memset(pchOut, ' ', cch - c);
    return pchOut + (cch - c);
}

// The output document, asked about when it holds text; null when cancelled or not made. A new
// one's single empty line goes, so that the list starts on the first line.
Doc* PdocSymList()
{
    Doc* pdoc = PdocGetOutputBuffer(szSymListDoc, false, false);
    if (pdoc && pdoc->cln == 1 && CchLineOfDoc(pdoc, 0) == 0)
        DocClear(pdoc);
    return pdoc;
}

void ShowSymList(Doc* pdoc)
{
    // The text is generated, not the user's work: cleared here, it does not count as an unsaved
    // change.
    DocClearDirty(pdoc);
    SwShowDoc(pdoc, 0);
}

}  // namespace

// Writes one row to szOut, which must hold 512 bytes. Name and file are padded or cut to 50
// characters each, and the line text is added at its own length.
void FormatSymListRow(const char* szName, const char* szFile, const char* szLine, char* szOut)
{
    // 50 characters are at most 200 bytes: two columns, the separators and a line number fit.
    char* pch = PchPadOrCut(szName, 50, szOut);
    memcpy(pch, " : ", 3);
    pch = PchPadOrCut(szFile, 50, pch + 3);
    memcpy(pch, " : ", 3);
    pch += 3;
    // A formatted print per row is most of a long list's time.
    size_t cbLeft = 512 - (pch - szOut) - 1;
    // The line text gets what is left of the 512 bytes less the terminator: 405 bytes after two
    // ASCII columns (106 written), 105 after two columns of four-byte characters (406 written).
    // Anything longer is cut.
    size_t cb = strnlen(szLine, cbLeft);
    memcpy(pch, szLine, cb);
    pch[cb] = 0;
}

// Writes the names, one to a line, into the list document and shows it. Returns 0 when done, 1 on
// a failed append and 2 when the user kept the old list or no document was made. A list that
// failed is not shown.
int WriteSymbolListFile(const char* const* rgszNames, int cNames)
{
    Doc* pdoc = PdocSymList();
    if (!pdoc)
        return 2;
    if (!FDocBeginAppend(pdoc))
        return 1;
    bool fOk = true;
    for (int i = 0; fOk && i < cNames; ++i)
        fOk = FDocAppendLine(pdoc, rgszNames[i]);
    fOk = FDocAppendLine(pdoc, "") && fOk;
    // The call stands before fOk on purpose: it must run even after a failed row, because it ends
    // what FDocBeginAppend began. With the operands swapped, a failure would leave the append
    // open.
    fOk = FDocEndAppend(pdoc) && fOk;
    if (!fOk)
        return 1;
    ShowSymList(pdoc);
    return 0;
}

namespace {

// The whole index of the project, one line per entry.
int DumpProjectIndex(Doc* pdoc, int32_t iproj)
{
    // Returns 0 when every entry was written, 1 on an error and 2 on a cancel. The document stays
    // in its append state throughout; WriteProjectSymbolList begins and ends it.
    ProjRec* pproj = PprojOf(iproj);
    Tix* ptix = pproj ? pproj->ptixSym : nullptr;
    SymRecSource src;
    if (!ptix || !FSymRecSourceOfProj(iproj, &src))
        return 1;
    BeginProgressCancel(0, 0, "Dumping Symbol Data...");
    // Paired with TixEndWalk below. The loop leaves by break and not by return, so that every way
    // out ends both the walk and the progress display.
    TixBeginWalk(ptix);
    TixCursor cur = {0, 0};
    Tira tira;
    int result = 0;
    int c = 0;
    while (FTixNextEntry(ptix, &cur, &tira)) {
        if (++c % 100 == 0 && FCheckCancel(-1)) {
            result = 2;
            break;
        }
        // The name comes length-prefixed and is converted before SymSepToDots turns its level
        // separators into dots.
        unsigned char st[80];
        TiraName(&tira, &src, st);
        char szName[256];
        SzFromSt(st, szName);
        SymSepToDots(szName);
        int tt = TtOfTira(&tira);
        char sz[600];
        // Types in the unqualified mask are set apart by a leading blank and quotes around the
        // name; the rest stand bare.
        if (FTtInTtm(ttmUnqualified, tt))
            snprintf(sz, sizeof sz, " \"%s\"\t\t%s", szName, SzTagTypeName(tt));
        else
            snprintf(sz, sizeof sz, "%s\t\t%s", szName, SzTagTypeName(tt));
        if (!FDocAppendLine(pdoc, sz)) {
            result = 1;
            break;
        }
    }
    // FTixNextEntry gives false at the end of the index and on a read error alike, so the index's
    // error flag has to tell the two apart. After a cancel or a failed append the result already
    // says why the loop ended.
    if (result == 0 && (ptix->grf & fTixError)) {
        LogError("ERROR: TIX: Error while enumerating index.");
        snprintf(ptix->szErr, sizeof ptix->szErr, "%s", "TIX: Error while enumerating index.");
        AlertWarning("%s", "File read error");
        result = 1;
    }
    TixEndWalk(ptix);
    EndProgress();
    return result;
}

// The decimal digits of n (16 bytes).
void SzLineNumber(uint32_t n, char* szOut)
{
    // The digits come out lowest first and are then copied in reverse: 305 is stored as 5, 0, 3
    // and written as "305". The do loop runs once for 0, which gives "0" and not an empty text. A
    // 32-bit number has at most 10 digits, so both buffers suffice.
    char rgch[12];
    int c = 0;
    do {
        rgch[c++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    for (int i = 0; i < c; ++i)
        szOut[i] = rgch[c - 1 - i];
    szOut[c] = 0;
}

// The listed symbols with their files and lines.
int ListProjectSymbols(Doc* pdoc, Cot* pcot, int32_t iproj)
{
    // Returns 0 when done, 1 on an error and 2 on a cancel, like DumpProjectIndex. The rows follow
    // the order of pcot, and the records are read through the project's record source, one for
    // each item.
    SymRecSource src;
    if (!FSymRecSourceOfProj(iproj, &src))
        return 1;
    int c = CCot(pcot);
    BeginProgressCancel(0, c, "Creating Symbol List File...");
    char sz[512];
    // Index order is name order: the files come round again and again, each read once.
    std::unordered_map<int32_t, std::string> files;
    FormatSymListRow("Symbol  ", "File", "Line", sz);
    bool fOk = FDocAppendLine(pdoc, sz) && FDocAppendLine(pdoc, "");
    int result = fOk ? 0 : 1;
    for (int i = 0; result == 0 && i < c; ++i) {
        // A row takes about a microsecond; each poll asks the window server.
        if (i % 1000 == 0 && FCheckCancel(i)) {
            result = 2;
            break;
        }
        SymRec rec;
        if (!src.pfnRead(src.ctx, RnOfCotItem(PcotItemAt(pcot, i)), &rec)) {
            AlertWarning("%s", "File read error");
            result = 1;
            break;
        }
        int tt = TtOfSymRec(&rec);
        // References, placeholders and namespaces are passed over, so the document may hold fewer
        // rows than the list has items. The progress count still runs over all items.
        if (FTtInTtm(ttmRefEntries, tt) || FTtInTtm(ttmPlaceholderOrNamespace, tt))
            continue;
        // The name from the record just read, its parents prepended.
        Sad sad;
        if (!SadFromSymbolRecord(&rec, &src, &sad)) {
            AlertWarning("%s", "File read error");
            result = 1;
            break;
        }
        char szName[256], szLine[16];
        size_t cbName = strnlen(sad.szName, sizeof szName - 1);
        memcpy(szName, sad.szName, cbName);
        szName[cbName] = 0;
        SymSepToDots(szName);
        // Keyed by the file's record number. Only the first symbol of a file asks for its path;
        // the later ones take the stored text.
        auto it = files.find(rec.rnFile);
        if (it == files.end()) {
            char szFile[256];
            GetFileRecRelativePath(iproj, rec.rnFile, szFile);
            it = files.emplace(rec.rnFile, szFile).first;
        }
        // The record counts lines from 0 and the list shows them from 1, so a symbol on the first
        // line is written as 1.
        SzLineNumber((uint32_t)rec.lnFirst + 1, szLine);
        FormatSymListRow(szName, it->second.c_str(), szLine, sz);
        if (!FDocAppendLine(pdoc, sz))
            result = 1;
    }
    if (result == 0 && !FDocAppendLine(pdoc, ""))
        result = 1;
    EndProgress();
    return result;
}

}  // namespace

// With fDump the whole index is written and pcot is not used; otherwise the rows are those of
// pcot. Returns 0 when done, 1 on an error and 2 when cancelled, before or during the writing.
int WriteProjectSymbolList(Cot* pcot, int32_t iproj, bool fDump)
{
    if (!PprojOf(iproj))
        return 1;
    Doc* pdoc = PdocSymList();
    if (!pdoc)
        return 2;
    if (!FDocBeginAppend(pdoc))
        return 1;
    int result = fDump ? DumpProjectIndex(pdoc, iproj) : ListProjectSymbols(pdoc, pcot, iproj);
    // Called whatever the result, since the append must be ended after a failure too. Its own
    // failure counts only when nothing went wrong earlier, so a cancel stays a cancel.
    if (!FDocEndAppend(pdoc) && result == 0)
        result = 1;
    // An incomplete dump is thrown away without asking, cancelled or failed. A symbol list is
    // treated differently: after an error it is left unshown, but after a cancel the rows written
    // so far are shown and the result is still 2.
    if (result != 0 && fDump) {
        FCloseDocNoAsk(pdoc);
        return result;
    }
    if (result == 1 && !fDump)
        return 1;
    ShowSymList(pdoc);
    return result;
}

// ---- The browse dialogs ----

namespace {

// These keys tie the item table in RunBrowseDialog to BrowseProc and ActOnBrowseResult: DlgRun
// returns the key of the button that closed the dialog, and the last of these functions acts on
// it.
constexpr int keyBrJump = 1, keyBrClose = 2, keyBrHelp = 6, keyBrFilter = 10, keyBrList = 11, keyBrInsertName = 12,
              keyBrInsertArgs = 13, keyBrDescription = 14, keyBrInfo = 15, keyBrCount = 16, keyBrListFile = 17,
              keyBrProjTypes = 19, keyBrReferences = 20, keyBrLocalTypes = 21;
constexpr int cchFilterMax = 79;
constexpr uint32_t msDescriptionRefresh = 500;

// A row of the local browser: an entry of the document's symbol list.
struct LocalRow {
    // Points into the document's own symbol list, possibly a nested child list, and i counts
    // within that list. A row is good only while the symbols are not rebuilt, which is why
    // CmdBrowseLocalFileSymbols holds them for as long as it has rows.
    const Tgl* ptgl;
    int i;
    std::string name;
};

struct Browse {
    // Chooses which half of the state is in use; the dialog procedure and the row functions serve
    // both browsers and branch on it.
    bool fProject;
    // Local.
    Doc* pdoc;
    std::vector<LocalRow> all;      // every entry of the mask's types, by name
    std::vector<int> rows;          // the rows shown: indexes into all
    // Project.
    int32_t iproj;
    // Either the same pointer as pcotAll or a list owned by this field alone. SetShownProjectList
    // keeps the two cases apart, so pcot should change only through it or together with pcotAll in
    // FreeProjectLists.
    Cot* pcot;                      // the rows shown: pcotAll or a filtered list of it
    Cot* pcotAll;                   // every entry of the mask's types, null until made
    CotNames* pnamesAll;            // pcotAll's names, null when they could not be read
    bool fFiltered;                 // pcot is a filtered list, not the full one
    // A blank or "^" at the start of the filter text reverses one of these for that text only; the
    // fields themselves stay as they are.
    bool fOptSubstring, fOptPrefix; // the list builder's two options
    // Both.
    Ttm* pttm;
    // The row whose description is on display. ApplyFilter sets it to -2, which matches neither a
    // row nor the -1 of an empty selection and so forces the next refresh to draw.
    int iLastSel;
    uint32_t tickDescription;
    bool fSettingText;              // the program is writing the filter field
    bool fFilterDirty;              // an edit not yet processed
    char szFilter[cchFilterMax + 1];
    char szRegex[256];              // a "?" rebuild's expression, "" none
    int iRowAtEnd;                  // the list's row when the dialog closed
};
// BrowseProc gets no pointer of its own and finds its state here. RunBrowseDialog sets it for the
// length of the run and then restores the former value; while it is null the procedure answers 0
// to every message.
Browse* pbrRunning;

// Adds a list's entries in order, each followed by those of its child list. Children are visited
// even when the parent is hidden or outside the mask, so a member can appear without its class.
// The depth test allows lists at depths 0 to 20 and ends the recursion there.
void CollectLocal(const Tgl* ptgl, const Ttm& ttm, int depth, std::vector<LocalRow>* prows)
{
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (FTtInTtm(ttm, pe->tt) && !(pe->flags & fTgleHidden)) {
            Sad sad;
            SetSadFromTgle(ptgl, i, &sad);
            char sz[256];
            snprintf(sz, sizeof sz, "%s", sad.szName);
            SymSepToDots(sz);
            prows->push_back({ptgl, i, sz});
        }
        if (depth < 20 && FTglChild(pe->child))
            CollectLocal(pe->child, ttm, depth + 1, prows);
    }
}

bool FContainsNoCase(const std::string& s, const char* szNeedle)
{
    return !*szNeedle || PchFindSzNoCase(szNeedle, s.c_str()) != nullptr;
}

// The local list for the mask and the expression ("" none); false for a bad expression (shown).
bool FBuildLocalList(Browse* pbr)
{
    pbr->all.clear();
    pbr->rows.clear();
    // A document without symbols is not an error: the list is simply empty.
    if (!pbr->pdoc || !pbr->pdoc->tgl)
        return true;
    std::vector<LocalRow> rows;
    CollectLocal(pbr->pdoc->tgl, *pbr->pttm, 0, &rows);
    if (pbr->szRegex[0]) {
        REX* prex = nullptr;
        if (FNewRex(rexPcre, pbr->szRegex, true, !FNameWantsCase(pbr->szRegex), false, &prex) != 1 || !prex) {
            ErcAlertPending();
            return false;
        }
        std::vector<LocalRow> kept;
        for (LocalRow& r : rows) {
            // One compiled expression serves all the names, so its position goes back to 0 before
            // each match. A position left over from the name before could make the search start
            // past the text wanted.
            SetRexIch(prex, 0);
            if (FMatchRex(prex, r.name.c_str(), (int)r.name.size()))
                kept.push_back(std::move(r));
        }
        delete prex;
        rows.swap(kept);
    }
    // Stable, so entries with equal names keep the order in which CollectLocal met them.
    std::stable_sort(rows.begin(), rows.end(), [](const LocalRow& a, const LocalRow& b) {
        return CompareNameSz(a.name.c_str(), b.name.c_str()) < 0;
    });
    // The rows shown are indexes into all and were emptied above, so RefilterLocal must run before
    // anything is displayed. After a bad expression both lists stay empty.
    pbr->all = std::move(rows);
    return true;
}

// The rows holding the filter text; the best row (the first beginning with it, else the first).
int RefilterLocal(Browse* pbr)
{
    // The result is a position in rows, not in all. With the names aFoo, foo and Foobar and the
    // filter "foo", all three are shown and the result is 1. An empty filter shows everything and
    // gives 0, no match gives -1.
    pbr->rows.clear();
    int iBest = -1;
    size_t cch = strlen(pbr->szFilter);
    for (int i = 0; i < (int)pbr->all.size(); ++i) {
        const std::string& name = pbr->all[i].name;
        if (!FContainsNoCase(name, pbr->szFilter))
            continue;
        // The name is known to contain the filter text, so it has at least cch characters to
        // compare.
        if (iBest < 0 && cch && FEqualRgchNoCase(name.c_str(), pbr->szFilter, (int)cch))
            iBest = (int)pbr->rows.size();
        pbr->rows.push_back(i);
    }
    if (iBest < 0 && !pbr->rows.empty())
        iBest = 0;
    return iBest;
}

// The project rows: the position of the first item whose name begins with the text, for a list
// in index order (found through the index, then among the items by position code). A text that
// begins no name gives the row where it would stand, as type-ahead does.
int IProjRowBeginning(Browse* pbr, const char* szText)
{
    // Answers -1 only for an empty list, and 0 when the text is empty or the index cannot be
    // searched. It relies on pcot being in index order, which the full list is.
    int c = CCot(pbr->pcot);
    if (!c)
        return -1;
    if (!*szText)
        return 0;
    ProjRec* pproj = PprojOf(pbr->iproj);
    SymRecSource src;
    if (!pproj || !pproj->ptixSym || !FSymRecSourceOfProj(pbr->iproj, &src))
        return 0;
    int iBlock = 0, iPos = 0;
    TixFindByName(pproj->ptixSym, &src, szText, false, &iBlock, &iPos);
    if (iPos < 0)
        return 0;
    uint32_t code = TixPositionCode(iBlock, iPos);
    int lo = 0, hi = c;
    // Finds the first item at or after the code. With items at positions 10, 20 and 30, a code at
    // 20 gives row 1 and one at 25, an entry outside the mask for instance, gives row 2. One at 40
    // runs off the end and is brought back to the last row.
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (ComparePositionCodes(PcotItemAt(pbr->pcot, mid)->code, code) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < c ? lo : c - 1;
}

// Regular-expression text standing for a literal.
std::string RexEscaped(const char* sz)
{
    // A backslash goes before each character that means something in an expression, so "a.b("
    // becomes "a\.b\(" and matches only itself.
    std::string s;
    for (const char* pch = sz; *pch; ++pch) {
        if (strchr("\\^$.|?*+()[]{}", *pch))
            s += '\\';
        s += *pch;
    }
    return s;
}

// Takes over pcot and frees the list shown before, unless that is the full list, which stays for
// later use. Do not pass the filtered list already on show: it would be freed and then kept.
void SetShownProjectList(Browse* pbr, Cot* pcot)
{
    if (pbr->pcot != pbr->pcotAll)
        FreeCot(pbr->pcot);
    pbr->pcot = pcot;
    pbr->fFiltered = pcot != pbr->pcotAll;
}

// Both lists dropped (the mask changed, or the dialog is done).
void FreeProjectLists(Browse* pbr)
{
    // Must come first, while pcotAll is still set: the comparison in there is what keeps a full
    // list that is also the one shown from being freed twice.
    SetShownProjectList(pbr, nullptr);
    FreeCot(pbr->pcotAll);
    FreeCotNames(pbr->pnamesAll);
    pbr->pcot = pbr->pcotAll = nullptr;
    pbr->pnamesAll = nullptr;
    pbr->fFiltered = false;
}

// Makes the full list on first use and shows it. The list and its names stay until
// FreeProjectLists drops them after a change of mask. On failure the rows shown stay as they were.
bool FFullProjectList(Browse* pbr)
{
    if (!pbr->pcotAll) {
        ProjRec* pproj = PprojOf(pbr->iproj);
        if (!pproj || !pproj->ptixSym)
            return false;
        Cot* pcot = PcotNewCopyOfTix(pproj->ptixSym, pbr->pttm);
        if (!pcot)
            return false;
        // With pcotAll still null, whatever list is on show is freed here. Done after the
        // assignment below, nothing would tell that list from a shared one at this point.
        SetShownProjectList(pbr, nullptr);
        pbr->pcotAll = pcot;
        // Read once here, the names let every later pattern filter the list in memory; without
        // them (memory short, a record unreadable) each pattern walks the index.
        pbr->pnamesAll = PcotNamesNew(pcot, pbr->iproj);
        // The names only save time, so going without them is no failure. The pending low-memory
        // error is cleared so that it does not turn up at some later, unrelated alert.
        if (!pbr->pnamesAll)
            ErcClearLowMemory();
    }
    SetShownProjectList(pbr, pbr->pcotAll);
    return true;
}

bool FRebuildProjectList(Browse* pbr, const char* szPattern)
{
    if (FBlankSz(szPattern))
        return FFullProjectList(pbr);
    // The names belong to pcotAll item by item, so each pattern filters the full list and not the
    // one on show. The new list is made before the old one goes: a bad pattern or a cancel leaves
    // the current rows in place.
    Cot* pcot = pbr->pnamesAll ? PcotFilterByNames(pbr->pcotAll, pbr->pnamesAll, szPattern, false)
                               : PcotBuildWithRexFilter(pbr->pttm, pbr->iproj, szPattern, false);
    if (!pcot)
        return false;
    SetShownProjectList(pbr, pcot);
    return true;
}

int CBrowseRows(const Browse* pbr) { return pbr->fProject ? CCot(pbr->pcot) : (int)pbr->rows.size(); }

// szOut needs 256 bytes and is ended on every path; a row out of range gives "", which callers
// test for. A local row goes through two lists, from rows to all.
void BrowseRowName(Browse* pbr, int row, char* szOut)
{
    szOut[0] = 0;
    if (row < 0 || row >= CBrowseRows(pbr))
        return;
    if (pbr->fProject) {
        CotItemName(pbr->pcot, row, pbr->iproj, szOut);
        SymSepToDots(szOut);
    } else {
        snprintf(szOut, 256, "%s", pbr->all[pbr->rows[row]].name.c_str());
    }
}

// The row's symbol-type icon; -1 none.
int BrowseRowIcon(Browse* pbr, int row)
{
    if (row < 0 || row >= CBrowseRows(pbr))
        return -1;
    if (!pbr->fProject)
        return ISymbolTypeImage(PtgleAt(pbr->all[pbr->rows[row]].ptgl, pbr->all[pbr->rows[row]].i)->tt);
    Tira tira;
    return CotItemEntry(pbr->pcot, row, &tira) ? ISymbolTypeImage(TtOfTira(&tira)) : -1;
}

// The location is cleared before the row is tested, so a caller that ignores a false result still
// holds an empty one. After true, a caller that does not jump ends with TagLocCloseDocIfIdle,
// since the location may have brought in a document.
bool FBrowseRowLoc(Browse* pbr, int row, TagLoc* ploc)
{
    ClearTagLoc(ploc);
    if (row < 0 || row >= CBrowseRows(pbr))
        return false;
    if (pbr->fProject)
        return CotItemLocation(pbr->pcot, row, pbr->iproj, ploc);
    const LocalRow& r = pbr->all[pbr->rows[row]];
    return TagLocFromTgle(ploc, r.ptgl, r.i) != 0;
}

// The visible item window spans at most this many rows: they show full descriptions.
constexpr int cDescribedRowsMax = 8;

// A description means a location to read for every row drawn, so the fuller text is kept for short
// lists: a window of 8 rows shows descriptions, one of 9 plain names. Without a visible range the
// count of all rows decides.
bool FDescribeRows(DlgRunState* prs)
{
    HWND hwndList = HwndDlgItem(prs, keyBrList);
    int first = 0, end = -1;
    if (hwndList)
        LbGetVisibleRange(hwndList, &first, &end);
    if (end < 0)
        end = CBrowseRows(pbrRunning);
    return end - first <= cDescribedRowsMax;
}

// Writing the field can bring a change notice back to BrowseProc. The flag tells it that nobody
// typed; otherwise picking a row would filter the list down to that row.
void SetFilterText(DlgRunState* prs, Browse* pbr, const char* sz)
{
    pbr->fSettingText = true;
    DlgSetItemText(prs, keyBrFilter, sz);
    pbr->fSettingText = false;
}

void UpdateCount(DlgRunState* prs, Browse* pbr) { DlgSetItemTextF(prs, keyBrCount, "%d", CBrowseRows(pbr)); }

// These buttons go by the filter text and not by the selected row, because Insert Name and the
// fallback lookup use that text.
void EnableButtons(DlgRunState* prs, Browse* pbr)
{
    bool fText = pbr->szFilter[0] != 0;
    for (int key : {keyBrJump, keyBrInsertName, keyBrInsertArgs})
        DlgEnableItem(prs, key, fText);
}

void RefreshDescription(DlgRunState* prs, Browse* pbr)
{
    int row = (int)DlgGetItemValue(prs, keyBrList);
    // Stamped before the test for an unchanged row, so that the idle handler waits a full interval
    // again even when there is nothing to draw.
    pbr->tickDescription = ::GetTickCount();
    if (row == pbr->iLastSel)
        return;
    pbr->iLastSel = row;
    char sz[600] = "";
    if (pbr->fProject) {
        TagLoc loc;
        if (FBrowseRowLoc(pbr, row, &loc)) {
            char szDesc[256], szDecl[256];
            SymbolInfoLines(&loc, szDesc, szDecl);
            snprintf(sz, sizeof sz, "%s\n%s", szDesc, szDecl);
            // Describing the symbol may have loaded its file. It is let go here, or moving through
            // the list would pile up open documents.
            TagLocCloseDocIfIdle(&loc);
        }
    } else if (row >= 0 && row < (int)pbr->rows.size()) {
        const LocalRow& r = pbr->all[pbr->rows[row]];
        const Tgle* pe = PtgleAt(r.ptgl, r.i);
        char szLine[256];
        DocFetchLineSz(pbr->pdoc, pe->lnName, szLine);
        CollapseBlanks(szLine);
        snprintf(sz, sizeof sz, "%.255s (%d lines)", szLine, std::max(pe->cln, 1));
    }
    DlgSetItemText(prs, keyBrDescription, sz);
}

// The list after the filter text changed.
void ApplyFilter(DlgRunState* prs, Browse* pbr)
{
    // Cleared before the work begins, so the idle handler does not run the same edit a second
    // time.
    pbr->fFilterDirty = false;
    char sz[256];
    DlgGetItemText(prs, keyBrFilter, sz);
    if (sz[0] == '?') {
        // "?" and an expression: the list is rebuilt with it; the field is emptied.
        snprintf(pbr->szRegex, sizeof pbr->szRegex, "%s", sz + 1);
        pbr->szFilter[0] = 0;
        SetFilterText(prs, pbr, "");
        // If the expression fails, the project browser keeps the rows it had, while the local one
        // ends up empty, its lists having been cleared first. The refill below is right for both,
        // as it goes by the count of rows.
        bool fOk = pbr->fProject ? FRebuildProjectList(pbr, pbr->szRegex) : FBuildLocalList(pbr);
        if (fOk && !pbr->fProject)
            RefilterLocal(pbr);
        pbr->iLastSel = -2;
        DlgRefillList(prs, keyBrList, CBrowseRows(pbr) ? 0 : -1);
        UpdateCount(prs, pbr);
        EnableButtons(prs, pbr);
        return;
    }
    snprintf(pbr->szFilter, sizeof pbr->szFilter, "%s", sz);
    int row = -1;
    if (!pbr->fProject) {
        row = RefilterLocal(pbr);
    } else {
        const char* pchText = sz;
        bool fSubstring = pbr->fOptSubstring, fPrefix = pbr->fOptPrefix;
        // The prefix counts only when text follows it, so a single " " or "^" is taken as plain
        // text. With both options off, " foo" filters by "(?i)foo" anywhere in the name, "^foo" by
        // "^foo" at its start with case respected, and "foo" shows the full list and moves to the
        // nearest name.
        if (strlen(sz) > 1 && (sz[0] == ' ' || sz[0] == '^')) {
            if (sz[0] == ' ')
                fSubstring = !fSubstring;
            else
                fPrefix = !fPrefix;
            ++pchText;
        }
        if ((fSubstring || fPrefix) && *pchText) {
            std::string pattern = fPrefix ? "^" + RexEscaped(pchText) : "(?i)" + RexEscaped(pchText);
            // When no list could be made, row stays -1 and nothing is selected. Otherwise the
            // selection goes to the closest answer, which need not be the first row.
            if (FRebuildProjectList(pbr, pattern.c_str()))
                row = CotFindBest(pbr->pcot, pchText);
        } else if (FFullProjectList(pbr)) {
            row = IProjRowBeginning(pbr, pchText);
        }
    }
    // The same row number may now stand for another symbol, so the next refresh must not take it
    // as unchanged.
    pbr->iLastSel = -2;
    DlgRefillList(prs, keyBrList, row);
    UpdateCount(prs, pbr);
    EnableButtons(prs, pbr);
}

// Serves both browsers through pbrRunning. The list holds no text of its own: it asks for the
// count, text and icon of its rows by message, so after any change to the rows the list has to be
// refilled.
int32_t BrowseProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    Browse* pbr = pbrRunning;
    if (!pbr)
        return 0;
    switch (msg) {
    case dlgmInit:
        if (HWND hwndList = HwndDlgItem(prs, keyBrList))
            LbSetImageList(hwndList, HimlSymbolTypes());
        // The starting text goes into the field first because ApplyFilter reads the field, not
        // szFilter.
        SetFilterText(prs, pbr, pbr->szFilter);
        ApplyFilter(prs, pbr);
        RefreshDescription(prs, pbr);
        return 0;
    case dlgmClose:
        // The last moment the list can be asked. ActOnBrowseResult runs after the dialog has gone
        // and works from this saved row.
        pbr->iRowAtEnd = (int)DlgGetItemValue(prs, keyBrList);
        return 0;
    case dlgmRowCount:
        return key == keyBrList ? CBrowseRows(pbr) : 0;
    case dlgmRowText: {
        unsigned char* st = (unsigned char*)p1;
        char sz[256];
        TagLoc loc;
        if (pbr->fProject && FDescribeRows(prs) && FBrowseRowLoc(pbr, (int)p2, &loc)) {
            GetTagLocDescription(&loc, sz, true);
            TagLocCloseDocIfIdle(&loc);
        } else
            BrowseRowName(pbr, (int)p2, sz);
        // The reply is length-prefixed with a single length byte, hence at most 255 bytes, cut
        // between whole UTF-8 characters so that the last one is not split.
        int cch = CchUtf8Fit(sz, (int)strlen(sz), 255);
        st[0] = (unsigned char)cch;
        memcpy(st + 1, sz, cch);
        return 1;
    }
    case dlgmRowIcon:
        return key == keyBrList ? BrowseRowIcon(pbr, (int)p2) : -1;
    case dlgmIdle:
        // A pending edit comes first; the description is looked at only every 500 milliseconds, so
        // scrolling does not read a symbol at each step. The unsigned difference stays right when
        // the tick count wraps to 0.
        if (pbr->fFilterDirty)
            ApplyFilter(prs, pbr);
        else if (::GetTickCount() - pbr->tickDescription >= msDescriptionRefresh)
            RefreshDescription(prs, pbr);
        return 0;
    case dlgmCommand:
        switch (key) {
        case keyBrFilter:
            if (!pbr->fSettingText) {
                pbr->fFilterDirty = true;
                ApplyFilter(prs, pbr);
            }
            return 0;
        case keyBrList: {
            char sz[256];
            BrowseRowName(pbr, (int)DlgGetItemValue(prs, keyBrList), sz);
            // The picked name goes into the field without filtering, so the list keeps its rows
            // and the buttons act on that name.
            if (sz[0]) {
                snprintf(pbr->szFilter, sizeof pbr->szFilter, "%s", sz);
                SetFilterText(prs, pbr, pbr->szFilter);
                EnableButtons(prs, pbr);
            }
            return 0;
        }
        case keyBrInfo: {
            TagLoc loc;
            if (FBrowseRowLoc(pbr, (int)DlgGetItemValue(prs, keyBrList), &loc)) {
                int k = ShowSymbolInfo(&loc, true, iprojCurrent >= 0);
                // The choice is passed on as a press of this dialog's own button, so the dialog
                // closes and acts just as if the user had pressed it.
                if (k == keyInfoJump)
                    DlgPressItem(prs, keyBrJump);
                else if (k == keyInfoReferences)
                    DlgPressItem(prs, keyBrReferences);
            }
            return 0;
        }
        case keyBrLocalTypes:
        case keyBrProjTypes:
            if (TtmFilterDlg(pbr->pttm) == 0) {
                // The project lists are only dropped, and ApplyFilter makes what it needs under
                // the new mask. The local list is rebuilt at once, with the last "?" expression
                // still in force.
                if (pbr->fProject) {
                    FreeProjectLists(pbr);
                } else {
                    FBuildLocalList(pbr);
                }
                ApplyFilter(prs, pbr);
            }
            return 0;
        }
        return 0;
    }
    return 0;
}

int RunBrowseDialog(Browse* pbr)
{
    const bool fp = pbr->fProject;
    const int xb = fp ? 76 : 56, cxList = fp ? 71 : 51;
    const int cyList = fp ? 15 : 16;
    // The list starts at row 3, so the description comes right below it: row 18 in the project
    // browser, 19 in the local one.
    const int yDesc = 3 + cyList;
    const DlgItem rgit[] = {
        {0, 2, 1, 10, fp ? "Symbol:" : "S&ymbol:", ditLabel, 0, 0, 0, 0},
        {0, 30, 1, 8, nullptr, ditValueText, difRight, keyBrCount, 0, 0},
        {0, 39, 1, 12, fp ? "symbols" : "Symbols:", ditLabel, 0, 0, 0, 0},
        {1, 2, 1, cxList, nullptr, ditEdit, 0, keyBrFilter, 0, cchFilterMax + 1},
        {3, 2, cyList, cxList, "Symbol List", ditList, difCentre, keyBrList, 0, 0},
        {yDesc, 2, 2, cxList, nullptr, ditValueText, 0, keyBrDescription, 0, 0},
        {1, xb, 1, 16, "Jump", ditButton, difDefault | difEnds, keyBrJump, 0, 0},
        {3, xb, 1, 16, "Info...", ditButton, 0, keyBrInfo, 0, 0},
        {5, xb, 1, 16, "&References", ditButton, difEnds, keyBrReferences, 0, 0},
        {7, xb, 1, 16, "Insert w/Args", ditButton, difEnds, keyBrInsertArgs, 0, 0},
        {9, xb, 1, 16, "Insert Name", ditButton, difEnds, keyBrInsertName, 0, 0},
        {11, xb, 1, 16, "List", ditButton, difEnds, keyBrListFile, 0, 0},
        {13, xb, 1, 16, "Symbol Types...", ditButton, 0, fp ? keyBrProjTypes : keyBrLocalTypes, 0, 0},
        {16, xb, 1, 16, "Close", ditButton, difEnds, keyBrClose, 0, 0},
        {18, xb, 1, 16, "Help", ditButton, 0, keyBrHelp, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    const DlgTable dt = {0, 0, fp ? 23 : 22, fp ? 95 : 75, fp ? "Browse Project Symbols" : "Browse Local Symbols",
                         BrowseProc, dlgfRowFirst, fp ? 341 : 340, rgit};
    intptr_t values[8] = {};
    // Saved and not just set to null afterwards, so that a browse started while another runs gives
    // the outer one its state back.
    Browse* pbrSaved = pbrRunning;
    pbrRunning = pbr;
    int key = DlgRun(&dt, 0, values);
    pbrRunning = pbrSaved;
    return key;
}

// What the browse dialog's closing button asks for, on the row it ended on.
int ActOnBrowseResult(Browse* pbr, int key, int row)
{
    // Runs once the dialog has closed but before its lists are freed, as the rows are still
    // needed. Returns 0 when done, 1 on failure, and 2 when nothing was found or the key is none
    // of these.
    switch (key) {
    case keyBrJump:
    case keyBrInsertArgs: {
        TagLoc loc;
        // The row comes first, as it names one exact symbol. Only without a usable row, such as -1
        // in an empty list, is the typed text looked up by name.
        if (!FBrowseRowLoc(pbr, row, &loc) && !FLookupSymbolName(pbr->szFilter, &loc, grfLookupSymbols))
            return 2;
        if (key == keyBrJump)
            return TagLocJump(&loc);
        int r = InsertDeclText(&loc, nullptr);
        TagLocCloseDocIfIdle(&loc);
        return r;
    }
    case keyBrInsertName:
        return FInsertTextAtCaret(pbr->szFilter) == 0 ? 0 : 1;
    case keyBrReferences:
        return LookupReferencesOfName(pbr->szFilter);
    case keyBrListFile:
        // With Ctrl held down, the List button writes the whole index instead of the rows on show.
        if (pbr->fProject)
            return WriteProjectSymbolList(pbr->pcot, pbr->iproj, (::GetKeyState(VK_CONTROL) & 0x8000) != 0);
        {
            // All names are collected before a pointer is taken: a vector that grows moves its
            // strings, and pointers taken in the same loop could be left dangling.
            std::vector<std::string> names;
            for (int i = 0; i < (int)pbr->rows.size(); ++i)
                names.push_back(pbr->all[pbr->rows[i]].name);
            std::vector<const char*> rgsz;
            for (const std::string& s : names)
                rgsz.push_back(s.c_str());
            return WriteSymbolListFile(rgsz.data(), (int)rgsz.size());
        }
    }
    return 2;
}

}  // namespace

// Brings the document's symbols up to date, then browses them. Returns 2 when the dialog is just
// closed, 1 when the file has no symbols to offer, otherwise the result of the chosen action.
int CmdBrowseLocalFileSymbols()
{
    Sw* psw = PswCurrent();
    Doc* pdoc = psw ? psw->pdoc : nullptr;
    if (!pdoc)
        return 1;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    if (!FDocParsable(pdoc)) {
        if (FErcPending())
            ErcAlertPending();
        else
            AlertWarning("Unable to parse symbols from %s", szPath);
        return 1;
    }
    if (!FUpdateDocSymbols(pdoc, false) || !pdoc->tgl) {
        AlertWarning("Unable to parse symbols from %s", szPath);
        return 1;
    }
    Browse br = {};
    br.fProject = false;
    br.pdoc = pdoc;
    br.iproj = -1;
    br.pttm = &symbolFilter.ttmFirst;
    br.iLastSel = -2;
    char szName[80];
    GetCurSymbolName(szName, true);
    snprintf(br.szFilter, sizeof br.szFilter, "%s", szName);
    // Raised before the first row is collected and lowered only after the action is done, because
    // the rows point into the document's symbol list all that time. A return added in between
    // would have to lower it.
    pdoc->symbolHolds++;
    FBuildLocalList(&br);
    br.iRowAtEnd = -1;
    int key = RunBrowseDialog(&br);
    int result = key == keyBrClose ? 2 : ActOnBrowseResult(&br, key, br.iRowAtEnd);
    pdoc->symbolHolds--;
    return result;
}

// Browses the current project, starting at szFilter, which may be null and is cut to 79
// characters. Returns 2 when cancelled or just closed, 1 without a project or a list, otherwise
// the result of the action.
int BrowseProjectSymbols(const char* szFilter)
{
    int32_t iproj = iprojCurrent;
    if (!PprojOf(iproj))
        return 1;
    if (!FSyncPromptBeforeBrowse(-1))
        return 2;
    Browse br = {};
    br.fProject = true;
    br.iproj = iproj;
    // Directives, packages, namespaces and code blocks are never listed.
    for (int tt : {ttDirective, ttPackage, ttNamespace, ttCodeBlock})
        TtmRemove(&symbolFilter.ttmSecond, tt);
    br.pttm = &symbolFilter.ttmSecond;
    br.iLastSel = -2;
    br.iRowAtEnd = -1;
    snprintf(br.szFilter, sizeof br.szFilter, "%s", szFilter ? szFilter : "");
    if (!FFullProjectList(&br)) {
        ErcAlertPending();
        return 1;
    }
    // Spans the dialog and the action after it, since the items of the list point into this
    // project's index and are read through its records.
    ProjLock(iproj);
    int key = RunBrowseDialog(&br);
    int result = key == keyBrClose ? 2 : ActOnBrowseResult(&br, key, br.iRowAtEnd);
    ProjUnlock(iproj);
    FreeProjectLists(&br);
    return result;
}

int CmdBrowseProjectSymbols()
{
    char szName[256] = "";
    GetCurQualifiedSymbolName(szName, true, true);
    return BrowseProjectSymbols(szName);
}

int CmdSymbolInfo()
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    TagRef ref;
    ClearTagRef(&ref);
    if (!FTagRefFromSw(&ref, psw, true, true) || !ref.szName[0])
        return 1;
    // The command is asked about whatever stands at the caret, so no symbol type is ruled out or
    // left unpreferred.
    TtmSetAllBits(&ref.ttmAccept);
    TtmSetAllBits(&ref.ttmPrefer);
    TagLoc loc;
    ClearTagLoc(&loc);
    if (!FTagRefLookupOne(&ref, 0xB, &loc)) {
        // A lookup the user broke off is not reported as a symbol not found.
        if (loc.grf & fLocCancelled)
            return 2;
        ReportSymbolNotFound(&ref);
        return 1;
    }
    if (loc.grf & 0x4)
        return 0;
    int key = ShowSymbolInfo(&loc, false, iprojCurrent >= 0);
    if (key == keyInfoJump)
        return TagLocJump(&loc);
    if (key == keyInfoReferences) {
        char szName[256];
        GetSadLastLevel(&loc.info.sad, szName);
        return LookupReferencesOfName(szName);
    }
    return 0;
}

// ---- The Call Tree ----

bool FBuildCallTree(const char* szName, int levels, bool fExpandDuplicates, Srl** ppsrlOut)
{
    *ppsrlOut = nullptr;
    // The output was set to null first, so a failed lookup leaves the caller nothing to free. On
    // success the list belongs to the caller, as CmdCallTree shows.
    TagLoc loc;
    if (!FLookupSymbolName(szName, &loc, 0x201))
        return false;
    RelationOptions opts;
    GetActiveRelationOptions(&opts);
    SrlBuild b;
    // At least one level is built, so 0 typed in the dialog acts like 1.
    SrlBuildInit(&b, &loc.info, 1, std::max(levels, 1));
    b.fExpandDuplicates = fExpandDuplicates;
    b.grfLookup = grfLookupSymbols;
    ViewRelationRulesInit(&b.rules);
    b.rules.forFunctions = 1;
    b.ttmShow = opts.ttmShow;
    // A call tree consists of functions, so both function types are added even when the relation
    // options hide them. The copy in b is changed, not the options.
    TtmAdd(&b.ttmShow, ttFunction);
    TtmAdd(&b.ttmShow, ttMemberFunction);
    b.filter = opts.filter;
    b.stlExclude = opts.stlExclude;
    b.fExcludeMacros = opts.fExcludeMacros;
    b.sortMode = opts.sortMode;
    b.sortWindow = opts.sortWindow;
    TagLocCloseDocIfIdle(&loc);
    return FBuildRelation(&b, ppsrlOut);
}

namespace {

constexpr int keyCtName = 10, keyCtLevels = 11, keyCtDuplicates = 12;

}  // namespace

int CmdCallTree()
{
    char szName[256] = "";
    GetCurQualifiedSymbolName(szName, false, true);
    const DlgItem rgit[] = {
        {1, 2, 1, 22, "Routine or Class name:", ditLabel, 0, 0, 0, 0},
        {1, 24, 1, 31, nullptr, ditEdit, 0, keyCtName, 0, 256},
        {3, 2, 1, 22, "Levels:", ditLabel, 0, 0, 0, 0},
        {3, 24, 1, 8, nullptr, ditEdit, difUnsigned, keyCtLevels, 0, 10000},
        {5, 2, 1, 30, "Expand duplicate branches", ditCheck, 0, keyCtDuplicates, 0, 0},
        {6, 28, 1, 12, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
        {6, 42, 1, 12, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    const DlgTable dt = {0, 0, 8, 57, "Call Tree", nullptr, dlgfRowFirst, 400, rgit};
    // One value for each item that holds one, in table order: name, levels (3 to start with) and
    // the duplicates box. The name is passed as a buffer, which the dialog fills on OK, so szName
    // holds the edited text afterwards.
    intptr_t values[3] = {(intptr_t)szName, 3, 0};
    if (DlgRun(&dt, 0, values) != dlgKeyOk)
        return 2;
    Srl* psrl = nullptr;
    if (!FBuildCallTree(szName, (int)values[1], values[2] != 0, &psrl))
        return 2;
    // The relation window shows the tree; without one the list has nowhere to go.
    RelationWindow* prw = PrelpalActive();
    // The list passes to the window only when FRelationWindowTakeList accepts it. In the other
    // cases it is still owned here and has to be freed.
    if (!prw || !FRelationWindowTakeList(prw, psrl))
        FreeSrl(psrl);
    return 0;
}

// Both import commands share one handler, which gets the command number to tell them apart. A
// number not listed here goes to CmdNotAvailable.
int SymbolCmd(int icmd)
{
    switch (icmd) {
    case cmdSymbolInfo: return CmdSymbolInfo();
    case cmdBrowseLocalSymbols: return CmdBrowseLocalFileSymbols();
    case cmdCallTree: return CmdCallTree();
    case cmdBrowseProjectSymbols: return CmdBrowseProjectSymbols();
    case cmdImportExternalSymbols:
    case cmdImportExternalSymbolsForProject: return ImportExternalSymbolsCmd(icmd);
    }
    return CmdNotAvailable(icmd);
}
