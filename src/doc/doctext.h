// doctext.h: a stretch of a document as one contiguous text, built through the language's
// filtered reader, kept while the document is unchanged, with offsets mapped back to positions.
// Every line read is followed by CR LF; the whole is ended by a NUL. A document has at most one
// view (Doc::textView), created on first use. UI thread only.
#pragma once
#include "doc/doc.h"
#include "doc/car.h"

struct DocTextViewEntry {
    int32_t ln;    // line read
    int32_t ib;    // offset of its text in the buffer
};

struct DocTextView {
    int32_t fStripComments, fCommentsOnly, fSkipInactive, fBlankStrings;   // filtered-read options
    int32_t fSuspendParsing;   // parsing suspended while the text is built
    int32_t fInterruptible;    // the filtered reader's interrupt flag
    Doc*    doc;
    char*   pchText;           // the text buffer (allocator block), null when none
    int32_t ibEnd;             // length of the text built
    int32_t cEntries;          // line index entries, the final {next line, ibEnd} included
    DocTextViewEntry* entries;
    int32_t lnFrom, ichFrom, lnTo, ichTo;   // the range built (lnFrom -1 when reset)
    int32_t ibBase;            // offset of (lnFrom, ichFrom); callers see offsets relative to it
    int32_t iEntryCache;       // last entry found, -1 none
    int32_t cLoads;            // builds so far (for the callers' statistics)
};

struct DocTextViewOptions {
    int32_t fStripComments, fCommentsOnly, fSkipInactive, fBlankStrings, fSuspendParsing, fInterruptible;
};

bool FDocEnsureTextView(Doc* pdoc);
void FDocTextViewSetOptions(Doc* pdoc, const DocTextViewOptions* popt);
// The text of the range (an index above 4095 means the start of the next line, one past a line's
// text its end): served from the buffer when it lies inside the range built, built again
// otherwise. False, and an empty view, when memory is short or the filtered read fails.
bool FDocTextViewGetRange(Doc* pdoc, int32_t lnFrom, int ichFrom, int32_t lnTo, int ichTo, const char** ppch,
                          int32_t* pcch);
bool FDocTextViewWhole(Doc* pdoc, const char** ppch, int32_t* pcch);
// The line and character of offset ib (relative to the base); (-1, -1) without a view.
void DocPosOfTextOffset(LnIch* ppos, Doc* pdoc, int32_t ib);
int32_t IbOfTextPos(DocTextView* pview, int32_t ln, int ich);
bool FDocTextViewHasText(Doc* pdoc);
void DocTextViewHold(Doc* pdoc);
void DocTextViewRelease(Doc* pdoc);
void DocTextViewFree(Doc* pdoc);       // only when not held
void DocTextViewDropText(Doc* pdoc);   // an edit: the built text goes
