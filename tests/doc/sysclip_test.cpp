// The clipboard bridge: loading clipboard text into lines (wrapping, NUL, line ends), exporting
// the document's text, and the Windows clipboard itself with a hidden frame window and second
// processes that put text on it or read it.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/docload.h"
#include "doc/doclines.h"
#include "doc/sysclip.h"
#include "shell/hubinit.h"
#include "toolbox/dlgalert.h"
#include "toolbox/file.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/reg.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <windows.h>
#include <string>
#include <vector>

namespace {

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT lr;
    if (FClipboardBridgeMessage(hwnd, msg, wp, lp, &lr))
        return lr;
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

HWND HwndHidden(const wchar_t* wszClass, WNDPROC pfn)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = pfn;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = wszClass;
    ::RegisterClassW(&wc);
    return ::CreateWindowExW(0, wszClass, L"", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

void Pump()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// Waits for h while the frame answers render requests; false when the time ran out.
bool FWaitPumping(HANDLE h, DWORD msTimeout)
{
    DWORD tickEnd = ::GetTickCount() + msTimeout;
    for (;;) {
        DWORD ms = tickEnd - ::GetTickCount();
        if (static_cast<int32_t>(ms) <= 0)
            return false;
        if (::MsgWaitForMultipleObjects(1, &h, FALSE, ms, QS_ALLINPUT) == WAIT_OBJECT_0)
            return true;
        Pump();
    }
}

// Waits for a child process; its exit code, WAIT_TIMEOUT when it did not end in time.
DWORD WaitPumping(HANDLE h, DWORD msTimeout)
{
    if (!FWaitPumping(h, msTimeout))
        return WAIT_TIMEOUT;
    DWORD code = 0;
    ::GetExitCodeProcess(h, &code);
    return code;
}

int RunChildPumping(const char* name, const std::string& arg)
{
    HANDLE h = HStartChild(name, arg);
    if (!h)
        return -1000;
    DWORD code = WaitPumping(h, 60000);
    if (code == WAIT_TIMEOUT)
        ::TerminateProcess(h, 1);
    ::CloseHandle(h);
    return static_cast<int>(code);
}

// Puts data of format cf on the clipboard for hwnd (with a CF_LOCALE when lcid is not 0).
bool FPutClipboard(HWND hwnd, UINT cf, const void* pv, size_t cb, LCID lcid = 0)
{
    if (!::OpenClipboard(hwnd))
        return false;
    ::EmptyClipboard();
    HGLOBAL hg = ::GlobalAlloc(GMEM_MOVEABLE, cb);
    memcpy(::GlobalLock(hg), pv, cb);
    ::GlobalUnlock(hg);
    bool fOk = ::SetClipboardData(cf, hg) != nullptr;
    if (lcid) {
        HGLOBAL hl = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(LCID));
        *static_cast<LCID*>(::GlobalLock(hl)) = lcid;
        ::GlobalUnlock(hl);
        ::SetClipboardData(CF_LOCALE, hl);
    }
    ::CloseClipboard();
    return fOk;
}

std::string ClipboardText(HWND hwnd)
{
    std::string s = "<none>";
    if (!::OpenClipboard(hwnd))
        return "<not opened>";
    if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT)) {
        s = Utf8FromWsz(static_cast<const wchar_t*>(::GlobalLock(h)));
        ::GlobalUnlock(h);
    }
    ::CloseClipboard();
    return s;
}

// Second processes: one puts UTF-16 text on the clipboard; one writes the clipboard's text, as
// UTF-8, into the file named; one is an editor that copies and exits; one holds the clipboard
// open until told to let go, then writes its text there.
TEST_CHILD(ClipPut)
{
    HWND hwnd = HwndHidden(L"CorlithClipPut", ::DefWindowProcW);
    std::wstring wsz = WszFromUtf8(szArg);
    bool fOk = FPutClipboard(hwnd, CF_UNICODETEXT, wsz.c_str(), (wsz.size() + 1) * sizeof(wchar_t));
    ::DestroyWindow(hwnd);
    return fOk ? 0 : 1;
}

TEST_CHILD(ClipRead)
{
    HWND hwnd = HwndHidden(L"CorlithClipRead", ::DefWindowProcW);
    std::string s = ClipboardText(hwnd);
    ::DestroyWindow(hwnd);
    return FWriteWholeFile(szArg, s) ? 0 : 1;
}

TEST_CHILD(ClipEditor)
{
    if (!FInitDiskCache(256) || FRegInit("CorlithDocTest\\4.0") != 1 || !FCreateSwapFile())
        return 2;
    hwndMainFrame = HwndHidden(L"CorlithClipEditor", FrameProc);
    pdocClipboard = PdocNew(nullptr);
    pdocClipboard->flags |= fDocClip;
    InitClipboardBridge();
    bool fOk = DocSetText(pdocClipboard, szArg);
    ClipboardBridgeShutdown();
    ::DestroyWindow(hwndMainFrame);
    DeleteSwapFile();
    return fOk ? 0 : 1;
}

HANDLE HClipHoldEvent(const char* szWhat, const std::string& id)
{
    return ::CreateEventW(nullptr, TRUE, FALSE, WszFromUtf8(std::string("CorlithClip") + szWhat + id).c_str());
}

// The argument: an id naming the two events, '|', the text to write when let go.
TEST_CHILD(ClipHold)
{
    std::string arg = szArg;
    size_t iBar = arg.find('|');
    std::string id = arg.substr(0, iBar);
    std::wstring wsz = WszFromUtf8(arg.substr(iBar + 1));
    HANDLE hHeld = HClipHoldEvent("Held", id), hRelease = HClipHoldEvent("Release", id);
    HWND hwnd = HwndHidden(L"CorlithClipHold", ::DefWindowProcW);
    bool fOpen = false;
    for (int i = 0; i < 500 && !(fOpen = ::OpenClipboard(hwnd)); ++i)
        ::Sleep(10);
    if (!fOpen)
        return 1;
    ::SetEvent(hHeld);
    bool fReleased = ::WaitForSingleObject(hRelease, 30000) == WAIT_OBJECT_0;
    ::EmptyClipboard();
    HGLOBAL hg = ::GlobalAlloc(GMEM_MOVEABLE, (wsz.size() + 1) * sizeof(wchar_t));
    memcpy(::GlobalLock(hg), wsz.c_str(), (wsz.size() + 1) * sizeof(wchar_t));
    ::GlobalUnlock(hg);
    bool fPut = ::SetClipboardData(CF_UNICODETEXT, hg) != nullptr;
    ::CloseClipboard();
    ::DestroyWindow(hwnd);
    return fReleased && fPut ? 0 : 2;
}

class SysClip : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwndSaved = hwndMainFrame;
        hwndMainFrame = HwndHidden(L"CorlithTestFrame", FrameProc);
        hwndOther = HwndHidden(L"CorlithOtherProgram", ::DefWindowProcW);
        ASSERT_TRUE(hwndMainFrame && hwndOther);
        pdocClipboard = PdocNew(nullptr);
        ASSERT_NE(pdocClipboard, nullptr);
        pdocClipboard->flags |= fDocClip;
        InitClipboardBridge();
    }
    void TearDown() override
    {
        ClipboardBridgeShutdown();
        ClipDataFree();
        DocFree(pdocClipboard, false);
        pdocClipboard = nullptr;
        ::DestroyWindow(hwndMainFrame);
        ::DestroyWindow(hwndOther);
        hwndMainFrame = hwndSaved;
        Pump();
    }
    HWND hwndSaved = nullptr;
    HWND hwndOther = nullptr;
};

TEST(ClipText, LinesEndAtCrLfOrCrLfAndANulEndsTheText)
{
    struct Case {
        std::string text;
        const char* lines;
        bool fFinalEol;
    } cases[] = {
        {"a\r\nb\nc\rd", "a|b|c|d|", false},
        {"a\r\n", "a|", true},
        {"a\r\n\r\n", "a||", true},
        {std::string("ab\0cd\r\n", 7), "ab|", false},
        {std::string("ab\r\n\0cd", 7), "ab|", true},
        {"", "", false},
    };
    DocPtr pdoc = PdocFromLines({"old"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        ASSERT_TRUE(FLoadClipText(pdoc.get(), c.text.data(), static_cast<uint32_t>(c.text.size()), 80, false));
        EXPECT_EQ(TextOf(pdoc.get()), c.lines);
        EXPECT_EQ((pdoc->flags & fDocFinalEol) != 0, c.fFinalEol);
        char szOrigin[256], szKind[256];
        GetClipSourceParts(pdoc.get(), szOrigin, szKind);
        EXPECT_STREQ(szOrigin, "System Clipboard");
        EXPECT_STREQ(szKind, "Text");
    }
}

// A 5,000-character line at width 80: pieces of at most 79 characters, each after the first
// beginning a token, together the line again; in paragraph mode an empty line follows.
TEST(ClipText, ALongLineBreaksBeforeTokens)
{
    std::string line;
    for (int i = 0; line.size() < 5000; ++i)
        line += (i % 7 == 0 ? "call(x, " : "word") + std::to_string(i) + (i % 3 ? " " : "");
    line.resize(5000);
    std::string text = line + "\r\nshort\r\n" + std::string(200, 'z');
    DocPtr pdoc = PdocFromLines({""});
    for (bool fParagraphs : {false, true}) {
        ASSERT_TRUE(FLoadClipText(pdoc.get(), text.data(), static_cast<uint32_t>(text.size()), 80, fParagraphs));
        std::string joined;
        int32_t ln = 0;
        for (; joined.size() < line.size(); ++ln) {
            std::string piece = LineOf(pdoc.get(), ln);
            ASSERT_LE(piece.size(), 79u) << ln;
            ASSERT_FALSE(piece.empty()) << ln;
            if (ln > 0) {
                char chPrev = joined.back(), ch = piece[0];
                EXPECT_TRUE(chPrev == ' ' || !isalnum(static_cast<unsigned char>(ch)) ||
                            !isalnum(static_cast<unsigned char>(chPrev)))
                    << "broken inside a token at line " << ln << ": " << piece;
            }
            joined += piece;
        }
        EXPECT_EQ(joined, line);
        if (fParagraphs) {
            EXPECT_EQ(LineOf(pdoc.get(), ln++), "");
        }
        EXPECT_EQ(LineOf(pdoc.get(), ln++), "short");
        // No token start at all: cut at the limit.
        EXPECT_EQ(LineOf(pdoc.get(), ln), std::string(79, 'z'));
    }
}

// In paragraph mode the empty line after a broken line follows its line end: text ending without
// one ends with its last piece.
TEST(ClipText, AParagraphsEmptyLineFollowsALineEndOnly)
{
    std::string para(100, 'w');
    std::string pieces = std::string(79, 'w') + "|" + std::string(21, 'w') + "|";
    struct Case {
        std::string text;
        std::string lines;
        bool fFinalEol;
    } cases[] = {
        {para, pieces, false},
        {para + "\r\n", pieces + "|", true},
        {para + "\r\nnext", pieces + "|next|", false},
        {std::string(para.data(), 100) + std::string("\0tail", 5), pieces, false},
    };
    DocPtr pdoc = PdocFromLines({""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        ASSERT_TRUE(FLoadClipText(pdoc.get(), c.text.data(), static_cast<uint32_t>(c.text.size()), 80, true));
        EXPECT_EQ(TextOf(pdoc.get()), c.lines);
        EXPECT_EQ((pdoc->flags & fDocFinalEol) != 0, c.fFinalEol);
    }
}

TEST(ClipText, ExportJoinsLinesWithCrLfAndRejoinsWordWrappedParagraphs)
{
    struct Case {
        std::vector<std::string> lines;
        bool fFinalEol;
        const char* kind;
        std::string out;
    } cases[] = {
        {{"one", "two"}, false, "Text", "one\r\ntwo"},
        {{"one", "two"}, true, "Text", "one\r\ntwo\r\n"},
        {{"The quick brown fox   ", "  jumps over", "", "New para"}, true, "Word Wrapped Text",
         "The quick brown fox jumps over\r\nNew para "},
        {{"intro", "* item one", "- item two", "1. first", ".\tdot"}, false, "Word Wrapped Text",
         "intro\r\n* item one\r\n- item two\r\n1. first\r\n.\tdot"},
        // Same indentation and a next word that would have fitted: the line ended there.
        {{"short line", "next"}, false, "Word Wrapped Text", "short line\r\nnext"},
        {{std::string(70, 'a'), "wrapped"}, false, "Word Wrapped Text", std::string(70, 'a') + " wrapped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        DocPtr pdoc = PdocFromLines(c.lines, c.fFinalEol);
        SetFlagBits(&pdoc->flags, fDocFinalEol, c.fFinalEol);
        DocSetClipSource(pdoc.get(), "x", c.kind);
        uint32_t cb;
        char* pb = PchClipExport(pdoc.get(), &cb);
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(std::string(pb, cb), c.out);
        FreePv(pb);
    }
}

// A line longer than a document line comes in pieces, and a CR file's line of LF bytes is longer
// still: copied, each reaches the clipboard whole.
TEST(ClipText, ExportGivesLongLinesWhole)
{
    TempDir dir;
    std::string longLine(5000, 'x'), lfLine = "y" + std::string(9000, '\n') + "z";
    struct Case {
        std::string file;
        std::string out;
    } cases[] = {
        {"head\r\n" + longLine + "\r\ntail", "head\r\n" + longLine + "\r\ntail"},
        {"a\rb\r" + lfLine + "\r", "a\r\nb\r\n" + lfLine + "\r\n"},
    };
    for (const Case& c : cases) {
        std::string path = dir.Make("long.txt", c.file);
        Doc* pdocFile = PdocOpen(path.c_str(), -1, false);
        ASSERT_NE(pdocFile, nullptr);
        DocPtr pdoc = PdocFromLines({""});
        ASSERT_TRUE(FDocCopyAll(pdocFile, pdoc.get()));
        DocFree(pdocFile, false);
        DocSetClipSource(pdoc.get(), "x", "Text");
        uint32_t cb;
        char* pb = PchClipExport(pdoc.get(), &cb);
        ASSERT_NE(pb, nullptr);
        EXPECT_TRUE(std::string(pb, cb) == c.out) << cb << " bytes for " << c.out.size();
        FreePv(pb);
    }
}

// Allocation failures while loading: the document holds together and clipboard sync is resumed.
TEST(ClipText, AnAllocationFailureWhileLoadingLeavesSyncResumed)
{
    std::string text = "alpha\r\n" + std::string(300, 'w') + "\r\nomega";
    int cFailed = 0;
    for (int nSucceed = 0; nSucceed < 80; ++nSucceed) {
        DocPtr pdoc = PdocFromLines({"old"});
        SetHeapFailCountdown(nSucceed, 1000000);
        bool fOk = FLoadClipText(pdoc.get(), text.data(), static_cast<uint32_t>(text.size()), 80, true);
        SetHeapFailCountdown(0, 0);
        HeapReleaseReserve();
        FHeapReserve();
        ClearEditError();
        ErcClear();
        cFailed += !fOk;
        EXPECT_FALSE(FClipboardSyncSuspended()) << nSucceed;
        EXPECT_EQ(PrunOfDoc(pdoc.get(), CrunOfDoc(pdoc.get()) - 1)->lnFirst, pdoc->cln) << nSucceed;
        if (fOk) {
            EXPECT_EQ(LineOf(pdoc.get(), 0), "alpha") << nSucceed;
        }
    }
    EXPECT_GT(cFailed, 0);
}

TEST(ClipText, AnsiTextIsConvertedFromItsCodePage)
{
    const char cp1251[] = "\xcf\xf0\xe8\xe2\xe5\xf2";   // "Привет"
    uint32_t cb;
    char* pb = PchUtf8FromCodePage(cp1251, 6, 1251, &cb);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(std::string(pb, cb), "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    FreePv(pb);
}

TEST_F(SysClip, CfTextAloneImportsFromTheCodePageOfItsLocale)
{
    const char cp1251[] = "\xcf\xf0\xe8\xe2\xe5\xf2";
    ASSERT_TRUE(FPutClipboard(hwndOther, CF_TEXT, cp1251, sizeof cp1251, MAKELCID(0x0419, SORT_DEFAULT)));
    ASSERT_TRUE(FImportClipboard());
    EXPECT_EQ(TextOf(pdocClipboard), "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82|");
}

// Imported text is loaded again at the destination's width before a paste; the editor's own text
// is left alone.
TEST_F(SysClip, APasteReloadsImportedTextAtTheDestinationsWidth)
{
    std::wstring wsz(200, L'w');
    ASSERT_TRUE(FPutClipboard(hwndOther, CF_UNICODETEXT, wsz.c_str(), (wsz.size() + 1) * 2));
    ASSERT_TRUE(FImportClipboard());
    EXPECT_EQ(pdocClipboard->cln, 3);   // 79 + 79 + 42 at the import's width
    DocPtr pdocDst = PdocFromLines({"dst"});
    ClipboardPrepareForPaste(pdocDst.get());
    EXPECT_EQ(TextOf(pdocClipboard), std::string(200, 'w') + "|");
    ASSERT_TRUE(DocSetText(pdocClipboard, "own"));
    ClipboardPrepareForPaste(pdocDst.get());
    EXPECT_EQ(TextOf(pdocClipboard), "own|");
}

TEST_F(SysClip, DataOfTenMegabytesImportsAndOneByteMoreIsRefusedOnce)
{
    // Lines of 50 characters; the last one, cut by the NUL, has none.
    std::vector<wchar_t> wch(cbClipImportMax / 2, L'a');
    for (size_t i = 50; i < wch.size(); i += 51)
        wch[i] = L'\n';
    wch.back() = 0;
    ASSERT_TRUE(FPutClipboard(hwndOther, CF_UNICODETEXT, wch.data(), cbClipImportMax));
    ASSERT_TRUE(FImportClipboard());
    EXPECT_EQ(pdocClipboard->cln, static_cast<int32_t>((wch.size() - 1) / 51 + 1));
    EXPECT_EQ(LineOf(pdocClipboard, 0), std::string(50, 'a'));
    int cShown = CAlertsSuppressedShown();
    std::vector<char> big(cbClipImportMax + 1, 'b');
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(FPutClipboard(hwndOther, CF_UNICODETEXT, big.data(), big.size()));
        EXPECT_FALSE(FImportClipboard());
    }
    EXPECT_EQ(CAlertsSuppressedShown(), cShown + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Windows clipboard data too large: 10485761 bytes");
    EXPECT_EQ(LineOf(pdocClipboard, 0), std::string(50, 'a'));   // the document keeps its text
}

TEST_F(SysClip, TextOfAnotherProcessArrivesAfterAPollNotBefore333Ms)
{
    std::wstring wszBefore = L"before";
    ASSERT_TRUE(FPutClipboard(hwndOther, CF_UNICODETEXT, wszBefore.c_str(), 14));
    ASSERT_TRUE(FImportClipboard());
    ASSERT_EQ(TextOf(pdocClipboard), "before|");
    for (DWORD tick = ::GetTickCount(); !FPollClipboard() && ::GetTickCount() - tick < 30000; ::Sleep(20))
        Pump();
    ASSERT_TRUE(FPollClipboard());
    // The change is seen while the child runs: the delay counts from before it starts.
    DWORD tickPut = ::GetTickCount();
    ASSERT_EQ(RunChildPumping("ClipPut", "from another\r\nprocess"), 0);
    DWORD tickImported = 0;
    // Generous: a loaded machine can take seconds to start the child under Wine.
    while (::GetTickCount() - tickPut < 30000) {
        Pump();
        if (FPollClipboard() && TextOf(pdocClipboard) == "from another|process|") {
            tickImported = ::GetTickCount();
            break;
        }
        EXPECT_EQ(TextOf(pdocClipboard), "before|") << "imported before the poll delay";
        ::Sleep(20);
    }
    ASSERT_NE(tickImported, 0u) << "never imported: " << TextOf(pdocClipboard);
    EXPECT_GE(tickImported - tickPut, msClipPollDelay);
    EXPECT_FALSE(pdocClipboard->flags & fDocFinalEol);
}

TEST_F(SysClip, AnEditorCopyReachesAnotherProcessAsCrLfTextAndImportsNothing)
{
    TempDir dir;
    std::string path = dir / "read.txt";
    ASSERT_TRUE(DocSetText(pdocClipboard, "copied\r\ntext"));
    int32_t changes = pdocClipboard->changeCount;
    EXPECT_EQ(::GetClipboardOwner(), hwndMainFrame);
    ASSERT_EQ(RunChildPumping("ClipRead", path), 0);
    std::string s;
    ASSERT_TRUE(FReadWholeFile(path, &s));
    EXPECT_EQ(s, "copied\r\ntext");
    EXPECT_EQ(ClipSyncedCount(), changes);
    // Its own changes bring no import, however long the check waits.
    RequestClipboardCheck();
    DWORD tick = ::GetTickCount();
    while (!FPollClipboard() && ::GetTickCount() - tick < 3000) {
        Pump();
        ::Sleep(20);
    }
    ASSERT_TRUE(FSyncFromClipboard());
    EXPECT_EQ(pdocClipboard->changeCount, changes);
    EXPECT_EQ(TextOf(pdocClipboard), "copied|text|");
}

TEST_F(SysClip, TheTextStaysOnTheClipboardAfterTheEditorExits)
{
    ASSERT_EQ(RunChildPumping("ClipEditor", "left\r\nbehind\r\n"), 0);
    EXPECT_EQ(ClipboardText(hwndOther), "left\r\nbehind\r\n");
}

}  // namespace

namespace {

// Another program holds the clipboard while the editor copies, then writes its own text there.
// The claim is made again at the next poll, at a sync, or at the editor's exit; the clipboard
// then holds the editor's copy, and the other program's text never replaces it in the editor.
TEST_F(SysClip, ACopyMadeWhileTheClipboardIsHeldClaimsItLaterAndKeepsItsText)
{
    for (const char* szWay : {"poll", "sync", "exit"}) {
        SCOPED_TRACE(szWay);
        std::string id = std::to_string(::GetCurrentProcessId()) + szWay;
        HANDLE hHeld = HClipHoldEvent("Held", id), hRelease = HClipHoldEvent("Release", id);
        HANDLE hChild = HStartChild("ClipHold", id + "|from the holder");
        ASSERT_TRUE(hChild && hHeld && hRelease);
        ASSERT_TRUE(FWaitPumping(hHeld, 30000));
        ASSERT_TRUE(DocSetText(pdocClipboard, "editor copy"));
        EXPECT_FALSE(FPollClipboard());   // the claim is still pending
        ::SetEvent(hRelease);
        EXPECT_EQ(WaitPumping(hChild, 30000), 0u);
        ::CloseHandle(hChild);
        ::CloseHandle(hHeld);
        ::CloseHandle(hRelease);
        if (strcmp(szWay, "poll") == 0) {
            bool fDone = false;
            for (DWORD tick = ::GetTickCount(); !fDone && ::GetTickCount() - tick < 5000; ::Sleep(20)) {
                Pump();
                fDone = FPollClipboard();
            }
            EXPECT_TRUE(fDone);
        } else if (strcmp(szWay, "sync") == 0) {
            EXPECT_TRUE(FSyncFromClipboard());
        } else {
            ClipboardBridgeShutdown();
        }
        EXPECT_EQ(TextOf(pdocClipboard), "editor copy|");
        EXPECT_EQ(ClipboardText(hwndOther), "editor copy");
        if (strcmp(szWay, "exit") != 0) {
            EXPECT_EQ(::GetClipboardOwner(), hwndMainFrame);
        }
    }
}

}  // namespace
