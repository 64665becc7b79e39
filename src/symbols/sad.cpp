// sad.cpp: symbol addresses and their textual forms.
#include "symbols/sad.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/xmldoc.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Builds, edits, compares and prints symbol addresses, each a dotted name with a level count and a
// parallel row of instance bytes. The setters start an address, the append and prepend functions
// grow it, and both must change text, count and instances together. Splitting rests on
// PchEndOfLevel going forward and PchLastNameSep going back, which must agree on what a quoted
// level is. A dot inside a level's own name has to become byte 2 before the level goes in, or
// later walks split it in two. Both display forms go through FormatCore. All state lives in the
// caller's structures.
constexpr int cchLevelsMax = 254;   // a level is added only while the name stays within this

// The comparison is unsigned, so a damaged count such as 0xFFFFFFFF becomes 20 and cannot drive a
// loop or copy past rgInstance.
int CchLevelsClamp(uint32_t c) { return c > (uint32_t)cLevelsMax ? cLevelsMax : (int)c; }

}  // namespace

void ClearSad(Sad* psad)
{
    psad->cLevels = 0;
    psad->szName[0] = 0;
    memset(psad->rgInstance, 0, sizeof(psad->rgInstance));
    psad->projectId = psad->rnSym = psad->rnFile = -1;
    psad->szPath[0] = 0;
}

void CopySad(Sad* pdst, const Sad* psrc)
{
    // Without this exit a self-copy would lose its instances: the memset below would clear the
    // source before it is read.
    if (pdst == psrc)
        return;
    int c = CchLevelsClamp(psrc->cLevels);
    pdst->cLevels = c;
    memcpy(pdst->szName, psrc->szName, sizeof(pdst->szName));
    pdst->szName[255] = 0;
    // Slots past the last level end up 0, whatever the source held there: with 3 levels, 3 bytes
    // are copied and 17 stay zero.
    memset(pdst->rgInstance, 0, sizeof(pdst->rgInstance));
    memcpy(pdst->rgInstance, psrc->rgInstance, c);
    pdst->projectId = psrc->projectId;
    pdst->rnSym = psrc->rnSym;
    pdst->rnFile = psrc->rnFile;
    memcpy(pdst->szPath, psrc->szPath, sizeof(pdst->szPath));
    pdst->szPath[255] = 0;
}

// The ids and the path stay as they were, so a fresh address needs ClearSad first. The count
// becomes 1 even for an empty name, and only the low byte of inst is kept.
void SadSetSingle(Sad* psad, const char* szName, int inst)
{
    CopySzMax(psad->szName, sizeof psad->szName, szName);   // the name may be the address's own text
    memset(psad->rgInstance, 0, sizeof(psad->rgInstance));
    psad->rgInstance[0] = (uint8_t)inst;
    psad->cLevels = 1;
}

void SadSetSimpleName(Sad* psad, const char* szName, int inst)
{
    SadSetSingle(psad, szName, inst);
    DotsToSymSep(psad->szName);
}

void SadSetQualName(Sad* psad, const char* szQual, int inst)
{
    CopySzMax(psad->szName, sizeof psad->szName, szQual);
    // The cut comes before the counting, so "a.b..c" becomes "a.b" with two levels.
    if (char* pch = strstr(psad->szName, ".."))
        *pch = 0;
    memset(psad->rgInstance, 0, sizeof(psad->rgInstance));
    psad->rgInstance[0] = (uint8_t)inst;
    int c = 0;
    const char* pch = psad->szName;
    if (*pch) {
        // Counts a level, then looks at what ended it: "a.b" stops once at the dot and once at the
        // terminator, giving 2. A trailing dot counts as one more, empty level, so "a." also gives
        // 2.
        for (;;) {
            ++c;
            const char* pchEnd = PchEndOfLevel(pch);
            if (*pchEnd != '.')
                break;
            if (c == cLevelsMax) {
                psad->szName[pchEnd - psad->szName] = 0;   // the name ends with the 20th level
                break;
            }
            pch = pchEnd + 1;
        }
    }
    psad->cLevels = c;
}

void SadFromString(Sad* psad, const char* sz)
{
    ClearSad(psad);
    if (sz && *sz)
        SadSetSimpleName(psad, sz, 0);
}

bool FSadAppendLevel(Sad* psad, const unsigned char* stLevel, int inst)
{
    int c = CchLevelsClamp(psad->cLevels);
    int cch = (int)strlen(psad->szName);
    // stLevel carries its length in byte 0. The first level needs no separator: adding "cd" to
    // "a.b" costs 3 bytes, to an empty address 2.
    int cchAdd = stLevel[0] + (c ? 1 : 0);
    // Both limits are tested before anything is written, so a refused level leaves the address
    // unchanged.
    if (c >= cLevelsMax || cch + cchAdd > cchLevelsMax)
        return false;
    char* pch = psad->szName + cch;
    if (c)
        *pch++ = '.';
    memcpy(pch, stLevel + 1, stLevel[0]);
    pch[stLevel[0]] = 0;
    psad->rgInstance[c] = (uint8_t)inst;
    psad->cLevels = c + 1;
    return true;
}

bool FSadPrependLevel(Sad* psad, const unsigned char* stLevel, int inst)
{
    int c = CchLevelsClamp(psad->cLevels);
    int cch = (int)strlen(psad->szName);
    int cchAdd = stLevel[0] + (c ? 1 : 0);
    if (c >= cLevelsMax || cch + cchAdd > cchLevelsMax)
        return false;
    // Moves cch + 1 bytes so the terminator travels along. Putting "a" before "b.c" shifts the old
    // text by 2, leaving room for "a" and its dot.
    memmove(psad->szName + cchAdd, psad->szName, cch + 1);
    memcpy(psad->szName, stLevel + 1, stLevel[0]);
    if (c)
        psad->szName[stLevel[0]] = '.';
    else
        psad->szName[stLevel[0]] = 0;
    // Instances shift with their levels. The count is at most 19 here, so the last one moved still
    // lands inside the array.
    memmove(psad->rgInstance + 1, psad->rgInstance, c);
    psad->rgInstance[0] = (uint8_t)inst;
    psad->cLevels = c + 1;
    return true;
}

void SadPrependLevelSz(Sad* psad, const char* sz, int inst)
{
    unsigned char st[256];
    FSadPrependLevel(psad, StCutFromSz(sz, st), inst);
}

void SadAppendNamed(Sad* psad, const char* szName, int inst)
{
    unsigned char st[256];
    FSadAppendLevel(psad, StCutFromSz(szName, st), inst);
}

// Levels go over one at a time with their instances, and the first that does not fit ends the copy
// while the earlier ones stay. A caller that needs all or nothing must compare level counts
// afterwards, as FTagRefLookupMembers does.
void SadAppendSad(Sad* psad, const Sad* pother)
{
    const char* pch = pother->szName;
    int c = CchLevelsClamp(pother->cLevels);
    for (int i = 0; i < c && *pch; ++i) {
        const char* pchEnd = PchEndOfLevel(pch);
        unsigned char st[256];
        int cch = (int)(pchEnd - pch);
        st[0] = (unsigned char)(cch > 255 ? 255 : cch);
        memcpy(st + 1, pch, st[0]);
        if (!FSadAppendLevel(psad, st, pother->rgInstance[i]))
            return;
        pch = *pchEnd ? pchEnd + 1 : pchEnd;
    }
}

void SadSetLevelInstance(Sad* psad, int level, int inst)
{
    int c = CchLevelsClamp(psad->cLevels);
    // In an empty address this leaves -1, and the range test below then writes nothing.
    if (level < 0)
        level = c - 1;
    if (level >= 0 && level < cLevelsMax)
        psad->rgInstance[level] = (uint8_t)inst;
}

void SadGetQualifier(const Sad* psad, char* szBuf)
{
    szBuf[0] = 0;
    const char* pchSep = PchLastNameSep(psad->szName);
    // PchLastNameSep answers with the terminator when there is no separator, which leaves the
    // result empty. It answers with an opening byte 1 when a quoted last level has no dot before
    // it; at the very start of the name that means no qualifier.
    if (*pchSep == '.' || (*pchSep == chQuote && pchSep > psad->szName)) {
        int cch = (int)(pchSep - psad->szName);
        memcpy(szBuf, psad->szName, cch);
        szBuf[cch] = 0;
    }
}

void SadGetFirstLevel(const Sad* psad, char* szBuf)
{
    szBuf[0] = 0;
    if (psad->cLevels < 2)
        return;
    const char* pchEnd = PchEndOfLevel(psad->szName);
    int cch = (int)(pchEnd - psad->szName);
    memcpy(szBuf, psad->szName, cch);
    szBuf[cch] = 0;
}

// Twenty three-digit numbers with 19 dots take 79 characters, so szBuf needs 80 bytes at worst.
void SadFormatInstances(const Sad* psad, char* szBuf)
{
    int c = CchLevelsClamp(psad->cLevels);
    char* pch = szBuf;
    *pch = 0;
    for (int i = 0; i < c; ++i)
        pch += sprintf(pch, i ? ".%u" : "%u", psad->rgInstance[i]);
}

int CompareSadInstances(const Sad* pa, const Sad* pb)
{
    int ca = CchLevelsClamp(pa->cLevels), cb = CchLevelsClamp(pb->cLevels);
    int c = ca < cb ? ca : cb;
    // The shared levels decide first; if they are equal, the shorter address sorts first, so "0.2"
    // comes before "0.2.0".
    int d = memcmp(pa->rgInstance, pb->rgInstance, c);
    if (d)
        return d;
    return ca - cb;
}

void SadParseInstances(Sad* psad, const char* sz)
{
    psad->rgInstance[0] = 0;
    int c = 0;
    const char* pch = sz ? sz : "";
    while (*pch && c < cLevelsMax) {
        // atoi stops at the dot by itself, and strchr then finds where the next number starts.
        // Values are kept modulo 256.
        psad->rgInstance[c++] = (uint8_t)atoi(pch);
        const char* pchDot = strchr(pch, '.');
        if (!pchDot)
            break;
        pch = pchDot + 1;
        if (!*pch && c < cLevelsMax)
            psad->rgInstance[c++] = 0;   // a trailing dot still opens a level
    }
    // This replaces the count whatever the name holds, so the list must have one number for each
    // level of the name.
    psad->cLevels = c ? c : 1;
}

bool FSadPrevLevel(const Sad* psad, const char** ppch, int* plevel, char* szLevel, int* pinst)
{
    const char* pchMin = psad->szName;
    const char* pch = *ppch;
    if (*plevel <= 0 || pch <= pchMin)
        return false;
    // pch is at the start of a level: step over the separator before it, then back over the level.
    const char* pchEnd = pch - 1;
    // No dot just before pch means the caller stands at the end of the name, not at a level's
    // start. For "a.bc" the first call starts at offset 4 and yields "bc", the second starts at
    // offset 2, steps over the dot and yields "a".
    if (*pchEnd != '.')
        pchEnd = pch;
    const char* pchStart = pchEnd;
    if (pchStart > pchMin && pchStart[-1] == chQuote) {
        // Goes back from the closing byte 1 to the opening one, so dots inside the quotes are not
        // taken for separators.
        for (--pchStart; pchStart > pchMin && pchStart[-1] != chQuote; --pchStart) {}
        if (pchStart > pchMin)
            --pchStart;
    } else {
        while (pchStart > pchMin && pchStart[-1] != '.')
            --pchStart;
    }
    int cch = (int)(pchEnd - pchStart);
    // Only the copy is shortened, so szLevel needs 80 bytes; *ppch still moves over the whole
    // level.
    if (cch > 79)
        cch = 79;
    memcpy(szLevel, pchStart, cch);
    szLevel[cch] = 0;
    --*plevel;
    *pinst = *plevel >= 0 && *plevel < cLevelsMax ? psad->rgInstance[*plevel] : 0;
    *ppch = pchStart;
    return true;
}

int SadWriteXml(const Sad* psad, XmlNode* pnode)
{
    char szInst[cLevelsMax * 4 + 1];
    SadFormatInstances(psad, szInst);
    return pnode->FAddAttr("Symbol", psad->szName) && pnode->FAddAttr("SymbolInstance", szInst);
}

int SadReadXml(Sad* psad, const XmlNode* pnode)
{
    psad->cLevels = 0;
    psad->szName[0] = 0;
    if (!pnode->FGetAttr("Symbol", psad->szName, cchSadNameMax)) {
        psad->szName[0] = 0;
        return 0;
    }
    char szInst[256];
    // The level count comes from this attribute alone; the dots in the name are not counted here.
    if (pnode->FGetAttr("SymbolInstance", szInst, 255))
        SadParseInstances(psad, szInst);
    return 1;
}

namespace {

// Copies one level [pch, pchEnd) for display: at most 78 bytes, byte 2 shown as ".".
// The length of sz[0, cch) without a character that a cut at cch would split.
int CchWholeUtf8(const char* sz, int cch)
{
    int ichLead = cch - 1;   // the start of the last character
    // Steps back over at most three continuation bytes to the lead byte, whose value tells the
    // character's length. With a three-byte character starting at 76 and a cut at 78, 76 + 3
    // passes 78, so 76 is returned.
    while (ichLead > 0 && cch - ichLead < 4 && ((unsigned char)sz[ichLead] & 0xC0) == 0x80)
        --ichLead;
    if (ichLead < 0)
        return cch;
    unsigned char lead = (unsigned char)sz[ichLead];
    int cb = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return ichLead + cb > cch ? ichLead : cch;
}

int CchCopyLevelForDisplay(char* szDst, const char* pch, const char* pchEnd)
{
    int cch = (int)(pchEnd - pch);
    if (cch > 78)
        cch = CchWholeUtf8(pch, 78);
    for (int i = 0; i < cch; ++i)
        szDst[i] = pch[i] == chSymSep ? '.' : pch[i];
    szDst[cch] = 0;
    return cch;
}

void FormatCore(const Sad* psad, char* szOut, int cLevelsShown)
{
    szOut[0] = 0;
    int cchOut = 0, cShown = 0;
    int cchRunning = 0;
    bool fSkipped = false;
    const char* pch = psad->szName;
    while (*pch) {
        const char* pchEnd = PchEndOfLevel(pch);
        bool fLast = !*pchEnd;
        char szLevel[80];
        int cch = CchCopyLevelForDisplay(szLevel, pch, pchEnd);
        // The last level is shown whatever the limits. An earlier one needs room in both the byte
        // and the level limit, and skipped levels leave a single ".." between them: "a.b.c.d" with
        // cLevelsShown 1 gives "a...d", the third dot being d's separator.
        if (fLast || (cchRunning + cch < 55 && cShown < cLevelsShown)) {
            if (cchOut && cchOut < 255) {
                szOut[cchOut++] = '.';
                szOut[cchOut] = 0;
            }
            SzAppendMax(szOut, szLevel, 255);
            cchOut = (int)strlen(szOut);
            cchRunning = cchOut;
            ++cShown;
        } else if (!fSkipped) {
            fSkipped = true;
            SzAppendMax(szOut, "..", 255);
            cchOut = (int)strlen(szOut);
            cchRunning = cchOut;
        }
        if (fLast)
            break;
        pch = pchEnd + 1;
    }
    szOut[CchWholeUtf8(szOut, (int)strlen(szOut))] = 0;   // the 255-byte cap splits no character
}

}  // namespace

void SadFormat(const Sad* psad, char* szOut, int cLevelsShown, int ilang)
{
    FormatCore(psad, szOut, cLevelsShown);
    if (ilang != -1)
        SymSepToCppScope(szOut, ilang);
}

void SadGetDisplayName(const Sad* psad, char* szOut, int cLevelsShown, int cchMax)
{
    FormatCore(psad, szOut, cLevelsShown);
    // FormatCore already stops at 255 bytes, so a larger limit has nothing left to cut.
    if (cchMax >= 0 && cchMax < 255)
        TruncateSz(szOut, cchMax);
}

const char* PchEndOfLevel(const char* sz)
{
    const char* pch = sz;
    if (*pch == chQuote) {
        ++pch;
        while (*pch && *pch != chQuote)
            ++pch;
        if (*pch)
            ++pch;   // the closing byte 1 belongs to the level
    }
    // Runs for quoted levels too: text between the closing byte 1 and the next dot still belongs
    // to the level. A quote that is never closed runs to the end of the text.
    while (*pch && *pch != '.')
        ++pch;
    return pch;
}

// A trailing dot yields no extra empty level here: "a." gives "a", then false, while
// SadSetQualName counts two levels for it.
bool FNextLevel(const char** ppch, char* szBuf, int cbBuf)
{
    const char* pch = *ppch;
    if (!*pch) {
        if (cbBuf > 0)
            szBuf[0] = 0;
        return false;
    }
    const char* pchEnd = PchEndOfLevel(pch);
    CopyRangeToSz(szBuf, cbBuf, pch, pchEnd);
    *ppch = *pchEnd ? pchEnd + 1 : pchEnd;
    return true;
}

const char* PchLastNameSep(const char* sz)
{
    size_t cch = strlen(sz);
    const char* pchEnd = sz + cch;
    // A plain search for the last dot would land inside a quoted file name, so the opening byte 1
    // is looked for first, and the dot before it is the answer if there is one. A lone byte 1 at
    // the end counts as no separator.
    if (cch && pchEnd[-1] == chQuote) {
        const char* pch = pchEnd - 1;
        while (pch > sz && pch[-1] != chQuote)
            --pch;
        if (pch > sz) {
            --pch;   // the opening byte 1
            if (pch > sz && pch[-1] == '.')
                --pch;
            return pch;
        }
        return pchEnd;
    }
    const char* pchDot = strrchr(sz, '.');
    return pchDot ? pchDot : pchEnd;
}

void GetSadLastLevel(const Sad* psad, char* szOut)
{
    const char* szName = psad->szName;
    const char* pchSep = PchLastNameSep(szName);
    CopySzMax(szOut, 256, *pchSep == '.' ? pchSep + 1 : *pchSep ? pchSep : szName);
    // From here on the level's own dots look like separators, so the result is for showing or
    // comparing, not for splitting again.
    SymSepToDots(szOut);
}

void JoinQualifiedName(const char* szQual, const char* szName, char* szBuf)
{
    char szNameCopy[511];   // either input may be the output buffer
    // The name is saved first because copying szQual into szBuf would overwrite it when szName is
    // szBuf.
    CopySzMax(szNameCopy, sizeof(szNameCopy), szName);
    szName = szNameCopy;
    if (szBuf != szQual)
        CopySzMax(szBuf, 511, szQual);
    size_t cch = strlen(szBuf);
    // An empty qualifier gets no leading dot, and one that already ends in a dot gets no second.
    if (cch && szBuf[cch - 1] != '.' && cch < 510) {
        szBuf[cch++] = '.';
        szBuf[cch] = 0;
    }
    SzAppendMax(szBuf, szName, 510);
}

void DotsToSymSep(char* sz) { ReplaceChar(sz, '.', chSymSep); }
void SymSepToDots(char* sz) { ReplaceChar(sz, chSymSep, '.'); }

void StDotsToSymSep(unsigned char* st)
{
    // Starts at 1 because byte 0 is the length, and a length of 46 has the same value as a dot.
    for (int i = 1; i <= st[0]; ++i)
        if (st[i] == '.')
            st[i] = chSymSep;
}

void SymSepToCppScope(char* sz, int ilang)
{
    if (ilang != 1 && ilang != 3)
        return;
    // The text grows as it is rewritten, so it is built aside and copied back; sz must have room
    // for 256 bytes.
    char szOut[256];
    int cch = 0;
    for (const char* pch = sz; *pch && cch < 255; ++pch) {
        // Only a dot with no dot after it is rewritten, so the shortened form "a...d" becomes
        // "a..::d".
        if (*pch == '.' && pch[1] != '.') {
            // Stops rather than write half of a "::" at the limit.
            if (cch + 2 > 255)
                break;
            szOut[cch++] = ':';
            szOut[cch++] = ':';
        } else {
            szOut[cch++] = *pch;
        }
    }
    szOut[cch] = 0;
    strcpy(sz, szOut);
}

// The output is never longer than the input and is written behind the reading position, so szOut
// may be szName itself.
void NormaliseCppName(const char* szName, char* szOut)
{
    char* pchOut = szOut;
    for (const char* pch = szName; *pch; ++pch) {
        if (pch[0] == ':' && pch[1] == ':') {
            *pchOut++ = '.';
            ++pch;
        } else {
            *pchOut++ = *pch;
        }
    }
    *pchOut = 0;
}

unsigned char* StFromSzName79(const char* sz, unsigned char* st)
{
    size_t cch = sz ? strlen(sz) : 0;
    if (cch > 79)
        cch = 79;
    // No terminator is written, so readers must go by the length byte; a null sz gives length 0.
    st[0] = (unsigned char)cch;
    if (cch)
        memcpy(st + 1, sz, cch);
    return st;
}

void* PackNameWithBytes(const char* szName, int cb, const void* pvBytes)
{
    size_t cchName = strlen(szName);
    // With cb 8 and the name "ab" the block is 4 + 8 + 3 = 15 bytes and the name starts at offset
    // 12, which a reader finds from the stored count. The caller owns the block.
    uint8_t* pb = (uint8_t*)PvAllocCb((uint32_t)(4 + cb + cchName + 1), false);
    if (!pb)
        return nullptr;
    uint32_t cbu = (uint32_t)cb;
    memcpy(pb, &cbu, 4);
    if (cb)
        memcpy(pb + 4, pvBytes, cb);
    memcpy(pb + 4 + cb, szName, cchName + 1);
    return pb;
}
