// Documents as a caller breaks them: random files loaded and checked byte for byte, random edits
// with NUL bytes and over-long loaded lines against a model that knows each line's stored length,
// and edits under a failing allocation, a failing swap file and a small disk cache.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/undo.h"
#include "shell/config.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The bytes the runs hold, run by run (what a save by copying runs writes); false when a run
// cannot be read whole.
bool FRunBytes(Doc* pdoc, std::string* ps)
{
    ps->clear();
    for (int irun = 0; irun + 1 < CrunOfDoc(pdoc); ++irun) {
        DocRun* prun = PrunOfDoc(pdoc, irun);
        uint32_t cb = IbRunEnd(pdoc, irun) - prun->offset;
        std::string part(cb, '\0');
        uint32_t cbOut = 0;
        const void* pv = PvReadAtFn(FnOfRun(prun), prun->offset, part.data(), cb, &cbOut);
        if (!pv || cbOut != cb)
            return false;
        memcpy(part.data(), pv, cb);
        *ps += part;
    }
    return true;
}

// A random file: line texts with NUL and high bytes, UTF-8 sequences, lines near and past 4,092
// bytes, runs of LF bytes, in one line-end style (0: CR LF, 1: LF, 2: CR) with strays of others.
std::string RandomFile(std::mt19937& rng, int style)
{
    static const char* const rgszEnd[] = {"\r\n", "\n", "\r"};
    std::string s;
    int cLines = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < cLines; ++i) {
        switch (rng() % 9) {
        case 0: s += std::string(4090 + rng() % 5, 'w'); break;
        case 1: s += std::string(4000 + rng() % 300, 'v') + "\xE2\x82\xAC\xF0\x9F\x98\x80"; break;
        case 2: s += std::string(rng() % 9000, 'y'); break;
        case 3: s += std::string(1 + rng() % 3, '\0') + "nul"; break;
        case 4: s += std::string(rng() % 140000, '\n'); break;   // a line end only in LF files
        case 5: s += "\r"; break;
        case 6: s += "\xC3\xA9t\xC3\xA9 \xFF\xFE"; break;
        case 7: s += rng() % 4 ? "\x1A" : ""; break;   // the end-of-file mark, when its option is on
        default: s += "line " + std::to_string(rng() % 1000); break;
        }
        if (rng() % 5)
            s += rgszEnd[style];
    }
    return s;
}

TEST(DocStress, RandomFilesLoadWithEveryByteAndNoSaturatedLength)
{
    std::mt19937 rng(4711);
    TempDir dir;
    FileOpts().ShareFiles = 0;   // the file read in place: the runs are its own bytes
    for (int iter = 0; iter < 120; ++iter) {
        std::string data = RandomFile(rng, iter % 3);
        std::string path = dir.Make("f" + std::to_string(iter) + ".txt", data);
        bool fPartial = iter % 4 == 3;
        int64_t ibFrom = 0, ibTo = -1;
        if (fPartial && data.size() > 10) {
            ibFrom = static_cast<int64_t>(rng() % (data.size() / 2));
            ibTo = ibFrom + static_cast<int64_t>(rng() % (data.size() - ibFrom));
        }
        FileOpts().UseEofChar = iter % 5 == 1;
        Doc* pdoc = PdocOpenFile(path.c_str(), -1, false, false, false, ibFrom, ibTo, cpUtf8);
        ASSERT_NE(pdoc, nullptr) << iter;
        std::string want = ibTo < 0 ? data : data.substr(ibFrom, ibTo - ibFrom);
        if (FileOpts().UseEofChar && want.find('\x1A') != std::string::npos)
            want.resize(want.find('\x1A'));
        if (!(pdoc->flags & fDocFinalEol))
            want += "\r\n";   // the last line without a line end lives in the swap file with one
        std::string got;
        ASSERT_TRUE(FRunBytes(pdoc, &got)) << iter;
        int64_t cb = 0;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            ASSERT_LT(CbStoredLine(pdoc, ln), 65535) << iter << " line " << ln;
            ASSERT_GT(CbStoredLine(pdoc, ln), 0) << iter << " line " << ln;
            cb += CbStoredLine(pdoc, ln);
        }
        if (!want.empty() || pdoc->cln != 1) {
            EXPECT_EQ(cb, static_cast<int64_t>(want.size())) << iter;
            EXPECT_TRUE(got == want) << iter << ": " << got.size() << " bytes, want " << want.size();
        }
        // The runs end where the next begins in the same file, except at pieces and file changes.
        for (int irun = 0; irun + 2 < CrunOfDoc(pdoc); ++irun) {
            DocRun* prun = PrunOfDoc(pdoc, irun);
            DocRun* pnext = PrunOfDoc(pdoc, irun + 1);
            if (FnOfRun(prun) == FnOfRun(pnext)) {
                EXPECT_EQ(IbRunEnd(pdoc, irun), pnext->offset) << iter << " run " << irun;
            }
        }
        // Every fetched line is its stored bytes, at most 4,092 of them, without one line end.
        std::string joined;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            std::string line = LineOf(pdoc, ln);
            ASSERT_LE(line.size(), 4092u);
            joined += line;
        }
        // Moving every run to the swap file keeps the bytes.
        ASSERT_TRUE(FDocMoveRunsOfFile(pdoc, pdoc->fnBacking)) << iter;
        std::string moved;
        ASSERT_TRUE(FRunBytes(pdoc, &moved)) << iter;
        EXPECT_TRUE(moved == got) << iter;
        DocFree(pdoc, false);
    }
    FileOpts() = FileOptions();
    FFlushAllFns();
}

TEST(DocStress, DamagedUnicodeFilesLoadWhatTheyHold)
{
    TempDir dir;
    struct {
        const char* what;
        std::string data;
        int32_t cp;   // -1: detected
        const char* text;
    } cases[] = {
        {"big-endian mark alone", "\xFE\xFF", -1, "|"},
        {"big-endian, odd byte at the end", std::string("\xFE\xFF\0a\0b\0", 7), -1, "ab|"},
        {"big-endian, lone high surrogate at the end", std::string("\xFE\xFF\0a\xD8\x3D", 6), -1, nullptr},
        {"big-endian without its mark", std::string("\0x\0\r\0\n\0y", 8), cpUtf16BE, "x|y|"},
        {"little-endian mark alone", "\xFF\xFE", -1, "|"},
        {"little-endian, odd byte at the end", std::string("\xFF\xFE" "a\0b\0c", 7), -1, "ab|"},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", -1, "|"},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string path = dir.Make("u" + std::to_string(i++) + ".txt", c.data);
        Doc* pdoc = c.cp == -1 ? PdocOpen(path.c_str(), -1, false) : PdocOpenWithEncoding(path.c_str(), -1, false, c.cp);
        ASSERT_NE(pdoc, nullptr) << c.what;
        if (c.text) {
            EXPECT_EQ(TextOf(pdoc), c.text) << c.what;
        } else {
            EXPECT_EQ(LineOf(pdoc, 0).substr(0, 1), "a") << c.what;   // the rest is the converter's
        }
        std::string bytes;
        EXPECT_TRUE(FRunBytes(pdoc, &bytes)) << c.what;
        DocFree(pdoc, false);
    }
}

// One line of the model: its text as fetched and its stored length.
struct MLine {
    std::string text;
    int cb;
};
using Model = std::vector<MLine>;

MLine EditLine(const std::string& s) { return MLine{s, static_cast<int>(s.size()) + 2}; }

Model ModelOf(Doc* pdoc)
{
    Model m;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        m.push_back(MLine{LineOf(pdoc, ln), CbStoredLine(pdoc, ln)});
    return m;
}

void ExpectModel(Doc* pdoc, const Model& m, int step)
{
    ASSERT_EQ(pdoc->cln, static_cast<int32_t>(m.size())) << "step " << step;
    ASSERT_EQ(KeyOfRgl(pdoc->hrglBlocks, CrunOfDoc(pdoc) - 1), pdoc->cln) << "step " << step;
    ASSERT_GE(CLineSlots(pdoc), pdoc->cln) << "step " << step;
    int64_t cb = 0;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        ASSERT_TRUE(LineOf(pdoc, ln) == m[ln].text) << "step " << step << " line " << ln;
        ASSERT_EQ(CbStoredLine(pdoc, ln), m[ln].cb) << "step " << step << " line " << ln;
        cb += m[ln].cb;
    }
    std::string bytes;
    ASSERT_TRUE(FRunBytes(pdoc, &bytes)) << "step " << step;
    ASSERT_EQ(static_cast<int64_t>(bytes.size()), cb) << "step " << step;
}

std::string RandomText(std::mt19937& rng)
{
    static const char* const rgsz[] = {"", "x", "int a = 0;", "\xc3\xa9\xc3\xa8", "    indented", "tab\there"};
    std::string s = rgsz[rng() % 6];
    if (rng() % 3 == 0)
        s.insert(rng() % (s.size() + 1), std::string(1 + rng() % 2, '\0'));
    if (rng() % 8 == 0)
        s += std::string(rng() % 300, 'q');
    return s;
}

Sln SlnOf(const std::string& s)
{
    Sln sln;
    size_t cch = std::min<size_t>(s.size(), cchSlnMax);
    memcpy(sln.rgch, s.data(), cch);
    SetSlnCch(&sln, static_cast<int>(cch));
    return sln;
}

class DocStressEdits : public ::testing::Test {
protected:
    // Leaves no dirty pages for the tests after it.
    void TearDown() override
    {
        FFlushAllFns();
        SetFnSwap(fnSwapSaved);
        if (fnReadOnly != fnNil)
            CloseFn(fnReadOnly);
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        DocClearPendingLine();
        ClearEditError();
        ErcClear();
        FileOpts() = FileOptions();
    }
    // Runs the random edits of one document loaded from a file with NULs, long and over-long
    // lines; each step is checked against the model. With fBreakSwap, some steps run with a
    // swap file that refuses writes: those must fail and leave the document as it was.
    void RunRandomEdits(uint32_t seed, int steps, bool fBreakSwap);

    TempDir dir;
    Fn fnSwapSaved = FnSwap();
    Fn fnReadOnly = fnNil;
};

void DocStressEdits::RunRandomEdits(uint32_t seed, int steps, bool fBreakSwap)
{
    std::mt19937 rng(seed);
    std::string data = "alpha\r\n" + std::string(4092, 'w') + "\r\n" + std::string(5000, 'p') + "\r\n" +
                       std::string("n\0ul\r\n", 6) + "beta\r\n" + std::string(4091, 'z') + "\r\n" + "end";
    DocPtr pdoc(PdocOpen(dir.Make("edits" + std::to_string(seed) + ".txt", data).c_str(), -1, false));
    std::string dataCr = "a\rb\r" + std::string(70001, '\n') + "\rc\r";
    DocPtr pdocHuge(PdocOpen(dir.Make("huge" + std::to_string(seed) + ".txt", dataCr).c_str(), -1, false));
    ASSERT_TRUE(pdoc && pdocHuge);
    if (fBreakSwap && fnReadOnly == fnNil) {
        fnReadOnly = OpenFn(dir.Make("ro.txt", "ro\r\n").c_str(), false, true, false, true);
        ASSERT_NE(fnReadOnly, fnNil);
    }
    Model m = ModelOf(pdoc.get());
    Model mHuge = ModelOf(pdocHuge.get());
    Doc* p = pdoc.get();
    for (int step = 0; step < steps; ++step) {
        int32_t cln = static_cast<int32_t>(m.size());
        int op = static_cast<int>(rng() % 11);
        bool fBroken = fBreakSwap && rng() % 4 == 0;
        bool fRollback = !fBroken && rng() % 20 == 0;
        Model saved = m;
        if (fBreakSwap && DocPending() == p && rng() % 2) {
            // The begin cannot write the pending line out: it refuses, and the line stays pending.
            int32_t lnP = LnPending();
            SetFnSwap(fnReadOnly);
            EXPECT_FALSE(FDocBeginEdit(p)) << step;
            SetFnSwap(fnSwapSaved);
            EXPECT_EQ(EditErrorCode(), ercEditFileError) << step;
            ClearEditError();
            ErcClear();
            ASSERT_EQ(DocPending(), p) << step;
            ASSERT_TRUE(LineOf(p, lnP) == m[lnP].text) << step;
        }
        ASSERT_TRUE(FDocBeginEdit(p)) << step;
        if (fBroken)
            SetFnSwap(fnReadOnly);
        bool fOk = true;   // the operation reported success
        bool fWrites = true;   // the operation writes to the swap file
        switch (op) {
        case 0: {
            int32_t ln = static_cast<int32_t>(rng() % (cln + 1));
            std::string s = RandomText(rng);
            Sln sln = SlnOf(s);
            fOk = FDocInsertLineAt(p, ln, &sln);
            m.insert(m.begin() + ln, EditLine(s));
            break;
        }
        case 1: {
            if (cln < 3) {
                fWrites = false;
                break;
            }
            int32_t ln = static_cast<int32_t>(rng() % cln);
            int32_t n = std::min<int32_t>(1 + static_cast<int32_t>(rng() % 3), cln - ln);
            fOk = FDocDeleteLines(p, ln, n);
            m.erase(m.begin() + ln, m.begin() + ln + n);
            fWrites = false;
            break;
        }
        case 2: {
            if (!cln)
                break;
            int32_t ln = static_cast<int32_t>(rng() % cln);
            std::string s = RandomText(rng);
            Sln sln = SlnOf(s);
            fOk = FDocReplaceLine(p, ln, &sln);
            m[ln] = EditLine(s);
            break;
        }
        case 3: {
            if (!cln)
                break;
            int32_t ln = static_cast<int32_t>(rng() % cln);
            int ich = static_cast<int>(rng() % (m[ln].text.size() + 1));
            fOk = FDocSplitLine(p, ln, ich, false);
            if (ich == 0) {
                m.insert(m.begin() + ln, EditLine(""));
            } else {
                std::string tail = m[ln].text.substr(ich);
                if (static_cast<size_t>(ich) < m[ln].text.size())
                    m[ln] = EditLine(m[ln].text.substr(0, ich));
                m.insert(m.begin() + ln + 1, EditLine(tail));
            }
            break;
        }
        case 4: {
            if (cln < 2)
                break;
            int32_t ln = static_cast<int32_t>(rng() % (cln - 1));
            if (m[ln].text.size() + m[ln + 1].text.size() >= 4092) {
                fWrites = false;
                break;
            }
            Sln sln;
            DocFetchLine(p, ln + 1, &sln);
            fOk = FDocJoinLines(p, ln, &sln, false);
            if (m[ln].text.empty()) {
                m.erase(m.begin() + ln);
                fWrites = false;
            } else {
                m[ln] = EditLine(m[ln].text + m[ln + 1].text);
                m.erase(m.begin() + ln + 1);
            }
            break;
        }
        case 5: {   // copy runs of the huge-line document, pieces included
            int32_t lnSrc = static_cast<int32_t>(rng() % mHuge.size());
            int32_t n = std::min<int32_t>(1 + static_cast<int32_t>(rng() % 3), static_cast<int32_t>(mHuge.size()) - lnSrc);
            int32_t lnDst = static_cast<int32_t>(rng() % (cln + 1));
            fOk = FDocCopyLines(pdocHuge.get(), lnSrc, n, p, lnDst, 0);
            m.insert(m.begin() + lnDst, mHuge.begin() + lnSrc, mHuge.begin() + lnSrc + n);
            // A piece copied without the line that continues it gets a line end of its own, however
            // long it is.
            int32_t lnLast = lnSrc + n - 1;
            bool fRunsOn = lnLast + 1 < static_cast<int32_t>(mHuge.size()) && lnDst + n < static_cast<int32_t>(m.size()) &&
                           m[lnDst + n].text == mHuge[lnLast + 1].text && m[lnDst + n].cb == mHuge[lnLast + 1].cb;
            // (The huge document is as loaded: its pieces' stored bytes are their text alone.)
            // Only that piece's new line end is written to the swap file.
            fWrites = FDocLineIsPiece(pdocHuge.get(), lnLast) && !fRunsOn;
            if (fWrites)
                m[lnDst + n - 1] = MLine{mHuge[lnLast].text, mHuge[lnLast].cb + 2};
            break;
        }
        case 6: {   // lines copied from a document that is freed at once
            std::string fileData = RandomText(rng) + "\r\n" + RandomText(rng) + "\r\n";
            SetFnSwap(fnSwapSaved);
            Doc* pdocSrc = PdocOpen(dir.Make("src" + std::to_string(step) + ".txt", fileData).c_str(), -1, false);
            ASSERT_NE(pdocSrc, nullptr);
            // A blank and a NUL can make it read as UTF-16: the model takes the lines it got.
            Model mSrc = ModelOf(pdocSrc);
            int32_t n = std::min<int32_t>(2, pdocSrc->cln);
            int32_t lnDst = static_cast<int32_t>(rng() % (cln + 1));
            fOk = FDocCopyLines(pdocSrc, 0, n, p, lnDst, 0);
            m.insert(m.begin() + lnDst, mSrc.begin(), mSrc.begin() + n);
            if (fBroken)
                SetFnSwap(fnReadOnly);
            DocFree(pdocSrc, rng() % 2 == 0);
            fWrites = false;
            break;
        }
        case 7: {   // typing through the pending line
            if (!cln)
                break;
            int32_t ln = static_cast<int32_t>(rng() % cln);
            Sln sln;
            fOk = FDocBeginPendingLine(p, ln, &sln);
            std::string s = m[ln].text.substr(0, 3000) + std::string("t\0y", 3);
            Sln slnNew = SlnOf(s);
            if (fOk)
                DocPendingLineChanged(&slnNew);
            m[ln] = EditLine(s);
            break;
        }
        case 8: {   // a range of one line replaced by text with NULs and a line break
            if (!cln)
                break;
            int32_t ln = static_cast<int32_t>(rng() % cln);
            const std::string& t = m[ln].text;
            if (t.size() > 4000) {
                fWrites = false;
                break;
            }
            int ich1 = static_cast<int>(rng() % (t.size() + 1));
            int ich2 = ich1 + static_cast<int>(rng() % (t.size() - ich1 + 1));
            std::string ins = rng() % 2 ? std::string("N\0\0", 3) : std::string("a\0\rb", 4);
            fOk = FDocReplaceRangeWithText(p, ln, ich1, ln, ich2, ins.data(), static_cast<int>(ins.size()), nullptr);
            std::string repl = t.substr(0, ich1) + ins + t.substr(ich2);
            size_t icr = repl.find('\r');
            if (icr == std::string::npos) {
                m[ln] = EditLine(repl);
            } else {
                m[ln] = EditLine(repl.substr(0, icr));
                m.insert(m.begin() + ln + 1, EditLine(repl.substr(icr + 1)));
            }
            break;
        }
        case 9: {   // every run moved out of the backing file
            fOk = FDocMoveRunsOfFile(p, p->fnBacking);
            break;
        }
        default: {   // a bulk append
            ASSERT_TRUE(FDocEndEdit(p));
            SetFnSwap(fBroken ? fnReadOnly : fnSwapSaved);
            int n = 1 + static_cast<int>(rng() % 3);
            fOk = FDocBeginAppend(p);
            for (int k = 0; fOk && k < n; ++k) {
                std::string s = "app " + std::to_string(step) + std::string("\0", 1) + std::to_string(k);
                fOk = FDocAppendRgch(p, s.data(), static_cast<int>(s.size()));
                m.push_back(EditLine(s));
            }
            fOk = FDocEndAppend(p) && fOk;
            SetFnSwap(fnSwapSaved);
            if (fBroken) {
                EXPECT_FALSE(fOk) << "step " << step;
                m = saved;
            } else {
                EXPECT_TRUE(fOk) << "step " << step;
            }
            ClearEditError();
            ASSERT_TRUE(FDocBeginEdit(p));
            break;
        }
        }
        if (!(fBroken && op == 7))   // the pending line is written when the transaction ends
            SetFnSwap(fnSwapSaved);
        if (op == 10) {
            ASSERT_TRUE(FDocEndEdit(p));
        } else if (fBroken && fWrites && op != 9) {
            if (op != 7) {
                EXPECT_FALSE(fOk) << "step " << step << " op " << op;
            }
            EXPECT_FALSE(FDocEndEdit(p)) << "step " << step << " op " << op;
            SetFnSwap(fnSwapSaved);
            m = saved;
        } else if (fBroken && op == 9) {
            // A move fails when the backing file holds runs; the moves already made stay.
            FDocEndEdit(p);
            m = saved;
        } else if (fRollback) {
            SetEditError(ercEditNotAllowed, p);
            EXPECT_FALSE(FDocEndEdit(p));
            m = saved;
        } else {
            EXPECT_TRUE(fOk) << "step " << step << " op " << op;
            ASSERT_TRUE(FDocEndEdit(p)) << "step " << step << " op " << op;
        }
        ClearEditError();
        ErcClear();
        EXPECT_EQ(DocPending(), nullptr) << step;
        ASSERT_NO_FATAL_FAILURE(ExpectModel(p, m, step)) << "op " << op << (fBroken ? " (swap broken)" : "");
        if (rng() % 6 == 0 && !m.empty()) {
            // Typing begun outside any transaction: the next step's begin writes it out.
            int32_t ln = static_cast<int32_t>(rng() % m.size());
            Sln sln;
            ASSERT_TRUE(FDocBeginPendingLine(p, ln, &sln)) << step;
            std::string s = m[ln].text.substr(0, 100) + std::string("o\0t", 3);
            Sln slnNew = SlnOf(s);
            DocPendingLineChanged(&slnNew);
            m[ln] = EditLine(s);
            ASSERT_TRUE(LineOf(p, ln) == s) << step;
        }
    }
    ASSERT_TRUE(FDocFlushPendingLine());
    ASSERT_NO_FATAL_FAILURE(ExpectModel(pdocHuge.get(), mHuge, -1));
}

TEST_F(DocStressEdits, RandomEditsWithNulBytesAndLoadedLongLines) { RunRandomEdits(11, 700, false); }

TEST_F(DocStressEdits, RandomEditsWithASwapFileThatRefusesWrites) { RunRandomEdits(12, 500, true); }

TEST_F(DocStressEdits, RandomEditsUnderASmallDiskCache)
{
    // 16 pages against files much larger than the cache.
    ASSERT_TRUE(FResizeDiskCache(16));
    RunRandomEdits(13, 400, false);
    EXPECT_TRUE(FResizeDiskCache(1024));
}

// Each operation with its nth allocation failing, for every n until it needs no more: it either
// succeeds with the right text or fails leaving the text as it was.
TEST_F(DocStressEdits, EveryAllocationFailingLeavesTheTextWhole)
{
    std::string data = "l0\r\n" + std::string(4092, 'w') + "\r\nl2\r\n" + std::string("n\0l\r\n", 5) + "tail";
    std::string path = dir.Make("alloc.txt", data);
    struct Op {
        const char* what;
        bool (*run)(Doc* pdoc, Doc* pdocOther);
        std::vector<std::string> after;
    };
    std::string w4092(4092, 'w');
    std::string nul("n\0l", 3);
    const Op ops[] = {
        {"insert", [](Doc* d, Doc*) { return FDocInsertLineSz(d, 1, "ins"); }, {"l0", "ins", w4092, "l2", nul, "tail"}},
        {"split", [](Doc* d, Doc*) { return FDocSplitLine(d, 2, 1, false); }, {"l0", w4092, "l", "2", nul, "tail"}},
        {"copy",
         [](Doc* d, Doc* o) { return FDocCopyLines(o, 0, 2, d, 1, 0); },
         {"l0", "o0", "o1", w4092, "l2", nul, "tail"}},
        {"set text", [](Doc* d, Doc*) { return DocSetText(d, "s0\r\ns1"); }, {"s0", "s1"}},
        {"range text",
         [](Doc* d, Doc*) { return FDocReplaceRangeWithText(d, 3, 1, 4, 2, "X\rY", 3, nullptr); },
         {"l0", w4092, "l2", "nX", "Yil"}},
        {"free source",
         [](Doc* d, Doc* o) {
             bool f = FDocCopyLines(o, 0, 1, d, 0, 0);
             DocFree(o, false);
             return f;
         },
         {"o0", "l0", w4092, "l2", nul, "tail"}},
    };
    FileOpts().ShareFiles = 1;
    int cFailedAll = 0;
    for (const Op& op : ops) {
        int cFailed = 0;
        for (int n = 0; n < 60; ++n) {
            Doc* pdoc = PdocOpen(path.c_str(), -1, false);
            Doc* pdocOther = PdocOpen(dir.Make("other.txt", "o0\r\no1\r\n").c_str(), -1, false);
            ASSERT_TRUE(pdoc && pdocOther) << op.what;
            std::string before = TextOf(pdoc);
            ASSERT_TRUE(FDocBeginEdit(pdoc));
            SetHeapFailCountdown(n, 1);
            bool fOk = op.run(pdoc, pdocOther);
            SetHeapFailCountdown(0, 0);
            FHeapReserve();
            bool fEnd = FDocEndEdit(pdoc);
            std::string want;
            for (const std::string& s : op.after)
                want += s + "|";
            std::string text = TextOf(pdoc);
            if (fOk && fEnd) {
                EXPECT_TRUE(text == want) << op.what << " n=" << n << ": " << text.substr(0, 200);
            } else {
                EXPECT_TRUE(text == before) << op.what << " n=" << n << ": " << text.size();
            }
            std::string bytes;
            EXPECT_TRUE(FRunBytes(pdoc, &bytes)) << op.what << " n=" << n;
            cFailed += !(fOk && fEnd);
            ClearEditError();
            ErcClear();
            DocFree(pdoc, false);
            if (std::string(op.what) != "free source")
                DocFree(pdocOther, false);
        }
        cFailedAll += cFailed;
    }
    EXPECT_GT(cFailedAll, 0);   // the failures did reach the operations

    // Opening and reloading: a document with the file's lines, or none and nothing left open.
    int cFns = CFnsOpen();
    int cOpened = 0;
    for (int n = 0; n < 60; ++n) {
        SetHeapFailCountdown(n, 1);
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        bool fReloaded = pdoc && FDocReload(pdoc, true);
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ClearEditError();
        ErcClear();
        if (!pdoc) {
            EXPECT_EQ(CFnsOpen(), cFns) << "open n=" << n;
            continue;
        }
        ++cOpened;
        std::string want = "l0|" + w4092 + "|l2|" + nul + "|tail|";
        EXPECT_TRUE(TextOf(pdoc) == want) << "n=" << n << (fReloaded ? " reloaded" : " reload failed");
        DocFree(pdoc, false);
        EXPECT_EQ(CFnsOpen(), cFns) << "free n=" << n;
    }
    EXPECT_GT(cOpened, 0);
}

}  // namespace
