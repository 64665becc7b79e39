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

XmlToker::XmlToker(const char* sz, const char* szFileIn) : Toker(sz), depth(0)
{
    szFile[0] = 0;
    if (szFileIn)
        SzAppendMax(szFile, szFileIn, 255);
}

XmlToker::~XmlToker() {}

static inline bool FNameStart(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
}

static inline bool FNameChar(char ch)
{
    return FNameStart(ch) || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == ':';
}

const char* XmlToker::ReadName(char* szBuf)
{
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

static inline bool FWhite(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

char* XmlDecodeEntities(const char* szSrc, char* szDst)
{
    static const struct {
        const char* szName;
        const char* szChar;
    } rgEntity[] = {
        {"lt;", "<"}, {"gt;", ">"}, {"amp;", "&"}, {"apos;", "'"}, {"bull;", "\xE2\x80\xA2"},
        {"quot;", "\""}, {"circ;", "^"}, {"tilde;", "~"},
    };
    char* pchOut = szDst;
    const char* p = szSrc;
    while (*p) {
        if (*p == '&') {
            bool fFound = false;
            for (const auto& e : rgEntity) {
                size_t cch = strlen(e.szName);
                if (strncmp(p + 1, e.szName, cch) == 0) {
                    size_t cb = strlen(e.szChar);
                    memmove(pchOut, e.szChar, cb);
                    pchOut += cb;
                    p += 1 + cch;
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
        ptk->ReadName(szName);
        if (szName[0] == '>')
            return 1;
        if (szName[0] == '/') {
            *pfSelfClosing = true;
            return ptk->FNextIsChar('>');
        }
        if (!ptk->FNextIsChar('='))
            return 0;
        char szValue[1024];
        ptk->ReadToken(szValue, 1023);
        XmlDecodeEntities(szValue, szValue);
        // An attribute that cannot be stored is dropped; the reading goes on.
        if (!FAddAttr(szName, szValue))
            ErcClearLowMemory();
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
// "-->", anything else to the next ">" token.
static void SkipBang(XmlToker* ptk)
{
    if (ptk->pchCur[0] == '-' && ptk->pchCur[1] == '-')
        ptk->SkipPastText("-->");
    else
        ptk->SkipToChar('>');
}

static bool FAtCdata(const char* pch)
{
    return strncmp(pch, "[CDATA[", 7) == 0;
}

// Reads CDATA sections starting after "<![CDATA[" into the node's value; sections that follow
// one another directly are joined (the writer splits a value holding "]]>").
static bool FReadCdata(XmlToker* ptk, XmlNode* pnode)
{
    ptk->PchSkipWhite();
    char* szValue = SzDup("");
    if (!szValue)
        return false;
    size_t cchValue = 0;
    for (;;) {
        const char* pchFirst = ptk->pchCur;
        const char* pchEnd = strstr(pchFirst, "]]>");
        const char* pchLim = pchEnd ? pchEnd : pchFirst + strlen(pchFirst);
        size_t cch = pchLim - pchFirst;
        char* sz = (char*)PvReallocCb(szValue, (uint32_t)(cchValue + cch + 1));
        if (!sz) {
            FreePv(szValue);
            return false;
        }
        szValue = sz;
        memcpy(szValue + cchValue, pchFirst, cch);
        cchValue += cch;
        szValue[cchValue] = 0;
        if (!pchEnd) {
            ptk->pchCur = pchLim;
            break;
        }
        ptk->pchCur = pchEnd + 3;
        ptk->pchUnget = nullptr;
        if (strncmp(ptk->pchCur, "<![CDATA[", 9) != 0)
            break;
        ptk->pchCur += 9;
    }
    TrimTrailingBlanks(szValue);
    FreePv(pnode->value);
    pnode->value = szValue;
    return true;
}

static XmlNode* XmlMakeTextNode(XmlToker* ptk, const char* pchFirst, const char* pchLim)
{
    while (pchLim > pchFirst && (pchLim[-1] == ' ' || pchLim[-1] == '\t'))
        pchLim--;
    XmlNode* pnode = XmlNode::Create("text");
    if (!pnode)
        return nullptr;
    if (!pnode->SetValueRange(pchFirst, pchLim)) {
        pnode->Delete();
        return nullptr;
    }
    pnode->ichStart = (int)(pchFirst - ptk->pchStart);
    pnode->ichEnd = (int)(pchLim - ptk->pchStart);
    return pnode;
}

int XmlNode::FParseMixedContent(XmlToker* ptk)
{
    int cRuns = 0;
    const char* p = ptk->pchCur;
    for (;;) {
        while (FWhite(*p))
            p++;
        const char* pchRun = p;
        while (*p && *p != '<')
            p++;
        if (p > pchRun) {
            XmlNode* ptext = XmlMakeTextNode(ptk, pchRun, p);
            if (!ptext)
                return 0;
            AppendChild(ptext);
            cRuns++;
        }
        if (!*p) {
            ptk->pchCur = p;
            break;
        }
        if (p[1] == '/') {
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
        if (strncmp(p, "<!--", 4) == 0) {
            ptk->pchCur = p + 4;
            ptk->SkipPastText("-->");
            p = ptk->pchCur;
            continue;
        }
        ptk->pchCur = p;
        ptk->pchUnget = nullptr;
        XmlNode* pchild = XmlParseElement(ptk);
        if (!pchild)
            return 0;
        AppendChild(pchild);
        p = ptk->pchCur;
    }
    if (cRuns == 1) {
        // The only run is the element's value; it is the one "text" child.
        for (XmlNode* pchild = firstChild; pchild; pchild = pchild->next) {
            if (strcmp(pchild->name, "text") == 0 && pchild->ichEnd) {
                FRemoveChild(pchild);
                FreePv(value);
                value = pchild->value;
                pchild->value = nullptr;
                pchild->Delete();
                break;
            }
        }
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
        if (!fOk && ptk->depth == cXmlDepthMax + 1)
            ErcRaise(__FILE__, __LINE__, ercXmlTooDeep);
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
        const char* pchLt;
        for (;;) {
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
            break;
        }
        pnode = XmlNode::Create(szName);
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
            if (strcmp(szName, "include") == 0 && pnode->FGetAttr("href", szHref, 255)) {
                XmlNode* pincl;
                if (!FXmlReadIncludeEx(szHref, ptk->szFile, &pincl)) {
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
        for (;;) {
            const char* p = ptk->PchSkipWhite();
            if (*p != '<') {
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
                if (FAtCdata(ptk->pchCur)) {
                    ptk->pchCur += 7;
                    bool fOk = FReadCdata(ptk, pnode);
                    char szClose[256];
                    if (fOk) {
                        fOk = ptk->FNextIs("<") && ptk->FNextIs("/");
                        if (fOk) {
                            ptk->ReadName(szClose);
                            fOk = strcmp(szClose, szName) == 0;
                        }
                    }
                    if (!fOk) {
                        pnode->Delete();
                        return nullptr;
                    }
                    ptk->SkipToChar('>');
                    return pnode;
                }
                SkipBang(ptk);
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
            } else {
                ptk->pchCur = p;
                ptk->pchUnget = nullptr;
                XmlNode* pchild = XmlParseElement(ptk);
                if (!pchild) {
                    pnode->Delete();
                    return nullptr;
                }
                pnode->AppendChild(pchild);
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

XmlNode* XmlParseTextEx(const char* sz, const char* szFile, bool fInterrupt)
{
    if (s_cReading == 0)
        s_fIncludeFailed = false;
    XmlToker tk(sz, szFile);
    tk.fCheckInterrupt = fInterrupt;
    XmlNode* proot = XmlParseElement(&tk);
    if (s_fIncludeFailed && proot) {
        proot->Delete();
        proot = nullptr;
    }
    return proot;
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
    // terminator, and a read error is reported here instead of faulting inside the parse.
    char* pchText = (char*)PvAllocNoZero(cbLow + 1);
    if (!pchText) {
        ErcCloseHandle(h);
        return nullptr;
    }
    uint32_t cbRead = cbLow;
    Erc erc = ErcReadFile(h, pchText, &cbRead);
    ErcCloseHandle(h);
    if (erc || cbRead != cbLow) {
        if (!erc)
            ErcRaise(__FILE__, __LINE__, ercFileRead);
        FreePv(pchText);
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
    XmlNode* proot = XmlParseText(pchStart, szPath);
    DWORD ms = ::GetTickCount() - msStart;
    s_cReading--;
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
