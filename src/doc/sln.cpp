// sln.cpp: line buffers.
#include "doc/sln.h"
#include "doc/doc.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <cstring>

static_assert(cchSlnMax == cchLineMax, "a line buffer holds the longest line a document keeps");
static_assert(cchSlnMax + 2 < cbSlnText, "room for a line end and the NUL behind a full line");

static constexpr int cchSlnRoom = cbSlnText - 1;   // the most text the buffer holds before its NUL

// Opens n bytes at ich, moving the tail with its NUL. The caller has checked room and range.
static void OpenGap(Sln* psln, int ich, int n)
{
    memmove(psln->rgch + ich + n, psln->rgch + ich, psln->cch - ich + 1);
    psln->cch = static_cast<uint16_t>(psln->cch + n);
}

// Closes n bytes at ich, moving the tail with its NUL. The caller has checked the range.
static void CloseGap(Sln* psln, int ich, int n)
{
    memmove(psln->rgch + ich, psln->rgch + ich + n, psln->cch - ich - n + 1);
    psln->cch = static_cast<uint16_t>(psln->cch - n);
}

// The length of the text from its first NUL, for the helpers that work on C strings.
static void RecountSln(Sln* psln)
{
    psln->cch = static_cast<uint16_t>(strnlen(psln->rgch, cchSlnRoom));
    psln->rgch[psln->cch] = 0;
}

void SetSlnCch(Sln* psln, int cch)
{
    cch = std::clamp(cch, 0, cchSlnRoom);
    psln->cch = static_cast<uint16_t>(cch);
    psln->rgch[cch] = 0;
}

void SlnFromSz(const char* sz, Sln* psln)
{
    int cch = static_cast<int>(strnlen(sz, cchSlnMax));
    memcpy(psln->rgch, sz, cch);
    SetSlnCch(psln, cch);
}

void SlnFromSt(const unsigned char* st, Sln* psln)
{
    memcpy(psln->rgch, st + 1, st[0]);
    SetSlnCch(psln, st[0]);
}

void StFromSln(const Sln* psln, unsigned char* st)
{
    int cch = std::min<int>(psln->cch, 255);
    memcpy(st + 1, psln->rgch, cch);
    st[0] = static_cast<unsigned char>(cch);
}

// The length is recounted from the NUL rather than taken from cch, so a caller that wrote the
// text straight into rgch may add the line end without setting cch first.
void SlnAppendSz(const char* sz, Sln* psln)
{
    int ich = static_cast<int>(strnlen(psln->rgch, cchSlnRoom));
    int cch = static_cast<int>(strnlen(sz, cchSlnRoom - ich));
    memcpy(psln->rgch + ich, sz, cch);
    SetSlnCch(psln, ich + cch);
}

void SlnAppendSln(const Sln* pslnFrom, Sln* pslnTo)
{
    int cchFrom = pslnFrom->cch;
    if (pslnTo->cch + cchFrom > cchSlnMax)
        return;
    memmove(pslnTo->rgch + pslnTo->cch, pslnFrom->rgch, cchFrom);   // from and to may be one buffer
    SetSlnCch(pslnTo, pslnTo->cch + cchFrom);
}

int CchInsertSzInSln(Sln* psln, int ich, const char* sz)
{
    if (ich < 0 || ich > psln->cch)
        return 0;
    size_t cch = strlen(sz);
    if (psln->cch + cch > static_cast<size_t>(cchSlnMax))
        return 0;
    OpenGap(psln, ich, static_cast<int>(cch));
    memcpy(psln->rgch + ich, sz, cch);
    return static_cast<int>(cch);
}

void SlnInsertCh(Sln* psln, int ich, char ch)
{
    if (ich < 0 || ich > psln->cch || psln->cch >= cchSlnMax)
        return;
    OpenGap(psln, ich, 1);
    psln->rgch[ich] = ch;
}

void SlnInsertRepeated(Sln* psln, int ich, char ch, int n)
{
    if (ich < 0 || ich > psln->cch)
        return;
    n = std::min(n, cchSlnMax - psln->cch);
    if (n <= 0)
        return;
    OpenGap(psln, ich, n);
    memset(psln->rgch + ich, ch, n);
}

// All or nothing: a character cut in the middle would leave malformed bytes in the line.
int CchInsertUtf8Char(Sln* psln, int ich, wchar_t wch)
{
    char rgch[4];
    int cb = CbUtf8FromWch(wch, rgch);
    if (psln->cch + cb > cchSlnMax)
        return 0;
    if (ich >= 0 && ich <= psln->cch) {
        OpenGap(psln, ich, cb);
        memcpy(psln->rgch + ich, rgch, cb);
    }
    return cb;
}

// The room is checked before anything is removed, so a refused overtype loses no character.
int CchReplaceUtf8Char(Sln* psln, int ich, wchar_t wch)
{
    char rgch[4];
    int cb = CbUtf8FromWch(wch, rgch);
    int cbOld = ich >= 0 && ich < psln->cch ? CbUtf8CharMax(psln->rgch + ich, psln->cch - ich) : 0;
    if (psln->cch - cbOld + cb > cchSlnMax)
        return 0;
    if (cbOld > 0)
        CloseGap(psln, ich, cbOld);
    return CchInsertUtf8Char(psln, ich, wch);
}

int SlnDeleteCh(Sln* psln, int ich)
{
    if (ich < 0 || ich > psln->cch)
        return psln->cch;
    if (ich == psln->cch) {
        if (psln->cch > 0)
            SetSlnCch(psln, psln->cch - 1);
        return psln->cch;
    }
    CloseGap(psln, ich, 1);
    return psln->cch;
}

void DeleteFromSln(Sln* psln, int ich, int n)
{
    if (ich < 0 || n <= 0 || ich > psln->cch - n)
        return;
    CloseGap(psln, ich, n);
}

void SlnSetCh(Sln* psln, int ich, char ch)
{
    if (ich < 0 || ich > psln->cch)
        return;
    if (ich == psln->cch) {
        if (psln->cch >= cchSlnMax)
            return;
        SetSlnCch(psln, psln->cch + 1);
    }
    psln->rgch[ich] = ch;
}

void SlnFill(Sln* psln, int ich, char ch, int n)
{
    if (ich < 0 || ich > psln->cch)
        return;
    n = std::min(n, cchSlnMax - ich);
    if (n <= 0)
        return;
    memset(psln->rgch + ich, ch, n);
    if (ich + n >= psln->cch)
        SetSlnCch(psln, ich + n);
}

int SlnReplace(Sln* psln, int ich, int cchOld, const char* rgch, int cchNew)
{
    if (ich < 0 || cchOld < 0 || cchNew < 0 || ich > psln->cch - cchOld)
        return 0;
    if (psln->cch - cchOld + cchNew > cchSlnMax)
        return 0;
    int dcch = cchNew - cchOld;
    if (dcch > 0)
        OpenGap(psln, ich + cchOld, dcch);
    else if (dcch < 0)
        CloseGap(psln, ich + cchNew, -dcch);
    memmove(psln->rgch + ich, rgch, cchNew);
    return dcch;
}

void SlnCollapseBlanks(Sln* psln)
{
    CollapseBlanks(psln->rgch);
    RecountSln(psln);
}

void SlnExpandTabs(Sln* psln, int cchTab)
{
    ExpandTabsInSz(psln->rgch, cchTab, cchSlnMax);
    RecountSln(psln);
}

void SlnTabify(Sln* psln, int cchTab)
{
    TabifySz(psln->rgch, cchTab);
    RecountSln(psln);
}

bool FSlnBlank(const Sln* psln)
{
    for (int ich = 0; ich < psln->cch; ich++) {
        if (!FSpaceOrTab(psln->rgch[ich]))
            return false;
    }
    return true;
}

bool FWriteSln(Fn fn, const Sln* psln)
{
    int cch = std::min<int>(psln->cch, cchSlnRoom);   // never more than the buffer holds
    uint8_t rgbLen[2] = {static_cast<uint8_t>(cch & 0xFF), static_cast<uint8_t>(cch >> 8)};
    static const char chNul = 0;
    return FWriteFn(fn, rgbLen, 2) && FWriteFn(fn, psln->rgch, cch) && FWriteFn(fn, &chNul, 1);
}

bool ReadSln(Fn fn, Sln* psln)
{
    SetSlnCch(psln, 0);
    uint8_t rgbLen[2];
    if (!FReadFn(fn, rgbLen, 2))
        return false;
    int cch = rgbLen[0] | (rgbLen[1] << 8);
    if (cch > cchSlnRoom) {
        char szPath[256];
        GetFnPath(fn, szPath);
        ErcSet(ercFileCorrupted, szPath);
        return false;
    }
    if (!FReadFn(fn, psln->rgch, cch + 1)) {
        SetSlnCch(psln, 0);
        return false;
    }
    if (psln->rgch[cch] != 0) {
        SetSlnCch(psln, 0);
        char szPath[256];
        GetFnPath(fn, szPath);
        ErcSet(ercFileCorrupted, szPath);
        return false;
    }
    SetSlnCch(psln, cch);
    return true;
}
