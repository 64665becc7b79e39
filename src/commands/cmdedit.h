// cmdedit.h: the editing commands on the current window's document and selection (clipboard,
// line, indentation, case, tab, comment, join, reform, drag-line and insert commands), and what
// the typing and paste code and the run path ask of them.
#pragma once
#include "commands/record.h"
#include <cstdint>

struct Doc;
struct Sw;

// Command indexes the document layer names.
constexpr int cmdEnter = 3;
constexpr int cmdBackspace = 4;
constexpr int cmdTab = 5;
constexpr int cmdCursorRight = 10;
constexpr int cmdDeleteChar = 15;
constexpr int cmdIndentLeft = 97;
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

// ---- Operations others use ----
// The line-comment prefix of a language index ("//", "'" or "#") into szBuf (4 bytes); its
// length, 0 with "" for a language without one.
int  CommentPrefixOfLang(int ilang, char* szBuf);
// Indents (fRight) or outdents the lines of the window's selection in one edit: 0 done, 1 when
// the edit was refused or failed.
int  IndentSelLines(Sw* psw, bool fRight);
// Inserts a line at ln: empty when the auto-indent mode in effect there is 0, else holding the
// leading blanks of the first non-blank line at or after lnRef (in tabs or spaces as the
// document's tab setting says), the current window's caret at its end. 0 on failure.
int  FInsertIndentedLine(Doc* pdoc, int32_t ln, int32_t lnRef);
bool FLineIsBlank(Doc* pdoc, int32_t ln);   // nothing but blanks and tabs (true beyond the end)
// Empties the clipboard document and makes the text its only line; false without one or when
// the edit failed.
bool SetClipboardLine(const char* sz);

// ---- Drag-line sequence: one edit kept open over consecutive Drag Line commands ----
bool FIsDragLineCmd(int icmd);          // 436 to 439
bool FDragLineSequenceOpen();
void EndDragLineSequence();             // closes the sequence's edit; nothing when none is open
// Ends an open sequence unless it is on pdoc (the new current document; null ends it).
void EndDragLineSequenceUnlessOn(Doc* pdoc);
// A document being freed: a sequence on it ends, its edit closed rather than left counted.
void ForgetDragLineDoc(Doc* pdoc);

// The fixed command list of the "Special Edit" submenu (ends at 0).
const int32_t* SpecialEditSubmenu(int icmd);

// Insert ASCII's work after its dialog: reads szCode in radix (0 auto, 10, 16, 8) and puts the
// character of that code in the document's code page over the current window's selection.
// 0 done, 2 for a code that is no number, negative or above 255 (or no character there),
// 1 when the edit failed.
int  InsertCharCode(const char* szCode, int radix);
