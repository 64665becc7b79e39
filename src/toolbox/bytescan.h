// bytescan.h: byte searches sixteen bytes at a time (SSE2), for the loops that walk whole files:
// loading, pattern search, XML and line comparison. The C library's searches run a byte at a
// time under Wine. Any thread; nothing is allocated.
#pragma once
#include <cstddef>
#include <cstdint>

// The first ch in [pb, pbEnd), or pbEnd when there is none.
const uint8_t* PbFindByte(const uint8_t* pb, const uint8_t* pbEnd, uint8_t ch);
// The first ch1 or ch2 in [pb, pbEnd), or pbEnd when there is none.
const uint8_t* PbFindEitherByte(const uint8_t* pb, const uint8_t* pbEnd, uint8_t ch1, uint8_t ch2);
// The first byte in [pb, pbEnd) that is neither printable ASCII (0x20..0x7F) nor a tab, or pbEnd.
const uint8_t* PbFindNonPlain(const uint8_t* pb, const uint8_t* pbEnd);
// The first of ch1, ch2, ch3 in [pb, pbEnd), or pbEnd when there is none.
const uint8_t* PbFindAnyOf3(const uint8_t* pb, const uint8_t* pbEnd, uint8_t ch1, uint8_t ch2, uint8_t ch3);

// The first offset from ich at which the cchLit bytes of sz occur in pch[0, cch), or -1. With
// fUpper, sz is upper case and the text's ASCII letters compare as upper case.
int IchFindBytes(const char* pch, int cch, int ich, const char* sz, int cchLit, bool fUpper);
// The last offset at or before ich (clipped to the last possible start) at which the literal
// occurs in pch[0, cch), or -1; sz and fUpper as IchFindBytes takes them.
int IchFindBytesBack(const char* pch, int cch, int ich, const char* sz, int cchLit, bool fUpper);
