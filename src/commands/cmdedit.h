// cmdedit.h: what the typing and paste code asks of the command layer: the command recorder,
// and the editing commands it hands work to (indenting lines, an indented new line, the cursor).
#pragma once
#include "commands/record.h"
#include <cstdint>

struct Doc;

// Command indexes the document layer names.
constexpr int cmdEnter = 3;
constexpr int cmdBackspace = 4;
constexpr int cmdTab = 5;
constexpr int cmdCursorRight = 10;
constexpr int cmdDeleteChar = 15;
constexpr int cmdIndentRight = 98;
constexpr int cmdKeypadSlash = 622;
constexpr int cmdKeypadStar = 623;
constexpr int cmdKeypadMinus = 624;
constexpr int cmdKeypadPlus = 625;
constexpr int cmdTyping = 999;

// ---- Recorder: nothing records until a recording is started ----
void CmdRecBeginTyping(int cmd);
void CmdRecEndTyping();
int  CmdRecNoteCommand(int cmd);     // the open count of CmdRecBeginTyping
void CmdRecAddChar(int ch);
void CmdRecAddTypingChar(int value);
void CmdRecAddTypingStep(int value);
void CmdRecFlushTyping();
int  CmdRecTypingDepth();

// ---- Editing commands on the current window ----
// Indents the selected lines (the caret line without a selection) by one tab stop in one edit:
// a tab, or spaces to the next stop when the document type expands tabs; empty lines stay.
void IndentCmd(int cmd);
// Inserts an empty line at ln holding the indentation that the auto-indent mode gives (that of
// the nearest line above with text, when the mode is not 0) and puts the current window's
// caret at its end. 0 on failure.
int  FInsertIndentedLine(Doc* pdoc, int32_t ln, int32_t lnRef);
bool FLineBlank(Doc* pdoc, int32_t ln);
