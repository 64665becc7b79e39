// toolbox.cpp: toolbox settings and the log file's descriptor.
#include "toolbox/toolbox.h"
#include "toolbox/dirt.h"
#include "toolbox/font.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <fcntl.h>
#include <share.h>
#include <io.h>
#include <sys/locking.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>

// Holds settings that other layers install at start-up and looks after the trace log's file
// descriptor. The setters store into file-level variables that the getters, KeyForEditControl and
// the version formatters read later; until then the folders are empty, the commands 0 and the key
// lookup null. The display preferences go to and from an XML child element through one table of
// switches, with the scale handled apart. This record starts with the same values that
// InitRemoteAccessPrefs writes, so the two lists must change together. The log functions keep no
// state here: the caller holds the descriptor from FdOpenLogFile to CloseLogFd.
RemoteAccessPrefs remoteAccessPrefs = {1, 1, 0, 1, 0, 1, 0, 100, 0};

namespace {

char szProgramDir[256];
char szUserDataDir[256];
int32_t rgcmdToolbox[cToolboxCommands];
PfnCmdOfKey pfnCmdOfKey;
char szBuildDate[64] = __DATE__;
VersionWord verToolbox = VerProgram;

constexpr long cbLogLock = 2147483647;   // bytes 0 to 2,147,483,646

// Ties an attribute name to the field it is stored in, so that reading and writing walk the same
// table and cannot disagree on a name.
struct PrefAttr {
    const char* szName;
    int32_t RemoteAccessPrefs::*pField;
};
const PrefAttr rgPrefAttr[] = {
    {"NoTransparent", &RemoteAccessPrefs::fNoTransparent},
    {"NoLogoGraphics", &RemoteAccessPrefs::fNoLogoGraphics},
    {"NoGradients", &RemoteAccessPrefs::fNoGradients},
    {"NoAnimation", &RemoteAccessPrefs::fNoAnimation},
    {"NoThemes", &RemoteAccessPrefs::fNoThemes},
    {"NoSmoothScroll", &RemoteAccessPrefs::fNoSmoothScroll},
    {"NoDropShadowText", &RemoteAccessPrefs::fNoDropShadowText},
    {"NoDblBuffer", &RemoteAccessPrefs::fNoDblBuffer},
};
const char szRemoteElement[] = "RemoteAccessPreferences";

} // namespace

// ---- Folders and commands ----

void SetToolboxProgramDir(const char* szDir) { SzCopy255(szDir, szProgramDir); }
void SetToolboxUserDataDir(const char* szDir) { SzCopy255(szDir, szUserDataDir); }
const char* SzToolboxProgramDir() { return szProgramDir; }
const char* SzToolboxUserDataDir() { return szUserDataDir; }

// Copies the full table of 20 entries, so the caller's array must have at least that many.
void SetToolboxCommands(const int32_t* rgcmd) { memcpy(rgcmdToolbox, rgcmd, sizeof rgcmdToolbox); }
int32_t CmdOfToolboxEntry(int i) { return i >= 0 && i < cToolboxCommands ? rgcmdToolbox[i] : 0; }

void SetKeyMapLookup(PfnCmdOfKey pfn) { pfnCmdOfKey = pfn; }
int32_t CmdBoundToKey(KeyCode kc) { return pfnCmdOfKey ? pfnCmdOfKey(kc) : 0; }

// An unbound key (command 0) must not match an entry the command layer left at 0.
KeyCode KeyForEditControl(KeyCode kc)
{
    // Bound keys are translated by command: a key bound to the copy command comes back as 0x40043,
    // Ctrl+C, whatever key it was. A key bound to some other command passes through unchanged.
    int32_t cmd = pfnCmdOfKey ? pfnCmdOfKey(kc) : 0;
    if (cmd == 0)
        return kc;
    if (cmd == rgcmdToolbox[icmdToolboxCopy])
        return 0x40043;
    if (cmd == rgcmdToolbox[icmdToolboxCut])
        return 0x40058;
    if (cmd == rgcmdToolbox[icmdToolboxPaste])
        return 0x40056;
    if (cmd == rgcmdToolbox[icmdToolboxUndo])
        return 0x4005A;
    return kc;
}

// ---- Version ----

void SetToolboxVersion(const char* szDate, VersionWord ver)
{
    snprintf(szBuildDate, sizeof szBuildDate, "%s", szDate);
    verToolbox = ver;
}

void FormatVersionText(char* szBuf, int cbBuf)
{
    // The version word holds the major number in its top byte, the minor in the next and the build
    // in the low 16 bits: 0x0102002A gives "Version 1.02.0042".
    snprintf(szBuf, cbBuf, "Version %d.%02d.%04d Built on %s", (int)(verToolbox >> 24), (int)((verToolbox >> 16) & 0xFF),
             (int)(verToolbox & 0xFFFF), szBuildDate);
}

void FormatProgramVersion(char* szBuf, int cbBuf)
{
    char sz[32];
    snprintf(szBuf, cbBuf, "%s", SzFromVersionWord(verToolbox, sz));
}

// ---- Remote-access display preferences ----

void InitRemoteAccessPrefs(RemoteAccessPrefs* prap) { *prap = RemoteAccessPrefs{1, 1, 0, 1, 0, 1, 0, 100, 0}; }

int WriteRemoteAccessPrefs(XmlNode* pnode, const RemoteAccessPrefs* prap)
{
    XmlNode* pchild = pnode->AddChild(szRemoteElement);
    if (!pchild)
        return 0;
    int fOK = 1;
    // Any nonzero switch is written as 1, because the reader accepts only 0 and 1. A failed
    // attribute does not stop the others from being tried, and the child stays in the node.
    for (const PrefAttr& a : rgPrefAttr)
        fOK &= pchild->FAddAttrInt(a.szName, prap->*a.pField ? 1 : 0);
    return fOK & pchild->FAddAttrInt("ScalePercent", prap->scalePercent);
}

int FReadRemoteAccessPrefs(const XmlNode* pnode, RemoteAccessPrefs* prap)
{
    const XmlNode* pchild = pnode->FindChild(szRemoteElement);
    if (!pchild)
        return 0;
    // Checked as the configuration's records are: a value that fails keeps the field (logged).
    for (const PrefAttr& a : rgPrefAttr)
        pchild->ReadAttrIntChecked(a.szName, 0, 1, nullptr, prap->*a.pField, &(prap->*a.pField));
    pchild->ReadAttrIntChecked("ScalePercent", 10, 1000, nullptr, prap->scalePercent, &prap->scalePercent);
    return 1;
}

void ApplyRemoteScale(const RemoteAccessPrefs* prap) { SetFontScalePercent(prap->scalePercent); }

// ---- The trace log file ----

int FdOpenLogFile(const char* szPath)
{
    // Converted on the stack: this runs under the log lock, where a heap failure would log again.
    wchar_t wsz[MAX_PATH + 1];
    // The count includes the terminator, so 1 means an empty path and 0 a failed conversion:
    // invalid UTF-8, or a path too long for the buffer.
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, szPath, -1, wsz, MAX_PATH + 1) <= 1)
        return -1;
    // The open itself shares the file with everyone; only the byte lock below keeps a second
    // instance out. _O_NOINHERIT keeps a child process from holding the file open.
    int fd = _wsopen(wsz, _O_RDWR | _O_BINARY | _O_CREAT | _O_NOINHERIT, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return -1;
    // A second instance finds the range locked and moves on to the next log name.
    if (_lseek(fd, 0, SEEK_SET) != 0 || _locking(fd, _LK_NBLCK, cbLogLock) != 0) {
        _close(fd);
        return -1;
    }
    // The lock had to start at byte 0, so the move to the end for appending comes after it; the
    // 64-bit seek also handles a file beyond 2 GB.
    _lseeki64(fd, 0, SEEK_END);
    return fd;
}

void CloseLogFd(int fd)
{
    if (fd < 0)
        return;
    // _locking works from the current position, so the descriptor must return to 0 to release the
    // very range that was locked. The old position is put back only if it could be read.
    __int64 pos = _lseeki64(fd, 0, SEEK_CUR);
    _lseek(fd, 0, SEEK_SET);
    _locking(fd, _LK_UNLCK, cbLogLock);
    if (pos >= 0)
        _lseeki64(fd, pos, SEEK_SET);
    _close(fd);
}

bool FWriteLogBytes(int fd, const char* pch, int cch)
{
    while (cch > 0) {
        // _write may take fewer bytes than asked, so the loop goes on with the rest. On failure,
        // what was written before stays in the file; a count of 0 succeeds without writing.
        int cb = _write(fd, pch, (unsigned)cch);
        if (cb <= 0)
            return false;
        pch += cb;
        cch -= cb;
    }
    return true;
}

bool FWriteLogText(int fd, const char* sz)
{
    bool fText = FWriteLogBytes(fd, sz, (int)strlen(sz));
    // The line end is written even when the text failed, so that the next entry starts on its own
    // line; that is why the call stands left of the &&.
    return FWriteLogBytes(fd, "\r\n", 2) && fText;
}
