// docload.h: opening files as documents: encodings, line ends, private UTF-8 copies and the
// one sequential scan that builds a document's line lengths and block index.
#pragma once
#include "doc/doc.h"
#include "toolbox/codepage.h"

constexpr int32_t cpUtf16BE = 1201;                     // UTF-16 big endian
constexpr int32_t cpUtf16BEBom = cpUtf16BE + cpBomFlag; // 1049777: with its mark FE FF

bool    FBinaryFileName(const char* szPath);
// cp when text in it can be read and written here (FCodePageConvertible, or UTF-16 big endian),
// else UTF-8: no setting and no stored record stops a file from opening.
int32_t CpUsableOrUtf8(int32_t cp);
int32_t UTFTypeOfTextFile(Fn fn);     // 1049776, 1049777, 1113577, 1200 or -1
int     KsadOfTextFile(Fn fn);        // line-end kind 0..3, -1 on a read error
// Builds the document's lines from bytes [ibFrom, ibTo) of fn (ibTo -1: the whole file).
bool FDocLoadLines(Doc* pdoc, Fn fn, int64_t ibFrom, int64_t ibTo);
inline bool FDocLoad(Doc* pdoc, Fn fn) { return FDocLoadLines(pdoc, fn, 0, -1); }
// A temporary UTF-8 copy of fnSource becomes the backing file. Mode 0 moves other documents'
// runs out of the old backing file and loads the copy; 1 repoints the old file's runs to it; 2
// leaves the lines to the caller.
bool FDocMakePrivateCopy(Doc* pdoc, Fn fnSource, int mode);
Doc* PdocOpenFile(const char* szPath, int32_t iproj, bool fSync, bool fParse, bool fPrivate, int64_t ibFrom,
                  int64_t ibTo, int32_t codePage);
Doc* PdocOpen(const char* szPath, int32_t iproj, bool fSync);
Doc* PdocOpenWithEncoding(const char* szPath, int32_t iproj, bool fSync, int32_t codePage);
// A document opened for one pass (a parse and merge) and freed right after: opened quietly (no
// private copy, bookmarks or link ends), its file read through the open-file table's cache; it
// takes no DocID and its read-only state is not asked.
Doc* PdocOpenTransient(const char* szPath, int32_t iproj);
void DocUpdateReadOnly(Doc* pdoc);
bool FDocReload(Doc* pdoc, bool fNotify);
bool FDocReloadAfterSave(Doc* pdoc, bool fNotify);
bool DocSetEncodingAndReload(Doc* pdoc, int32_t codePage);
// Quiet loading (a workspace being restored): no link targets or bookmarks are bound.
void BeginQuietLoad();
void EndQuietLoad();
bool FQuietLoad();
