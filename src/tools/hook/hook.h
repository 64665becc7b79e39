// hook.h: the custom-command hook: checks that the editor started it, reads the command record,
// runs the command in this console (optionally capturing its output to a file while echoing it),
// optionally waits for Enter and deletes the semaphore file, which tells the editor it is done.
#pragma once

// argv[1] the handshake word, argv[2] the record file, argv[3] the semaphore file (UTF-8).
// 0 when the command ran and the semaphore file was deleted; 1 after any failure (the semaphore
// file then stays).
int HookMain(int argc, char** argv);

// Runs szCmdLine with this program's standard input; with fCapture its standard output and
// error go through a pipe into szCapture line by line (echoed to standard output with fEcho).
// Null, or the failure text.
const char* SzHookRunCommand(const char* szCmdLine, bool fEcho, bool fCapture, const char* szCapture);
