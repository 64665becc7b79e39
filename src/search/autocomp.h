// autocomp.h: the completion pop-up: a list under the caret line of the symbols and snippets that
// complete the identifier being typed. It opens on its own when typing pauses, or through
// "Complete Symbol" and "Complete Snippet"; the focus stays in the source window all the time
// (the main loop hands Up and Down to the list, the typing engine commits on Enter or Tab).
// One pop-up for the whole program. UI thread only.
#pragma once
#include <windows.h>
#include "symbols/tagsel.h"
#include "toolbox/listbx.h"
#include "toolbox/win.h"
#include <cstdint>

struct Sw;
struct Tll;
struct TagLoc;
class AutoComp;

constexpr int cAutoCompRowsShown = 20;
constexpr int cAutoCompDetailRowsMax = 8;

class LbAutoComp : public ListBox {
public:
    AutoComp* pac = nullptr;
    int32_t GetCount() override;
    int32_t GetItemText(int item, int colId, char* szBuf) override;
    int32_t GetIcon(int item) override;
    int32_t GetRowText(int row, char* szOut);   // the text's length
};

class AutoComp : public Win {
public:
    AutoComp() = default;
    ~AutoComp() override;

    LRESULT OnEraseBkgnd(HDC hdc) override;
    LRESULT OnPaint() override;
    LRESULT OnPrint(HDC, UINT) override { return 0; }
    LRESULT OnPrintClient(HDC, UINT) override { return 0; }
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnMove() override { return 0; }
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    LRESULT OnKeyDown(UINT vk, LPARAM keyData) override;

    // Builds the candidates for the caret of the window and shows, moves or hides the pop-up.
    void Update(Sw* psw, bool fExplicit, bool fBackground, bool fSnippetsOnly);
    void IdleUpdate();
    void Commit();
    // The main loop's filter: true when the message was taken.
    bool PreTranslate(MSG* pmsg);
    bool GetSelectedLoc(TagLoc* ploc);
    bool FVisible() const;
    void Hide();

    Tll* ptll = nullptr;              // the candidates, owned
    LbAutoComp* plb = nullptr;        // the list (owned by its window)
    TagRef refLast{};                 // the reference the list was last built for
    int32_t fInComment = 0;           // the caret was in a comment at the last update
    int32_t cChangeCommit = 0;        // the document's change count right after the last commit
    int32_t cMoveNesting = 0;
    int32_t docIdLast = 0;            // the last reference's document and its change count then
    int32_t cChangeLast = 0;

    // Test seam: the screen position the pop-up was last moved to.
    POINT ptLastMove{};

private:
    bool Collect(Sw* psw, Tll** pptll, bool fExplicit, bool fBackground, bool fSnippetsOnly, TagRef* prefOut);
    bool FindBestRow(Tll* ptllNew, const char* szTyped, int* prow, bool fBackground);
    void MoveTo(int x, int y);
};

struct Ttm;
bool FTtmHasType(const Ttm* pttm, int tt);   // the type's bit in the mask

extern AutoComp* pautocomp;   // null before start-up or when it could not be made
// Makes the program's pop-up, owned by hwndOwner; null (and the program runs without
// completion) when any part cannot be made.
AutoComp* PautocompCreate(HWND hwndOwner);
void AutoCompDestroy();
int  CmdCompleteSymbol(int icmd);
