// dclwriter.cpp: the declaration file.
#include "symbols/dclwriter.h"
#include "commands/cmddoc.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/docsave.h"
#include "doc/sln.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "symbols/tag.h"
#include "symbols/tgl.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Turns the symbols of a document into declaration lines and keeps them in a file beside the
// source. FDclLines brings the symbol tree up to date, has CollectEntries flatten it into these
// records, sorts them by position and renders each one as a copied conditional line or as a
// signature plus ";". DclWriteFile puts the result into a document, the one already open for that
// path or a new one, and saves it. A record names its list and index, because TagLocFromTgle needs
// both, so the tree must not change between collecting and rendering.
struct DclEntry {
    const Tgl* ptgl;
    int i;
    int32_t lnFirst, ichFirst;
};

// Every Function and #-Directive entry, through the child lists of scopes (namespaces, classes).
void CollectEntries(const Tgl* ptgl, int depth, std::vector<DclEntry>* pv)
{
    // A scope is pushed before its children, and the stable sort in FDclLines keeps that order
    // when both start at the same line and column.
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (pe->tt == ttFunction || pe->tt == ttDirective)
            pv->push_back({ptgl, i, pe->lnFirst, pe->ichFirst});
        // The depth limit bounds the recursion: a list at depth 20 is still scanned, but the
        // scopes in it are not entered.
        if (depth < 20 && FTglChild(pe->child) && FTtInTtm(ttmScope, pe->tt))
            CollectEntries(pe->child, depth + 1, pv);
    }
}

// The directive's word (after the "#" and blanks) begins a conditional: if, ifdef, ifndef, elif,
// else, endif. "#endregion" and the like are not conditionals.
bool FConditionalLine(const char* szLine)
{
    const char* pch = szLine;
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    if (*pch != '#')
        return false;
    ++pch;
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    // Only the beginning is compared, so "if" also accepts "ifdef" and "ifndef", while "endregion"
    // parts from "endif" at its fourth character.
    auto fWord = [&](const char* szWord) {
        size_t cch = strlen(szWord);
        return strncmp(pch, szWord, cch) == 0;
    };
    if (fWord("endif") || fWord("else") || fWord("elif"))
        return true;
    return fWord("if");
}

}  // namespace

void DclPathOf(Doc* pdoc, char* szOut)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    szOut[0] = 0;
    if (!szPath[0])
        return;
    const char* pchSlash = strrchr(szPath, '\\');
    char* pchDot = strrchr(szPath, '.');
    // A dot counts as an extension only after the last backslash: "C:\a.b\make" keeps its folder
    // name and becomes "C:\a.b\make.cdcl".
    if (pchDot && (!pchSlash || pchDot > pchSlash))
        *pchDot = 0;
    // The new extension takes 5 characters, so a base of 250 still fits and one of 251 leaves
    // szOut empty.
    if (strlen(szPath) + 5 > 255)
        return;
    snprintf(szOut, 256, "%s.cdcl", szPath);
}

bool FDclLines(Doc* pdoc, std::vector<std::string>* plines)
{
    plines->clear();
    if (!FUpdateDocSymbols(pdoc, false) || !pdoc->tgl)
        return false;
    std::vector<DclEntry> entries;
    CollectEntries(pdoc->tgl, 0, &entries);
    std::stable_sort(entries.begin(), entries.end(), [](const DclEntry& a, const DclEntry& b) {
        return a.lnFirst != b.lnFirst ? a.lnFirst < b.lnFirst : a.ichFirst < b.ichFirst;
    });
    for (const DclEntry& e : entries) {
        const Tgle* pe = PtgleAt(e.ptgl, e.i);
        if (pe->tt == ttDirective) {
            // Copied byte for byte: a NUL in the line is part of it.
            Sln sln;
            DocFetchLine(pdoc, pe->lnFirst, &sln);
            if (FConditionalLine(sln.rgch))
                plines->push_back(std::string(sln.rgch, sln.cch));
            continue;
        }
        TagLoc loc;
        TagLocFromTgle(&loc, e.ptgl, e.i);
        char szSig[cchSlnMax + 1];
        // An entry that yields no signature text is left out, without failing the whole list.
        if (!FGetSymbolSignature(&loc, szSig, cchSlnMax, true, false) || !szSig[0])
            continue;
        std::string line = std::string(szSig) + ";";
        plines->push_back(line);
    }
    return true;
}

int DclWriteFile(Doc* pdoc)
{
    if (!pdoc)
        return 0;
    char szPath[256];
    DclPathOf(pdoc, szPath);
    if (!szPath[0])
        return 1;
    std::vector<std::string> lines;
    FDclLines(pdoc, &lines);
    // A failed symbol update also ends here, since FDclLines clears the vector before it can
    // return false.
    if (lines.empty())
        return 0;
    Doc* pdocOpen = PdocFromPath(szPath);
    // Tested before DocClear below, which would throw away the user's edits.
    if (pdocOpen && (pdocOpen->flags & fDocDirty)) {
        AlertWarning("%s is open with unsaved changes: the declaration file was not written.", szPath);
        return 1;
    }
    Doc* pdocOut = pdocOpen ? pdocOpen : PdocNew(szPath);
    if (!pdocOut) {
        AlertWarningWithError("The declaration file %s could not be written.", szPath);
        return 1;
    }
    if (pdocOpen)
        DocClear(pdocOut);
    bool fOk = FDocBeginAppendAt(pdocOut, 0);
    for (size_t i = 0; fOk && i < lines.size(); ++i)
        fOk = FDocAppendRgch(pdocOut, lines[i].data(), (int)lines[i].size());
    fOk = fOk && FDocEndAppend(pdocOut);
    // The empty line a new (or cleared) document holds is left after the appended lines.
    if (fOk && pdocOut->cln > (int32_t)lines.size())
        FDocDeleteLines(pdocOut, (int32_t)lines.size(), pdocOut->cln - (int32_t)lines.size());
    if (fOk)
        fOk = pdocOpen ? FDocSave(pdocOut, szPath, 0, false) != 0 : FDocSaveAs(pdocOut, szPath, false, 0) != 0;
    if (!fOk)
        AlertWarningWithError("The declaration file %s could not be written.", szPath);
    // Only a document created here is closed; one that was already open stays open.
    if (!pdocOpen)
        FCloseDocNoAsk(pdocOut);
    return fOk ? 0 : 1;
}
