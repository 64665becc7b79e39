// tagdesc.h: lookup presentation: the texts that show a location (type text, display name,
// context, descriptions, the declaration line and the hover tip) and the questions they ask of a
// location (a local? inside a class? a smart pointer?). UI thread only.
//
// Texts are UTF-8 in 256-byte buffers unless said. Tips are markup (toolbox/tooltip.h): every
// text taken from the source or a name is escaped ("&amp;", "&LT;", "&GT;") before the tags are
// added, and a tip is cut after escaping, never inside an entity or a tag.
#pragma once
#include "symbols/tag.h"
#include "toolbox/filedb.h"
#include <cstdint>

struct SymRec;

// Options: tips add the long description (and the declared type) below the declaration: on.
extern bool UseVerboseSourceTips;
// Descriptions end with the symbol's code metrics (" LOC:%d", " DC:%d", " BR:%d"): off.
extern bool DescriptionMetricsOption;

constexpr int cbTipHtmlMax = 1024;      // a tip's text, its terminator included
constexpr int cbTipDeclMax = 200;       // the declaration inside a tip

// "File"; else "Local " for a local, "Global " for a Variable without a container, then the
// type's display name.
void GetTagLocTypeText(const TagLoc* ploc, char* szOut);
// A local: its name in short form (4 levels); a File: its path relative to its project's source
// folder; else the full qualified name.
void GetTagLocDisplayName(const TagLoc* ploc, char* szOut);
// The enclosing symbol's name as a description shows it; "" when there is none.
void GetTagLocContextName(const TagLoc* ploc, char* szOut);
// Long: "%s in %s at line %d", " (%d lines)" for a span, the metrics with their option. Short:
// "%s of %s" with a context, else "%s in %s" with the path.
void GetTagLocDescription(const TagLoc* ploc, char* szOut, bool fLong);
// The declaration text as a length-prefixed string (255 bytes at most); with fBold it is markup
// (escaped, the name in "<b>"). False when the document cannot be had.
bool FGetTagLocDeclText(const TagLoc* ploc, unsigned char* st, bool fDecorate, bool fBold);
// The hover tip (cbTipHtmlMax bytes); "" for a type that has none.
void GetTagLocTooltipHtml(const TagLoc* ploc, char* szOut);
// Rewrites a declaration line in place (szText holds cbMax bytes): qualifiers "name::" go; the
// symbol's name becomes "Container::name" for a member of a class (bold with fBold), or with
// fBold just "<b>name</b>". An escaped text stays well formed.
void DecorateDeclText(const TagLoc* ploc, char* szText, bool fBold, int cbMax);

bool FTagLocIsLocal(const TagLoc* ploc);
bool FTagLocInClass(const TagLoc* ploc);
// A Class Template (or its placeholder) named like a standard smart pointer, or one with an
// "operator->" or "operator[]" member. False when interrupted.
bool FTagLocIsSmartPointer(const TagLoc* ploc, bool fInterruptible);
// Replaces the location by its enclosing symbol's location; false (unchanged) when there is none.
bool FTagLocToContainer(TagLoc* ploc);

// The innermost symbol record of the project's file rnFile that spans line ln.
bool FProjRecordAtLine(int32_t iproj, int32_t rnFile, int32_t ln, int32_t* prnOut, SymRec* precOut);
// The same from the chain that starts at rn, at most 6 levels down; a walk reads no more records
// than the file holds.
bool FProjInnermostRecordAt(int depth, Hfdb hfdbSym, int32_t rn, int32_t ln, int32_t* prnOut, SymRec* precOut);
