// cormsg.cpp: the server for other programs' requests.
#include "shell/cormsg.h"
#include "commands/cmdmisc.h"
#include "project/project.h"
#include "shell/main.h"
#include "shell/status.h"
#include "toolbox/erc.h"
#include "toolbox/shellsvc.h"
#include <cstring>
#include <deque>

namespace {

// Requests in arrival order: FReceiveServerMsg appends at the back, FDequeueServerMsg takes from
// the front. Adding an entry goes with NoteServerMsgQueued and removing one with
// NoteServerMsgTaken, so new code that touches the queue must make the matching call.
std::deque<ServerMsg> serverQueue;

// The casts come before the shifts: a top byte of 0x80 or more, promoted to int, would otherwise
// be shifted into the sign bit. The bytes 10 00 00 00 (hex) give 16.
uint32_t U32At(const uint8_t* pb) { return (uint32_t)pb[0] | (uint32_t)pb[1] << 8 | (uint32_t)pb[2] << 16 | (uint32_t)pb[3] << 24; }

// Reads the header and data out of the view once each: the sender may change the mapping while
// it is read, so every check is made on the copy.
bool FCopyRequest(const uint8_t* pbView, size_t cbView, ServerMsg* pmsg, const char** pszFault)
{
    if (cbView < cbServerHeader) {
        *pszFault = "view shorter than its header";
        return false;
    }
    uint8_t rgbHeader[cbServerHeader];
    memcpy(rgbHeader, pbView, cbServerHeader);
    uint32_t cb = U32At(rgbHeader + 12);
    if (cb > cbServerDataMax) {
        *pszFault = "length too large";
        return false;
    }
    // The header check above keeps this subtraction from wrapping. A view of 4096 bytes leaves
    // room for 4080 data bytes.
    if (cb > cbView - cbServerHeader) {
        *pszFault = "length past the view";
        return false;
    }
    std::string data(reinterpret_cast<const char*>(pbView + cbServerHeader), cb);
    size_t ichNul = data.find('\0');
    if (ichNul == std::string::npos) {
        *pszFault = "data without a terminator";
        return false;
    }
    // Bytes after the first zero are dropped: "abc", a zero and "xyz" with length 7 leave "abc". A
    // length of 0 has already failed as data without a terminator.
    data.resize(ichNul);
    pmsg->type = (int32_t)U32At(rgbHeader);
    // Window handles are 32-bit values, sign-extended on 64-bit systems.
    pmsg->hwndReply = reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<int32_t>(U32At(rgbHeader + 4))));
    pmsg->data = std::move(data);
    return true;
}

}  // namespace

bool FReadServerMsg(ATOM atom, ServerMsg* pmsg)
{
    // A global atom's name has at most 255 characters, so it fits with its terminator.
    wchar_t wszName[257];
    UINT cch = ::GlobalGetAtomNameW(atom, wszName, 257);
    if (!cch) {
        LogWarning("Server request dropped: no atom name");
        return false;
    }
    HANDLE hmap = ::OpenFileMappingW(FILE_MAP_READ, FALSE, wszName);
    if (!hmap) {
        LogWarning("Server request dropped: no mapping");
        return false;
    }
    const uint8_t* pbView = static_cast<const uint8_t*>(::MapViewOfFile(hmap, FILE_MAP_READ, 0, 0, 0));
    bool fOk = false;
    const char* szFault = "no view";
    if (pbView) {
        MEMORY_BASIC_INFORMATION mbi = {};
        // The request does not state the mapping's size, so the view's region, which is whole
        // pages, sets the bound. A failed query gives 0, which FCopyRequest refuses as shorter
        // than a header.
        size_t cbView = ::VirtualQuery(pbView, &mbi, sizeof mbi) ? mbi.RegionSize : 0;
        fOk = FCopyRequest(pbView, cbView, pmsg, &szFault);
        ::UnmapViewOfFile(pbView);
    }
    ::CloseHandle(hmap);
    if (!fOk)
        LogWarning("Server request dropped: %s", szFault);
    return fOk;
}

bool FReceiveServerMsg(ATOM atom)
{
    if (AdvancedOptionValue(advNoProjServerFunctions))
        return false;
    // Tested before the mapping is opened, so a full queue costs no reading; the static flag keeps
    // a flood of requests from flooding the log too.
    if (serverQueue.size() >= cServerQueueMax) {
        static bool fSaid;
        if (!fSaid)
            LogWarning("Server request dropped: %u requests wait already", (unsigned)serverQueue.size());
        fSaid = true;
        return false;
    }
    ServerMsg msg;
    if (!FReadServerMsg(atom, &msg))
        return false;
    // The answer goes to the window the request names: a window of another user's program would
    // learn what this user's editor holds open.
    if (!FWindowOfThisUser(msg.hwndReply)) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(msg.hwndReply, &pid);
        LogWarning("Server request dropped: its reply window is not of this user (process %u)", (unsigned)pid);
        return false;
    }
    serverQueue.push_back(std::move(msg));
    NoteServerMsgQueued();
    return true;
}

bool FDequeueServerMsg(ServerMsg* pmsg)
{
    if (serverQueue.empty())
        return false;
    *pmsg = std::move(serverQueue.front());
    serverQueue.pop_front();
    NoteServerMsgTaken();
    return true;
}

void ReplyServerMsg(const ServerMsg& msg, LPARAM value)
{
    // The window may have closed while the request waited in the queue. The answer is posted, so a
    // sender that hangs does not hold up this thread.
    if (msg.hwndReply && ::IsWindow(msg.hwndReply))
        ::PostMessageW(msg.hwndReply, msgServerReply, wParamServer, value);
}

void CorServerRx(const ServerMsg& msg)
{
    if (msg.type == srvmTextType) {
        StatusMsg("Server: received data: %s", msg.data.c_str());
        LogMsg("CorServerRx: received data: %s", msg.data.c_str());
        ReplyServerMsg(msg, srvReplyText);
        return;
    }
    if (msg.type != srvmCloseProjType)
        return;
    int32_t iproj = IprojFromBasePath(msg.data.c_str());
    // Each of these refusals, and the running-work test below, ends without an answer: the sender
    // hears srvReplyClosed only after ProjRelease has been called.
    if (iproj < 0 || iproj == iprojCurrent || FProjLocked(iproj))
        return;
    const ProjRec* pproj = OpenProjects[iproj];
    if (pproj && (pproj->cBatch > 0 || pproj->cRebuild > 0))
        return;
    LogMsg("CorServerRx: close project");
    ProjRelease(iproj);
    ReplyServerMsg(msg, srvReplyClosed);
}

void ClearServerMsgQueue()
{
    // Entries go one at a time, not with clear(), so that each gets its NoteServerMsgTaken.
    while (!serverQueue.empty()) {
        serverQueue.pop_front();
        NoteServerMsgTaken();
    }
}
