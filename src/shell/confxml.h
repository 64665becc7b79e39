// confxml.h: the configuration in XML: the 44 sections, the master file that says where each is
// stored ("config_master.xml" in the settings folder: one override file, "config_all.xml" by
// default, or part files, which may live in the current project's folders), loading and saving
// any set of sections, the version checks and the dispatch to each section's writer and reader.
// All operations run on the UI thread and return 1 for success, 0 for failure.
//
// A configuration file that exists but cannot be read, or fails the version check, is never saved
// over in that run: the settings in force stay, and one warning names it.
#pragma once
#include <cstdint>

struct XmlNode;

struct ConfigSection {
    const char* szElement;
    const char* szDescription;   // what the section chooser shows
    const char* szDefaultFile;
};
constexpr int cConfigSections = 44;
extern const ConfigSection rgConfigSections[cConfigSections];

// Section sets: bit i of the low word selects row i (0-31), of the high word row 32 + i.
constexpr uint32_t maskConfigAll = 0xFFFFFFFFu;
constexpr uint32_t maskConfigKeymaps = 512;
constexpr uint32_t maskConfigStyles = 4096;
constexpr uint32_t maskConfigLanguages = 0x40000;

constexpr uint32_t VerConfigMinReader = 0x04000020;   // 4.00.0032: written, and the oldest read

extern const char szConfigMasterName[];     // "config_master.xml"
extern const char szConfigCannotLoad[];     // "cannot load configuration"

int SaveConfiguration(const char* szPath, uint32_t maskLow, uint32_t maskHigh);
int LoadConfiguration(const char* szPath, uint32_t maskLow, uint32_t maskHigh);
// A new document of the selected sections; the caller frees it. Null when memory runs out.
XmlNode* BuildConfigurationDoc(uint32_t maskLow, uint32_t maskHigh);
int ApplyConfigurationDoc(XmlNode* pdoc, uint32_t maskLow, uint32_t maskHigh);
int WriteConfigSection(int isect, XmlNode* psection);
void ReadConfigSection(int isect, const XmlNode* psection, int fFromFile);
int SectionIndexOfElement(const char* szName, uint32_t maskLow, uint32_t maskHigh);
void SectionsInDoc(const XmlNode* pdoc, uint32_t* pmaskLow, uint32_t* pmaskHigh);
int ValidateConfigurationDoc(const XmlNode* pdoc);   // alerts naming the file when it fails
uint32_t DocAppVer(const XmlNode* pnode);           // 0 when absent
void SectionElementName(int isect, char* szOut);
void ConfigMasterPath(char* szOut);                  // 256-byte buffers
void ConfigOverridePath(char* szOut);                // "" when parts are used
// Copies the override file to "Backup-" + its name beside it; szOut gets the backup path.
int BackupOverrideFile(char* szOut);
// The part file name resolved (256-byte buffer, in place); *pfProject tells it lies in the
// current project's folders.
void ResolvePartFileName(char* szName, bool fCreate, bool* pfProject);
bool FProjectPartsUsed();

// Saved when the modified flag is set (idle, project changes, shutdown); the flag is cleared
// only when the save worked.
void SaveConfigurationIfModified();
// The start-up and project-change load.
int LoadConfigurationAtStart();
void SetConfigResetRequested(bool fOn);   // "-reset-config"

// Test seams: every configuration write and backup copy goes through these (null: the real
// ones); and forgetting the master and the files not to be saved over, as a new run would.
typedef int (*PfnConfigWrite)(const XmlNode* pdoc, const char* szPath);
typedef int (*PfnConfigCopy)(const char* szFrom, const char* szTo);
void SetConfigWriteForTest(PfnConfigWrite pfn);
void SetConfigCopyForTest(PfnConfigCopy pfn);
void ResetConfigStateForTest();

// Visual themes: only the visual part of a section (colours and the panel font, the style sheet,
// the overview options, panels' fonts and colours), under a child named by the section's
// element. Rows without one write nothing. Reading applies the part at once, keeping the
// section's other settings; a missing child changes nothing. Writing returns 0 when memory runs
// out. Reset puts the part back to its defaults.
int  WriteSectionDisplayPart(int isect, XmlNode* pparent);
void ReadSectionDisplayPart(int isect, const XmlNode* pparent);
void ResetSectionDisplayPart(int isect);
// Every name that refers to a style looked up again, missing built-in styles restored.
void FixConfigStyleReferences();
