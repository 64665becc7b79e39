// symrec_test.cpp: symbol records in per-file chains, the merge of a file's symbol list into them
// and both index pairs, the removal of a file's symbols, and walks over damaged chains.
#include "symlangs.h"
#include "projtest.h"
#include "symtree.h"
#include "docfixture.h"
#include "doc/docload.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "shell/dta.h"
#include "project/projdb.h"
#include "symbols/tag.h"
#include "symbols/tgl.h"
#include "symbols/tix.h"
#include "toolbox/filedb.h"
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr int ilangC = 1;

// The qualified names a tree stores: reference entries never, children of type and scope
// symbols only (locals stay out), down to depth 16.
void StoredNames(const Syms& syms, const std::string& qual, int depth, std::multiset<std::string>* pnames)
{
    for (const Sym& s : syms) {
        if (FTtInTtm(ttmRefEntries, s.tt))
            continue;
        std::string name = qual.empty() ? s.name : qual + "." + s.name;
        pnames->insert(name);
        if (depth < 16 && FTtInTtm(ttmTypeOrScope, s.tt))
            StoredNames(s.kids, name, depth + 1, pnames);
    }
}

class SymRecs : public ProjTest {
protected:
    void SetUp() override
    {
        ProjTest::SetUp();
        root = dir / "root";
        ::CreateDirectoryW(WszFromUtf8(root).c_str(), nullptr);
        OpenProject();
    }
    // A fresh project with both index pairs.
    void OpenProject()
    {
        proj = std::make_unique<TestProject>(dir.Path(), root);
        ASSERT_TRUE(proj->FOk());
        ProjRec* pproj = proj->P();
        pproj->settings.IndexMembers = 1;
        pproj->settings.IndexFragments = 0;
        pproj->ptixSym = TixCreate((std::string(pproj->szBasePath) + ".corp_xs").c_str());
        pproj->ptixAux = TixCreate((std::string(pproj->szBasePath) + ".corp_xa").c_str());
        ASSERT_TRUE(pproj->ptixSym && pproj->ptixAux);
    }
    void TearDown() override
    {
        docs.clear();
        CloseProject();
        ProjTest::TearDown();
    }
    void CloseProject()
    {
        if (proj && proj->P()) {
            TixClose(proj->P()->ptixSym);
            TixClose(proj->P()->ptixAux);
            proj->P()->ptixSym = proj->P()->ptixAux = nullptr;
        }
        proj.reset();
    }
    int32_t I() const { return proj->iproj; }
    ProjRec* P() const { return proj->P(); }
    Hfdb Recs() const { return P()->hfdbSym; }
    std::string SymPath() const { return std::string(P()->szBasePath) + ".corp_sym"; }

    // A document of file rn holding the tree as its parsed list.
    Doc* DocOf(int32_t rnFile, const Syms& syms, int ilang = ilangC)
    {
        docs.push_back(PdocFromLines({"text"}));
        Doc* pdoc = docs.back().get();
        pdoc->ilang = ilang;
        pdoc->iproj = I();
        pdoc->rnFile = rnFile;
        pdoc->stampLoaded.ftLastWrite = 0x01D0000000000000ull + rnFile;
        SetList(pdoc, syms);
        return pdoc;
    }
    bool fDups = false;   // lists keep same-named entries
    void SetList(Doc* pdoc, const Syms& syms)
    {
        Tgl* ptgl = TglNew(pdoc);
        int32_t ln = 0;
        AddSyms(ptgl, syms, &ln, fDups);
        SetDocSymbols(pdoc, ptgl, false);
        TglSetState(ptgl, tglParsed);
    }
    FileRec File(int32_t rnFile) const
    {
        FileRec rec;
        EXPECT_TRUE(FReadFileRec(I(), rnFile, &rec));
        return rec;
    }
    SymRec Rec(int32_t rn) const
    {
        SymRec rec;
        EXPECT_TRUE(FGetLiveRec(Recs(), rn, &rec)) << rn;
        return rec;
    }
    void Put(int32_t rn, SymRec rec) const { ASSERT_TRUE(FPutRec(Recs(), rn, &rec)); }
    std::string Qual(const SymRec& rec) const
    {
        SymRecSource src;
        SymRecSourceOfHfdb(Recs(), &src);
        Sad sad;
        EXPECT_TRUE(SadFromSymbolRecord(&rec, &src, &sad));
        return sad.szName;
    }
    std::vector<int32_t> Chain(int32_t rnFirst) const
    {
        std::vector<int32_t> rns;
        for (int32_t rn = rnFirst; rn != rnChainEnd && rns.size() < 1000; rn = Rec(rn).rnNext)
            rns.push_back(rn);
        return rns;
    }
    // The file's records as qualified names, their links checked on the way.
    void CollectTree(int32_t rnFile, int32_t rnFirst, int32_t rnParent, std::multiset<std::string>* pnames,
                     std::set<int32_t>* pseen) const
    {
        for (int32_t rn : Chain(rnFirst)) {
            SymRec rec = Rec(rn);
            EXPECT_TRUE(pseen->insert(rn).second) << "record " << rn << " in two chains";
            EXPECT_EQ(rec.rnParent, rnParent);
            EXPECT_EQ(rec.rnFile, rnFile);
            pnames->insert(Qual(rec));
            CollectTree(rnFile, rec.rnFirstChild, rn, pnames, pseen);
        }
    }
    std::multiset<std::string> Names(int32_t rnFile, std::set<int32_t>* pseen = nullptr) const
    {
        std::set<int32_t> seen;
        std::multiset<std::string> names;
        CollectTree(rnFile, File(rnFile).rnFirstSym, rnChainEnd, &names, pseen ? pseen : &seen);
        return names;
    }
    // Every entry of an index as "key=qualified name of its record".
    std::multiset<std::string> Keys(Tix* ptix) const
    {
        SymRecSource src;
        SymRecSourceOfHfdb(Recs(), &src);
        std::multiset<std::string> keys;
        TixCursor cur = {0, 0};
        Tira tira;
        while (FTixNextEntry(ptix, &cur, &tira)) {
            char szKey[256];
            TiraKeyText(&tira, &src, szKey);
            keys.insert(std::string(szKey) + "=" + Qual(Rec(RnOfTira(&tira))));
        }
        return keys;
    }
    // The files' chains hold every live record once, and both pairs hold exactly their entries:
    // the qualified name in ".corp_xs", the own name of a member in ".corp_xa".
    void ExpectConsistent(const std::vector<int32_t>& files) const
    {
        std::set<int32_t> seen;
        std::multiset<std::string> names, sym, aux;
        for (int32_t rnFile : files)
            for (const std::string& name : Names(rnFile, &seen))
                names.insert(name);
        EXPECT_EQ((int32_t)seen.size(), CRecOfHfdb(Recs())) << "records outside every chain";
        for (const std::string& name : names) {
            sym.insert(name + "=" + name);
            size_t ich = name.rfind('.');
            if (ich != std::string::npos)
                aux.insert(name.substr(ich + 1) + "=" + name);
        }
        EXPECT_EQ(Keys(P()->ptixSym), sym);
        std::multiset<std::string> keysAux = Keys(P()->ptixAux);
        if (!P()->settings.IndexFragments) {
            EXPECT_EQ(keysAux, aux);
            return;
        }
        // Fragment entries besides: each a piece of its record's qualified name.
        EXPECT_TRUE(std::includes(keysAux.begin(), keysAux.end(), aux.begin(), aux.end()));
        for (const std::string& key : keysAux) {
            std::string lower = key;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            size_t ich = lower.find('=');
            EXPECT_NE(lower.find(lower.substr(0, ich), ich + 1), std::string::npos) << key;
        }
    }
    std::string Pending() const
    {
        char sz[512];
        FGetErcText(sz, sizeof sz);
        return sz;
    }

    std::string root;
    std::unique_ptr<TestProject> proj;
    std::vector<DocPtr> docs;
};

const Syms symsShapes = {
    {"Widget", ttClass, {{"draw", ttMemberFunction, {}}, {"size", ttDataMember, {}}}},
    {"beta", ttFunction, {{"local", ttVariable, {}}}},
    {"gamma", ttVariable, {}},
};

}  // namespace

// A second merge of the same list finds every record in line: nothing is written, indexed or
// marked. Moving one symbol rewrites that record alone.
TEST_F(SymRecs, SameListTwiceWritesAndMarksNothing)
{
    int32_t rnFile = proj->Add(root + "\\a.c");
    Doc* pdoc = DocOf(rnFile, symsShapes);
    ASSERT_TRUE(FMergeDocSymbols(pdoc, false));
    std::multiset<std::string> want;
    StoredNames(symsShapes, "", 0, &want);
    EXPECT_EQ(Names(rnFile), want);
    ExpectConsistent({rnFile});
    EXPECT_EQ(File(rnFile).ftWrite, pdoc->stampLoaded.ftLastWrite);

    ASSERT_TRUE(FFlushProject(I()));
    ASSERT_TRUE(TixFlush(P()->ptixSym, false) && TixFlush(P()->ptixAux, false));
    int32_t cChange = P()->cChange;
    ASSERT_TRUE(FMergeDocSymbols(pdoc, false));
    EXPECT_FALSE(FHfdbDirty(Recs()));
    EXPECT_FALSE(FHfdbDirty(P()->hfdbProj));
    EXPECT_FALSE(P()->flags & fprojDirty);
    EXPECT_EQ(P()->cChange, cChange);
    EXPECT_FALSE(P()->ptixSym->grf & fTixModified);
    EXPECT_FALSE(P()->ptixAux->grf & fTixModified);

    std::vector<int32_t> chain = Chain(File(rnFile).rnFirstSym);
    std::map<int32_t, SymRec> recs;
    for (int32_t rn : chain)
        recs[rn] = Rec(rn);
    int i;
    ASSERT_TRUE(FTglFindName(pdoc->tgl, "gamma", 255, &i));
    PtgleAt(pdoc->tgl, i)->lnFirst += 5;
    ASSERT_TRUE(FMergeDocSymbols(pdoc, false));
    EXPECT_GT(P()->cChange, cChange);
    EXPECT_EQ(Chain(File(rnFile).rnFirstSym), chain);
    for (int32_t rn : chain) {
        SymRec rec = Rec(rn);
        bool fGamma = Qual(rec) == "gamma";
        EXPECT_EQ(rec.lnFirst, recs[rn].lnFirst + (fGamma ? 5 : 0)) << Qual(rec);
    }
}

// Renaming a class deletes its record with its members and their index entries; the new name
// enters at the head of the file's chain, the records of the other symbols stay where they were.
TEST_F(SymRecs, RenamedSymbolLosesItsRecordsAndGainsOneAtTheChainHead)
{
    int32_t rnFile = proj->Add(root + "\\a.c");
    Doc* pdoc = DocOf(rnFile, symsShapes);
    ASSERT_TRUE(FMergeDocSymbols(pdoc, false));
    std::map<std::string, int32_t> rnOf;
    for (int32_t rn : Chain(File(rnFile).rnFirstSym))
        rnOf[Qual(Rec(rn))] = rn;

    Syms renamed = symsShapes;
    renamed[0].name = "Gadget";
    SetList(pdoc, renamed);
    ASSERT_TRUE(FMergeDocSymbols(pdoc, false));
    std::vector<int32_t> chain = Chain(File(rnFile).rnFirstSym);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(Qual(Rec(chain[0])), "Gadget");
    std::multiset<std::string> want;
    StoredNames(renamed, "", 0, &want);
    EXPECT_EQ(Names(rnFile), want);
    for (int32_t rn : {chain[1], chain[2]})
        EXPECT_EQ(rn, rnOf[Qual(Rec(rn))]) << Qual(Rec(rn));
    ExpectConsistent({rnFile});
}

// Names keep at most 79 bytes, cut before a character that would not fit whole.
TEST_F(SymRecs, LongNamesAreStoredCutOnAWholeCharacter)
{
    const std::string e = "\xC3\xA9";
    const struct {
        std::string name, stored;
    } cases[] = {
        {std::string(100, 'n'), std::string(79, 'n')},
        {std::string(78, 'n') + e + e, std::string(78, 'n')},
        {std::string(77, 'n') + e + e, std::string(77, 'n') + e},
    };
    for (const auto& c : cases) {
        int32_t rnFile = proj->Add(root + "\\f" + std::to_string(c.name.size()) + ".c");
        ASSERT_TRUE(FMergeDocSymbols(DocOf(rnFile, {{c.name, ttFunction, {}}}), false));
        SymRec rec = Rec(File(rnFile).rnFirstSym);
        EXPECT_EQ(std::string(rec.rgchName, rec.cchName), c.stored);
    }
}

// Of 18 nested levels the 17th (depth 16) is the deepest stored, on the first merge and on the
// second, which leaves everything as it was.
TEST_F(SymRecs, SeventeenLevelsAreStored)
{
    Sym deepest = {"c17", ttClass, {}};
    for (int level = 16; level >= 0; --level)
        deepest = Sym{"c" + std::to_string(level), ttClass, {deepest}};
    int32_t rnFile = proj->Add(root + "\\deep.c");
    Doc* pdoc = DocOf(rnFile, {deepest});
    ASSERT_TRUE(FMergeDocSymbols(pdoc, false));
    std::multiset<std::string> names = Names(rnFile);
    ASSERT_EQ(names.size(), 17u);
    size_t cLevels = 0;
    for (const std::string& name : names)
        cLevels = std::max(cLevels, (size_t)std::count(name.begin(), name.end(), '.') + 1);
    EXPECT_EQ(cLevels, 17u);
    ExpectConsistent({rnFile});
    int32_t cChange = P()->cChange;
    ASSERT_TRUE(FMergeDocSymbols(pdoc, false));
    EXPECT_EQ(P()->cChange, cChange);
    EXPECT_EQ(Names(rnFile), names);
}

TEST_F(SymRecs, XmlFilesStoreNothing)
{
    int32_t rnFile = proj->Add(root + "\\a.xml");
    ASSERT_TRUE(FMergeDocSymbols(DocOf(rnFile, {{"root", ttElement, {{"item", ttElement, {}}}}}, ilangXml), false));
    EXPECT_EQ(File(rnFile).rnFirstSym, rnChainEnd);
    EXPECT_EQ(CRecOfHfdb(Recs()), 0);
}

// A document opened from a file that is in its project as last merged, with no parse cache,
// takes its list from the records: the symbols the parser found, as the merge stored them.
TEST_F(SymRecs, UncachedDocumentLoadsItsListFromTheRecords)
{
    std::string path = root + "\\shapes.c";
    ASSERT_TRUE(FWriteWholeFile(path, "struct point {\r\n  int x;\r\n  int y;\r\n};\r\n"
                                      "int area(int w, int h)\r\n{\r\n  int a = w * h;\r\n  return a;\r\n}\r\n"
                                      "static int count;\r\n"));
    ASSERT_GE(proj->Add(path), 0);
    ScopedDocType cFiles(ilangC, "*.c");
    // The stored tree of a list: (depth, name, type, first line), sorted.
    auto summary = [](const Tgl* ptgl) {
        std::vector<std::tuple<int, std::string, int, int>> rows;
        auto walk = [&](auto&& self, const Tgl* p, int depth) -> void {
            for (int i = 0; i < CTgle(p); ++i) {
                const Tgle* pe = PtgleAt(p, i);
                if (FTtInTtm(ttmRefEntries, pe->tt))
                    continue;
                rows.emplace_back(depth, std::string(pe->rgchName, pe->cchName), pe->tt, pe->lnFirst);
                if (FTglChild(pe->child) && FTtInTtm(ttmTypeOrScope, pe->tt))
                    self(self, pe->child, depth + 1);
            }
        };
        walk(walk, ptgl, 0);
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    Doc* pdoc = PdocOpen(path.c_str(), I(), false);
    ASSERT_TRUE(pdoc);
    ASSERT_GE(pdoc->rnFile, 0);
    ASSERT_EQ(pdoc->ilang, ilangC);
    EXPECT_FALSE(pdoc->tgl) << "the file was never merged: no list without a parse";
    ASSERT_TRUE(FUpdateDocSymbols(pdoc, false));
    auto parsed = summary(pdoc->tgl);
    ASSERT_GE(parsed.size(), 5u);   // point, x, y, area, count
    ASSERT_TRUE(FMergeDocSymbols(pdoc, false));
    DocFree(pdoc, false);

    pdoc = PdocOpen(path.c_str(), I(), false);
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(pdoc->tgl);
    EXPECT_EQ(pdoc->tgl->state, tglFromRecords);
    EXPECT_EQ(summary(pdoc->tgl), parsed);
    DocFree(pdoc, false);
}

// Saving a document synchronises it: its symbols are merged. Removing the file takes its
// records and their index entries with it, so the next file that takes its record number starts
// clean.
TEST_F(SymRecs, SyncMergesAndRemovingAFileTakesItsSymbols)
{
    int32_t rnA = proj->Add(root + "\\a.c");
    int32_t rnB = proj->Add(root + "\\b.c");
    Doc* pdocA = DocOf(rnA, symsShapes);
    ASSERT_EQ(DocSyncInProject(I(), pdocA), 1);
    ASSERT_TRUE(FMergeDocSymbols(DocOf(rnB, {{"other", ttFunction, {}}}), false));
    std::multiset<std::string> want;
    StoredNames(symsShapes, "", 0, &want);
    EXPECT_EQ(Names(rnA), want);

    ASSERT_TRUE(FRemoveFileRec(I(), rnA, false));
    ExpectConsistent({rnB});
    SymRecSource src;
    ASSERT_TRUE(FSymRecSourceOfProj(I(), &src));
    SymRec rec;
    for (int32_t rn = 0; rn < Recs()->cRecAlloc; ++rn) {
        if (src.pfnRead(src.ctx, rn, &rec)) {
            EXPECT_EQ(rec.rnFile, rnB) << "record " << rn << " read from the removed file";
        }
    }
}

// Random lists merged in turn into three files, with files removed and added again: after every
// step each file's chains hold exactly what its last list stores, and both pairs follow (with
// fragment entries in ".corp_xa").
TEST_F(SymRecs, RandomMergesKeepRecordsAndIndexesInLine)
{
    P()->settings.IndexFragments = 1;
    std::mt19937 rng(40);
    const char* rgName[] = {"alpha", "beta", "gamma", "delta", "x", "run"};
    const int rgtt[] = {ttClass, ttFunction, ttVariable, ttNamespace, ttMemberFunction, ttBaseClassRef};
    auto randomSyms = [&](auto&& self, int depth) -> Syms {
        Syms syms;
        std::set<std::string> used;
        int c = (int)(rng() % (depth ? 4 : 6));
        for (int i = 0; i < c; ++i) {
            std::string name = rgName[rng() % std::size(rgName)];
            if (!used.insert(name).second)
                continue;
            Sym s{name, rgtt[rng() % std::size(rgtt)], {}};
            if (depth < 3 && rng() % 2)
                s.kids = self(self, depth + 1);
            syms.push_back(s);
        }
        return syms;
    };
    std::vector<int32_t> files;
    std::vector<Doc*> pdocs;
    for (int i = 0; i < 3; ++i) {
        files.push_back(proj->Add(root + "\\r" + std::to_string(i) + ".c"));
        pdocs.push_back(DocOf(files[i], {}));
    }
    std::vector<Syms> last(files.size());
    for (int step = 0; step < 120; ++step) {
        size_t iFile = rng() % files.size();
        if (rng() % 8 == 0) {
            ASSERT_TRUE(FRemoveFileRec(I(), files[iFile], false));
            files[iFile] = proj->Add(root + "\\r" + std::to_string(iFile) + ".c");
            pdocs[iFile]->iproj = I();   // the removal unbound it
            pdocs[iFile]->rnFile = files[iFile];
            last[iFile].clear();
        } else {
            last[iFile] = randomSyms(randomSyms, 0);
            SetList(pdocs[iFile], last[iFile]);
            ASSERT_TRUE(FMergeDocSymbols(pdocs[iFile], false)) << "step " << step << ": " << Pending();
        }
        for (size_t i = 0; i < files.size(); ++i) {
            std::multiset<std::string> want;
            StoredNames(last[i], "", 0, &want);
            ASSERT_EQ(Names(files[i]), want) << "step " << step << " file " << i;
        }
        ExpectConsistent(files);
        if (HasFailure())
            break;
    }
}

// Damaged links end every walk, merge or removal, without a hang: "File is corrupted: %s." is
// pending and the project is damaged, its symbol records left marked unclean for the next open.
enum Damage { nextLoop, childNamesParent };
struct DamageCase {
    Damage damage;
    bool fRemove;
};
class SymRecDamage : public SymRecs, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(SymRecDamage, LoopsEndTheWalksAndMarkTheProjectDamaged)
{
    int32_t rnFile = proj->Add(root + "\\a.c");
    Doc* pdoc = DocOf(rnFile, symsShapes);
    ASSERT_TRUE(FMergeDocSymbols(pdoc, false));
    std::vector<int32_t> chain = Chain(File(rnFile).rnFirstSym);
    ASSERT_FALSE(chain.empty());
    if (GetParam().damage == nextLoop) {
        SymRec rec = Rec(chain.back());
        rec.rnNext = chain.front();
        Put(chain.back(), rec);
    } else {
        int32_t rnWidget = -1;
        for (int32_t rn : chain)
            if (Qual(Rec(rn)) == "Widget")
                rnWidget = rn;
        ASSERT_GE(rnWidget, 0);
        std::vector<int32_t> children = Chain(Rec(rnWidget).rnFirstChild);
        ASSERT_FALSE(children.empty());
        int32_t rnChild = children.back();
        SymRec rec = Rec(rnChild);
        rec.rnNext = rnWidget;
        Put(rnChild, rec);
    }
    ErcClear();
    if (GetParam().fRemove) {
        EXPECT_FALSE(FRemoveFileSymbols(I(), rnFile, false));
        EXPECT_EQ(Pending(), "File is corrupted: " + SymPath() + ".");
    } else {
        Syms changed = symsShapes;
        changed[0].kids.pop_back();
        SetList(pdoc, changed);
        EXPECT_FALSE(FMergeDocSymbols(pdoc, false));
        EXPECT_EQ(Pending(), "File is corrupted: " + SymPath() + ".");
        // The damaged link was cut: the next merge has a sound chain to work on.
        EXPECT_TRUE(FMergeDocSymbols(pdoc, false));
    }
    EXPECT_TRUE(P()->fDamaged);
    std::string path = SymPath();
    ASSERT_TRUE(FFlushProject(I()));
    docs.clear();
    CloseProject();
    Hfdb hfdb = HfdbOpen(path.c_str(), magicSymbolRecs, false, sizeof(SymRec), true);
    ASSERT_TRUE(hfdb);
    EXPECT_TRUE(FHfdbDirty(hfdb));
    CloseHfdb(hfdb);
}

INSTANTIATE_TEST_SUITE_P(Walks, SymRecDamage,
                         ::testing::Values(DamageCase{nextLoop, false}, DamageCase{nextLoop, true},
                                           DamageCase{childNamesParent, false}, DamageCase{childNamesParent, true}),
                         [](const ::testing::TestParamInfo<DamageCase>& tpi) {
                             return std::string(tpi.param.damage == nextLoop ? "NextLoop" : "ChildNamesParent") +
                                    (tpi.param.fRemove ? "Remove" : "Merge");
                         });

// A chain that runs into another file's records ends there: the merge cuts it, keeps the other
// file's records, and zeroes both files' write times so that both are parsed and merged again.
TEST_F(SymRecs, RecordOfAnotherFileEndsTheChain)
{
    int32_t rnA = proj->Add(root + "\\a.c");
    int32_t rnB = proj->Add(root + "\\b.c");
    Doc* pdocA = DocOf(rnA, symsShapes);
    ASSERT_TRUE(FMergeDocSymbols(pdocA, false));
    ASSERT_TRUE(FMergeDocSymbols(DocOf(rnB, {{"other", ttClass, {{"m", ttMemberFunction, {}}}}}), false));
    std::multiset<std::string> namesB = Names(rnB);
    ASSERT_NE(File(rnA).ftWrite, 0u);
    ASSERT_NE(File(rnB).ftWrite, 0u);
    std::vector<int32_t> chain = Chain(File(rnA).rnFirstSym);
    SymRec rec = Rec(chain.back());
    rec.rnNext = File(rnB).rnFirstSym;
    Put(chain.back(), rec);

    ASSERT_TRUE(FMergeDocSymbols(pdocA, false));
    EXPECT_EQ(File(rnA).ftWrite, 0u);
    EXPECT_EQ(File(rnB).ftWrite, 0u);
    EXPECT_EQ(Names(rnB), namesB);
    std::multiset<std::string> want;
    StoredNames(symsShapes, "", 0, &want);
    EXPECT_EQ(Names(rnA), want);
    ExpectConsistent({rnA, rnB});
}

// Mutated links, files and name lengths: every merge and removal ends, either done or with the
// damage reported, and never reads past the file.
TEST_F(SymRecs, MutatedRecordsEndEveryWalk)
{
    std::mt19937 rng(7);
    const Syms symsOther = {{"other", ttClass, {{"m", ttMemberFunction, {}}, {"n", ttDataMember, {}}}}};
    for (int round = 0; round < 80 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        docs.clear();
        CloseProject();
        OpenProject();
        int32_t rnA = proj->Add(root + "\\a.c");
        int32_t rnB = proj->Add(root + "\\b.c");
        Doc* pdocA = DocOf(rnA, symsShapes);
        Doc* pdocB = DocOf(rnB, symsOther);
        ASSERT_TRUE(FMergeDocSymbols(pdocA, false) && FMergeDocSymbols(pdocB, false));
        int32_t cAlloc = Recs()->cRecAlloc;
        int32_t rn = (int32_t)(rng() % cAlloc);
        SymRec rec = Rec(rn);
        const int32_t rgVal[] = {rnChainEnd, -1, rn, (int32_t)(rng() % cAlloc), cAlloc + 5, (int32_t)rng()};
        int32_t val = rgVal[rng() % std::size(rgVal)];
        switch (rng() % 5) {
        case 0: rec.rnNext = val; break;
        case 1: rec.rnParent = val; break;
        case 2: rec.rnFirstChild = val; break;
        case 3: rec.rnFile = val; break;
        default: rec.cchName = (uint8_t)val; break;
        }
        Put(rn, rec);
        ErcClear();
        Syms changed = symsShapes;
        changed[0].kids.pop_back();
        bool fOk;
        switch (rng() % 4) {
        case 0: SetList(pdocA, changed); fOk = FMergeDocSymbols(pdocA, false); break;
        case 1: SetList(pdocB, {}); fOk = FMergeDocSymbols(pdocB, false); break;
        case 2: fOk = FRemoveFileSymbols(I(), rnA, false); break;
        default: fOk = FRemoveFileRec(I(), rnB, false); break;
        }
        if (!fOk) {
            EXPECT_TRUE(FErcPending());
        }
        // Whatever the first walk left, the next ones end too.
        FMergeDocSymbols(pdocA, false);
        FRemoveFileSymbols(I(), rnA, false);
    }
}

// An allocation failing anywhere in a merge leaves the records and both pairs so that the next
// merge brings them in line.
TEST_F(SymRecs, FailedAllocationsLeaveAMergeableState)
{
    int32_t rnFile = proj->Add(root + "\\a.c");
    Doc* pdoc = DocOf(rnFile, symsShapes);
    ASSERT_TRUE(FMergeDocSymbols(pdoc, false));
    Syms renamed = symsShapes;
    renamed[0].name = "Gadget";
    renamed[0].kids.push_back({"colour", ttDataMember, {}});
    for (int n = 0; n < 60 && !HasFailure(); ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        const Syms& syms = n % 2 ? symsShapes : renamed;
        SetList(pdoc, syms);
        SetHeapFailCountdown(n / 2, 1);
        FMergeDocSymbols(pdoc, false);
        SetHeapFailCountdown(0, 0);
        ErcClear();
        ASSERT_TRUE(FMergeDocSymbols(pdoc, false)) << Pending();
        std::multiset<std::string> want;
        StoredNames(syms, "", 0, &want);
        EXPECT_EQ(Names(rnFile), want);
        ExpectConsistent({rnFile});
    }
}

// Records that cannot be written: the merge fails with the project's write error, and what it
// left is brought in line by the next merge once writing works again.
TEST_F(SymRecs, WriteFailuresAreTheProjectsWriteError)
{
    int32_t rnFile = proj->Add(root + "\\a.c");
    Doc* pdoc = DocOf(rnFile, symsShapes);
    ASSERT_TRUE(FMergeDocSymbols(pdoc, false));
    Syms renamed = symsShapes;
    renamed[2].name = "delta";
    renamed[0].kids.pop_back();
    SetList(pdoc, renamed);
    Recs()->fReadOnly = true;
    EXPECT_FALSE(FMergeDocSymbols(pdoc, false));
    Recs()->fReadOnly = false;
    ASSERT_TRUE(P()->flags & fprojWriteError);
    EXPECT_STREQ(P()->szWriteError, "20: There were database writing errors.");
    ExpectConsistent({rnFile});
    ASSERT_TRUE(FMergeDocSymbols(pdoc, false));
    std::multiset<std::string> want;
    StoredNames(renamed, "", 0, &want);
    EXPECT_EQ(Names(rnFile), want);
    ExpectConsistent({rnFile});
}

// Same-name entries of one level: of different types, and more than one instance byte tells apart.
TEST_F(SymRecs, SameNamedEntriesMergeTwiceWithoutChange)
{
    const struct {
        const char* what;
        Syms syms;
    } cases[] = {
        {"types", {{"S", ttStructure, {}}, {"S", ttFunction, {}}, {"S", ttVariable, {}}}},
        {"instances", Syms(300, Sym{"f", ttFunction, {}})},
    };
    fDups = true;
    std::vector<int32_t> files;
    for (const auto& c : cases) {
        int32_t rnFile = proj->Add(root + "\\" + c.what + ".c");
        files.push_back(rnFile);
        Doc* pdoc = DocOf(rnFile, c.syms);
        ASSERT_TRUE(FMergeDocSymbols(pdoc, false)) << c.what;
        std::multiset<std::string> names = Names(rnFile);
        int32_t cChange = P()->cChange;
        ASSERT_TRUE(FMergeDocSymbols(pdoc, false)) << c.what;
        EXPECT_EQ(P()->cChange, cChange) << c.what;
        EXPECT_EQ(Names(rnFile), names) << c.what;
        ExpectConsistent(files);
    }
}
