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
