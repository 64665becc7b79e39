// typing.h: the typing engine. Typed characters and the keys Enter, Backspace, Delete and Tab
// become edits of the current window's document through one pending typing batch: the caret
// line lives in a line buffer, pinned as the document's pending line, inside an edit transaction
// that stays open until the batch is committed (the caret leaves the line, another command runs,
// the window changes). So a batch is one undo record. UI thread only.
#pragma once
#include "doc/sln.h"
#include <cstdint>

struct Doc;
struct Sw;

// Key-code bits that are never typed (0x40000, 0x80000, 0x100000, 0x400000, 0x800000).
constexpr uint32_t grfKeyNotTyped = 0xDC0000;

// Types one character of a key code (its low 16 bits) into the current window. 1 when typed.
int  TypeChar(uint32_t keyCode);
// The typing commands: Enter (3), Backspace (4), Tab (5), Delete Character (15) and the keypad
// operators 622-625 ('/', '*', '-', '+').
int  TypingCommand(int cmd);
bool FTypingCmd(int cmd);        // commands the recorder records as typed characters

int  FStartTypingBatch();        // 1 when a batch is pending on the current window afterwards
// Commits a pending batch (ignored while held): the pending line is written back and, with
// fEndEdit, the edit closed (its result returned); otherwise 1.
int  FFlushTyping(bool fEndEdit);
inline int CommitTyping() { return FFlushTyping(true); }
bool FTypingPending();
Sw*  PswTyping();
void SetTypingMode(bool fOvertype);   // commits first
bool FOvertypeMode();
void TypingTouch();
uint32_t TickLastTyping();
void HoldTypingFlush();
void ReleaseTypingFlush();
bool FNotInTypingFlush();
// A document being freed: a batch pending on it is dropped (its edit goes with the document).
void TypingForgetDoc(Doc* pdoc);

// Inserts the text at the current window's selection (through the temporary buffer). 0 when
// inserted, 1 on failure.
int  FInsertTextAtCaret(const char* sz);
struct TagLoc;
// Inserts the completion the completion list chose over the word at the caret: a snippet is
// inserted with its variables; a function, with fParams and AutoCompleteInsertParams, with its
// parameter list (the first parameter selected); "operator..." after "." or "->" takes their
// place. szOut (256 bytes, may be null) gets the name inserted, "" when nothing was.
void CompletionInsert(const TagLoc* ploc, bool fParams, char* szOut);
// The placeholder ("$name$") the pending batch began over, into szOut (256 bytes; "" for none);
// the batch then no longer replaces it when it ends.
void TakeTypingPlaceholder(char* szOut);

// ---- Helpers other code uses ----
bool FEnsureLine(Doc* pdoc);         // gives an empty document one empty line
bool FIndentLinesBySpace();          // a line-block selection: one space before every line
// Splits psln at ich: psln keeps its first ich characters, *pslnNew gets the rest (with the
// indentation the auto-indent mode gives) and *pichCaret the caret's index in it.
void SplitLineWithIndent(Doc* pdoc, int32_t ln, Sln* psln, Sln* pslnNew, int ich, bool fIndent, int* pichCaret);
// Blanks the contents of string and character literals and block comments; cuts the line at a
// line comment.
void StripCommentsAndStrings(Sln* psln);
// The display column of ich (tabs expanded with tab width cchTab) modulo cchTab; 0 for ich <= 0.
int  SlnColumnMod(const Sln* psln, int ich, int cchTab);
// Re-indents a line from width colOld to colNew (columns, tabs expanded at cchTab); unless
// fKeepSpaces the line is tabified again. Nothing when the widths are equal.
void ReindentSln(Sln* psln, int colOld, int colNew, int cchTab, bool fKeepSpaces);
// The line whose leading blanks give the indentation of line ln in smart indentation.
int32_t FindIndentReferenceLine(Doc* pdoc, int32_t ln);
// Where word wrap cuts the line when the caret is at l.
int  IchWrapPoint(const Sln* psln, int l);

// Test seam: the pause of the bracket bounce in milliseconds (-1: the real 333 and 500).
void SetBouncePauseForTest(int ms);
