// cmdmisc.h: the advanced options. Each mirrors a switch of the subsystem that owns it; the record
// and a few extra values are stored as decimal text in the per-user key Options\Advanced. Switches
// whose owner keeps none yet are kept here. UI thread only.
#pragma once
#include <cstdint>

constexpr int cAdvancedOptions = 23;
enum AdvancedOption {
    advNoSymCache, advNoMissingSymCache, advNoProjSymCache, advNoLineLexCache, advNoFormatCache,
    advNoQuickFormat, advNoSmartUpdate, advNoFastTagCompare, advNoTagRelationCache, advShowHiddenTags,
    advNoBackgroundProjects, advNoLazyDocClose, advNoFileMapping, advNoProjServerFunctions,
    advMonitorDatabaseCorruption, advNoFileParseCache, advNoLowMemNotice, advNoCsharpBuiltinTypeAlias,
    advNoImportLookupForNamespaces, advNoCodeSearchIndex, advUseLogFile, advUseTraceLog, advFileCacheKbV2,
};

struct AdvancedOptions {
    int32_t rgval[cAdvancedOptions];
};

// The values stored beside the record. The two database sizes are kept in bytes.
struct AdvancedExtras {
    int32_t LogCommands = 0;
    int32_t LogFileNames = 0;
    int32_t LogRelationWindow = 0;
    int32_t LogContextWindow = 0;
    int32_t ContextWindowOpt1 = 0;
    int32_t IndexFileMapPageLimit = 1000;              // 5..100000
    uint32_t DatabaseMaxMapFileMB = 0;                 // 0..1000 MB
    uint32_t DatabaseReserveFreeMB = 400u * 1048576u;  // 400..2000 MB
};

// The registry name of one value of the record.
const char* SzAdvancedOptionName(int i);

// Start-up: the record from the switches, each value present in the registry replacing its field
// (a value that is not decimal text counts as missing), then applied; the extra values read and
// clamped (an IndexFileMapPageLimit of 762 reads as 1000).
void LoadAdvancedOptions();
void ReadAdvancedOptions(AdvancedOptions* popts);                 // the record from the switches
void ApplyAdvancedOptions(const AdvancedOptions* popts, bool fFromDialog);
void WriteAdvancedOptions(const AdvancedOptions* popts);         // the record and the extra values
const AdvancedExtras& AdvancedExtraValues();
// The switch of one value as the rest of the program reads it (nonzero: on).
int32_t AdvancedOptionValue(AdvancedOption opt);
