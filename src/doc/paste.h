// paste.h: cut, copy, paste, drag and drop and clips: text moves between documents. The
// clipboard is a document ("System Clipboard"), clips are documents, and a hidden temporary
// buffer document carries text within one document. A paste is one edit on the destination;
// smart paste re-indents whole lines to their new place on a scratch copy of the source first.
// No paste makes a line longer than cchLineMax: such a paste fails and rolls back. UI thread only.
#pragma once
#include "doc/doc.h"
#include "doc/sel.h"
#include <cstdint>

struct Sw;

// The hidden buffer of the document layer (made on first use; null when it cannot be made).
Doc* PdocTempBuffer();
void FreeTempBuffer();

// Empties pdocDst and copies the selection's text into it; a column block marks it
// fDocColumnBlock. A clip document gets the clip source ("symbol in title" or the title, kind
// "Word Wrapped Text" or "Text"). 0 with "Can't copy to the same file buffer." for the
// selection's own document.
bool FCopySelToDoc(Doc* pdocDst, const Sel* psel);
// Pastes the whole text of pdocSrc over *pselDst (one edit on its document). pselOut (may be
// null) gets the selection that describes the result, unless a column block was pasted: the
// pasted range with fSelectPasted, the pasted lines for whole-line text with
// SelectLinesAfterPaste, else as SelectAfterPaste says. 0 with "Can't paste to the same file
// buffer." for the destination's own document, and 0 for an empty source or a failed edit.
bool FPasteDoc(Doc* pdocSrc, Sel* pselDst, bool fSmart, bool fSelectPasted, Sel* pselOut);
// FPasteDoc with smart paste as the options decide; the result goes to the selection's window
// (the window showing the document), and to *psel.
bool FPasteDocAtSel(Doc* pdocSrc, Sel* psel);
bool FPasteDocAtSelEx(Doc* pdocSrc, Sel* psel, bool fSelectPasted, Sel* pselOut);
// Pastes sz (one line, no line end) through the temporary buffer.
bool FPasteSzAtSel(Sel* psel, const char* sz);
bool FUseSmartPaste(Doc* pdoc);

// Inserts the text of a stream selection at (ln, ich) of pdocDst; one edit.
bool DocInsertSelText(Doc* pdocDst, int32_t ln, int ich, const Sel* psel);
// Inserts the selection line by line at (ln, ich), (ln + 1, ich), ...: a column block's part of
// each line, a stream's partial and whole lines. With psw the column on each line is the index
// at the pixel x that (ln, ich) has in psw; lines past the end are appended. One edit; a line
// that would pass cchLineMax fails it (edit error 10).
bool DocInsertBlock(Doc* pdocDst, int32_t ln, int ich, const Sel* psel, Sw* psw);
// Deletes the text of *pselDst and inserts the text of *pselSrc at its start, as a block when
// the source is a column block or its document holds one; *pselDst becomes the caret at the
// insertion point. The result of closing the edit.
bool SelReplaceText(const Sel* pselSrc, Sel* pselDst, Sw* psw);
bool SelReplaceTextHere(const Sel* pselSrc, Sel* pselDst);

// Drag and drop: moves (fMove) or copies the selection's text to (ln, ich) of pdocDst; psel
// then covers the text where it went. True when done.
struct MoveSelArgs {
    Doc*    pdocDst;
    int32_t ln;
    int32_t ich;
    bool    fMove;
    Sel*    psel;
};
bool FMoveSelText(MoveSelArgs* pargs);

// The indentation width (columns) that whole lines pasted before line ln get.
int PasteIndentAt(Doc* pdoc, int32_t ln);
