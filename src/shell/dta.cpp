// dta.cpp: the document-type table. Until the configuration is read it holds the first row of
// the default table, the "Default" type, which every document without a type of its own uses.
#include "shell/dta.h"

namespace {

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

int CDocTypes() { return 1; }

void DocTypeOptions(int /*idoctype*/, DocType* pdt) { *pdt = DocTypeDefault(); }

// The document type of a path decides its language. Only the Default type exists until the
// configuration is read; its language is None.
int LangIdOfFile(const char* /*szPath*/)
{
    DocType dt;
    DocTypeOptions(0, &dt);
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
