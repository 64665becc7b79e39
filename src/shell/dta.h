// dta.h: document types: the global table of types (name, file filter, language, custom parse
// pattern, options and fonts), its built-in defaults, the "FileTypes" configuration section, the
// file aliases of "FileAlias.txt", the lookups by file name and language, and the per-document
// option reads. UI thread only.
#pragma once
#include <cstdint>
#include "toolbox/font.h"

struct Doc;
struct FontInfo;
struct XmlNode;

// The options of one type: 34 words, the unnamed ones reserved and 0.
struct DocTypeOptions {
    int32_t WordWrap;                      // 0
    int32_t wReserved1;
    int32_t ExpandTabs;                    // 2 typing a tab inserts spaces
    int32_t EnterKeyIsEOL;                 // 3
    int32_t StatusbarMode;                 // 4 0 line, column and symbol; 1 line, column, character, byte
    int32_t wReserved5;
    int32_t NoAddToProject;                // 6 `AddToProject` stored inverted: 1 = not added to projects
    int32_t wReserved7;
    int32_t EmulateScreenFontsForPrinting; // 8
    int32_t LineUpWhiteSpace;              // 9 sets the fonts' line-up flag
    int32_t wReserved10;
    int32_t VisibleTabs;                   // 11
    int32_t ShowLineNumbers;               // 12
    int32_t ShowRightMargin;               // 13
    int32_t AutoIndentMode;                // 14 0 none, 1 simple, 2 smart
    int32_t IndentOpenBrace;               // 15
    int32_t IndentCloseBrace;              // 16
    int32_t wReserved17;
    int32_t ShowPageBreaks;                // 18
    int32_t UseSymbolPane;                 // 19
    int32_t AllowAutocomplete;             // 20
    int32_t AllowSmartPaste;               // 21
    int32_t VisibleSpaces;                 // 22
    int32_t AllowSnippets;                 // 23
    int32_t ShowRefHighlights;             // 24
    int32_t AutoInsertPairs;               // 25
    int32_t TabWidth;                      // 26 in characters
    int32_t MarginWidth;                   // 27 right margin column
    int32_t IndentWidth;                   // 28
    int32_t wReserved29;
    // 30: set by the display layer and never stored: columns are measured in pixels, and Tab
    // never expands to spaces.
    int32_t fPixelLayout;
    int32_t ilang;                         // 31 language index 0-99
    int32_t ParsePatternSymbolType;        // 32 0 no custom parser, else 1 + the symbol type of matches
    int32_t UseOverview;                   // 33
};
static_assert(sizeof(DocTypeOptions) == 34 * 4, "34 words");

struct DocTypeFonts {
    int32_t  rgwReserved[2];
    FontDesc fdScreen;
    FontDesc fdPrinter;
};

constexpr int cchDocTypeText = 255;        // names, filters, patterns and language names

// ---- The table ----
void InitDocTypes();                       // the empty table
void SetDefaultDocTypes();                 // the built-in table, then the aliases are loaded
void FreeDocTypes();                       // empties the table and the aliases (exit, tests)
int  CDocTypes();
// Texts are cut to 255 characters; null texts are empty. With no language name the name of the
// options' language index is kept. False when memory runs out (nothing changed).
bool FInsertDocType(int idoctype, const DocTypeOptions* popts, const char* szName, const char* szFilter,
                    const char* szPattern, const char* szLangName, const DocTypeFonts* pfonts);
bool FAppendDocType(const DocTypeOptions* popts, const char* szName, const char* szFilter, const char* szPattern,
                    const char* szLangName, const DocTypeFonts* pfonts);
bool FReplaceDocType(int idoctype, const DocTypeOptions* popts, const char* szName, const char* szFilter,
                     const char* szPattern, const char* szLangName, const DocTypeFonts* pfonts);
void DeleteDocType(int idoctype);
// Any output may be null; texts take 256 bytes. An index outside the table gives the options
// of the "Default" row of the built-in table and empty texts.
void GetDocType(int idoctype, DocTypeOptions* popts, char* szName = nullptr, char* szFilter = nullptr,
                char* szPattern = nullptr, DocTypeFonts* pfonts = nullptr);
// The change counter, the caches cleared, languages resolved from their kept names, the list
// order rebuilt. Every change above runs it.
void DocTypesChanged();
int  DocTypesChangeCount();
// After the types were edited: the configuration is marked changed, every window laid out again.
void ApplyDocTypeChanges();

// ---- Lookups ----
int  IndexOfDocType(const char* szName);   // -1 when none
int  IndexOfDocTypeForLang(int ilang);     // the first type of the language, 0 when none
int  IndexOfMacroDocType();                // the first type of the macro language, -1 when none
int  DocTypeOfFile(const char* szPath);
int  LangIdOfFile(const char* szPath);     // the language of DocTypeOfFile
bool FFileMatchesDocType(const char* szPath, int idoctype);
int  DocTypeSortedAt(int pos);             // out of range: the first sorted type
int  SortedPosOfDocType(int idoctype);
int  DocTypeLang(int idoctype);
int  DocTypeCustomTagType(int idoctype);   // ParsePatternSymbolType
bool GetDocTypeFilter(int idoctype, char* szOut);    // false outside the table
bool GetDocTypePattern(int idoctype, char* szOut);
bool FDocTypeAddsToProject(int idoctype);  // never for type 0
bool FKnownFileType(const char* szPath, bool (*pfnAccept)(const char* szPath));

// ---- Per document (DocTypeOptionsOfDoc and the other option reads are the document layer's) ----
// The options of the current document, kept for readers without a document.
void SetCurrentDocType(int idoctype);
int  IdoctypeCurrent();
const DocTypeOptions& CurrentDocTypeOptions();
// The screen or printer font of a document's type: the printer font unless the type prints with
// the screen font; the line-up flag follows LineUpWhiteSpace.
void FontDescOfDoc(const Doc* pdoc, bool fPrinter, FontDesc* pfd);
FontInfo* FontOfDoc(const Doc* pdoc, bool fPrinter);
// What a document is drawn or printed with before any style applies: its font (as above), the
// style sheet's default text and background colours (the printed colours on the printer) and
// its default shadow colour. Colours are RGB with red in the low byte.
struct DocFontAndColors {
    FontDesc fd;
    uint32_t crText;
    uint32_t crBack;
    uint32_t crShadow;   // the high byte is the shadow offset in pixels, 0 when the shadow is the background
};
void GetDocFontAndColors(const Doc* pdoc, bool fPrinter, DocFontAndColors* pfc);

// ---- Fonts ----
// Face and size (null and 0: "Consolas" 9 points on Vista and later, else "Courier New" 8),
// checked by creating it; when the face made differs or none can be made, the system's fixed
// ANSI font is described instead and the failure logged. Both fonts get the description.
void MakeDefaultFont(DocTypeFonts* pfonts, const char* szFace, int points);

// ---- Aliases ----
void LoadFileAliases();                    // (re)reads "FileAlias.txt" of the user data folder
int  CFileAliases();
bool FGetFileAlias(const char* szName, char* szAlias);   // 256 bytes; letter case ignored

// ---- "FileTypes" section ----
int  WriteDocTypesXml(XmlNode* psection);  // 0 when memory runs out
void ReadDocTypesXml(const XmlNode* psection, bool fMerge);

// ---- What the language layer calls ----
struct Stl;
// After a language object was made or destroyed: the kept language names resolved again.
void RefreshDocTypes();
