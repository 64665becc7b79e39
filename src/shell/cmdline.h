// cmdline.h: the command line: its words, its options, whether it goes to a running instance,
// and applying it (files opened, projects, the "c" command). UI thread only.
#pragma once
#include <cstdint>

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

// A handed-over command line: parsed (the other instance's program name skipped), applied
// without loading the workspace; its "c" command run. 0 when applying failed.
int HandleExternalCommandRequest(const char* szCmdLine, const char* szDir);
// Runs the command of that name (a custom command or macro otherwise). 0 done, 1 failed.
int RunCommandOrMacroByName(const char* szName);
