// cmdmisc.cpp: the advanced options and their registry values.
#include "commands/cmdmisc.h"
#include "display/format.h"
#include "commands/cmdhandlers.h"
#include "project/project.h"
#include "shell/hubinit.h"
#include "symbols/tag.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/reg.h"
#include <algorithm>

namespace {

// The order must match enum AdvancedOption, since the same index is used for the name and for
// rgval: index 22 is both "FileCacheKbV2" and advFileCacheKbV2. The texts are the stored value
// names, so changing one loses the setting saved under it.
const char* const rgszName[cAdvancedOptions] = {
    "NoSymCache", "NoMissingSymCache", "NoProjSymCache", "NoLineLexCache", "NoFormatCache", "NoQuickFormat",
    "NoSmartUpdate", "NoFastTagCompare", "NoTagRelationCache", "ShowHiddenTags", "NoBackgroundProjects",
    "NoLazyDocClose", "NoFileMapping", "NoProjServerFunctions", "MonitorDatabaseCorruption", "NoFileParseCache",
    "NoLowMemNotice", "NoCsharpBuiltinTypeAlias", "NoImportLookupForNamespaces", "NoCodeSearchIndex",
    "UseLogFile", "UseTraceLog", "FileCacheKbV2",
};

// The switches kept here; the log, trace and mapping switches and the file cache size live in
// the toolbox and are read from there.
AdvancedOptions switches = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             (int32_t)cbDiskCacheDefaultKb}};
AdvancedExtras extras;

const uint32_t cbMB = 1048576;

void ReadExtra(HKEY hkey, const char* szName, int32_t* pn)
{
    // A value that cannot be read leaves *pn untouched, so the caller's present value serves as
    // the default.
    int32_t n;
    if (FRegGetDecimal(hkey, szName, &n))
        *pn = n;
}

}  // namespace

const char* SzAdvancedOptionName(int i) { return i >= 0 && i < cAdvancedOptions ? rgszName[i] : ""; }

void ReadAdvancedOptions(AdvancedOptions* popts)
{
    *popts = switches;
    // These three are asked of their owners and replace the copies in switches. The mapping switch
    // is inverted: the option says "No", the toolbox says "enabled".
    popts->rgval[advUseLogFile] = FUseLogFile();
    popts->rgval[advUseTraceLog] = FTraceMode();
    popts->rgval[advNoFileMapping] = !FFileMappingEnabled();
}

void ApplyAdvancedOptions(const AdvancedOptions* popts, bool fFromDialog)
{
    (void)fFromDialog;
    // The old size is taken before the record is overwritten, because it is needed below if the
    // cache cannot be resized.
    int32_t kbOld = switches.rgval[advFileCacheKbV2];
    switches = *popts;
    EnableLogFile(popts->rgval[advUseLogFile] != 0);
    SetTraceMode(popts->rgval[advUseTraceLog] != 0);
    if (popts->rgval[advNoBackgroundProjects])
        CloseIdleProjects(0);
    EnableFileMapping(popts->rgval[advNoFileMapping] == 0);
    // A size of 0 becomes 1 and 5000 becomes 1024. When resizing fails the old size is stored
    // again, so the record does not claim a size that was refused.
    int32_t kb = std::clamp(popts->rgval[advFileCacheKbV2], 1, 1024);
    if (kb != kbOld && !FResizeDiskCache((uint32_t)kb))
        kb = kbOld;
    switches.rgval[advFileCacheKbV2] = kb;
    SdbcFlushLookupCaches();
    FormatResetCache();
}

void LoadAdvancedOptions()
{
    AdvancedOptions opts;
    ReadAdvancedOptions(&opts);
    HKEY hkey = HkeyAppAdvanced();
    if (!hkey) {
        // Without the key the current values are still applied, so the caches are flushed and the
        // toolbox switches set either way.
        ApplyAdvancedOptions(&opts, false);
        return;
    }
    for (int i = 0; i < cAdvancedOptions; ++i)
        ReadExtra(hkey, rgszName[i], &opts.rgval[i]);
    ApplyAdvancedOptions(&opts, false);
    ReadExtra(hkey, "LogCommands", &extras.LogCommands);
    ReadExtra(hkey, "LogFileNames", &extras.LogFileNames);
    ReadExtra(hkey, "LogRelationWindow", &extras.LogRelationWindow);
    ReadExtra(hkey, "LogContextWindow", &extras.LogContextWindow);
    ReadExtra(hkey, "ContextWindowOpt1", &extras.ContextWindowOpt1);
    int32_t n;
    if (FRegGetDecimal(hkey, "IndexFileMapPageLimit", &n))
        extras.IndexFileMapPageLimit = n == 762 ? 1000 : std::clamp(n, 5, 100000);
    // The registry holds megabytes, the field bytes. Clamping before the multiplication keeps the
    // product within 32 bits: the largest, 2000 MB below, is 2097152000.
    if (FRegGetDecimal(hkey, "DatabaseMaxMapFileMB", &n))
        extras.DatabaseMaxMapFileMB = (uint32_t)std::clamp(n, 0, 1000) * cbMB;
    if (FRegGetDecimal(hkey, "DatabaseReserveFreeMB", &n))
        extras.DatabaseReserveFreeMB = (uint32_t)std::clamp(n, 400, 2000) * cbMB;
}

void WriteAdvancedOptions(const AdvancedOptions* popts)
{
    HKEY hkey = HkeyAppAdvanced();
    if (!hkey)
        return;
    for (int i = 0; i < cAdvancedOptions; ++i)
        RegWriteInt(hkey, rgszName[i], popts->rgval[i]);
    RegWriteInt(hkey, "LogCommands", extras.LogCommands);
    RegWriteInt(hkey, "LogFileNames", extras.LogFileNames);
    RegWriteInt(hkey, "LogRelationWindow", extras.LogRelationWindow);
    RegWriteInt(hkey, "LogContextWindow", extras.LogContextWindow);
    RegWriteInt(hkey, "ContextWindowOpt1", extras.ContextWindowOpt1);
    RegWriteInt(hkey, "IndexFileMapPageLimit", extras.IndexFileMapPageLimit);
    // Divided back to megabytes, so that a load and a save leave the stored number as it was: 400
    // is kept as 419430400 and written as 400.
    RegWriteUint(hkey, "DatabaseMaxMapFileMB", extras.DatabaseMaxMapFileMB / cbMB);
    RegWriteUint(hkey, "DatabaseReserveFreeMB", extras.DatabaseReserveFreeMB / cbMB);
}

const AdvancedExtras& AdvancedExtraValues() { return extras; }

int32_t AdvancedOptionValue(AdvancedOption opt)
{
    // The whole record is read so that the switches owned by the toolbox show their present state.
    // An index outside the record gives 0.
    AdvancedOptions opts;
    ReadAdvancedOptions(&opts);
    return opt >= 0 && opt < cAdvancedOptions ? opts.rgval[opt] : 0;
}

int MiscCmd(int icmd) { return CmdNotAvailable(icmd); }
