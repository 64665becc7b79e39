// cormsg.h: requests from other programs (message 2065): a named file mapping, named by a global
// atom, holds one request; it is queued when it arrives and carried out in idle time; the answer,
// where there is one, is message 2066 to the window the request names. UI thread only.
//
// The request block (32-bit little-endian fields, offsets in bytes):
//   0  type          1 text, 2 close project
//   4  reply window  the window the answer goes to (a 32-bit handle value)
//   8  reserved      not read
//  12  length        bytes of data that follow
//  16  data          type 1: a zero-terminated text; type 2: a project's base path, zero-terminated
//
// Nothing read is trusted: a request is taken only when 16 + length fits the mapped view, the
// length is at most cbServerDataMax and the data holds a zero byte; the reply window must belong
// to a process of this user in this logon session.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

constexpr UINT msgServerReply = 2066;
constexpr WPARAM wParamServer = 0x2001;
constexpr int32_t srvmTextType = 1, srvmCloseProjType = 2;
constexpr uint32_t cbServerHeader = 16;
constexpr uint32_t cbServerDataMax = 65536;   // a text to show or a path: far less in practice
constexpr LPARAM srvReplyText = 12345, srvReplyClosed = 1;
constexpr size_t cServerQueueMax = 100;       // a program that floods the frame gets no more queued

struct ServerMsg {
    int32_t type = 0;
    HWND hwndReply = nullptr;
    std::string data;   // the data bytes up to (not with) their first zero byte
};

// Message 2065's lParam: false when the server is off (advanced option NoProjServerFunctions) or
// the request could not be read or came with a reply window of another user; true when queued.
bool FReceiveServerMsg(ATOM atom);
// Reads the request from the mapping the atom names (read-only view): false, logged, on any fault.
bool FReadServerMsg(ATOM atom, ServerMsg* pmsg);
// The oldest queued request; false when none waits.
bool FDequeueServerMsg(ServerMsg* pmsg);
// Carries out one request: type 1 shows and logs the text and answers 12345; type 2 releases the
// open project of that base path unless it is current or held by running work, answering 1.
void CorServerRx(const ServerMsg& msg);
// Posts 2066 (wParam 0x2001, lParam the value) to the request's reply window.
void ReplyServerMsg(const ServerMsg& msg, LPARAM value);
// Drops every queued request (tests).
void ClearServerMsgQueue();
