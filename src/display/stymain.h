// stymain.h: the current style sheet and what the rest of the editor asks of it: names, resolved
// properties, the default colours, and its configuration section. Until a sheet is made current
// (the configuration defaults do that at start-up) names come from the built-in table and colours
// from the configured ones. UI thread only.
#pragma once
#include "display/style.h"

struct XmlNode;

StyleSheet* PCurStyleSheet();   // null before the first sheet is made current
// Frees the current sheet and makes psheet (which it takes over) current; with fNotify,
// StylesChanged.
void SetCurStyleSheet(StyleSheet* psheet, bool fNotify);
// A new default sheet made current, then StylesChanged. False (the old sheet kept) when memory
// runs out.
bool ResetStyleSheet();
// Every loaded language's keyword and range styles turn their names into indices again.
void StylesChanged();
// Marks every source window for a full repaint.
void RepaintAllSourceWindows();

// The name of a style into szName (256 bytes); "" for an index no style has.
void GetStyleName(int isty, char* szName);
// The index of the style of that name (case and leading underscores ignored), -1 when none.
int  StyleIndexOfName(const char* szName);
// -1 when a style of that name exists or the name is blank; else the new style's index.
int  IAddCurStyle(const char* szName, int istyCopyFrom);
void DeleteCurUserStyle(int isty);
const StyleProp* PCurStyleOwnProp(int isty, uint32_t type);
bool FGetResolvedStyleProp(int isty, uint32_t type, uint32_t* pvalue);
bool FStyleEmpty(int isty);

COLORREF DefaultTextColor();
COLORREF DefaultBackColor();
COLORREF DefaultShadowColor();
COLORREF StyleTextColor(int isty);
COLORREF StyleBackColor(int isty);
COLORREF GuideLineColor();
COLORREF WhiteSpaceGlyphColor();

// ---- The configuration section "Styles" ----
// The current sheet's XML form (the defaults' when none is current). 0 when memory runs out.
int  FWriteStylesSection(XmlNode* psection);
// Reads the section into a new sheet and makes it current, repainting the source windows; when
// memory runs out the sheet in force stays.
void ReadStylesSection(const XmlNode* psection);
// A sheet from an older file with fewer than 131 built-in styles gets the missing ones back,
// with their names and defaults, before its user styles. True when it inserted any.
bool FRestoreBuiltinStyles();
