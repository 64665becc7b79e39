// config3.cpp: the version 3 editor's configuration files and language blocks.
#include "shell/config3.h"
#include "doc/doclang.h"
#include "display/format.h"
#include "display/style.h"
#include "display/stymain.h"
#include "doc/doc.h"
#include "lang/cond.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "lang/langprop.h"
#include "shell/config.h"
#include "shell/cortheme.h"
#include "shell/keymap.h"
#include "commands/cmd.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/util.h"
#include <cstring>
#include <memory>

// Reads an old binary configuration file in two phases. ReadHeader and ReadBlocks gather the
// wanted parts into a Cf3Read, and Install applies them to the live style sheet, colour table and
// key map after every wanted block has been read, so a damaged file leaves the settings in force
// alone. Language blocks follow the same split: ReadVersion3LanguageBlock fills a struct,
// InstallVersion3Language hands its pieces to a language or to the global conditions, and
// FreeVersion3LanguageBlock releases whatever was not handed over.
const char ercCf3NotValid[] = "%s is not a valid configuration file.\nIt cannot be opened.";
const char ercCf3ReadError[] = "There was an error reading the configuration file: %s";

namespace {

// Set as soon as the magic number matches, so it also reports the version of a file that is
// refused further on.
VersionWord verLastCf3;

// The first 120 bytes are enough to learn the magic and the version; the version then decides
// whether the header is 272 or 480 bytes long.
constexpr int cbHeaderShort = 272, cbHeaderLong = 480, cbHeaderFirst = 120;
constexpr VersionWord verLongHeader = 0x03000002;   // 3.00.0002
constexpr VersionWord verSortedNames = 0x03000004;  // 3.00.0004
constexpr VersionWord verColorBlock = 0x0300001C;   // 3.00.0028
constexpr int cbColorBlock = 172, cbSymbolBlock = 212;
constexpr int cColorsInBlock = 13;   // colours 0-12, words 11-23

// Where a read failed: the damage the file shows ("not a valid configuration file") or a read
// that did not complete ("an error reading").
enum class Cf3Fail { None, NotValid, ReadError };

// Owns all that a read produces: the open file, the style sheet and the key list. The destructor
// releases them on each way out, so the readers can return a failure without cleaning up.
struct Cf3Read {
    Fn fn = fnNil;
    uint32_t cbFile = 0;
    uint8_t header[cbHeaderLong] = {};
    int cbHeader = 0;
    VersionWord ver = 0;
    bool fColors = false, fSymbolColors = false;
    COLORREF rgcr[cColorsInBlock] = {};
    COLORREF crSymbolText = 0, crSymbolBack = 0;
    StyleSheet* psheet = nullptr;
    bool fKeys = false;
    KeyMapList keys = {0, nullptr};

    ~Cf3Read()
    {
        FreeStyleSheet(psheet);
        KeyMapFree(&keys);
        if (fn != fnNil)
            CloseFn(fn);
    }
    // A word outside the part of the header read so far counts as 0. With a 272-byte header,
    // Word(284) is 0 and cannot equal 172, so the colour block is taken as absent.
    uint32_t Word(int off) const { return off + 4 <= cbHeader ? U32At(header, off) : 0; }
    // A block of cb bytes at off lies inside the file.
    bool FInFile(uint32_t off, uint32_t cb) const { return off <= cbFile && cb <= cbFile - off; }
    // Does no range check of its own; callers test FInFile first, so that a failure here means a
    // read error and not a bad offset.
    bool FReadAt(uint32_t off, void* pv, uint32_t cb)
    {
        SeekFn(fn, off);
        return FReadFn(fn, pv, cb) != 0;
    }
};

Cf3Fail ReadHeader(Cf3Read* pr)
{
    if (!pr->FInFile(0, cbHeaderFirst) || !pr->FReadAt(0, pr->header, cbHeaderFirst))
        return Cf3Fail::NotValid;
    // Word answers only within cbHeader, so it is set before the magic and version are looked at,
    // and raised again once the longer header is in.
    pr->cbHeader = cbHeaderFirst;
    if (pr->Word(0) != cf3Magic)
        return Cf3Fail::NotValid;
    pr->ver = pr->Word(4);
    verLastCf3 = pr->ver;
    int cb = pr->ver < verLongHeader ? cbHeaderShort : cbHeaderLong;
    if (!pr->FInFile(0, cb))
        return Cf3Fail::NotValid;
    // Reads again from offset 0, over the first 120 bytes, so that header holds one unbroken
    // record.
    if (!pr->FReadAt(0, pr->header, cb))
        return Cf3Fail::ReadError;
    pr->cbHeader = cb;
    return Cf3Fail::None;
}

Cf3Fail ReadBlocks(Cf3Read* pr, uint32_t mask)
{
    // The size word must match exactly and the version must be above 3.00.0028; otherwise the
    // block is passed over and the read still succeeds.
    if ((mask & cf3Colors) && pr->Word(284) == cbColorBlock && pr->ver > verColorBlock) {
        uint8_t rgb[cbColorBlock];
        if (!pr->FInFile(pr->Word(280), cbColorBlock))
            return Cf3Fail::NotValid;
        if (!pr->FReadAt(pr->Word(280), rgb, cbColorBlock))
            return Cf3Fail::ReadError;
        // Colour i is word 11 + i: colour 0 lies at byte 44 and colour 12 at byte 92. The mask
        // drops the top byte and keeps the three colour bytes.
        for (int i = 0; i < cColorsInBlock; ++i)
            pr->rgcr[i] = U32At(rgb, (11 + i) * 4) & 0xFFFFFF;
        pr->fColors = true;
    }
    if ((mask & cf3SymbolColors) && pr->Word(236) == cbSymbolBlock) {
        uint8_t rgb[cbSymbolBlock];
        if (!pr->FInFile(pr->Word(232), cbSymbolBlock))
            return Cf3Fail::NotValid;
        if (!pr->FReadAt(pr->Word(232), rgb, cbSymbolBlock))
            return Cf3Fail::ReadError;
        pr->crSymbolText = U32At(rgb, 40) & 0xFFFFFF;
        pr->crSymbolBack = U32At(rgb, 44) & 0xFFFFFF;
        pr->fSymbolColors = true;
    }
    if (mask & cf3Styles) {
        uint32_t off = pr->Word(264);
        // Unlike the other blocks, a style block that was asked for must be there: a zero in word
        // 268 refuses the whole file.
        if (!pr->Word(268) || !pr->FInFile(off, 44))
            return Cf3Fail::NotValid;
        SeekFn(pr->fn, off);
        pr->psheet = StyleSheetReadBinary(pr->fn, pr->ver);
        if (!pr->psheet)
            return Cf3Fail::ReadError;
        // Name lists from before 3.00.0004 are not relied on to be in order, so they are sorted
        // before Install imports from the sheet.
        if (pr->ver < verSortedNames) {
            SortStlByName(pr->psheet->stlNames);
            SetConfigDirty();
        }
    }
    if ((mask & cf3Keys) && pr->Word(148)) {
        uint32_t off = pr->Word(144);
        uint32_t count = 0;
        // The tests run in this order so that cbFile - off - 4 cannot wrap below zero. Each key
        // takes 8 bytes: in a file of 1000 bytes with the block at 900, at most (1000 - 900 - 4) /
        // 8 = 12 keys are accepted.
        if (!pr->FInFile(off, 4) || !pr->FReadAt(off, &count, 4) || count > (pr->cbFile - off - 4) / 8)
            return Cf3Fail::NotValid;
        // The count was read only to check it; the key map reader starts at the count again.
        SeekFn(pr->fn, off);
        // It fails only for a block that is cut short or damaged (or memory running out).
        if (!ReadVersion3KeyMap(&pr->keys, pr->fn))
            return Cf3Fail::NotValid;
        pr->fKeys = true;
    }
    return Cf3Fail::None;
}

// Keys the version 3 maps did not have, bound as this version's map binds them.
void BindNewKeys(KeyMapList* pmap)
{
    // A command name that gives index 0 is skipped, so an unknown command binds nothing.
    static const struct {
        const char* szCmd;
        const char* szKey;
    } rgbind[] = {{"Activate Project Symbol List", "(A)G"}, {"Activate Project Symbol List", "F7"},
                  {"Complete Symbol", "(C)8"}};
    for (const auto& b : rgbind)
        if (int icmd = IcmdFromName(b.szCmd))
            KeyMapBind(pmap, icmd, KeyCodeFromText(b.szKey));
}

void Install(Cf3Read* pr, uint32_t mask)
{
    // The default theme goes in first, as the base for what the file does not set. Applied later,
    // it would replace the imported styles and colours.
    if (mask & (cf3Styles | cf3Colors | cf3SymbolColors))
        ApplyTheme(szDefaultThemeName);
    if (pr->psheet) {
        StyleSheet* psheet = StyleSheetNew();
        // The import fills a new sheet and pr keeps the old one for its destructor to free. The
        // new sheet is freed here only when the import fails, since otherwise it has become the
        // current sheet.
        if (psheet && FImportEarlierStyleSheet(psheet, pr->psheet)) {
            SetCurStyleSheet(psheet, true);
            RepaintAllSourceWindows();
            SetConfigDirty();
        } else {
            FreeStyleSheet(psheet);
        }
    }
    if (pr->fColors) {
        // Starts from the table in force because the file supplies only the first 13 colours; the
        // remaining entries keep their present values.
        ColorTable ct = Colors();
        for (int i = 0; i < cColorsInBlock; ++i)
            ct.rgcr[i] = pr->rgcr[i];
        InstallColorTable(&ct, true);
        SetConfigDirty();
    }
    if (pr->fKeys) {
        // The file's keys are merged into the present map, not put in its place. BindNewKeys comes
        // after the merge so that its bindings are made on the merged map.
        KeyMapMerge(GlobalKeyMap(), &pr->keys);
        BindNewKeys(GlobalKeyMap());
        SetConfigDirty();
    }
}

}  // namespace

VersionWord Version3ConfigFormat() { return verLastCf3; }

int ReadVersion3Config(const char* szPath, uint32_t mask)
{
    auto pr = std::make_unique<Cf3Read>();
    pr->fn = OpenFn(szPath, false, true, false, false);
    // A file that does not open keeps this value and is reported as a read error, with its full
    // path; a damaged file is reported by its name alone.
    Cf3Fail fail = Cf3Fail::ReadError;
    if (pr->fn != fnNil) {
        pr->cbFile = CbOfFn(pr->fn);
        fail = ReadHeader(pr.get());
        if (fail == Cf3Fail::None)
            fail = ReadBlocks(pr.get(), mask);
    }
    if (fail != Cf3Fail::None) {
        ErcClear();
        if (fail == Cf3Fail::NotValid) {
            char szName[256];
            SplitPath(szPath, nullptr, szName);
            AlertWarning(ercCf3NotValid, szName);
        } else {
            AlertWarning(ercCf3ReadError, szPath);
        }
        return 0;
    }
    Install(pr.get(), mask);
    // Closes the file before the documents are told of the change; fnNil then keeps the destructor
    // from closing it a second time.
    CloseFn(pr->fn);
    pr->fn = fnNil;
    DocsSettingsChanged();
    return 1;
}

// ---- Language blocks ----

int ReadVersion3LanguageBlock(const uint8_t* pbHeader, Version3LanguageBlock* pblock, int fn)
{
    *pblock = Version3LanguageBlock{};
    pblock->ilang = (int32_t)U32At(pbHeader, 0);
    uint32_t offKeywords = U32At(pbHeader, 44), offConds = U32At(pbHeader, 48), offProps = U32At(pbHeader, 52);
    uint32_t cbFile = CbOfFn(fn);
    if (offKeywords) {
        // Nothing has been attached to the block yet, so this failure can return without freeing.
        // The later parts must release the earlier ones first.
        if (offKeywords >= cbFile)
            return 0;
        SeekFn(fn, offKeywords);
        if (!(pblock->stlKeywords = HstlReadFromFile(fn)))
            return 0;
    }
    if (offConds) {
        auto pcs = (CondSet*)PvAlloc(sizeof(CondSet));
        if (!pcs || offConds >= cbFile) {
            FreePv(pcs);
            FreeVersion3LanguageBlock(pblock);
            return 0;
        }
        // Must come before the set is attached to the block: a failed read frees the block, and
        // that runs ClearCondSet on this memory.
        ZeroCondSet(pcs);
        SeekFn(fn, offConds);
        pblock->pconds = pcs;
        if (!FReadCondSetFromFile(pcs, fn)) {
            FreeVersion3LanguageBlock(pblock);
            return 0;
        }
    }
    if (offProps) {
        OldLangRecord rec;
        // The first test keeps cbFile - offProps from wrapping; the second needs room for a whole
        // record.
        if (offProps >= cbFile || cbOldLangRecord > cbFile - offProps) {
            FreeVersion3LanguageBlock(pblock);
            return 0;
        }
        SeekFn(fn, offProps);
        if (!FReadOldLangRecord(&rec, fn)) {
            FreeVersion3LanguageBlock(pblock);
            return 0;
        }
        OldLangRecordToProps(&rec, &pblock->props);
        pblock->fProps = true;
    }
    return 1;
}

void InstallVersion3Language(Version3LanguageBlock* pblock)
{
    // The header's id is only the starting choice. When the properties carry a name, the language
    // found or created by that name replaces it, and the keywords below go there too.
    Lang* plang = PlangOfIlang(pblock->ilang);
    if (pblock->fProps && pblock->props.szName[0]) {
        plang = PlangFromName(pblock->props.szName);
        if (plang)
            plang->SetProperties(&pblock->props);
        else
            plang = PlangNewUser(&pblock->props);
        if (!plang) {
            FreeVersion3LanguageBlock(pblock);
            return;
        }
    }
    if (plang && pblock->stlKeywords) {
        plang->ReplaceKeywordTable(pblock->stlKeywords);   // takes the list, also when it fails
        pblock->stlKeywords = nullptr;
    }
    // Depends on the id in the header, not on the language chosen above. Clearing stl leaves the
    // free below only the emptied CondSet to release.
    if (pblock->pconds && pblock->ilang == 0) {
        SetGlobalConditions(pblock->pconds);   // takes the list
        pblock->pconds->stl = nullptr;
    }
    // Also drops what found no home, such as conditions of a block whose id is not 0.
    FreeVersion3LanguageBlock(pblock);
}

void FreeVersion3LanguageBlock(Version3LanguageBlock* pblock)
{
    // The pointers are nulled after freeing so that a block can go through here again without
    // freeing its lists twice.
    FreeLangProps(&pblock->props);
    pblock->fProps = false;
    FreeHstl(pblock->stlKeywords);
    pblock->stlKeywords = nullptr;
    if (pblock->pconds) {
        ClearCondSet(pblock->pconds);
        FreePv(pblock->pconds);
        pblock->pconds = nullptr;
    }
}
