// langvb.cpp: "Visual Basic": modules, classes, forms, VBScript and the server code of pages.
// Formatting is the base scanner over "'", "REM" and strings; the parser is a keyword-driven
// statement loop over procedures, properties, classes, types, enumerations, constants,
// variables, labels and the objects of form files.
#include "doc/docfetch.h"
#include "lang/ctoken.h"
#include "lang/langbase.h"
#include "lang/parc.h"
#include "lang/parcread.h"
#include "lang/tokline.h"
#include "symbols/ttm.h"
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace {

// Init hands this list over with a count taken by std::size, so a word can be added here without
// changing a number elsewhere. It carries no styles; those come from the keyword table below.
const char* const rgszVbReserved[] = {
    "(", ")", "{", "}", "[", "]", ",", ";", "AppActivate", "As", "Base", "Beep", "Binary", "ByRef", "ByVal", "Call",
    "Case", "ChDir", "ChDrive", "Close", "Compare", "Const", "Date", "Declare", "Deftype", "DeleteSetting", "Dim",
    "Do", "Each", "Else", "ElseIf", "Empty", "End", "Enum", "Erase", "Error", "Event", "Exit", "Explicit", "False",
    "FileCopy", "For", "Friend", "Function", "Get", "Global", "GoSub", "GoTo", "If", "Implements", "Input",
    "Integer", "Is", "Kill", "Len", "Let", "Line", "Load", "Lock", "Long", "Loop", "LSet", "Me", "Mid", "MkDir",
    "New", "Next", "Nothing", "Null", "On", "Open", "Option", "Optional", "ParamArray", "Print", "Private",
    "Property", "Public", "Put", "RaiseEvent", "Randomize", "ReDim", "Rem", "Reset", "Resume", "Return", "RmDir",
    "RSet", "SavePicture", "SaveSetting", "Seek", "Select", "SendKeys", "Set", "SetAttr", "Static", "Step", "Stop",
    "String", "Sub", "Then", "Time", "To", "True", "Type", "Unload", "Unlock", "Wend", "While", "Width", "With",
    "WithEvents", "Write", "Single", "Double", "Currency", "Byte", "Boolean", "Object", "Decimal", "Variant",
};

// A macro because it expands inside a braced list in the VbKeywords constructor. These words are
// entered before the functions and objects, so "Input", "Seek" and "Time", which are also
// functions, keep style 6.
#define VB_KEYWORDS                                                                                             \
    "Async", "Await", "On", "Alias", "Attribute", "AppActivate", "As", "Base", "Beep", "Binary", "ByRef",      \
        "ByVal", "Call", "ChDir", "ChDrive", "Class", "Close", "Compare", "Const", "Declare", "Deftype",       \
        "DeleteSetting", "Dim", "Each", "Empty", "Enum", "Erase", "Event", "Exit", "Explicit", "FileCopy",     \
        "Friend", "Get", "Implements", "Input", "In", "Is", "Kill", "Let", "Lib", "Line", "Load", "Lock",      \
        "LSet", "Me", "MkDir", "Name", "New", "Nothing", "Open", "Option", "Optional", "ParamArray", "Print",   \
        "Private", "Property", "Public", "Put", "RaiseEvent", "Randomize", "ReDim", "Rem", "Reset", "Resume",  \
        "RmDir", "RSet", "SavePicture", "SaveSetting", "Seek", "SendKeys", "Set", "SetAttr", "Static", "Step", \
        "Stop", "Time", "To", "Unload", "Unlock", "Width", "With", "WithEvents", "Write", "Global"
// Entered before the objects: "Split", "Tab" and "Timer" stand in both lists and get the function
// style 101.
#define VB_FUNCTIONS                                                                                            \
    "Abs", "Array", "Asc", "Atn", "CallByName", "Choose", "Chr", "Chr$", "Command", "Cos", "CreateObject",     \
        "CurDir", "CVErr", "DateAdd", "DateDiff", "DatePart", "DateSerial", "DateValue", "Day", "DDB", "Dir",  \
        "DoEvents", "Environ", "EOF", "Error", "Exp", "FileAttr", "FileDateTime", "FileLen", "Format",         \
        "Format$", "FormatCurrency", "FormatDateTime", "FormatNumber", "FormatPercent", "FreeFile", "FV",      \
        "GetAllSettings", "GetAttr", "GetAutoServerSettings", "GetObject", "GetSetting", "Hex", "Hour", "IIf", \
        "IMEStatus", "InitGuid", "Input", "InputBox", "InStr", "InStrRev", "Int", "Fix", "IPmt", "IRR",        \
        "IsArray", "IsDate", "IsEmpty", "IsError", "IsMissing", "IsNull", "IsNumeric", "IsObject", "Join",     \
        "LBound", "LCase", "Left", "Left$", "Len", "LoadPicture", "LoadResData", "LoadResPicture",            \
        "LoadResString", "Loc", "LOF", "Log", "LTrim", "RTrim", "Trim", "Mid", "Mid$", "Minute", "MIRR",       \
        "Month", "MonthName", "MsgBox", "Now", "NPer", "NPV", "Oct", "Partition", "Pmt", "PPmt", "PV",         \
        "QBColor", "Rate", "Replace", "RGB", "Right", "Right$", "Rnd", "Round", "Second", "Seek", "Shell",     \
        "Sin", "SLN", "Space", "Spc", "Split", "Sqr", "Str", "StrComp", "StrConv", "StrReverse", "Switch",     \
        "SYD", "Tab", "Tan", "Time", "Timer", "TimeSerial", "TimeValue", "TypeName", "UBound", "UCase", "Val", \
        "VarType", "Weekday", "WeekdayName", "Year"
// Entered last, so a name that an earlier list already holds keeps its earlier style: "Line" and
// "Property" stay 6, not 102.
#define VB_OBJECTS                                                                                              \
    "AddIn", "AddIns", "AmbientProperties", "ADODB", "Animation", "App", "Application", "AsyncProperty",       \
        "ASPError", "Axis", "AxisGrid", "AxisScale", "AxisTitle", "Backdrop", "Band", "Bands", "Binding",      \
        "BindingCollection", "Brush", "Button", "ButtonMenu", "ButtonMenus", "Buttons", "CategoryScale",       \
        "CheckBox", "Clipboard", "CodeModule", "CodePane", "CodePanes", "Collection", "Column",                \
        "ColumnHeader", "ComboItem", "CommandBar", "CommandButton", "CommandDialog", "ContainedControls",      \
        "ContainedVBControls", "Control", "Controls", "CoolBar", "Coor", "Data", "DataBinding",                \
        "DataBindings", "DataCombo", "DataGrid", "DataList", "DataMembers", "DataObject", "DataObjectFiles",   \
        "DataPoint", "DataPointLabel", "DataPoints", "DataRepeater", "DataReport", "DataTimePicker",           \
        "DBCombo", "DBList", "DEAggregate", "DEAggregates", "Debug", "DECommand", "DECommands",                \
        "DEConnection", "DEConnections", "DEExtDesigner", "DEField", "DEGroupingFields", "DEParameter",        \
        "DEParameters", "DERelationCondition", "DERelationConditions", "DHTMLPage", "DHTMLPageDesigner",       \
        "Dictionary", "DirListBox", "Drive", "DriveListBox", "Drives", "Err", "EventInfo", "Events",           \
        "EventParameter", "ExportFormat", "ExportFormats", "Extender", "File", "FileControlEvents",            \
        "FileListBox", "Files", "FileSystemObject", "Fill", "FlatScrollBar", "Folder", "Folders", "Footnote",  \
        "Form", "Forms", "Frame", "HScrollBar", "VScrollBar", "Hyperlink", "IDTExtensibility", "Image",        \
        "ImageCombo", "ImageList", "Intersection", "Label", "Labels", "LCoor", "Legend", "LicenseInfo",        \
        "Licenses", "Light", "LightSource", "Line", "LinkedWindows", "ListBox", "ListImage", "ListItem",       \
        "ListSubItem", "ListSubItems", "ListView", "Location", "MAPIMessages", "MAPISession", "Marker",        \
        "MaskEdBox", "MDIForm", "Member", "Members", "Menu", "MonthView", "MSChart", "MSComm", "MSFlexGrid",   \
        "MSHFlexGrid", "Node", "Nodes", "ObjectContext", "OLEObject", "OLEObjects", "OptionButton", "Panel",   \
        "Panels", "Pen", "PictureBox", "PictureClip", "Plot", "PlotBase", "Printer", "ProgressBar",            \
        "Properties", "Property", "PropertyBag", "PropertyPage", "rdoColumn", "rdoColumns", "rdoConnection",   \
        "rdoConnections", "rdoEngine", "rdoEnvironment", "rdoError", "rdoErrors", "rdoParameter",             \
        "rdoParameters", "rdoPreparedStatement", "rdoPreparedStatements", "rdoQueries", "rdoQuery",           \
        "rdoResultset", "rdoResultsets", "rdoTable", "rdoTables", "Rect", "Reference", "References",          \
        "ReferencesEvents", "RemoteData", "RepeaterBinding", "RepeaterBindings", "Request", "Response",        \
        "RichTextBox", "Screen", "ScriptingContext", "Section", "Sections", "SelBookmarks",                    \
        "SelectedControls", "SelectedVBControls", "SelectedVBControlsEvents", "Series", "SeriesCollection",   \
        "SeriesMarker", "SeriesPosition", "Server", "Session", "Shadow", "Shape", "Slider", "Split", "Splits", \
        "SSTab", "StatLine", "StatusBar", "StdDataFormat", "StdDataFormats", "StdDataValue", "StdFont",        \
        "SysInfo", "Tab", "Tabs", "TabStrip", "TextBox", "TextLayout", "TextStream", "Tick", "Timer", "Title", \
        "Toolbar", "TreeView", "UpDown", "UserControl", "UserDocument", "ValueScale", "VBComponent",           \
        "VBComponents", "VBControl", "VBControls", "VBControlExtender", "VBControlsEvents", "VBE", "VBForm",   \
        "VBNewProjects", "VBProject", "VBProjects", "VBProjectsEvents", "View3D", "VtColor", "VtFont", "Wall", \
        "WebClass", "WebClassError", "WebItem", "WebItemProperties", "Weighting", "Window", "Windows",         \
        "Winsock"

// The keyword table in the order of its styles; a word listed twice is entered once.
struct VbKeywords {
    // Add drops a word without any report once the array is full, so the size must stay above the
    // total of distinct words in all the lists.
    KeywordPair rg[700];
    int c = 0;
    void Add(std::initializer_list<const char*> rgsz, int style)
    {
        for (const char* sz : rgsz) {
            bool fDup = false;
            // The comparison ignores case, so two spellings that differ only in case count as one
            // word and the first spelling and style stay.
            for (int i = 0; i < c && !fDup; ++i)
                fDup = _stricmp(rg[i].sz, sz) == 0;
            if (!fDup && c < static_cast<int>(std::size(rg)))
                rg[c++] = {sz, style};
        }
    }
    // The order of these calls decides the style of a word found in several lists, because the
    // first entry wins. Moving a call can recolour words without any change to the lists
    // themselves.
    VbKeywords()
    {
        Add({"(", ")", "{", "}", "[", "]", ",", ";"}, 3);
        Add({"&", "*", "/", "\\", "+", "-", "^", "=", "<", "<=", ">", ">=", "<>", "And", "Or", "Not", "Addressof",
             "Eqv", "Imp", "Like", "Mod", "Xor"},
            2);
        Add({VB_KEYWORDS}, 6);
        Add({"#const", "#if", "#elseif", "#else", "#end"}, 16);
        Add({"String", "Integer", "Long", "Single", "Double", "Currency", "Byte", "Boolean", "Date", "Object",
             "Decimal", "Variant"},
            57);
        Add({"Begin", "BeginProperty", "Next", "GoSub", "GoTo", "If", "For", "Do", "Else", "ElseIf", "Exit",
             "Return", "Wend", "Loop", "While", "Until", "Case", "End", "EndProperty", "Function", "Sub", "Then",
             "Type", "Select"},
            7);
        Add({"Null"}, 11);
        Add({"True", "False"}, 9);
        Add({VB_FUNCTIONS}, 101);
        Add({VB_OBJECTS}, 102);
    }
};
// Filled during static initialization. LangVB::Init takes a pointer to the pairs and a copy of the
// count, so it must run after this object is built.
const VbKeywords vbKeywords;

// The type given to a name depends on where it stands as well as on its keyword: a Sub is ttFunc
// at the top but ttMember directly in a Class, and "Public x" gives ttDataMember in a Class but
// ends as ttVar in a module.
constexpr int ttFunc = 0, ttStruct = 2, ttVar = 5, ttConst = 6, ttEnum = 7, ttClass = 10, ttMember = 11,
              ttEnumConst = 12, ttProto = 13, ttLabel = 16, ttDataMember = 17, ttBlock = 31, ttParam = 32;
// The limit passed to FSkipToMatching for parentheses and square brackets; the brace skip in
// FFormObject passes 10 instead.
constexpr int32_t clnVbParens = 50;
// Set as the line budget for the length of one FSkipExpression call, which puts the former budget
// back before it returns.
constexpr int32_t clnVbExpr = 200;

// Only vbkCls is ever tested: in a class file "Begin" does not open a form object and a "Version"
// line is skipped whole.
enum VbFileKind { vbkBas = 0, vbkCls = 1, vbkFrm = 2 };

// The reader's state plus room for one token of lookahead. While fPushed is set, the reader
// already stands beyond the pushed token, so positions must be read with PosNextV and changed with
// SetPosV; using ppar directly would skip or repeat that token.
struct VbParse {
    PAR* ppar;
    int fileKind;
    // One token given back by the dotted-name reader.
    bool fPushed = false;
    // A length byte, up to 255 characters and a terminating zero make 257, which is why copies
    // move st[0] + 2 bytes.
    unsigned char stPushed[257];
    TokPos posPushed;
    int32_t kindPushed;
    bool fPushedContinued = false;
    // A "_" came before the last token read: its line goes on from the one before.
    bool fContinued = false;
};

// Bytes from 0x80 up count as letters, so names outside ASCII are read as words. Digits do not
// start a word.
bool FWordStartCh(unsigned char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch >= 0x80;
}

// The next token: a lone '_' (a line continuation) passed over, a name read with its dotted
// parts as one token positioned at its first part.
bool FTok(VbParse* pv, unsigned char* st)
{
    PAR* ppar = pv->ppar;
    // The pushed token comes back with its position, kind and continuation flag, so a caller
    // cannot tell it from a fresh read. The reader's own position stays where it was, after that
    // token.
    if (pv->fPushed) {
        pv->fPushed = false;
        memcpy(st, pv->stPushed, pv->stPushed[0] + 2u);
        ppar->posLast = pv->posPushed;
        ppar->kind = pv->kindPushed;
        pv->fContinued = pv->fPushedContinued;
        return true;
    }
    pv->fContinued = false;
    for (;;) {
        if (!ppar->FNextToken(st))
            return false;
        // The kind is tested so that a string holding only an underscore is not taken for a
        // continuation. The flag stays set on the token that follows, which tells FSkipExpression
        // that a new line does not end the statement.
        if (ppar->kind != tokkString && FIsChar(st, '_')) {
            pv->fContinued = true;
            continue;
        }
        break;
    }
    // Strings, numbers and punctuation are returned as they were read; only a word or a leading
    // dot can begin a dotted name.
    if (ppar->kind == tokkString || !st[0] || !(FWordStartCh(st[1]) || FIsChar(st, '.')))
        return true;
    // The lookahead below overwrites posLast and kind, so those of the first part are kept for the
    // end.
    const TokPos posFirst = ppar->posLast;
    const int32_t kindFirst = ppar->kind;
    char sz[256];
    CopySzCut(sz, sizeof sz, reinterpret_cast<const char*>(st + 1));
    // The name alternates between words and dots. "Me.Caption" starts with a word, so a dot is
    // wanted, then a word; ".Caption", as written inside a With block, starts with the dot and
    // wants a word at once.
    bool fWantWord = FIsChar(st, '.');
    for (;;) {
        unsigned char stNext[257];
        const TokPos posBefore = ppar->pos;
        if (!ppar->FNextToken(stNext)) {
            // The text may end right after a name. That is no failure of this token, so the error
            // is cleared here and the next read meets the end again.
            FClearEof(ppar);
            ppar->SetPos(posBefore);
            break;
        }
        // A part belongs to the name only if it starts exactly where the previous one stopped. In
        // "Print .Name" the blank keeps the two apart, so the second token is ".Name" and not part
        // of "Print".
        const bool fAdjacent = ppar->posLast.ln == posBefore.ln && ppar->posLast.ich == posBefore.ich;
        const bool fDot = ppar->kind != tokkString && FIsChar(stNext, '.');
        const bool fWord = ppar->kind != tokkString && stNext[0] && FWordStartCh(stNext[1]);
        if (!fAdjacent || !(fWantWord ? fWord : fDot)) {
            ppar->SetPos(posBefore);
            break;
        }
        const size_t cch = strlen(sz);
        // Text beyond the buffer is cut, but the parts are still consumed, so an overlong name
        // does not leave its tail behind as separate tokens.
        snprintf(sz + cch, sizeof sz - cch, "%s", reinterpret_cast<const char*>(stNext + 1));
        fWantWord = !fWantWord;
    }
    const size_t cch = strlen(sz);
    // The 256-byte buffer bounds the text to 255 characters, so the length fits in one byte.
    st[0] = static_cast<unsigned char>(cch);
    memcpy(st + 1, sz, cch + 1);
    ppar->posLast = posFirst;
    ppar->kind = kindFirst;
    return true;
}
// Must be called while posLast, kind and fContinued still describe st, that is, before another
// token is read. There is one slot: a second call without a read between them would lose the first
// token.
void PushBack(VbParse* pv, const unsigned char* st)
{
    pv->fPushed = true;
    memcpy(pv->stPushed, st, st[0] + 2u);
    pv->posPushed = pv->ppar->posLast;
    pv->kindPushed = pv->ppar->kind;
    pv->fPushedContinued = pv->fContinued;
}
// The pushed token belongs to the old position. If it were kept, the next read would return it
// before any text at pos.
void SetPosV(VbParse* pv, const TokPos& pos)
{
    pv->fPushed = false;
    pv->ppar->SetPos(pos);
}
// The position the next token is read from.
TokPos PosNextV(VbParse* pv) { return pv->fPushed ? pv->posPushed : pv->ppar->pos; }

// Compares the text only, ignoring case. It does not look at the token's kind, so a caller that
// must rule out a string tests for that itself.
bool FW(const unsigned char* st, const char* sz) { return FIsNoCase(st, sz); }
// Relies on the kind of the token read last, so st must be that token and not an older copy.
bool FWordTok(VbParse* pv, const unsigned char* st)
{
    return pv->ppar->kind != tokkString && st[0] && FWordStartCh(st[1]);
}

// Counted from the last token read, not from the next one, so a block that ends at "End Sub"
// covers the whole of that line.
TokPos PosLineAfter(VbParse* pv) { return {pv->ppar->posLast.ln + 1, 0, pv->ppar->pos.pdoc, 0}; }

// The token is the first of its line.
bool FFirstOnLine(VbParse* pv)
{
    PAR* ppar = pv->ppar;
    std::string_view s = DocLineView(ppar->pos.pdoc, ppar->posLast.ln);
    size_t i = 0;
    // Counts characters, not display columns: after two tabs i is 2, the same measure as ich.
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return static_cast<int32_t>(i) == ppar->posLast.ich;
}

// Used to look past the words in front of a procedure header, as in "Private Static Sub", and for
// one such word after "Declare".
bool FModifier(const unsigned char* st)
{
    for (const char* sz : {"Public", "Private", "Friend", "Static", "Global", "Async", "Overrides", "Shared",
                           "Protected", "Overloads", "Default", "Overridable", "MustOverride", "NotOverridable"})
        if (FW(st, sz))
            return true;
    return false;
}
bool FProcWord(const unsigned char* st) { return FW(st, "Sub") || FW(st, "Function") || FW(st, "Property"); }

// Declared ahead because the lookahead helpers need to tell errors that end the parse from those
// that only end a statement.
bool FStopError(PAR* ppar);

// A word follows on line ln: "Property = 1" and "Dim sub" use a procedure word as a name, where a
// header names its procedure (or "Get", "Let", "Set") next. The position is left as it was.
bool FNamedNext(VbParse* pv, int32_t ln)
{
    unsigned char st[257];
    // Taken through PosNextV so that a token already pushed back is read again from the text once
    // the position is restored.
    const TokPos pos = PosNextV(pv);
    const bool f = FTok(pv, st) && pv->ppar->posLast.ln == ln && FWordTok(pv, st);
    // After an error that ends the whole parse the position no longer matters, since the callers
    // unwind.
    if (!FStopError(pv->ppar))
        SetPosV(pv, pos);
    return f;
}

// From after a block's name: each "End" and the word after it until that word is w; with
// fProc the search gives up at a line that starts another procedure. Leaves the position after
// the word.
bool FFindBlockEnd(VbParse* pv, unsigned char* st, const char* szWord, bool fProc)
{
    PAR* ppar = pv->ppar;
    for (;;) {
        if (!FTok(pv, st))
            return false;
        if (ppar->kind == tokkString)
            continue;
        // Only the first word of a line is tried as a header, so a procedure word in the middle of
        // a statement does not stop the search.
        if (fProc && FFirstOnLine(pv)) {
            const TokPos posLine = ppar->posLast;
            bool fHeader = FProcWord(st) && FNamedNext(pv, posLine.ln);
            if (!fHeader && FModifier(st)) {
                unsigned char stNext[257];
                // Passes over the remaining modifiers of the line. For "Private Static Sub Main"
                // it stops with "Sub" in stNext, which the test below then accepts as a header.
                while (FTok(pv, stNext) && FModifier(stNext) && ppar->posLast.ln == posLine.ln) {
                }
                fHeader = !ppar->szError && ppar->posLast.ln == posLine.ln && FProcWord(stNext) &&
                          FNamedNext(pv, posLine.ln);
                // The lookahead has moved on, so the search goes back to just after the first
                // modifier. st still holds that word, and its length added to its column gives the
                // place.
                SetPosV(pv, {posLine.ln, posLine.ich + st[0], posLine.pdoc, 0});
            }
            if (fHeader)
                return ppar->Raise(szTokSyntax) != 0 && false;
        }
        if (!FW(st, "End"))
            continue;
        if (!FTok(pv, st))
            return false;
        if (FW(st, szWord))
            return true;
        // The word may itself be an "End". With a lone "End" statement on the line above "End
        // Sub", the second "End" is read here first; given back, it is matched again and "Sub"
        // then ends the search.
        PushBack(pv, st);
    }
}

// Declared ahead because blocks nest: FStatements calls FStatement, which calls FProcedure, which
// calls FStatements for the body.
bool FStatements(VbParse* pv, unsigned char* st, const char* szTerm);

// A block named by the next token up to "End" w: the entry, or -1 (nothing added) when it has
// no end. *pposAfterName where its body starts, *pposAfter just after its end.
int IBlock(VbParse* pv, unsigned char* st, const char* szWord, int tt, bool fProc, TokPos* pposAfterName,
           TokPos* pposAfter)
{
    PAR* ppar = pv->ppar;
    if (!FTok(pv, st) || ppar->kind == tokkString)
        return -1;
    const TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    *pposAfterName = PosNextV(pv);
    // The end is looked for before the symbol is added, so a block without one leaves no entry
    // behind. It also means the body is read twice, here and later by the caller that parses it.
    if (!FFindBlockEnd(pv, st, szWord, fProc))
        return -1;
    *pposAfter = PosNextV(pv);
    const TokPos posEnd = PosLineAfter(pv);
    const int row = ParAddSymbol(ppar, posName.ln, posName.ich, posEnd.ln, posEnd.ich, posName.ln, posName.ich, tt,
                                 szName);
    // A negative row is returned with szParseInternal raised, which FStopError counts as the end
    // of the whole parse; a missing block end costs only the statement.
    if (row < 0)
        ppar->Raise(szParseInternal);
    return row;
}

// Skips an expression: operands and the operators between them; the first token that fits
// neither is given back.
bool FSkipExpression(VbParse* pv, unsigned char* st)
{
    PAR* ppar = pv->ppar;
    // The former budget is kept and put back at the single exit below, so the breaks out of the
    // loop must not become returns.
    const int32_t clnBefore = ppar->SetLineBudget(clnVbExpr);
    bool fOperand = true, fOk = true;
    // A statement ends with its line unless a "_" carries it on: a trailing "&" (a type suffix
    // as in "&h8003001E&") must not take in the next line's statement.
    int32_t lnPrev = pv->fPushed ? pv->posPushed.ln : ppar->posLast.ln;
    for (;;) {
        if (!FTok(pv, st)) {
            // The end of the text is a normal end for an expression; only another error makes the
            // skip fail.
            fOk = FClearEof(ppar) || !ppar->szError;
            break;
        }
        // The first token of the next line is given back, so the statement loop reads it as a new
        // statement even when an operand was still awaited.
        if (ppar->posLast.ln != lnPrev && !pv->fContinued) {
            PushBack(pv, st);
            break;
        }
        lnPrev = ppar->posLast.ln;
        if (fOperand) {
            // A sign or "Not" before an operand leaves the operand still wanted, so "-5" and "Not
            // -x" are taken whole.
            if (ppar->kind != tokkString && (FIsChar(st, '-') || FIsChar(st, '+') || FW(st, "Not")))
                continue;
            if (ppar->kind != tokkString && (FIsChar(st, '(') || FIsChar(st, '['))) {
                const char chOpen = static_cast<char>(st[1]);
                // A bracketed operand is passed over in one step. In "(1 + 2) * 3" the skip takes
                // the parentheses, then "*" asks for an operand and "3" supplies it.
                if (!ppar->FSkipToMatching(chOpen, chOpen == '(' ? ')' : ']', clnVbParens, nullptr, 0)) {
                    fOk = false;
                    break;
                }
            } else if (!(ppar->kind == tokkString || (st[0] && (FWordStartCh(st[1]) || (st[1] >= '0' && st[1] <= '9') ||
                                                                 st[1] == '&' || st[1] == '#')))) {
                PushBack(pv, st);
                break;
            }
            fOperand = false;
        } else {
            // Comparison signs are not in this set, so in "a = b" the skip takes "a" and gives "="
            // back. The length test keeps longer tokens that begin with one of these characters
            // from matching.
            if (ppar->kind != tokkString && st[0] == 1 && strchr("&*+-./", st[1])) {
                fOperand = true;
                continue;
            }
            if (FW(st, "And") || FW(st, "Or") || FW(st, "Mod") || FW(st, "Xor")) {
                fOperand = true;
                continue;
            }
            PushBack(pv, st);
            break;
        }
    }
    // Reached on every way out of the loop, failures included, so the caller's budget is always
    // restored.
    ppar->SetLineBudget(clnBefore);
    return fOk;
}

// One item of a declaration list: its name a symbol of type tt. False when no name follows.
bool FDeclItem(VbParse* pv, unsigned char* st, int tt)
{
    PAR* ppar = pv->ppar;
    for (;;) {
        if (!FTok(pv, st))
            return false;
        // Several of these words may come in a row: "Optional ByVal n As Long" loops twice before
        // it reaches the name n.
        if (!(FW(st, "WithEvents") || FW(st, "ByVal") || FW(st, "ByRef") || FW(st, "Optional") ||
              FW(st, "ParamArray")))
            break;
    }
    // No name is not an error here: the token is given back and szError stays as it was. Callers
    // look at szError to tell an empty list, such as "()", from a failed read.
    if (!FWordTok(pv, st)) {
        PushBack(pv, st);
        return false;
    }
    const TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    // The end moves on as more of the item is recognized. For "s As String * 20" it is set after
    // "s", then after "String", then after "20".
    TokPos posEnd = PosNextV(pv);
    if (FTok(pv, st)) {
        if (FIsChar(st, '(')) {
            if (!ppar->FSkipToMatching('(', ')', clnVbParens, nullptr, 0))
                return false;
            // The bracket skip moves the reader itself and nothing is pushed at this point, so its
            // position can be used directly.
            posEnd = ppar->pos;
            if (!FTok(pv, st))
                st[0] = 0;
        }
        if (st[0] && FW(st, "As")) {
            if (FTok(pv, st) && FW(st, "New"))
                FTok(pv, st);
            // One read is enough for a qualified type, because FTok returns "ADODB.Recordset" as a
            // single token.
            posEnd = ppar->pos;
            if (FTok(pv, st)) {
                if (FIsChar(st, '*')) {
                    FTok(pv, st);
                    posEnd = ppar->pos;
                } else {
                    PushBack(pv, st);
                }
            }
        } else if (st[0]) {
            // What follows the item belongs to the caller: a comma, a closing parenthesis, the "="
            // of a default or the next statement.
            PushBack(pv, st);
        }
    }
    // An item may be the last thing in the text. With the end of text cleared, any error still set
    // is a real one and no symbol is added.
    FClearEof(ppar);
    if (ppar->szError)
        return false;
    if (ParAddSymbol(ppar, posName.ln, posName.ich, posEnd.ln, posEnd.ich, posName.ln, posName.ich, tt, szName) < 0)
        return ppar->Raise(szParseInternal) != 0 && false;
    return true;
}

bool FDeclList(VbParse* pv, unsigned char* st, int tt)
{
    for (;;) {
        // An item without a name ends the list quietly, and so does the end of the text; any other
        // error is passed on as failure.
        if (!FDeclItem(pv, st, tt))
            return !pv->ppar->szError || FClearEof(pv->ppar);
        if (!FTok(pv, st))
            return FClearEof(pv->ppar);
        // "Dim a, b As Long" gives two symbols, one on each round. This needs commas to arrive as
        // tokens, which FVbFile arranges.
        if (!FIsChar(st, ',')) {
            PushBack(pv, st);
            return true;
        }
    }
}

bool FConstList(VbParse* pv, unsigned char* st)
{
    PAR* ppar = pv->ppar;
    for (;;) {
        // Returns false without raising an error, which is enough for FStatements to abandon the
        // statement and go on with the next line.
        if (!FTok(pv, st) || !FWordTok(pv, st))
            return false;
        const TokPos posName = ppar->posLast;
        char szName[256];
        CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
        if (!FTok(pv, st))
            return false;
        if (FW(st, "As")) {
            // Reads the type and the token after it, so that st holds either the "=" or the "*" of
            // a fixed-length string.
            if (!FTok(pv, st) || !FTok(pv, st))
                return false;
            // In "Const s As String * 5 = x" st is now "*"; the two reads take "5" and then "=",
            // which the check below expects.
            if (FIsChar(st, '*') && (!FTok(pv, st) || !FTok(pv, st)))
                return false;
        }
        if (!FIsChar(st, '='))
            return ppar->Raise(szTokSyntax) != 0 && false;
        if (!FSkipExpression(pv, st))
            return false;
        // When the expression gave a token back, this is where that token starts, so the entry
        // reaches up to the comma or the next statement and may end on a later line.
        const TokPos posEnd = PosNextV(pv);
        if (ParAddSymbol(ppar, posName.ln, posName.ich, posEnd.ln, posEnd.ich, posName.ln, posName.ich, ttConst,
                         szName) < 0)
            return ppar->Raise(szParseInternal) != 0 && false;
        if (!FTok(pv, st))
            return FClearEof(ppar);
        if (!FIsChar(st, ',')) {
            PushBack(pv, st);
            return true;
        }
    }
}

// Only the innermost open scope counts: a Sub directly in a Class statement is a member.
bool FInClass(PAR* ppar) { return ParScopeType(ppar) == ttClass; }

// A block's scope ends: popped when its parse held, else every entry made since it opened goes.
bool FEndBlockScope(PAR* ppar, bool fOk, int depthBefore)
{
    // Needs the depth as it was before the scope was pushed; a depth taken after the push would
    // leave this scope open.
    if (!fOk) {
        ParDiscardToDepth(ppar, depthBefore);
        return false;
    }
    ParPopScope(ppar);
    return true;
}

// A Sub, Function or Property (szWord its end word), its keyword just read.
bool FProcedure(VbParse* pv, unsigned char* st, const char* szWord)
{
    PAR* ppar = pv->ppar;
    TokPos posBody, posAfter;
    // Finds the end word before any of the body is parsed, so posAfter is known however far the
    // body parse gets.
    const int row = IBlock(pv, st, szWord, FInClass(ppar) ? ttMember : ttFunc, true, &posBody, &posAfter);
    if (row < 0)
        return false;
    const int depthBefore = ppar->depth;
    if (!ParPushScope(ppar, row))
        return ppar->Raise(szParseInternal) != 0 && false;
    // The search for the end has moved past the whole procedure; this goes back to just after the
    // name for the parameters and the body.
    SetPosV(pv, posBody);
    // Paired with TglLeaveLocal below. From here to there failures set fOk and break instead of
    // returning, so the pair stays balanced.
    TglEnterLocal();
    bool fOk = true;
    if (FTok(pv, st) && FIsChar(st, '(')) {
        for (;;) {
            // For "()" the item reader gives ")" back and returns false without an error; the read
            // below then takes ")" and the loop ends.
            if (!FDeclItem(pv, st, ttParam) && ppar->szError) {
                fOk = false;
                break;
            }
            if (!FTok(pv, st)) {
                fOk = false;
                break;
            }
            if (FIsChar(st, '=')) {
                // An optional parameter's default.
                if (!FSkipExpression(pv, st) || !FTok(pv, st)) {
                    fOk = false;
                    break;
                }
            }
            if (FIsChar(st, ')'))
                break;
            // Anything other than a comma or a closing parenthesis here makes the header invalid,
            // and the scope is discarded below.
            if (!FIsChar(st, ',')) {
                fOk = false;
                break;
            }
        }
        if (fOk && FTok(pv, st)) {
            if (FW(st, "As"))
                FTok(pv, st);
            else
                PushBack(pv, st);
        }
    } else if (!ppar->szError) {
        // There was no parameter list, so st already holds the token after the name: "As" before a
        // return type, or the first word of the body, which must be given back.
        if (FW(st, "As"))
            FTok(pv, st);
        else
            PushBack(pv, st);
    }
    if (fOk) {
        FClearEof(ppar);
        ParMetrics saved;
        // The counts of the enclosing scope are put aside so that this procedure starts from fresh
        // ones. They are restored after its own have been stored, and on failure too.
        ParSaveResetMetrics(ppar, &saved);
        fOk = !ppar->szError && FStatements(pv, st, szWord);
        if (Tgle* pe = ParScopeEntry(ppar); fOk && pe)
            ParStoreMetrics(ppar, pe->metrics);
        ParRestoreMetrics(ppar, &saved);
    }
    TglLeaveLocal();
    if (!FEndBlockScope(ppar, fOk, depthBefore))
        return false;
    // The parse goes on from the end found at the start, not from where the statement loop
    // happened to stop.
    SetPosV(pv, posAfter);
    return true;
}

bool FEnum(VbParse* pv, unsigned char* st)
{
    PAR* ppar = pv->ppar;
    TokPos posBody, posAfter;
    // The search is told not to give up at procedure headers.
    const int row = IBlock(pv, st, "Enum", ttEnum, false, &posBody, &posAfter);
    if (row < 0)
        return false;
    const int depthBefore = ppar->depth;
    if (!ParPushScope(ppar, row))
        return ppar->Raise(szParseInternal) != 0 && false;
    SetPosV(pv, posBody);
    bool fOk = true;
    for (;;) {
        if (!FTok(pv, st)) {
            fOk = false;
            break;
        }
        if (FW(st, "End")) {
            // The body must end with both words; "End" followed by something else is a syntax
            // error and discards the entries made in this scope.
            if (!FTok(pv, st) || !FW(st, "Enum"))
                fOk = ppar->Raise(szTokSyntax) != 0 && false;
            break;
        }
        // Tokens that are not words are passed over, so stray punctuation does not spoil the list.
        if (!FWordTok(pv, st))
            continue;
        if (ParAddSymbolAtLastToken(ppar, reinterpret_cast<const char*>(st + 1), ttEnumConst) < 0) {
            fOk = ppar->Raise(szParseInternal) != 0 && false;
            break;
        }
        if (FTok(pv, st)) {
            // For "Red = 1" with "Green" on the next line, the skip takes "1" and gives "Green"
            // back, which becomes the next constant. Without a value, the token read ahead is
            // given back in the same way.
            if (FIsChar(st, '='))
                fOk = FSkipExpression(pv, st);
            else
                PushBack(pv, st);
        }
        if (!fOk)
            break;
    }
    if (!FEndBlockScope(ppar, fOk, depthBefore))
        return false;
    SetPosV(pv, posAfter);
    return true;
}

// "Type" name, fields up to "End": a Structure with Data Member fields.
bool FUserType(VbParse* pv, unsigned char* st)
{
    PAR* ppar = pv->ppar;
    if (!FTok(pv, st) || !FWordTok(pv, st))
        return false;
    const TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    // Unlike IBlock, this does not look for the end first, so the entry's start and end are both
    // the start of the name.
    const int row = ParAddSymbol(ppar, posName.ln, posName.ich, posName.ln, posName.ich, posName.ln, posName.ich,
                                 ttStruct, szName);
    if (row < 0)
        return ppar->Raise(szParseInternal) != 0 && false;
    const int depthBefore = ppar->depth;
    if (!ParPushScope(ppar, row))
        return ppar->Raise(szParseInternal) != 0 && false;
    bool fOk = true;
    for (;;) {
        if (!FTok(pv, st)) {
            fOk = false;
            break;
        }
        if (FW(st, "End")) {
            // "End" closes the type even when another word follows; that word is given back for
            // the statement loop.
            if (FTok(pv, st) && !FW(st, "Type"))
                PushBack(pv, st);
            break;
        }
        // The token was read only to test for "End"; FDeclItem has to read it again as the field's
        // name.
        PushBack(pv, st);
        if (!FDeclItem(pv, st, ttDataMember)) {
            if (ppar->szError) {
                fOk = false;
                break;
            }
            // FDeclItem has given the unsuitable token back, so it must be consumed here or the
            // loop would read it for ever.
            FTok(pv, st);   // not a field: passed over
        }
    }
    return FEndBlockScope(ppar, fOk, depthBefore);
}

// A form object ("Begin" class name) or a property block ("BeginProperty" name) up to its
// terminator: a Structure with a Data Member per property.
bool FFormObject(VbParse* pv, unsigned char* st, bool fPropertyBlock)
{
    PAR* ppar = pv->ppar;
    // "Begin VB.Form Main" has a class before the name, and its dotted form is one token.
    // "BeginProperty Font" has the name alone.
    if (!fPropertyBlock && !FTok(pv, st))   // the class name
        return false;
    if (!FTok(pv, st) || ppar->kind == tokkString)
        return false;
    const TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    const int row = ParAddSymbol(ppar, posName.ln, posName.ich, posName.ln, posName.ich, posName.ln, posName.ich,
                                 ttStruct, szName);
    if (row < 0)
        return ppar->Raise(szParseInternal) != 0 && false;
    const int depthBefore = ppar->depth;
    if (!ParPushScope(ppar, row))
        return ppar->Raise(szParseInternal) != 0 && false;
    if (FTok(pv, st)) {
        if (FIsChar(st, '{') && !ppar->FSkipToMatching('{', '}', 10, nullptr, 0))
            return false;
        // The brace skip does not write to st, so this still tests the token read after the name:
        // only a token that is no brace is given back.
        if (!FIsChar(st, '{'))
            PushBack(pv, st);
    }
    // Each nesting level waits for its own word. Tokens are compared whole, so "EndProperty" does
    // not close an object that ends with "End".
    const char* szTerm = fPropertyBlock ? "EndProperty" : "End";
    bool fOk = true;
    for (;;) {
        if (!FTok(pv, st)) {
            fOk = false;
            break;
        }
        if (FW(st, szTerm))
            break;
        if (FW(st, "Begin")) {
            // A nested object consumes its own terminator, so the "End" of an inner control is not
            // mistaken for that of its container.
            fOk = FFormObject(pv, st, false);
        } else if (FW(st, "BeginProperty")) {
            fOk = FFormObject(pv, st, true);
        } else if (FWordTok(pv, st)) {
            char szProp[80];
            CopySzCut(szProp, sizeof szProp, reinterpret_cast<const char*>(st + 1));
            const TokPos posProp = ppar->posLast;
            if (ParAddSymbol(ppar, posProp.ln, posProp.ich, posProp.ln, posProp.ich, posProp.ln, posProp.ich,
                             ttDataMember, szProp) < 0)
                fOk = ppar->Raise(szParseInternal) != 0 && false;
            else if (FTok(pv, st)) {
                if (FIsChar(st, '=')) {
                    fOk = FSkipExpression(pv, st);
                    if (fOk && FTok(pv, st)) {
                        // A value may be followed by a colon and an offset, as in Icon =
                        // "Main.frx":0000. The skip takes the string and stops at the colon; the
                        // offset is read here and dropped, or it would be read as the next item.
                        if (FIsChar(st, ':'))
                            FTok(pv, st);
                        else
                            PushBack(pv, st);
                    }
                } else {
                    PushBack(pv, st);
                }
            }
        }
        if (!fOk)
            break;
        // A read inside the steps above may have met the end of the text without clearing fOk. The
        // object has no terminator then, so the scope is discarded.
        if (ppar->szError == szTokEof) {
            fOk = false;
            break;
        }
    }
    return FEndBlockScope(ppar, fOk, depthBefore);
}

// "Declare" Sub|Function name Lib "x" [Alias "y"] [(...)] [As type]: a Function Prototype.
bool FDeclare(VbParse* pv, unsigned char* st)
{
    PAR* ppar = pv->ppar;
    if (!FTok(pv, st))
        return false;
    // A single modifier is accepted between "Declare" and the procedure word.
    if (FModifier(st) && !FTok(pv, st))
        return false;
    const bool fFunction = FW(st, "Function");
    if (!fFunction && !FW(st, "Sub"))
        return false;
    if (!FTok(pv, st) || !FWordTok(pv, st))
        return false;
    const TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    // "Lib" and the token after it are required; without them no prototype is entered.
    if (!FTok(pv, st) || !FW(st, "Lib") || !FTok(pv, st))
        return false;
    // The end moves on with each optional part found: after the library name, after the alias,
    // after the closing parenthesis and after the return type.
    TokPos posEnd = PosNextV(pv);
    if (FTok(pv, st)) {
        if (FW(st, "Alias")) {
            if (!FTok(pv, st))
                return false;
            posEnd = PosNextV(pv);
            if (!FTok(pv, st))
                st[0] = 0;
        }
        if (st[0] && FIsChar(st, '(')) {
            // The parameters are only skipped, so a prototype gives one symbol and none for its
            // parameters.
            if (!ppar->FSkipToMatching('(', ')', clnVbParens, nullptr, 0))
                return false;
            posEnd = ppar->pos;
            if (!FTok(pv, st))
                st[0] = 0;
        }
        if (st[0] && fFunction && FW(st, "As")) {
            if (!FTok(pv, st))
                return false;
            posEnd = PosNextV(pv);
        } else if (st[0]) {
            PushBack(pv, st);
        }
    }
    FClearEof(ppar);
    return ParAddSymbol(ppar, posName.ln, posName.ich, posEnd.ln, posEnd.ich, posName.ln, posName.ich, ttProto,
                        szName) >= 0 ||
           (ppar->Raise(szParseInternal) != 0 && false);
}

// "Set" name = New type: the variable's declared type.
bool FSet(VbParse* pv, unsigned char* st)
{
    PAR* ppar = pv->ppar;
    if (!FTok(pv, st) || !FWordTok(pv, st))
        return false;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    if (!FTok(pv, st) || !FIsChar(st, '=') || !FTok(pv, st))
        return false;
    // Only "New" names a type; other values say nothing about the variable, so the rest of the
    // line is passed over.
    if (!FW(st, "New")) {
        ppar->SkipRestOfLine();
        pv->fPushed = false;
        return true;
    }
    if (!FTok(pv, st) || !FWordTok(pv, st))
        return false;
    // Searches from the innermost scope outwards and stops at the first match, so a local variable
    // hides one of the same name further out. For "Set c = New Collection" the type "Collection"
    // is recorded on the entry of c.
    for (Tgl* ptgl = ppar->ptglScope; ptgl; ptgl = ptgl->parent) {
        int row = -1;
        if (FTglFindName(ptgl, szName, 255, &row) && row >= 0)
            return ParCSetDeclaredType(ppar, reinterpret_cast<const char*>(st + 1), ptgl, row, nullptr) ||
                   (ppar->Raise(szParseInternal) != 0 && false);
    }
    // A variable without an entry is not an error; there is simply nothing to attach the type to.
    return true;
}

// One statement, its first token in st.
bool FStatement(VbParse* pv, unsigned char* st, const char* szTerm, bool* pfEnd)
{
    // True means only that parsing may go on from the current position. The rest of an ordinary
    // statement is not skipped: its tokens come back through here one after another, which is what
    // lets a prefix return at once and leave the next word for the next call.
    PAR* ppar = pv->ppar;
    *pfEnd = false;
    if (ppar->kind == tokkString)
        return true;
    const TokPos posFirst = ppar->posLast;
    const bool fTop = !szTerm[0];
    // The prefix itself adds nothing; in "Friend Sub Run" the next call starts at "Sub".
    if (FW(st, "Async") || FW(st, "Friend") || FW(st, "Static"))
        return true;
    if (FW(st, "Begin"))
        return pv->fileKind == vbkCls || FFormObject(pv, st, false);
    if (FW(st, "BeginProperty"))
        return FFormObject(pv, st, true);
    if (FW(st, "Const"))
        return FConstList(pv, st);
    if (FW(st, "Class")) {
        TokPos posBody, posAfter;
        // Procedures are expected inside a class, so the search for its end must not give up at
        // their headers.
        const int row = IBlock(pv, st, "Class", ttClass, false, &posBody, &posAfter);
        if (row < 0)
            return false;
        const int depthBefore = ppar->depth;
        if (!ParPushScope(ppar, row))
            return ppar->Raise(szParseInternal) != 0 && false;
        SetPosV(pv, posBody);
        if (!FStatements(pv, st, "Class")) {
            ParDiscardToDepth(ppar, depthBefore);
            return false;
        }
        ParPopScope(ppar);
        SetPosV(pv, posAfter);
        return true;
    }
    if (FW(st, "Declare"))
        return FDeclare(pv, st);
    if (FW(st, "Dim"))
        return FDeclList(pv, st, ttVar);
    if (FW(st, "End")) {
        // At the top there is no block to close, so "End" is passed over and the word after it is
        // read as the next statement.
        if (fTop)
            return true;
        if (!FTok(pv, st))
            return false;
        if (FW(st, szTerm)) {
            *pfEnd = true;
            return true;
        }
        // Another word, as in "End If", is given back. It also handles a lone "End" above "End
        // Sub": the second "End" is then tested afresh.
        PushBack(pv, st);
        return true;
    }
    if (FW(st, "Enum"))
        return FEnum(pv, st);
    if (FW(st, "Exit")) {
        // The word after "Exit" is consumed when it is the current block's own, so the "Sub" of
        // "Exit Sub" is not tried as a procedure header. Others, such as "For", are harmless when
        // given back.
        if (FTok(pv, st) && !(szTerm[0] && FW(st, szTerm)))
            PushBack(pv, st);
        return FClearEof(ppar) || !ppar->szError;
    }
    if ((FW(st, "Function") || FW(st, "Sub") || FW(st, "Property")) && !FNamedNext(pv, posFirst.ln))
        return !FStopError(ppar);   // the word used as a name
    if (FW(st, "Function") || FW(st, "Sub"))
        return FProcedure(pv, st, FW(st, "Function") ? "Function" : "Sub");
    if (FW(st, "Property")) {
        if (!FTok(pv, st))
            return false;
        // "Property Get Count" names its procedure after the access word; in a header without one,
        // the word just read is the name and goes back for IBlock.
        if (!(FW(st, "Get") || FW(st, "Let") || FW(st, "Set")))
            PushBack(pv, st);
        return FProcedure(pv, st, "Property");
    }
    if (FW(st, "Global")) {
        if (!FTok(pv, st))
            return false;
        if (FW(st, "Const"))
            return FConstList(pv, st);
        if (!FW(st, "Dim"))
            PushBack(pv, st);
        return FDeclList(pv, st, ttVar);
    }
    if (FW(st, "Public") || FW(st, "Private")) {
        if (!FTok(pv, st))
            return false;
        // After one of these words the next call handles the declaration, so it only has to be
        // given back.
        static const char* const rgszStatement[] = {"Sub", "Function", "Property", "Const", "Declare", "Enum", "Type",
                                                   "Dim", "Event", "Static", "Class", "Friend", "Default"};
        bool fStatement = false;
        for (const char* sz : rgszStatement)
            fStatement = fStatement || FW(st, sz);
        // True only directly in a Class statement. Elsewhere the name in "Public x As Long" is
        // given back, and the next call sees "x" before "As" and enters it as a variable.
        if (!fStatement && _stricmp(szTerm, "Class") == 0) {
            PushBack(pv, st);
            return FDeclList(pv, st, ttDataMember);
        }
        PushBack(pv, st);
        return true;
    }
    if (FW(st, "ReDim")) {
        if (!FTok(pv, st))
            return false;
        // "ReDim Preserve a(5)" declares a, so the optional word must not be taken for the name.
        if (!FW(st, "Preserve"))
            PushBack(pv, st);
        return FDeclList(pv, st, ttVar);
    }
    if (FW(st, "Set"))
        return FSet(pv, st);
    if (FW(st, "Type"))
        return FUserType(pv, st);
    if (FW(st, "Version") && pv->fileKind == vbkCls) {
        ppar->SkipRestOfLine();
        return true;
    }
    if (FW(st, "With")) {
        TokPos posBody, posAfter;
        // The block becomes one entry named by its object, and parsing continues after its end, so
        // the statements inside give no entries.
        if (IBlock(pv, st, "With", ttBlock, false, &posBody, &posAfter) < 0)
            return false;
        SetPosV(pv, posAfter);
        return true;
    }
    // A label, a declaration without "Dim", or an ordinary statement.
    if (!FWordTok(pv, st))
        return true;
    // The next read overwrites st, so the first word is copied in case it turns out to be a label.
    char szFirst[256];
    CopySzCut(szFirst, sizeof szFirst, reinterpret_cast<const char*>(st + 1));
    if (!FTok(pv, st))
        return FClearEof(ppar);
    // The colon must stand on the same line as the word: "Retry:" is a label, while a colon that
    // opens a later line is not joined to it.
    if (FIsChar(st, ':') && ppar->posLast.ln == posFirst.ln) {
        return ParAddSymbol(ppar, posFirst.ln, posFirst.ich, posFirst.ln, posFirst.ich, posFirst.ln, posFirst.ich,
                            ttLabel, szFirst) >= 0 ||
               (ppar->Raise(szParseInternal) != 0 && false);
    }
    if (FIsChar(st, '(')) {
        // Passes over bounds, so that "a(10) As Long" is recognized by the "As" behind them.
        if (!ppar->FSkipToMatching('(', ')', clnVbParens, nullptr, 0) || !FTok(pv, st))
            return FClearEof(ppar);
    }
    if (FW(st, "As")) {
        // Goes back to the first word, because the declaration reader has to see the name and its
        // bounds from the start.
        SetPosV(pv, posFirst);
        return FDeclList(pv, st, ttVar);
    }
    // Only the second token goes back; the first has had its use. "x = 5" continues with "=",
    // which is no word and is passed over.
    PushBack(pv, st);
    return true;
}

bool FStopError(PAR* ppar)
{
    const char* sz = ppar->szError;
    // Errors are compared by address, so each must be raised with these very constants. A syntax
    // error or the end of the text is not among them, which lets FStatements recover from those.
    return sz == szTokInterrupted || sz == szTokTimedOut || sz == szTokTyping || sz == szParseInternal ||
           sz == szParseTooComplex || sz == ercLowMemory;
}

// Statements until "End" szTerm (the end of the text at the top).
bool FStatements(VbParse* pv, unsigned char* st, const char* szTerm)
{
    PAR* ppar = pv->ppar;
    for (;;) {
        if (!FTok(pv, st))
            return FClearEof(ppar);
        const TokPos posFirst = ppar->posLast;
        // The count before the statement is compared with the one after it, so an allocation
        // failure ends the parse even when the statement returned true.
        const int32_t cFailures = CHeapFailures();
        bool fEnd = false;
        const bool fOk = FStatement(pv, st, szTerm, &fEnd);
        if (FParMemoryFailed(ppar, cFailures))
            return false;
        // False without an error raised also counts as failure and leads to the recovery below.
        if (fOk && !ppar->szError) {
            if (fEnd)
                return true;
            continue;
        }
        if (FStopError(ppar))
            return false;
        // The statement is abandoned; the parse resumes on the next line.
        ppar->szError = nullptr;
        ErcClear();
        SetPosV(pv, {posFirst.ln + 1, 0, posFirst.pdoc, 0});
    }
}

int FileKindOf(Doc* pdoc)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    // The last dot in the path is used. If it belongs to a folder, the text after it matches
    // neither extension and the file is treated as a plain module.
    const char* pchDot = strrchr(szPath, '.');
    if (!pchDot)
        return vbkBas;
    if (_stricmp(pchDot, ".cls") == 0)
        return vbkCls;
    if (_stricmp(pchDot, ".frm") == 0)
        return vbkFrm;
    return vbkBas;
}

bool FVbFile(PAR* ppar, unsigned char* st)
{
    VbParse v;
    v.ppar = ppar;
    v.fileKind = FileKindOf(ppar->pos.pdoc);
    ppar->SetLangScanner(true);
    // The list readers depend on seeing commas, so this must be done before the first token is
    // read; with commas skipped, "Dim a, b" would stop after a.
    ppar->grf &= ~(ftokSkipCommas | ftokSkipSemis);
    // The empty terminator marks the top level, where the loop runs to the end of the text and
    // "End" closes nothing.
    return FStatements(&v, st, "");
}

}  // namespace

bool LangVB::Init(const char* szDisplayName, int ilangWant)
{
    if (!LangInternal::Init(szDisplayName, ilangWant))
        return false;
    kind = langkBuiltin;
    // These include VB's type suffixes, as in "Left$", which the keyword table lists together with
    // its suffix.
    strcpy(szIdentExtra, "_$%&#");
    AssignSzCopy(&szComment, "Handles VB, VBScript, and VBA.");
    flags |= flangSyntax | flangDecorations | flangCommentStyles | flangBasicHex | flangBasicOctal | flangNumbers;
    flags &= ~flangSmartTab;
    fLangScanner = 1;
    const char szFile[] = "VB.tom";
    // The end pointer leaves out the literal's terminating zero, so only the name itself is the
    // source range.
    CopyRangeToSz(szTokMacroFile, sizeof(szTokMacroFile), szFile, szFile + sizeof(szFile) - 1);
    fCaseSensitive = 0;
    fCPreprocessor = 0;
    fSmartIndent = 0;
    fContainsSource = 1;
    rgszReservedSrc = rgszVbReserved;
    cReserved = static_cast<int32_t>(std::size(rgszVbReserved));
    // The language keeps a pointer into the static table, which lives as long as the program.
    rgKeywordPairs = vbKeywords.rg;
    cKeywordPairs = vbKeywords.c;
    // The ranges have a case setting of their own, apart from the language's; "REM" is listed once
    // and is also written "Rem" or "rem".
    ranges.fCaseSensitive = 0;
    static const StyledRangeDef rgdef[] = {{rngLine, "'", "", 95}, {rngLine, "REM", "", 95}, {rngMulti, "\"", "\"", 5}};
    return FAppendStyledRanges(&ranges, rgdef, static_cast<int>(std::size(rgdef)));
}

void LangVB::ScanToken(ScanRec* psr)
{
    // The base scanner would cut every word at a letter that may start "REM": a word is cut
    // whole, and only "Rem" standing alone opens the comment.
    const char* p = psr->pchTok;
    const char ch = *p;
    const bool fLetter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
    // Inside a string or comment, words are left to the base scanner, which keeps track of the
    // open range.
    if (fLetter && RangeDepthOf(psr->stateIn) == 0) {
        // Setting bit 0x20 folds the case of a letter. "Rem" before a blank or the line's end is a
        // comment, while in "Remove" the fourth character continues the word. The tests stop at
        // the first mismatch, so a short line is not read past its zero.
        const bool fRem = (p[0] | 0x20) == 'r' && (p[1] | 0x20) == 'e' && (p[2] | 0x20) == 'm' && !IsIdentChar(p[3]);
        if (!fRem) {
            const char* q = p;
            // Stops at the terminating zero as well, so a word at the end of the line ends there.
            while (*q && IsIdentChar(*q))
                ++q;
            psr->pchEnd = q;
            psr->style = 0;
            // A plain word neither opens nor closes a range, so the state passes through
            // unchanged.
            psr->stateOut = psr->stateIn;
            return;
        }
    }
    // Handles what is left: a real "Rem", quotes, digits, punctuation and everything inside an
    // open range.
    ScanTokenGeneric(this, psr);
}

bool LangVB::ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                       bool fInterrupt)
{
    // FVbFile is passed as the reader and builds its own VbParse on each call, so no pushed token
    // or flag carries over from one parse to the next.
    return FParseWithReader(ptgl, pdoc, lnFirst, ichFirst, lnLast, ichLast, fInterrupt, FVbFile, true);
}
