// style.h: the style sheet: 131 built-in styles and any user styles, each a property list
// (styfoxl.h) with at most one parent, their names, inheritance, and the sheet's XML, CSS and
// earlier binary forms. UI thread only.
//
// Style index: 0-130 the built-in styles in their fixed order, 131 and up user styles in the
// order they were added, -1 none. A style without a parent inherits nothing.
//
// The earlier binary form (read only): the names list's saved Stl image (stl.h), then the styles'
// Plv image (plexvar.h: one item per style, each a property list) with a 336-byte header whose
// fields past the Plv's own are:
//   offset  size  field
//   44      4     names list slot: 0
//   48      4     format version, 0x3000001
//   52      2     built-in count (59 in sheets written before 3.00.0003)
//   54      282   reserved, 0
// The reader trusts no count, offset or list of the image.
#pragma once
#include "display/styfoxl.h"
#include "toolbox/font.h"
#include "toolbox/xmldoc.h"
#include <windows.h>
#include <cstdint>

struct Plv;
struct Stl;

constexpr int cStylesBuiltin = 131;
constexpr int cStylesBuiltinEarlier = 146;   // the earlier numbering
constexpr int cbStyleSheetHeader = 336;
constexpr uint32_t verStyleSheetFormat = 0x3000001;

struct StyleSheet {
    Plv*     plvStyles;     // one StyleProps item per style index
    Stl*     stlNames;      // every style's name, value its index; sorted by name (SortStlByName)
    uint32_t verFormat;     // verStyleSheetFormat
    uint16_t cBuiltin;      // 131 (59 in the oldest binary sheets)
};

// The display record a resolved style is applied to.
constexpr uint32_t grfDecorUnderline = 0x7;    // bits 0-2: underline kind 0-4
constexpr uint32_t grfDecorBorder = 0x38;      // bits 3-5: border kind 0-4
constexpr uint32_t grfDecorInverse = 0x80;
struct StyleAttrs {
    uint32_t grfDecor;      // grfDecorXxx
    uint32_t crText;        // text colour
    uint32_t crBack;        // back colour
    uint32_t crShadow;      // low 24 bits the colour; the top byte belongs to the formatter
    FontDesc fd;            // flags, pitch and family, size, face, character set
};

// ---- Lifetime ----
StyleSheet* StyleSheetNew();                      // the defaults; null when memory runs out
void FreeStyleSheet(StyleSheet* psheet);          // accepts null
StyleSheet* StyleSheetCopy(const StyleSheet* psheet);   // deep copy, or null
// With fFresh off the styles and names go first. False when memory ran out (the sheet is then
// short and must not be used).
bool FInitDefaultStyleSheet(StyleSheet* psheet, bool fFresh);

// ---- Names ----
int   CStyles(const StyleSheet* psheet);
// The built-in name of 0-130; "" for other indices.
const char* SzBuiltinStyleName(int isty);
// The name into szName (256 bytes): the built-in one for built-in indices, else the names list's;
// "" for an unknown index. Returns szName.
char* GetStyleNameOf(const StyleSheet* psheet, int isty, char* szName);
int   IStyleFromName(const StyleSheet* psheet, const char* szName);   // case and leading '_' ignored; -1
int   IStyleFromSt(const StyleSheet* psheet, const unsigned char* st);
// Name lookup in the built-in table alone (no sheet in force).
int   IBuiltinStyleFromName(const char* szName);
bool  FCommentStyle(int isty);   // 4, 74-78, 90, 95, 96, 113 and 118

// ---- Styles ----
// Inserts a style at isty (0..count): later styles, their name entries and every parent reference
// to them move up by one. False (nothing changed) when memory runs out or the arguments are bad.
bool FInsertStyleAt(StyleSheet* psheet, int isty, const char* szName, const StyleProps* pprops, uint32_t cb);
// Appends a user style (a copy of istyCopyFrom's list, or empty for -1). -1 for a blank name or
// when memory runs out. Does not check that the name is free.
int  IAddStyle(StyleSheet* psheet, const char* szName, int istyCopyFrom);
void DeleteUserStyle(StyleSheet* psheet, int isty);   // only above 130
// The style's own list (null for an unknown index) and its size.
const StyleProps* PStyleOwnProps(const StyleSheet* psheet, int isty, uint32_t* pcb = nullptr);
int  IParentStyle(const StyleSheet* psheet, int isty);         // 0 when none
int  IParentStyleOrNone(const StyleSheet* psheet, int isty);   // -1 when none
bool FStyleParentAllowed(const StyleSheet* psheet, int istyParent, int isty);
bool FStyleIsParent(const StyleSheet* psheet, int isty);
// The resolved list: the stored one when the style has no parent, else built in the buffer
// (cbStylePropsMax bytes). An unknown index gives an empty list.
const StyleProps* PResolveStyle(const StyleSheet* psheet, int isty, StyleProps* pbuf);
const StyleProp* PStyleOwnProp(const StyleSheet* psheet, int isty, uint32_t type);
// One item into the style's own list, keep off. False for a parent FStyleParentAllowed refuses,
// for a list that would pass 792 bytes, an unknown index or lack of memory.
bool FSetStyleSheetProp(StyleSheet* psheet, int isty, const StyleProp* pprop);
bool FPutStyleProps(StyleSheet* psheet, int isty, const StyleProps* pprops, uint32_t cb);
bool FRemoveStyleSheetProp(StyleSheet* psheet, int isty, uint32_t type);
// The style's own list merged into the given one (a cbStylePropsMax buffer), keep on.
bool FMergeStyleInto(const StyleSheet* psheet, int isty, StyleProps* pprops, uint32_t* pcb);
void ApplyStyle(const StyleSheet* psheet, int isty, StyleAttrs* pattrs);
void SetSymbolCharsFont(StyleSheet* psheet);
// Removes the parent of every style that is part of a cycle of parents (a sheet from outside).
void BreakStyleCycles(StyleSheet* psheet);

// ---- Forms ----
// The CSS form into pch (cchMax bytes, always terminated when cchMax > 0); the length the whole
// form takes (more than cchMax - 1: it was cut). pch may be null to measure.
int  CchStyleSheetCss(const StyleSheet* psheet, char* pch, int cchMax, const StyleAttrs* pbase, bool fWrap);
// 1, or 0 when memory ran out (the element may then be short).
int  WriteStyleSheetXml(const StyleSheet* psheet, XmlNode* psection);
// Rebuilds the defaults, then reads the section. 1, or 0 when memory ran out (the sheet may then
// be short and must not be used).
int  ReadStyleSheetXml(StyleSheet* psheet, const XmlNode* psection);
// A sheet of the earlier binary form at the file's position, written by the configuration file of
// version verFile. Null, with the error pending, when the image is truncated or damaged.
StyleSheet* StyleSheetReadBinary(int fn, VersionWord verFile);
// The earlier numbering's styles (146 built-in) into the sheet; user styles are added by name.
// False (the sheet unchanged) when memory runs out.
bool FImportEarlierStyleSheet(StyleSheet* psheet, const StyleSheet* psheetEarlier);
