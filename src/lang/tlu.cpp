// tlu.cpp: declared types and declaration texts. Until declarations are read back from the
// source, every question answers "none" so that callers take their fall-backs.
#include "lang/tlu.h"
#include "lang/tok.h"
#include "symbols/tag.h"
#include <cstdio>
#include <cstring>

bool FTagLocDeclaredType(TagLoc*, bool, uint32_t) { return false; }

bool TluToBottomBaseType(TagLoc*, bool, uint32_t) { return false; }

bool FFunctionDeclText(const TagLoc*, unsigned char*, bool, bool) { return false; }

bool FGetMacroValue(const TagLoc* ploc, char* sz, int cb)
{
    if (cb > 0)
        sz[0] = 0;
    if (ploc->info.tt != ttConstant || cb <= 0)
        return false;
    TagLoc loc;
    CopyTagLoc(&loc, ploc);
    loc.grf = (loc.grf & ~(fLocOpenedDoc | fLocKeepDoc)) | fLocReadOnlyDoc;
    if (!TagLocLoadDoc(&loc))
        return false;
    char szName[256];
    GetSadLastLevel(&loc.info.sad, szName);
    bool fOk = false;
    if (TOK* ptok = PtokInit(nullptr, nullptr)) {
        ptok->SetLanguage(loc.info.ilang);
        ptok->SetDocPos(loc.doc, loc.info.lnFirst, loc.info.ichFirst);
        unsigned char st[258];
        bool fGot = ptok->FNextToken(st);
        // The parsers start a "#define" constant's extent at the directive: its words go first.
        if (fGot && st[0] == 1 && st[1] == '#')
            fGot = ptok->FNextToken(st);
        if (fGot && st[0] == 6 && memcmp(st + 1, "define", 6) == 0)
            fGot = ptok->FNextToken(st);
        if (fGot) {
            fOk = true;
            if (st[0] == strlen(szName) && memcmp(st + 1, szName, st[0]) == 0) {
                fOk = ptok->FNextToken(st);
                if (fOk) {
                    int cch = st[0] < cb ? st[0] : cb - 1;
                    while (cch > 0 && cch < st[0] && (st[1 + cch] & 0xC0) == 0x80)
                        --cch;   // a cut character goes whole
                    memcpy(sz, st + 1, cch);
                    sz[cch] = 0;
                }
            }
        }
        delete ptok;
    }
    TagLocReleaseDoc(&loc);
    return fOk;
}
