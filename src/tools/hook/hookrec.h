// hookrec.h: what the editor and the hook program share: the handshake word and the command
// record. Header only, so that either side includes it without linking the other.
//
// Command record, 778 bytes, little-endian:
//   offset  size  field          use
//   0       2     erc            not used by the hook
//   2       2     retc           not used by the hook
//   4       2     fPause         nonzero: wait for Enter after the command
//   6       2     fEcho          nonzero: echo captured output to the console
//   8       2     fBeepWhenDone  not used by the hook
//   10      256   szProgram      the program part of the command line, zero-terminated
//   266     1     cchTail        length of the argument tail (at most 254)
//   267     255   rgchTail       the argument tail; its first cchTail bytes are used
//   522     256   szOutFile      capture file, zero-terminated; empty: no capture
// The command run is szProgram immediately followed by the tail.
//
// The reader keeps every field inside its own bytes: a cchTail above 254 counts as 254, and a
// szProgram or szOutFile without its zero ends at the field's last byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Passed first on the hook's command line to show that the editor started it.
constexpr char szHookMagic[] = "vrelk";

constexpr size_t cbHookRecord = 778;
constexpr size_t cbHookProgram = 256;
constexpr size_t cchHookTailMax = 254;
constexpr size_t cbHookTail = 255;
constexpr size_t cbHookOutFile = 256;
constexpr size_t cchHookCmdLineMax = cbHookProgram + cchHookTailMax;   // 510

struct HookCmdRecord {
    uint16_t erc;                            // the editor's; not used by the hook
    uint16_t retc;                           // the editor's; not used by the hook
    uint16_t fPause;                         // wait for Enter after the command
    uint16_t fEcho;                          // echo captured output to the console
    uint16_t fBeepWhenDone;                  // the editor's; not used by the hook
    char     szProgram[cbHookProgram + 1];   // one more byte: the field may fill all 256
    uint8_t  cchTail;                        // at most 254 once read
    char     rgchTail[cbHookTail + 1];       // zero-terminated after cchTail bytes once read
    char     szOutFile[cbHookOutFile + 1];
};

namespace hookrec {
inline uint16_t GetU16(const uint8_t* pb) { return (uint16_t)(pb[0] | pb[1] << 8); }
inline void PutU16(uint8_t* pb, uint16_t w)
{
    pb[0] = (uint8_t)w;
    pb[1] = (uint8_t)(w >> 8);
}
// A zero-terminated text of at most cb bytes taken from a field of cb bytes.
inline void GetField(const uint8_t* pb, size_t cb, char* sz)
{
    size_t cch = 0;
    while (cch < cb && pb[cch])
        cch++;
    memcpy(sz, pb, cch);
    sz[cch] = 0;
}
inline void PutField(uint8_t* pb, size_t cb, const char* sz)
{
    size_t cch = strlen(sz);
    memcpy(pb, sz, cch < cb ? cch : cb);
}
} // namespace hookrec

// Reads the record from its 778 bytes.
inline void ReadHookRecord(const uint8_t* pb, HookCmdRecord* prec)
{
    using namespace hookrec;
    prec->erc = GetU16(pb);
    prec->retc = GetU16(pb + 2);
    prec->fPause = GetU16(pb + 4);
    prec->fEcho = GetU16(pb + 6);
    prec->fBeepWhenDone = GetU16(pb + 8);
    GetField(pb + 10, cbHookProgram, prec->szProgram);
    prec->cchTail = pb[266] > cchHookTailMax ? (uint8_t)cchHookTailMax : pb[266];
    memcpy(prec->rgchTail, pb + 267, prec->cchTail);
    prec->rgchTail[prec->cchTail] = 0;
    GetField(pb + 522, cbHookOutFile, prec->szOutFile);
}

// Writes the record's 778 bytes. Texts longer than their fields are cut there; the tail gets
// at most 254 bytes.
inline void WriteHookRecord(const HookCmdRecord* prec, uint8_t* pb)
{
    using namespace hookrec;
    memset(pb, 0, cbHookRecord);
    PutU16(pb, prec->erc);
    PutU16(pb + 2, prec->retc);
    PutU16(pb + 4, prec->fPause);
    PutU16(pb + 6, prec->fEcho);
    PutU16(pb + 8, prec->fBeepWhenDone);
    PutField(pb + 10, cbHookProgram, prec->szProgram);
    size_t cch = prec->cchTail > cchHookTailMax ? cchHookTailMax : prec->cchTail;
    pb[266] = (uint8_t)cch;
    memcpy(pb + 267, prec->rgchTail, cch);
    PutField(pb + 522, cbHookOutFile, prec->szOutFile);
}

// The command line the hook runs: the program, then the tail (at most 510 bytes and a zero).
inline void HookCommandLine(const HookCmdRecord* prec, char (&szCmdLine)[cchHookCmdLineMax + 1])
{
    size_t cchProgram = strlen(prec->szProgram);
    memcpy(szCmdLine, prec->szProgram, cchProgram);
    memcpy(szCmdLine + cchProgram, prec->rgchTail, prec->cchTail);
    szCmdLine[cchProgram + prec->cchTail] = 0;
}
