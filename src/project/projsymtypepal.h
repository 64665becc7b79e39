// projsymtypepal.h: the Project Symbol Categories panel ("ProjectSymbolCategoryPanel", the
// host's fourth place): one row per symbol type of a fixed order with the project's count of
// that type, each expanding to those symbols. UI thread only.
#pragma once
#include "project/projobjpal.h"

struct ProjSymbolOptions;

class ProjSymTypePal : public ProjObjectPal {
public:
    ProjSymTypePal();
    ~ProjSymTypePal() override;
    static ProjSymTypePal* Get();

    void Update(bool fAll, bool fIdle) override;
    bool LoadSettings(const XmlNode* pnode) override;
    void ShowHelp() override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    bool FFillList(const char* szFilter) override;
    void BuildColumns() override;
    void SetOptions(const ProjSymbolOptions& opt);
};

// The 39 category types in row order.
extern const int rgttSymbolCategories[39];

ProjSymTypePal* ProjSymTypePalNew(int32_t iproj);   // null when one exists or on failure
bool FEnsureProjSymTypePal();
// "Project Symbol Categories" (462) and its options (709): 0 done, 1 failed, 2 cancelled.
int ProjSymTypePalCmd(int icmd);
