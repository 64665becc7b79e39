// docmrk.h: a document's mark lists, one per kind, and how the marks follow the document's edits.
// The edit layer calls the shift and delete operations; a replaced line keeps its marks.
#pragma once
#include "doc/doc.h"
#include "doc/mrk.h"

// Mark list kinds (index + 1 into Doc::mrkl).
constexpr int kmrkHistory = 1;   // navigation-history places (type 1)
constexpr int kmrkNamed = 2;     // named marks (type 2)
constexpr int kmrkLinks = 3;     // source-link ends (types 3 and 4), with file and partner lists

// The list of a kind, made on first use (kind 3 with its link lists); null for another kind or
// when memory runs out.
MarkList* PmrklOfDoc(Doc* pdoc, int kind);
MarkList* PmrklOfDocIf(Doc* pdoc, int kind, bool fCreate);
MarkList* PmrklLinksIfAny(Doc* pdoc);   // the kind-3 list when it holds marks
int CLinkMarks(Doc* pdoc);
// Every mark of the three lists with lnFrom <= ln <= lnTo moves by delta.
void DocMarksShiftLines(Doc* pdoc, int32_t lnFrom, int32_t lnTo, int32_t delta);
// Deletes the marks with lnFrom <= ln < lnLim; 0 to INT32_MAX is the whole document: the link
// ends other documents hold for it go first, then the three lists are freed.
void DocMarksDeleteLines(Doc* pdoc, int32_t lnFrom, int32_t lnLim);
void DeleteLinkMarksInLines(Doc* pdoc, int32_t lnFrom, int32_t lnLim);

// A failed edit transaction is rolled back to the text it started from; the marks it moved or
// deleted on the way go back with it. Begin copies the lists at the outermost transaction; end
// puts the copies back when the transaction was rolled back, else drops them.
void DocMarksBeginEdit(Doc* pdoc);
void DocMarksEndEdit(Doc* pdoc, bool fRolledBack);
MarkList* PmrklCopy(const MarkList* pmrkl);   // null for null or when out of memory
