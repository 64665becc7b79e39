// dta.cpp: the document-type table. Until the configuration is read it holds the first row of
// the default table, the "Default" type, which every document without a type of its own uses.
#include "shell/dta.h"
#include <cstring>
#include <vector>
#include <windows.h>

namespace {

std::vector<DocType> rgdtInstalled;
int idoctypeCurrent = 0;

DocType DocTypeDefault()
{
    DocType dt{};
    dt.EnterKeyIsEOL = 1;
    dt.AllowAutocomplete = 1;
    dt.AllowSnippets = 1;
    dt.IndentOpenBrace = 1;
    dt.IndentCloseBrace = 1;
    dt.AutoIndentMode = 1;
    dt.TabWidth = 4;
    dt.MarginWidth = 120;
    dt.IndentWidth = 4;
    dt.AddToProject = 1;
    dt.UseOverview = 0;
    return dt;
}

}  // namespace

int CDocTypes() { return rgdtInstalled.empty() ? 1 : static_cast<int>(rgdtInstalled.size()); }

void DocTypeOptions(int idoctype, DocType* pdt)
{
    if (rgdtInstalled.empty()) {
        *pdt = DocTypeDefault();
        return;
    }
    if (idoctype < 0 || idoctype >= static_cast<int>(rgdtInstalled.size()))
        idoctype = 0;
    *pdt = rgdtInstalled[idoctype];
}

bool FSetDocTypeTable(const DocType* rgdt, int cdt)
{
    rgdtInstalled.clear();
    if (rgdt && cdt > 0)
        rgdtInstalled.assign(rgdt, rgdt + cdt);
    idoctypeCurrent = 0;
    return true;
}

namespace {

// One wildcard of a filter against a file name, ignoring case.
bool FWildMatch(const char* pat, const char* sz)
{
    for (; *pat; ++pat, ++sz) {
        if (*pat == '*') {
            for (const char* p = sz;; ++p) {
                if (FWildMatch(pat + 1, p))
                    return true;
                if (!*p)
                    return false;
            }
        }
        if (!*sz)
            return false;
        char a = *pat >= 'A' && *pat <= 'Z' ? static_cast<char>(*pat + 32) : *pat;
        char b = *sz >= 'A' && *sz <= 'Z' ? static_cast<char>(*sz + 32) : *sz;
        if (*pat != '?' && a != b)
            return false;
    }
    return *sz == 0;
}

bool FFilterMatches(const char* szFilter, const char* szName)
{
    char szPart[256];
    const char* pch = szFilter;
    while (*pch) {
        size_t cch = strcspn(pch, ";,");
        if (cch > 0 && cch < sizeof szPart) {
            memcpy(szPart, pch, cch);
            szPart[cch] = 0;
            char* p = szPart;
            while (*p == ' ')
                ++p;
            if (*p && FWildMatch(p, szName))
                return true;
        }
        pch += cch;
        if (*pch)
            ++pch;
    }
    return false;
}

}  // namespace

int IdoctypeOfFileName(const char* szPath)
{
    if (!szPath || !szPath[0])
        return 0;
    const char* szName = szPath;
    for (const char* p = szPath; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            szName = p + 1;
    for (int i = 3; i < CDocTypes(); ++i) {
        DocType dt;
        DocTypeOptions(i, &dt);
        if (dt.szFilter[0] && FFilterMatches(dt.szFilter, szName))
            return i;
    }
    return 0;
}

void SetCurrentDocType(int idoctype) { idoctypeCurrent = idoctype; }
int IdoctypeCurrent() { return idoctypeCurrent; }

// The document type of a path decides its language.
int LangIdOfFile(const char* szPath)
{
    DocType dt;
    DocTypeOptions(IdoctypeOfFileName(szPath), &dt);
    return dt.ilang;
}

int IdoctypeOfLang(int ilang)
{
    for (int i = 0; i < CDocTypes(); ++i) {
        DocType dt;
        DocTypeOptions(i, &dt);
        if (dt.ilang == ilang)
            return i;
    }
    return 0;
}

// ---- Keyword styles and the refresh after language changes ----

#include "display/stylesheet.h"
#include "toolbox/stlmult.h"

namespace {
int cRefreshes = 0;
}

void ResolveKeywordStyles(Stl* stl)
{
    if (!stl)
        return;
    for (int i = 0; i < stl->count; ++i) {
        MsleParts parts;
        int cParts = GetMslePartsAt(stl, i, &parts);
        Stle* pstle = PstleAt(stl, i);
        int32_t isty = pstle->val;
        if (cParts >= 2) {
            char szName[256];
            GetMslePartSz(stl, i, 1, szName, nullptr);
            isty = StyleIndexOfName(szName);
        }
        if (isty < 0 || isty >= cStylesBuiltin)
            isty = 0;
        pstle->val = isty;
    }
}

void RefreshDocTypes() { ++cRefreshes; }
int CDocTypeRefreshes() { return cRefreshes; }
