// langrc.cpp: "Resource File", Windows resource scripts. Formatted and pre-scanned as C; every
// resource definition and every string-table entry becomes a Resource symbol.
#include "lang/ctoken.h"
#include "lang/langbase.h"
#include "lang/parc.h"
#include "lang/parcread.h"
#include <cstdio>
#include <initializer_list>
#include <iterator>

namespace {

const char* const rgszRcReserved[] = {
    "(", ")", ",", ";", "ACCELERATORS", "AUTO3STATE", "AUTOCHECKBOX", "AUTORADIOBUTTON", "BEGIN", "BITMAP",
    "BLOCK", "CAPTION", "CHARACTERISTICS", "CHECKBOX", "CLASS", "COMBOBOX", "CONTROL", "CTEXT", "CURSOR",
    "define", "DEFPUSHBUTTON", "DIALOG", "DIALOGEX", "DISCARDABLE", "EDITTEXT", "elif", "else", "END", "endif",
    "EXSTYLE", "FALSE", "FIXED", "FONT", "GROUPBOX", "ICON", "if", "ifdef", "ifndef", "IMPURE", "include",
    "include", "LANGUAGE", "LISTBOX", "LOADONCALL", "LTEXT", "MENU", "MENUEX", "MENUITEM", "MESSAGETABLE",
    "MOVEABLE", "POPUP", "PRELOAD", "PURE", "PUSHBOX", "PUSHBUTTON", "RADIOBUTTON", "RCDATA", "RTEXT",
    "SCROLLBAR", "STATE3", "STRINGTABLE", "STYLE", "TRUE", "undef", "VALUE", "VERSION", "VERSIONINFO", "[",
    "]", "{", "}",
};
const KeywordPair rgRcKeywords[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"FALSE", 9}, {"TRUE", 9},
    {"if", 7}, {"ifdef", 7}, {"ifndef", 7}, {"endif", 7}, {"elif", 7}, {"else", 7}, {"undef", 7}, {"#if", 7},
    {"#ifdef", 7}, {"#ifndef", 7}, {"#endif", 7}, {"#elif", 7}, {"#else", 7}, {"#undef", 7}, {"DIALOG", 7},
    {"DIALOGEX", 7}, {"MENU", 7}, {"MENUEX", 7}, {"STRINGTABLE", 7}, {"BEGIN", 7}, {"END", 7},
    {"include", 6}, {"define", 6}, {"#pragma", 6}, {"pragma", 6}, {"#include", 6}, {"#define", 6},
    {"ACCELERATORS", 6}, {"AUTO3STATE", 6}, {"AUTOCHECKBOX", 6}, {"AUTORADIOBUTTON", 6}, {"BITMAP", 6},
    {"BLOCK", 6}, {"CAPTION", 6}, {"CHARACTERISTICS", 6}, {"CHECKBOX", 6}, {"CLASS", 6}, {"COMBOBOX", 6},
    {"CONTROL", 6}, {"CTEXT", 6}, {"CURSOR", 6}, {"DEFPUSHBUTTON", 6}, {"EDITTEXT", 6}, {"EXSTYLE", 6},
    {"FONT", 6}, {"GROUPBOX", 6}, {"ICON", 6}, {"LANGUAGE", 6}, {"LISTBOX", 6}, {"LTEXT", 6}, {"MENUITEM", 6},
    {"MESSAGETABLE", 6}, {"POPUP", 6}, {"PUSHBOX", 6}, {"PUSHBUTTON", 6}, {"RADIOBUTTON", 6}, {"RCDATA", 6},
    {"RTEXT", 6}, {"SCROLLBAR", 6}, {"STATE3", 6}, {"STYLE", 6}, {"VALUE", 6}, {"VERSION", 6},
    {"VERSIONINFO", 6},
    {"PRELOAD", 8}, {"LOADONCALL", 8}, {"FIXED", 8}, {"MOVEABLE", 8}, {"DISCARDABLE", 8}, {"PURE", 8},
    {"IMPURE", 8},
};

constexpr int ttResource = 19;
constexpr int32_t clnToBlock = 100;

bool FIsAny(const unsigned char* st, std::initializer_list<const char*> rgsz)
{
    for (const char* sz : rgsz)
        if (FIsNoCase(st, sz))
            return true;
    return false;
}
bool FBlockOpen(PAR* ppar, const unsigned char* st)
{
    return ppar->kind != tokkString && (FIsChar(st, '{') || FIsNoCase(st, "BEGIN"));
}
bool FBlockClose(PAR* ppar, const unsigned char* st)
{
    return ppar->kind != tokkString && (FIsChar(st, '}') || FIsNoCase(st, "END"));
}

// The start of the line after the last token read.
TokPos PosNextLine(PAR* ppar) { return {ppar->pos.ln, ichNextLine, ppar->pos.pdoc, 0}; }

// After a block's opening word: reads to its closing one, nested blocks included. False at the
// end of the text or on an error.
bool FSkipRcBlock(PAR* ppar, unsigned char* st)
{
    int depth = 1;
    while (ppar->FNextToken(st)) {
        if (FBlockOpen(ppar, st))
            ++depth;
        else if (FBlockClose(ppar, st) && --depth == 0)
            return true;
    }
    return false;
}

// Up to a block's opening word within the line budget, read.
bool FReadToBlock(PAR* ppar, unsigned char* st)
{
    return ppar->FSkipToWord("BEGIN", "{", clnToBlock) && ppar->FNextToken(st) && FBlockOpen(ppar, st);
}

// A string table, its keyword just read: every entry's identifier a Resource. An entry is the
// identifier, an optional ',' and the string; the table goes on at the next line.
bool FStringTableBody(PAR* ppar, unsigned char* st)
{
    int depth = 1;
    for (;;) {
        if (!ppar->FNextToken(st))
            return false;
        if (FBlockOpen(ppar, st)) {
            ++depth;
            continue;
        }
        if (FBlockClose(ppar, st)) {
            if (--depth == 0)
                return true;
            continue;
        }
        if (depth != 1)
            continue;
        const TokPos posId = ppar->posLast;
        if (ParAddTokenAt(ppar, posId, ttResource) < 0)
            return ppar->Raise(szParseInternal) != 0;
        if (!ppar->FNextToken(st))
            return false;
        if (FIsChar(st, ',') && !ppar->FNextToken(st))
            return false;
        if (ppar->kind != tokkString) {
            // No string: a token on a later line is read as what it is (the next entry, the
            // table's end); on the identifier's line the rest of that line is its text.
            ppar->BackUp(1);
            if (ppar->posLast.ln != posId.ln)
                continue;
        }
        ppar->SetPos(PosNextLine(ppar));
    }
}

bool FStringTable(PAR* ppar, unsigned char* st)
{
    if (!FReadToBlock(ppar, st))
        return false;
    ppar->BeginSkipDirectives();
    bool fOk = FStringTableBody(ppar, st);
    ppar->EndSkipDirectives();
    return fOk;
}

// One statement, its first token just read. False when it failed; the next line is then read.
bool FRcStatement(PAR* ppar, unsigned char* st)
{
    const TokPos posFirst = ppar->posLast;
    if (st[0] == 1 && ppar->kind != tokkString) {
        switch (st[1]) {
        case '#': {
            const int32_t lnLast = LnDirectiveLast(posFirst.pdoc, posFirst.ln, posFirst.ich);
            if (!ParCPreprocessor(ppar, st))
                return false;
            ppar->SetPos({lnLast, ichNextLine, posFirst.pdoc, 0});
            return true;
        }
        case ';':
            ppar->SetPos(PosNextLine(ppar));
            return true;
        default:
            break;
        }
    }
    if (FBlockOpen(ppar, st)) {
        // A block of a resource whose header was passed over: its words are no statements.
        if (!FSkipRcBlock(ppar, st))
            return false;
        ppar->SetPos(PosNextLine(ppar));
        return true;
    }
    if (ppar->kind != tokkString && FIsNoCase(st, "STRINGTABLE")) {
        if (!FStringTable(ppar, st))
            return false;
        if (ParAddSymbol(ppar, posFirst.ln, posFirst.ich, ppar->pos.ln, ppar->pos.ich, posFirst.ln, posFirst.ich,
                         ttResource, "STRINGTABLE") < 0)
            return ppar->Raise(szParseInternal) != 0;
        ppar->SetPos(PosNextLine(ppar));
        return true;
    }
    char szName[256];
    snprintf(szName, sizeof szName, "%s", reinterpret_cast<const char*>(st + 1));
    if (!ppar->FNextToken(st))
        return false;
    if (ppar->kind == tokkString) {
        // a name and a string: no resource word
    } else if (FIsAny(st, {"BITMAP", "CURSOR", "FONT", "LANGUAGE", "MESSAGETABLE", "ICON"})) {
        if (ParAddTokenAt(ppar, posFirst, ttResource) < 0)
            return ppar->Raise(szParseInternal) != 0;
    } else if (FIsAny(st, {"ACCELERATORS", "DIALOG", "DIALOGEX", "MENU", "VERSIONINFO", "RCDATA"})) {
        if (!FReadToBlock(ppar, st) || !FSkipRcBlock(ppar, st))
            return false;
        if (ParAddSymbol(ppar, posFirst.ln, posFirst.ich, ppar->pos.ln, ppar->pos.ich, posFirst.ln, posFirst.ich,
                         ttResource, szName) < 0)
            return ppar->Raise(szParseInternal) != 0;
    } else if (FIsNoCase(st, "BEGIN")) {
        if (!FSkipRcBlock(ppar, st))
            return false;
    }
    ppar->SetPos(PosNextLine(ppar));
    return true;
}

// Errors that end the parse; any other costs the statement its line.
bool FFatalRc(const char* szError)
{
    return szError == szTokEof || szError == szTokInterrupted || szError == szTokTimedOut ||
           szError == szTokTyping || szError == szParseTooComplex || szError == szParseInternal;
}

bool FRcStatements(PAR* ppar, unsigned char* st)
{
    for (;;) {
        if (!ppar->FNextToken(st))
            return FClearEof(ppar);
        const TokPos posFirst = ppar->posLast;
        const int32_t cFailures = CHeapFailures();
        const bool fOk = FRcStatement(ppar, st);
        if (FParMemoryFailed(ppar, cFailures))
            return false;
        if (fOk)
            continue;
        if (FFatalRc(ppar->szError))
            return false;
        ppar->szError = nullptr;
        ErcClear();
        ppar->SetPos({posFirst.ln, ichNextLine, posFirst.pdoc, 0});
    }
}

}  // namespace

bool LangRc::Init(const char* szDisplayName, int ilangWant)
{
    if (!LangC::Init(szDisplayName, ilangWant))
        return false;
    szSelf = "";
    const char szFile[] = "Rc.tom";
    CopyRangeToSz(szTokMacroFile, sizeof(szTokMacroFile), szFile, szFile + sizeof(szFile) - 1);
    rgszReservedSrc = rgszRcReserved;
    cReserved = static_cast<int32_t>(std::size(rgszRcReserved));
    rgKeywordPairs = rgRcKeywords;
    cKeywordPairs = static_cast<int32_t>(std::size(rgRcKeywords));
    return true;
}

bool LangRc::ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                       bool fInterrupt)
{
    return FParseWithReader(ptgl, pdoc, lnFirst, ichFirst, lnLast, ichLast, fInterrupt, FRcStatements, true);
}
