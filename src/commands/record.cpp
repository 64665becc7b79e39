// record.cpp: the recordings' storage, their workspace image and stopping a recording.
#include "commands/record.h"
#include "commands/cmdhandlers.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include <cstring>

// Keeps the command and typing recordings as raw records that go to the workspace file as they lie
// in memory. Reading goes through a local pair, so a failed read empties both recordings and does
// not leave one of them replaced. Stopping needs the user's consent and sets the level straight to
// 0, which ends nested recordings at once.
CmdRecording cmdRecording = {0, 0, 0, 0, cCmdRecEntries, {}};
CmdRecording typingRecording = {0, 0, 0, 0, cCmdRecEntries, {}};

namespace {

void EmptyRecording(CmdRecording* prec)
{
    memset(prec, 0, sizeof *prec);
    // The memset has just zeroed this as well, so it must be set afterwards.
    prec->capacity = cCmdRecEntries;
}

}  // namespace

void CmdRecClear()
{
    EmptyRecording(&cmdRecording);
    EmptyRecording(&typingRecording);
}

bool FRecordingCmds() { return cmdRecording.level > 0; }

bool FCmdRecStop()
{
    if (!FRecordingCmds())
        return true;
    if (!FAlertYesNo("Recording will be stopped.  Continue?"))
        return false;
    cmdRecording.level = 0;
    LogMsg("Recording stopped.");
    return true;
}

bool FCmdRecWrite(Fn fn)
{
    return FWriteFn(fn, &cmdRecording, sizeof cmdRecording) && FWriteFn(fn, &typingRecording, sizeof typingRecording);
}

bool FCmdRecRead(Fn fn)
{
    CmdRecording rg[2];
    bool fOk = FReadFn(fn, rg, sizeof rg);
    // A count past the entries would have every later recording write outside them.
    for (int i = 0; fOk && i < 2; ++i)
        fOk = rg[i].count >= 0 && rg[i].count <= cCmdRecEntries;
    if (!fOk) {
        CmdRecClear();
        return false;
    }
    for (CmdRecording& rec : rg) {
        rec.level = 0;
        rec.playing = 0;
        // Set from the constant, not the file, so that it matches the real size of rgEntry.
        rec.capacity = cCmdRecEntries;
    }
    cmdRecording = rg[0];
    typingRecording = rg[1];
    return true;
}

int RecordCmd(int icmd) { return CmdNotAvailable(icmd); }
