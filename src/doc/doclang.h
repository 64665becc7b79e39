// doclang.h: a document's type, its language and lexer-state cache, the per-document language
// operations, and its binding to a project's file record. UI thread only.
#pragma once
#include "doc/doc.h"

constexpr int idoctypeCmdOutput = 1;
constexpr int idoctypeSearchResults = 2;
constexpr int32_t clnTypedMax = 510000;   // larger documents get the default type and no parse

// ---- Document type ----
void DocDetectType(Doc* pdoc);
inline void DocRedetectType(Doc* pdoc) { DocDetectType(pdoc); }
void DocsRedetectTypes();
void DocSetDocType(Doc* pdoc, int idoctype);
void DocSetLang(Doc* pdoc, int ilang);
int  IdoctypeAtPos(Doc* pdoc, int32_t ln, int ich);
bool FDocWrapsWords(Doc* pdoc);
struct DocTypeOptions;
void DocTypeOptionsAtPos(Doc* pdoc, int32_t ln, int ich, DocTypeOptions* pdt);
bool FAutocompleteAtPos(Doc* pdoc, int32_t ln, int ich);
bool FDocExpandTabs(const Doc* pdoc);
bool FDocSmartPaste(const Doc* pdoc);
bool FDocSnippets(const Doc* pdoc);
bool FDocRefHighlights(const Doc* pdoc);
bool FDocOverview(const Doc* pdoc);
bool FDocIsMarkup(Doc* pdoc);
void GetDocTypeName(Doc* pdoc, char* szOut);   // 64 bytes; "" when none

// Frees the symbol list (parsed again when next needed; a held one is only marked stale) and
// invalidates the symbol trees shown of it.
void DocDropSymbols(Doc* pdoc);

// ---- Language operations ----
int  IlangAtPos(Doc* pdoc, int32_t ln, int ich);
int  IlangAtLine(Doc* pdoc, int32_t ln);
bool FDocInComment(Doc* pdoc, int32_t ln, int ich);
void DocGetLexState(Doc* pdoc, int32_t ln, int ich, uint16_t* pstate);
bool DocGetBlockAtLine(Doc* pdoc, int32_t ln, int32_t* plnFirst, int32_t* pcln);
struct FilteredReader;
struct RunList;
struct Sln;
// The language's filtered reader over the range, with the fixed mode 1 and width 32.
bool FDocBeginFilteredRead(Doc* pdoc, int32_t ln1, int ich1, int32_t ln2, int ich2, uint32_t grfOptions,
                           FilteredReader* prd);
bool FDocReadFilteredLine(FilteredReader* prd, int32_t* pln, Sln* psln);
// Fetches the line into sln and formats it into the run list.
void DocFormatLine(Doc* pdoc, int32_t ln, RunList* prl, Sln* psln);
bool FDocParseAll(Doc* pdoc, Tgl* ptgl, bool fInterrupt);
// The document type's parse pattern over every line; matches get the type parsePatternId - 1.
bool FDocParseByPattern(Doc* pdoc, Tgl* ptgl, bool fInterrupt);
int  IlangFamily(int ilang);
// After a language's keywords or settings changed: its family's documents (not clips, scratch
// or hidden) get their symbol lists marked stale; user languages' lexer-state caches are reset.
void DocsLangChanged(int ilang);
// After a configuration load: what the open documents and their windows show of the settings
// (formatted runs and their styles) is made again.
void DocsSettingsChanged();

// ---- Lexer-state cache ----
void  DocSetDlex(Doc* pdoc, Dlex* pdlex, bool fNotify);
Dlex* DocSwapDlex(Doc* pdoc, Dlex* pdlex, bool fNotify);   // the old cache, for the caller
void  DocLexEdit(Doc* pdoc, int kind, int32_t ln1, int32_t ln2);
void  DocResetLexState(Doc* pdoc);
Dlex* PdlexIfValid(Doc* pdoc);           // null when it holds no lines
bool  FLineLexFlag2(Doc* pdoc, int32_t ln);
bool  FLineLexOpen(Doc* pdoc, int32_t ln);

// ---- Symbol list ----
int  TglStateOfDoc(const Doc* pdoc);   // 0 without a list
void DocSetTglState(Doc* pdoc, int state);
bool FDocParsed(const Doc* pdoc);
bool FDocParsable(const Doc* pdoc);

// ---- Project binding ----
void DocSetProjFile(Doc* pdoc, int32_t iproj, int32_t rnFile);
void DocRebindToProject(Doc* pdoc, int32_t iproj);
void DocsRebindToProject(int32_t iproj);
// Binds every open document whose file belongs to the project (and that no other open project
// holds) to its file record there; a document bound to the project whose file left it is let go.
void ReassociateDocsWithProjects(int32_t iproj);
void DocSyncIntoProject(Doc* pdoc);
bool FDocProjFileStale(Doc* pdoc, bool fCheckStamp);
void DocMarkInProject(Doc* pdoc, int a, int b, int c);
