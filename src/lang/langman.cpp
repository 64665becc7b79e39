// langman.cpp: the language table, the built-in languages, user languages, language lists and
// the "Languages" configuration section.
#include "lang/langman.h"
#include <windows.h>
#include <commctrl.h>
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "lang/langprop.h"
#include "doc/doc.h"
#include "toolbox/bmp.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <iterator>
#include <cstring>
#include <new>

namespace {

// Owns the language objects and finds them by slot index or name. FCreateBuiltinLangs makes None
// in slot 0, then the built-in languages and the image list; FLoadLangsXml applies saved settings
// and adds user languages, and DestroyLangTable takes it all down. New objects go through
// PlangFinish, while IlangRegister and UnregisterLang keep the slot table and its high-water mark
// in step. Slot 0 must be filled first and emptied last, because PlangOfIlang and DeleteLang fall
// back on it.
Lang* rgplang[cLangSlots] = {};
// One past the highest slot in use, which bounds the searches by index and name; slots below it
// may be empty.
int cHighWater = 0;
bool fTableInit = false;
HIMAGELIST himlLangs = nullptr;   // image 0 the built-in languages, 1 the user's

struct BuiltinDesc {
    int ilang;
    const char* szName;
    Lang* (*pfnNew)();
};

// Gives each class a plain function of the type pfnNew, so the table can name classes without
// creating objects.
template <class T>
Lang* PlangNewOf() { return new T; }

// In the order of creation.
const BuiltinDesc rgBuiltin[] = {
    {1, "ANSI C Language", PlangNewOf<LangC>},
    {3, "C/C++ Language", PlangNewOf<LangCpp>},
    {21, "Objective-C", PlangNewOf<LangObjC>},
    {2, "x86 Asm Language", PlangNewOf<LangAsmX86>},
    {4, "COR Macro Language", PlangNewOf<LangMacro>},
    {5, "Search Results", PlangNewOf<LangSearch>},
    {6, "Resource File", PlangNewOf<LangRc>},
    {7, "Java Language", PlangNewOf<LangJava>},
    {8, "HTML", PlangNewOf<LangHtml>},
    {9, "Perl Language", PlangNewOf<LangPerl>},
    {10, "Visual Basic", PlangNewOf<LangVB>},
    {11, "Token Macros", PlangNewOf<LangTokMacro>},
    {12, "IDL / ODL", PlangNewOf<LangIDL>},
    {13, "JavaScript", PlangNewOf<LangJavascript>},
    {14, "C# Language", PlangNewOf<LangCsharp>},
    {20, "PHP Language", PlangNewOf<LangPHP>},
    {16, "CSS", PlangNewOf<LangCss>},
    {19, "XML", PlangNewOf<LangXML>},
    {22, "Python", PlangNewOf<LangPython>},
    {23, "PHP Page", PlangNewOf<LangPHPPage>},
    {24, "Active Server Page", PlangNewOf<LangASP>},
    {25, "JSON", PlangNewOf<LangJson>},
    {17, "VHDL", PlangNewOf<LangVHDL>},
    {18, "COR Tag List", PlangNewOf<LangTag>},
    {15, "Makefile", PlangNewOf<LangMakefile>},
};

// Init and FinishInit; a language that fails is deleted again (its destructor unregisters it).
Lang* PlangFinish(Lang* plang, const char* szName, int ilang)
{
    if (!plang) {
        ErcRaiseLowMemory();
        return nullptr;
    }
    if (!plang->Init(szName, ilang) || !plang->FinishInit()) {
        delete plang;
        return nullptr;
    }
    return plang;
}

int CompareNoCase(const char* sz1, const char* sz2)
{
    for (;; ++sz1, ++sz2) {
        // Folds A to Z only; other bytes must match exactly. The loop ends at the first difference
        // or at a shared terminator, so PERL equals perl, and CSS against C gives 115, the value
        // of s.
        char c1 = (*sz1 >= 'A' && *sz1 <= 'Z') ? static_cast<char>(*sz1 + 32) : *sz1;
        char c2 = (*sz2 >= 'A' && *sz2 <= 'Z') ? static_cast<char>(*sz2 + 32) : *sz2;
        if (c1 != c2 || !c1)
            return static_cast<unsigned char>(c1) - static_cast<unsigned char>(c2);
    }
}

VersionWord VerOfDoc(const XmlNode* pnode)
{
    VersionWord ver = 0;
    // A root without the attribute counts as version 0, older than every limit in FLoadLangsXml,
    // so all the upgrade steps run.
    if (!pnode->Root()->FGetAttrVersion("AppVer", &ver))
        ver = 0;
    return ver;
}

void RebuildKeywordsOf(int ilang)
{
    // PlangInSlot, not PlangOfIlang: a language that is absent must not lead to None being rebuilt
    // in its place.
    if (Lang* plang = PlangInSlot(ilang))
        plang->RebuildKeywordTable();
}

void MergeKeywordsOf(int ilang)
{
    if (Lang* plang = PlangInSlot(ilang))
        plang->MergeBuiltinKeywords();
}

}  // namespace

// ---- Table ----

int IlangRegister(int ilang, Lang* plang)
{
    if (!fTableInit) {
        std::fill(std::begin(rgplang), std::end(rgplang), nullptr);
        cHighWater = 0;
        fTableInit = true;
    }
    // -1 asks for the first free user slot. A fixed index is refused when out of range or
    // occupied, so a registered language is never overwritten.
    if (ilang == -1) {
        for (int i = ilangFirstUser; i < cLangSlots; ++i)
            if (!rgplang[i]) {
                ilang = i;
                break;
            }
        if (ilang == -1)
            return -1;
    } else if (ilang < 0 || ilang >= cLangSlots || rgplang[ilang]) {
        return -1;
    }
    rgplang[ilang] = plang;
    cHighWater = std::max(cHighWater, ilang + 1);
    return ilang;
}

void UnregisterLang(int ilang)
{
    if (ilang < 0 || ilang >= cLangSlots)
        return;
    rgplang[ilang] = nullptr;
    // Scans down for the highest slot still used: with 0, 3 and 25 filled, removing 25 gives 4.
    // The mark never falls below 1 here, even with slot 0 empty.
    int i = cLangSlots - 1;
    while (i > 0 && !rgplang[i])
        --i;
    cHighWater = std::max(i + 1, 1);
}

int CLangHighWater() { return cHighWater; }

Lang* PlangInSlot(int ilang)
{
    if (ilang < 0 || ilang >= cLangSlots)
        return nullptr;
    return rgplang[ilang];
}

Lang* PlangOfIlang(int ilang)
{
    // Any index without a language gives None. The result is null only while slot 0 is empty,
    // which callers have to allow for.
    if (ilang < 0 || ilang >= cHighWater || !rgplang[ilang])
        return rgplang[0];
    return rgplang[ilang];
}

Lang* PlangFromName(const char* szName)
{
    if (!szName)
        return nullptr;
    for (int i = 0; i < cHighWater; ++i)
        if (rgplang[i] && rgplang[i]->szName && CompareNoCase(rgplang[i]->szName, szName) == 0)
            return rgplang[i];
    return nullptr;
}

int IlangFromName(const char* szName)
{
    Lang* plang = PlangFromName(szName);
    return plang ? plang->ilang : -1;
}

// The flag stays set after DestroyLangTable, so slot 0 has to be tested as well.
bool FLangTableReady() { return fTableInit && rgplang[0]; }

bool FInitLangTable()
{
    // Pointers are dropped, not deleted, so languages still alive must be destroyed before this
    // runs.
    std::fill(std::begin(rgplang), std::end(rgplang), nullptr);
    cHighWater = 0;
    fTableInit = true;
    return PlangFinish(new LangNonProgram, "None", ilangNone) != nullptr;
}

bool FCreateBuiltinLangs()
{
    if (!FInitLangTable())
        return false;
    for (const BuiltinDesc& bd : rgBuiltin)
        if (!PlangFinish(bd.pfnNew(), bd.szName, bd.ilang))
            return false;
    return FCreateLangImageList();
}

// ---- Image list ----

bool FCreateLangImageList()
{
    DestroyLangImageList();
    HBITMAP hbmpBuiltin = HbmpLoadScaledApp("Lang");
    HBITMAP hbmpUser = HbmpLoadScaledApp("LangUser");
    int cx = 0, cy = 0;
    HIMAGELIST himl = nullptr;
    if (hbmpUser && FGetBitmapSize(hbmpBuiltin, &cx, &cy))
        himl = ::ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, 2, 0);
    // ImageList_AddMasked returns the new image's index, or -1 on failure. The results must be 0
    // and 1 because ILangImage returns those numbers; white becomes the transparent colour.
    if (himl && (::ImageList_AddMasked(himl, hbmpBuiltin, RGB(255, 255, 255)) != 0 ||
                 ::ImageList_AddMasked(himl, hbmpUser, RGB(255, 255, 255)) != 1)) {
        ::ImageList_Destroy(himl);
        himl = nullptr;
    }
    if (!himl)
        ErcSet("The language images could not be loaded.");
    // The list holds copies of the bitmaps.
    if (hbmpBuiltin)
        ::DeleteObject(hbmpBuiltin);
    if (hbmpUser)
        ::DeleteObject(hbmpUser);
    himlLangs = himl;
    return himl != nullptr;
}

void DestroyLangImageList()
{
    if (himlLangs)
        ::ImageList_Destroy(himlLangs);
    himlLangs = nullptr;
}

HIMAGELIST HimlLangs() { return himlLangs; }

int ILangImage(int ilang) { return LangKind(ilang) == langkUser ? 1 : 0; }

void DeleteLang(int ilang)
{
    // Slot 0 is refused, since documents of a deleted language fall back on it; DestroyLangTable
    // removes it separately.
    if (ilang <= 0 || ilang >= cLangSlots || !rgplang[ilang])
        return;
    Lang* plang = rgplang[ilang];
    // Nothing may keep reaching the object: its documents and their caches fall back to "None".
    Doc* pdoc = nullptr;
    while (FDocIterNext(&pdoc)) {
        // Index and pointer are both tested, so a document that matches by either one is moved to
        // None.
        if (pdoc->ilang == ilang || pdoc->lang == plang) {
            pdoc->ilang = ilangNone;
            pdoc->lang = rgplang[0];
        }
        if (pdoc->dlex)
            DlexLangDeleted(pdoc->dlex, plang);
    }
    delete plang;
}

void DestroyLangs()
{
    DestroyLangImageList();
    for (int i = 1; i < cLangSlots; ++i)
        DeleteLang(i);
}

void DestroyLangTable()
{
    DestroyLangs();
    // Documents of the other languages now point at None, so it is detached from every document
    // and told to their caches before it is deleted.
    Doc* pdoc = nullptr;
    while (FDocIterNext(&pdoc)) {
        if (pdoc->dlex)
            DlexLangDeleted(pdoc->dlex, rgplang[0]);
        pdoc->lang = nullptr;
    }
    delete rgplang[0];
    rgplang[0] = nullptr;
    // The destructor's UnregisterLang leaves the mark at 1; an empty table needs 0.
    cHighWater = 0;
    FreeStopWords();
}

// ---- User languages ----

Lang* PlangNewUser(LangProps* pprops)
{
    Lang* plang = PlangFinish(new LangGeneric, pprops ? pprops->szName : "", -1);
    if (plang && pprops)
        plang->SetProperties(pprops);
    return plang;
}

Lang* PlangNewUserNamed(const char* szName) { return PlangFinish(new LangGeneric, szName, -1); }

int IlangNewUser(LangProps* pprops)
{
    Lang* plang = PlangNewUser(pprops);
    return plang ? plang->ilang : -1;
}

// ---- Language lists ----

LangList* PlanglistNew(int ilangOmit)
{
    auto* pll = static_cast<LangList*>(PvAlloc(sizeof(LangList)));
    if (!pll)
        return nullptr;
    // Room for every slot, so the loop below needs no bounds check. It counts up from pll->count,
    // which relies on PvAlloc returning zeroed memory.
    pll->rgilang = static_cast<int32_t*>(PvAlloc(sizeof(int32_t) * cLangSlots));
    if (!pll->rgilang) {
        FreePv(pll);
        return nullptr;
    }
    for (int i = 0; i < cHighWater; ++i)
        if (rgplang[i] && i != ilangOmit)
            pll->rgilang[pll->count++] = i;
    // None stays at the head and the rest is sorted by name: 0, 8, 16, 25 becomes 0, 16, 8, 25
    // (CSS, HTML, JSON).
    int32_t* pFirstSorted = pll->rgilang + ((pll->count && pll->rgilang[0] == ilangNone) ? 1 : 0);
    std::sort(pFirstSorted, pll->rgilang + pll->count,
              [](int32_t a, int32_t b) { return CompareNameSz(rgplang[a]->szName, rgplang[b]->szName) < 0; });
    return pll;
}

int IlangOfLangList(const LangList* pll, int i)
{
    if (!pll || i < 0 || i >= pll->count)
        return -1;
    return pll->rgilang[i];
}

int IFindInLangList(const LangList* pll, int ilang)
{
    for (int i = 0; pll && i < pll->count; ++i)
        if (pll->rgilang[i] == ilang)
            return i;
    return -1;
}

int LangListCount(const LangList* pll) { return pll ? pll->count : 0; }

void FreeLanglist(LangList* pll)
{
    if (!pll)
        return;
    FreePv(pll->rgilang);
    FreePv(pll);
}

// ---- "Languages" section ----

void SaveLangsXml(XmlNode* pnodeParent, int ilang)
{
    // Starts at 1, so None is never saved; an ilang of -1 saves all the others.
    for (int i = 1; i < cHighWater; ++i) {
        if (!rgplang[i] || (ilang != -1 && i != ilang))
            continue;
        if (XmlNode* p = pnodeParent->AddChild("Language"))
            rgplang[i]->SaveXml(p);
    }
}

bool FLoadLangsXml(const XmlNode* pnodeSection)
{
    VersionWord ver = VerOfDoc(pnodeSection);
    for (const XmlNode* p = pnodeSection->firstChild; p; p = p->next) {
        if (!p->name || strcmp(p->name, "Language") != 0)
            continue;
        char szName[64] = "";
        p->FGetAttr("Name", szName, cchLangNameMax);
        if (!szName[strspn(szName, " \t")]) {
            // A hand-edited file's nameless entry would become a language no list can show.
            LogWarning("A language without a name in the configuration was skipped");
            continue;
        }
        // Case is ignored here, so an entry named html refers to the built-in HTML and does not
        // add a language.
        Lang* plang = PlangFromName(szName);
        if (!plang) {
            if ((plang = PlangNewUserNamed(szName)) != nullptr)
                plang->LoadXml(p);
        } else if (ver > 0x0400001C || plang->ilang >= ilangFirstUser) {
            // Configurations of 4.0.28 and older change user languages, never the built-ins.
            plang->LoadXml(p);
        }
    }
    // The steps from here on come after loading so that saved settings cannot undo them, and each
    // tests its own limit. Version 4.0.70 (0x04000046) skips the first three blocks and runs the
    // last two.
    if (ver < 0x04000032) {
        if (Lang* plang = PlangInSlot(5))
            plang->flags &= ~(flangSyntax | flangDecorations);
    }
    if (ver < 0x04000033) {
        if (Lang* plang = PlangInSlot(22))
            plang->flags |= flangSmartTab;
        for (int i : {22, 20, 8, 4, 17})
            RebuildKeywordsOf(i);
    }
    if (ver < 0x04000040)
        for (int i : {1, 3, 14, 20})
            MergeKeywordsOf(i);
    if (ver < 0x04000059)
        for (int i : {1, 3})
            MergeKeywordsOf(i);
    if (ver < 0x0400005F)
        for (int i : {3, 22})
            MergeKeywordsOf(i);
    // Always true: a nameless entry is skipped and a failed creation passed over, and neither ends
    // the load.
    return true;
}
