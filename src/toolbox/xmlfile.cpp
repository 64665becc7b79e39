// xmlfile.cpp: the XML and JSON readers.
#include "toolbox/xmlfile.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/fileprim.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstring>

const char ercXmlIncludeLoop[] = "XML file includes itself: %s";
const char ercXmlIncludeDepth[] = "XML includes nest too deep: %s";
const char ercXmlTooDeep[] = "XML elements nest too deep";
const char szXmlReadTimeLog[] = "XML ReadFile %u milliseconds.";

// The files being read, outermost first, so that an include can see a loop. s_fIncludeFailed
// makes a refused include fail every enclosing read, not only the innermost one.
static char s_rgszReading[cXmlIncludeDepthMax + 1][256];
static int s_cReading;
static bool s_fIncludeFailed;
// The element depth at the include being read: an included file nests inside it, so that a
// chain of includes cannot go deeper than one file may.
static int s_depthInclude;

XmlToker::XmlToker(const char* sz, const char* szFileIn) : Toker(sz), depth(0), pool(nullptr)
{
    szFile[0] = 0;
    if (szFileIn)
        SzAppendMax(szFile, szFileIn, 255);
}

XmlToker::~XmlToker() {}

// Character classes of names, one table lookup each.
namespace {
enum : uint8_t { grfNameStart = 1, grfNameChar = 2, grfAlnum = 4, grfWhite = 8 };
struct XmlCharTable {
    uint8_t rg[256];
    constexpr XmlCharTable() : rg()
    {
        for (int ch = 0; ch < 256; ch++) {
            bool fLetter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
            bool fDigit = ch >= '0' && ch <= '9';
            uint8_t grf = 0;
            if (fLetter || ch == '_')
                grf |= grfNameStart | grfNameChar;
            if (fDigit || ch == '-' || ch == '.' || ch == ':')
                grf |= grfNameChar;
            if (fLetter || fDigit)
                grf |= grfAlnum;
            if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n')
                grf |= grfWhite;
            rg[ch] = grf;
        }
    }
};
constexpr XmlCharTable s_chartab;
}

static inline bool FIs(char ch, uint8_t grf) { return (s_chartab.rg[(uint8_t)ch] & grf) != 0; }
static inline bool FNameStart(char ch) { return FIs(ch, grfNameStart); }
static inline bool FNameChar(char ch) { return FIs(ch, grfNameChar); }
static inline bool FAsciiLetterOrDigit(char ch) { return FIs(ch, grfAlnum); }
static inline bool FWhite(char ch) { return FIs(ch, grfWhite); }

static inline const char* PchSkipBlanks(const char* p)
{
    while (FWhite(*p))
        p++;
    return p;
}

// [pch, pchLim) into szBuf (256 bytes), cut to 255 bytes, terminated: the length. Names are short,
// and the C library's copy is a call into another module under Wine.
static inline int CchCopyName(char* szBuf, const char* pch, const char* pchLim)
{
    int cch = pchLim - pch > 255 ? 255 : (int)(pchLim - pch);
    for (int i = 0; i < cch; i++)
        szBuf[i] = pch[i];
    szBuf[cch] = 0;
    return cch;
}

static bool FXmlName(const char* sz)
{
    if (!FNameStart(*sz))
        return false;
    while (*++sz)
        if (!FNameChar(*sz))
            return false;
    return true;
}

// The end of the name that starts at p, as the token it starts would be extended over name
// characters; null when p holds no name, or when its first run of letters and digits is too
// long for the tokenizer's buffer (that path cuts the token, and its caller sees the cut).
static inline const char* PchNameLim(const char* p)
{
    if (!FNameStart(*p))
        return nullptr;
    const char* pchRun = p;
    while (FAsciiLetterOrDigit(*pchRun))
        pchRun++;
    if (pchRun - p > 254)
        return nullptr;
    const char* pchLim = pchRun > p ? pchRun : p + 1;
    while (FNameChar(*pchLim))
        pchLim++;
    return pchLim;
}

const char* XmlToker::ReadName(char* szBuf)
{
    // A name right here is read directly, as the token it starts would be extended below. The
    // tokenizer's path stays for everything else: other tokens, its interrupt count, and a first
    // run of letters and digits too long for its buffer.
    if (FDirect()) {
        const char* p = PchSkipBlanks(pchCur);
        if (const char* pchLim = PchNameLim(p)) {
            pchCur = pchLim;
            pchUnget = nullptr;
            CchCopyName(szBuf, p, pchLim);
            return p;
        }
    }
    char szTok[256];
    const char* pch = ReadToken(szTok, 255);
    int cchTok = (int)strlen(szTok);
    // A quoted token's text is not at its start in the source: it is taken as it is.
    if (FNameStart(szTok[0]) && pch + cchTok == pchCur) {
        const char* pchLim = pchCur;
        while (FNameChar(*pchLim))
            pchLim++;
        pchCur = pchLim;
        pchUnget = nullptr;
        CopyRangeToSz(szBuf, 256, pch, pchLim);
    } else {
        memcpy(szBuf, szTok, cchTok + 1);
    }
    return pch;
}

char* XmlDecodeEntities(const char* szSrc, char* szDst)
{
    static const struct {
        const char* szName;
        const char* szChar;
        int cchName, cbChar;
    } rgEntity[] = {
        {"lt;", "<", 3, 1}, {"gt;", ">", 3, 1}, {"amp;", "&", 4, 1}, {"apos;", "'", 5, 1},
        {"bull;", "\xE2\x80\xA2", 5, 3}, {"quot;", "\"", 5, 1}, {"circ;", "^", 5, 1}, {"tilde;", "~", 6, 1},
    };
    // Most values hold no "&": nothing to decode.
    const char* pchAmp = strchr(szSrc, '&');
    if (!pchAmp) {
        if (szDst != szSrc)
            memmove(szDst, szSrc, strlen(szSrc) + 1);
        return szDst;
    }
    if (szDst != szSrc)
        memmove(szDst, szSrc, (size_t)(pchAmp - szSrc));
    char* pchOut = szDst + (pchAmp - szSrc);
    const char* p = pchAmp;
    while (*p) {
        if (*p == '&') {
            bool fFound = false;
            for (const auto& e : rgEntity) {
                int i = 0;
                while (i < e.cchName && p[1 + i] == e.szName[i])
                    i++;
                if (i == e.cchName) {
                    for (int k = 0; k < e.cbChar; k++)
                        pchOut[k] = e.szChar[k];
                    pchOut += e.cbChar;
                    p += 1 + e.cchName;
                    fFound = true;
                    break;
                }
            }
            if (fFound)
                continue;
        }
        *pchOut++ = *p++;
    }
    *pchOut = 0;
    return szDst;
}

int XmlNode::FParseAttributes(XmlToker* ptk, bool* pfSelfClosing)
{
    *pfSelfClosing = false;
    for (;;) {
        char szName[256];
        int cchName = -1;
        if (ptk->FDirect()) {
            // The tag's end and plain names are read here; anything else goes to the tokenizer.
            const char* p = PchSkipBlanks(ptk->pchCur);
            if (*p == '>') {
                ptk->pchCur = p + 1;
                ptk->pchUnget = nullptr;
                return 1;
            }
            if (*p == '/') {
                const char* q = PchSkipBlanks(p + 1);
                if (*q == '>') {
                    *pfSelfClosing = true;
                    ptk->pchCur = q + 1;
                    ptk->pchUnget = nullptr;
                    return 1;
                }
            } else if (const char* pchLim = PchNameLim(p)) {
                cchName = CchCopyName(szName, p, pchLim);
                ptk->pchCur = pchLim;
                ptk->pchUnget = nullptr;
            }
        }
        if (cchName < 0) {
            ptk->ReadName(szName);
            if (szName[0] == '>')
                return 1;
            if (szName[0] == '/') {
                *pfSelfClosing = true;
                return ptk->FNextIsChar('>');
            }
            if (!FXmlName(szName))
                return 0;   // quoted text or stray markup where a name belongs
            cchName = (int)strlen(szName);
        }
        const char* p = ptk->PchSkipWhite();
        if (*p != '=') {
            // A name alone is an attribute without a value, as the writer writes one.
            if (!AddAttrIn(ptk->pool, szName, cchName))
                ErcClearLowMemory();
            continue;
        }
        ptk->pchCur = p + 1;
        ptk->pchUnget = nullptr;
        p = ptk->PchSkipWhite();
        char* szValue;
        bool fAmp = true;   // the value may hold an entity
        if (*p == '"' || *p == '\'') {
            // A quoted value is taken whole, however long, and decoded once.
            const char chQuote = *p;
            const char* pchEnd = p + 1;
            while (*pchEnd && *pchEnd != chQuote && *pchEnd != '&')
                pchEnd++;
            fAmp = *pchEnd == '&';
            while (*pchEnd && *pchEnd != chQuote)
                pchEnd++;
            if (!*pchEnd)
                pchEnd = nullptr;
            if (!pchEnd) {
                ptk->pchCur = p + strlen(p);
                ptk->Throw(szTokerEof);
            }
            szValue = SzDupIn(ptk->pool, p + 1, (size_t)(pchEnd - p - 1));
            ptk->pchCur = pchEnd + 1;
            ptk->pchUnget = nullptr;
        } else {
            char szTok[256];
            ptk->ReadToken(szTok, 255);
            szValue = SzDupIn(ptk->pool, szTok, strlen(szTok));
        }
        // An attribute that cannot be stored is dropped; the reading goes on.
        XmlNode* pattr = szValue ? AddAttrIn(ptk->pool, szName, cchName) : nullptr;
        if (pattr) {
            pattr->SetValueIn(ptk->pool, fAmp ? XmlDecodeEntities(szValue, szValue) : szValue);
        } else {
            if (!ptk->pool)
                FreePv(szValue);
            ErcClearLowMemory();
        }
    }
}

// Internal: 1 and *pproot (or null when the file is not there), or 0 when the include is
// refused (a loop or too deep; the error is pending).
static int FXmlReadIncludeEx(const char* szHref, const char* szFile, XmlNode** pproot)
{
    *pproot = nullptr;
    char szPath[256];
    MakeFullPathBeside(szFile, szHref, szPath);
    for (int i = 0; i < s_cReading; i++) {
        if (_stricmp(s_rgszReading[i], szPath) == 0) {
            ErcRaise(__FILE__, __LINE__, ercXmlIncludeLoop, szPath);
            s_fIncludeFailed = true;
            return 0;
        }
    }
    if (s_cReading >= cXmlIncludeDepthMax) {
        ErcRaise(__FILE__, __LINE__, ercXmlIncludeDepth, szPath);
        s_fIncludeFailed = true;
        return 0;
    }
    WIN32_FIND_DATAA fd;
    if (FFileFound(szPath, &fd) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        *pproot = XmlReadFile(szPath);
    return !s_fIncludeFailed;
}

XmlNode* XmlReadInclude(const char* szHref, const char* szFile)
{
    XmlNode* proot;
    FXmlReadIncludeEx(szHref, szFile, &proot);
    return proot;
}

// Skips a comment or other "<!" construct whose "<!" has just been read: a comment to its
// "-->", anything else to the next ">" outside quotes and brackets (a document type's internal
// subset holds declarations of its own).
static void SkipBang(XmlToker* ptk)
{
    if (ptk->pchCur[0] == '-' && ptk->pchCur[1] == '-') {
        ptk->SkipPastText("-->");
        return;
    }
    int depth = 0;
    char chQuote = 0;
    const char* p = ptk->pchCur;
    for (; *p; p++) {
        if (chQuote) {
            if (*p == chQuote)
                chQuote = 0;
        } else if (strncmp(p, "<!--", 4) == 0) {
            const char* pchEnd = strstr(p + 4, "-->");   // a comment's text is not markup
            if (!pchEnd)
                break;
            p = pchEnd + 2;
        } else if (*p == '"' || *p == '\'') {
            chQuote = *p;
        } else if (*p == '[') {
            depth++;
        } else if (*p == ']') {
            depth--;
        } else if (*p == '>' && depth <= 0) {
            ptk->pchCur = p + 1;
            ptk->pchUnget = nullptr;
            return;
        }
    }
    ptk->pchCur = p;
    ptk->pchUnget = nullptr;
    ptk->Throw(szTokerEof);
}

// Set while a file is read for XmlReadFileKeepingComments.
static bool s_fKeepComments;

// At the "!" of "<!" inside pnode's content: a comment becomes pnode's child "!--" when comments
// are kept (without the blank the writer puts on each side), else it is skipped like any "<!"
// construct. 0 when memory runs out.
static int FKeepOrSkipBang(XmlToker* ptk, XmlNode* pnode)
{
    const char* pch = ptk->pchCur;
    const char* pchEnd = s_fKeepComments && pch[0] == '-' && pch[1] == '-' ? strstr(pch + 2, "-->") : nullptr;
    if (!pchEnd) {
        SkipBang(ptk);
        return 1;
    }
    const char* pchFirst = pch + 2;
    const char* pchLim = pchEnd;
    if (pchFirst < pchLim && *pchFirst == ' ')
        pchFirst++;
    if (pchLim > pchFirst && pchLim[-1] == ' ')
        pchLim--;
    // Cut while the reader still stands before the text: the pool may take only what was read.
    XmlNode* pcomment = XmlNode::CreateIn(ptk->pool, "!--", 3);
    char* sz = pcomment ? XmlNode::SzDupIn(ptk->pool, pchFirst, pchLim - pchFirst) : nullptr;
    if (!sz) {
        if (pcomment)
            pcomment->Delete();
        return 0;
    }
    pcomment->SetValueIn(ptk->pool, sz);
    pnode->AppendChild(pcomment);
    ptk->pchCur = pchEnd + 3;
    ptk->pchUnget = nullptr;
    return 1;
}

static bool FAtCdata(const char* pch)
{
    return strncmp(pch, "[CDATA[", 7) == 0;
}

static bool FAtCdataMarkup(const char* pch)
{
    return strncmp(pch, "<![CDATA[", 9) == 0;
}

// One run of content: text and CDATA sections that follow each other, with the processing
// instructions between them left out. Text decodes only the character references the writer
// uses for blanks at the ends of a value; those survive the trimming of layout blanks.
namespace {
struct TextRun {
    char  rgchInline[256];         // short runs stay here, off the heap
    char* pch = rgchInline;
    size_t cch = 0, cb = sizeof rgchInline;
    size_t cchKeep = 0;            // trimming stops here
    const char* pchFirst = nullptr;  // null while no run is open
    const char* pchLim = nullptr;

    TextRun() { rgchInline[0] = 0; }
    TextRun(const TextRun&) = delete;
    TextRun& operator=(const TextRun&) = delete;
    ~TextRun()
    {
        if (pch != rgchInline)
            FreePv(pch);
    }
    bool FAppend(const char* p, size_t cchAdd)
    {
        if (cch + cchAdd + 1 > cb) {
            size_t cbNew = (cch + cchAdd + 1) * 2;
            if (cbNew > 0x7FFFFFFF)
                return false;
            char* pchNew;
            if (pch == rgchInline) {
                pchNew = (char*)PvAllocCb((uint32_t)cbNew, false);
                if (pchNew)
                    memcpy(pchNew, pch, cch + 1);
            } else {
                pchNew = (char*)PvReallocCb(pch, (uint32_t)cbNew);
            }
            if (!pchNew)
                return false;
            pch = pchNew;
            cb = cbNew;
        }
        if (cchAdd > 64) {
            memcpy(pch + cch, p, cchAdd);
        } else {
            for (size_t i = 0; i < cchAdd; i++)
                pch[cch + i] = p[i];
        }
        cch += cchAdd;
        pch[cch] = 0;
        return true;
    }
    bool FAppendText(const char* p, const char* pchEnd)
    {
        static const struct {
            const char* sz;
            char ch;
        } rgref[] = {{"&#32;", ' '}, {"&#9;", '\t'}, {"&#10;", '\n'}, {"&#13;", '\r'}};
        const char* pchRun = p;
        for (; p < pchEnd; p++) {
            if (*p != '&' || p[1] != '#')
                continue;
            for (const auto& r : rgref) {
                size_t cchRef = strlen(r.sz);
                if ((size_t)(pchEnd - p) >= cchRef && strncmp(p, r.sz, cchRef) == 0) {
                    if (!FAppend(pchRun, p - pchRun) || !FAppend(&r.ch, 1))
                        return false;
                    cchKeep = cch;
                    p += cchRef - 1;
                    pchRun = p + 1;
                    break;
                }
            }
        }
        return FAppend(pchRun, pchEnd - pchRun);
    }
    // The run, trimmed as for a "text" node, as pnode's value; false when out of memory. The
    // run is closed either way.
    bool FTakeAsValue(XmlToker* ptk, XmlNode* pnode)
    {
        while (cch > cchKeep && FWhite(pch[cch - 1]))
            cch--;
        char* sz = XmlNode::SzDupIn(ptk->pool, pch, cch);
        if (sz)
            pnode->SetValueIn(ptk->pool, sz);
        bool fOk = sz != nullptr;
        cch = cchKeep = 0;
        pchFirst = pchLim = nullptr;
        return fOk;
    }
    // The run as a "text" node (null when out of memory); the run is closed either way.
    XmlNode* PnodeTake(XmlToker* ptk)
    {
        while (cch > cchKeep && FWhite(pch[cch - 1]))
            cch--;
        XmlNode* pnode = XmlNode::CreateIn(ptk->pool, "text", 4);
        if (pnode) {
            char* sz = XmlNode::SzDupIn(ptk->pool, pch, cch);
            if (sz) {
                pnode->SetValueIn(ptk->pool, sz);
            } else {
                pnode->Delete();
                pnode = nullptr;
            }
        }
        if (pnode) {
            pnode->ichStart = (int)(pchFirst - ptk->pchStart);
            pnode->ichEnd = (int)(pchLim - ptk->pchStart);
        }
        cch = cchKeep = 0;
        pchFirst = pchLim = nullptr;
        return pnode;
    }
};
}

// The closing tag whose name starts at pchName (after "</"), read here as the tokenizer would:
// 1 when it closes the element named szName (cchName bytes) and has been read, 0 when it names
// another element, -1 when the tokenizer must read it (nothing consumed).
static int FReadClosingTag(XmlToker* ptk, const char* pchName, const char* szName, int cchName)
{
    const char* pchLim = PchNameLim(pchName);
    if (!pchLim)
        return -1;
    // Names are compared as read: cut to 255 bytes.
    int cch = pchLim - pchName > 255 ? 255 : (int)(pchLim - pchName);
    if (cch != cchName)
        return 0;
    for (int i = 0; i < cch; i++)
        if (pchName[i] != szName[i])
            return 0;
    const char* p = PchSkipBlanks(pchLim);
    ptk->pchUnget = nullptr;
    if (*p == '>') {
        ptk->pchCur = p + 1;
    } else {
        ptk->pchCur = pchLim;
        ptk->SkipToChar('>');
    }
    return 1;
}

// Content from the current position to the closing tag. A single run with no elements beside it
// is the element's value; with elements, runs stay "text" children in their order. As before, a
// CDATA section that opens the content may not be followed by an element.
int XmlNode::FParseMixedContent(XmlToker* ptk)
{
    int cRuns = 0;
    XmlNode* prunLast = nullptr;
    TextRun run;
    const char* p = ptk->pchCur;
    bool fCdataOpens = FAtCdataMarkup(p) && !firstChild;
    for (;;) {
        if (!run.pchFirst)
            while (FWhite(*p))
                p++;
        const char* pchText = p;
        while (*p && *p != '<')
            p++;
        if (p > pchText) {
            if (!run.pchFirst)
                run.pchFirst = pchText;
            if (!run.FAppendText(pchText, p))
                return 0;
            run.pchLim = p;
        }
        if (*p && FAtCdataMarkup(p)) {
            const char* q = p + 9;
            if (!run.pchFirst) {
                run.pchFirst = p;
                while (FWhite(*q))
                    q++;
            }
            const char* pchEnd = strstr(q, "]]>");
            const char* pchLim = pchEnd ? pchEnd : q + strlen(q);
            if (!run.FAppend(q, pchLim - q))
                return 0;
            p = pchEnd ? pchEnd + 3 : pchLim;
            run.pchLim = p;
            continue;
        }
        if (*p && p[1] == '?') {
            const char* pchEnd = strstr(p, "?>");
            p = pchEnd ? pchEnd + 2 : p + strlen(p);
            continue;
        }
        if (run.pchFirst && *p && p[1] == '/' && cRuns == 0 && !firstChild) {
            // The only run right before the closing tag becomes the value without a "text"
            // node in between (the end below would move it there).
            if (!run.FTakeAsValue(ptk, this))
                return 0;
        } else if (run.pchFirst) {
            XmlNode* ptext = run.PnodeTake(ptk);
            if (!ptext)
                return 0;
            AppendChild(ptext);
            prunLast = ptext;
            cRuns++;
        }
        if (!*p) {
            ptk->pchCur = p;
            break;
        }
        if (p[1] == '/') {
            if (ptk->FDirect()) {
                int cchName = 0;
                while (name[cchName])
                    cchName++;
                int f = FReadClosingTag(ptk, p + 2, name, cchName);
                if (f == 0)
                    return 0;
                if (f > 0)
                    break;
            }
            ptk->pchCur = p + 2;
            ptk->pchUnget = nullptr;
            char szClose[256];
            ptk->ReadName(szClose);
            if (szClose[0] != '>') {
                if (strcmp(szClose, name) != 0)
                    return 0;
                ptk->SkipToChar('>');
            }
            break;
        }
        if (p[1] == '!') {
            ptk->pchCur = p + 2;   // a comment, or a declaration out of place
            ptk->pchUnget = nullptr;
            if (!FKeepOrSkipBang(ptk, this))
                return 0;
            p = ptk->pchCur;
            continue;
        }
        if (fCdataOpens)
            return 0;
        ptk->pchCur = p;
        ptk->pchUnget = nullptr;
        XmlNode* pchild = XmlParseElement(ptk);
        if (!pchild)
            return 0;
        AppendChild(pchild);
        p = ptk->pchCur;
    }
    if (cRuns == 1 && cChildren == 1 && firstChild == prunLast) {
        FRemoveChild(prunLast);
        SetValueIn(prunLast->fValueInPool ? prunLast->pool : nullptr, prunLast->value);
        prunLast->value = nullptr;
        prunLast->fValueInPool = 0;
        prunLast->Delete();
    }
    return 1;
}

// Depth guard: one per element or JSON container being read.
namespace {
struct DepthGuard {
    XmlToker* ptk;
    bool fOk;
    explicit DepthGuard(XmlToker* p) : ptk(p), fOk(++p->depth <= cXmlDepthMax)
    {
        if (!fOk && ptk->depth == cXmlDepthMax + 1) {
            ErcRaise(__FILE__, __LINE__, ercXmlTooDeep);
            if (s_depthInclude)
                s_fIncludeFailed = true;   // too deep through includes fails every enclosing read
        }
    }
    ~DepthGuard() { ptk->depth--; }
};
}

XmlNode* XmlParseElement(XmlToker* ptk)
{
    DepthGuard guard(ptk);
    if (!guard.fOk)
        return nullptr;
    XmlNode* pnode = nullptr;
    try {
        char szName[256];
        char szTok[256];
        const char* pchLt = ptk->pchCur;
        int cchName = -1;
        if (ptk->FDirect()) {
            // "<" and a name: the tokenizer would read the same.
            const char* p = PchSkipBlanks(pchLt);
            const char* pchLim = *p == '<' ? PchNameLim(p + 1) : nullptr;
            if (pchLim) {
                cchName = CchCopyName(szName, p + 1, pchLim);
                ptk->pchCur = pchLim;
                ptk->pchUnget = nullptr;
            }
        }
        for (; cchName < 0;) {
            pchLt = ptk->pchCur;
            ptk->ReadToken(szTok, 255);
            if (strcmp(szTok, "<") != 0)
                return nullptr;
            ptk->ReadName(szName);
            if (strcmp(szName, "?") == 0) {
                ptk->SkipToChar('>');
                continue;
            }
            if (strcmp(szName, "!") == 0) {
                if (FAtCdata(ptk->pchCur)) {
                    ptk->fQuotedStrings = false;
                    ptk->SkipToChar('>');
                    ptk->fQuotedStrings = true;
                } else {
                    SkipBang(ptk);
                }
                continue;
            }
            if (!FXmlName(szName))
                return nullptr;   // a closing tag or stray markup where an element belongs
            cchName = (int)strlen(szName);
        }
        pnode = XmlNode::CreateIn(ptk->pool, szName, cchName);
        if (!pnode)
            return nullptr;
        pnode->ichStart = (int)(pchLt - ptk->pchStart);
        bool fSelfClosing;
        if (!pnode->FParseAttributes(ptk, &fSelfClosing)) {
            pnode->Delete();
            return nullptr;
        }
        if (fSelfClosing) {
            pnode->ichEnd = ptk->Ich();
            char szHref[256];
            if (cchName == 7 && memcmp(szName, "include", 7) == 0 && pnode->FGetAttr("href", szHref, 255)) {
                XmlNode* pincl;
                int depthOuter = s_depthInclude;
                s_depthInclude = ptk->depth;
                int fOk = FXmlReadIncludeEx(szHref, ptk->szFile, &pincl);
                s_depthInclude = depthOuter;
                if (!fOk) {
                    if (pincl)
                        pincl->Delete();
                    pnode->Delete();
                    return nullptr;
                }
                if (pincl) {
                    pnode->Delete();
                    return pincl;
                }
            }
            return pnode;
        }
        // Parses the child element at pch into pnode; false (pnode deleted) when it fails.
        auto FAppendChildAt = [&](const char* pch) {
            ptk->pchCur = pch;
            ptk->pchUnget = nullptr;
            XmlNode* pchild = XmlParseElement(ptk);
            if (!pchild) {
                pnode->Delete();
                return false;
            }
            pnode->AppendChild(pchild);
            return true;
        };
        for (;;) {
            const char* p = ptk->PchSkipWhite();
            if (ptk->FDirect() && p[0] == '<') {
                if (p[1] == '/') {
                    int f = FReadClosingTag(ptk, p + 2, szName, cchName);
                    if (f == 0) {
                        pnode->Delete();
                        return nullptr;
                    }
                    if (f > 0) {
                        pnode->ichEnd = ptk->Ich();
                        return pnode;
                    }
                } else if (FNameStart(p[1])) {
                    if (!FAppendChildAt(p))
                        return nullptr;
                    continue;
                }
            }
            if (*p != '<' || FAtCdataMarkup(p)) {
                ptk->pchCur = p;
                ptk->pchUnget = nullptr;
                if (pnode->FParseMixedContent(ptk))
                    return pnode;
                pnode->Delete();
                return nullptr;
            }
            ptk->pchCur = p + 1;
            ptk->pchUnget = nullptr;
            ptk->ReadToken(szTok, 255);
            if (strcmp(szTok, "?") == 0) {
                ptk->SkipToChar('>');
            } else if (strcmp(szTok, "!") == 0) {
                if (!FKeepOrSkipBang(ptk, pnode)) {
                    pnode->Delete();
                    return nullptr;
                }
            } else if (strcmp(szTok, "/") == 0) {
                char szClose[256];
                ptk->UngetToken();
                ptk->pchCur = p + 2;
                ptk->ReadName(szClose);
                if (szClose[0] != '>') {
                    if (strcmp(szClose, szName) != 0) {
                        pnode->Delete();
                        return nullptr;
                    }
                    ptk->SkipToChar('>');
                }
                pnode->ichEnd = ptk->Ich();
                return pnode;
            } else if (!FAppendChildAt(p)) {
                return nullptr;
            }
        }
    } catch (const TokerErr& err) {
        ptk->fQuotedStrings = true;
        if (err.szError == szTokerEof)
            return pnode;
        if (pnode)
            pnode->Delete();
        return nullptr;
    }
}

// The tree's nodes and texts come from ppool (the reading's hold on it is dropped here); without
// a pool (memory ran out) they come from the heap. With fTextInPool the text lies in the pool's
// first block, and nodes may take the place of text already read.
static XmlNode* XmlParseTextIn(const char* sz, const char* szFile, bool fInterrupt, XmlPool* ppool,
                               bool fTextInPool)
{
    if (s_cReading == 0)
        s_fIncludeFailed = false;
    XmlToker tk(sz, szFile);
    tk.fCheckInterrupt = fInterrupt;
    tk.depth = s_depthInclude;
    tk.pool = ppool;
    if (fTextInPool)
        XmlNode::PoolFollowReader(ppool, &tk.pchCur);
    XmlNode* proot = XmlParseElement(&tk);
    if (fTextInPool)
        XmlNode::PoolFollowReader(ppool, nullptr);
    if (s_fIncludeFailed && proot) {
        proot->Delete();
        proot = nullptr;
    }
    XmlNode::PoolRelease(ppool);
    return proot;
}

// A pool for a text of cbHint bytes; null (memory ran out, no error left pending) for the heap.
static XmlPool* PpoolForRead(size_t cbHint)
{
    XmlPool* ppool = XmlNode::PoolNew(cbHint);
    if (!ppool)
        ErcClearLowMemory();
    return ppool;
}

XmlNode* XmlParseTextEx(const char* sz, const char* szFile, bool fInterrupt)
{
    return XmlParseTextIn(sz, szFile, fInterrupt, PpoolForRead(4096), false);
}

XmlNode* XmlParseText(const char* sz, const char* szFile)
{
    return XmlParseTextEx(sz, szFile, false);
}

XmlNode* XmlReadFile(const char* szPath)
{
    if (s_cReading == 0)
        s_fIncludeFailed = false;
    HANDLE h;
    if (ErcOpenFile(szPath, false, true, true, shareRead, &h))
        return nullptr;
    uint32_t cbLow, cbHigh;
    if (ErcGetFileSize(h, &cbLow, &cbHigh) || cbLow == 0 || cbLow > 0x7FFFFFF0) {
        ErcCloseHandle(h);
        return nullptr;
    }
    // The text is read into a terminated copy rather than mapped: the tokenizer needs the
    // terminator, and a read error is reported here instead of faulting inside the parse. The
    // copy goes at the end of the tree's first block when it can, so that the tree reuses its
    // pages (fresh pages cost a fault each); else on its own.
    XmlPool* ppool = PpoolForRead(cbLow);
    char* pchText = ppool ? XmlNode::PchPoolText(ppool, cbLow + 1) : nullptr;
    bool fTextInPool = pchText != nullptr;
    if (ppool && !fTextInPool && cbLow < cbXmlPoolTextMax)
        ErcClearLowMemory();   // memory ran out for one block: the text goes on its own
    if (!pchText)
        pchText = (char*)PvAllocNoZero(cbLow + 1);
    if (!pchText) {
        XmlNode::PoolRelease(ppool);
        ErcCloseHandle(h);
        return nullptr;
    }
    uint32_t cbRead = cbLow;
    Erc erc = ErcReadFile(h, pchText, &cbRead);
    ErcCloseHandle(h);
    if (erc || cbRead != cbLow) {
        if (!erc)
            ErcRaise(__FILE__, __LINE__, ercFileRead);
        if (!fTextInPool)
            FreePv(pchText);
        XmlNode::PoolRelease(ppool);
        return nullptr;
    }
    pchText[cbLow] = 0;
    // A zero byte inside the file ends the text there: the reader sees no further.
    const char* pchStart = pchText;
    if (cbLow >= 3 && memcmp(pchText, "\xEF\xBB\xBF", 3) == 0)
        pchStart += 3;

    char szFull[256];
    MakeFullPath(szPath, szFull);
    s_rgszReading[s_cReading][0] = 0;
    SzAppendMax(s_rgszReading[s_cReading], szFull, 255);
    s_cReading++;
    DWORD msStart = ::GetTickCount();
    XmlNode* proot = XmlParseTextIn(pchStart, szPath, false, ppool, fTextInPool);
    DWORD ms = ::GetTickCount() - msStart;
    s_cReading--;
    if (!fTextInPool)
        FreePv(pchText);
    if (DivRound((int)ms, 1000) > 1)
        LogMsg(szXmlReadTimeLog, (unsigned)ms);
    if (!proot)
        return nullptr;
    XmlNode* pdollar = XmlNode::Create("$");
    if (pdollar) {
        if (pdollar->FAddAttr("file", szPath))
            proot->AppendChild(pdollar);
        else
            pdollar->Delete();
    }
    return proot;
}

XmlNode* XmlReadFileKeepingComments(const char* szPath)
{
    bool fWas = s_fKeepComments;
    s_fKeepComments = true;
    XmlNode* proot = XmlReadFile(szPath);
    s_fKeepComments = fWas;
    return proot;
}

// ---- JSON ----

static const char* PchJsonSkip(XmlToker* ptk)
{
    return ptk->PchSkipWhite();
}


static int Hex4(const char* p)
{
    int v = 0;
    for (int k = 0; k < 4; k++) {
        int h = IHexDigit(p[k]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

static int CbUtf8OfCode(uint32_t cp, char* pch)
{
    if (cp < 0x10000)
        return CbUtf8FromWch((wchar_t)cp, pch);
    pch[0] = (char)(0xF0 | (cp >> 18));
    pch[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    pch[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    pch[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

// Reads the string whose opening quote is at the current position into a heap text (escapes
// decoded; never longer than the source). Null when out of memory. An unclosed string gives
// what it holds and "End of file" follows at the next read.
static char* SzJsonReadString(XmlToker* ptk)
{
    const char* p = ptk->pchCur + 1;
    const char* pchEnd = p;
    while (*pchEnd && *pchEnd != '"') {
        if (*pchEnd == '\\' && pchEnd[1])
            pchEnd++;
        pchEnd++;
    }
    char* sz = (char*)PvAllocNoZero((uint32_t)(pchEnd - p + 1));
    if (!sz)
        return nullptr;
    char* pchOut = sz;
    while (p < pchEnd) {
        if (*p != '\\') {
            *pchOut++ = *p++;
            continue;
        }
        char ch = p[1];
        p += 2;
        switch (ch) {
        case 'b': *pchOut++ = '\b'; break;
        case 'f': *pchOut++ = '\f'; break;
        case 'n': *pchOut++ = '\n'; break;
        case 'r': *pchOut++ = '\r'; break;
        case 't': *pchOut++ = '\t'; break;
        case 'u': {
            int cp = pchEnd - p >= 4 ? Hex4(p) : -1;
            if (cp < 0) {
                *pchOut++ = 'u';
                break;
            }
            p += 4;
            if (cp >= 0xD800 && cp < 0xDC00 && pchEnd - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                int lo = Hex4(p + 2);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    p += 6;
                }
            }
            pchOut += CbUtf8OfCode((uint32_t)cp, pchOut);
            break;
        }
        default: *pchOut++ = ch; break;   // \" \\ \/ and anything else: the character itself
        }
    }
    *pchOut = 0;
    ptk->pchCur = *pchEnd ? pchEnd + 1 : pchEnd;
    ptk->pchUnget = nullptr;
    return sz;
}

static bool FJsonScalarChar(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-'
           || ch == '+' || ch == '.';
}

int XmlNode::FJsonParseValue(XmlToker* ptk)
{
    const char* p = PchJsonSkip(ptk);
    if (*p == '{')
        return FJsonParseObject(ptk);
    if (*p == '[')
        return FJsonParseArray(ptk);
    if (*p == '"') {
        char* sz = SzJsonReadString(ptk);
        if (!sz)
            return 0;
        FreePv(value);
        value = sz;
        return 1;
    }
    // Numbers (signed, fractional, with exponent) and the literals true, false and null.
    const char* pchLim = p;
    while (FJsonScalarChar(*pchLim))
        pchLim++;
    if (pchLim == p)
        return 0;
    ptk->pchCur = pchLim;
    ptk->pchUnget = nullptr;
    return SetValueRange(p, pchLim) != nullptr;
}

int XmlNode::FJsonParseMember(XmlToker* ptk)
{
    const char* p = PchJsonSkip(ptk);
    int ichMember = (int)(p - ptk->pchStart);
    char szName[256];
    if (*p == '"') {
        char* sz = SzJsonReadString(ptk);
        if (!sz)
            return 0;
        szName[0] = 0;
        SzAppendMax(szName, sz, 254);
        FreePv(sz);
    } else {
        return 0;
    }
    if (!ptk->FNextIsChar(':'))
        return 0;
    XmlNode* pchild = AddChild(szName);
    if (!pchild)
        return 0;
    pchild->ichStart = ichMember;
    int f = pchild->FJsonParseValue(ptk);
    pchild->ichEnd = ptk->Ich();
    return f;
}

int XmlNode::FJsonParseObject(XmlToker* ptk)
{
    DepthGuard guard(ptk);
    if (!guard.fOk || *PchJsonSkip(ptk) != '{')
        return 0;
    ptk->pchCur++;
    if (*PchJsonSkip(ptk) == '}') {
        ptk->pchCur++;
        return 1;
    }
    for (;;) {
        if (!FJsonParseMember(ptk))
            return 0;
        char ch = *PchJsonSkip(ptk);
        ptk->pchCur++;
        if (ch == '}')
            return 1;
        if (ch != ',')
            return 0;
    }
}

int XmlNode::FJsonParseArray(XmlToker* ptk)
{
    DepthGuard guard(ptk);
    if (!guard.fOk || *PchJsonSkip(ptk) != '[')
        return 0;
    ptk->pchCur++;
    if (*PchJsonSkip(ptk) == ']') {
        ptk->pchCur++;
        return 1;
    }
    for (;;) {
        XmlNode* pitem = AddChild("item");
        if (!pitem)
            return 0;
        pitem->ichStart = ptk->Ich();
        if (!pitem->FJsonParseValue(ptk))
            return 0;
        pitem->ichEnd = ptk->Ich();
        char ch = *PchJsonSkip(ptk);
        ptk->pchCur++;
        if (ch == ']')
            return 1;
        if (ch != ',')
            return 0;
    }
}

XmlNode* JsonParseText(const char* sz, const char* szFile, bool fInterrupt)
{
    XmlToker tk(sz, szFile);
    tk.fCheckInterrupt = fInterrupt;
    tk.depth = s_depthInclude;
    XmlNode* proot = XmlNode::Create("root");
    if (!proot)
        return nullptr;
    try {
        if (!proot->FJsonParseValue(&tk)) {
            proot->Delete();
            return nullptr;
        }
        proot->ichEnd = tk.Ich();
    } catch (const TokerErr& err) {
        if (err.szError != szTokerEof) {
            proot->Delete();
            return nullptr;
        }
        proot->ichEnd = (int)strlen(sz);
    }
    return proot;
}
