// dta.cpp: the document-type table, its defaults, file lookups, aliases and the "FileTypes"
// configuration section.
#include "shell/dta.h"
#include "search/cmdsmw.h"
#include "search/wordidx.h"
#include "display/stylesheet.h"
#include "display/stymain.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "shell/config.h"
#include "shell/confattr.h"
#include "shell/confxml.h"
#include "shell/hubinit.h"
#include "symbols/cmdtag.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include "toolbox/filedb.h"
#include "project/projfile.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// One row of the table. Its position in the vector is the type number documents hold, so
// inserting, deleting or moving rows renumbers those behind it. opts.ilang is only the current
// result of looking up langName: to change a type's language, langName must be changed or cleared
// too, or the next DocTypesChanged puts the old language back.
struct DocTypeEntry {
    DocTypeOptions opts;
    DocTypeFonts   fonts;
    std::string    name, filter, pattern;
    std::string    langName;   // the language is kept by name and resolved on every change
};

std::vector<DocTypeEntry> rgEntry;
std::vector<int> rgOrder;          // indices sorted by name
// Goes up with every DocTypesChanged, so a caller can compare it with a remembered count to learn
// that its copies are stale.
int cChange = 0;
std::string strLastPath;           // LangIdOfFile's cache
int ilangLastPath = 0;
bool fLastPathValid = false;
int idoctypeMacroCache = -2;       // -2 not known
int idoctypeCurrent = 0;
// In force until the first SetCurrentDocType. Its margin of 60 differs from the 120 of the
// built-in rows.
DocTypeOptions optsCurrent = [] {
    DocTypeOptions o{};
    o.EnterKeyIsEOL = 1;
    o.TabWidth = 4;
    o.MarginWidth = 60;
    o.IndentWidth = 4;
    return o;
}();

struct Alias {
    std::string name, alias;
};
// In file order. Duplicates are kept, and the lookup takes the first.
std::vector<Alias> rgAlias;

// The values every row of the built-in table shares.
DocTypeOptions CommonOptions()
{
    DocTypeOptions o{};
    o.EnterKeyIsEOL = 1;
    o.EmulateScreenFontsForPrinting = 1;
    o.AllowAutocomplete = 1;
    o.AllowSnippets = 1;
    o.IndentOpenBrace = 1;
    o.IndentCloseBrace = 1;
    o.AutoIndentMode = 1;
    o.TabWidth = 4;
    o.MarginWidth = 120;
    o.IndentWidth = 4;
    o.LineUpWhiteSpace = 1;
    o.UseSymbolPane = 1;
    o.UseOverview = 1;
    return o;
}

// Stands in wherever no row or no options are given: the shared values, but with neither symbol
// pane nor overview.
DocTypeOptions DefaultRowOptions()
{
    DocTypeOptions o = CommonOptions();
    o.UseSymbolPane = 0;
    o.UseOverview = 0;
    return o;
}

// Copies at most cchDocTypeText bytes; null gives an empty string. When the text is too long, the
// cut moves back while the first byte left out is a UTF-8 continuation byte. If a two-byte
// character straddles the limit, its second byte is the first one left out, so the cut steps back
// by one and the whole character goes.
std::string CutText(const char* sz)
{
    if (!sz)
        return std::string();
    size_t cch = strnlen(sz, cchDocTypeText + 1);
    if (cch > (size_t)cchDocTypeText) {
        cch = cchDocTypeText;
        while (cch > 0 && ((unsigned char)sz[cch] & 0xC0) == 0x80)   // not inside a character
            --cch;
    }
    return std::string(sz, cch);
}

// The caller's buffer must hold cchDocTypeText + 1 bytes. This cut does not look at character
// borders; it relies on the stored texts having gone through CutText.
void CopyText(const std::string& str, char* szOut)
{
    if (!szOut)
        return;
    size_t cch = std::min(str.size(), (size_t)cchDocTypeText);
    memcpy(szOut, str.data(), cch);
    szOut[cch] = 0;
}

// The default font, made again by every defaults pass (making it creates a font).
DocTypeFonts fontsDefault;
bool fFontsDefaultMade = false;

// The result refers to the one static copy, so a caller that wants to alter the fonts copies them
// first. Clearing fFontsDefaultMade makes the next call create them again.
const DocTypeFonts& DefaultFonts()
{
    if (!fFontsDefaultMade) {
        MakeDefaultFont(&fontsDefault, nullptr, 0);
        fFontsDefaultMade = true;
    }
    return fontsDefault;
}

// The name of the language in a slot, "" for an empty slot.
std::string LangNameInSlot(int ilang)
{
    Lang* plang = PlangInSlot(ilang);
    return plang && plang->szName ? CutText(plang->szName) : std::string();
}

// A missing attribute and an empty one both give "". Where the difference matters, as for
// "Language" in ReadDocTypesXml, the caller also asks FindAttr.
std::string TextAttr(const XmlNode* p, const char* szName)
{
    const XmlNode* pattr = p->FindAttr(szName);
    return CutText(pattr && pattr->value ? pattr->value : "");
}

bool FValid(int idoctype) { return idoctype >= 0 && idoctype < (int)rgEntry.size(); }

// An unknown name resolves to 0, but the name itself stays in the row, so the type regains its
// language at the first change after that language exists again.
int IlangOfKeptName(const DocTypeEntry& e)
{
    if (e.langName.empty())
        return e.opts.ilang;   // nothing to resolve against
    int ilang = IlangFromName(e.langName.c_str());
    return ilang < 0 ? 0 : ilang;
}

// Both cached answers depend on the rows, and the last path's also on the aliases, so anything
// that alters either must come through here.
void ClearCaches()
{
    fLastPathValid = false;
    strLastPath.clear();
    idoctypeMacroCache = -2;
}

}  // namespace

// ---- The table ----

void InitDocTypes() { FreeDocTypes(); }

void FreeDocTypes()
{
    rgEntry.clear();
    rgAlias.clear();
    idoctypeCurrent = 0;
    DocTypesChanged();
}

int CDocTypes() { return (int)rgEntry.size(); }

// Must follow every change to rgEntry. It resolves the languages, rebuilds the sorted order and
// drops cached answers; until it has run, rgOrder may hold indices of rows that have moved or
// gone.
void DocTypesChanged()
{
    ++cChange;
    ClearCaches();
    // A file's language may have changed: a cached keyword answer may be another language's.
    ResetKeywordCache();
    for (DocTypeEntry& e : rgEntry) {
        if (e.langName.empty())
            e.langName = LangNameInSlot(e.opts.ilang);
        e.opts.ilang = IlangOfKeptName(e);
    }
    rgOrder.resize(rgEntry.size());
    for (size_t i = 0; i < rgOrder.size(); ++i)
        rgOrder[i] = (int)i;
    // The order is made of indices, so the rows keep their numbers. A stable sort leaves types of
    // equal name in table order.
    std::stable_sort(rgOrder.begin(), rgOrder.end(), [](int a, int b) {
        return CompareNameSz(rgEntry[a].name.c_str(), rgEntry[b].name.c_str()) < 0;
    });
    SwSymbolPanesFollowDocTypes();
}

int DocTypesChangeCount() { return cChange; }

bool FInsertDocType(int idoctype, const DocTypeOptions* popts, const char* szName, const char* szFilter,
                    const char* szPattern, const char* szLangName, const DocTypeFonts* pfonts)
{
    // A negative index or one past the end means append.
    if (idoctype < 0 || idoctype > (int)rgEntry.size())
        idoctype = (int)rgEntry.size();
    // The row is built completely before it goes into the table. When memory runs out the table is
    // unchanged, so false is returned without announcing a change.
    try {
        DocTypeEntry e;
        e.opts = popts ? *popts : DefaultRowOptions();
        e.fonts = pfonts ? *pfonts : DefaultFonts();
        e.name = CutText(szName);
        e.filter = CutText(szFilter);
        e.pattern = CutText(szPattern);
        // A null language name is filled from the slot in the options. A non-empty name outranks
        // that slot, because DocTypesChanged below sets ilang from the name.
        e.langName = szLangName ? CutText(szLangName) : LangNameInSlot(e.opts.ilang);
        rgEntry.insert(rgEntry.begin() + idoctype, std::move(e));
    } catch (const std::bad_alloc&) {
        return false;
    }
    DocTypesChanged();
    return true;
}

bool FAppendDocType(const DocTypeOptions* popts, const char* szName, const char* szFilter, const char* szPattern,
                    const char* szLangName, const DocTypeFonts* pfonts)
{
    return FInsertDocType(CDocTypes(), popts, szName, szFilter, szPattern, szLangName, pfonts);
}

// Null arguments do not keep the old row's values: they give the default options and fonts, empty
// texts and the language of the options' slot.
bool FReplaceDocType(int idoctype, const DocTypeOptions* popts, const char* szName, const char* szFilter,
                     const char* szPattern, const char* szLangName, const DocTypeFonts* pfonts)
{
    if (!FValid(idoctype))
        return false;
    // The new row goes in before the old one is deleted, so a failed insertion leaves the old type
    // in place. With index 5, the new row becomes 5, the old one 6, and 6 is then deleted.
    // DocTypesChanged runs twice on the way.
    if (!FInsertDocType(idoctype, popts, szName, szFilter, szPattern, szLangName, pfonts))
        return false;
    DeleteDocType(idoctype + 1);
    return true;
}

void DeleteDocType(int idoctype)
{
    if (!FValid(idoctype))
        return;
    rgEntry.erase(rgEntry.begin() + idoctype);
    DocTypesChanged();
}

// Any output may be null. An index out of range still fills the others, with default options and
// fonts and empty texts, so callers need no check of their own.
void GetDocType(int idoctype, DocTypeOptions* popts, char* szName, char* szFilter, char* szPattern,
                DocTypeFonts* pfonts)
{
    if (!FValid(idoctype)) {
        if (popts)
            *popts = DefaultRowOptions();
        for (char* sz : {szName, szFilter, szPattern})
            if (sz)
                *sz = 0;
        if (pfonts)
            *pfonts = DefaultFonts();
        return;
    }
    const DocTypeEntry& e = rgEntry[idoctype];
    if (popts)
        *popts = e.opts;
    CopyText(e.name, szName);
    CopyText(e.filter, szFilter);
    CopyText(e.pattern, szPattern);
    if (pfonts)
        *pfonts = e.fonts;
}

// Marks the configuration for saving and redraws the windows. It does not resolve languages or
// rebuild the order; callers that edited rows use RefreshDocTypes, which does that first so that
// the repaint sees the finished table.
void ApplyDocTypeChanges()
{
    SetConfigDirty();
    // The symbol pane and overview bar follow the type once the windows have them.
    RepaintAllSourceWindows();
    SwInvalidateDocLines(nullptr, 0, lnWholeDoc);
}

void RefreshDocTypes()
{
    DocTypesChanged();
    ApplyDocTypeChanges();
}

// ---- Lookups ----

int IndexOfDocType(const char* szName)
{
    if (!szName)
        return -1;
    for (size_t i = 0; i < rgEntry.size(); ++i)
        if (CompareNameSz(rgEntry[i].name.c_str(), szName) == 0)
            return (int)i;
    return -1;
}

// Returns 0, not -1, when no type has the language, so a caller cannot tell "none" from the first
// type and has to treat 0 as no answer.
int IndexOfDocTypeForLang(int ilang)
{
    for (size_t i = 0; i < rgEntry.size(); ++i)
        if (rgEntry[i].opts.ilang == ilang)
            return (int)i;
    return 0;
}

int IndexOfMacroDocType()
{
    if (idoctypeMacroCache == -2) {
        // Set before the search so that "none" is remembered as well. The value -2 means not
        // searched yet, and ClearCaches brings it back.
        idoctypeMacroCache = -1;
        // 4 is the language number of the "Corlith Macro File" row in the built-in table.
        for (size_t i = 0; i < rgEntry.size(); ++i)
            if (rgEntry[i].opts.ilang == 4) {
                idoctypeMacroCache = (int)i;
                break;
            }
    }
    return idoctypeMacroCache;
}

namespace {

// The name part of a path, whole: a name of 255 UTF-16 units takes up to 765 bytes of UTF-8. "/"
// separates folders as "\\" does, and a bare name is all name.
std::string NamePartOf(const char* szPath)
{
    std::string path(szPath);
    std::replace(path.begin(), path.end(), '/', '\\');
    // The colon counts as a separator for paths relative to a drive: "c:x.h" gives "x.h", and
    // "src/a.c" gives "a.c". A path ending in a separator gives an empty name.
    size_t ich = path.find_last_of("\\:");
    return path.substr(ich == std::string::npos ? 0 : ich + 1);
}

// The first line of an open document without an extension decides between shell and Perl scripts.
int IdoctypeOfScriptLine(const char* szPath)
{
    // Only a document that is already open is looked at; nothing is read from disk. Without one
    // the answer is -1 and the filters decide.
    Doc* pdoc = PdocFromPath(szPath);
    if (!pdoc || pdoc->cln < 1)
        return -1;
    char szLine[256];
    DocFetchLineSz(pdoc, 0, szLine);
    if (strncmp(szLine, "#!/bin/sh", 9) == 0 || strncmp(szLine, "#!/bin/bash", 11) == 0) {
        int i = IndexOfDocType("Shell Script");
        // Type 0 is the default type and counts as not found, here and for Perl below.
        if (i > 0)
            return i;
    }
    if (strncmp(szLine, "#!", 2) == 0 && strstr(szLine, "perl")) {
        int i = IndexOfDocTypeForLang(9);
        if (i > 0)
            return i;
    }
    return -1;
}

// Calls pfn(type, word) for every filter word; stops when it answers true.
template <class F>
bool FEachFilterWord(const std::string& filter, F pfn)
{
    const char* pch = filter.c_str();
    char szWord[256];
    while (FScanListWord(&pch, szWord, sizeof szWord)) {
        NormalizePath(szWord);
        if (szWord[0] && pfn(szWord))
            return true;
    }
    return false;
}

}  // namespace

// The order of precedence is: alias, "#!" line, a filter word equal to the name, the first
// matching wildcard, a lone "*", and last type 0. With the built-in rows "KeyList.txt" first
// matches "*.txt" of "Plain Text", but the search goes on and the literal word in "Output File"
// wins.
int DocTypeOfFile(const char* szPath)
{
    if (!szPath || !szPath[0])
        return 0;
    std::string name = NamePartOf(szPath);
    char szAlias[256];
    if (name.size() < sizeof szAlias && FGetFileAlias(name.c_str(), szAlias))
        name = szAlias;
    const char* szName = name.c_str();
    // The test is made on the aliased name. An alias with an extension therefore skips the script
    // line, while a plain name such as "makefile" tries it before its filter.
    if (!strchr(szName, '.')) {
        int i = IdoctypeOfScriptLine(szPath);
        if (i > 0)
            return i;
    }
    int iFirstWild = -1, iFallback = -1;
    for (size_t i = 0; i < rgEntry.size(); ++i) {
        bool fExact = FEachFilterWord(rgEntry[i].filter, [&](const char* szWord) {
            if (FEqualSzNoCase(szWord, szName))
                return true;
            // A lone "*" is kept apart so that it cannot beat a more specific pattern in a later
            // row. If several rows have it, the last one counts, whereas among the other wildcards
            // the first one does.
            if (strcmp(szWord, "*") == 0)
                iFallback = (int)i;
            else if (iFirstWild < 0 && FMatchWildcard(szName, szWord))
                iFirstWild = (int)i;
            return false;
        });
        if (fExact)
            return (int)i;
    }
    if (iFirstWild >= 0)
        return iFirstWild;
    return iFallback >= 0 ? iFallback : 0;
}

int LangIdOfFile(const char* szPath)
{
    if (!szPath)
        return 0;
    // One path is remembered, which serves repeated questions about the same file. Every table or
    // alias change clears it through ClearCaches.
    if (fLastPathValid && FEqualSzNoCase(strLastPath.c_str(), szPath))
        return ilangLastPath;
    int ilang = DocTypeLang(DocTypeOfFile(szPath));
    // A name without a dot may change type once its file is open ("#!" lines): not kept.
    if (NamePartOf(szPath).find('.') != std::string::npos) {
        strLastPath = szPath;
        ilangLastPath = ilang;
        fLastPathValid = true;
    }
    return ilang;
}

// Asks this type's filter alone. Aliases, "#!" lines and the precedence between types play no
// part, so the answer can be true for a type DocTypeOfFile would not choose: "KeyList.txt" matches
// "Plain Text" here.
bool FFileMatchesDocType(const char* szPath, int idoctype)
{
    if (!szPath || !FValid(idoctype))
        return false;
    std::string name = NamePartOf(szPath);
    const char* szName = name.c_str();
    return FEachFilterWord(rgEntry[idoctype].filter, [&](const char* szWord) {
        return FEqualSzNoCase(szWord, szName) || FMatchWildcard(szName, szWord);
    });
}

// A position out of range gives the type that is first by name, and an empty table gives 0, so the
// result needs no check for -1.
int DocTypeSortedAt(int pos)
{
    if (rgOrder.empty())
        return 0;
    if (pos < 0 || pos >= (int)rgOrder.size())
        pos = 0;
    return rgOrder[pos];
}

int SortedPosOfDocType(int idoctype)
{
    for (size_t i = 0; i < rgOrder.size(); ++i)
        if (rgOrder[i] == idoctype)
            return (int)i;
    return -1;
}

int DocTypeLang(int idoctype) { return FValid(idoctype) ? rgEntry[idoctype].opts.ilang : 0; }

int DocTypeCustomTagType(int idoctype) { return FValid(idoctype) ? rgEntry[idoctype].opts.ParsePatternSymbolType : 0; }

bool GetDocTypeFilter(int idoctype, char* szOut)
{
    if (!FValid(idoctype))
        return false;
    CopyText(rgEntry[idoctype].filter, szOut);
    return true;
}

bool GetDocTypePattern(int idoctype, char* szOut)
{
    if (!FValid(idoctype))
        return false;
    CopyText(rgEntry[idoctype].pattern, szOut);
    return true;
}

// Type 0 is what unrecognised files get, so it never adds to a project, whatever its option says.
bool FDocTypeAddsToProject(int idoctype)
{
    return idoctype != 0 && FValid(idoctype) && rgEntry[idoctype].opts.NoAddToProject == 0;
}

bool FKnownFileType(const char* szPath, bool (*pfnAccept)(const char* szPath))
{
    // Type 0 means that no filter claimed the file. The callback is asked only about files with a
    // known type.
    return DocTypeOfFile(szPath) != 0 && (!pfnAccept || pfnAccept(szPath));
}

// ---- Per document ----

void SetCurrentDocType(int idoctype)
{
    idoctypeCurrent = idoctype;
    // This is a copy: later edits of the row are not seen in optsCurrent until this method is
    // called again. An invalid index gives the default options.
    GetDocType(idoctype, &optsCurrent, nullptr, nullptr, nullptr, nullptr);
}

int IdoctypeCurrent() { return idoctypeCurrent; }

const DocTypeOptions& CurrentDocTypeOptions() { return optsCurrent; }

void FontDescOfDoc(const Doc* pdoc, bool fPrinter, FontDesc* pfd)
{
    DocTypeOptions opts;
    DocTypeFonts fonts;
    // Without a document the fonts and options of type 0 are used.
    GetDocType(pdoc ? pdoc->idoctype : 0, &opts, nullptr, nullptr, nullptr, &fonts);
    *pfd = fPrinter && !opts.EmulateScreenFontsForPrinting ? fonts.fdPrinter : fonts.fdScreen;
    // The flag follows the type's option on each call, so whatever the stored font description has
    // in that bit is overruled.
    if (opts.LineUpWhiteSpace)
        pfd->grfStyle |= grfFontMonoLayout;
    else
        pfd->grfStyle &= ~grfFontMonoLayout;
}

FontInfo* FontOfDoc(const Doc* pdoc, bool fPrinter)
{
    FontDesc fd;
    FontDescOfDoc(pdoc, fPrinter, &fd);
    return FontInfoGet(fPrinter ? 1 : 0, &fd);
}

namespace {

// The shadow offset in pixels of a font size in quarter points: none for small sizes.
int ShadowOffsetOfQps(int qps) { return qps > 27 ? std::max(1, qps / 80) : 0; }

// The colour is looked up by its stored name; when there is no such colour the caller's value is
// used, which keeps prints black on white.
COLORREF PrintedColor(const char* szStored, COLORREF crNone)
{
    int icr = ColorIndexOfName(szStored);
    return icr >= 0 ? GetColor(icr) : crNone;
}

}  // namespace

void GetDocFontAndColors(const Doc* pdoc, bool fPrinter, DocFontAndColors* pfc)
{
    FontDescOfDoc(pdoc, fPrinter, &pfc->fd);
    if (fPrinter) {
        pfc->crText = PrintedColor("PrintedDefaultText", RGB(0, 0, 0));
        pfc->crBack = PrintedColor("PrintedWindowBackground", RGB(0xff, 0xff, 0xff));
    } else {
        pfc->crText = DefaultTextColor();
        pfc->crBack = DefaultBackColor();
    }
    // A sheet without a shadow colour has the background as its shadow: that must be the
    // background in force here, or prints of a dark screen sheet would get a shadow.
    uint32_t crShadow;
    pfc->crShadow = FGetResolvedStyleProp(styDefault, sptShadowColor, &crShadow) ? crShadow & 0xFFFFFF : pfc->crBack;
    // The low 24 bits hold the colour and the top byte the offset, hence the limit of 255. A 10
    // point font has size 40: 40 / 80 is 0, raised to 1. At 60 points 240 / 80 gives 3, and sizes
    // up to 27 give 0. When the shadow equals the background the top byte stays clear.
    if (pfc->crShadow != pfc->crBack)
        pfc->crShadow |= (uint32_t)std::min(ShadowOffsetOfQps(pfc->fd.qpSize), 255) << 24;
}

// ---- Fonts ----

void MakeDefaultFont(DocTypeFonts* pfonts, const char* szFace, int points)
{
    bool fVista = FWinVistaOrLater();
    if (!szFace)
        szFace = fVista ? "Consolas" : "Courier New";
    if (points <= 0)
        points = fVista ? 9 : 8;
    FontDesc fd;
    // Font sizes are in quarter points: 9 points are passed as 36.
    FontDescSet(&fd, szFace, points * 4);
    fd.bPitchFamily = FIXED_PITCH | FF_MODERN;
    fd.bCharSet = ANSI_CHARSET;
    LOGFONTW lf;
    FontDescToLogFont(0, &fd, &lf);
    bool fOk = false;
    // Windows answers a request for a missing font with a substitute instead of failing. The font
    // is therefore selected into a screen DC and the face really chosen is compared with the one
    // asked for.
    if (HFONT hfont = ::CreateFontIndirectW(&lf)) {
        HDC hdc = ::GetDC(nullptr);
        HGDIOBJ hOld = ::SelectObject(hdc, hfont);
        WCHAR wszFace[LF_FACESIZE] = {};
        ::GetTextFaceW(hdc, LF_FACESIZE, wszFace);
        ::SelectObject(hdc, hOld);
        ::ReleaseDC(nullptr, hdc);
        ::DeleteObject(hfont);
        // A UTF-16 unit takes at most three bytes in UTF-8, so the longest face name fits.
        char szGot[LF_FACESIZE * 3];
        ::WideCharToMultiByte(CP_UTF8, 0, wszFace, -1, szGot, sizeof szGot, nullptr, nullptr);
        fOk = FEqualSzNoCase(szGot, fd.szFace);
        if (!fOk)
            LogMsg("DFO.MakeDefaultFont: got unexpected font: %s", szGot);
    }
    if (!fOk) {
        LogMsg("DFO.MakeDefaultFont: could not create font %s", szFace);
        // Last resort when the face is missing or was substituted: the system's fixed-pitch stock
        // font replaces the whole description, the size included.
        FontDescFromStockFont(ANSI_FIXED_FONT, &fd);
    }
    memset(pfonts, 0, sizeof *pfonts);
    pfonts->fdScreen = fd;
    pfonts->fdPrinter = fd;
}

// ---- The built-in table ----

namespace {

// Departures from CommonOptions; a row without bits has just the shared values. The bits exist
// only in the built-in table, as OptionsOfRow turns them into option fields.
enum : uint32_t {
    dfSmart = 0x1,        // smart indent and smart paste
    dfPairs = 0x2,
    dfExpandTabs = 0x4,
    dfNoProject = 0x8,
    dfNoOverview = 0x10,
    dfNoSymbolPane = 0x20,
    dfWrap = 0x40,        // word wrap without lined-up white space
    dfTab8 = 0x80,
    dfCustomTag = 0x100,  // matches of the pattern are custom tags
};

struct DefaultRow {
    const char* szName;
    const char* szFilter;
    int ilang;
    uint32_t grf;
    const char* szPattern;
};

// The order matters. The first three rows have fixed places that ReadDocTypesXml restores, and
// among wildcard matches the earlier row wins. A row with an empty filter, such as "C Source
// File", is never chosen by file name.
const DefaultRow rgDefaultRows[] = {
    {"Default", "", 0, dfNoSymbolPane | dfNoOverview, nullptr},
    {"Custom Command Output", "", 0, dfNoProject | dfNoOverview, nullptr},
    {"Search Results", "*.SearchResults", 5, dfNoOverview, nullptr},
    {"C Source File", "", 1, dfSmart | dfPairs, nullptr},
    {"C/C++ Source File", "*.c;*.h;*.cpp;*.hpp;*.cc;*.cxx;*.hxx;*.hh", 3, dfSmart | dfPairs, nullptr},
    {"C# Source File", "*.cs", 14, dfSmart | dfPairs, nullptr},
    {"Objective-C File", "*.m;*.mm", 21, dfSmart | dfPairs, nullptr},
    {"Python File", "*.py", 22, dfSmart | dfPairs | dfExpandTabs, nullptr},
    {"Interface Definition File", "*.idl;*.odl", 12, dfPairs, nullptr},
    {"x86 Asm Source File", "*.asm;*.inc", 2, dfPairs | dfTab8, nullptr},
    {"Java Source File", "*.java;*.jav", 7, dfSmart | dfPairs, nullptr},
    {"JavaScript File", "*.js;*.jse", 13, dfSmart | dfPairs, nullptr},
    {"Perl Source File", "*.perl;*.prl;*.pl;*.pm", 9, 0, nullptr},
    {"PHP File", "*.php", 23, 0, nullptr},
    {"Active Server Page", "*.asp;*.aspx", 24, 0, nullptr},
    {"Visual Basic Source File", "*.bas;*.frm;*.cls;*.vb;*.vbs", 10, dfPairs, nullptr},
    {"Batch File", "*.bat;*.cmd", 0, dfPairs | dfCustomTag, "^:\\(.*\\)$"},
    {"INI File", "*.ini", 0, dfPairs | dfCustomTag, "^\\[\\(.*\\)\\]"},
    {"Link Def File", "*.def", 0, 0, nullptr},
    {"Make File", "*.mak;makefile", 15, dfPairs, nullptr},
    {"JSON File", "*.json;*.jsn", 25, dfPairs, nullptr},
    {"Resource File", "*.rc", 6, dfPairs, nullptr},
    {"Corlith Macro File", "*.em", 4, dfPairs, nullptr},
    {"Plain Text", "*.txt", 0, dfWrap, nullptr},
    {"HTML File", "*.htm;*.html;*.jsp", 8, dfPairs, nullptr},
    {"Cascading Style Sheet", "*.css", 16, dfPairs, nullptr},
    {"Output File", "*.out;KeyList.txt;CommandList.txt;SymList.txt", 0, dfNoProject, nullptr},
    {"Token Macro File", "*.tom", 11, 0, nullptr},
    {"XML File", "*.xml;*.xsl", 19, dfNoProject | dfPairs, nullptr},
    {"VHDL File", "*.vhdl;*.vhd", 17, dfPairs, nullptr},
    {"COR Tags File", "*.cortag", 18, 0, nullptr},
};

DocTypeOptions OptionsOfRow(const DefaultRow& r)
{
    DocTypeOptions o = CommonOptions();
    o.ilang = r.ilang;
    if (r.grf & dfSmart) {
        o.AutoIndentMode = 2;
        o.AllowSmartPaste = 1;
    }
    o.AutoInsertPairs = (r.grf & dfPairs) != 0;
    o.ExpandTabs = (r.grf & dfExpandTabs) != 0;
    o.NoAddToProject = (r.grf & dfNoProject) != 0;
    if (r.grf & dfNoOverview)
        o.UseOverview = 0;
    if (r.grf & dfNoSymbolPane)
        o.UseSymbolPane = 0;
    if (r.grf & dfWrap) {
        o.WordWrap = 1;
        o.LineUpWhiteSpace = 0;
    }
    if (r.grf & dfTab8)
        o.TabWidth = 8;
    // The field holds the tag type plus one so that 0 can mean none: type 8 is stored as 9.
    // WriteDocTypesXml subtracts the one again before asking for the name.
    if (r.grf & dfCustomTag)
        o.ParsePatternSymbolType = 1 + 8;   // Custom Tag
    return o;
}

// The comparison is exact, including case, unlike the lookups that go through CompareNameSz.
const DefaultRow* ProwDefault(const char* szName)
{
    for (const DefaultRow& r : rgDefaultRows)
        if (strcmp(r.szName, szName) == 0)
            return &r;
    return nullptr;
}

}  // namespace

void SetDefaultDocTypes()
{
    rgEntry.clear();
    // Forces the default font to be made again, so a defaults pass picks up the fonts installed by
    // now.
    fFontsDefaultMade = false;
    const DocTypeFonts& fonts = DefaultFonts();
    for (const DefaultRow& r : rgDefaultRows) {
        DocTypeOptions o = OptionsOfRow(r);
        // Passing no language name lets each row take the name of the language in its slot. When
        // memory runs out, the rows added so far stay.
        if (!FAppendDocType(&o, r.szName, r.szFilter, r.szPattern, nullptr, &fonts))
            break;
    }
    LoadFileAliases();
}

// ---- Aliases ----

namespace {

// A string of blanks becomes empty: the first search finds nothing and everything is erased from
// 0. The leading part then also finds nothing, and the limit to size() turns that into an erase of
// no characters.
void TrimBlanks(std::string* pstr, bool fLeading)
{
    size_t e = pstr->find_last_not_of(" \t");
    pstr->erase(e == std::string::npos ? 0 : e + 1);
    if (fLeading)
        pstr->erase(0, std::min(pstr->find_first_not_of(" \t"), pstr->size()));
}

// A line reads name=alias. Blank lines, those starting with "/" or ";", and those without a
// separator or with an empty side are ignored.
void AddAliasLine(const char* pch)
{
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    if (!*pch || *pch == '/' || *pch == ';')
        return;
    const char* pchEq = nullptr;
    for (const char* p = pch; *p; ++p) {
        if (*p == '\\') {
            if (!p[1])
                break;
            ++p;   // the escaped character stays in the text, as does the backslash
        } else if (*p == '=') {
            pchEq = p;
            break;
        }
    }
    if (!pchEq)
        return;
    std::string name(pch, pchEq), alias(pchEq + 1);
    TrimBlanks(&name, false);
    TrimBlanks(&alias, true);
    name = CutText(name.c_str());
    alias = CutText(alias.c_str());
    if (name.empty() || alias.empty())
        return;
    rgAlias.push_back({std::move(name), std::move(alias)});
}

}  // namespace

// Replaces the whole alias list from "FileAlias.txt" in the user's data folder. If it is missing,
// the copy in the program folder is first copied there. Each failure on the way simply means no
// aliases; the error is cleared because the file is optional.
void LoadFileAliases()
{
    rgAlias.clear();
    ClearCaches();
    char szDir[256], szPath[256];
    GetUserDataDir(szDir);
    if (!szDir[0])
        return;
    MakePath(szDir, "FileAlias.txt", szPath);
    if (!FFileExists(szPath)) {
        char szProgDir[256], szSource[256];
        GetProgramDir(szProgDir);
        if (!szProgDir[0])
            return;
        MakePath(szProgDir, "FileAlias.txt", szSource);
        if (!FFileExists(szSource) || !FCopyFile(szSource, szPath)) {
            ErcClear();
            return;
        }
    }
    Doc* pdoc = PdocFromPath(szPath);
    bool fOpened = false;
    // A document that is already open is used as it is and must stay open, so fOpened records
    // whether it was opened here and has to be freed below.
    if (!pdoc) {
        pdoc = PdocOpenTransient(szPath, -1);
        fOpened = pdoc != nullptr;
    }
    if (!pdoc) {
        ErcClear();
        return;
    }
    try {
        std::vector<char> buf(4096);
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            DocGetLinePartLong(pdoc, ln, 0, CchLineOfDoc(pdoc, ln), buf.data());
            AddAliasLine(buf.data());
        }
    } catch (const std::bad_alloc&) {
        rgAlias.clear();
    }
    if (fOpened)
        DocFree(pdoc, false);
    // Cleared a second time because a language answer cached while the file was being opened would
    // have been worked out without these aliases.
    ClearCaches();
}

int CFileAliases() { return (int)rgAlias.size(); }

// The first alias of the name wins, ignoring case. When there is none, szAlias is left untouched.
bool FGetFileAlias(const char* szName, char* szAlias)
{
    for (const Alias& a : rgAlias)
        if (FEqualSzNoCase(a.name.c_str(), szName)) {
            CopyText(a.alias, szAlias);
            return true;
        }
    return false;
}

// ---- "FileTypes" section ----

namespace {

// Links an attribute name to an option field through a member pointer, so that reading and writing
// share one list and a new option needs only one line in it.
struct OptAttr {
    const char* szName;
    int32_t DocTypeOptions::*pField;
    AttrRange range = rangeAnyInt;   // checked as read: a value outside keeps the shared one
};

// A hand-edited margin of millions would overflow the pixel measures of the typing code.
constexpr int32_t cMarginWidthMax = 10000;

// In the order they are written.
const OptAttr rgOptAttrs[] = {
    {"WordWrap", &DocTypeOptions::WordWrap},
    {"ExpandTabs", &DocTypeOptions::ExpandTabs},
    {"EnterKeyIsEOL", &DocTypeOptions::EnterKeyIsEOL},
    {"StatusbarMode", &DocTypeOptions::StatusbarMode},
    {"AddToProject", &DocTypeOptions::NoAddToProject},
    {"EmulateScreenFontsForPrinting", &DocTypeOptions::EmulateScreenFontsForPrinting},
    {"LineUpWhiteSpace", &DocTypeOptions::LineUpWhiteSpace},
    {"VisibleTabs", &DocTypeOptions::VisibleTabs},
    {"VisibleSpaces", &DocTypeOptions::VisibleSpaces},
    {"ShowLineNumbers", &DocTypeOptions::ShowLineNumbers},
    {"ShowRightMargin", &DocTypeOptions::ShowRightMargin},
    {"ShowPageBreaks", &DocTypeOptions::ShowPageBreaks},
    {"UseSymbolPane", &DocTypeOptions::UseSymbolPane},
    {"UseOverview", &DocTypeOptions::UseOverview},
    {"AllowAutocomplete", &DocTypeOptions::AllowAutocomplete},
    {"AllowSmartPaste", &DocTypeOptions::AllowSmartPaste},
    {"AllowSnippets", &DocTypeOptions::AllowSnippets},
    {"ShowRefHighlights", &DocTypeOptions::ShowRefHighlights},
    {"TabWidth", &DocTypeOptions::TabWidth, RangeOf(1, 100)},
    {"MarginWidth", &DocTypeOptions::MarginWidth, RangeOf(10, cMarginWidthMax)},
    {"IndentWidth", &DocTypeOptions::IndentWidth, RangeOf(1, 100)},
    {"AutoInsertPairs", &DocTypeOptions::AutoInsertPairs},
    {"ParsePatternSymbolType", &DocTypeOptions::ParsePatternSymbolType},
    {"AutoIndentMode", &DocTypeOptions::AutoIndentMode},
    {"IndentOpenBrace", &DocTypeOptions::IndentOpenBrace},
    {"IndentCloseBrace", &DocTypeOptions::IndentCloseBrace},
};

// Picks out the two fields whose stored form differs from the value in memory: NoAddToProject,
// written inverted as "AddToProject", and ParsePatternSymbolType, written as a tag type name.
bool FIsField(const OptAttr& a, int32_t DocTypeOptions::*p) { return a.pField == p; }


// Moves the type of that name to its fixed place when it stands elsewhere.
void MoveToPlace(const char* szName, int place)
{
    int i = IndexOfDocType(szName);
    if (i < 0 || i == place)
        return;
    // After the erase one row fewer is left, so the old last index is the highest place that
    // insert accepts. With two rows, a wish for place 2 becomes 1, the end of the remaining single
    // row.
    if (place > (int)rgEntry.size() - 1)
        place = (int)rgEntry.size() - 1;
    // The row is moved without announcing it, so the caller has to run DocTypesChanged once all
    // moves are done.
    DocTypeEntry e = std::move(rgEntry[i]);
    rgEntry.erase(rgEntry.begin() + i);
    rgEntry.insert(rgEntry.begin() + place, std::move(e));
}

// The name must be one of the built-in rows, since the result of the lookup is used directly. The
// row goes to the end of the table with the default fonts.
void AddDefaultRow(const char* szName)
{
    const DefaultRow* prow = ProwDefault(szName);
    DocTypeOptions o = OptionsOfRow(*prow);
    FAppendDocType(&o, prow->szName, prow->szFilter, prow->szPattern, nullptr, nullptr);
}

// Configurations older than 4.00.0050 lack the PHP and ASP rows and the ".jsp" HTML filter.
void UpgradeWebTypes()
{
    int i = IndexOfDocType("PHP File");
    if (i >= 0) {
        rgEntry[i].opts.ilang = 23;
        // With the old name left in place, DocTypesChanged would resolve it and overwrite the 23
        // just set. Once it is empty, the name is taken from slot 23 instead. The ASP type below
        // is treated the same way.
        rgEntry[i].langName.clear();
        rgEntry[i].filter = "*.php";
        DocTypesChanged();
    } else {
        AddDefaultRow("PHP File");
    }
    i = IndexOfDocType("Active Server Page");
    if (i >= 0) {
        rgEntry[i].opts.ilang = 24;
        rgEntry[i].langName.clear();
        DocTypesChanged();
    } else {
        AddDefaultRow("Active Server Page");
    }
    // The HTML type is found by what it matches, not by its name, so a renamed type is upgraded
    // too.
    i = DocTypeOfFile("x.html");
    if (i > 0) {   // never the "Default" type
        rgEntry[i].filter = "*.htm;*.html;*.jsp";
        DocTypesChanged();
    }
}

}  // namespace

// Stops with 0 at the first node or attribute that cannot be added; what was added to the section
// until then stays in it.
int WriteDocTypesXml(XmlNode* psection)
{
    for (const DocTypeEntry& e : rgEntry) {
        XmlNode* p = psection->AddChild("Type");
        if (!p || !p->FAddAttr("Name", e.name.c_str()) || !p->FAddAttr("FileFilter", e.filter.c_str()) ||
            !p->FAddAttr("Language", e.langName.c_str()) || !p->FAddAttr("ParsePattern", e.pattern.c_str()))
            return 0;
        for (const OptAttr& a : rgOptAttrs) {
            int32_t n = e.opts.*a.pField;
            int f;
            // The file says "AddToProject" while the field says the opposite: a stored 0 is
            // written as 1, and any other value as 0.
            if (FIsField(a, &DocTypeOptions::NoAddToProject))
                f = p->FAddAttrInt(a.szName, n ? 0 : 1);
            else if (FIsField(a, &DocTypeOptions::ParsePatternSymbolType))
                f = p->FAddAttr(a.szName, n > 0 ? SzTagTypeName(n - 1) : "");
            else
                f = p->FAddAttrInt(a.szName, n);
            if (!f)
                return 0;
        }
        if (!p->FAddFontElement("ScreenFont", &e.fonts.fdScreen) || !p->FAddFontElement("PrinterFont", &e.fonts.fdPrinter))
            return 0;
    }
    return 1;
}

// Without fMerge the section replaces the table. With it, a type of the same name is replaced in
// its place and the others are appended. A section refused by the two checks below leaves the
// table untouched in both cases.
void ReadDocTypesXml(const XmlNode* psection, bool fMerge)
{
    uint32_t ver = DocAppVer(psection);
    if (ver <= 0x400001c)
        return;
    // A section without a single type (damaged or cut by hand) leaves the table as it is.
    if (!psection->FindChild("Type"))
        return;
    if (!fMerge) {
        rgEntry.clear();
        DocTypesChanged();
    }
    const DocTypeFonts& fontsRead = DefaultFonts();
    for (const XmlNode* p = psection->firstChild; p; p = p->next) {
        if (!p->name || strcmp(p->name, "Type") != 0)
            continue;
        std::string name = TextAttr(p, "Name"), filter = TextAttr(p, "FileFilter");
        std::string lang = TextAttr(p, "Language"), pattern = TextAttr(p, "ParsePattern");
        int ilang = IlangFromName(lang.c_str());
        // Starts that had no languages wrote their built-in rows with an empty language ("None" is
        // what a type without one writes): such a row takes its built-in language back.
        const DefaultRow* prowLost = nullptr;
        // The attribute has to be present and empty; a type that lacks it altogether keeps
        // language 0. The row is found by its built-in name.
        if (lang.empty() && p->FindAttr("Language") && (prowLost = ProwDefault(name.c_str())) != nullptr)
            ilang = prowLost->ilang;
        // Each element stands alone: what it lacks takes the value the built-in rows share.
        DocTypeOptions o = CommonOptions();
        o.ilang = ilang < 0 ? 0 : ilang;
        // Done before the attributes are read, so that an explicit "UseOverview" can still turn
        // the overview on for a type without a language.
        if (o.ilang == 0)
            o.UseOverview = 0;
        for (const OptAttr& a : rgOptAttrs) {
            if (FIsField(a, &DocTypeOptions::ParsePatternSymbolType)) {
                char szType[256];
                int tt = p->FGetAttr(a.szName, szType, 255) ? TagTypeFromName(szType) : -1;
                // A missing or unknown tag type name gives -1 and is stored as 0, no custom tag; a
                // known type is stored plus one.
                o.ParsePatternSymbolType = tt < 0 ? 0 : 1 + tt;
                continue;
            }
            // A blank, hex, fractional or out-of-range value keeps the shared one (logged).
            bool fInverted = FIsField(a, &DocTypeOptions::NoAddToProject);
            // The fallback is put in the file's sense first. NoAddToProject is 0 by default, so
            // the value kept for "AddToProject" is 1; a file value of 0 then turns into
            // NoAddToProject = 1.
            int32_t nKept = fInverted ? !(o.*a.pField) : o.*a.pField;
            int32_t n = nKept;
            if (p->ReadAttrIntChecked(a.szName, a.range.nMin, a.range.nMax, a.range.pfnValid, nKept, &n) <= 0)
                continue;
            o.*a.pField = fInverted ? (n ? 0 : 1) : n;
        }
        // Each font falls back on its own: a type with only a "ScreenFont" element keeps the
        // default printer font.
        DocTypeFonts fonts = fontsRead;
        FontDesc fd;
        if (p->FGetFontElement("ScreenFont", &fd))
            fonts.fdScreen = fd;
        if (p->FGetFontElement("PrinterFont", &fd))
            fonts.fdPrinter = fd;
        int iSame = fMerge ? IndexOfDocType(name.c_str()) : -1;
        // For a recovered row null is passed rather than the empty text, so that the language name
        // comes from the slot set above.
        const char* szLang = prowLost ? nullptr : lang.c_str();   // none: the name of the row's language
        bool fOk = iSame >= 0 ? FReplaceDocType(iSame, &o, name.c_str(), filter.c_str(), pattern.c_str(), szLang, &fonts)
                              : FAppendDocType(&o, name.c_str(), filter.c_str(), pattern.c_str(), szLang, &fonts);
        // Memory ran out: the types read so far are kept, and the fixed rows are still checked and
        // placed.
        if (!fOk)
            break;
    }
    // Documents find these types by place: a section that lacks one gets the built-in row, so
    // that no other type slides into its place.
    for (const char* szFixed : {"Default", "Custom Command Output", "Search Results"})
        if (IndexOfDocType(szFixed) < 0)
            AddDefaultRow(szFixed);
    // Each fixed place is filled in turn from the front, so that a later move cannot push an
    // earlier one out of its place.
    MoveToPlace("Default", 0);
    // For example, Search Results, Default, Custom Command Output becomes Default, Search Results,
    // Custom Command Output after the first move, and this one then puts all three right.
    MoveToPlace("Custom Command Output", 1);
    MoveToPlace("Search Results", 2);
    // The moves above left the sorted order and the cached answers pointing at old places.
    DocTypesChanged();
    // Runs after the fixed places are set. Rows it adds go to the end, so they do not disturb
    // those places.
    if (ver < 0x4000032)
        UpgradeWebTypes();
}
