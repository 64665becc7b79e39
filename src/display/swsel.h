// swsel.h: the caret and selection of a source window, hit tests between pixels and text
// positions, the mouse (clicks, double clicks, drag selection with automatic scrolling, text drag
// and drop), bracket and quote matching and $placeholders$. UI thread only.
#pragma once
#include "display/sw.h"
#include <windows.h>
#include <cstdint>

struct Doc;
struct DragRecord;

// ---- Selection mode and anchor ----
// 0 characters, 2 words, 3 whole lines, 4 paragraphs, 5 symbols, 6 brace block, 8 column.
constexpr int selmChars = 0;
constexpr int selmWords = 2;
constexpr int selmLines = 3;
constexpr int selmParagraphs = 4;
constexpr int selmSymbols = 5;
constexpr int selmBraces = 6;
constexpr int selmColumn = 8;
int  SetSelMode(int mode);             // the previous mode
int  SelMode();
void SetSelExtend(bool f);             // extend mode: carets extend from the anchor
bool FSelExtend();
void SetSelAnchor(int32_t ln, int32_t ich);
void GetSelAnchor(int32_t* pln, int32_t* pich);

// ---- Hit tests ----
constexpr int hitNone = 0;
constexpr int hitText = 1;
constexpr int hitMargin = 2;
constexpr int hitLink = 3;
constexpr int hitLineInsert = 4;
constexpr int hitBookmark = 5;
constexpr int hitLineNumber = 6;
constexpr int hitChangeMark = 7;
constexpr int hitOutline = 8;
constexpr int hitSplitter = 9;
constexpr int hitNestLine = 10;
struct SwHit {
    int32_t ln;    // text position (-1 none)
    int32_t ich;
    RECT    rc;    // glyph or nesting-line rectangle
};
int  SwHitTest(Sw* psw, int x, int y, SwHit* phit);
int  SwHitTestPos(Sw* psw, int x, int y, SwHit* phit);
bool SwPosFromPoint(Sw* psw, int x, int y, int32_t* pln, int32_t* pich);
// The x of an index in the window (text origin and scroll applied).
int32_t XOfPos(Sw* psw, int32_t ln, int ich);
// The caret's place for (ln, ich): false when it is not shown (no row, or scrolled off left).
bool FSwCaretRect(Sw* psw, int32_t ln, int ich, int* px, int* py, int* pdy, int* pdxCell);
bool FSwCharRect(Sw* psw, int32_t ln, int ich, int cch, RECT* prc);

// ---- Caret ----
void SwCreateCaret(Sw* psw);
void SwPlaceCaret(Sw* psw);
void SwShowCaret(Sw* psw);
void SwHideCaret(Sw* psw);
void SwResetCaretState();
constexpr int xCaretHidden = -100000;

// ---- Selection ----
// 1 set, 0 when memory ran short (the old selection stays).
int  SwSetSel(Sw* psw, int32_t l1, int32_t i1, int32_t l2, int32_t i2);
void SwSetSelFromSel(Sw* psw, const Sel* psel);
void CurSwSetCaret(int32_t ln, int32_t ich);
void CurSwSetSel(int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim);
void CurSwSelectLines(int32_t lnFirst, int32_t lnLast);
int  SwIchFromX(Sw* psw, int32_t ln, int32_t x);
int32_t SwXOfIch(Sw* psw, int32_t ln, int ich);
// Token bounds: identifier characters and runs of blanks form tokens, any other character is one.
int  IchTokenStart(Doc* pdoc, int32_t ln, int ich);
int  IchTokenEnd(Doc* pdoc, int32_t ln, int ich);
// 0 when the partner of the bracket at (else just before) the current window's caret was selected.
int  SelectMatchingAtCaret();
// While on, the selection shows as whole highlighted lines (the line background blended 3:1 with
// the selection colour) and draws no ordinary highlight; later selections keep the setting.
void SwSetSelLineHighlight(Sw* psw, bool f);
void SwSetCaret(Sw* psw, int32_t ln, int32_t ich);
void SwSelectLines(Sw* psw, int32_t lnA, int32_t lnB);
void SwSelectInLine(Sw* psw, int32_t ln, int32_t ich1, int32_t ich2);
void CurSwMoveToLine(int32_t ln);
void CurSwCaretIntoView();
bool FCurSelCaret(int dir, int32_t* pln, int32_t* pich);
void CurSelStepChar(bool fRight, int32_t* pln, int32_t* pich);
int  IchNextChar(Doc* pdoc, int32_t ln, int ich);
// ich itself when a character step can stop there; else (before a mark joined to the character
// before it) the step past the marks, or back to that character.
int  IchCharStepAt(Doc* pdoc, int32_t ln, int ich, bool fForward);
int  IchPrevChar(Doc* pdoc, int32_t ln, int ich);

// ---- Highlight ----
void SwShowSelHighlight(Sw* psw);
void SwHideSelHighlight(Sw* psw);
void CurSwShowSelHighlight();
void CurSwHideSelHighlight();
void SwShowSelHighlightAll();
void SwHideSelHighlightAll();
void SwDrawSel(Sw* psw, const Sel* psel);

// ---- Mouse ----
// The window procedure's mouse-button messages (down, up and double clicks of every button).
LRESULT SwOnMouseButton(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void SwDoubleClick(Sw* psw, int x, int y, int code);
void SwDragSelect(Sw* psw, int x, int y, bool fExtend);
void SwColumnDragSelect(Sw* psw, int x, int y, bool fExtend);
bool FSwSetCursor(Sw* psw);
void SwOnMouseHover(Sw* psw);
void SwClearHover(Sw* psw);
// Message 2035 of the program's drag loop; any other sender's record is ignored.
LRESULT SwOnDrag(HWND hwnd, WPARAM wParam, LPARAM lParam);
void SwDrawDropCaret(Sw* psw);
void SwEraseDropCaret(Sw* psw);
// The window procedure's hook for messages this module takes; true when handled (*plr the
// result).
bool FSwSelMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plr);

// Commands the mouse and scroll bars run go through here (test seam: a double records them).
typedef bool (*PfnSwRunCmd)(Sw* psw, int icmd);
void SetSwRunCmdForTest(PfnSwRunCmd pfn);
bool SwRunCmd(Sw* psw, int icmd);

// ---- Text helpers ----
int  IchSkipBlanksFrom(Doc* pdoc, int32_t ln, int ich);
int  IchFirstNonBlank(Doc* pdoc, int32_t ln);
int  IchNextWordStart(Doc* pdoc, int32_t ln, int ich);
int  IchFromCol(const char* pch, int cch, int col, int cchTab);
int  SlnColFromIch(const char* pch, int cch, int ich, int cchTab);

// ---- Matching and placeholders ----
// 0 found (selected or caret moved), 1 nothing there or no match (beeps).
int  SelMatchAtCaret(bool fCaretOnly);
bool FSelectBraceBlock(Doc* pdoc, int32_t ln, int32_t ich, char chOpen, char chClose, int32_t* plnStart,
                       int32_t* pichStart, int32_t* plnEnd, int32_t* pichEnd);
bool FFindPlaceholder(Doc* pdoc, int32_t ln, int ich, int* pichStart, int* pichEnd);
bool FSwSelectPlaceholderAtCaret(Sw* psw, int dir);
// Selects the next $placeholder$ from (ln, ich), else the first from the document's start, and
// scrolls it into view; false when the document has none.
bool FSwSelectNextPlaceholder(Sw* psw, int32_t ln, int32_t ich);
// An identifier in code (not a comment, string or keyword) at a client point: its position.
bool FSwLinkAt(Sw* psw, int x, int y, int32_t* pln, int32_t* pich);
// Puts the caret at the position and jumps to the definition of the symbol there.
void SwJumpToSymbolAt(Sw* psw, int32_t ln, int32_t ich);

// The hover tips' zones: the hit code and position at a client point of a source window.
bool FSwHoverHitTest(HWND hwnd, POINT pt, int* pzone, int32_t* pln, int* pich);
// The source link of a line: its target path and line.
bool FSwHoverLinkAt(HWND hwnd, int32_t ln, char* szPath, int cchPath, int32_t* plnTarget);

// ---- Reference highlights ----
constexpr uint32_t grfRefHiliteInterruptible = 0x1;   // pending input drops the collection
// With a caret or one selected name: the references of the symbol there become the window's
// highlight spans (kept when the symbol is the one already highlighted; cleared instead with
// fClear); no symbol there empties them. True while references are highlighted.
bool FSwCollectRefHighlights(Sw* psw, uint32_t grf, bool fClear);
// The same without fClear, only where the document's language asks for highlighted references.
bool FSwHighlightRefs(Sw* psw, uint32_t grf);
void SwClearRefHighlight(Sw* psw, bool fUpdate);
bool FSwHasRefHighlights(Sw* psw);    // more than one span

// ---- Comment-line refresh ----
// Idle step, at most once a second (tickNow in ms): with special comments shown, a caret of psw
// on a line holding one makes that line the one formatted with its markers shown (both it and
// the line so formatted before are re-formatted); else the line so formatted is re-formatted
// and forgotten. psw may be null.
void SwRefreshCommentLine(Sw* psw, uint32_t tickNow);
// The line of pdoc to format with its special-comment markers shown, -1 none.
int32_t LnCommentCaretLine(const Doc* pdoc);
// A document being freed: its line is forgotten.
void SwForgetCommentLineDoc(const Doc* pdoc);
// Lines inserted (delta > 0) at at, or deleted (delta < 0) from at: the line follows them.
void SwShiftCommentLine(Doc* pdoc, int32_t at, int32_t delta);
void ResetCommentLineForTest();
