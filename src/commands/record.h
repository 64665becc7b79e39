// record.h: the command recorder's two recordings, as the workspace file stores them. Each is a
// raw 2068-byte record of 32-bit words: 0 command (999 a recorded sequence), 1 nesting level,
// 2 playing, 3 entries used, 4 capacity (512), 5..516 the entries (a non-zero entry is a typed
// character; 0 followed by a command index is one command). UI thread only.
#pragma once
#include "toolbox/file.h"
#include <cstdint>

constexpr int cCmdRecEntries = 512;
constexpr int32_t cmdRecSequence = 999;

struct CmdRecording {
    int32_t command;                    // 999, or the typing recording's single command
    int32_t level;                      // recording (or typing) nesting count
    int32_t playing;                    // 1 while played back
    int32_t count;                      // entries used
    int32_t capacity;                   // 512
    int32_t rgEntry[cCmdRecEntries];    // characters, or 0 and a command index
};
static_assert(sizeof(CmdRecording) == 2068);

extern CmdRecording cmdRecording;      // Start Recording .. Stop Recording
extern CmdRecording typingRecording;   // the last burst of typing, for Repeat Typing

void CmdRecClear();                    // empties both, capacity 512
bool FRecordingCmds();                 // the command recording's level is above 0
// When recording, asks "Recording will be stopped.  Continue?" (No: false) and stops every
// level; true at once when nothing records.
bool FCmdRecStop();
bool FCmdRecWrite(Fn fn);              // both recordings, command recording first
// Reads both back and clears their levels and playing flags, so that nothing records afterwards;
// a short read or a damaged count empties both (false).
bool FCmdRecRead(Fn fn);
