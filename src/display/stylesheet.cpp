// stylesheet.cpp: the built-in style names. The style sheet proper, with user styles and
// properties, replaces this table when it is loaded.
#include "display/stylesheet.h"
#include "commands/cmdhandlers.h"
#include <cstring>

namespace {

const char* const rgszStyleName[cStylesBuiltin] = {
    "Default Text", "Number", "Operator", "Delimiter", "Comment", "String", "Keyword", "Control",
    "Special", "Boolean", "Debug", "Null Value", "System", "Declaration", "Ref To Local",
    "Reference", "Directive", "Line Number", "Highlight", "Symbol Characters",
    "Declare Template Parameter", "Ref to Parameter", "Declare Template", "Declare Package",
    "Ref to Template", "Ref to Package", "Ref to Template Parameter", "Selection",
    "Declare Namespace", "Ref to Namespace", "Declare Local", "Declare Member", "Declare Method",
    "Declare Method Inline", "Declare Function", "Declare Macro", "Declare Struct", "Declare Union",
    "Declare Typedef", "Declare Class", "Declare Var", "Declare Constant", "Declare Enum",
    "Declare Enum Const", "Declare Edit Macro", "Declare Prototype", "Preprocessor",
    "Search Result Heading", "Label", "Declare Interface", "Declare Resource", "File",
    "Declare Custom Tag", "Ref to Func", "Ref to Macro", "Ref to Struct", "Ref to Union",
    "Ref to Typedef", "Ref to Global Var", "Ref to Const", "Ref to Enum", "Ref to Custom",
    "Ref to EdMacro", "Ref to Class", "Ref to Method", "Ref to EnumConst", "Ref to Proto",
    "Ref to Preproc", "Ref to Search", "Ref to Label", "Ref to Member", "Ref to Interface",
    "Ref to Resource", "Ref to File", "Comment Heading 1", "Comment Heading 2", "Comment Heading 3",
    "Comment Heading 4", "Comment Right", "Ref to Base Class", "Ref to Inline Type",
    "Inactive Code", "Declare Parameter", "Auto Annotations", "HTML or XML Element", "HTML Title",
    "Perl POD", "Perl End Script", "Declare Method Prototype", "Ref to Method Prototype",
    "Comment To Do", "Ref to IDL Module", "Ref to IDL Library", "Declare IDL Module",
    "Declare IDL Library", "Comment Single Line", "Comment Multi Line", "Parentheses",
    "HTML Body Text", "HTML Tag", "Standard Property", "Standard Function", "Standard Object",
    "Declare CSS Selector", "Declare C# Property", "Ref to C# Property", "Mono Font View",
    "Declare C# Event", "Declare C# Indexer", "Ref to C# Event", "Ref to C# Indexer",
    "Ref to Alias", "Declare Alias", "CDATA Section", "Declare Type Parameter",
    "Ref to Type Parameter", "Snippet Input Field", "Register", "Python Doc String", "Instruction",
    "Reference Highlight", "Declare VHDL Entity", "Declare VHDL Architecture",
    "Declare VHDL Component", "Declare VHDL Process", "Declare VHDL Config", "Ref to VHDL Entity",
    "Ref to VHDL Architecture", "Ref to VHDL Component", "Ref to VHDL Process",
    "Ref to VHDL Config",
};

bool fParenColoring = false;

// Ignoring ASCII case and any leading underscores of either name.
bool FEqualStyleName(const char* sz1, const char* sz2)
{
    while (*sz1 == '_')
        ++sz1;
    while (*sz2 == '_')
        ++sz2;
    for (;; ++sz1, ++sz2) {
        char c1 = *sz1, c2 = *sz2;
        if (c1 >= 'A' && c1 <= 'Z')
            c1 += 32;
        if (c2 >= 'A' && c2 <= 'Z')
            c2 += 32;
        if (c1 != c2)
            return false;
        if (!c1)
            return true;
    }
}

}  // namespace

void GetStyleName(int isty, char* szName)
{
    szName[0] = 0;
    if (isty >= 0 && isty < cStylesBuiltin)
        strcpy(szName, rgszStyleName[isty]);
}

int StyleIndexOfName(const char* szName)
{
    if (!szName)
        return -1;
    for (int i = 0; i < cStylesBuiltin; ++i)
        if (FEqualStyleName(szName, rgszStyleName[i]))
            return i;
    return -1;
}

bool FCommentStyle(int isty)
{
    return isty == 4 || (isty >= 74 && isty <= 78) || isty == 90 || isty == 95 || isty == 96 || isty == 113 ||
           isty == 118;
}

bool FSwParenColoring() { return fParenColoring; }
void SetSwParenColoring(bool fOn) { fParenColoring = fOn; }

int StyleCmd(int icmd) { return CmdNotAvailable(icmd); }
