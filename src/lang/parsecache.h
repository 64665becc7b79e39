// parsecache.h: per-file parse caches (".corsc"): a document's symbol list and lexer-state cache
// kept on disk, used in place of a parse while nothing that influences the parse has changed.
//
// File layout (little-endian):
//   offset  size  field
//   0       4     magic 1584 (0x630)
//   4       4     writer version (0x04000071)
//   8       4     minimum reader version (0x04000029)
//   12      4     offset of the symbol-list block, 0 none
//   16      4     offset of the lexer-state block, 0 none
//   20      32    snapshot of the active parse-condition set
//   52      4     language index (signed), -1 for a user language
//   56      32    the language's token-macro signature
//   88      256   the source path the cache was written for, NUL-terminated (names that flatten
//                 alike never share a cache)
//   344     4     FNV-1a hash of the whole file, this field read as zero (damage is refused)
//   348     164   zero
//   512           the symbol-list block, then the lexer-state block
#pragma once
#include <cstdint>

struct Doc;

constexpr uint32_t magicParseCache = 1584;
constexpr uint32_t verParseCacheWriter = 0x04000071;
constexpr uint32_t verParseCacheMinReader = 0x04000029;
constexpr uint32_t verParseCacheOldest = 0x0400002A;   // writers up to this one are not trusted
constexpr int cbParseCacheHeader = 512;

bool FLangHasParseCache(int ilang);
bool FGetParseCachePath(Doc* pdoc, char* szOut);   // 256 bytes
bool FWriteParseCache(Doc* pdoc);
bool FReadParseCache(Doc* pdoc);
bool FDeleteParseCache(Doc* pdoc);

// The parse-condition layer gives the caches its active set: it activates the project's
// conditions, hands out the active set's 32-byte snapshot and releases them. Until it has
// installed itself no condition set can be vouched for, so no cache is written or used.
struct CondSnapshotSource {
    bool (*pfnBegin)(int32_t iproj);
    void (*pfnSnapshot)(uint8_t rgb[32]);
    void (*pfnEnd)();
};
void SetCondSnapshotSource(const CondSnapshotSource* psrc);   // null: none
// Parse caches are on and can be written and used (a condition source is installed).
bool FParseCachesUsable();
