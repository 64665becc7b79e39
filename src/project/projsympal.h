// projsympal.h: the Project Symbols panel ("ProjectSymbolPanel", the host's third place): the
// project's symbols of the chosen types from its symbol index, narrowed by a name search (main,
// member and syllable entries) or a regular expression typed after "?", following the symbol at
// the caret of the current source window. UI thread only.
#pragma once
#include "project/projobjpal.h"

struct ProjSymbolOptions;
struct Cot;

class ProjSymPal : public ProjObjectPal {
public:
    ProjSymPal();
    ~ProjSymPal() override;
    static ProjSymPal* Get();

    void Update(bool fAll, bool fIdle) override;
    bool LoadSettings(const XmlNode* pnode) override;
    void ShowHelp() override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    void ApplyFilterChoice() override;
    int  OpenRow(int row, const char* szFilter) override;
    bool FFillList(const char* szFilter) override;
    void OnActivated() override;
    void BuildColumns() override;
    void SetOptions(const ProjSymbolOptions& opt);

    bool FBuildWhole(const Ttm& ttm);
    bool FBuildFiltered(const Ttm& ttm, const char* szText);
    bool FTreeFromCot(const Cot* pcot, const Ttm& ttm);
    void UpdateSymbolTitle();
    void FollowCaret();
};

ProjSymPal* ProjSymPalNew(int32_t iproj);   // null when one exists or on failure
bool FEnsureProjSymPal();
// "Browse Project Symbols..." (61), "Project Symbol List" (461), "Activate Project Symbol List"
// (818) and its options (708): 0 done, 1 failed, 2 cancelled.
int ProjSymPalCmd(int icmd);
