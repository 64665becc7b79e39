// xmldoc.h: settings files as trees of XmlNode records: building, querying, typed attributes,
// document versions and the writer. Reading text into a tree is in xmlfile.h.
// UI thread only; the module keeps no shared state.
//
// Text form written (UTF-8, no byte-order mark, CR LF line ends):
//   <?xml version="1.0" encoding="utf-8"?>
//   <Root AppVer="4.00.0113" AppVerMinReader="4.00.0000">   one tab of indent per level (at most 49)
//       <Item name="a" />                 up to 4 short attributes stay on the element's line
//       <Value>text</Value>               a value is written instead of the children
//       <Code><![CDATA[a < b]]></Code>    a value holding "<", ">" or "&"
//       <Pad>&#32;x&#9;</Pad>             blanks at the ends of a value as references
//       <Empty />                         an empty value
//       <!-- comment -->
//   </Root>
// Attributes go one per line (after the element name, then a line with the indent before ">")
// when the element has children, more than 4 attributes, or they would take 60 bytes or more.
// Nodes whose names begin with "$" are the program's own and never written.
#pragma once
#include <windows.h>
#include <cstdint>
#include "toolbox/keyinp.h"

class XmlToker;
struct XmlPool;
struct FontDesc;
struct Xywh;
typedef uint32_t VersionWord;                  // major << 24 | minor << 16 | build
constexpr VersionWord VerProgram = 0x04000071; // 4.00.0113

// The version checks' messages (codes compare by identity).
extern const char ercXmlNotValidFile[];   // "%s does not appear to be a valid %s file."
extern const char ercXmlNewerVersion[];   // "%s requires a newer version of Corlith to open it."
extern const char ercXmlOlderVersion[];   // "%s is for an older version of Corlith."

char* SzFromVersionWord(VersionWord ver, char* szBuf);   // "%d.%02d.%04d"; 32 bytes are enough
VersionWord VersionWordFromSz(const char* sz);           // 0 unless the text holds that form

// Index of sz in a null-ended table of texts (ignoring case, first 101 entries): 1 and *pi, else 0
// and *pi = 0.
int FFindInNameTable(const char* sz, int* pi, const char* const* rgszTable);

struct XmlNode {
    XmlNode* parent;      // null for a root or a detached node
    XmlNode* firstChild;  // null when none
    XmlNode* next;        // next sibling, null for the last
    XmlNode* attrs;       // the holder "A" whose children are the attributes; null when none
    int32_t  cChildren;   // number of children
    uint8_t  fValueInPool;  // value lies in the pool, not on the heap
    char*    name;        // UTF-8 in the node's own block, after the node; every node made by Create has one
                          // (nodes a reader cut from one pool may share one name)
    char*    value;       // UTF-8 or null: on the heap, or for a node read from text in its pool
    XmlNode* lastChild;   // cached last child, null when not known
    int32_t  ichStart;    // byte offset in the source text where the node began (0 when built)
    int32_t  ichEnd;      // byte offset just after the node's end
    XmlPool* pool;        // the block a reader cut the node from, null for a node of its own on the heap

    // ---- Building (null or 0 when memory runs out; the tree keeps what it had) ----
    static XmlNode* Create(const char* szName);
    XmlNode* AddChild(const char* szName);
    XmlNode* AddChildText(const char* szName, const char* szText);
    XmlNode* AddChildInt(const char* szName, int32_t n);
    XmlNode* AddChildLong(const char* szName, int32_t n) { return AddChildInt(szName, n); }
    XmlNode* AddChildChar(const char* szName, char ch);
    XmlNode* AddChildKeyCode(const char* szName, KeyCode kc);   // value = KeyCodeText
    // Links a detached child last (null passes through). Returns the child.
    XmlNode* AppendChild(XmlNode* pChild);
    int  FRemoveChild(XmlNode* pChild);   // 1 when it was a child
    void MoveTo(XmlNode* pParentNew);
    void TakeChildren(XmlNode* pOther);
    void Delete();                        // unlinks, frees everything, frees the node
    void FreeContents();                  // frees children, attributes, value and name; the node stays
    void SetValue(const char* sz);
    char* SetValueRange(const char* pchFirst, const char* pchLim);
    // An attribute whose value is the heap string szValue (null: none), which the node takes
    // over, freeing it even on failure. 1, or 0 when memory runs out.
    int  FAddAttrTake(const char* szName, char* szValue);
    void AddComment(const char* sz);

    // ---- Queries ----
    XmlNode* FindChild(const char* szName) const;
    int  CountChildren(const char* szName) const;
    void GetName(char* szBuf, int cch) const;    // at most cch bytes and a NUL
    void GetValue(char* szBuf, int cch) const;   // absent value: ""
    char* GetValueDup(char** psz) const;         // *psz = heap copy ("" when absent); null when absent
    int  FGetValueEnum(int* pi, const char* const* rgszTable) const;

    // ---- Attributes ----
    int FAddAttr(const char* szName, const char* szText);   // szText null: an attribute without value
    int FAddAttrInt(const char* szName, int32_t n);
    int FAddAttrLong(const char* szName, int32_t n) { return FAddAttrInt(szName, n); }
    int FAddAttrChar(const char* szName, char ch);
    int FAddAttrKeyCode(const char* szName, KeyCode kc);
    int FAddAttrColor(const char* szName, COLORREF cr);
    int FAddAttrVersion(const char* szName, VersionWord ver);
    int FAddAttrEnum(const char* szName, int i, const char* const* rgszTable);
    XmlNode* FindAttr(const char* szName) const;
    int FGetAttr(const char* szName, char* szBuf, int cch) const;   // buffer holds cch + 1
    int FGetAttrDup(const char* szName, char** psz) const;
    int FGetAttrInt(const char* szName, int32_t* pn) const;
    int FGetAttrIntOr(const char* szName, int32_t* pn, int32_t nDefault) const;
    // A stored setting read with its check: 1 and *pn when the attribute holds a decimal integer
    // (optional sign, digits, nothing else, within 32 bits) in [nMin, nMax] that pfnValid (when
    // given) accepts; 0 when absent; -1 for any other text, after a warning in the log naming
    // the document's file, this element, the attribute, its text and nKept, the value the
    // caller keeps.
    int ReadAttrIntChecked(const char* szName, int32_t nMin, int32_t nMax, bool (*pfnValid)(int32_t), int32_t nKept,
                           int32_t* pn) const;
    int32_t GetAttrIntOr(const char* szName, int32_t nDefault) const;
    int32_t GetAttrInt(const char* szName) const;
    int FGetAttrChar(const char* szName, char* pch) const;
    int FGetAttrKeyCode(const char* szName, KeyCode* pkc) const;   // *pkc = 0 first
    int FGetAttrColor(const char* szName, COLORREF* pcr) const;
    int FGetAttrVersion(const char* szName, VersionWord* pver) const;
    int FGetAttrEnum(const char* szName, int* pi, const char* const* rgszTable) const;
    int FGetAttrEnumOr(const char* szName, int* pi, const char* const* rgszTable, int iDefault) const;
    int FGetAttrEnumKeep(const char* szName, int* pi, const char* const* rgszTable) const;
    int FSetAttr(const char* szName, const char* szText);

    // A child element with "Left", "Top", "Right", "Bottom".
    int FAddRectElement(const char* szName, const RECT* prc);
    int FGetRectElement(const char* szName, RECT* prc) const;
    // The same element, the box converted from and to its corners.
    int FAddXywhElement(const char* szName, const Xywh* pxywh);
    int FGetXywhElement(const char* szName, Xywh* pxywh) const;
    // A child element with "name", "bold", "italic", "strikethrough", "underline" ("1", only
    // when set), "psize" (whole points), "fpfamily" and "charset". Reading zeroes the
    // description; a style is set when its attribute is present, whatever its text; the size
    // is 4 x "psize", else "qpsize", else 36 quarter points.
    int FAddFontElement(const char* szName, const FontDesc* pfd);
    int FGetFontElement(const char* szName, FontDesc* pfd) const;
    int FAddFont(const FontDesc* pfd) { return FAddFontElement("Font", pfd); }
    int FGetFont(FontDesc* pfd) const { return FGetFontElement("Font", pfd); }

    // ---- Documents ----
    XmlNode* Root();
    const XmlNode* Root() const;
    VersionWord GetDocAppVer() const;
    int  FGetDocVersions(VersionWord* pverApp, VersionWord* pverMinReader) const;
    // The "file" attribute of the root's "$" child (256-byte buffer); null and "" when none.
    const char* GetDocFileName(char* szBuf) const;
    int  FCheckDocVersion(const char* szRootName, const char* szKind, VersionWord verOldest) const;
    void SetDocVersion(VersionWord verMinReader);

    // ---- Writing ----
    int CbWrite(int depth) const;              // bytes PchWrite will write
    char* PchWrite(int depth, char* pch) const; // pch holds CbWrite(depth) bytes; the end
    // Composes the file, writes it beside the target and replaces the target: the target is
    // never left partial. 1, or 0 with the error pending.
    int FWriteFile(const char* szPath) const;

    // ---- Pools: a reader cuts a tree's nodes and texts from a few large blocks. A pool lives while
    // any node cut from it does, wherever that node has moved, so callers free nodes as always. ----
    static XmlPool* PoolNew(size_t cbHint);        // null when memory runs out (nodes then use the heap)
    static void PoolRelease(XmlPool* ppool);       // drops the reader's hold; accepts null
    static XmlNode* CreateIn(XmlPool* ppool, const char* szName);          // ppool null: Create
    static XmlNode* CreateIn(XmlPool* ppool, const char* szName, size_t cchName);
    static char* SzDupIn(XmlPool* ppool, const char* pch, size_t cch);     // ppool null: the heap
    // An attribute node named szName (value null), cut from ppool; null when memory runs out.
    XmlNode* AddAttrIn(XmlPool* ppool, const char* szName);
    XmlNode* AddAttrIn(XmlPool* ppool, const char* szName, size_t cchName);
    // sz (from SzDupIn with the same pool) becomes the value; the old value is freed.
    void SetValueIn(XmlPool* ppool, char* sz);
    // A block for a reader's text (cbText bytes, returned) with room for the tree before it, as
    // the pool's first block; null when memory runs out or the pool has blocks. Nothing is cut
    // from the text's bytes until PoolFollowReader names the reader's position: from then on
    // cuts may take the text already read. PoolFollowReader(ppool, nullptr) ends that.
    static char* PchPoolText(XmlPool* ppool, size_t cbText);   // cbText at most cbXmlPoolTextMax
    static void PoolFollowReader(XmlPool* ppool, const char* const* ppchRead);

    // ---- Reading steps (xmlfile.cpp) ----
    int FParseAttributes(XmlToker* ptk, bool* pfSelfClosing);
    int FParseMixedContent(XmlToker* ptk);
    int FJsonParseObject(XmlToker* ptk);
    int FJsonParseMember(XmlToker* ptk);
    int FJsonParseValue(XmlToker* ptk);
    int FJsonParseArray(XmlToker* ptk);
};

constexpr size_t cbXmlPoolTextMax = 0x10000000;

// Pools alive: for the tests.
int32_t CXmlPoolsLive();
