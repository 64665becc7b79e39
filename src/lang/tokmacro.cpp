// tokmacro.cpp: token-macro files (the language "Token Macros") and the loading of each
// language's token macros for the tokenizer.
#include "lang/tokmacro.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "project/project.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "symbols/tgl.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <cstdio>
#include <cstring>

namespace {

// Turns token-macro files into tables of multi-string entries and gives each language the table
// for the project it is used in. FLoadTokenMacros makes an empty table, has FCollectTokenMacros
// parse the project's file and then the user's file into it, and attaches it to the language. The
// parse goes through an ordinary document, which lends its stlTokenMacros pointer to
// LangTokMacro::ParseFile while that adds an entry and a symbol for each new definition.
// fLoadingTokMacros is up during the parse, so that a nested load reads no files and
// InvalidateTokenMacros drops nothing. InvalidateTokenMacros later throws the tables away, and the
// next load builds them anew.
bool fLoadingTokMacros = false;   // no re-entry while macro files are parsed
char szInstallDirOverride[260];

// The first non-blank text of the line is ';' or "//": its index, else -1.
int IchCommentStart(const char* sz)
{
    const char* p = PchSkipBlanks(sz);
    // The second character is read only after a '/', so the test never looks past the terminator
    // of an empty line.
    if (*p == ';' || (p[0] == '/' && p[1] == '/'))
        return static_cast<int>(p - sz);
    return -1;
}

// Copies the text from pch up to pchEnd into a 256-byte buffer. Longer tokens are cut to 255
// characters so that the terminator still fits.
void CopyToken(const char* pch, const char* pchEnd, char* sz)
{
    int cch = static_cast<int>(pchEnd - pch);
    if (cch > 255)
        cch = 255;
    memcpy(sz, pch, cch);
    sz[cch] = 0;
}

// One multi-string entry: the name with its flag, then the body tokens with their values.
struct MacroBuilder {
    // A part is the 4-byte value followed by a string buffer of 256 bytes, which makes 260.
    uint8_t rgb[cMslePartsMax][260];
    MsleDesc desc = {};
    // Parts beyond cMslePartsMax are dropped without an error. desc points into rgb, so the
    // builder must stay alive and in place until the entry has been inserted.
    void Add(const char* sz, int32_t val)
    {
        if (desc.count >= cMslePartsMax)
            return;
        uint8_t* p = rgb[desc.count];
        memcpy(p, &val, 4);
        StCutFromSz(sz, p + 4);
        desc.rgpPart[desc.count++] = p;
    }
};

// This one lookup decides what counts as a duplicate, both for AddTokenMacro and for ParseFile.
bool FMacroExists(Stl* stl, const char* szName)
{
    unsigned char st[256];
    StCutFromSz(szName, st);
    int i;
    return FSearchStInStl(stl, st, &i, CompareNameStCase) != 0;
}

// Reads both files in step, 4096 bytes at a time, until a block differs or both end together. Two
// empty files are equal: the first read gives 0 bytes for each.
bool FFilesDiffer(const char* szA, const char* szB)
{
    HANDLE ha = nullptr, hb = nullptr;
    // A file that cannot be read differs.
    FOpenNamedFileQuiet(szA, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0, &ha);
    FOpenNamedFileQuiet(szB, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0, &hb);
    bool fDiffer = true;
    if (ha && hb) {
        char rga[4096], rgb[4096];
        fDiffer = false;
        for (;;) {
            DWORD cba = 0, cbb = 0;
            // The lengths are compared before the contents, so memcmp only sees bytes that both
            // reads filled in.
            if (!::ReadFile(ha, rga, sizeof(rga), &cba, nullptr) || !::ReadFile(hb, rgb, sizeof(rgb), &cbb, nullptr) ||
                cba != cbb || memcmp(rga, rgb, cba) != 0) {
                fDiffer = true;
                break;
            }
            if (cba == 0)
                break;
        }
    }
    if (ha)
        ::CloseHandle(ha);
    if (hb)
        ::CloseHandle(hb);
    return fDiffer;
}

}  // namespace

// ---- The language ----

bool AddTokenMacro(Stl* stlTable, const char* szName, bool fParams)
{
    // A name already there counts as success and keeps its body and its parameter flag.
    if (FMacroExists(stlTable, szName))
        return true;
    return FAppendSzInStl(stlTable, szName, fParams ? 1 : 0) != 0;
}

// Comments here take up whole lines, so the line alone gives the answer and no lexer state is
// needed. For "  ; note" the comment starts at index 2: position 1 is outside it, position 2
// inside.
bool LangTokMacro::IsInComment(Doc* pdoc, int32_t ln, int ich)
{
    char sz[4096];
    int cchRaw = 0;
        DocFetchRaw(pdoc, ln, sz, &cchRaw);
    int ichCmt = IchCommentStart(sz);
    return ichCmt >= 0 && ich >= ichCmt;
}

// Reads each line as one definition: an optional #define, the name, an optional parameter list,
// then the body up to the line's end. Symbols go into ptgl and entries into the document's table,
// or into a new one that the document receives at the end.
bool LangTokMacro::ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int, int32_t lnLast, int, bool fInterrupt)
{
    Stl* stl = pdoc->stlTokenMacros;
    bool fOwnTable = false;
    if (!stl) {
        stl = HstlNewHashed(100, 101);
        if (!stl) {
            ErcRaiseLowMemory();
            return false;
        }
        fOwnTable = true;
    }
    // The table may already hold entries of another file, so a failure takes back only what lies
    // past this count.
    int cBefore = stl->count;
    int iLastBefore = ptgl->iLastAdded;
    bool fOk = true;
    char sz[4096];
    auto fail = [&]() {
        // Out of memory: what this call made goes again.
        while (stl->count > cBefore)
            DeleteFromStl(stl, stl->count - 1);
        if (fOwnTable)
            FreeHstl(stl);
        TglRollBack(ptgl, iLastBefore);
        ErcRaiseLowMemory();
        return false;
    };
    for (int32_t ln = lnFirst; fOk && ln <= lnLast && ln < pdoc->cln; ++ln) {
        // Looks for an interruption once in 100 lines, at 99, 199 and so on.
        if (fInterrupt && ln % 100 == 99 && FCheckInterrupt())
            return false;
        int cchRaw = 0;
        DocFetchRaw(pdoc, ln, sz, &cchRaw);
        if (IchCommentStart(sz) >= 0)
            continue;
        const char* p = PchSkipBlanks(sz);
        if (!*p)
            continue;
        // Only the word "#define" followed by a blank is skipped whole. After any other '#' just
        // that character goes, so "#foo bar" defines foo with the body bar.
        if (*p == '#') {
            if (strncmp(p, "#define", 7) == 0 && (p[7] == ' ' || p[7] == '\t'))
                p = PchSkipBlanks(p + 7);
            else
                p = PchSkipBlanks(p + 1);
        }
        if (!*p)
            continue;
        const char* pNameEnd = PchSkipToken(p);
        if (pNameEnd <= p)
            continue;
        char szMacro[256];
        CopyToken(p, pNameEnd, szMacro);
        int32_t ichName = static_cast<int32_t>(p - sz);
        int32_t ichNameEnd = static_cast<int32_t>(pNameEnd - sz);
        // False means a repeated name or a lack of memory. It is taken for the latter only when
        // the table lacks the name too and the low-memory error is set; a repeat is skipped, so
        // the first definition stays.
        if (!TglAddSymbolIfNew(ptgl, szMacro, ln, ichName, ln, ichNameEnd, ttTokenMacro)) {
            if (!FMacroExists(stl, szMacro) && FErcLowMemory())
                return fail();
            continue;
        }
        int row = ptgl->iLastAdded;
        const char* q = PchSkipBlanks(pNameEnd);
        char rgszParam[cMslePartsMax][256];
        int cParam = 0;
        bool fParams = *q == '(';
        if (fParams) {
            Tgl* ptglChild = TglChildList(ptgl, row);
            if (!ptglChild)
                return fail();
            q = PchSkipBlanks(q + 1);
            // Whatever is not an identifier, such as a comma, is stepped over. A list without ')'
            // runs to the end of the line and leaves an empty body.
            while (*q && *q != ')') {
                const char* qEnd = PchSkipToken(q);
                // Forces a step of at least one character, without which the loop could stand
                // still.
                if (qEnd <= q)
                    qEnd = q + 1;
                if (IsIdentChar(*q)) {
                    char szParam[256];
                    CopyToken(q, qEnd, szParam);
                    int32_t ich = static_cast<int32_t>(q - sz);
                    if (!TglAddSymbol(ptglChild, ttParameter, szParam, 0, ln, ich, ln, static_cast<int32_t>(qEnd - sz), ln,
                                      ich, true))
                        return fail();
                    // Parameters past the limit still become symbols but get no position, so body
                    // tokens of that name are valued -1.
                    if (cParam < cMslePartsMax)
                        strcpy(rgszParam[cParam++], szParam);
                }
                q = PchSkipBlanks(qEnd);
            }
            if (*q == ')')
                q = PchSkipBlanks(q + 1);
        }
        MacroBuilder mb;
        mb.Add(szMacro, fParams ? 1 : 0);
        while (*q) {
            const char* qEnd = PchSkipToken(q);
            if (qEnd <= q)
                qEnd = q + 1;
            char szTok[256];
            CopyToken(q, qEnd, szTok);
            int32_t val = -1;
            // For "F(a, b) b a" the parts become F with 1, b with 1 and a with 0; a token that is
            // no parameter keeps -1.
            for (int i = 0; i < cParam; ++i)
                if (strcmp(rgszParam[i], szTok) == 0) {
                    val = i;
                    break;
                }
            mb.Add(szTok, val);
            q = PchSkipBlanks(qEnd);
        }
        // The name can be new to this document's symbols and yet be in the table from the file
        // read before, whose definition then stays.
        if (!FMacroExists(stl, szMacro) && !FInsertMsleInStl(stl, -1, &mb.desc))
            return fail();
    }
    pdoc->stlTokenMacros = stl;
    return true;
}

// ---- Loading a language's macros ----

void SetTokenMacroInstallDirForTest(const char* szDir)
{
    snprintf(szInstallDirOverride, sizeof(szInstallDirOverride), "%s", szDir ? szDir : "");
}

// Gives the test's folder if one is set, else the folder of the running program; empty when the
// module's path cannot be had or does not fit.
void GetTokenMacroInstallDir(char* szDir)
{
    if (szInstallDirOverride[0]) {
        strcpy(szDir, szInstallDirOverride);
        return;
    }
    char sz[260];
    DWORD cch = GetModuleFileNameUtf8(nullptr, sz, sizeof(sz));
    if (!cch || cch >= sizeof(sz)) {
        szDir[0] = 0;
        return;
    }
    char* p = strrchr(sz, '\\');
    if (p)
        *p = 0;
    strcpy(szDir, sz);
}

// With a project this only forms the path in its data folder, and the file need not exist. Without
// one it gives the user's personal copy, first bringing it up to date from the installed file.
// szPath is left empty when the language has no macro file or the folder is unknown.
void GetTokenMacroPath(int32_t iproj, int ilang, char* szPath)
{
    szPath[0] = 0;
    char szFile[256];
    GetLangTokMacroFile(ilang, szFile);
    if (!szFile[0])
        return;
    if (iproj >= 0) {
        char szDir[256];
        if (FProjDataDir(iproj, szDir))
            MakePath(szDir, szFile, szPath);
        return;
    }
    char szUser[256], szInstallDir[260], szInstalled[260];
    GetUserDataDir(szUser);
    if (!szUser[0])
        return;
    MakePath(szUser, szFile, szPath);
    GetTokenMacroInstallDir(szInstallDir);
    if (!szInstallDir[0])
        return;
    MakePath(szInstallDir, szFile, szInstalled);
    FileStamp stampInst, stampUser;
    if (!FGetFileStamp(szInstalled, &stampInst) || !FFileExists(szInstalled))
        return;
    bool fCopy = true;
    if (FFileExists(szPath)) {
        fCopy = false;
        // Asks only when the installed file is both newer and different, so a mere change of date
        // does not disturb the user.
        if (FGetFileStamp(szPath, &stampUser) && stampInst.ftLastWrite > stampUser.ftLastWrite &&
            FFilesDiffer(szInstalled, szPath)) {
            if (FConfirmTypedYes("There is a new installed version of %s.\n\nDo you want to copy that over your "
                                 "personal copy?  A backup version of your file will be saved in the same folder.",
                                 szFile)) {
                LogMsg("Copying new token macro file: %s", szPath);
                FBackupFile(szPath);
                fCopy = true;
            } else {
                // After a refusal the personal copy is touched, so that the time test above does
                // not raise the same question at each load.
                TouchFile(szPath);
            }
        }
    }
    if (fCopy)
        FCopyFile(szInstalled, szPath);
}

bool FCollectTokenMacros(int32_t /*iproj*/, const char* szPath, Stl* stlTable)
{
    Doc* pdoc = PdocFromPath(szPath);
    bool fOpened = false;
    // A document that is already open is parsed as it stands in memory, unsaved edits included.
    if (!pdoc) {
        if (!FFileExists(szPath))
            return false;
        BeginQuietLoad();
        pdoc = PdocOpen(szPath, -1, false);
        EndQuietLoad();
        if (!pdoc)
            return false;
        fOpened = true;
    }
    if (pdoc->stlTokenMacros && pdoc->stlTokenMacros != stlTable)
        FreeHstl(pdoc->stlTokenMacros);
    pdoc->stlTokenMacros = stlTable;
    // The old symbols must go first: TglAddSymbolIfNew would find the names in them and ParseFile
    // would then skip their table entries.
    if (pdoc->tgl) {
        TglEmpty(pdoc->tgl);
        TglSetState(pdoc->tgl, tglStaleState);
    }
    int ilangSaved = pdoc->ilang;
    Lang* plangSaved = pdoc->lang;
    pdoc->ilang = ilangTokMacro;
    pdoc->lang = PlangOfIlang(ilangTokMacro);
    pdoc->flags |= fDocTokenMacros;
    SetParseFailure(pdoc, nullptr);
    bool fOk = FEnsureDocParsed(pdoc, true, false);
    // The table belongs to the caller, so the document lets go of it before it can be freed or
    // parsed again.
    pdoc->stlTokenMacros = nullptr;
    pdoc->ilang = ilangSaved;
    pdoc->lang = plangSaved;
    if (fOpened)
        DocFree(pdoc, false);
    return fOk;
}

// True only when a new table was attached. False also covers the ordinary case that the language
// already has the table of this project.
bool FLoadTokenMacros(int32_t iproj, int ilang)
{
    Lang* plang = PlangOfIlang(ilang);
    if (!plang || plang->ilang == ilangNone)
        return false;
    if (plang->stlTokMacros && plang->iprojTokMacros == iproj)
        return false;
    Stl* stl = HstlNewHashed(100, 3001);
    if (!stl)
        return false;
    char szFile[256];
    GetLangTokMacroFile(ilang, szFile);
    if (szFile[0] && !fLoadingTokMacros) {
        fLoadingTokMacros = true;
        char szPath[260];
        // The project's file is read before the user's, so its definitions win over equal names
        // there.
        if (iproj >= 0) {
            GetTokenMacroPath(iproj, ilang, szPath);
            if (szPath[0])
                FCollectTokenMacros(iproj, szPath, stl);
        }
        GetTokenMacroPath(-1, ilang, szPath);
        if (szPath[0])
            FCollectTokenMacros(iproj, szPath, stl);
        fLoadingTokMacros = false;
    }
    AddMicrochipKeywords(stl);
    SetLangTokMacros(ilang, stl, iproj);
    return true;
}

void DropAllTokenMacros()
{
    for (int ilang = -1; FLangIterNext(&ilang);)
        if (StlLangTokMacros(ilang))
            SetLangTokMacros(ilang, nullptr, -1);
}

void InvalidateTokenMacros(Doc* pdocChanged)
{
    // The parse of a macro file must not drop the tables while one of them is being filled.
    if (fLoadingTokMacros)
        return;
    if (pdocChanged && !FIsTokenMacroDoc(pdocChanged))
        return;
    DropAllTokenMacros();
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        if ((pdoc->flags & (fDocClip | fDocHidden | fDocScratch | fDocTokenMacros)) || pdoc->ilang == ilangTokMacro)
            continue;
        if (pdoc->tgl)
            TglSetState(pdoc->tgl, tglStaleState);
    }
}

// Called after the files are read, so a definition of __at or __section in a macro file takes
// precedence over these entries without a body.
void AddMicrochipKeywords(Stl* stlTable)
{
    if (!ParseOpts().fMicrochipC || !stlTable)
        return;
    AddTokenMacro(stlTable, "__at", true);
    AddTokenMacro(stlTable, "__section", true);
}

bool FIsTokenMacroDoc(const Doc* pdoc) { return pdoc && pdoc->ilang == ilangTokMacro; }
