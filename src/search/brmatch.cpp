// brmatch.cpp: bracket and quote matching. Each line is cut into the language's styled runs so
// that a bracket inside a comment or a string never pairs with one in code.
#include "search/brmatch.h"
#include "search/find.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "lang/tokline.h"
#include <cstring>
#include <algorithm>

namespace {

bool FCommentOrStringStyle(int style)
{
    switch (style) {
    case 4: case 5: case 74: case 75: case 76: case 77: case 78: case 90: case 95: case 96: case 113: case 118:
        return true;
    default:
        return false;
    }
}

// The class of every character of a line: true in comments and strings. Without a language the
// whole line is code.
struct LineClasses {
    char szBuf[4096];
    bool rgf[4096];
    int  cch = 0;
    void Load(Doc* pdoc, int32_t ln)
    {
        static RunList rl;
        if (pdoc->lang) {
            // By length: text after a NUL byte still pairs.
            cch = FormatWholeLineRuns(&rl, pdoc, ln, szBuf);
            for (int i = 0; i < cch; ++i)
                rgf[i] = false;
            for (int irun = 0; irun < rl.cRuns; ++irun) {
                const Run& run = rl.rgrun[irun];
                bool f = FCommentOrStringStyle(run.style);
                for (const char* p = run.pch; p < run.pch + run.cch; ++p)
                    if (p >= szBuf && p < szBuf + cch)
                        rgf[p - szBuf] = f;
            }
        } else {
            Sln sln;
            DocFetchLine(pdoc, ln, &sln);
            memcpy(szBuf, sln.rgch, sln.cch);
            szBuf[sln.cch] = 0;
            cch = sln.cch;
            for (int i = 0; i < cch; ++i)
                rgf[i] = false;
        }
    }
};

LineClasses lc;

bool FOpenerCounts(char ch) { return ch == '(' || ch == '<' || ch == '{' || ch == '['; }

// dir 1 forward, -1 backward (chOpen is then the character that raises the depth).
bool FScan(Doc* pdoc, int32_t* pln, int32_t* pich, char chOpen, char chClose, int dir, int depthStart,
           int32_t clnReach)
{
    if (!pdoc || *pln < 0 || *pln >= pdoc->cln)
        return false;
    int32_t ln = *pln;
    lc.Load(pdoc, ln);
    int ich = *pich;
    if (ich < 0 && dir > 0 && depthStart > 0)
        ich = 0;   // callers may hand a column before the line's start
    if (ich >= lc.cch && dir > 0 && depthStart > 0) {
        // A caret past the line's end: the block goes on at the next line with text.
        do {
            if (++ln >= pdoc->cln)
                return false;
            lc.Load(pdoc, ln);
        } while (lc.cch == 0);
        ich = 0;
    }
    if (ich >= lc.cch && dir < 0)
        ich = lc.cch - 1;
    if (ich < 0 || ich >= lc.cch)
        return false;
    bool fClass = lc.rgf[ich];
    int depth = depthStart;
    const bool fNests = FOpenerCounts(dir > 0 ? chOpen : chClose);
    for (int32_t cln = 1;; ++cln) {
        for (; ich >= 0 && ich < lc.cch; ich += dir) {
            if (lc.rgf[ich] != fClass)
                continue;
            char ch = lc.szBuf[ich];
            if (ch == chOpen) {
                ++depth;
            } else if (ch == chClose) {
                if (!fNests || --depth <= 0) {
                    *pln = ln;
                    *pich = ich;
                    return true;
                }
            }
        }
        ln += dir;
        if (ln < 0 || ln >= pdoc->cln || (clnReach > 0 && cln >= clnReach))
            return false;
        lc.Load(pdoc, ln);
        ich = dir > 0 ? 0 : lc.cch - 1;
    }
}

}  // namespace

bool FindMatchingCharForward(Doc* pdoc, int32_t* pln, int32_t* pich, char chOpen, char chClose, Sln* /*psln*/,
                             int depth, int32_t clnReach)
{
    return FScan(pdoc, pln, pich, chOpen, chClose, 1, depth, clnReach);
}

bool FindMatchingCharBackward(Doc* pdoc, int32_t* pln, int32_t* pich, char chOpen, char chClose, Sln* /*psln*/,
                              int depth, int32_t clnReach)
{
    // Mirrored: the close character raises the depth, the open one ends it.
    return FScan(pdoc, pln, pich, chClose, chOpen, -1, depth, clnReach);
}

bool FMatchQuoteForward(Doc* pdoc, int32_t* pln, int32_t* pich, char chQ, Sln* psln)
{
    if (!pdoc || *pln < 0 || *pln >= pdoc->cln)
        return false;
    int32_t ln = *pln;
    int ich = *pich + 1;
    for (; ln < pdoc->cln; ++ln, ich = 0) {
        DocFetchLine(pdoc, ln, psln);
        for (; ich < psln->cch; ++ich) {
            if (psln->rgch[ich] == '\\') {
                ++ich;
                continue;
            }
            if (psln->rgch[ich] == chQ) {
                *pln = ln;
                *pich = ich;
                return true;
            }
        }
    }
    return false;
}
