// cmdsymop.cpp: Insert Class Function Prototypes: the member functions of the class at the caret
// as prototype lines of "Member Functions.cpp", each linked to the member's definition.
#include "commands/cmdsymop.h"
#include "commands/cmddoc.h"
#include "commands/cmdhandlers.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/docsave.h"
#include "doc/mrk.h"
#include "doc/mrklink.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "symbols/lookup.h"
#include "symbols/sad.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagdoc.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/dlgalert.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The link a prototype line gets: its line and the destination.
struct ProtoLink {
    int32_t ln;
    std::string path;
    int32_t lnDest;
};

// A quiet lookup of one location, alerts held back.
bool FLookupQuiet(TagRef* pref, TagLoc* plocOut)
{
    SuppressAlerts();
    bool f = FTagRefLookupOne(pref, grfLookupSymbols | grfLookupQuiet | grfLookupNoDeclAtRef, plocOut);
    ResumeAlerts();
    return f;
}

// A type name standing for a structure: the structure it names.
bool FResolveStructName(TagLoc* ploc)
{
    char szName[256];
    GetSadLastLevel(&ploc->info.sad, szName);
    Ttm ttm = ttmClassLike;
    TtmRemove(&ttm, ttClassPlaceholder);
    TagRef ref;
    InitTagRef(&ref, szName, ploc->info.lnName, ploc->info.ichName, ploc->doc, 0, -1, &ttm, &ttm);
    TagLoc found;
    if (!FLookupQuiet(&ref, &found) || found.info.tt == ttClassPlaceholder)
        return false;
    CopyTagLoc(ploc, &found);
    return true;
}

std::string LastLevel(const Tgle* pe)
{
    std::string name(pe->rgchName, pe->cchName);
    size_t pos = name.rfind(chSymSep);
    return pos == std::string::npos ? name : name.substr(pos + 1);
}

// A member defined outside its class hangs from a placeholder of the class's name, in any scope
// of any open document: the first such definition of the member's name.
bool FDefinitionInList(Tgl* ptgl, const std::string& cls, const std::string& member, int depth, TagLoc* plocOut)
{
    for (int i = 0; FTglChild(ptgl) && i < CTgle(ptgl) && depth < 20; ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (!FTglChild(pe->child))
            continue;
        if (FTtInTtm(ttmPlaceholder, pe->tt) && LastLevel(pe) == cls) {
            for (int j = 0; j < CTgle(pe->child); ++j) {
                const Tgle* pm = PtgleAt(pe->child, j);
                if (pm->tt == ttMemberFunction && LastLevel(pm) == member) {
                    TagLocFromTgle(plocOut, pe->child, j);
                    return true;
                }
            }
        }
        if (FTtInTtm(ttmScope, pe->tt) && FDefinitionInList(pe->child, cls, member, depth + 1, plocOut))
            return true;
    }
    return false;
}

bool FDefinitionUnderPlaceholders(const TagLoc* plocClass, const char* szMember, TagLoc* plocOut)
{
    char szClass[256];
    GetSadLastLevel(&plocClass->info.sad, szClass);
    // The class's own document first.
    if (plocClass->doc && FDefinitionInList(plocClass->doc->tgl, szClass, szMember, 0, plocOut))
        return true;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (pdoc != plocClass->doc && FDefinitionInList(pdoc->tgl, szClass, szMember, 0, plocOut))
            return true;
    return false;
}

// The member-function entries of the class entry's child list, in line order.
std::vector<int> RgMemberFunctions(const Tgl* ptglMembers)
{
    std::vector<int> v;
    for (int i = 0; FTglChild(ptglMembers) && i < CTgle(ptglMembers); ++i)
        if (FTtInTtm(ttmMemberFunction, PtgleAt(ptglMembers, i)->tt))
            v.push_back(i);
    std::stable_sort(v.begin(), v.end(), [ptglMembers](int a, int b) {
        const Tgle* pa = PtgleAt(ptglMembers, a);
        const Tgle* pb = PtgleAt(ptglMembers, b);
        return pa->lnFirst != pb->lnFirst ? pa->lnFirst < pb->lnFirst : pa->ichFirst < pb->ichFirst;
    });
    return v;
}

bool FClassLikeEntry(const Tgle* pe) { return FTtInTtm(ttmClassLike, pe->tt); }

// The innermost class-like entry whose extent holds the position: members and nested classes
// live in their class's child list. -1 when none.
int IClassAt(Tgl* ptglTop, int32_t ln, int32_t ich, Tgl** pptglOut)
{
    int iFound = -1;
    for (Tgl* ptgl = ptglTop; FTglChild(ptgl);) {
        int i = TglSmallestWhere(ptgl, ln, ich, false, false, FClassLikeEntry);
        if (i < 0)
            break;
        iFound = i;
        *pptglOut = ptgl;
        ptgl = PtgleAt(ptgl, i)->child;
    }
    return iFound;
}

// The class entry of a location from a document's list: its list and index.
bool FEntryOfLoc(const TagLoc* ploc, Tgl** pptgl, int* pi)
{
    Doc* pdoc = ploc->doc;
    if (!pdoc)
        return false;
    Tgl* ptgl = nullptr;
    int i = IClassAt(pdoc->tgl, ploc->info.lnName, ploc->info.ichName, &ptgl);
    if (i < 0 || !ptgl)
        return false;
    *pptgl = ptgl;
    *pi = i;
    return true;
}

}  // namespace

int InsertClassPrototypes()
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 2;
    Doc* pdocCur = psw->pdoc;
    Doc* pdocOut = PdocGetOutputBuffer(szMemberFunctionsDoc, true, true);
    if (!pdocOut)
        return 2;
    // A document the parser has not seen since its last edit would give the classes of old text.
    if (TglStateOfDoc(pdocCur) < tglParsed)
        FParseDoc(pdocCur, false, true);
    Tgl* ptgl = nullptr;
    int iClass = IClassAt(pdocCur->tgl, psw->sel.lnFirst, psw->sel.ichFirst, &ptgl);
    if (iClass < 0 || !ptgl)
        return 2;
    TagLoc locClass;
    TagLocFromTgle(&locClass, ptgl, iClass);
    if (locClass.info.tt == ttClassPlaceholder && !FResolveStructName(&locClass))
        return 2;
    if (!FTagLocLoadDoc(&locClass))
        return 2;
    int32_t lnClassLast = locClass.info.lnFirst + std::max(locClass.info.cln, 1) - 1;
    char szClassPath[256];
    snprintf(szClassPath, sizeof szClassPath, "%s", TagLocPath(&locClass));
    if (!FEntryOfLoc(&locClass, &ptgl, &iClass))
        return 2;
    const Tgl* ptglMembers = PtgleAt(ptgl, iClass)->child;
    if (!FTglChild(ptglMembers))
        return 2;
    std::vector<int> members = RgMemberFunctions(ptglMembers);
    std::vector<ProtoLink> links;
    if (!FDocBeginEdit(pdocOut))
        return 1;
    BeginDeferDocClose();
    int32_t lnOut = 0;
    bool fOk = true;
    for (int i : members) {
        TagLoc locMember;
        TagLocFromTgle(&locMember, ptglMembers, i);
        char szName[256];
        snprintf(szName, sizeof szName, "%s", locMember.info.sad.szName);
        SymSepToDots(szName);
        TagRef ref;
        InitTagRef(&ref, szName, locMember.info.lnName, locMember.info.ichName, locClass.doc, 0, -1,
                   &ttmOneType[ttMemberFunction], &ttmOneType[ttMemberFunction]);
        TagRefSplitQualifier(&ref);
        TagLoc locDef;
        ProtoLink link{lnOut, szClassPath, lnClassLast};
        char szMember[256];
        GetSadLastLevel(&locMember.info.sad, szMember);
        if ((FLookupQuiet(&ref, &locDef) && locDef.info.tt == ttMemberFunction) ||
            FDefinitionUnderPlaceholders(&locClass, szMember, &locDef)) {
            link.path = TagLocPath(&locDef);
            link.lnDest = locDef.info.lnFirst;
        }
        char szSig[512];
        if (!FGetSymbolSignature(&locMember, szSig, 510, true, false) || !szSig[0])
            continue;
        std::string line = std::string(szSig) + ";";
        if (!FDocInsertLineSz(pdocOut, lnOut, line.c_str())) {
            fOk = false;
            break;
        }
        links.push_back(link);
        ++lnOut;
    }
    EndDeferDocClose(false, false);
    if (!FDocEndEdit(pdocOut) || !fOk)
        return 1;
    for (const ProtoLink& link : links)
        if (!FInsertSourceLink(pdocOut, link.ln, tmrkLinkSource, link.path.c_str(), link.lnDest))
            return 1;
    PublishLinkTargets(pdocOut, 0);
    SwShowDoc(pdocOut, 0);
    return 0;
}

int ProtoCmd(int icmd)
{
    if (icmd == cmdInsertClassPrototypes)
        return InsertClassPrototypes();
    return CmdNotAvailable(icmd);
}
