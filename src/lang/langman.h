// langman.h: the language table: 100 slots of language objects under their indexes, the
// built-in languages at 0-25, user languages from 26, language lists for dialogs, and the
// "Languages" configuration section. UI thread only.
#pragma once
#include <cstdint>

class Lang;
struct LangProps;
struct XmlNode;

// ---- Table ----
int   IlangRegister(int ilang, Lang* plang);   // -1: the first free index from 26; -1 when none
void  UnregisterLang(int ilang);
int   CLangHighWater();                        // one more than the highest used slot
Lang* PlangInSlot(int ilang);                  // the slot itself, null when empty or out of range
Lang* PlangFromName(const char* szName);       // ignoring case, from index 0 up; null when none
int   IlangFromName(const char* szName);       // the index of PlangFromName's language, -1 when none
bool  FInitLangTable();                        // clears the slots and creates "None"
bool  FCreateBuiltinLangs();                   // the table, the 26 built-ins in their order, the image list
bool  FLangTableReady();
// Deletes a language; documents bound to it are bound to "None" first.
void  DeleteLang(int ilang);
void  DestroyLangs();                          // the image list, then every language from 1 up ("None" stays)
void  DestroyLangTable();                      // everything, "None" too (shutdown and tests)

// ---- The language image list (the bitmaps "Lang" and "LangUser", white as mask) ----
typedef struct _IMAGELIST* HIMAGELIST;
bool  FCreateLangImageList();                  // replaces any earlier list; false (none) on failure
void  DestroyLangImageList();
HIMAGELIST HimlLangs();                        // null before it is made
int   ILangImage(int ilang);                   // 0 a built-in language, 1 a user language

// ---- User languages ----
Lang* PlangNewUser(LangProps* pprops);         // the properties are applied when given
Lang* PlangNewUserNamed(const char* szName);
int   IlangNewUser(LangProps* pprops);         // -1 when none could be made

// ---- Language lists ----
struct LangList {
    int32_t  fFailed;    // the list could not be made whole
    int32_t* rgilang;    // heap array
    int32_t  count;
};
LangList* PlanglistNew(int ilangOmit);         // null when out of memory
int  IlangOfLangList(const LangList* pll, int i);   // -1 out of range
int  IFindInLangList(const LangList* pll, int ilang);
int  LangListCount(const LangList* pll);
void FreeLanglist(LangList* pll);

// ---- "Languages" section ----
void SaveLangsXml(XmlNode* pnodeParent, int ilang);   // -1: every language from 1 up
bool FLoadLangsXml(const XmlNode* pnodeSection);
