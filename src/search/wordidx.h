// wordidx.h: the project file word index. Each project file has three word signatures (all
// identifiers, their fragments, the identifiers of code), bit sets in the style of a Bloom filter
// with two hashes, stored as records of ".corp_xr", ".corp_xf" and ".corp_xc" (record files of
// kind 0x1011, 2024 bytes). A search for one whole word tests them before it opens a file.
// Languages keep their keyword sets in the same layout. UI thread only.
//
// Word record, little-endian:
//   offset  size   field
//   0       4      live marker (the record-file layer's)
//   4       4      the file's record number in ".corproj"
//   8       4      identifiers recorded
//   12      8      zero
//   20      1000   bit set A (7993 bits): bit (low half % 8) of byte (low half / 8)
//   1020    2      zero
//   1022    1000   bit set B: the same with the high half
//   2022    2      zero
// A record that cannot be read, that is not live or whose head names another file is no
// signature: the file is searched.
#pragma once
#include <cstdint>

struct Doc;
struct SearchOptions;
struct SearchRun;
struct Stl;
class Lang;
class REX;

constexpr int cbWordRecord = 2024;
constexpr int ibWordRecFile = 4, ibWordRecCount = 8;
constexpr int ibWordSetA = 20, ibWordSetB = 1022;
constexpr uint32_t cWordHashModulus = 7993;
constexpr uint32_t wordHashNone = 0xFFFFFFFFu;
constexpr uint32_t grfFileSignatureUntrusted = 0x1000000;   // on a file list entry

// The hash of the identifier [pchStart, pchEnd): 2 to 128 letters, digits, "$", "_", "~", not
// beginning with a digit, ASCII case folded; else wordHashNone.
uint32_t WordHash(const char* pchStart, const char* pchEnd, uint32_t modulus = cWordHashModulus);
void SetWordHashBits(uint8_t* rgbRecord, uint32_t hash);
// Both bits set; true for wordHashNone.
bool FWordBitsSet(const uint8_t* rgbRecord, uint32_t hash);
// Records every string of the list.
void SetWordBits(uint8_t* rgbRecord, const Stl* stl);

// -1 (wordHashNone) unless a project is open, the pattern is a single literal of the own
// engine, FindWholeWords is on and FindNonMatch off; else the hash of its first token.
uint32_t PatternWordHash(const REX* prex, const SearchOptions* popt);

// Whether the word (with its hash) is a keyword of the language; the last question is cached.
bool IsLangKeywordCached(Lang* plang, uint32_t hash, const char* szWord);
void ResetKeywordCache();

// Builds and stores the three signatures of the document's project file. False when interrupted
// or when they cannot be stored.
bool BuildFileWordIndex(int32_t iproj, Doc* pdoc, bool fInterruptible);

// The prefilter of the file loops: false only when the file certainly holds no match of the run.
// wEntry is the file's list entry (record number and flags), szPath its full path.
bool FileMayContain(const SearchRun* prun, int32_t iproj, uint32_t wEntry, const char* szPath);
// The keyword-expression prefilter: the run's terms tested against a file's all-words and
// fragment signatures (rgbFrag null: none), the expression evaluated over the answers.
bool TermsMayMatch(const SearchRun* prun, const uint8_t* rgbAll, const uint8_t* rgbFrag, const char* szPath);
