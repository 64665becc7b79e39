// paste.cpp: copying selections into buffer documents and pasting buffers over selections.
#include "doc/paste.h"
#include "commands/cmdedit.h"
#include "display/swedit.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/docsel.h"
#include "doc/sysclip.h"
#include "doc/typing.h"
#include "doc/undo.h"
#include "desk/clippal.h"
#include "lang/langbase.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "symbols/tgl.h"
#include "toolbox/dlgalert.h"
#include "toolbox/heap.h"
#include "toolbox/stlmult.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// One scratch buffer shared by FPasteSzAtSel and FMoveSelText, each of which replaces its
// contents. The pointer can outlive its document, so it is tested with FDocStillOpen before use.
Doc* pdocTemp = nullptr;

// Selections come from the toolbox heap, so unique_ptr must release them with FreePv instead of
// delete.
struct SelFree {
    void operator()(Sel* psel) const { FreePv(psel); }
};

// Hidden buffers keep no undo and are never saved.
Doc* PdocHiddenBuffer(const char* szName)
{
    Doc* pdoc = PdocNew(szName);
    if (pdoc)
        pdoc->flags |= fDocHidden | fDocScratch | fDocNoSave;
    return pdoc;
}

// The leading blanks are copied out because CchIndentOfSz takes a terminated string and the rest
// of the line must not reach it.
int CchIndentOfSln(const Sln* psln, int cchTab)
{
    char sz[cbSlnText];
    int cch = 0;
    while (cch < psln->cch && FSpaceOrTab(psln->rgch[cch]))
        ++cch;
    memcpy(sz, psln->rgch, static_cast<size_t>(cch));
    sz[cch] = 0;
    return CchIndentOfSz(sz, cchTab);
}

// The first character after the indentation; 0 for a blank line.
char ChFirstNonBlank(const Sln* psln)
{
    for (int i = 0; i < psln->cch; ++i)
        if (!FSpaceOrTab(psln->rgch[i]))
            return psln->rgch[i];
    return 0;
}

bool FLangCLike(int ilang) { return ilang == 1 || ilang == 3 || ilang == 14 || ilang == 21; }

// A destination selection of whole lines: from a line's start to past the text of its last line.
bool FSelWholeLinesDst(const Sel* psel)
{
    if (!psel->fExtended || (psel->flags & fSelRect) || psel->ichFirst != 0)
        return false;
    // Normalized in a copy, so the caller's selection stays as it was.
    Car car = *psel;
    CarNormalize(&car, psel->doc);
    return car.ichFirst == 0 && car.ichLim > CchLineOfDoc(psel->doc, car.lnLast);
}

// Keeps what follows the last separator: "C:\src\a.c" gives "a.c". szOut must have room for 256
// bytes.
void TitleOfDoc(const Doc* pdoc, char* szOut)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    const char* pch = szPath;
    for (const char* p = szPath; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            pch = p + 1;
    snprintf(szOut, 256, "%s", pch);
}

// Labels the copy with its origin: the title alone, or "name in title" when the selection starts
// inside a known symbol.
void SetClipSourceOfCopy(Doc* pdocDst, const Sel* psel)
{
    Doc* pdoc = psel->doc;
    char szTitle[256], szOrigin[256];
    TitleOfDoc(pdoc, szTitle);
    snprintf(szOrigin, sizeof szOrigin, "%s", szTitle);
    Tgl* ptgl = nullptr;
    int i = -1;
    if (pdoc->tgl && FFindSymbolAtLine(pdoc, psel->lnFirst, &ptgl, &i) && ptgl && i >= 0) {
        const Tgle* pe = PtgleAt(ptgl, i);
        char szName[cchTgleNameMax + 1];
        // The name is cut to the buffer and terminated here, since its length is kept in cchName.
        int cch = std::min<int>(pe->cchName, cchTgleNameMax);
        memcpy(szName, pe->rgchName, static_cast<size_t>(cch));
        szName[cch] = 0;
        for (char* p = szName; *p; ++p)
            if (*p == 2)
                *p = '.';
        snprintf(szOrigin, sizeof szOrigin, "%s in %s", szName, szTitle);
    }
    DocTypeOptions dt;
    SelDocTypeOptions(psel, &dt);
    DocSetClipSource(pdocDst, szOrigin, dt.WordWrap ? "Word Wrapped Text" : "Text");
    ClipPanelNoteChange();
}

// Each line of the copy whose indentation differs from the target gets the target in place of
// the minimum; '#' lines go to column 0 in a C-preprocessor language unless they are indented.
bool FReindentCopy(Doc* pdocCopy, Doc* pdocDst, int colTarget)
{
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdocDst, &dt);
    // A width of zero or less would be no use for counting columns, so 4 stands in.
    int cchTab = dt.TabWidth > 0 ? dt.TabWidth : 4;
    int colMin = -1;
    Sln sln;
    for (int32_t ln = 0; ln < pdocCopy->cln; ++ln) {
        DocFetchLine(pdocCopy, ln, &sln);
        // Blank lines do not count, or a single empty line would bring the minimum down to 0.
        if (FSlnBlank(&sln))
            continue;
        int col = CchIndentOfSln(&sln, cchTab);
        colMin = colMin < 0 ? col : std::min(colMin, col);
    }
    if (colMin < 0)
        colMin = 0;
    if (colMin == 0 && colTarget == 0)
        return true;
    bool fPreprocZero = FLangCPreprocessor(pdocDst->ilang) && !EditOpts().IndentPreprocStatments;
    bool fOk = true;
    // The hold goes around the whole edit: taken before it begins, released after it ends, and
    // also released when it cannot begin.
    UndoHold(pdocCopy);
    if (!FDocBeginEdit(pdocCopy)) {
        UndoRelease(pdocCopy);
        return false;
    }
    for (int32_t ln = 0; ln < pdocCopy->cln && fOk; ++ln) {
        DocFetchLine(pdocCopy, ln, &sln);
        if (FSlnBlank(&sln))
            continue;
        int col = CchIndentOfSln(&sln, cchTab);
        if (ChFirstNonBlank(&sln) == '#' && fPreprocZero) {
            // With the line's own column as the one to replace, its whole indentation goes,
            // whatever the minimum of the other lines is.
            ReindentSln(&sln, col, 0, cchTab, dt.ExpandTabs != 0);
        } else {
            if (col == colTarget)
                continue;
            ReindentSln(&sln, colMin, colTarget, cchTab, dt.ExpandTabs != 0);
        }
        fOk = FDocReplaceLine(pdocCopy, ln, &sln);
    }
    // FDocEndEdit stands first so that the edit is closed even when a line has failed.
    fOk = FDocEndEdit(pdocCopy) && fOk;
    UndoRelease(pdocCopy);
    return fOk;
}

}  // namespace

Doc* PdocTempBuffer()
{
    // Freed with every other document (a close of all of them), the buffer is made again.
    if (!pdocTemp || !FDocStillOpen(pdocTemp))
        pdocTemp = PdocHiddenBuffer("$tempbuf");
    return pdocTemp;
}

void FreeTempBuffer()
{
    // A buffer already freed with the other documents must not be freed again.
    if (pdocTemp && FDocStillOpen(pdocTemp))
        DocFree(pdocTemp, true);
    pdocTemp = nullptr;
}

// Smart paste needs both the general option and that of the document's type.
bool FUseSmartPaste(Doc* pdoc)
{
    if (!EditOpts().UseSmartPaste || !pdoc)
        return false;
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdoc, &dt);
    return dt.AllowSmartPaste != 0;
}

// The column for text pasted before line ln, taken from the lines around it. Smart-indent
// languages look only from ln downwards; others take the nearest line with text from ln on and,
// failing that, the nearest above.
int PasteIndentAt(Doc* pdoc, int32_t ln)
{
    if (!pdoc || pdoc->cln <= 0)
        return 0;
    int cchTab = TabWidthOfDoc(pdoc);
    ln = std::max(ln, 0);
    Sln sln;
    if (FLangSmartIndent(pdoc->ilang)) {
        DocTypeOptions dt;
        DocTypeOptionsOfDoc(pdoc, &dt);
        bool fCLike = FLangCLike(pdoc->ilang);
        for (int32_t l = ln; l < pdoc->cln; ++l) {
            DocFetchLine(pdoc, l, &sln);
            char ch = ChFirstNonBlank(&sln);
            // Blank lines say nothing about the indentation, and '#' lines in these languages do
            // not follow that of the code.
            if (!ch || (fCLike && ch == '#'))
                continue;
            if (ch != '}')
                return CchIndentOfSln(&sln, cchTab);
            // A brace in the first column gives one tab width, whatever IndentCloseBrace says.
            if (sln.rgch[0] == '}')
                return cchTab;
            // Text pasted before a closing brace belongs to the block it closes. A brace at column
            // 4 with a tab width of 4 gives 8; with IndentCloseBrace the brace already stands at
            // the depth of the block, and the result is 4.
            return CchIndentOfSln(&sln, cchTab) + (dt.IndentCloseBrace ? 0 : cchTab);
        }
        return 0;
    }
    for (int32_t l = ln; l < pdoc->cln; ++l) {
        DocFetchLine(pdoc, l, &sln);
        if (!FSlnBlank(&sln))
            return CchIndentOfSln(&sln, cchTab);
    }
    for (int32_t l = std::min(ln, pdoc->cln) - 1; l >= 0; --l) {
        DocFetchLine(pdoc, l, &sln);
        if (!FSlnBlank(&sln))
            return CchIndentOfSln(&sln, cchTab);
    }
    return 0;
}

bool DocInsertSelText(Doc* pdocDst, int32_t ln, int ich, const Sel* psel)
{
    // First and last position are the same, so the replacement takes nothing out and is a plain
    // insertion.
    Car car{ln, ln, ich, ich, 0};
    return FDocReplaceRange(psel->doc, psel, pdocDst, &car);
}

namespace {

// State that DocInsertBlock hands through SelForEachLine to InsertBlockLine. Each source line goes
// to the next destination line, and fOk carries a failure back.
struct BlockInsert {
    Doc*    pdocDst;
    int32_t lnNext;
    int32_t lnFirst;
    Sw*     psw;
    int32_t x;      // pixel column of the block in psw
    int     ich;    // the column without a window
    bool    fOk;
};

int InsertBlockLine(const Sel* /*psel*/, void* pv, int32_t /*ln*/, Sln* psln, int ichFrom, int ichTo)
{
    BlockInsert* pbi = static_cast<BlockInsert*>(pv);
    // The end is cut to the line first, then the start to the end. For a block of columns 10 to
    // 20, a line of 6 characters gives 6 and 6, an empty part.
    ichTo = std::min(ichTo, static_cast<int>(psln->cch));
    ichFrom = std::min(ichFrom, ichTo);
    int cchPart = ichTo - ichFrom;
    Doc* pdoc = pbi->pdocDst;
    int32_t ln = pbi->lnNext++;
    Sln sln;
    // A block that reaches below the last line goes on in lines added at the end.
    if (ln >= pdoc->cln) {
        memmove(sln.rgch, psln->rgch + ichFrom, static_cast<size_t>(cchPart));
        SetSlnCch(&sln, cchPart);
        pbi->fOk = FDocInsertLineAt(pdoc, pdoc->cln, &sln);
        return pbi->fOk ? 1 : 0;
    }
    DocFetchLine(pdoc, ln, &sln);
    // One pixel column can be a different character index on each line, so with a window the index
    // is worked out anew for each. The clamp puts the part at the end of a line that is too short.
    int ichAt = pbi->psw ? SwIchFromX(pbi->psw, ln, pbi->x) : pbi->ich;
    ichAt = std::clamp(ichAt, 0, static_cast<int>(sln.cch));
    // Tested before the insertion, because a line has room for only cchSlnMax characters.
    if (sln.cch + cchPart > cchSlnMax) {
        SetEditError(ercEditInsertTooLong, pdoc);
        pbi->fOk = false;
        return 0;
    }
    SlnReplace(&sln, ichAt, 0, psln->rgch + ichFrom, cchPart);
    pbi->fOk = FDocReplaceLine(pdoc, ln, &sln);
    return pbi->fOk ? 1 : 0;
}

}  // namespace

bool DocInsertBlock(Doc* pdocDst, int32_t ln, int ich, const Sel* psel, Sw* psw)
{
    if (!FDocBeginEdit(pdocDst))
        return false;
    BlockInsert bi{pdocDst, std::max(ln, 0), std::max(ln, 0), psw, 0, std::max(ich, 0), true};
    // The pixel column is fixed once, from the first line, and holds for the whole block.
    if (psw)
        bi.x = SwXOfIch(psw, bi.lnFirst, bi.ich);
    SelForEachLine(psel, &bi, InsertBlockLine, false);
    // A failure that left no error gets a general one, so that the edit does not end without a
    // cause.
    if (!bi.fOk && !FEditErrorPending())
        SetEditError(ercEditNotAllowed, pdocDst);
    return FDocEndEdit(pdocDst) && bi.fOk;
}

// Deletes the destination and inserts the source inside one edit. Afterwards pselDst is the
// insertion point where the new text begins, which FPasteDoc relies on.
bool SelReplaceText(const Sel* pselSrc, Sel* pselDst, Sw* psw)
{
    Doc* pdoc = pselDst->doc;
    if (!FDocBeginEdit(pdoc))
        return false;
    bool fOk;
    if (pselDst->flags & fSelRect) {
        fOk = SelDeleteColumn(pselDst) != 0;
        // With its columns deleted, the selection is now an ordinary insertion point.
        pselDst->flags &= ~fSelRect;
    } else {
        // The deletion works on a copy of the range, which is then put back into the selection as
        // the place to insert.
        Car car = *pselDst;
        fOk = FDocDeleteRange(pdoc, &car);
        SelSetRange(pselDst, &car);
    }
    if (fOk) {
        // A whole-document selection of a buffer is not rectangular itself, so the buffer's flag
        // tells that it holds a column block.
        bool fBlock = (pselSrc->flags & fSelRect) || (pselSrc->doc->flags & fDocColumnBlock);
        fOk = fBlock ? DocInsertBlock(pdoc, pselDst->lnFirst, pselDst->ichFirst, pselSrc, psw)
                     : DocInsertSelText(pdoc, pselDst->lnFirst, pselDst->ichFirst, pselSrc);
    }
    if (!fOk && !FEditErrorPending())
        SetEditError(ercEditNotAllowed, pdoc);
    return FDocEndEdit(pdoc) && fOk;
}

bool SelReplaceTextHere(const Sel* pselSrc, Sel* pselDst)
{
    return SelReplaceText(pselSrc, pselDst, SwFindByDoc(pselDst->doc));
}

bool FCopySelToDoc(Doc* pdocDst, const Sel* psel)
{
    // The destination is cleared first, which would wipe out a source in the same document.
    if (!pdocDst || pdocDst == psel->doc) {
        AlertWarning("Can't copy to the same file buffer.");
        return false;
    }
    DocClear(pdocDst);
    SetFlagBits(&pdocDst->flags, fDocColumnBlock, false);
    // Copying an insertion point succeeds and leaves the buffer empty.
    if (!psel->fExtended)
        return true;
    Sel* pselTo = PselEmptyOf(pdocDst);
    if (!pselTo)
        return false;
    bool fOk = SelReplaceTextHere(psel, pselTo);
    FreePv(pselTo);
    if (pdocDst->flags & fDocClip)
        SetClipSourceOfCopy(pdocDst, psel);
    // Set after the text is in, so that a later paste of this buffer goes in as columns.
    SetFlagBits(&pdocDst->flags, fDocColumnBlock, (psel->flags & fSelRect) != 0);
    return fOk;
}

// Pastes in stages inside one edit: settle the destination, for a smart paste reindent a copy of
// the source, replace the text, then work out the resulting selection. pselDst is changed on the
// way; pselOut is set only after a successful paste that is not a column block.
bool FPasteDoc(Doc* pdocSrc, Sel* pselDst, bool fSmart, bool fSelectPasted, Sel* pselOut)
{
    Doc* pdocDst = pselDst->doc;
    if (!pdocSrc || pdocSrc == pdocDst) {
        AlertWarning("Can't paste to the same file buffer.");
        return false;
    }
    // Comes before the test for an empty source, which must see the clipboard buffer as this call
    // leaves it.
    if (pdocSrc == pdocClipboard)
        ClipboardPrepareForPaste(pdocDst);
    // A single empty line is nothing to paste, unless it has a final line end: then there is a
    // line break to insert.
    if (pdocSrc->cln <= 0 || (pdocSrc->cln == 1 && CchLineOfDoc(pdocSrc, 0) == 0 && !(pdocSrc->flags & fDocFinalEol)))
        return false;
    if (!FDocBeginEdit(pdocDst))
        return false;
    std::unique_ptr<Sel, SelFree> pselSrc(PselWholeDoc(pdocSrc));
    if (!pselSrc) {
        SetEditError(ercEditOutOfMemory, pdocDst);
        FDocEndEdit(pdocDst);
        return false;
    }
    bool fSrcFinalEol = (pdocSrc->flags & fDocFinalEol) != 0;
    bool fSrcWholeLines = FSelWholeLinesToEnd(pselSrc.get());
    bool fBlock = (pdocSrc->flags & fDocColumnBlock) != 0;
    bool fOk = true;

    if (pselDst->flags & fSelIndentedLine) {
        // The mark serves for one paste. Text with a final line end or of more than two lines goes
        // in at the line's start; shorter text gets an indented line made for it and goes in at
        // the end of that line.
        pselDst->flags &= ~fSelIndentedLine;
        if (fSrcFinalEol || pdocSrc->cln > 2) {
            SelSetPos(pselDst, pselDst->lnFirst, 0, pselDst->lnFirst, 0);
        } else if (FInsertIndentedLine(pdocDst, pselDst->lnFirst, pselDst->lnFirst)) {
            int cch = CchLineOfDoc(pdocDst, pselDst->lnFirst);
            SelSetPos(pselDst, pselDst->lnFirst, cch, pselDst->lnFirst, cch);
        } else {
            fOk = false;
        }
    }

    Doc* pdocCopy = nullptr;
    const Sel* pselFrom = pselSrc.get();
    std::unique_ptr<Sel, SelFree> pselCopy;
    if (fOk && fSmart && !fBlock) {
        // Reindenting works on a copy, so the source keeps its own indentation for the next paste.
        pdocCopy = PdocNewCopy(pdocSrc, "$smartpaste", false);
        if (pdocCopy) {
            pdocCopy->flags |= fDocHidden | fDocScratch | fDocNoSave;
            pselCopy.reset(PselWholeDoc(pdocCopy));
        }
        if (!pdocCopy || !pselCopy) {
            SetEditError(ercEditOutOfMemory, pdocDst);
            fOk = false;
        } else {
            CarNormalize(pselCopy.get(), pdocCopy);
            bool fCopyWhole = FSelWholeLinesToEnd(pselCopy.get());
            bool fDstWhole = FSelWholeLinesDst(pselDst);
            // Only whole lines are reindented. A fragment going into part of a line is pasted as
            // it stands.
            if (fCopyWhole || fDstWhole) {
                if (!fCopyWhole) {
                    // The destination gives up whole lines, so the text needs a final line end, or
                    // the next line would be joined to it. The selection is made again to take
                    // that in.
                    pdocCopy->flags |= fDocFinalEol;
                    pselCopy.reset(PselWholeDoc(pdocCopy));
                    fCopyWhole = pselCopy != nullptr;
                    fOk = fCopyWhole;
                }
                if (fOk && !fDstWhole) {
                    int32_t lnTarget = pselDst->lnFirst;
                    if (!pselDst->fExtended) {
                        if (pselDst->ichFirst >= CchLineOfDoc(pdocDst, lnTarget) && lnTarget + 1 < pdocDst->cln)
                            ++lnTarget;
                    } else {
                        // The selected part is deleted first. If only a blank line is left, it
                        // goes too; otherwise the line is split there and the text goes between
                        // the halves.
                        Car car = *pselDst;
                        fOk = FDocDeleteRange(pdocDst, &car);
                        lnTarget = car.lnFirst;
                        if (fOk) {
                            Sln sln;
                            DocFetchLine(pdocDst, lnTarget, &sln);
                            if (FSlnBlank(&sln))
                                fOk = FDocDeleteLines(pdocDst, lnTarget, 1);
                            else if ((fOk = FDocSplitLine(pdocDst, lnTarget, car.ichFirst, false)))
                                ++lnTarget;
                        }
                    }
                    SelSetPos(pselDst, lnTarget, 0, lnTarget, 0);
                }
                // When whole lines are being replaced they are still in place here, so the text
                // takes its indentation from them.
                if (fOk)
                    fOk = FReindentCopy(pdocCopy, pdocDst, PasteIndentAt(pdocDst, pselDst->lnFirst));
                if (fOk) {
                    // Reindenting changed the line lengths, so the selection over the copy is made
                    // again.
                    pselCopy.reset(PselWholeDoc(pdocCopy));
                    fOk = pselCopy != nullptr;
                }
                fSrcFinalEol = (pdocCopy->flags & fDocFinalEol) != 0;
                fSrcWholeLines = true;
            }
            pselFrom = pselCopy.get();
        }
    }

    int32_t lnAt = 0, ichAt = 0;
    if (fOk) {
        // A column selection names its own window; otherwise one showing the document is looked
        // up, and there may be none.
        Sw* psw = (pselDst->flags & fSelRect) ? pselDst->sw : SwFindByDoc(pdocDst);
        fOk = SelReplaceText(pselFrom, pselDst, psw);
        lnAt = pselDst->lnFirst;
        ichAt = pselDst->ichFirst;
    }
    if (fOk && !fBlock && pselOut) {
        // The source selection, moved to where the text went in, gives the range of the pasted
        // text.
        Sel selPasted = *pselFrom;
        selPasted.doc = pdocDst;
        selPasted.flags = 0;
        selPasted.sw = nullptr;
        SelMoveTo(&selPasted, lnAt, ichAt, fSrcFinalEol);
        // A range that takes in the last line's end ends at the start of the next line.
        int32_t lnEnd = selPasted.lnLast, ichEnd = selPasted.ichLim;
        if (ichEnd >= ichCarEol || (selPasted.lnLast != selPasted.lnFirst && ichEnd > CchLineOfDoc(pdocDst, lnEnd))) {
            ++lnEnd;
            ichEnd = 0;
        } else if (selPasted.lnFirst == selPasted.lnLast && ichEnd > CchLineOfDoc(pdocDst, lnEnd) && lnEnd + 1 <= pdocDst->cln) {
            ++lnEnd;
            ichEnd = 0;
        }
        *pselOut = *pselDst;
        pselOut->flags = 0;
        // The caller's wish comes first, then the option for whole lines, then SelectAfterPaste: 2
        // selects the text, 1 puts the insertion point after it, other values before it.
        if (fSelectPasted || (fSrcWholeLines && EditOpts().SelectLinesAfterPaste) || EditOpts().SelectAfterPaste == 2)
            SelSetPos(pselOut, lnAt, ichAt, lnEnd, ichEnd);
        else if (EditOpts().SelectAfterPaste == 1)
            SelSetPos(pselOut, lnEnd, ichEnd, lnEnd, ichEnd);
        else
            SelSetPos(pselOut, lnAt, ichAt, lnAt, ichAt);
    }
    if (!fOk && !FEditErrorPending())
        SetEditError(ercEditNotAllowed, pdocDst);
    // Freed only now, since pselFrom refers to this copy until the resulting range is known.
    if (pdocCopy)
        DocFree(pdocCopy, true);
    return FDocEndEdit(pdocDst) && fOk;
}

bool FPasteDocAtSelEx(Doc* pdocSrc, Sel* psel, bool fSelectPasted, Sel* pselOut)
{
    bool fSmart = FUseSmartPaste(psel->doc);
    // Starts as a copy because FPasteDoc sets no result for a column block.
    Sel selOut = *psel;
    bool fOk = FPasteDoc(pdocSrc, psel, fSmart, fSelectPasted, &selOut);
    if (fOk) {
        *psel = selOut;
        if (pselOut)
            *pselOut = selOut;
    }
    return fOk;
}

bool FPasteDocAtSel(Doc* pdocSrc, Sel* psel)
{
    bool fOk = FPasteDocAtSelEx(pdocSrc, psel, false, nullptr);
    if (fOk) {
        Sw* psw = SelWindow(psel);
        // The caller may pass the window's own selection, which is then already up to date.
        if (psw && &psw->sel != psel)
            SwSetSelFromSel(psw, psel);
        if (psw)
            SwScrollToLine(psw, psel->lnLast, false);
    }
    return fOk;
}

bool FPasteSzAtSel(Sel* psel, const char* sz)
{
    Doc* pdocBuf = PdocTempBuffer();
    if (!pdocBuf)
        return false;
    if (!DocSetText(pdocBuf, sz ? sz : ""))
        return false;
    // The shared buffer may still carry flags from an earlier use; a leftover column flag would
    // paste this string as a block.
    SetFlagBits(&pdocBuf->flags, fDocFinalEol | fDocColumnBlock, false);
    return FPasteDocAtSel(pdocBuf, psel);
}

// Copies the selection to the temporary buffer, for a move deletes it at the source, pastes the
// buffer at the target and leaves the result in the selection.
bool FMoveSelText(MoveSelArgs* pa)
{
    Sel* psel = pa->psel;
    Doc* pdocSrc = psel->doc;
    Doc* pdocDst = pa->pdocDst;
    Doc* pdocBuf = PdocTempBuffer();
    if (!pdocBuf || !pdocDst)
        return false;
    int32_t lnLastLen = CchLineOfDoc(pdocSrc, psel->lnLast);
    // The line break after the last selected line stays behind.
    if (!(psel->flags & fSelRect) && psel->ichLim > lnLastLen)
        psel->ichLim = lnLastLen;
    // Counted after the trim and before the deletion, while the text is still there.
    int64_t cch = CchSel(psel);
    int32_t ln = pa->ln, ich = pa->ich;
    // The depth on entry, so that the loop at the end closes only what was opened here.
    int depth0 = pdocSrc->editDepth;
    bool fOk = FCopySelToDoc(pdocBuf, psel);
    // The deletion of a move stays inside an edit on the source until the paste is done, so a
    // paste that fails rolls it back instead of losing the text.
    bool fMoveEdit = fOk && pa->fMove && FDocBeginEdit(pdocSrc);
    if (fOk && pa->fMove && !fMoveEdit)
        fOk = false;
    if (fOk && pa->fMove) {
        Sel selDel = *psel;
        if (pdocSrc == pdocDst && !(psel->flags & fSelRect) && CmpLnIch(ln, ich, psel->lnLast, psel->ichLim) >= 0) {
            // The target moves back by what the deletion takes out before it.
            if (ln == psel->lnLast) {
                ich -= psel->ichLim - (psel->lnFirst == psel->lnLast ? psel->ichFirst : 0);
                if (psel->lnFirst != psel->lnLast)
                    ich += psel->ichFirst;
            }
            ln -= psel->lnLast - psel->lnFirst;
        }
        // Inside the move's edit a failed deletion shows only as the pending error.
        fOk = SelDeleteText(&selDel) != 0 && !FEditErrorPending();
    }
    Sel selAt = *psel;
    // Flags and window belong to the source selection and would make the target look like a column
    // selection.
    selAt.doc = pdocDst;
    selAt.flags = 0;
    selAt.sw = nullptr;
    SelSetPos(&selAt, ln, ich, ln, ich);
    Sel selOut = selAt;
    if (fOk)
        fOk = FPasteDocAtSelEx(pdocBuf, &selAt, true, &selOut);
    if (fOk) {
        *psel = selOut;
        psel->doc = pdocDst;
        // A column block comes back from the paste as a bare insertion point, so the selection is
        // built from the character count.
        if (!psel->fExtended) {
            LnIch pos{ln, ich};
            SelSetByLength(psel, pdocDst, pos, cch);
            psel->fExtended = cch > 0;
        }
    }
    // The paste's own edit has ended by now; the source's edit is still open and needs a pending
    // error to be rolled back.
    if (fMoveEdit && !fOk && !FEditErrorPending())
        SetEditError(ercEditNotAllowed, pdocSrc);
    bool fClosed = true;
    while (pdocSrc->editDepth > depth0)
        fClosed = FDocEndEdit(pdocSrc) && fClosed;
    return fOk && fClosed;
}
