// cmdtag.cpp: the symbol-type name table.
#include "symbols/cmdtag.h"
#include "symbols/ttm.h"
#include "toolbox/strings.h"
#include <cstring>

namespace {

const char* const rgszSingular[cTt] = {
    "Function", "Macro", "Structure", "Union", "Type Definition", "Variable", "Constant", "Enumeration",
    "Custom Tag", "Editor Macro", "Class", "Member Function", "Enum Constant", "Function Prototype",
    "#-Directive", "Search Result", "Label", "Data Member", "Interface", "Resource", "File",
    "Class Placeholder", "Inline Type Reference", "Base Class Reference", "Directory", "Function Template",
    "Class Template", "Class Template Placeholder", "Package", "Namespace", "Token Macro", "Code Block",
    "Parameter", "Parsing Error", "HTML or XML Element", "HTML Title", "Member Function Prototype",
    "IDL Module", "IDL Library", "IDL Interface", "C++ Template", "Template Parameter", "Imported Package",
    "CSS Rule Selector", "C# Class Property", "C# Indexer", "C# Event", "VHDL Entity", "VHDL Architecture",
    "VHDL Component", "VHDL Process", "VHDL Configuration", "Type Reference", "External Variable", "Alias",
    "Alias Target", "Type Parameter", "Macro Event", "Lambda Function", "Captured Variable", "Clip",
    "Snippet", "Editor Macro Function",
};

const char* const rgszPlural[cTt] = {
    "Functions", "Macros", "Structures", "Unions", "Type Definitions", "Variables", "Constants",
    "Enumerations", "Custom Tags", "Editor Macros", "Classes", "Member Functions", "Enum Constants",
    "Function Prototypes", "#-Directives", "Search Results", "Labels", "Data Members", "Interfaces",
    "Resources", "Files", "Class Placeholders", "Inline Type References", "Base Class References",
    "Directories", "Function Templates", "Class Templates", "Class Template Placeholders", "Packages",
    "Namespaces", "Token Macros", "Code Blocks", "Parameter", "Parsing Errors", "HTML or XML Elements",
    "HTML Titles", "Member Function Prototypes", "IDL Modules", "IDL Libraries", "IDL Interfaces",
    "C++ Templates", "Template Parameters", "Imported Packages", "CSS Rule Selectors",
    "C# Class Properties", "C# Indexers", "C# Events", "VHDL Entities", "VHDL Architectures",
    "VHDL Components", "VHDL Processes", "VHDL Configurations", "Type References", "External Variables",
    "Aliases", "Alias Targets", "Type Parameters", "Macro Events", "Lambda Functions", "Captured Variables",
    "Clips", "Snippets", "Editor Macro Functions",
};

}  // namespace

const char* SzTagTypeName(int tt)
{
    if (tt >= 0 && tt < cTt)
        return rgszSingular[tt];
    if (tt == ttLocalsPseudo)
        return "Locals inside functions";
    if (tt == ttReferencePseudo)
        return "Reference";
    return "";
}

const char* SzTagTypePluralName(int tt) { return tt >= 0 && tt < cTt ? rgszPlural[tt] : ""; }

void GetTagTypeName(int tt, char* szBuf) { strcpy(szBuf, SzTagTypeName(tt)); }

int TagTypeOfName(const char* sz)
{
    if (!sz)
        return -1;
    for (int tt = 0; tt < cTt; ++tt)
        if (FEqualSzNoCase(sz, rgszSingular[tt]))
            return tt;
    return -1;
}

SymbolFilter symbolFilter;

void SymbolFilterReset(SymbolFilter* pfilter)
{
    pfilter->ttmFirst = ttmDefaultFilter;
    pfilter->ttmSecond = ttmDefaultFilter;
    for (int32_t& w : pfilter->rgw)
        w = 0;
    pfilter->rgw[0] |= 1;
}
