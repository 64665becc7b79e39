// tira.h: one entry of the symbol index (Tira) and the texts rebuilt from its symbol record.
//
// Tira (16 bytes, little-endian; blocks of the index hold them as they lie in the block file):
//   offset  width   field
//   0       24 bit  record number in the symbol records (0xFFFFFF: none)
//   3       8 bit   symbol type of the record
//   4       u32     the record's code metrics word (record offset 108), copied at insertion
//   8       u32     flags: bit 0 local symbol; bit 1 member entry; bit 2 syllable entry; bits 3-7
//                   syllable number (0-31); bit 31 the key has at most 4 characters
//   12      4 bytes the first 4 bytes of the entry's key text, zero-padded
//
// The key is not stored but rebuilt from the record: a main entry's key is the record's qualified
// name (its parent chain walked), a member entry's the record's own name with its instance, a
// syllable entry's fragment n of the qualified name with instance 0.
#pragma once
#include <cstdint>
#include "project/projdb.h"
#include "symbols/sad.h"

struct Fdb;

struct Tira {
    uint32_t rnTt;           // bits 0-23 record number, bits 24-31 symbol type
    uint32_t metrics;        // the record's metrics word
    uint32_t grf;            // fTiraXxx, syllable number in bits 3-7
    char     rgchPrefix[4];  // the key's first 4 bytes, zero-padded
};
static_assert(sizeof(Tira) == 16);

constexpr uint32_t rnTiraNone = 0xFFFFFF;
constexpr uint32_t fTiraLocal = 0x1;
constexpr uint32_t fTiraMember = 0x2;
constexpr uint32_t fTiraSyllable = 0x4;
constexpr uint32_t fTiraShortKey = 0x80000000;   // the prefix holds the whole key
constexpr int cTiraSyllablesMax = 32;            // the number has 5 bits

inline int32_t RnOfTira(const Tira* pt) { return (int32_t)(pt->rnTt & 0xFFFFFF); }
inline int TtOfTira(const Tira* pt) { return (int)(pt->rnTt >> 24); }
inline int ISylOfTira(const Tira* pt) { return (int)((pt->grf >> 3) & 31); }
inline uint32_t GrfTiraKind(const Tira* pt) { return pt->grf & (fTiraMember | fTiraSyllable | 0xF8); }

// Fills an entry for record rn under a key text: type and local flag from the record, its
// metrics word, the kind (fMember, iSyl >= 0: syllable iSyl), the short-key bit and the prefix.
void FillTira(Tira* pt, int32_t rn, const SymRec* prec, const char* szKey, bool fMember, int iSyl);

// The entry's key text (256 bytes) and the address it is compared by: a member entry one level
// of the record's name and instance, a syllable entry one level of the fragment and instance 0, a
// main entry the record's whole address. False, with an empty key and address, when the record
// cannot be read. prec (may be null) receives the record.
bool FTiraKeyOfEntry(const Tira* pt, const SymRecSource* psrc, char* szKey, Sad* psadKey, SymRec* prec);

// The key text and the record's address: a member entry gives its name and instance; otherwise
// the record's address and, as key, syllable n of it or its qualified name. A record that
// cannot be read gives an empty key and an empty address.
void TiraKeyAndSad(const Tira* pt, const SymRecSource* psrc, char* szKey, Sad* psad);
void TiraKeyText(const Tira* pt, const SymRecSource* psrc, char* szKey);   // 256 bytes
// The record's qualified name as a length-prefixed string of at most 79 characters (80 bytes).
void TiraName(const Tira* pt, const SymRecSource* psrc, unsigned char* st);
// The qualified name; with the index debug switch on, " mem(" last level ")" for a member entry or
// "  syl(" fragment ")" for a syllable entry. 256 bytes.
void TiraDescribe(const Tira* pt, const SymRecSource* psrc, char* szOut);

// A record source over an open ".corp_sym" record file: live records only.
void SymRecSourceOfHfdb(Fdb* hfdb, SymRecSource* psrc);
