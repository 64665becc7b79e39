// symio.h: the byte-level writer and the bounded reader shared by the stored symbol and
// relation lists. Every field is written and read one by one (the in-memory records hold full
// pointers where the stored form has 32-bit slots).
#pragma once
#include "toolbox/file.h"
#include <cstdint>
#include <cstring>
#include <vector>

struct SymWriter {
    std::vector<uint8_t> buf;
    Fn fn;
    bool fOk = true;

    explicit SymWriter(Fn fnOut) : fn(fnOut) {}
    void U32(uint32_t v) { uint8_t b[4]; memcpy(b, &v, 4); buf.insert(buf.end(), b, b + 4); }
    void I32(int32_t v) { U32((uint32_t)v); }
    void U16(uint16_t v) { uint8_t b[2]; memcpy(b, &v, 2); buf.insert(buf.end(), b, b + 2); }
    void U8(uint8_t v) { buf.push_back(v); }
    void Bytes(const void* pv, size_t cb) { buf.insert(buf.end(), (const uint8_t*)pv, (const uint8_t*)pv + cb); }
    void Zero(size_t cb) { buf.insert(buf.end(), cb, 0); }
    // Writes what is gathered; later writes of other modules may follow directly on fn.
    bool Flush()
    {
        if (fOk && !buf.empty())
            fOk = FWriteFn(fn, buf.data(), (uint32_t)buf.size()) != 0;
        buf.clear();
        return fOk;
    }
};

// Reads from fn, never more than the bytes left in the file.
struct SymReader {
    Fn fn;
    bool fOk = true;

    explicit SymReader(Fn fnIn) : fn(fnIn) {}
    uint32_t CbLeft() const
    {
        uint32_t cb = CbOfFn(fn), pos = PosOfFn(fn);
        return cb > pos ? cb - pos : 0;
    }
    bool Read(void* pv, uint32_t cb)
    {
        if (!fOk || cb > CbLeft() || (cb && !FReadFn(fn, pv, cb)))
            fOk = false;
        if (!fOk)
            memset(pv, 0, cb);
        return fOk;
    }
    uint32_t U32() { uint32_t v = 0; Read(&v, 4); return v; }
    int32_t I32() { return (int32_t)U32(); }
    uint16_t U16() { uint16_t v = 0; Read(&v, 2); return v; }
    uint8_t U8() { uint8_t v = 0; Read(&v, 1); return v; }
};

// A pointer slot: present unless 0 or -1.
inline bool FSlotPresent(uint32_t v) { return v != 0 && v != 0xFFFFFFFFu; }
