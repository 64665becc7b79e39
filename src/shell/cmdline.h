// cmdline.h: the command line: its words, its options, whether it goes to a running instance,
// and applying it (files opened, projects, the "c" command). UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

constexpr int cCmdLineWordsMax = 300;
constexpr int cbCmdLineMax = 4096;

// Splits sz in place at blanks into at most cWordsMax words: a double quote starts a quoted part
// running to the next double quote (blanks kept, both quotes removed); a quote with no closing
// quote ends the word there and the rest is parsed as further words.
void SplitCommandWords(char* sz, char** rgszWords, int* pcWords, int cWordsMax);

struct CmdLineArgs {
    char szText[cbCmdLineMax] = {};
    int cWords = 0;
    char* rgszWords[cCmdLineWordsMax] = {};   // the program name (the first word) is not kept
    bool fDiff = false;
    char szDiff1[256] = {}, szDiff2[256] = {};
    char szCommand[256] = {};                 // the "c" option's name

    void Clear();
    // Copies the text (cut at cbCmdLineMax - 1) and splits it, skipping the first word.
    void Parse(const char* sz);
    // Some word is "/" or "-" and the name, ignoring case.
    bool FHasOption(const char* szName) const;
    // The option is present and followed by another word, copied into szBuf (256 bytes).
    bool FGetOptionArg(const char* szName, char* szBuf) const;
    // False without words or with "ni"; true with "i"; otherwise true only when every word is a
    // plain file name (no option, no ".corproj" or ".corwork").
    bool FForwardToInstance() const;
    // Opens the file arguments, carries out the options. fLoadWorkspace false for a handed-over
    // line. 1.
    int Apply(bool fLoadWorkspace, const char* szStartDir);
};

// ---- Start-up requests of the Reset dialog and the reset options ----
struct ResetRequests {
    bool fSkipProject = false;   // the previous project is not opened; "p", "pc", "pt" not carried out
    bool fConfig = false;        // the default configuration
    bool fLayout = false;        // the default window layout
    bool fWorkspace = false;     // the previous session's files are not opened
};
// The Reset dialog ("Corlith Reset"): false when the user chose Exit; Start adds the ticked boxes'
// requests to *preq.
bool FRunResetDialog(ResetRequests* preq);
// The requests start-up made, which the command line reads.
void SetResetRequests(const ResetRequests& req);

// A handed-over command line: parsed (the other instance's program name skipped), applied
// without loading the workspace; its "c" command run. 0 when applying failed.
int HandleExternalCommandRequest(const char* szCmdLine, const char* szDir);
// Runs the command of that name (a custom command or macro otherwise) from the source (RunCmd's).
// From DDE a custom command or macro runs only when the user says so ("A program asks to run
// ..."), and never while alerts are suppressed. 0 done, 1 failed, 2 refused.
int RunCommandOrMacroByName(const char* szName, int source = 0);

// ---- DDE: service "Corlith", any topic ----
constexpr WORD ddeAckDone = 0x8000, ddeAckSyntaxError = 0x8001, ddeAckRefused = 0, ddeAckBusy = 0x4000;
constexpr size_t cbDdeExecuteMax = 65536;   // an execute string holds a few names and paths
// Runs an execute string (UTF-8): its "[NAME(argument)]" groups in order while each gives 0; the
// status to acknowledge (0x8001 for a malformed group, after "DDE Exec syntax error: %s").
// *pcGroups (may be null): the groups carried out.
WORD DdeRunExecuteString(const char* szExec, int* pcGroups = nullptr);
// The frame's DDE rows. A conversation starts only with a client window of a process of this user
// in this logon session (others get no acknowledgement, logged); executes and terminates are taken
// only from windows a conversation was started with.
LRESULT OnDdeInitiate(HWND hwndFrame, HWND hwndClient, LPARAM lParam);
void OnDdeTerminate(HWND hwndFrame, HWND hwndClient);
// Reads the execute string of a client's command block (UTF-16 from a Unicode window, the ANSI code
// page otherwise; at most cbDdeExecuteMax bytes, a terminator within the block), runs it and posts
// WM_DDE_ACK with its status and the block.
void DdeExecute(HWND hwndClient, HWND hwndFrame, HGLOBAL hCommands);
// Reads the text of a command block as DdeExecute does: false when it is not readable, too large
// or has no terminator within the block.
bool FReadDdeExecuteText(HGLOBAL hCommands, bool fUnicode, std::string* pstr);
// Conversations open now (tests).
int CDdeConversations();
