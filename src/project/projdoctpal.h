// projdoctpal.h: the Project File Types panel ("ProjectFileCatagoryPanel", the host's second
// place): one row per document type, by name, each expanding to the project's files of that
// type. UI thread only.
#pragma once
#include "project/projobjpal.h"

struct ProjFileTypeOptions;

class ProjFileTypePal : public ProjObjectPal {
public:
    ProjFileTypePal();
    ~ProjFileTypePal() override;
    static ProjFileTypePal* Get();

    void Update(bool fAll, bool fIdle) override;
    bool LoadSettings(const XmlNode* pnode) override;
    void ShowHelp() override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    bool FFillList(const char* szFilter) override;
    void BuildColumns() override;
    void SetOptions(const ProjFileTypeOptions& opt);
};

ProjFileTypePal* ProjFileTypePalNew(int32_t iproj);   // null when one exists or on failure
bool FEnsureProjFileTypePal();
// "Project File Types" (467) and its options (739): 0 done, 1 failed, 2 cancelled.
int ProjFileTypePalCmd(int icmd);
