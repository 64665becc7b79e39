// The Text List dialog run modally and driven by messages: its buttons edit the caller's list in
// place, Cancel restores it, and the flags choose the buttons. The list control is read through
// its owner's requests and its own selection.
#include <gtest/gtest.h>
#include "dlgsteps.h"
#include "toolkit_util.h"
#include "toolbox/dlgalert.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include "toolbox/screen.h"
#include "toolbox/textlist.h"
#include "toolbox/winuni.h"
#include <string>
#include <utility>
#include <vector>

namespace {

HWND HwndList(DlgRunState* prs) { return HwndOfDlgKey(prs, txkList); }

// The list's selection, sorted.
std::vector<int> SelOf(DlgRunState* prs) { return LbSelectedRows(HwndList(prs)); }

LbOptions OptionsOf(DlgRunState* prs)
{
    LbOptions lo;
    LbGetOptions(HwndList(prs), &lo);
    return lo;
}

// Selects rows as a user would: the list tells the dialog of the change.
void Select(DlgRunState* prs, std::vector<int> rows)
{
    Plex* ppl = HplNew(sizeof(int32_t), 4, false);
    for (int32_t r : rows)
        FAppendToPl(ppl, &r);
    LbSetSelection(HwndList(prs), ppl);
    PressDlgKey(prs, txkList, LBN_SELCHANGE);
}

// Plays the list's part: the rows' text belongs to the dialog, so the request goes to prs->hwnd,
// which writes the text to the address in w[0]. The buffer starts empty, so an unanswered request
// gives "".
std::string RowText(DlgRunState* prs, int row)
{
    char sz[256] = "";
    LbNotify n = {};
    n.code = lbrText;
    n.id = ::GetDlgCtrlID(HwndList(prs));
    n.hwnd = HwndList(prs);
    n.item = row;
    n.w[0] = (intptr_t)sz;
    ::SendMessageW(prs->hwnd, msgLbRequest, lbrText, (LPARAM)&n);
    return sz;
}

// A step answering the prompt the next step opens: its edit gets the text, then OK.
DlgStep Answer(const char* sz)
{
    // Works only while the prompt is the running dialog, since it takes the first Edit child of
    // prs->hwnd; it has to follow a Press that opens one. Only the pointer sz is captured, so the
    // text must outlive the run, as a literal does.
    return [sz](DlgRunState* prs) {
        HWND hwndEdit = ::FindWindowExW(prs->hwnd, nullptr, L"Edit", nullptr);
        ASSERT_NE(hwndEdit, nullptr);
        SetWindowTextUtf8(hwndEdit, sz);
        PressDlgKey(prs, dlgKeyOk);
    };
}
// Presses a button of the Text List from a posted message, so that a prompt it opens runs in the
// step loop rather than inside this step.
DlgStep Press(int key)
{
    // The control's id is its index in the dialog plus idDlgItemFirst, not the key itself, so the
    // key is looked up first.
    return [key](DlgRunState* prs) {
        int id = idDlgItemFirst + DlgIndexFromKey(prs, key);
        ::PostMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(prs->hwnd, id));
    };
}
// Gives a lambda the type DlgStep, so that it can stand in one brace list with Press and Answer.
DlgStep Check(std::function<void(DlgRunState*)> f) { return f; }

// Globals, because the alert hook is a plain function that cannot capture anything. SetUp resets
// both, and a step may change gAnswer in the middle of a run.
int cAlerts;
int gAnswer = IDYES;
int CountingAnswer(const char*, int, int)
{
    ++cAlerts;
    return gAnswer;
}

// Returns a copy, so a result taken before a run stays as it was while the dialog edits the list
// in place.
std::vector<std::pair<std::string, int>> Rows(const Stl* stl)
{
    std::vector<std::pair<std::string, int>> v;
    for (int i = 0; i < stl->count; ++i) {
        char sz[256];
        int32_t val;
        GetStlSzAndValue(stl, i, sz, &val);
        v.push_back({sz, val});
    }
    return v;
}

// Each test gets a fresh desc with its own list, edited by the dialog through desc.stl and freed
// in TearDown. Tests set flags, call Fill, then Run, and read the outcome from desc.
class TextListTest : public ScreenTest {
protected:
    TextListDesc desc;
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(FStartDlgsWithList());
        // Comes before the fields are set, because it fills desc with its starting values. A test
        // that calls it again must put stl back itself.
        TextListInit(&desc);
        desc.szItemName = "Name";
        desc.stl = HstlNew(8);
        cAlerts = 0;
        gAnswer = IDYES;
        SetAlertAnswerForTest(CountingAnswer);
    }
    void TearDown() override
    {
        // The hook is global, so it is taken out here or it would go on answering alerts in later
        // tests.
        SetAlertAnswerForTest(nullptr);
        FreeHstl(desc.stl);
        ScreenTest::TearDown();
    }
    void Fill(std::vector<std::pair<std::string, int>> rows)
    {
        // The list is emptied and not replaced, so desc.stl stays the pointer that TearDown frees.
        EmptyStl(desc.stl);
        for (auto& r : rows)
            FAppendSzInStl(desc.stl, r.first.c_str(), r.second);
    }
    // Returns what FTextListEdit returned: 1 when the dialog ended as OK, 0 when it ended as
    // Cancel. The steps run inside that modal call, so they see desc.stl while it is being edited.
    int Run(std::vector<DlgStep> steps)
    {
        return RunWithDlgSteps(std::move(steps), [&] { return FTextListEdit(&desc); });
    }
};

using Row = std::pair<std::string, int>;

TEST_F(TextListTest, AddInsertsAtTheSortedPlaceAndRefusesABlank)
{
    Fill({{"beta", 0}, {"delta", 0}});
    // Of the four adds two leave no row: the blank one and the one that begins with a space.
    // "Charlie" lands at index 1, between beta and delta, so capitals do not count in the order.
    int r = Run({Press(txkAdd), Answer("Charlie"),
                 Check([](DlgRunState* prs) { EXPECT_EQ(SelOf(prs), std::vector<int>{1}); EXPECT_EQ(RowText(prs, 1), "Charlie"); }),
                 Press(txkAdd), Answer("   "), Press(txkAdd), Answer(" leading"), Press(txkAdd), Answer("_alpha"),
                 Press(txkOk)});
    EXPECT_EQ(r, 1);
    // "_alpha" comes first, as a comparison in lower case puts it: '_' is 0x5F, below 'b' at 0x62
    // but above 'B' at 0x42.
    EXPECT_EQ(Rows(desc.stl), (std::vector<Row>{{"_alpha", 0}, {"beta", 0}, {"Charlie", 0}, {"delta", 0}}));
    EXPECT_EQ(desc.selection, 0);   // the row added last stays selected
    EXPECT_TRUE(desc.flags & txlModified);
    EXPECT_EQ(desc.keyEnd, txkOk);
}

TEST_F(TextListTest, DeletingSeveralRowsAsksDeletingOneDoesNot)
{
    Fill({{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 0}});
    // Must live until Run has returned, as it acts for the time it is in scope.
    Unsuppressed shown;   // the question must really be asked
    gAnswer = IDNO;
    // The first Delete is answered No and changes nothing, so the same three rows are still
    // selected for the second. That one, answered Yes, leaves a and d with d selected; deleting a
    // alone then asks nothing, so cAlerts stays at 2.
    int r = Run({Check([](DlgRunState* prs) { Select(prs, {1, 2, 4}); }), Press(txkDelete),
                 Check([](DlgRunState*) { EXPECT_EQ(cAlerts, 1); gAnswer = IDYES; }), Press(txkDelete),
                 Check([](DlgRunState* prs) {
                     EXPECT_EQ(cAlerts, 2);
                     EXPECT_EQ(SelOf(prs), std::vector<int>{1});   // the row now at the first removed place
                     Select(prs, {0});
                 }),
                 Press(txkDelete), Press(txkOk)});
    EXPECT_EQ(r, 1);
    EXPECT_EQ(cAlerts, 2);
    EXPECT_EQ(Rows(desc.stl), (std::vector<Row>{{"d", 0}}));
}

TEST_F(TextListTest, RenamingARowToItsOwnTextKeepsOneRowInPlace)
{
    desc.flags |= txlProperties;
    // Only b has a value other than 0, so the result shows whether a rename carries the value
    // along.
    Fill({{"a", 0}, {"b", 3}, {"c", 0}});
    // The selection follows the renamed row, so the second and third rename need no new Select.
    // The new text must not be refused as a duplicate of the row's own old text, either the same
    // ("b") or in another case ("B").
    int r = Run({Check([](DlgRunState* prs) { Select(prs, {1}); }), Press(txkProperties), Answer("b"),
                 Check([](DlgRunState* prs) { EXPECT_EQ(SelOf(prs), std::vector<int>{1}); }), Press(txkProperties), Answer("B"),
                 Press(txkProperties), Answer("zed"), Press(txkOk)});
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Rows(desc.stl), (std::vector<Row>{{"a", 0}, {"c", 0}, {"zed", 3}}));
    // "zed" sorts behind "c", so the row moved from index 1 to 2 and the selection moved with it.
    EXPECT_EQ(desc.selection, 2);
}

TEST_F(TextListTest, CancelAfterAddsAndDeletesRestoresTheListExactly)
{
    // Two rows share the text "y" but differ in value, so a restore that went by text alone, or
    // merged equal rows, would show.
    Fill({{"x", 5}, {"y", 7}, {"y", 9}});
    desc.selection = 2;
    std::vector<Row> before = Rows(desc.stl);
    // "w" is inserted first, giving w, x, y, y. Deleting rows 1 and 2 then takes x and the y with
    // 7, which leaves the 2 rows counted in the next step.
    int r = Run({Press(txkAdd), Answer("w"), Check([](DlgRunState* prs) { Select(prs, {1, 2}); }), Press(txkDelete),
                 Check([this](DlgRunState*) { EXPECT_EQ(desc.stl->count, 2); }), Press(txkCancel)});
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Rows(desc.stl), before);
    // The selection the caller passed in comes back too, though the steps moved it.
    EXPECT_EQ(desc.selection, 2);
    EXPECT_EQ(desc.keyEnd, txkCancel);
}

TEST_F(TextListTest, CheckBoxModeAllAndNoneSetEveryRowAndDeleteNeedsNoSelection)
{
    // In this mode a row's value is its check mark, and Delete follows the marks and not the
    // selection: it is enabled once a row is checked, even with nothing selected.
    desc.flags |= txlCheckBoxes | txlAllNone;
    Fill({{"a", 0}, {"b", 0}, {"c", 0}});
    int r = Run({Check([](DlgRunState* prs) {
                     EXPECT_EQ(OptionsOf(prs).w[13], 1);
                     EXPECT_FALSE(FDlgItemEnabled(prs, txkDelete));
                 }),
                 Press(txkAll),
                 Check([this](DlgRunState* prs) {
                     // Read while the dialog is still open: the marks reach the caller's list at
                     // once, not when OK is pressed.
                     EXPECT_EQ(Rows(desc.stl), (std::vector<Row>{{"a", 1}, {"b", 1}, {"c", 1}}));
                     EXPECT_TRUE(SelOf(prs).empty());
                     EXPECT_TRUE(FDlgItemEnabled(prs, txkDelete));
                 }),
                 Press(txkNone),
                 Check([this](DlgRunState* prs) {
                     EXPECT_EQ(Rows(desc.stl), (std::vector<Row>{{"a", 0}, {"b", 0}, {"c", 0}}));
                     EXPECT_FALSE(FDlgItemEnabled(prs, txkDelete));
                 }),
                 Press(txkOk)});
    EXPECT_EQ(r, 1);
}

// The list reports a double click to the dialog as WM_COMMAND code 2.
void DoubleClick(DlgRunState* prs, int row)
{
    // A real double click has already selected the row when it is reported, so the helper does
    // that first. The report is sent, not posted, so the dialog has dealt with it when this
    // returns and the caller can check the result at once.
    Select(prs, {row});
    HWND h = HwndList(prs);
    ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(h), 2), (LPARAM)h);
}

TEST_F(TextListTest, DoubleClickEndsAsOkRenamesOrTogglesByTheFlags)
{
    // Ends as OK with 0x4000 and Cancel shown.
    desc.flags |= txlDoubleClickOk | txlProperties;
    // Both flags are set, and ending as OK must win over renaming. The double click is the only
    // step because it closes the dialog itself.
    Fill({{"a", 0}, {"b", 0}});
    int r = Run({Check([](DlgRunState* prs) { DoubleClick(prs, 1); })});
    EXPECT_EQ(r, 1);
    EXPECT_EQ(desc.keyEnd, txkOk);
    EXPECT_EQ(desc.selection, 1);

    // Else the properties role renames.
    desc.flags &= ~txlDoubleClickOk;
    // Posted here instead of using DoubleClick: the rename opens a prompt, and a sent message
    // would not return to the step loop until that prompt had closed.
    r = Run({[](DlgRunState* prs) {
                 Select(prs, {0});
                 HWND h = HwndList(prs);
                 ::PostMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(h), 2), (LPARAM)h);
             },
             Answer("c"), Press(txkOk)});
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Rows(desc.stl), (std::vector<Row>{{"b", 0}, {"c", 0}}));

    // Else in three-state mode the row's value steps 0, 1, 2, 0.
    desc.flags = (desc.flags & ~txlProperties) | txlTriState;
    // The properties flag was cleared above, since renaming would otherwise take the double click.
    // The list is filled anew because the rename left b and c.
    Fill({{"a", 0}, {"b", 0}});
    r = Run({Check([this](DlgRunState* prs) {
                 // Three double clicks on one row: the last shows the value going from 2 back to
                 // 0, and row 0 must stay untouched.
                 for (int want : {1, 2, 0}) {
                     DoubleClick(prs, 1);
                     EXPECT_EQ(PstleAt(desc.stl, 1)->val, want);
                 }
                 EXPECT_EQ(PstleAt(desc.stl, 0)->val, 0);
                 EXPECT_TRUE(desc.flags & txlModified);
             }),
             Press(txkOk)});
    EXPECT_EQ(r, 1);
}

TEST_F(TextListTest, FlagsChooseOnePairOfButtonsTheProgressTextsAndColumns)
{
    // One pair of buttons is shown at most, chosen in the order All and None, Import and Export,
    // Move Up and Move Down. The first case sets all three flags and gets the first pair only.
    struct Case {
        uint32_t flags;
        std::vector<int> shown, hidden;
    } rgcase[] = {
        {txlAllNone | txlImportExport | txlMoveUpDown, {txkAll, txkNone}, {txkImport, txkExport, txkMoveUp, txkMoveDown}},
        {txlImportExport | txlMoveUpDown, {txkImport, txkExport}, {txkAll, txkMoveUp}},
        {txlMoveUpDown, {txkMoveUp, txkMoveDown}, {txkAll, txkImport}},
        {txlProgress, {txkOk, txkCancel}, {txkAll, txkImport, txkMoveUp}},
        {txlCustom | txlEdit, {txkCustom, txkProperties}, {txkAll}},
    };
    // Kept aside because TextListInit runs again for each case and the fixture's list has to be
    // put back into desc every time.
    Stl* stl = desc.stl;
    for (const Case& c : rgcase) {
        TextListInit(&desc);
        desc.stl = stl;
        // The progress case runs with txlCancel cleared and still expects txkCancel to show: the
        // style brings the button itself, with the text "Close".
        desc.flags = (c.flags & txlProgress) ? (c.flags | 0x160) & ~txlCancel : (c.flags | 0x560);
        // Capturing c by reference is sound because Run returns before the loop moves to the next
        // case.
        Run({Check([&](DlgRunState* prs) {
                 for (int key : c.shown)
                     EXPECT_TRUE(::IsWindowVisible(HwndDlgItem(prs, key))) << c.flags << " key " << key;
                 for (int key : c.hidden)
                     EXPECT_FALSE(::IsWindowVisible(HwndDlgItem(prs, key))) << c.flags << " key " << key;
                 if (c.flags & txlProgress) {
                     char sz[64];
                     DlgGetItemText(prs, txkOk, sz);
                     EXPECT_STREQ(sz, "Continue");
                     DlgGetItemText(prs, txkCancel, sz);
                     EXPECT_STREQ(sz, "Close");
                 }
             }),
             Press(txkCancel)});
    }

    // The progress style keeps changes on Close; two columns come from tab-separated rows.
    TextListInit(&desc);
    desc.stl = stl;
    desc.flags |= txlProgress;
    desc.cColumns = 2;
    desc.dxFirstColumn = 90;
    // The tab parts the columns, but the row stays one string in the list, and RowText returns it
    // with the tab.
    Fill({{"one\t1", 0}});
    int r = Run({Check([](DlgRunState* prs) {
                     EXPECT_EQ(OptionsOf(prs).w[11], 1);
                     EXPECT_EQ(RowText(prs, 0), "one\t1");
                     ASSERT_EQ(CLbColumns(HwndList(prs)), 2);
                     LbColumn rgcol[2];
                     for (int i = 0; i < 2; ++i) {
                         ASSERT_TRUE(FLbGetColumn(HwndList(prs), i, &rgcol[i]));
                         EXPECT_EQ(rgcol[i].id, i);
                         // A quarter of an inch, which is 24 pixels at 96 DPI.
                         EXPECT_EQ(rgcol[i].minWidth, screenInfo.dpiX / 4);
                         EXPECT_TRUE(rgcol[i].flags & lbcfResizable);
                     }
                     EXPECT_TRUE(rgcol[0].flags & lbcfStretch);
                     EXPECT_FALSE(rgcol[1].flags & lbcfStretch);
                     EXPECT_EQ(rgcol[0].width, 90);   // the first width given
                     EXPECT_GT(rgcol[1].width, 90);   // the rest
                 }),
                 Press(txkAdd), Answer("two\t2"), Press(txkCancel)});
    // Close gives 0 just as Cancel does, yet the added row stays, so the result does not tell
    // whether the list changed.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Rows(desc.stl), (std::vector<Row>{{"one\t1", 0}, {"two\t2", 0}}));
}

} // namespace
