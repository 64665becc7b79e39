// wordidx.cpp: word hashes and signatures, building a project file's three signatures and the
// search-in-files prefilter that reads them.
#include "search/wordidx.h"
#include "commands/cmdmisc.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/sln.h"
#include "lang/langbase.h"
#include "lang/tokline.h"
#include "project/project.h"
#include "search/find.h"
#include "search/findkey.h"
#include "shell/dta.h"
#include "toolbox/erc.h"
#include "toolbox/filedb.h"
#include "toolbox/heap.h"
#include "toolbox/rex.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/syllable.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Lets a search skip files that cannot hold the wanted word. Building reads a document twice, once
// as it stands and once through the language's filter, gathers its distinct non-keyword words in a
// table, and stores bit sets for the words, their fragments and the words of code. Searching
// hashes the pattern's first token with the same WordHash and tests its two bits in the stored
// record. Set bits prove nothing, but a clear one rules the word out, so a doubtful case answers
// "may contain". Static buffers and the one-entry keyword cache are shared between calls, which
// therefore must not overlap.
constexpr int cchWordMin = 2, cchWordMax = 128;
constexpr int cchFragmentMin = 3;
constexpr int32_t clnInterruptWords = 50, clnInterruptCode = 16;

constexpr bool FWordStart(uint8_t ch) { return (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z' ? true : ch == '$' || ch == '_' || ch == '~'; }
constexpr bool FWordChar(uint8_t ch) { return FWordStart(ch) || (ch >= '0' && ch <= '9'); }

void PutU32(uint8_t* pb, uint32_t w) { memcpy(pb, &w, 4); }
uint32_t U32At(const uint8_t* pb)
{
    uint32_t w;
    memcpy(&w, pb, 4);
    return w;
}

// The keyword cache: the last question and its answer.
Lang* plangCached;
// Agrees with the empty state: IsLangKeywordCached turns this hash away before it looks at the
// cache, so the initial answer is never given out.
uint32_t hashCached = wordHashNone;
char szCached[cchWordMax + 1];
bool fCachedAnswer;

// Character classes of identifiers: 1 may begin one, 2 (a digit) only continue it.
constexpr uint8_t kwcStart = 1, kwcDigit = 2;
struct WordClasses {
    uint8_t rg[256] = {};
    constexpr WordClasses()
    {
        for (int ch = 0; ch < 256; ++ch)
            rg[ch] = FWordStart((uint8_t)ch) ? kwcStart : ch >= '0' && ch <= '9' ? kwcDigit : 0;
    }
};
constexpr WordClasses wordClasses;

// Calls pfn(pchStart, pchEnd, hashKey) for every identifier run of pch[0..cch) of a length an
// identifier may have; hashKey is a hash of its bytes as they stand.
template <class F>
void ForEachWord(const char* pch, int cch, F pfn)
{
    // Bytes are read unsigned because they index the 256-entry class table; a negative char would
    // reach outside it.
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(pch);
    for (int i = 0; i < cch;) {
        uint8_t cls = wordClasses.rg[pb[i]];
        if (cls != kwcStart) {
            // A run beginning with a digit is no identifier: it is passed over whole.
            ++i;
            if (cls == kwcDigit)
                while (i < cch && wordClasses.rg[pb[i]])
                    ++i;
            continue;
        }
        // Case is not folded here, so "Foo" and "foo" become two table entries. They must: a
        // language may reserve one and not the other, although WordHash gives both the same bits.
        uint32_t h = 2166136261u;
        int j = i;
        for (; j < cch && wordClasses.rg[pb[j]]; ++j)
            h = (h ^ pb[j]) * 16777619u;
        // A run of the wrong length is dropped whole, never cut, which matches the limits in
        // WordHash. It also keeps the length within the table's one-byte cch and above 0, the mark
        // of an empty slot.
        if (j - i >= cchWordMin && j - i <= cchWordMax)
            pfn(pch + i, pch + j, h);
        i = j;
    }
}

// The distinct words of one file, by open addressing over a power-of-two table; their bytes
// are kept one after another. Kept between files, emptied for each.
class WordTable {
public:
    struct Entry {
        uint32_t hashKey;
        // An offset and not a pointer, since the text block may move when it grows.
        uint32_t ibText;   // in the text block
        uint32_t hash;     // WordHash
        uint8_t  cch;      // 0: an empty slot
        bool     fKeyword;
        bool     fInCode;
    };

    // Empties the table; false when memory runs out.
    bool FReset()
    {
        // Only the first use allocates, with 4096 slots. Later files clear the table at whatever
        // size it has grown to.
        if (!rgEntry && !FGrowTo(1u << 12))
            return false;
        memset(rgEntry, 0, (size_t)cSlots * sizeof(Entry));
        cUsed = 0;
        cbText = 0;
        return true;
    }
    // The word's entry, made (*pfNew) when it is not there yet; null when memory runs out.
    Entry* PentryOf(const char* pch, int cch, uint32_t hashKey, bool* pfNew)
    {
        *pfNew = false;
        // Linear probing, wrapping at the end. The loop ends because at least half of the slots
        // stay empty. The cheap hash and length tests come before the byte compare.
        for (uint32_t i = Slot(hashKey);; i = (i + 1) & (cSlots - 1)) {
            Entry& e = rgEntry[i];
            if (e.cch == 0)
                break;
            if (e.hashKey == hashKey && e.cch == cch && memcmp(pchText + e.ibText, pch, (size_t)cch) == 0)
                return &e;
        }
        // Keeps the table at most half full: with 4096 slots, the 2049th word doubles it to 8192.
        // Growing moves the entries, so a pointer returned earlier is good only until the next
        // call that adds a word.
        if ((cUsed + 1) * 2 > cSlots && !FGrowTo(cSlots * 2))
            return nullptr;
        if (cbText + (uint32_t)cch > cbTextMax) {
            // Doubling keeps the copying rare; the second figure serves the first word, when the
            // size is still 0, and leaves 4096 bytes to spare.
            uint32_t cbNew = std::max(cbTextMax * 2, cbText + (uint32_t)cch + 4096);
            char* pchNew = (char*)PvReallocCb(pchText, cbNew);
            if (!pchNew)
                return nullptr;
            pchText = pchNew;
            cbTextMax = cbNew;
        }
        // The free slot found by the search above may belong to the old table, so the probe starts
        // again with the current slot count.
        uint32_t i = Slot(hashKey);
        while (rgEntry[i].cch != 0)
            i = (i + 1) & (cSlots - 1);
        memcpy(pchText + cbText, pch, (size_t)cch);
        // The word's hash and keyword flag are only placeholders here; the caller fills them in
        // when *pfNew is true.
        rgEntry[i] = {hashKey, cbText, wordHashNone, (uint8_t)cch, false, false};
        cbText += (uint32_t)cch;
        ++cUsed;
        *pfNew = true;
        return &rgEntry[i];
    }

private:
    Entry* rgEntry = nullptr;
    uint32_t cSlots = 0, cUsed = 0;
    char* pchText = nullptr;
    uint32_t cbText = 0, cbTextMax = 0;

    // Mixes higher bits into the low ones the mask keeps. The mask works as a modulus only while
    // cSlots is a power of two.
    uint32_t Slot(uint32_t hashKey) const { return (hashKey ^ (hashKey >> 15)) & (cSlots - 1); }
    bool FGrowTo(uint32_t cSlotsNew)
    {
        // Probing relies on the new slots starting with cch 0. On failure the old table is still
        // whole, as nothing has been replaced yet.
        auto* rgNew = (Entry*)PvAllocCb(cSlotsNew * (uint32_t)sizeof(Entry), true);
        if (!rgNew)
            return false;
        Entry* rgOld = rgEntry;
        uint32_t cOld = cSlots;
        rgEntry = rgNew;
        cSlots = cSlotsNew;
        for (uint32_t k = 0; k < cOld; ++k)
            if (rgOld[k].cch != 0) {
                // Each entry must be placed anew because its slot depends on the slot count. Its
                // text stays where it is, and no compare is needed since the entries are already
                // distinct.
                uint32_t i = Slot(rgOld[k].hashKey);
                while (rgEntry[i].cch != 0)
                    i = (i + 1) & (cSlots - 1);
                rgEntry[i] = rgOld[k];
            }
        FreePv(rgOld);
        return true;
    }
};

bool FKeywordOf(Lang* plang, const char* pchStart, const char* pchEnd, uint32_t hash)
{
    if (!plang)
        return false;
    // The keyword test wants a terminated string, while the word lies in the middle of a line.
    char sz[cchWordMax + 1];
    int cch = (int)(pchEnd - pchStart);
    if (cch > cchWordMax)
        return false;
    memcpy(sz, pchStart, (size_t)cch);
    sz[cch] = 0;
    return IsLangKeywordCached(plang, hash, sz);
}

}  // namespace

uint32_t WordHash(const char* pchStart, const char* pchEnd, uint32_t modulus)
{
    int cch = (int)(pchEnd - pchStart);
    // The length is tested before the first byte is read, so an empty range is never dereferenced.
    // A modulus of 0 would divide by zero below.
    if (cch < cchWordMin || cch > cchWordMax || !FWordStart((uint8_t)*pchStart) || modulus == 0)
        return wordHashNone;
    uint16_t h1 = 0, h2 = 5381;
    for (const char* p = pchStart; p < pchEnd; ++p) {
        if (!FWordChar((uint8_t)*p))
            return wordHashNone;
        // Setting bit 0x20 folds letters and leaves digits, "$" and "~" alone; "_" becomes 0x7F,
        // which no other allowed character yields.
        uint16_t c = (uint16_t)((uint8_t)*p | 0x20);
        h1 = (uint16_t)(h1 * 63 + c);
        h2 = (uint16_t)(h2 * 33 + c);
    }
    // Two independent 16-bit hashes share the result. "Ab" gives 6209 and 30504; modulo 7993 these
    // are 6209 in the low half and 6525 in the high half. With the default modulus a half is at
    // most 7992, so no word hashes to wordHashNone.
    return (h1 % modulus) | ((uint32_t)(h2 % modulus) << 16);
}

void SetWordHashBits(uint8_t* rgbRecord, uint32_t hash)
{
    if (hash == wordHashNone)
        return;
    // The modulus is applied again so that a hash made with a larger one stays inside the set; the
    // last bit, 7992, is bit 0 of byte 999. For "Ab", 6209 is bit 1 of byte 776 in set A and 6525
    // is bit 5 of byte 815 in set B.
    uint32_t lo = (hash & 0xFFFF) % cWordHashModulus, hi = (hash >> 16) % cWordHashModulus;
    rgbRecord[ibWordSetA + lo / 8] |= (uint8_t)(1u << (lo % 8));
    rgbRecord[ibWordSetB + hi / 8] |= (uint8_t)(1u << (hi % 8));
}

bool FWordBitsSet(const uint8_t* rgbRecord, uint32_t hash)
{
    // Without a hash there is nothing to rule out, so the answer must be the one that keeps the
    // file in the search.
    if (hash == wordHashNone)
        return true;
    uint32_t lo = (hash & 0xFFFF) % cWordHashModulus, hi = (hash >> 16) % cWordHashModulus;
    return (rgbRecord[ibWordSetA + lo / 8] & (1u << (lo % 8))) && (rgbRecord[ibWordSetB + hi / 8] & (1u << (hi % 8)));
}

void SetWordBits(uint8_t* rgbRecord, const Stl* stl)
{
    if (!stl)
        return;
    for (int i = 0; i < stl->count; ++i) {
        const Stle* pstle = PstleAt(stl, i);
        const char* pch = reinterpret_cast<const char*>(pstle->st + 1);
        // st[0] is the string's length and its text follows. A string that is no identifier hashes
        // to wordHashNone and sets nothing.
        SetWordHashBits(rgbRecord, WordHash(pch, pch + pstle->st[0]));
    }
}

uint32_t PatternWordHash(const REX* prex, const SearchOptions* popt)
{
    // The record knows whole words only, so part of a word would be missed. A search for
    // non-matching text wants the very files that lack the word, so it cannot use the record
    // either.
    if (!prex || !FProjOpen(iprojCurrent) || !popt->FindWholeWords || popt->FindNonMatch)
        return wordHashNone;
    if (prex->rexType > rexOwnMulti || !FRexIsLiteral(prex))
        return wordHashNone;
    char sz[256];
    GetRexLiteral(prex, sz, sizeof sz);
    // One token is enough: for "foo bar", a file without "foo" cannot match. A literal beginning
    // with some other character gets wordHashNone from WordHash, which turns the prefilter off.
    const char* pchEnd = PchSkipToken(sz);
    if (pchEnd <= sz)
        return wordHashNone;
    return WordHash(sz, pchEnd);
}

bool IsLangKeywordCached(Lang* plang, uint32_t hash, const char* szWord)
{
    if (!plang || !szWord || hash == wordHashNone)
        return false;
    // The text is compared as well as the hash, because different words can share one; "If" and
    // "if" always do. The language is known only by its address.
    if (plang == plangCached && hash == hashCached && strcmp(szWord, szCached) == 0)
        return fCachedAnswer;
    plangCached = plang;
    hashCached = hash;
    snprintf(szCached, sizeof szCached, "%s", szWord);
    // The language's bit filter turns most other words away cheaply. It can say yes wrongly, so
    // the exact lookup has the last word.
    fCachedAnswer = plang->FLangWordFilter(hash) && plang->FIsReservedWord(szWord);
    return fCachedAnswer;
}

// Needed whenever a language's keywords change or its object goes away, since an equal address,
// hash and word would otherwise bring back the old answer.
void ResetKeywordCache()
{
    plangCached = nullptr;
    hashCached = wordHashNone;
    szCached[0] = 0;
    fCachedAnswer = false;
}

bool BuildFileWordIndex(int32_t iproj, Doc* pdoc, bool fInterruptible)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    // This call comes before the project's index handles are read further down.
    if (!pproj || !pdoc || pdoc->rnFile < 0 || !HfdbOpenSearchIndex(iproj))
        return false;
    FileRec rec;
    if (!FReadFileRec(iproj, pdoc->rnFile, &rec))
        return false;
    Lang* plang = PlangOfDoc(pdoc);
    // The first two are cleared here, the code set in whichever branch fills it below. Nothing is
    // stored until all three are complete, so an early return leaves the old records as they were.
    static uint8_t rgbAll[cbWordRecord], rgbFrag[cbWordRecord], rgbCode[cbWordRecord];
    memset(rgbAll, 0, sizeof rgbAll);
    memset(rgbFrag, 0, sizeof rgbFrag);
    uint32_t cWords = 0, cCode = 0;
    static WordTable table;
    if (!table.FReset())
        return false;
    bool fOutOfMemory = false;
    // A file repeats its words: each distinct one is hashed, checked and split once.
    auto lookup = [&](const char* pchStart, const char* pchEnd, uint32_t hashKey) -> WordTable::Entry* {
        bool fNew;
        WordTable::Entry* pe = table.PentryOf(pchStart, (int)(pchEnd - pchStart), hashKey, &fNew);
        if (!pe) {
            fOutOfMemory = true;
            return nullptr;
        }
        if (!fNew)
            return pe;
        pe->hash = WordHash(pchStart, pchEnd);
        // A word without a hash is flagged like a keyword, so that it is neither recorded nor
        // counted.
        pe->fKeyword = pe->hash == wordHashNone || FKeywordOf(plang, pchStart, pchEnd, pe->hash);
        if (pe->fKeyword)
            return pe;
        SetWordHashBits(rgbAll, pe->hash);
        char sz[cchWordMax + 1];
        memcpy(sz, pchStart, (size_t)(pchEnd - pchStart));
        sz[pchEnd - pchStart] = 0;
        static SyllableSet set;
        SplitIntoSyllables(sz, &set);
        for (int i = 0; i < set.count; ++i) {
            const Syllable& syl = set.rgSyl[i];
            // Shorter fragments are left out. One that begins with a digit gets wordHashNone and
            // sets no bits.
            if (syl.pchEnd - syl.pchStart >= cchFragmentMin)
                SetWordHashBits(rgbFrag, WordHash(syl.pchStart, syl.pchEnd));
        }
        return pe;
    };
    static Sln sln;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        // Input is polled every 50 lines, and not before the first, so that each call makes some
        // progress.
        if (fInterruptible && ln > 0 && ln % clnInterruptWords == 0 && FCheckInterrupt())
            return false;
        DocFetchLine(pdoc, ln, &sln);
        ForEachWord(sln.rgch, sln.cch, [&](const char* pchStart, const char* pchEnd, uint32_t hashKey) {
            WordTable::Entry* pe = lookup(pchStart, pchEnd, hashKey);
            // Counts each occurrence, not each distinct word.
            if (pe && !pe->fKeyword)
                ++cWords;
        });
        if (fOutOfMemory)
            return false;
    }
    if (AdvancedOptionValue(advNoCodeSearchIndex)) {
        // The code set is then the set of all words. That holds at least the words of code, so it
        // could let a file through needlessly but not rule one out wrongly.
        memcpy(rgbCode, rgbAll, sizeof rgbCode);
        cCode = cWords;
    } else {
        // The words of code: the language's filter blanks comments and strings and passes over
        // inactive lines.
        memset(rgbCode, 0, sizeof rgbCode);
        FilteredReader rd;
        InitFilteredReader(&rd);
        // With no language, or when the filtered read cannot begin, the loop below takes the
        // document's plain lines and counts all their words as code.
        bool fReader = plang && BeginFilteredRead(pdoc, 0, true, false, true, true, false, fInterruptible, ' ', &rd);
        int32_t lnNext = 0;
        // c counts the lines read, not line numbers: the reader passes over lines, and testing ln
        // could miss the multiples of 16.
        for (int32_t c = 1;; ++c) {
            int32_t ln;
            if (fReader) {
                if (!ReadFilteredLine(&rd, &ln, &sln))
                    break;
            } else {
                if (lnNext >= pdoc->cln)
                    break;
                DocFetchLine(pdoc, ln = lnNext++, &sln);
            }
            if (fInterruptible && c % clnInterruptCode == 0 && FCheckInterrupt())
                return false;
            ForEachWord(sln.rgch, sln.cch, [&](const char* pchStart, const char* pchEnd, uint32_t hashKey) {
                WordTable::Entry* pe = lookup(pchStart, pchEnd, hashKey);
                if (!pe || pe->fKeyword)
                    return;
                ++cCode;
                // The first pass has already entered the word, so being new in the table cannot
                // tell whether its code bits are set; this flag does.
                if (!pe->fInCode) {
                    SetWordHashBits(rgbCode, pe->hash);
                    pe->fInCode = true;
                }
            });
            if (fOutOfMemory)
                return false;
        }
        if (fInterruptible && FCheckInterrupt())
            return false;   // the reader gave up on input: the code words are not whole
    }
    // Each record names its file; a missing or lost record is added anew.
    uint8_t* rgrgb[3] = {rgbAll, rgbFrag, rgbCode};
    // The fragment record carries the count of words, not of fragments.
    const uint32_t rgc[3] = {cWords, cWords, cCode};
    int32_t* rgrn[3] = {&rec.rnSearchR, &rec.rnSearchF, &rec.rnSearchC};
    Hfdb rgh[3] = {pproj->hfdbXr, pproj->hfdbXf, pproj->hfdbXc};
    bool fRecChanged = false;
    for (int i = 0; i < 3; ++i) {
        // FileMayContain compares this number with the file it asks about, and so notices a record
        // that belongs to another.
        PutU32(rgrgb[i] + ibWordRecFile, (uint32_t)pdoc->rnFile);
        PutU32(rgrgb[i] + ibWordRecCount, rgc[i]);
        // An existing record is overwritten in place. Only when there is none, or the write fails,
        // is a new one added and its number noted in the file's own record.
        if (*rgrn[i] >= 0 && FPutRec(rgh[i], *rgrn[i], rgrgb[i]))
            continue;
        int32_t rn = RnAddRec(rgh[i], rgrgb[i]);
        if (rn < 0)
            return false;
        *rgrn[i] = rn;
        fRecChanged = true;
    }
    // The file's record changes only when a signature got a new number; otherwise its links still
    // hold.
    if (fRecChanged && !FWriteFileRec(iproj, pdoc->rnFile, &rec))
        return false;
    ProjSetDirtyQuiet(iproj, true);
    return true;
}

bool FileMayContain(const SearchRun* prun, int32_t iproj, uint32_t wEntry, const char* szPath)
{
    bool fKeywords = prun->opt.SearchMethod == smKeyword;
    if (wEntry & grfFileSignatureUntrusted)
        return true;
    // Nothing to test: a keyword search needs its terms and the fSearchOneWord flag, any other
    // search a hashed word.
    if (fKeywords ? !prun->pterms || !(prun->grf & fSearchOneWord) : prun->wordHash == wordHashNone)
        return true;
    // An open document with unsaved edits may hold words that its stored record lacks.
    if (Doc* pdoc = PdocFromPath(szPath))
        if (pdoc->flags & fDocDirty)
            return true;
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !HfdbOpenSearchIndex(iproj))
        return true;
    int32_t rnFile = (int32_t)(wEntry & rnFileMask);
    FileRec rec;
    if (!FReadFileRec(iproj, rnFile, &rec))
        return true;
    const SearchOptions& opt = prun->opt;
    // A record that cannot be trusted is no signature: the file is searched, the read error said.
    auto fRead = [&](Hfdb hRec, int32_t rnRec, uint8_t* rgbRec) {
        if (FGetLiveRec(hRec, rnRec, rgbRec) && U32At(rgbRec + ibWordRecFile) == (uint32_t)rnFile)
            return true;
        LogMsg("File read error: word index record %d of %s", rnRec, szPath);
        ErcClear();
        return false;
    };
    if (fKeywords) {
        static uint8_t rgbAll[cbWordRecord], rgbFrag[cbWordRecord];
        if (!pproj->hfdbXr || rec.rnSearchR < 0 || !fRead(pproj->hfdbXr, rec.rnSearchR, rgbAll))
            return true;
        // The fragment record is read only when fragments are wanted, but then it is required:
        // without it the file is searched.
        if (opt.FindFragments &&
            (!pproj->hfdbXf || rec.rnSearchF < 0 || !fRead(pproj->hfdbXf, rec.rnSearchF, rgbFrag)))
            return true;
        return TermsMayMatch(prun, rgbAll, opt.FindFragments ? rgbFrag : nullptr, szPath);
    }
    Hfdb h;
    int32_t rn;
    // The code record lacks words found only in comments, strings or inactive lines, so it serves
    // only a search that skips all three. Otherwise the all-words record is used, which rules out
    // fewer files but misses none of those words.
    if (opt.SkipComments && opt.SkipDeadCode && opt.SkipStrings && rec.rnSearchC >= 0 && pproj->hfdbXc &&
        !AdvancedOptionValue(advNoCodeSearchIndex)) {
        h = pproj->hfdbXc;
        rn = rec.rnSearchC;
    } else {
        h = pproj->hfdbXr;
        rn = rec.rnSearchR;
    }
    if (!h || rn < 0)
        return true;
    static uint8_t rgb[cbWordRecord];
    if (!fRead(h, rn, rgb))
        return true;
    if (FWordBitsSet(rgb, prun->wordHash))
        return true;
    // Keywords are never recorded: a search for one must look.
    char sz[256];
    // Takes the same first token that PatternWordHash hashes and ends it in place, in the local
    // buffer, so that the text and the hash name the same word.
    GetRexLiteral(prun->prex, sz, sizeof sz);
    const char* pchEnd = PchSkipToken(sz);
    *const_cast<char*>(pchEnd) = 0;
    return IsLangKeywordCached(PlangOfIlang(LangIdOfFile(szPath)), prun->wordHash, sz);
}

bool TermsMayMatch(const SearchRun* prun, const uint8_t* rgbAll, const uint8_t* rgbFrag, const char* szPath)
{
    // The run is const but its terms are not: the answers are written into them for the evaluation
    // at the end. Values left from the previous file are overwritten before that, so runs sharing
    // the terms must not interleave.
    KeyTerms* pterms = prun->pterms;
    if (!pterms || !rgbAll)
        return true;
    Lang* plang = PlangOfIlang(LangIdOfFile(szPath));
    for (KeyTerm& t : pterms->rg) {
        if (t.op != kopTerm)
            continue;
        // A term that cannot be hashed, such as a single letter, cannot be tested and counts as
        // present.
        if (t.hash == wordHashNone) {
            t.fValue = true;
            continue;
        }
        // Keywords are never recorded: one in the expression makes the file a candidate.
        if (IsLangKeywordCached(plang, t.hash, t.text.c_str()))
            return true;
        // A fragment term matches any fragment that begins with it, and the fragment record
        // holds whole fragments only: the record cannot rule such a term out.
        t.fValue = ((t.flags & fkeyFragment) && rgbFrag) || FWordBitsSet(rgbAll, t.hash);
    }
    return FEvalKeyTerms(pterms, true);
}
