// crypto.h: base64 text, short secrets protected for the current user by the system's data
// protection, and the envelope: a payload scrambled with a key table, guarded by check bytes and
// carried as base64 text (the update information travels so).
// Base64 and envelopes keep no state; the key table and the entropy are settings set at start-up.
//
// Envelope (little-endian 32-bit words):
//   offset  size  field
//   0       4     magic, chosen by the user of the envelope
//   4       4     version: 2 with check bytes; 1 (no check bytes) is accepted when opening
//   8       4     0
//   12      4     check bytes: HashBytes of the plain payload with the seed, 4 bytes
//   16      28    seven filler words from the C library's pseudo-random generator
//   44      4     seed: selects the starting key byte and enters the hash
//   48      4     payload length
//   52      ...   the payload, each byte i exclusive-or'ed with key byte (seed + i) mod 4256
#pragma once
#include <cstdint>
#include "toolbox/heap.h"

constexpr uint32_t cbEnvelopeHeader = 52;
constexpr int cbEnvelopeKeys = 4256;
constexpr int cchProtectEntropy = 12;

// ---- Base64 (RFC 4648 alphabet, "=" padding, no line breaks) ----

// With a null buffer the encoded length ((cb + 2) / 3 * 4); otherwise writes the text (no zero)
// and returns its length.
int CchBase64Encode(char* pchOut, const void* pv, int cb);
// Decodes the first cch characters of pch that belong to the alphabet, stopping at the first
// other character, then skips any "=" that follow. Stops too before a byte that would pass
// cbOut. The characters consumed; *pcbOut the bytes written. Never an error.
int CchBase64Decode(const char* pch, int cch, void* pvOut, int cbOut, int* pcbOut);

// ---- Check bytes ----

// n bytes of a Pearson hash over pv with the seed and the 256-byte permutation rgbPerm (null:
// the program's own).
void HashBytes(const void* pv, int cb, uint32_t seed, int n, uint8_t* pbOut, const uint8_t* rgbPerm);

// ---- Protected strings ----

// The entropy text shared by protecting and unprotecting: 12 lower-case letters and digits
// (default "tarw4quinbe8"). 0 and unchanged for any other text.
int FSetProtectEntropy(const char* sz);
// The base64 text of sz protected for the current user, zero-terminated in cbOut bytes. 1; or 0
// and the empty text.
int FProtectString(const char* sz, char* szOut, int cbOut, const char* szDescription);
// The text of a protected base64 text, zero-terminated in cbOut bytes. 1; or 0 and the empty text.
int FUnprotectString(const char* szBase64, char* szOut, int cbOut);

// ---- Envelopes ----

// The key table: cbEnvelopeKeys bytes kept by the caller, or null for the program's own.
void SetEnvelopeKeyTable(const uint8_t* rgbKeys);
void ScrambleBytes(void* pv, int cb, uint32_t seed);   // its own inverse
// A new block (FreePv) holding the envelope of the payload; *pcbTotal its size. Null on failure.
void* PvSealEnvelope(const void* pv, uint32_t cb, uint32_t magic, uint32_t seed, uint32_t* pcbTotal);
// A new block (FreePv) holding the payload of the cbEnvelope bytes at pv, followed by a zero that
// *pcb does not count. Null when the magic differs, the version is not 1 or 2, the payload
// passes the bytes given, or (version 2) the check bytes differ.
void* PvOpenEnvelope(const void* pv, uint32_t cbEnvelope, uint32_t magic, uint32_t* pcb);
// A block holding the zero-terminated base64 text of the envelope of sz with its zero. Null on failure.
HeapBlock* HSealString(const char* sz, uint32_t magic, uint32_t seed);
// The payload of a base64 envelope text (a sealed string: the text with its zero). Null as for
// PvOpenEnvelope. FreePv.
void* PvOpenString(const char* szBase64, uint32_t magic);
