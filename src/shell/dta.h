// dta.h: document types: the editing options each type gives its documents.
#pragma once
#include <cstdint>

// The options of one document type that documents and editing read.
struct DocType {
    int32_t WordWrap;
    int32_t ExpandTabs;
    int32_t EnterKeyIsEOL;
    int32_t AutoIndentMode;    // 0 none, 1 simple, 2 smart
    int32_t IndentOpenBrace;
    int32_t IndentCloseBrace;
    int32_t AllowAutocomplete;
    int32_t AllowSmartPaste;
    int32_t AllowSnippets;
    int32_t AutoInsertPairs;
    int32_t AddToProject;
    int32_t ShowRefHighlights;
    int32_t TabWidth;
    int32_t MarginWidth;
    int32_t IndentWidth;
    int32_t UseOverview;
    int32_t ilang;             // language index
    int32_t ParsePatternSymbolType;   // symbol type + 1 given to parse-pattern matches, 0 none
    char    szName[64];        // display name
    char    szFilter[256];     // file filter: ";"-separated wildcards ("*.c;*.h"), "" none
    char    szParsePattern[256];   // expression whose first group names a symbol, "" none
    int32_t parsePatternRexType;   // its expression kind (0..3)
};

int  CDocTypes();                                  // types in the table
// The options of a type; an index outside the table gives the first (default) type's.
void DocTypeOptions(int idoctype, DocType* pdt);
// The language index of the document type a path gets (the default type until the file
// filters are configured); -1 when that type has no language.
int  LangIdOfFile(const char* szPath);
int  IdoctypeOfLang(int ilang);   // the first document type of the language, 0 when none
// The type whose file filter matches the path's file name, 0 when none (from type 3 on: 1 and 2
// are command output and search results).
int  IdoctypeOfFileName(const char* szPath);
// The type the current document shows (the document-type layer's current type).
void SetCurrentDocType(int idoctype);
int  IdoctypeCurrent();
// Installs a type table (copied; the first row is the default type); null restores the built-in
// one. The configuration does this when it is read; tests install small tables.
bool FSetDocTypeTable(const DocType* rgdt, int cdt);


// ---- What the language layer calls ----
struct Stl;
// Turns the style name of each keyword entry (its second part) into the entry's style index: 0
// for a name no style has; an index above 130 becomes 0.
void ResolveKeywordStyles(Stl* stl);
// After languages changed: the open documents' types are detected again and the windows showing
// them brought up to date. Nothing shows document types yet; the calls are counted.
void RefreshDocTypes();
int  CDocTypeRefreshes();
