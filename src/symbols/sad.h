// sad.h: symbol addresses (Sad) and located symbols (SadInfo), with the helpers that edit a
// qualified name: levels, separators and per-level instance numbers, the XML attributes and the
// display form.
//
// A qualified name joins its levels with "."; a "." inside one level's own name is the byte 2
// (chSymSep); a level that must hold dots freely (a file name) is enclosed in bytes 1 (chQuote).
// At most 20 levels and 255 bytes.
//
// Sad (548 bytes, plain value):
//   0    u32        levels, 0-20
//   4    char[256]  qualified name, zero-terminated
//   260  u8[20]     instance of each level, outermost first
//   280  i32        project id, -1 none
//   284  i32        record number in the project's symbol records, -1 none
//   288  i32        record number of the file in the project's file records, -1 none
//   292  char[256]  full path of the symbol's file
// SadInfo (596 bytes): a Sad, then
//   548  i32 x 7    first line, first character, last line, last character, name line, name character, line count
//   576  u8         symbol type;  577 u8 attribute;  578 u8 language;  579 u8 depth (levels - 1)
//   580  u16        flags: bit 0 local, bits 1-2 record bits, bit 3 virtual or project
//   582  u8 x 2     parser value (low byte) and a spare byte
//   584  u32 x 2    code metrics words
//   592  i32        item id of Clip and Snippet symbols
#pragma once
#include <cstdint>

struct XmlNode;

constexpr char chSymSep = 2;     // a "." of a level's own name
constexpr char chQuote = 1;      // encloses a level that may hold dots
constexpr int cLevelsMax = 20;
constexpr int cchSadNameMax = 255;

struct Sad {
    uint32_t cLevels;                 // 0 for an empty address
    char     szName[256];             // levels joined by "."
    uint8_t  rgInstance[cLevelsMax];  // instance of each level, outermost first
    int32_t  projectId;               // open project's unique id, -1 none
    int32_t  rnSym;                   // symbol record number, -1 none
    int32_t  rnFile;                  // file record number, -1 none
    char     szPath[256];             // full path of the symbol's file
};
static_assert(sizeof(Sad) == 548);

struct SadInfo {
    Sad      sad;
    int32_t  lnFirst, ichFirst, lnLast, ichLast, lnName, ichName, cln;
    uint8_t  tt;
    uint8_t  attr;
    uint8_t  ilang;
    uint8_t  depth;       // levels - 1
    uint16_t grf;         // fSadiXxx
    uint8_t  parserA;     // low byte of the entry's first parser value
    uint8_t  spare;
    uint32_t metrics[2];
    int32_t  itemId;      // Clip and Snippet symbols
};
static_assert(sizeof(SadInfo) == 596);

constexpr uint16_t fSadiLocal = 0x1;
constexpr uint16_t fSadiRecordBits = 0x6;
constexpr uint16_t fSadiVirtual = 0x8;

// ---- Whole addresses ----
void ClearSad(Sad* psad);                      // empty name, 0 levels, the ids -1, empty path
void CopySad(Sad* pdst, const Sad* psrc);      // the level count clamped to 0-20
// One level holding the whole name, its dots turned into byte 2.
void SadSetSimpleName(Sad* psad, const char* szName, int inst);
// One level holding the name as it is (at most 255 bytes).
void SadSetSingle(Sad* psad, const char* szName, int inst);
// The dotted name (255 bytes at most), its levels counted (at most 20: the name ends before a
// 21st); the first level gets inst, the others 0; ".." ends the name at its first dot.
void SadSetQualName(Sad* psad, const char* szQual, int inst);
void SadFromString(Sad* psad, const char* sz);   // cleared; a non-empty text: one level, dots kept as byte 2

// ---- Levels: nothing happens at 20 levels or when the name would pass 254 bytes ----
bool FSadAppendLevel(Sad* psad, const unsigned char* stLevel, int inst);
bool FSadPrependLevel(Sad* psad, const unsigned char* stLevel, int inst);
inline void SadAppendLevel(Sad* psad, const unsigned char* st, int inst) { FSadAppendLevel(psad, st, inst); }
inline void SadPrependLevel(Sad* psad, const unsigned char* st, int inst) { FSadPrependLevel(psad, st, inst); }
void SadPrependLevelSz(Sad* psad, const char* sz, int inst);   // sz cut at 255
void SadAppendNamed(Sad* psad, const char* szName, int inst);
void SadAppendSad(Sad* psad, const Sad* pother);
void SadSetLevelInstance(Sad* psad, int level, int inst);       // level -1: the last
void SadGetQualifier(const Sad* psad, char* szBuf);             // all levels but the last ("" for one)
void SadGetFirstLevel(const Sad* psad, char* szBuf);            // "" unless two or more levels
void SadFormatInstances(const Sad* psad, char* szBuf);          // "0.2.0"
int  CompareSadInstances(const Sad* pa, const Sad* pb);
// Reads up to 20 decimal numbers separated by "."; the level count becomes their number, 1 for "".
void SadParseInstances(Sad* psad, const char* sz);
// Steps *ppch (a position in psad->szName at the start of a level, or its end) back to the start
// of the previous level: its name (at most 79 bytes) and instance, and --*plevel. False at the first.
bool FSadPrevLevel(const Sad* psad, const char** ppch, int* plevel, char* szLevel, int* pinst);

// ---- XML attributes "Symbol" and "SymbolInstance" ----
int SadWriteXml(const Sad* psad, XmlNode* pnode);
int SadReadXml(Sad* psad, const XmlNode* pnode);   // 0 when "Symbol" is missing

// ---- Display ----
// The qualified name for display, cut with ".." when long (at most cLevelsShown levels; 55
// characters); ilang 1 and 3 get "::" for single dots; -1 leaves them. szOut holds 256 bytes.
void SadFormat(const Sad* psad, char* szOut, int cLevelsShown, int ilang);
inline void SadFormatDefault(const Sad* psad, char* szOut, int ilang) { SadFormat(psad, szOut, 99, ilang); }
// The same without the language rewrite, then cut to cchMax (-1: no limit).
void SadGetDisplayName(const Sad* psad, char* szOut, int cLevelsShown, int cchMax);

// ---- Name text helpers ----
const char* PchEndOfLevel(const char* sz);                   // end of the first level (byte-1 quoting honoured)
bool FNextLevel(const char** ppch, char* szBuf, int cbBuf);  // the next level; false at the end
const char* PchLastNameSep(const char* sz);                  // the separator before the last level, or the end
void GetSadLastLevel(const Sad* psad, char* szOut);         // the last level's name, its own dots as dots (256 bytes)
void JoinQualifiedName(const char* szQual, const char* szName, char* szBuf);   // 511-byte buffer
void DotsToSymSep(char* sz);
void StDotsToSymSep(unsigned char* st);
void SymSepToDots(char* sz);
void SymSepToCppScope(char* sz, int ilang);   // 1 and 3 only; ".." stays; within 255 bytes
void NormaliseCppName(const char* szName, char* szOut);   // "::" becomes "."
// "%s"-style copy of at most 79 characters as an St.
unsigned char* StFromSzName79(const char* sz, unsigned char* st);
// One allocated block: cb (u32), the cb bytes, then the name and its NUL. Null when memory is short.
void* PackNameWithBytes(const char* szName, int cb, const void* pvBytes);
