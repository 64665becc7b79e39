// mrklink.h: source links. A link ties a line of one document (the source end, type 3) to a
// line of a file (the target end, type 4); both ends are marks in their documents' kind-3 lists,
// so following a link finds the target line after edits. Target ends exist only in open
// documents: published or restored when the target opens, removed when the source closes,
// purged in idle time when their source end is gone. UI thread only.
//
// Names: a link takes two values m, m + 1 of "MarkID"; the target end is "<m>T", the source
// end "<m+1>S".
#pragma once
#include "doc/doc.h"
#include "doc/mrk.h"

// The source end of a new link on line ln (callers pass type 3). 1, or 0 when out of memory.
int FInsertSourceLink(Doc* pdoc, int32_t ln, int type, const char* szTargetPath, int32_t lnTarget);
// The same with the link's two values m, m + 1 taken by the caller (MarkIdTake), for callers that
// make many links and take their values in blocks: each take is a registry round trip.
int FInsertSourceLinkIds(Doc* pdoc, int32_t ln, int type, const char* szTargetPath, int32_t lnTarget, int32_t m);
// Stores one link end under szName in the document's kind-3 list. 1, or 0 with the list unchanged.
int FAddLinkMark(Doc* pdoc, int32_t ln, const char* szName, int type, const char* szFilePath, int32_t lnTarget,
                 int32_t docIdTarget, const char* szPartner);
// Where the link on line ln leads: the target path (256 bytes), the live line when the target is
// open and holds the partner, else the stored line; a source end's own name into stName (256
// bytes, may be null). 1, or 0 when the line has no link.
int FResolveSourceLink(Doc* pdoc, int32_t ln, char* szPath, int32_t* plnOut, unsigned char* stName);
int  LangIdOfLinkTarget(Doc* pdoc, int32_t ln);   // -1 when the line has no link
int32_t LnLinkAtOrBefore(Doc* pdoc, int32_t ln);  // -1 when none
bool FLinkAtLine(Doc* pdoc, int32_t ln);
// The other end of element iElement: its document (a closed target of a source end is opened in
// the current project) and the partner's element index there, or -1. 1, or 0 when no document.
int  FLinkPartner(Doc* pdoc, int iElement, Doc** ppdocOut, int* piPartner);
bool FPurgeDanglingLinks(Doc* pdoc);              // true when a target end was deleted
void PublishLinkTargets(Doc* pdoc, int32_t lnFrom);
void RestoreLinkTargets(Doc* pdoc);               // the document was just opened
void RemoveLinkTargetsOfDoc(Doc* pdoc);           // the document is closed or wholly deleted
bool FDeleteLinkTargetsTo(MarkList* pmrkl, int32_t docId);
void RenameLinksToDoc(Doc* pdoc, const char* szOldPath);   // after save-as
bool FRenameLinkFile(MarkList* pmrkl, const unsigned char* stOld, const unsigned char* stNew);
int  PurgeDanglingLinksIdle(bool fInterruptible); // 1 when done, 0 when interrupted
const unsigned char* PstLinkPartnerName(const MarkList* pmrkl, int iElement);   // "" for none
const unsigned char* PstLinkFileName(const MarkList* pmrkl, int iElement);
