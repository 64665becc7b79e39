// cond.h: parse conditions. A condition set holds named values that decide which branches of
// conditional code are parsed. One global set, one per open project (merged with the global
// one on first use), and the active set that a parse reads between FBeginConditions and
// EndConditions. UI thread only.
//
// Older binary form (60 bytes, little-endian, read at the file's position):
//   0 change counter, 4 list word (non-zero: an Stl file image follows the 60 bytes),
//   8 snapshot counter, 12 snapshot (8 x u32), 44 four words (0)
// XML form: <ParseConditions><Defines><define id="NAME" value="TEXT"/>...</Defines></ParseConditions>
#pragma once
#include <cstdint>

struct Stl;
struct XmlNode;
typedef int Fn;

// Kinds of a value (the name entry's value).
constexpr int condkZero = 0;    // "0"
constexpr int condkOther = 1;   // any other text, "1" included
constexpr int condkMinus = 2;   // "-1"
constexpr int condkEmpty = 3;   // ""

struct CondSet {
    uint32_t cchg;          // change counter, raised on every change
    Stl*     stl;           // two-string entries {name, kind} {value text, 0}, in name order
    uint32_t cchgSnap;      // the counter when the snapshot was computed
    uint32_t rgSnap[8];     // HashStlParts of the definitions
    uint32_t rgReserved[4];
};

extern CondSet condGlobal;    // made with the built-ins at start-up
extern CondSet condActive;    // a copy of the set in use while a parse runs (never owns its list)
extern int     cCondActive;   // nesting of FBeginConditions

int  CondKindOfValue(const char* szValue);
const char* SzValueOfCondKind(int kind);

void ZeroCondSet(CondSet* pcs);
bool FInitCondSet(CondSet* pcs, bool fBuiltins);
bool FInitGlobalConditions();
void ClearCondSet(CondSet* pcs);       // frees the list, raises the counter
void EmptyCondSet(CondSet* pcs);
bool FCopyCondSet(const CondSet* pcsSrc, CondSet* pcsDst);
void SetCondList(CondSet* pcs, Stl* stl);   // takes the list
void GetCondSnapshot(CondSet* pcs, uint32_t rgw[8]);
bool FSetCondition(CondSet* pcs, const char* szName, const char* szValue);
void RemoveCondition(CondSet* pcs, const char* szName);
bool FCondValue(const Stl* stl, const char* szName, char* szValue);   // 256-byte buffer
bool FSetConditionInList(Stl* stl, const char* szName, const char* szValue);
void MergeCondList(CondSet* pcs, const Stl* stlPairs);   // two-string entries {name, value}

void WriteCondSetXml(CondSet* pcs, XmlNode* pnodeParent, const char* szElement);
void WriteParseConditionsXml(CondSet* pcs, XmlNode* pnodeParent);
bool FReadCondSetXml(CondSet* pcs, const XmlNode* pnodeParent, const char* szElement, bool fMerge);
bool FReadParseConditionsXml(CondSet* pcs, const XmlNode* pnodeParent, bool fMerge);
bool FReadCondSetFromFile(CondSet* pcs, Fn fn);

void SetGlobalConditions(CondSet* pcs);   // takes the set's list
void ConditionsChanged(CondSet* pcs);
bool FBeginConditions(int32_t iproj);
void EndConditions();
void EmptyProjectConditions(int32_t iproj);
void EmptyAllProjectConditions();

// Just past the number at pch (radix 8, 10 or 16).
const char* PchScanNumber(const char* pch, int radix);
