// The ListBox object over the list control: requests reach a derived list's methods and never
// its owner as message 2026, the defaults a plain ListBox answers, column settings and their XML
// form; FontColor's XML element and the "Font & Colors" dialog driven by messages and keys, with
// its live preview undone by Cancel down to the pixels.
#include <gtest/gtest.h>
#include "dlgsteps.h"
#include "toolkit_util.h"
#include "testutil.h"
#include "toolbox/color.h"
#include "toolbox/coreditbox.h"
#include "toolbox/dlgalert.h"
#include "toolbox/fontcolor.h"
#include "toolbox/listbx.h"
#include "toolbox/screen.h"
#include "toolbox/winuni.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const COLORREF rgbWhite = RGB(255, 255, 255), rgbBlack = RGB(0, 0, 0);

// A node is released through its own Delete method, so unique_ptr needs this deleter in place of
// the plain delete expression.
struct XmlDel {
    void operator()(XmlNode* p) const
    {
        if (p)
            p->Delete();
    }
};
using XmlPtr = std::unique_ptr<XmlNode, XmlDel>;

XmlPtr XmlFrom(const std::string& text)
{
    return XmlPtr(XmlParseText(text.c_str(), ""));
}

std::string WindowTextUtf8(HWND hwnd)
{
    char sz[256] = "";
    GetWindowTextUtf8(hwnd, sz, sizeof sz);
    return sz;
}

// Two passes: CbWrite gives the size to reserve, PchWrite fills the buffer and returns where it
// stopped. The string is then cut to that end, so CbWrite may ask for more room than the text
// takes.
std::string XmlText(const XmlNode* p)
{
    std::string s(p->CbWrite(0), '\0');
    char* pchEnd = p->PchWrite(0, s.data());
    s.resize(pchEnd - s.data());
    return s;
}

// ---- A derived list that says which method answered ----

struct Probe : ListBox {
    // One entry per method called, in order. Painting adds entries too, so a test that wants to
    // see a single request clears this first.
    std::vector<std::string> calls;
    // Stands left of a comma operator in the overrides below: the call is logged first, then the
    // value to the right of the comma becomes the answer.
    std::string Say(const std::string& s)
    {
        calls.push_back(s);
        return s;
    }
    static std::string N(intptr_t n) { return std::to_string(n); }
    int32_t GetCount() override { return Say("GetCount"), 40; }
    // The answer is the length of the text without its terminator: item 7 writes "probe 7" and
    // answers 7, which the routing table expects back.
    int32_t GetItemText(int item, int colId, char* sz) override
    {
        Say("GetItemText " + N(item) + " " + N(colId));
        std::string s = "probe " + N(item);
        strcpy(sz, s.c_str());
        return (int32_t)s.size();
    }
    int32_t GetRowHeight() override { return Say("GetRowHeight"), 19; }
    // Slot 6 carries the window message of the mouse event, so a right button press is logged as
    // 516, the decimal value of WM_RBUTTONDOWN.
    int32_t OnMouse(LbNotify* pn) override { return Say("OnMouse " + N(pn->item) + " " + N(pn->w[6])), 0; }
    int32_t OnKey(KeyCode kc) override { return Say("OnKey " + N(kc)), 0; }
    int32_t TranslateKey(KeyCode kc) override { return Say("TranslateKey " + N(kc)), 77; }
    int32_t Reserved6(intptr_t w) override { return Say("Reserved6 " + N(w)), 5; }
    // The 9 does not reach whoever sent the request: the routing table expects this call to be
    // logged for code 11 but the answer to be 0.
    int32_t Reserved7() override { return Say("Reserved7"), 9; }
    int32_t BeginDrag(int item, int x, int y, const RECT* prc) override
    {
        return Say("BeginDrag " + N(item) + " " + N(x) + " " + N(y) + " " + N(prc->left) + " " + N(prc->bottom)), 1;
    }
    int32_t GetIcon(int item) override { return Say("GetIcon " + N(item)), 3; }
    int32_t GetCheck(int item) override { return Say("GetCheck " + N(item)), 2; }
    int32_t SetCheck(int item, int state) override { return Say("SetCheck " + N(item) + " " + N(state)), 0; }
    int32_t GetKeyText(int item, int colId, char* sz) override
    {
        strcpy(sz, "k");
        return Say("GetKeyText " + N(item) + " " + N(colId)), 1;
    }
    int32_t GetColumnTitle(int colId, char* sz) override
    {
        strcpy(sz, "T");
        return Say("GetColumnTitle " + N(colId)), 1;
    }
    void OnColumnClick(int colId) override { Say("OnColumnClick " + N(colId)); }
    void OnColumnResized(int colId, int width) override { Say("OnColumnResized " + N(colId) + " " + N(width)); }
    int32_t OnFilterText(const char* sz, int flag) override { return Say("OnFilterText " + std::string(sz) + " " + N(flag)), 4; }
    int32_t Reserved17(LbNotify* pn) override { return Say("Reserved17 " + N(pn->item)), 6; }
    int32_t GetLevel(int item) override { return Say("GetLevel " + N(item)), 0; }
    // One method serves two request codes: lbrExpand arrives with fAll 0 and lbrExpandAll with
    // fAll 1.
    int32_t Expand(int item, int fAll) override { return Say("Expand " + N(item) + " " + N(fAll)), 2; }
    int32_t Collapse(int item) override { return Say("Collapse " + N(item)), 3; }
    int32_t GetExpandState(int item) override { return Say("GetExpandState " + N(item)), 3; }
    int32_t NextAtLevel(int item, int level) override { return Say("NextAtLevel " + N(item) + " " + N(level)), -1; }
    void OnPaintBegin(LbNotify* pn) override { Say("OnPaintBegin " + N(pn->item)); }
    void DrawCell(LbNotify* pn) override { Say("DrawCell " + N(pn->item) + " " + N(pn->w[6])); }
    void OnPaintEnd(LbNotify* pn) override { Say("OnPaintEnd " + N(pn->item)); }
    // Like the other painting methods this has no result of its own, yet the routed request
    // answers 1 here, while beginning, cell drawing and end answer 0.
    void MeasureCell(LbNotify* pn) override { Say("MeasureCell " + N(pn->item)); }
};

// The owner counts what reaches it as message 2026.
int cOwnerRequests;
// Requests are answered 0 here, so a list that did ask its owner would get no rows from it;
// everything else gets the default handling. SetUp puts the count back to 0 for each test.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == msgLbRequest) {
        ++cOwnerRequests;
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Each test gets a fresh visible owner window, and its lists are made as children of that window.
// A list the test leaves alive goes when TearDown destroys the owner.
class ListBxTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(FStartDlgsWithList());
        cOwnerRequests = 0;
        // The class stays registered for the life of the process, so a later test's registration
        // fails. The result is not looked at, and CreateWindowExW finds the class from the first
        // time.
        WNDCLASSW wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"lbxtest_owner";
        ::RegisterClassW(&wc);
        // The window is visible from the start so that UpdateWindow really paints the lists in it.
        // Its 500 by 400 hold the 300 by 200 list and, below it at y 250, the edit boxes of the
        // floating list tests.
        hwndOwner = ::CreateWindowExW(0, L"lbxtest_owner", L"owner", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, 500,
                                      400, nullptr, nullptr, nullptr, nullptr);
        // A fatal failure in SetUp keeps the test body from running, so the tests can take the
        // owner as made.
        ASSERT_TRUE(hwndOwner);
    }
    void TearDown() override
    {
        // The pickers and the alert answer are set through free functions and belong to no fixture
        // object, so without this they would stay set for the tests that follow.
        SetFontColorPickersForTest(nullptr, nullptr);
        SetAlertAnswerForTest(nullptr);
        // A test that destroys the owner itself sets the member to null; the IsWindow check also
        // covers one that failed before it got that far.
        if (hwndOwner && ::IsWindow(hwndOwner))
            ::DestroyWindow(hwndOwner);
        ScreenTest::TearDown();
    }
    // A list that was made belongs to its window and goes with it, so callers never delete the
    // result. They end it with DestroySelf or by destroying its window or the owner, and may not
    // use the pointer after that.
    template <class T = ListBox> T* MakeList(bool fHeader = false)
    {
        auto plb = new T;
        LbOptions lo;
        LbInitOptions(&lo);
        // Slot 10 of the options asks for the header strip. Without one, GetColumns reports a
        // single default column, whatever the control itself holds.
        lo.w[10] = fHeader;
        RECT rc = {10, 10, 310, 210};
        // After a failed Create there is no window to take the object along, so it has to be
        // deleted here.
        if (!plb->Create(hwndOwner, &rc, &lo, true)) {
            delete plb;
            return nullptr;
        }
        return plb;
    }
    HWND hwndOwner = nullptr;
};

// Builds a request as the control would send it, with all the slots 0 for the caller to fill. The
// window handle matters most: by it RouteRequest finds the object, or finds nobody.
LbNotify Record(HWND hwnd, int code, intptr_t item)
{
    LbNotify n = {};
    n.code = code;
    n.id = ::GetDlgCtrlID(hwnd);
    n.hwnd = hwnd;
    n.item = item;
    return n;
}

// ---- Routing ----

TEST_F(ListBxTest, ADerivedListAnswersThroughItsMethodsAndItsOwnerNeverSeesARequest)
{
    // The count asked while the control was being made found nobody bound: the rows came once
    // the object was.
    Probe* plb = MakeList<Probe>();
    ASSERT_TRUE(plb);
    HWND hwnd = plb->Hwnd();
    EXPECT_EQ(CLbItems(hwnd), 40);
    ::UpdateWindow(hwnd);
    // UpdateWindow paints before it returns, so the first cell's text has been asked for by now.
    // The log also holds other calls, hence the search.
    EXPECT_NE(std::find(plb->calls.begin(), plb->calls.end(), "GetItemText 0 0"), plb->calls.end());
    EXPECT_EQ(cOwnerRequests, 0);

    // Shared by the cases that pass a text buffer in slot 0; the overrides write to it with
    // strcpy, so it must be a real buffer.
    char sz[256];
    // Only the slots that some case needs are listed, the others stay 0. The expected call is
    // written with decimal numbers, so key 0x41 shows as 65 and 0x40041 as 262209.
    struct Case {
        int code;
        intptr_t item, w0, w1, w4, w5, w6, w8;
        const char* szCall;
        int32_t answer;
    };
    // Arguments come from different slots by code: a column title takes its column id from slot 1,
    // a column click from slot 8, and a resize takes its new width from slot 0.
    const Case rgcase[] = {
        {lbrCount, -1, 0, 0, 0, 0, 0, 0, "GetCount", 40},
        {lbrText, 7, (intptr_t)sz, 3, 0, 0, 0, 0, "GetItemText 7 3", 7},
        {lbrRowHeight, -1, 0, 0, 0, 0, 0, 0, "GetRowHeight", 19},
        {lbrMouse, 4, 0, 0, 15, 16, WM_RBUTTONDOWN, 0, "OnMouse 4 516", 0},
        {lbrKey, -1, 0x41, 0, 0, 0, 0, 0, "OnKey 65", 0},
        {lbrTranslateKey, -1, 0x40041, 0, 0, 0, 0, 0, "TranslateKey 262209", 77},
        {8, -1, 123, 0, 0, 0, 0, 0, "Reserved6 123", 5},
        {11, -1, 0, 0, 0, 0, 0, 0, "Reserved7", 0},
        {lbrBeginDrag, 2, 5, 6, 31, 32, 0, 0, "BeginDrag 2 31 32 5 0", 1},
        {lbrIcon, 6, 0, 0, 0, 0, 0, 0, "GetIcon 6", 3},
        {lbrGetCheck, 6, 0, 0, 0, 0, 0, 0, "GetCheck 6", 2},
        {lbrSetCheck, 6, 1, 0, 0, 0, 0, 0, "SetCheck 6 1", 0},
        {lbrKeyText, 8, (intptr_t)sz, 2, 0, 0, 0, 0, "GetKeyText 8 2", 1},
        {lbrColumnTitle, -1, (intptr_t)sz, 12, 0, 0, 0, 0, "GetColumnTitle 12", 1},
        {lbrColumnClick, -1, 0, 0, 0, 0, WM_LBUTTONDOWN, 12, "OnColumnClick 12", 0},
        {lbrColumnResized, -1, 88, 12, 0, 0, 0, 12, "OnColumnResized 12 88", 0},
        {lbrFilterText, -1, (intptr_t) "ab", 1, 0, 0, 0, 0, "OnFilterText ab 1", 4},
        {28, 9, 0, 0, 0, 0, 0, 0, "Reserved17 9", 6},
        {lbrLevel, 3, 0, 0, 0, 0, 0, 0, "GetLevel 3", 0},
        {lbrExpand, 3, 0, 0, 0, 0, 0, 0, "Expand 3 0", 2},
        {lbrExpandAll, 3, 0, 0, 0, 0, 0, 0, "Expand 3 1", 2},
        {lbrCollapse, 3, 0, 0, 0, 0, 0, 0, "Collapse 3", 3},
        {lbrExpandState, 3, 0, 0, 0, 0, 0, 0, "GetExpandState 3", 3},
        {lbrNextAtLevel, 3, 1, 0, 0, 0, 0, 0, "NextAtLevel 3 1", -1},
        {lbrPaintBegin, 1, 0, 0, 0, 0, 0, 0, "OnPaintBegin 1", 0},
        {lbrDrawCell, 1, 0, 0, 0, 0, 5, 0, "DrawCell 1 5", 0},
        {lbrPaintEnd, 1, 0, 0, 0, 0, 0, 0, "OnPaintEnd 1", 0},
        {lbrMeasureCell, 1, 0, 0, 0, 0, 0, 0, "MeasureCell 1", 1},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.szCall);
        LbNotify n = Record(hwnd, c.code, c.item);
        n.w[0] = c.w0, n.w[1] = c.w1, n.w[4] = c.w4, n.w[5] = c.w5, n.w[6] = c.w6, n.w[8] = c.w8;
        // Slots 0 to 3 are the dragged item's rectangle and slots 4 and 5 the point. With 5 in
        // slot 0 and 0 in slot 3 the log ends in "5 0", the rectangle's left and bottom, after the
        // point 31 32.
        if (c.code == lbrBeginDrag)
            n.w[2] = 0, n.w[3] = 0;
        plb->calls.clear();
        EXPECT_EQ(ListBox::RouteRequest(&n), c.answer);
        // Fatal, because the next line reads the first entry. Exactly one call also shows that no
        // request is answered by asking a second method.
        ASSERT_EQ(plb->calls.size(), 1u);
        EXPECT_EQ(plb->calls[0], c.szCall);
    }
    // Codes no method stands for: 0 and no call.
    for (int code : {(int)lbrLayout, (int)lbrDropHighlight, 0, 99}) {
        LbNotify n = Record(hwnd, code, 0);
        plb->calls.clear();
        EXPECT_EQ(ListBox::RouteRequest(&n), 0) << code;
        EXPECT_TRUE(plb->calls.empty()) << code;
    }
    EXPECT_EQ(cOwnerRequests, 0);
}

TEST_F(ListBxTest, APlainListAnswersTheDefaultsAndAListWithoutItsObjectAnswersNothing)
{
    ListBox* plb = MakeList();
    ASSERT_TRUE(plb);
    HWND hwnd = plb->Hwnd();
    char sz[256] = "x";
    // The row height follows the UI text but is never under 4. With item 5 in every record, the 6
    // for lbrNextAtLevel is simply the next row, since a plain list has no levels.
    const struct {
        int code;
        int32_t answer;
    } rgcase[] = {
        {lbrCount, 0}, {lbrText, 0}, {lbrRowHeight, std::max(4, screenInfo.dyUiText)}, {lbrMouse, 1}, {lbrKey, 1},
        {lbrTranslateKey, 0}, {8, 0}, {11, 0}, {lbrBeginDrag, 0}, {lbrIcon, 0}, {lbrGetCheck, 0}, {lbrSetCheck, 0},
        {lbrKeyText, 0}, {lbrColumnTitle, 0}, {lbrColumnClick, 0}, {lbrColumnResized, 0}, {lbrFilterText, 1},
        {28, 1}, {lbrLevel, 0}, {lbrExpand, 0}, {lbrExpandAll, 0}, {lbrCollapse, 0}, {lbrExpandState, 1},
        {lbrNextAtLevel, 6}, {lbrPaintBegin, 0}, {lbrDrawCell, 0}, {lbrPaintEnd, 0}, {lbrMeasureCell, 1},
    };
    for (const auto& c : rgcase) {
        LbNotify n = Record(hwnd, c.code, 5);
        // Every code gets the buffer's address, also those that read slot 0 as a key or a state.
        // That the buffer still holds "x" after the loop shows that no default wrote to it.
        n.w[0] = (intptr_t)sz;
        EXPECT_EQ(ListBox::RouteRequest(&n), c.answer) << c.code;
    }
    EXPECT_STREQ(sz, "x");

    // A list whose options carry the router but that no object holds: every request 0, also a
    // count its owner would have answered.
    LbOptions lo;
    LbInitOptions(&lo);
    lo.pfnNotify = ListBox::RouteRequest;
    RECT rc = {0, 0, 100, 100};
    HWND hwndBare = HwndLbCreate(hwndOwner, &rc, &lo, true);
    ASSERT_TRUE(hwndBare);
    LbNotify n = Record(hwndBare, lbrRowHeight, -1);
    EXPECT_EQ(ListBox::RouteRequest(&n), 0);
    EXPECT_EQ(ListBox::RouteRequest(nullptr), 0);
    // Makes the control ask for its count again, this time through the router set in the options;
    // the 0 it gets leaves the list empty.
    LbReload(hwndBare);
    EXPECT_EQ(CLbItems(hwndBare), 0);

    // The object goes with its window; requests after that find nobody.
    ::DestroyWindow(hwnd);
    // Only the old handle value is used from here on. The object was deleted with the window, so
    // plb must not be touched.
    LbNotify nAfter = Record(hwnd, lbrRowHeight, -1);
    EXPECT_EQ(ListBox::RouteRequest(&nAfter), 0);
    EXPECT_EQ(cOwnerRequests, 0);
}

// ---- Columns ----

LbColumn Col(int id, int width, int flags = 0)
{
    LbColumn c;
    LbColumnInit(&c);
    c.id = id, c.width = width, c.flags = flags;
    return c;
}

// Trusts cColumns as it stands, so it may only be given sets whose count fits the array; the sets
// with a damaged count are never passed here.
std::vector<std::pair<int, int>> IdsAndWidths(const LbColumnSet& set)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < set.cColumns; ++i)
        v.push_back({set.rgcol[i].id, set.rgcol[i].width});
    return v;
}

TEST_F(ListBxTest, ColumnWidthsGoOutAndComeBackByPositionWithinWhatBothHave)
{
    ListBox* plb = MakeList(true);
    ASSERT_TRUE(plb);
    HWND hwnd = plb->Hwnd();
    // A new list with a header already has one column. The first of the three therefore replaces
    // it at position 0 and the other two are added, which leaves exactly three.
    for (LbColumn c : {Col(10, 80), Col(11, 60), Col(12, 70)})
        if (CLbColumns(hwnd) == 1 && c.id == 10)
            LbSetColumn(hwnd, 0, &c);
        else
            LbAddColumn(hwnd, &c);
    LbColumnSet set;
    plb->GetColumns(&set);
    EXPECT_EQ(IdsAndWidths(set), (std::vector<std::pair<int, int>>{{10, 80}, {11, 60}, {12, 70}}));

    struct Case {
        const char* szWhat;
        std::vector<std::pair<int, int>> given;   // ids are not compared
        std::vector<std::pair<int, int>> want;
    };
    // The cases build on each other, each starting from the widths the one before left. One width
    // changes only the first column; of five the last two are dropped; an empty set leaves 41, 42
    // and 43. The ids stay 10, 11 and 12 throughout.
    const Case rgcase[] = {
        {"fewer", {{99, 90}}, {{10, 90}, {11, 60}, {12, 70}}},
        {"more", {{1, 41}, {2, 42}, {3, 43}, {4, 44}, {5, 45}}, {{10, 41}, {11, 42}, {12, 43}}},
        {"none", {}, {{10, 41}, {11, 42}, {12, 43}}},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.szWhat);
        LbColumnSet setIn = {};
        for (auto [id, width] : c.given)
            setIn.rgcol[setIn.cColumns++] = Col(id, width);
        plb->SetColumns(&setIn);
        LbColumnSet setOut;
        plb->GetColumns(&setOut);
        EXPECT_EQ(IdsAndWidths(setOut), c.want);
    }
    ASSERT_TRUE(HwndLbHeader(hwnd));

    // A damaged count changes nothing.
    for (int32_t cBad : {-5, INT32_MIN}) {
        LbColumnSet setBad = {};
        setBad.cColumns = cBad;
        plb->SetColumns(&setBad);
        LbColumnSet setOut;
        plb->GetColumns(&setOut);
        // The last case's result is what the list still holds, so a case added to the table after
        // it would need this index changed.
        EXPECT_EQ(IdsAndWidths(setOut), rgcase[2].want);
    }

    // Written and read back, the set gives the same widths; a width below the column's
    // minimum is held at the minimum when applied.
    XmlPtr proot(XmlNode::Create("Panel"));
    plb->GetColumns(&set);
    // Both directions take the parent node: writing adds a Columns child under it and reading
    // looks for that child there.
    ASSERT_TRUE(set.WriteXml(proot.get()));
    // The expected text is parsed and written again before the comparison, so that the writer's
    // own spacing and quoting cannot make a difference.
    EXPECT_EQ(XmlText(proot->FindChild("Columns")),
              XmlText(XmlFrom("<Columns><Column0 ID=\"10\" Width=\"41\"/><Column1 ID=\"11\" Width=\"42\"/>"
                              "<Column2 ID=\"12\" Width=\"43\"/></Columns>")
                          .get()));
    LbColumnSet setBack = {};
    ASSERT_TRUE(setBack.ReadXml(proot.get()));
    EXPECT_EQ(IdsAndWidths(setBack), IdsAndWidths(set));
    setBack.rgcol[1].width = -500;
    plb->SetColumns(&setBack);
    LbColumn colNarrow;
    ASSERT_TRUE(FLbGetColumn(hwnd, 1, &colNarrow));
    EXPECT_EQ(colNarrow.width, colNarrow.minWidth);
}

TEST_F(ListBxTest, ColumnsReadAtMostTwentyAndOneColumnOrNoHeaderWritesNothing)
{
    // Children in document order whatever their names; a missing or damaged attribute reads 0.
    std::string text = "<Panel><Columns><!-- widths --><Zed ID=\"7\" Width=\"33\"/><Column1 Width=\"x\"/><Column2 ID=\"5\"/>";
    // Adds 22 children to the three above, 25 in all. Reading stops after twenty, so the last one
    // kept, at index 19, is Column19 with width 190.
    for (int i = 3; i < 25; ++i)
        text += "<Column" + std::to_string(i) + " ID=\"" + std::to_string(i) + "\" Width=\"" + std::to_string(i * 10) + "\"/>";
    text += "</Columns></Panel>";
    XmlPtr pdoc = XmlFrom(text);
    ASSERT_TRUE(pdoc);
    LbColumnSet set = {};
    ASSERT_TRUE(set.ReadXml(pdoc.get()));
    ASSERT_EQ(set.cColumns, 20);
    EXPECT_EQ(IdsAndWidths(set)[0], std::make_pair(7, 33));
    EXPECT_EQ(IdsAndWidths(set)[1], std::make_pair(0, 0));
    EXPECT_EQ(IdsAndWidths(set)[2], std::make_pair(5, 0));
    EXPECT_EQ(IdsAndWidths(set)[19], std::make_pair(19, 190));
    LbColumnSet setNone = {};
    XmlPtr pempty(XmlNode::Create("Panel"));
    EXPECT_FALSE(setNone.ReadXml(pempty.get()));
    EXPECT_EQ(setNone.cColumns, 0);

    // Writing back twenty gives twenty; a damaged count writes what the set can hold.
    XmlPtr pout(XmlNode::Create("Panel"));
    set.cColumns = 1000;
    ASSERT_TRUE(set.WriteXml(pout.get()));
    EXPECT_EQ(pout->FindChild("Columns")->cChildren, 20);

    // One column, and a list without a header strip (one default column), write nothing.
    for (bool fHeader : {true, false}) {
        ListBox* plb = MakeList(fHeader);
        ASSERT_TRUE(plb);
        LbColumnSet setList;
        plb->GetColumns(&setList);
        EXPECT_EQ(setList.cColumns, 1);
        if (!fHeader) {
            LbColumn colDefault;
            LbColumnInit(&colDefault);
            // Compared byte by byte: the single column reported without a header is exactly what
            // LbColumnInit makes, not something read from the control.
            EXPECT_EQ(memcmp(&setList.rgcol[0], &colDefault, sizeof colDefault), 0);
        }
        XmlPtr p(XmlNode::Create("Panel"));
        // True means that nothing failed, not that something was written; the parent stays without
        // a Columns child.
        EXPECT_TRUE(setList.WriteXml(p.get()));
        EXPECT_EQ(p->cChildren, 0);
        plb->DestroySelf();
    }
    // A list without a header strip also writes nothing though its control has columns.
    ListBox* plb = MakeList(false);
    LbColumn c = Col(4, 50);
    // The control now has a real extra column, yet the set read back still counts 1, because the
    // missing header strip decides.
    LbAddColumn(plb->Hwnd(), &c);
    LbColumnSet setPlain;
    plb->GetColumns(&setPlain);
    EXPECT_EQ(setPlain.cColumns, 1);
}

// ---- FontColor ----

TEST_F(ListBxTest, FontColorElementRoundTripsAndReadsBackReadable)
{
    FontColor fc;
    fc.InitArial();
    FontDescInit(&fc.font, "Courier New", 10, true, false);
    // Set after FontDescInit so that the comparison of the whole record below also covers the
    // character set and pitch in the XML.
    fc.font.bCharSet = 238;
    fc.font.bPitchFamily = 0x31;
    // A COLORREF keeps red in its lowest byte, so this value is 0x563412, while the attribute is
    // written in the order red, green, blue as #123456.
    fc.rgbText = RGB(0x12, 0x34, 0x56);
    fc.rgbBack = RGB(0xfe, 0xdc, 0xba);
    XmlPtr proot(XmlNode::Create("Panel"));
    ASSERT_TRUE(fc.WriteXml("ListDisplay", proot.get()));
    const XmlNode* pnode = proot->FindChild("ListDisplay");
    ASSERT_TRUE(pnode);
    char sz[64];
    ASSERT_TRUE(pnode->FGetAttr("TextColor", sz, 63));
    EXPECT_STREQ(sz, "#123456");
    ASSERT_TRUE(pnode->FGetAttr("BackColor", sz, 63));
    EXPECT_STREQ(sz, "#fedcba");
    const XmlNode* pfont = pnode->FindChild("Font");
    // The element gives whole points, while the record counts in quarter points: a size of 10 is
    // held as 40.
    ASSERT_TRUE(pfont && pfont->FGetAttr("psize", sz, 63));
    EXPECT_STREQ(sz, "10");
    FontColor fcBack;
    ASSERT_TRUE(fcBack.ReadXml("ListDisplay", proot.get()));
    EXPECT_EQ(memcmp(&fcBack, &fc, sizeof fc), 0);

    FontColor fcDefault;
    fcDefault.InitDefault();
    struct Case {
        const char* szWhat;
        const char* szXml;
        // The element counts only as a direct child of the node given: in the last case it sits
        // one level deeper, inside X, and is not found.
        bool fPresent;
        COLORREF rgbText, rgbBack;
        const char* szFace;   // null: the default list font, whole
        // In quarter points and compared only when a face is given. A psize of 12 becomes 48 and a
        // qpsize of 30 stays 30, which is 7.5 points. Sizes 0 and 100000 give way to the default
        // size, while 1638 is kept as 6552.
        int qp;
    };
    // Text too close to its background is replaced by its inverse: 240 on 255 becomes 255 - 240 =
    // 15. Around middle grey the inverse is no better, 128 turning into 127, so black or white is
    // taken, black on 128 and white on 127. Damaged colours end up as black on black does.
    const Case rgcase[] = {
        {"white on white", "<P><L TextColor=\"#ffffff\" BackColor=\"#ffffff\"/></P>", true, rgbBlack, rgbWhite, nullptr, 0},
        {"black on black", "<P><L TextColor=\"#000000\" BackColor=\"#000000\"/></P>", true, rgbWhite, rgbBlack, nullptr, 0},
        {"near colours", "<P><L TextColor=\"#f0f0f0\" BackColor=\"#ffffff\"/></P>", true, RGB(15, 15, 15), rgbWhite, nullptr, 0},
        {"middle grey", "<P><L TextColor=\"#808080\" BackColor=\"#808080\"/></P>", true, rgbBlack, RGB(128, 128, 128), nullptr, 0},
        {"dark grey", "<P><L TextColor=\"#7a7a7a\" BackColor=\"#7f7f7f\"/></P>", true, rgbWhite, RGB(127, 127, 127), nullptr, 0},
        {"damaged colours", "<P><L TextColor=\"red\" BackColor=\"#12\"/></P>", true, rgbWhite, rgbBlack, nullptr, 0},
        {"no Font keeps the list font", "<P><L TextColor=\"#ff0000\"/></P>", true, RGB(255, 0, 0), fcDefault.rgbBack, nullptr, 0},
        {"Font without a face", "<P><L><Font psize=\"12\" italic=\"\"/></L></P>", true, fcDefault.rgbText, fcDefault.rgbBack,
         fcDefault.font.szFace, 48},
        {"Font of size 0", "<P><L><Font name=\"Arial\" psize=\"0\"/></L></P>", true, fcDefault.rgbText, fcDefault.rgbBack,
         "Arial", fcDefault.font.qpSize},
        {"Font larger than any list shows", "<P><L><Font name=\"Arial\" psize=\"100000\"/></L></P>", true,
         fcDefault.rgbText, fcDefault.rgbBack, "Arial", fcDefault.font.qpSize},
        {"largest size kept", "<P><L><Font name=\"Arial\" psize=\"1638\"/></L></P>", true, fcDefault.rgbText,
         fcDefault.rgbBack, "Arial", 1638 * 4},
        {"quarter points", "<P><L><Font name=\"NoSuchFaceAnywhere\" qpsize=\"30\"/></L></P>", true, fcDefault.rgbText,
         fcDefault.rgbBack, "NoSuchFaceAnywhere", 30},
        {"no element", "<P><Other/><X><L TextColor=\"#ff0000\"/></X></P>", false, fcDefault.rgbText, fcDefault.rgbBack,
         nullptr, 0},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.szWhat);
        XmlPtr pdoc = XmlFrom(c.szXml);
        ASSERT_TRUE(pdoc);
        FontColor fcRead;
        // The record starts out different from the defaults, so a field that reading left alone
        // would show. A missing element also fills in the defaults, although the answer is false.
        fcRead.InitArial();
        fcRead.rgbText = RGB(1, 2, 3);
        EXPECT_EQ(fcRead.ReadXml("L", pdoc.get()), c.fPresent);
        EXPECT_EQ(fcRead.rgbText, c.rgbText);
        EXPECT_EQ(fcRead.rgbBack, c.rgbBack);
        // Holds for each case, whatever the XML said: a record read back has text that can be told
        // from its background.
        EXPECT_FALSE(FRgbClose(fcRead.rgbText, fcRead.rgbBack));
        if (!c.szFace) {
            EXPECT_EQ(memcmp(&fcRead.font, &fcDefault.font, sizeof fcDefault.font), 0);
        } else {
            EXPECT_STREQ(fcRead.font.szFace, c.szFace);
            EXPECT_EQ(fcRead.font.qpSize, c.qp);
        }
    }
}

// ---- The dialog ----

COLORREF rgbPicked;
FontDesc fontPicked;
std::vector<std::string> pickerTitles;
// Answers true, as if the user had chosen a colour and confirmed, so no system dialog opens that
// the steps could not drive. The title is kept to show which picker was asked for.
bool PickColor(const char* szTitle, COLORREF* prgb)
{
    pickerTitles.push_back(szTitle);
    *prgb = rgbPicked;
    return true;
}
bool PickFont(const char* szTitle, FontDesc* pdesc)
{
    pickerTitles.push_back(szTitle);
    *pdesc = fontPicked;
    return true;
}

std::vector<std::string> alerts;
// The button the next alert reports as pressed. It must be set before OK is pressed, since the
// alert is answered while that press is handled.
int answer = IDNO;
int RecordAlert(const char* sz, int, int)
{
    alerts.push_back(sz);
    return answer;
}

// The key is captured by value because the step runs later, when this function has long returned.
DlgStep Press(int key)
{
    return [key](DlgRunState* prs) { PressDlgKey(prs, key); };
}
// The colour is stored when the step runs, not when the list of steps is built. Two picks in one
// run share the single variable, so setting it early would make both return the last colour.
DlgStep PickThenPress(COLORREF rgb, int key)
{
    return [rgb, key](DlgRunState* prs) {
        rgbPicked = rgb;
        PressDlgKey(prs, key);
    };
}

// The sample's colour well inside its sunken frame, off the text.
COLORREF SamplePixel(DlgRunState* prs)
{
    // Painting is finished first, since a picked colour may only have marked the sample as needing
    // paint and the pixel read would be the old one.
    HWND hwndSample = HwndOfDlgKey(prs, keyFcSample);
    ::UpdateWindow(hwndSample);
    RECT rc;
    ::GetClientRect(hwndSample, &rc);
    HDC hdc = ::GetDC(hwndSample);
    COLORREF rgb = ::GetPixel(hdc, rc.right - 6, rc.bottom - 6);
    ::ReleaseDC(hwndSample, hdc);
    return rgb;
}

// The list draws itself into memory, so windows lying over it, such as the dialog, do not matter.
// Each canvas starts from the same fill, so a pixel the list leaves undrawn is equal in two
// prints.
std::unique_ptr<DibCanvas> Print(HWND hwnd)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    auto pcv = std::make_unique<DibCanvas>(rc.right, rc.bottom, RGB(1, 2, 3));
    ::SendMessageW(hwnd, WM_PRINTCLIENT, (WPARAM)pcv->Hdc(), PRF_CLIENT);
    return pcv;
}

// Counts over the window's present client area, so both canvases must have been printed at that
// size; the list may not be resized in between.
int CDiffering(HWND hwnd, const DibCanvas& a, const DibCanvas& b)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    int c = 0;
    for (int y = 0; y < rc.bottom; ++y)
        for (int x = 0; x < rc.right; ++x)
            c += a.At(x, y) != b.At(x, y);
    return c;
}

int CPixelsOf(const DibCanvas& cv, COLORREF rgb) { return cv.Count(rgb); }

struct RowsList : ListBox {
    int32_t GetCount() override { return 30; }
    int32_t GetItemText(int item, int, char* sz) override
    {
        return snprintf(sz, 256, "row %d with some text", item);
    }
};

TEST_F(ListBxTest, OkOnUnreadableColoursAsksAndNoKeepsTheDialogOpen)
{
    Unsuppressed un;
    SetAlertAnswerForTest(RecordAlert);
    SetFontColorPickersForTest(PickColor, PickFont);
    alerts.clear();
    pickerTitles.clear();
    FontColor fc;
    fc.InitArial();
    // Kept for the check after Cancel, which compares every byte of the caller's record.
    const FontColor fcBefore = fc;
    std::string title;
    bool fOk = RunWithDlgSteps(
        {[&](DlgRunState* prs) { title = WindowTextUtf8(prs->hwnd); },
         PickThenPress(rgbWhite, keyFcTextColor),   // white on white
         [&](DlgRunState* prs) {
             EXPECT_EQ(SamplePixel(prs), rgbWhite);
             answer = IDNO;
             PressDlgKey(prs, dlgKeyOk);
         },
         [&](DlgRunState* prs) {
             // This step runs only after the alert was answered No, so the window still being
             // there shows that OK was taken back.
             EXPECT_EQ(alerts.size(), 1u);
             EXPECT_TRUE(::IsWindow(prs->hwnd)) << "No keeps the dialog open";
             ::PostMessageW(prs->hwnd, WM_COMMAND, IDCANCEL, 0);
         }},
        [&] { return FEditFontColor("Set All Panel Fonts & Colors", &fc, nullptr); });
    EXPECT_FALSE(fOk);
    EXPECT_EQ(title, "Set All Panel Fonts & Colors");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "It will be difficult to read text because the text and background colors are very similar. "
                         "Are you sure you want to keep this change?");
    EXPECT_EQ(memcmp(&fc, &fcBefore, sizeof fc), 0) << "Cancel leaves the caller's record";
    EXPECT_EQ(pickerTitles, std::vector<std::string>{"List Text Color"});

    // Yes keeps the change; Enter is OK. Readable colours are not asked about.
    answer = IDYES;
    // Starts again from the untouched record, so the same pick is once more white on white. A null
    // title gives the dialog its standard one.
    fOk = RunWithDlgSteps({[&](DlgRunState* prs) { title = WindowTextUtf8(prs->hwnd); },
                           PickThenPress(rgbWhite, keyFcTextColor), Press(dlgKeyOk)},
                          [&] { return FEditFontColor(nullptr, &fc, nullptr); });
    EXPECT_TRUE(fOk);
    EXPECT_EQ(title, "Font & Colors");
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(fc.rgbText, rgbWhite);
    EXPECT_EQ(fc.rgbBack, rgbWhite);

    fontPicked = fcBefore.font;
    fontPicked.grfStyle |= grfFontItalic;
    // The record is now white on white from the run before. Dark blue text makes it readable
    // again, so OK asks nothing and the count of alerts stays at 2.
    fOk = RunWithDlgSteps(
        {PickThenPress(RGB(0, 0, 128), keyFcTextColor), Press(keyFcFont),
         [](DlgRunState* prs) {
             // Enter goes in as real keyboard input, which reaches whichever window has the focus;
             // OK gets it first so that the key lands in this dialog.
             HWND hwndFocus = HwndOfDlgKey(prs, dlgKeyOk);
             ::SetFocus(hwndFocus);
             INPUT in[2] = {};
             in[0].type = in[1].type = INPUT_KEYBOARD;
             in[0].ki.wVk = in[1].ki.wVk = VK_RETURN;
             in[1].ki.dwFlags = KEYEVENTF_KEYUP;
             ::SendInput(2, in, sizeof in[0]);
         }},
        [&] { return FEditFontColor(nullptr, &fc, nullptr); });
    EXPECT_TRUE(fOk);
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(fc.rgbText, RGB(0, 0, 128));
    EXPECT_TRUE(fc.font.grfStyle & grfFontItalic);
}

TEST_F(ListBxTest, CancelAfterALivePreviewPutsTheListBackToThePixel)
{
    SetFontColorPickersForTest(PickColor, PickFont);
    RowsList* plb = MakeList<RowsList>();
    ASSERT_TRUE(plb);
    HWND hwnd = plb->Hwnd();
    FontColor fcList;
    fcList.InitArial();
    plb->SetFontColor(&fcList);
    const auto pcvBefore = Print(hwnd);
    // Row height and picture are taken once, after the Arial setting and before the first dialog,
    // and serve both rounds below.
    const int dyRowBefore = DyLbRow(hwnd);
    FontDescInit(&fontPicked, "Courier New", 16, true, false);

    const COLORREF rgbRed = RGB(255, 0, 0), rgbYellow = RGB(255, 255, 0);
    // Cancel has to come first: it must end where it began, at the state recorded above. After the
    // OK round the list keeps the new look and no longer matches that record.
    for (bool fOk : {false, true}) {
        SCOPED_TRACE(fOk ? "OK" : "Cancel");
        // These values fail the checks below if the step that fills them never runs.
        int cRedSeen = -1, cYellowSeen = -1, dyRowSeen = 0;
        COLORREF rgbSample = 0;
        int r = RunWithDlgSteps({PickThenPress(rgbRed, keyFcTextColor), PickThenPress(rgbYellow, keyFcBackColor),
                                 Press(keyFcFont),
                                 [&](DlgRunState* prs) {
                                     // Taken while the dialog is still open, after both colours
                                     // and the font were picked but before anything was confirmed.
                                     auto pcv = Print(hwnd);
                                     cRedSeen = CPixelsOf(*pcv, rgbRed);
                                     cYellowSeen = CPixelsOf(*pcv, rgbYellow);
                                     dyRowSeen = DyLbRow(hwnd);
                                     rgbSample = SamplePixel(prs);
                                     PressDlgKey(prs, fOk ? dlgKeyOk : dlgKeyCancel);
                                 }},
                                [&] { return plb->EditFontColor(); });
        EXPECT_EQ(r, fOk ? 1 : 0);
        // The list showed each change while the dialog ran.
        EXPECT_GT(cRedSeen, 0);
        // The background fills the space around the text in a list of 300 by 200, about 60,000
        // pixels, so 1000 is a low bar that does not depend on the font.
        EXPECT_GT(cYellowSeen, 1000);
        EXPECT_GT(dyRowSeen, dyRowBefore);
        EXPECT_EQ(rgbSample, rgbYellow);
        FontColor fcNow;
        plb->GetFontColor(&fcNow);
        auto pcvAfter = Print(hwnd);
        if (!fOk) {
            EXPECT_EQ(CDiffering(hwnd, *pcvAfter, *pcvBefore), 0);
            EXPECT_EQ(DyLbRow(hwnd), dyRowBefore);
            EXPECT_EQ(memcmp(&fcNow, &fcList, sizeof fcNow), 0);
        } else {
            EXPECT_EQ(fcNow.rgbText, rgbRed);
            EXPECT_EQ(fcNow.rgbBack, rgbYellow);
            EXPECT_STREQ(fcNow.font.szFace, "Courier New");
            EXPECT_GT(CPixelsOf(*pcvAfter, rgbYellow), 1000);
        }
    }
}

// A font the control was given directly, as a dialog gives its items its own, is the one a
// Cancel after a font preview puts back.
TEST_F(ListBxTest, CancelAfterAFontPreviewPutsBackAFontGivenToTheControlDirectly)
{
    SetFontColorPickersForTest(PickColor, PickFont);
    RowsList* plb = MakeList<RowsList>();
    ASSERT_TRUE(plb);
    HWND hwnd = plb->Hwnd();
    FontDesc descGiven;
    FontDescInit(&descGiven, "Courier New", 14, false, true);
    // This font stays the test's own. The list goes on using it until it is destroyed, so at the
    // end the list goes first and the handle is deleted after it.
    HFONT hfontGiven = FontCreate(deviceScreen, &descGiven);
    ::SendMessageW(hwnd, WM_SETFONT, (WPARAM)hfontGiven, TRUE);
    const auto pcvBefore = Print(hwnd);
    FontDescInit(&fontPicked, "Arial", 20, true, false);
    int r = RunWithDlgSteps({Press(keyFcFont), Press(dlgKeyCancel)}, [&] { return plb->EditFontColor(); });
    EXPECT_EQ(r, 0);
    // The very same handle has to come back; a new font made from an equal description would not
    // pass.
    EXPECT_EQ(HfontLb(hwnd), hfontGiven);
    EXPECT_EQ(CDiffering(hwnd, *Print(hwnd), *pcvBefore), 0);
    plb->DestroySelf();
    DeleteFontHandle(hfontGiven);
}

TEST_F(ListBxTest, TheListGoingWhileItsDialogRunsEndsThePreviewSafely)
{
    SetFontColorPickersForTest(PickColor, PickFont);
    RowsList* plb = MakeList<RowsList>();
    ASSERT_TRUE(plb);
    // The first step destroys the owner and with it the list whose EditFontColor is still running.
    // The later steps go on changing colour and font in the dialog, which by then has no list to
    // preview on; plb is not used after this call.
    int r = RunWithDlgSteps({[&](DlgRunState*) { ::DestroyWindow(hwndOwner); },
                             PickThenPress(RGB(255, 0, 0), keyFcTextColor), Press(keyFcFont), Press(dlgKeyCancel)},
                            [&] { return plb->EditFontColor(); });
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(::IsWindow(hwndOwner));
    // Tells TearDown that the owner is already gone.
    hwndOwner = nullptr;

    // SetFont refuses nothing it can make; a face the system lacks still gives a font, kept
    // as asked so that settings keep the user's choice.
    ListBox lb;
    FontDesc desc;
    FontDescInit(&desc, "NoSuchFaceAnywhere", 11, false, false);
    EXPECT_TRUE(lb.SetFont(&desc));
    EXPECT_STREQ(lb.Font().szFace, "NoSuchFaceAnywhere");
}

// A derived list whose answer destroys it: the object goes with its window at once, and the
// paint that asked finishes without it.
struct SelfDestroying : ListBox {
    // Null until the test sets it, so the paints before that answer normally and destroy nothing.
    HWND* phwndOwner = nullptr;
    int32_t GetCount() override { return 10; }
    int32_t GetItemText(int item, int, char* sz) override
    {
        if (item == 2 && phwndOwner && *phwndOwner) {
            // The handle is copied and the shared one cleared before the window goes, so that a
            // request arriving during the destruction cannot start a second one. Afterwards the
            // object no longer exists, so only a constant is returned and no member is read.
            HWND h = *phwndOwner;
            *phwndOwner = nullptr;
            ::DestroyWindow(h);
            return 0;
        }
        return snprintf(sz, 256, "row %d", item);
    }
};

TEST_F(ListBxTest, AListDestroyedByItsOwnAnswerStopsAskingIt)
{
    auto plb = MakeList<SelfDestroying>();
    ASSERT_TRUE(plb);
    HWND hwnd = plb->Hwnd();
    // A variable of the test, not the fixture's member: the list writes null through the pointer,
    // and the variable is still there once the list is gone.
    HWND hwndOwnerCopy = hwndOwner;
    plb->phwndOwner = &hwndOwnerCopy;
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::UpdateWindow(hwnd);
    EXPECT_FALSE(::IsWindow(hwnd));
    hwndOwner = nullptr;
}

// ---- The floating list ----

struct SpyBox : CorEditBox {
    std::vector<std::pair<int, HWND>> commands;
    LRESULT OnCommand(int code, int, HWND hwndCtl) override
    {
        commands.push_back({code, hwndCtl});
        return 0;
    }
};

TEST_F(ListBxTest, AFloatingListCarriesItsListAtItsOwnSizeAndHandsCommandsToTheEditBox)
{
    RECT rcBox = {10, 250, 200, 272};
    // The create function returns the base type; the cast back to the object passed in gives
    // access to its log of commands.
    auto pbox = (SpyBox*)CorEditBoxCreate(new SpyBox, hwndOwner, &rcBox, true, false, false);
    ASSERT_TRUE(pbox);
    RowsList* plb = MakeList<RowsList>();
    ASSERT_TRUE(plb);
    FloatingListBox* pfl = FloatingListBoxNew(pbox, plb);
    ASSERT_TRUE(pfl);
    // MakeList made the list a child of the owner; putting it into the floating list gave it the
    // pop-up as its new parent.
    EXPECT_EQ(::GetParent(plb->Hwnd()), pfl->hwnd);
    // IsWindowVisible also looks at the parents, so a list in a hidden pop-up counts as hidden
    // even when it is set to show. Only a visible pop-up with a hidden list fails here.
    EXPECT_TRUE(::IsWindowVisible(plb->Hwnd()) || !::IsWindowVisible(pfl->hwnd));
    ::SetWindowPos(pfl->hwnd, nullptr, 100, 100, 240, 130, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RECT rcPopup, rcList;
    ::GetClientRect(pfl->hwnd, &rcPopup);
    ::GetWindowRect(plb->Hwnd(), &rcList);
    // The list's outer size is compared with the pop-up's client area, whose left and top are 0,
    // so right and bottom are its width and height.
    EXPECT_EQ(rcList.right - rcList.left, rcPopup.right);
    EXPECT_EQ(rcList.bottom - rcList.top, rcPopup.bottom);
    EXPECT_TRUE(::IsWindowVisible(plb->Hwnd()));

    ::SendMessageW(pfl->hwnd, WM_COMMAND, MAKEWPARAM(7, 2), (LPARAM)plb->Hwnd());
    // MAKEWPARAM(7, 2) puts the control id in the low word and the notification code in the high
    // one. The edit box gets the code 2, but not the list's handle that was sent along.
    ASSERT_EQ(pbox->commands.size(), 1u);
    EXPECT_EQ(pbox->commands[0].first, 2);
    EXPECT_EQ(pbox->commands[0].second, pfl->hwnd) << "the pop-up stands as the source";
    pfl->DestroySelf();   // the list goes with it
    EXPECT_EQ(cOwnerRequests, 0);
}

// An edit box whose object outlives its window, so that a call reaching it after it went shows.
struct KeptBox : SpyBox {
    bool fGone = false;
    // The object is a local variable of the test, so it must not be deleted when its window goes;
    // the flag records that moment instead.
    void DeleteSelf(int) override { fGone = true; }
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override
    {
        EXPECT_FALSE(fGone) << "a command reached an edit box that went";
        return SpyBox::OnCommand(code, id, hwndCtl);
    }
};

TEST_F(ListBxTest, AFloatingListOutlivingItsEditBoxHandsItNothing)
{
    // The pop-up belongs to the main frame, not to the edit box's window: it can stay when the
    // edit box goes.
    RECT rcBox = {10, 250, 200, 272};
    KeptBox box;
    ASSERT_TRUE(CorEditBoxCreate(&box, hwndOwner, &rcBox, true, false, false));
    RowsList* plb = MakeList<RowsList>();
    ASSERT_TRUE(plb);
    FloatingListBox* pfl = FloatingListBoxNew(&box, plb);
    ASSERT_TRUE(pfl);
    HWND hwndPopup = pfl->hwnd, hwndList = plb->Hwnd();
    ::SendMessageW(hwndPopup, WM_COMMAND, MAKEWPARAM(7, 2), (LPARAM)hwndList);
    // Shows that commands do get through while the edit box lives, without which the unchanged
    // count at the end would prove nothing.
    ASSERT_EQ(box.commands.size(), 1u);

    ::DestroyWindow(box.hwnd);
    ASSERT_TRUE(box.fGone);
    // The pop-up has to be alive still, or the message that follows would go nowhere and the test
    // would pass without checking anything.
    ASSERT_TRUE(::IsWindow(hwndPopup));
    ::SendMessageW(hwndPopup, WM_COMMAND, MAKEWPARAM(7, 2), (LPARAM)hwndList);
    EXPECT_EQ(box.commands.size(), 1u);
    ::DestroyWindow(hwndPopup);
}

}  // namespace
