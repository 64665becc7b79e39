// projdb.h: a project's symbol records, as the symbol layer reads them.
//
// Symbol record (180 bytes, ".corp_sym"):
//   0 live marker, 4 name length (<= 79), 5 name, 84 name line, 88 name character, 92 first line,
//   96 first character, 100 last line, 104 last character, 108 metrics, 112 metrics 2, 116 0,
//   120 next (-2 ends), 124 parent (-2 top level), 128 first child (-2 none), 132 file record,
//   136 parser value B, 140 type word (bits 0-7 type, 8-15 attribute, 16-23 instance, 24 hidden,
//   25 reclaim, 26 local, 27-28 record bits), 144 more flags (0-7 parser value A, 8-15 language,
//   16 virtual), 148 reserved.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct SymRec {
    uint32_t live;
    uint8_t  cchName;
    char     rgchName[79];
    int32_t  lnName, ichName, lnFirst, ichFirst, lnLast, ichLast;
    uint32_t metrics[2];
    uint32_t reserved;
    int32_t  rnNext, rnParent, rnFirstChild, rnFile;
    int32_t  parserB;
    uint32_t typeWord;
    uint32_t moreFlags;
    uint8_t  reserved2[32];
};
#pragma pack(pop)
static_assert(sizeof(SymRec) == 180);

constexpr int32_t rnChainEnd = -2;

inline int TtOfSymRec(const SymRec* prec) { return prec->typeWord & 0xFF; }
inline int InstOfSymRec(const SymRec* prec) { return (prec->typeWord >> 16) & 0xFF; }
inline int LangOfSymRec(const SymRec* prec) { return (prec->moreFlags >> 8) & 0xFF; }

// Where records come from: an open project's record file, or a test's table.
struct SymRecSource {
    void* ctx;
    // Reads record rn into *prec; false on a read failure.
    bool (*pfnRead)(void* ctx, int32_t rn, SymRec* prec);
};

// The open project's record source (its ".corp_sym"); false when the project is not open or
// has no symbol records.
bool FSymRecSourceOfProj(int32_t iproj, SymRecSource* psrc);
// The project's id: its record number in the project list file; -1 when it is not open or has none.
int32_t ProjIdOf(int32_t iproj);
// The first symbol record of a file record of an open project; rnChainEnd when it has none or
// the project is not open.
int32_t RnFirstSymbolOfFile(int32_t iproj, int32_t rnFile);
