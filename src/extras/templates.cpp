// templates.cpp: the snippet record, the sorted snippet list and its files, and inserting a
// snippet into the current source window.
#include "extras/templates.h"
#include "extras/doctemplate.h"
#include "extras/templatemgr.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/paste.h"
#include "doc/sel.h"
#include "doc/sln.h"
#include "doc/undo.h"
#include "lang/langman.h"
#include "symbols/sad.h"
#include "symbols/tag.h"
#include "symbols/ttm.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <cstring>
#include <string>

namespace {

// Holds snippets in a list sorted by name, language and storage, reads and writes them as XML, and
// inserts one into the current window. A Template owns four heap strings that are freed by hand
// with FreeStrings, and TemplateList::Add takes them over from its argument. Insertion turns the
// snippet into a hidden document, then expands its variables or pastes it as it is. Editing goes
// the other way: FSnippetTakeDoc finds the snippet by the serial stored in the document and takes
// the text back. Changes raise a count per storage, which the snippet manager compares to decide
// whether to save.
const char* const rgszContext[cSnippetContexts] = {"All", "C Family", "C/C++, C#", "All with { }"};
const char* const rgszContextLabel[cSnippetContexts] = {
    "All", "C Family - C/C++, C#, Objective-C", "C/C++, C#",
    "All with { } - C/C++, C#, Java, JavaScript, Objective-C, etc."};
// ANSI C, C/C++, C# (and Objective-C for the second).
const int rgilangCFamily[] = {1, 3, 14};
const int rgilangCSharpCpp[] = {1, 3, 14, 21};

uint32_t cSnippetPanelChanges;

const char* SzOr(const char* sz) { return sz ? sz : ""; }

bool FReplaceSz(char** psz, const char* szNew)
{
    char* sz = SzDup(SzOr(szNew));
    if (!sz)
        return false;
    FreePv(*psz);
    *psz = sz;
    return true;
}

template <size_t N>
bool FIlangIn(int ilang, const int (&rg)[N])
{
    for (int i : rg)
        if (i == ilang)
            return true;
    return false;
}

bool FBlankRange(const Sln& sln, int ichFirst, int ichLim)
{
    for (int i = ichFirst; i < ichLim && i < sln.cch; ++i)
        if (sln.rgch[i] != ' ' && sln.rgch[i] != '\t')
            return false;
    return true;
}

}  // namespace

const char* SzSnippetContext(int i) { return i >= 0 && i < cSnippetContexts ? rgszContext[i] : ""; }
const char* SzSnippetContextLabel(int i) { return i >= 0 && i < cSnippetContexts ? rgszContextLabel[i] : ""; }

// ---- The record ----

bool Template::FInitDefaults()
{
    storage = storageGlobal;
    name = SzDup("");
    description = SzDup("");
    text = SzDup("");
    language = SzDup("All");
    enabled = enableVariables = startOnNewLine = 1;
    serial = 0;
    if (name && description && text && language)
        return true;
    FreeStrings();
    return false;
}

// The target's old strings are overwritten, not freed, so pdst must hold none of its own. The
// assignment makes both records share pointers only until the four lines below replace them, so a
// failure frees just the copies. The serial is copied too.
bool Template::FCopyTo(Template* pdst) const
{
    *pdst = *this;
    pdst->name = SzDup(SzOr(name));
    pdst->description = SzDup(SzOr(description));
    pdst->text = SzDup(SzOr(text));
    pdst->language = SzDup(SzOr(language));
    if (pdst->name && pdst->description && pdst->text && pdst->language)
        return true;
    pdst->FreeStrings();
    return false;
}

void Template::FreeStrings()
{
    FreePv(name);
    FreePv(description);
    FreePv(text);
    FreePv(language);
    name = description = text = language = nullptr;
}

bool Template::FSetText(const char* sz) { return FReplaceSz(&text, sz); }

bool Template::FMatchesLanguage(int ilang) const
{
    if (ilang == -1)
        return true;
    const char* szLang = SzOr(language);
    if (FEqualSzNoCase(szLang, rgszContext[0]) || FEqualSzNoCase(szLang, rgszContext[3]))
        return true;
    if (FEqualSzNoCase(szLang, rgszContext[1]))
        return FIlangIn(ilang, rgilangCFamily);
    if (FEqualSzNoCase(szLang, rgszContext[2]))
        return FIlangIn(ilang, rgilangCSharpCpp);
    int ilangOf = IlangFromName(szLang);
    // The first test keeps a name that is not a language from matching a negative ilang.
    return ilangOf >= 0 && ilangOf == ilang;
}

bool Template::FillDoc(Doc* pdoc) const
{
    DocSetHidden(pdoc, true);
    DocSetNoSave(pdoc, true);
    DocSetSnippet(pdoc, true);
    SnippetBindingFree(&pdoc->snippet);
    pdoc->snippet.szName = SzDup(SzOr(name));
    pdoc->snippet.szText = SzDup(SzOr(text));
    if (!pdoc->snippet.szName || !pdoc->snippet.szText) {
        SnippetBindingFree(&pdoc->snippet);
        return false;
    }
    pdoc->snippet.id = serial;
    if (!DocSetText(pdoc, SzOr(text)))
        return false;
    DocDeleteAuxFile(pdoc);
    // Whole lines go in as lines: the final line end says so to the paste.
    bool fLines = startOnNewLine || pdoc->cln > 1;
    // A one-line snippet without startOnNewLine, such as "$date$", gets no final line end and so
    // goes in at the caret within the line.
    SetFlagBits(&pdoc->flags, fDocFinalEol, fLines);
    return true;
}

Doc* Template::PdocCreate() const
{
    Doc* pdoc = PdocNew(SzOr(name));
    if (!pdoc)
        return nullptr;
    if (!FillDoc(pdoc)) {
        DocFree(pdoc, true);
        return nullptr;
    }
    return pdoc;
}

// The document's buffer has CR LF after every line; the snippet keeps "\n" between lines and
// after the last one only when the document ends with a line end.
bool Template::TakeTextFromDoc(Doc* pdoc)
{
    char* sz = DocCopyToBuffer(pdoc);
    if (!sz)
        return false;
    std::string s;
    for (const char* p = sz; *p; ++p)
        if (*p != '\r')
            s += *p;
    FreePv(sz);
    // With the flag clear, a buffer of "a", CR LF, "b", CR LF becomes "a\nb"; with it set,
    // "a\nb\n".
    if (!(pdoc->flags & fDocFinalEol) && !s.empty() && s.back() == '\n')
        s.pop_back();
    return FSetText(s.c_str());
}

void Template::ToTagLoc(TagLoc* ploc) const
{
    ClearTagLoc(ploc);
    SadSetSingle(&ploc->info.sad, SzOr(name), 0);
    ploc->info.tt = ttSnippet;
    // The serial and not the position, since positions move as snippets come and go; FindForLoc
    // reads it back.
    ploc->info.itemId = serial;
}

// Builds a temporary document, widens the selection when the snippet may take a whole line,
// inserts, and frees the document whether or not that worked. False when there is no current
// window with a document, or when making the temporary document or the insertion fails.
bool Template::InsertInCurrentWindow() const
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return false;
    Doc* pdoc = psw->pdoc;
    Doc* pdocText = PdocCreate();
    if (!pdocText)
        return false;
    psw->sel.doc = pdoc;
    if (startOnNewLine && FSelInOneLine(&psw->sel) && psw->sel.lnFirst < pdoc->cln) {
        // A caret alone on a blank line: the snippet takes the line's place.
        Sln sln;
        DocFetchLine(pdoc, psw->sel.lnFirst, &sln);
        // The selection may run past the text, as with ichCarEol, so both ends are held to the
        // line's length. Only the text outside the selection has to be blank: in "  foo " with foo
        // selected, the whole line is replaced too.
        int ichFirst = std::min<int>(psw->sel.ichFirst, sln.cch);
        int ichLim = std::min<int>(std::max(psw->sel.ichLim, psw->sel.ichFirst), sln.cch);
        if (FBlankRange(sln, 0, ichFirst) && FBlankRange(sln, ichLim, sln.cch))
            SwSetSel(psw, psw->sel.lnFirst, 0, psw->sel.lnFirst, ichCarEol);
    }
    bool fOk;
    // The global switch and the snippet's own must both be on; otherwise a field such as "$i$"
    // goes in as it stands.
    if (SnippetOpts().EnableVariables && enableVariables) {
        fOk = FInsertSnippetDoc(pdoc, psw, &psw->sel, pdocText, startOnNewLine != 0);
    } else {
        bool fSmart = startOnNewLine && FUseSmartPaste(pdoc);
        Sel selOut = psw->sel;
        fOk = FPasteDoc(pdocText, &psw->sel, fSmart, false, &selOut);
        if (fOk)
            SwSetSel(psw, selOut.lnFirst, selOut.ichFirst, selOut.lnLast, selOut.ichLim);
    }
    DocFree(pdocText, true);
    return fOk;
}

// The order of the list. Add and Find search by halves on it, so the name, language and storage of
// a listed snippet must not be changed in place: remove it and add it again.
int CompareTemplates(const Template* pa, const Template* pb)
{
    int c = CompareNameSz(SzOr(pa->name), SzOr(pb->name));
    if (c == 0)
        c = CompareNameSz(SzOr(pa->language), SzOr(pb->language));
    if (c == 0)
        c = pa->storage - pb->storage;
    return c;
}

// ---- The list ----

TemplateList* PtemplateListCreate()
{
    TemplateList* plist = new (std::nothrow) TemplateList();
    if (plist && !plist->hBlock) {
        delete plist;
        return nullptr;
    }
    return plist;
}

TemplateList::~TemplateList()
{
    for (Template& t : *this)
        t.FreeStrings();
}

void TemplateList::BumpChangeCount(int storage)
{
    if (storage == storageProject)
        ++cProjectChange;
    else
        ++cGlobalChange;
}

// Finds the place by halving and inserts after snippets with an equal key. The argument's strings
// are taken or, when the insertion fails, freed; either way its pointers end up null and the
// caller has nothing to free. An added entry gets a new serial, and inserting shifts the ones
// behind it, so code that must find a snippet later should keep the serial, not a Template
// pointer.
Template* TemplateList::Add(Template* ptmpl)
{
    int lo = 0, hi = count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (CompareTemplates(At(mid), ptmpl) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    ptmpl->serial = ++serialNext;
    Template* p = PInsert(lo, ptmpl);
    if (!p) {
        ptmpl->FreeStrings();
        return nullptr;
    }
    ptmpl->name = ptmpl->description = ptmpl->text = ptmpl->language = nullptr;
    BumpChangeCount(p->storage);
    return p;
}

void TemplateList::Remove(Template* ptmpl)
{
    int i = IndexOf(ptmpl);
    if (i < 0)
        return;
    // Before the delete, while the record can still be read.
    BumpChangeCount(ptmpl->storage);
    ptmpl->FreeStrings();
    Delete(i, 1);
}

void TemplateList::RemoveStorage(int storage)
{
    // Backwards, so that a removal shifts only entries already looked at.
    for (int i = count - 1; i >= 0; --i)
        if (At(i)->storage == storage)
            Remove(At(i));
}

// Matched on the whole key: two snippets of one name and storage in two languages are two.
Template* TemplateList::Find(const char* szName, int storage, const char* szLanguage) const
{
    Template probe{};
    // The probe only borrows the caller's strings, so it must not go through FreeStrings.
    probe.name = const_cast<char*>(SzOr(szName));
    probe.language = const_cast<char*>(SzOr(szLanguage));
    probe.storage = storage;
    int lo = 0, hi = count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        // Strictly less, where Add uses less or equal: this stops at the first entry with the key,
        // so the walk below does not start behind it.
        if (CompareTemplates(At(mid), &probe) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int i = lo; i < count; ++i) {
        Template* p = At(i);
        if (CompareNameSz(SzOr(p->name), probe.name) != 0)
            break;
        if (FEqualSzNoCase(p->name, probe.name) && p->storage == storage && FEqualSzNoCase(p->language, probe.language))
            return p;
    }
    return nullptr;
}

Template* TemplateList::FindBySerial(int32_t serial) const
{
    for (Template& t : *this)
        if (t.serial == serial)
            return &t;
    return nullptr;
}

Template* TemplateList::FindForLoc(const TagLoc* ploc) const { return ploc ? FindBySerial(ploc->info.itemId) : nullptr; }

int TemplateList::IndexOf(const Template* ptmpl) const
{
    // The entries lie in one array, so the distance from its start is the index; a position
    // outside it gives -1.
    int i = static_cast<int>(ptmpl - begin());
    return i >= 0 && i < count ? i : -1;
}

bool TemplateList::FSaveFile(const char* szPath, int storage) const
{
    XmlNode* pdoc = XmlNode::Create("CorlithCodeSnippets");
    if (!pdoc)
        return false;
    pdoc->SetDocVersion(verSnippetFile);
    XmlNode* plist = pdoc->AddChild("SnippetList");
    bool fOk = plist != nullptr;
    for (int i = 0; fOk && i < count; ++i) {
        const Template* p = At(i);
        if (storage != -1 && p->storage != storage)
            continue;
        XmlNode* ps = plist->AddChildText("Snippet", SzOr(p->text));
        fOk = ps && ps->FAddAttr("Name", SzOr(p->name)) && ps->FAddAttr("Description", SzOr(p->description)) &&
              ps->FAddAttr("Language", SzOr(p->language)) && ps->FAddAttrInt("Enabled", p->enabled ? 1 : 0) &&
              ps->FAddAttrInt("EnableVariables", p->enableVariables ? 1 : 0) &&
              ps->FAddAttrInt("StartOnNewLine", p->startOnNewLine ? 1 : 0);
    }
    // Nothing is written once a node or attribute could not be made, so a partial list never
    // replaces the file.
    fOk = fOk && pdoc->FWriteFile(szPath);
    pdoc->Delete();
    return fOk;
}

// Merges the file into the list: a snippet with the same name, storage and language is replaced,
// the others stay. A file that cannot be read, does not pass the version check or has no
// SnippetList changes nothing; a single snippet that cannot be used is skipped.
bool TemplateList::FLoadFile(const char* szPath, int storage)
{
    if (!FFileExists(szPath))
        return false;
    XmlNode* pdoc = XmlReadFile(szPath);
    // A file cut short reads as far as it goes: its root is never closed.
    if (!pdoc || pdoc->Root()->ichEnd == 0) {
        ErcClear();
        AlertWarning(ercXmlNotValidFile, szPath, "snippets");
        if (pdoc)
            pdoc->Delete();
        return false;
    }
    const XmlNode* plist = nullptr;
    if (pdoc->FCheckDocVersion("CorlithCodeSnippets", "snippets", verSnippetFile))
        plist = pdoc->Root()->FindChild("SnippetList");
    if (!plist) {
        pdoc->Delete();
        return false;
    }
    BumpChangeCount(storage);
    for (const XmlNode* ps = plist->firstChild; ps; ps = ps->next) {
        if (!ps->name || strcmp(ps->name, "Snippet") != 0)
            continue;
        Template t{};
        if (!t.FInitDefaults())
            break;
        t.storage = storage;
        char* sz = nullptr;
        bool fOk = true;
        auto take = [&](const char* szAttr, char** pszField) {
            if (fOk && ps->FindAttr(szAttr) && ps->FGetAttrDup(szAttr, &sz)) {
                // The old string goes only once the new one is there; a missing attribute leaves
                // the value set before.
                FreePv(*pszField);
                *pszField = sz;
                sz = nullptr;
            }
        };
        take("Name", &t.name);
        take("Description", &t.description);
        // A snippet of the file always names its language; none is no context at all.
        if (!ps->FindAttr("Language"))
            fOk = FReplaceSz(&t.language, "");
        take("Language", &t.language);
        char* szText = nullptr;
        if (fOk && ps->GetValueDup(&szText)) {
            FreePv(t.text);
            t.text = szText;
        }
        // A missing Enabled reads as off, while the other two read as on.
        t.enabled = ps->GetAttrIntOr("Enabled", 0) ? 1 : 0;
        t.enableVariables = ps->GetAttrIntOr("EnableVariables", 1) ? 1 : 0;
        t.startOnNewLine = ps->GetAttrIntOr("StartOnNewLine", 1) ? 1 : 0;
        if (!fOk || !t.name || !t.text || !t.language) {
            t.FreeStrings();
            continue;
        }
        // Add would keep both, so the old one is removed first; of two equal entries in one file
        // the later stays.
        if (Template* pold = Find(t.name, storage, t.language))
            Remove(pold);
        Add(&t);
    }
    BumpChangeCount(storage);
    pdoc->Delete();
    return true;
}

// ---- The document layer's calls ----

void SnippetBindingFree(SnippetBinding* pbinding)
{
    FreePv(pbinding->szName);
    FreePv(pbinding->szText);
    pbinding->szName = nullptr;
    pbinding->szText = nullptr;
    pbinding->id = 0;
}

bool FSnippetTakeDoc(Doc* pdoc)
{
    TemplateList* plist = PtemplateListProgram();
    // An id of 0 means no snippet, as in a document whose binding was freed.
    Template* ptmpl = plist && pdoc->snippet.id ? plist->FindBySerial(pdoc->snippet.id) : nullptr;
    if (!ptmpl) {
        ErcRaise("templates", __LINE__, "%s", "The snippet of this document no longer exists.");
        return false;
    }
    if (!ptmpl->TakeTextFromDoc(pdoc))
        return false;
    // The text was changed in place and not through Add, so the change is counted here; without it
    // a save would take the list as unchanged. The text is no part of the sort key, so the order
    // holds.
    plist->BumpChangeCount(ptmpl->storage);
    return FReplaceSz(&pdoc->snippet.szText, ptmpl->text);
}

void SnippetPanelChanged() { ++cSnippetPanelChanges; }
uint32_t SnippetPanelChangeCount() { return cSnippetPanelChanges; }
