// styfoxl.h: style property lists: one style's properties as a compact list of typed items,
// and the primitives that find, remove, add and merge them. UI thread only; nothing allocates.
//
// A list (StyleProps) is one contiguous byte block, little-endian, no padding:
//   offset  size      field
//   0       4         flags: bit 0 the list holds a ParentStyle item; other bits 0
//   4       4         reserved, 0
//   8       ...       items in insertion order
//   end-8   8         terminator: an item of type 0, value 0
// An item (StyleProp):
//   0       4         type (sptXxx below); 0 ends the list; sptDead marks a dead item
//   4       4         value
//   8       n + 1     only for sptFontName and sptParentName: a zero-terminated UTF-8 text
// An item is 8 bytes, or 9 + the text's length, so items start at any byte: they are always
// copied in and out (accessors below), never read through a cast pointer.
//
// A list's size counts header, items and terminator: 16 when empty, never above 792, and every
// list buffer that an operation may grow is cbStylePropsMax bytes long.
#pragma once
#include <cstdint>

constexpr uint32_t cbStylePropsMax = 792;
constexpr uint32_t cbStylePropsEmpty = 16;
constexpr uint32_t cbStylePropHead = 8;
constexpr int cchStyleFaceMax = 31;     // FontName text
constexpr int cchStyleNameMax = 255;    // a style name, and a parent name's text

// Property types.
constexpr uint32_t sptEnd = 0;
constexpr uint32_t sptTextColor = 1;        // colour, red in the low byte
constexpr uint32_t sptBackColor = 2;
constexpr uint32_t sptBold = 3;             // 0 or 1
constexpr uint32_t sptItalic = 4;
constexpr uint32_t sptUnderline = 5;        // 0 None, 1 Single, 2 Double, 3 Dotted, 4 Thick
constexpr uint32_t sptFontName = 6;         // low byte pitch and family, bits 16-23 charset; text: face
constexpr uint32_t sptFontSizeQps = 7;      // quarter points
constexpr uint32_t sptScale = 8;            // percent of the inherited size
constexpr uint32_t sptBorder = 9;           // as Underline
constexpr uint32_t sptInverse = 10;
constexpr uint32_t sptFixedWhiteSpace = 11;
constexpr uint32_t sptStrikethrough = 12;
constexpr uint32_t sptShadowColor = 13;
constexpr uint32_t sptSpaceAbove = 14;      // percent of the line height
constexpr uint32_t sptSpaceBelow = 15;
constexpr uint32_t sptCharSpacing = 16;     // percent
constexpr uint32_t sptParentStyle = 19;     // style index of the parent (0 is never stored by merging)
constexpr uint32_t sptCapitals = 20;        // 0-5
constexpr uint32_t sptKeepWithNextLine = 21;
constexpr uint32_t sptParentName = 22;      // text: the parent's name, only while a sheet is read
constexpr uint32_t sptDead = 0x80000000u;

constexpr uint32_t grfStylePropsParent = 1;   // flags bit 0

// Byte-aligned views of a list and of one item: pointers to them may sit at any address.
struct StyleProps {
    uint8_t rgb[cbStylePropsEmpty];
};
struct StyleProp {
    uint8_t rgb[cbStylePropHead];
};

// An item put together in memory, for adding (MakeStyleProp) and for reading (GetStyleProp).
struct StylePropBuf {
    uint8_t rgb[cbStylePropHead + cchStyleNameMax + 1];
    StyleProp* P() { return (StyleProp*)rgb; }
    const StyleProp* P() const { return (const StyleProp*)rgb; }
};

// ---- Items ----
uint32_t TypeOfStyleProp(const StyleProp* pprop);
uint32_t ValueOfStyleProp(const StyleProp* pprop);
// The text of a FontName or parent-name item into sz (cchStyleNameMax + 1 bytes); "" otherwise.
void GetStylePropText(const StyleProp* pprop, char* sz);
uint32_t CbOfStyleProp(const StyleProp* pprop);   // 8, or 9 + text length for the text types
bool FStylePropHasText(uint32_t type);
// Builds an item in pbuf; the text (text types only) is cut to 255 bytes on a character start.
const StyleProp* MakeStyleProp(StylePropBuf* pbuf, uint32_t type, uint32_t value, const char* szText = nullptr);
// The item after pprop (at the terminator: the terminator itself).
const StyleProp* PNextStyleProp(const StyleProp* pprop);
StyleProp* PNextStyleProp(StyleProp* pprop);
const StyleProp* PFirstStyleProp(const StyleProps* pprops);
StyleProp* PFirstStyleProp(StyleProps* pprops);

// ---- Lists ----
void InitStyleProps(StyleProps* pprops);          // flags 0, reserved 0, terminator (size 16)
void UpdateStylePropsFlags(StyleProps* pprops);
uint32_t GetStylePropsFlags(const StyleProps* pprops);
uint32_t CbStyleProps(const StyleProps* pprops);
bool FStylePropsEmpty(const StyleProps* pprops);  // no items, dead ones aside
const StyleProp* PFindStyleProp(const StyleProps* pprops, uint32_t type);   // first of the type, or null
StyleProp* PFindStyleProp(StyleProps* pprops, uint32_t type);
bool FGetStyleProp(const StyleProps* pprops, uint32_t type, uint32_t* pvalue);
// Removes the item (which lies in the list), closes the gap, lowers *pcb, recomputes the flags.
void RemoveStylePropAt(StyleProps* pprops, uint32_t* pcb, StyleProp* pprop);
int  FRemoveStyleProp(StyleProps* pprops, uint32_t* pcb, uint32_t type);   // always 1
// Adds one item under the composition rules (a Scale multiplies, a size and a scale exclude each
// other, ParentStyle 0 removes the parent; with fKeep the value already there wins). False only
// when the list would pass 792 bytes even without its dead items: the list is then unchanged.
// The list's buffer must be cbStylePropsMax bytes long.
bool FMergeStyleProp(StyleProps* pprops, uint32_t* pcb, const StyleProp* pprop, bool fKeep);
inline bool FSetStyleProp(StyleProps* pprops, uint32_t* pcb, const StyleProp* pprop)
{
    return FMergeStyleProp(pprops, pcb, pprop, false);
}
// Each item of the other list in order; false at the first that does not fit (those before stay).
bool FMergeStyleProps(StyleProps* pprops, uint32_t* pcb, const StyleProps* ppropsOther, bool fKeep);
// The same for the items whose type t has bit t set in the mask; dead items are skipped.
bool FMergeStylePropsMasked(StyleProps* pprops, uint32_t* pcb, const StyleProps* ppropsOther, bool fKeep,
                            uint32_t grfMask);
bool FCopyStyleProps(StyleProps* pprops, uint32_t* pcb, const StyleProps* ppropsOther);
void CopyStylePropsMasked(StyleProps* pprops, uint32_t* pcb, const StyleProps* ppropsOther, uint32_t grfMask);
// A list of cb bytes read from outside: a terminator within cb, every item and text inside it,
// cb between 16 and 792. Its flags are not checked (UpdateStylePropsFlags recomputes them).
bool FStylePropsSound(const uint8_t* pb, uint32_t cb);
