// peers.h: other programs that drive a running corlith4, each run as a second process of the test
// program: a DDE client and a sender of message 2065 requests. Each reads its request from a request
// file (one item a line), writes what it saw to the request's name + ".out" and exits by itself.
#pragma once
#include <windows.h>
#include <dde.h>
#include "testutil.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadLines(const std::string& path)
{
    std::string data;
    std::vector<std::string> lines;
    if (!FReadWholeFile(path, &data))
        return lines;
    size_t ib = 0;
    while (ib < data.size()) {
        size_t ibEnd = data.find('\n', ib);
        if (ibEnd == std::string::npos)
            ibEnd = data.size();
        std::string line = data.substr(ib, ibEnd - ib);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        ib = ibEnd + 1;
    }
    return lines;
}

// The frame a request names: its handle in decimal, or "find" for the first "cor4_Frame" (a run by hand).
HWND HwndOfArg(const std::string& sz)
{
    if (sz == "find")
        return ::FindWindowW(L"cor4_Frame", nullptr);
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(strtoll(sz.c_str(), nullptr, 10)));
}

bool FHasWord(const std::string& line, const char* sz)
{
    return (" " + line + " ").find(std::string(" ") + sz + " ") != std::string::npos;
}

long NumberAfter(const std::string& line, const char* szKey, long def)
{
    size_t i = (" " + line).find(std::string(" ") + szKey + "=");
    return i == std::string::npos ? def : strtol(line.c_str() + i + strlen(szKey) + 1, nullptr, 0);
}

// Pumps this thread's messages for up to ms or until *pf is set.
void PumpUntil(const bool* pf, DWORD ms)
{
    for (DWORD t0 = ::GetTickCount(); !*pf && ::GetTickCount() - t0 < ms;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
        if (!*pf)
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

struct DdePeerState {
    HWND hwndServer = nullptr;
    bool fInitAck = false, fAck = false, fTerminated = false;
    WORD status = 0;
    UINT_PTR hAcked = 0;
};
DdePeerState ddePeer;

LRESULT CALLBACK DdePeerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_DDE_ACK) {
        if (!ddePeer.fInitAck) {
            ddePeer.fInitAck = true;
            ddePeer.hwndServer = reinterpret_cast<HWND>(wp);
            ::GlobalDeleteAtom(LOWORD(lp));
            ::GlobalDeleteAtom(HIWORD(lp));
            return 0;
        }
        UINT_PTR lo = 0, hi = 0;
        ::UnpackDDElParam(WM_DDE_ACK, lp, &lo, &hi);
        ::FreeDDElParam(WM_DDE_ACK, lp);
        ddePeer.status = static_cast<WORD>(lo);
        ddePeer.hAcked = hi;
        ddePeer.fAck = true;
        return 0;
    }
    if (msg == WM_DDE_TERMINATE) {
        ddePeer.fTerminated = true;
        return 0;
    }
    return ::IsWindowUnicode(hwnd) ? ::DefWindowProcW(hwnd, msg, wp, lp) : ::DefWindowProcA(hwnd, msg, wp, lp);
}

HWND HwndDdePeer(bool fUnicode)
{
    HINSTANCE hinst = ::GetModuleHandleW(nullptr);
    if (fUnicode) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DdePeerProc;
        wc.hInstance = hinst;
        wc.lpszClassName = L"CorPeerDdeW";
        ::RegisterClassW(&wc);
        return ::CreateWindowExW(0, L"CorPeerDdeW", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, hinst, nullptr);
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DdePeerProc;
    wc.hInstance = hinst;
    wc.lpszClassName = "CorPeerDdeA";
    ::RegisterClassA(&wc);
    return ::CreateWindowExA(0, "CorPeerDdeA", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, hinst, nullptr);
}

// The execute block for the text: UTF-16 for a Unicode window, the ANSI code page otherwise;
// "nonul" fills the whole block without a terminator, "huge=N" makes a text of N bytes.
HGLOBAL HExecuteBlock(const std::string& text, const std::string& opts, bool fUnicode)
{
    std::wstring w = WszFromUtf8(text);
    std::string bytes;
    if (fUnicode) {
        bytes.assign(reinterpret_cast<const char*>(w.c_str()), (w.size() + 1) * sizeof(wchar_t));
    } else {
        int cb = ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
        bytes.assign(cb, '\0');
        ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, bytes.data(), cb, nullptr, nullptr);
    }
    long cbHuge = NumberAfter(opts, "huge", 0);
    if (cbHuge > 0) {
        bytes = "[OPEN(" + std::string(cbHuge, 'h') + ")]";
        bytes.push_back('\0');
    }
    bool fNoNul = FHasWord(opts, "nonul");
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size());
    if (!h)
        return nullptr;
    char* pb = static_cast<char*>(::GlobalLock(h));
    SIZE_T cb = ::GlobalSize(h);
    memset(pb, 'x', cb);
    memcpy(pb, bytes.data(), fNoNul ? bytes.size() - (fUnicode ? 2 : 1) : bytes.size());
    ::GlobalUnlock(h);
    return h;
}

// Request: the server's frame (decimal, or "find"); options ("a" or "w" window, "noinit" no conversation first,
// "stallinit" the window's thread sleeps through the initiate, "exitmid" ends right after the
// first execute, "nonul", "huge=N", "wait=N" ms for each acknowledgement, 20000 by default); then one execute string a line. Out: "init 1|0", per string
// "ack 0x%04x" or "ack none", then "term 1|0".
TEST_CHILD(DdePeer)
{
    std::vector<std::string> request = ReadLines(szArg);
    if (request.size() < 2)
        return 2;
    std::string out;
    HWND hwndFrame = HwndOfArg(request[0]);
    const std::string& opts = request[1];
    bool fUnicode = FHasWord(opts, "w");
    HWND hwnd = HwndDdePeer(fUnicode);
    ATOM atomApp = ::GlobalAddAtomW(L"Corlith"), atomTopic = ::GlobalAddAtomW(L"System");
    if (FHasWord(opts, "stallinit")) {
        // The client window's thread sleeps: the server's answer cannot be delivered meanwhile.
        struct Args { HWND hwndFrame, hwnd; ATOM a, t; } args = {hwndFrame, hwnd, atomApp, atomTopic};
        HANDLE ht = ::CreateThread(nullptr, 0, [](void* pv) -> DWORD {
            auto* pa = static_cast<Args*>(pv);
            DWORD_PTR r;
            ::SendMessageTimeoutW(pa->hwndFrame, WM_DDE_INITIATE, (WPARAM)pa->hwnd, MAKELPARAM(pa->a, pa->t), 0, 8000, &r);
            return 0;
        }, &args, 0, nullptr);
        ::Sleep(6000);
        ::WaitForSingleObject(ht, 10000);
        ::CloseHandle(ht);
        PumpUntil(&ddePeer.fTerminated, 500);
        out += std::string("init ") + (ddePeer.fInitAck ? "1" : "0") + "\n";
    } else if (!FHasWord(opts, "noinit")) {
        DWORD_PTR r;
        ::SendMessageTimeoutW(hwndFrame, WM_DDE_INITIATE, (WPARAM)hwnd, MAKELPARAM(atomApp, atomTopic), 0, 10000, &r);
        out += std::string("init ") + (ddePeer.fInitAck ? "1" : "0") + "\n";
    }
    ::GlobalDeleteAtom(atomApp);
    ::GlobalDeleteAtom(atomTopic);
    for (size_t i = 2; i < request.size(); ++i) {
        HGLOBAL h = HExecuteBlock(request[i], opts, fUnicode);
        ddePeer.fAck = false;
        if (!::PostMessageW(hwndFrame, WM_DDE_EXECUTE, (WPARAM)hwnd, (LPARAM)h)) {
            ::GlobalFree(h);
            out += "ack none\n";
            continue;
        }
        if (FHasWord(opts, "exitmid"))
            ::ExitProcess(0);
        PumpUntil(&ddePeer.fAck, (DWORD)NumberAfter(opts, "wait", 20000));
        char sz[32];
        snprintf(sz, sizeof sz, "ack 0x%04x\n", ddePeer.status);
        out += ddePeer.fAck ? sz : "ack none\n";
        if (ddePeer.fAck)
            ::GlobalFree(reinterpret_cast<HGLOBAL>(ddePeer.hAcked));
    }
    if (ddePeer.hwndServer) {
        ::PostMessageW(ddePeer.hwndServer, WM_DDE_TERMINATE, (WPARAM)hwnd, 0);
        PumpUntil(&ddePeer.fTerminated, 5000);
        out += std::string("term ") + (ddePeer.fTerminated ? "1" : "0") + "\n";
    }
    FWriteWholeFile(std::string(szArg) + ".out", out);
    return 0;
}

struct MsgPeerState {
    bool fReply = false;
    LPARAM value = 0;
};
MsgPeerState msgPeer;

LRESULT CALLBACK MsgPeerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == 2066 && wp == 0x2001) {
        msgPeer.fReply = true;
        msgPeer.value = lp;
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// Request: the frame (decimal); options ("type=N", "len=N" a length field of N, "nonul" the view's
// data without a zero byte, "nomap" an atom naming no mapping, "reply=N" that reply window value,
// "size=N" the mapping's size, "post" PostMessage); the data text. Out: "reply N" or "none" after 5 s.
TEST_CHILD(MsgPeer)
{
    std::vector<std::string> request = ReadLines(szArg);
    if (request.size() < 3)
        return 2;
    HWND hwndFrame = HwndOfArg(request[0]);
    const std::string& opts = request[1];
    const std::string& text = request[2];
    WNDCLASSW wc = {};
    wc.lpfnWndProc = MsgPeerProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorPeerMsg";
    ::RegisterClassW(&wc);
    HWND hwnd = ::CreateWindowExW(0, L"CorPeerMsg", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    wchar_t wszName[64];
    swprintf(wszName, 64, L"CorPeer request %u", (unsigned)::GetCurrentProcessId());
    DWORD cbMap = (DWORD)NumberAfter(opts, "size", 4096);
    HANDLE hmap = nullptr;
    if (!FHasWord(opts, "nomap")) {
        hmap = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, cbMap, wszName);
        uint8_t* pb = static_cast<uint8_t*>(::MapViewOfFile(hmap, FILE_MAP_WRITE, 0, 0, 0));
        if (!pb)
            return 3;
        uint32_t rgu[4] = {(uint32_t)NumberAfter(opts, "type", 1),
                           (uint32_t)NumberAfter(opts, "reply", (long)(LONG_PTR)hwnd), 0,
                           (uint32_t)NumberAfter(opts, "len", (long)text.size() + 1)};
        memcpy(pb, rgu, 16);
        if (FHasWord(opts, "nonul"))
            memset(pb + 16, 'n', cbMap - 16);
        else
            memcpy(pb + 16, text.c_str(), std::min<size_t>(text.size() + 1, cbMap - 16));
        ::UnmapViewOfFile(pb);
    }
    ATOM atom = ::GlobalAddAtomW(wszName);
    if (FHasWord(opts, "post"))
        ::PostMessageW(hwndFrame, 2065, 0x2001, atom);
    else
        ::SendMessageTimeoutW(hwndFrame, 2065, 0x2001, atom, SMTO_ABORTIFHUNG, 10000, nullptr);
    PumpUntil(&msgPeer.fReply, 5000);
    ::GlobalDeleteAtom(atom);
    if (hmap)
        ::CloseHandle(hmap);
    FWriteWholeFile(std::string(szArg) + ".out", msgPeer.fReply ? "reply " + std::to_string((long)msgPeer.value) + "\n"
                                                                : std::string("none\n"));
    return 0;
}

// Runs a peer with the request lines; its output lines (empty when it did not end by itself within
// a minute, and then it is ended).
std::vector<std::string> RunPeer(const char* szPeer, const std::vector<std::string>& request)
{
    static int cRuns;
    std::string path = TempPath() + "\\corpeer" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++cRuns);
    std::string data;
    for (const std::string& line : request)
        data += line + "\n";
    FWriteWholeFile(path, data);
    int code = RunChild(szPeer, path, 60000);
    std::vector<std::string> out = code == 0 ? ReadLines(path + ".out") : std::vector<std::string>{};
    ::DeleteFileW(WszFromUtf8(path).c_str());
    ::DeleteFileW(WszFromUtf8(path + ".out").c_str());
    return out;
}

std::string FrameArg(HWND hwnd) { return std::to_string((long long)(LONG_PTR)hwnd); }

}  // namespace
