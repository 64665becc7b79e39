// applyopts.h: the display record (display flags, syntax formatting and syntax decorations),
// its XML elements and applying it. UI thread only.
#pragma once
#include <cstdint>

struct XmlNode;

// The display record with its defaults. Fields follow the stored names of "GeneralDisplayOptions",
// "SyntaxFormatting" and "SyntaxDecorations".
struct DisplayOptions {
    int32_t StatusBar = 1;
    int32_t PageNumInStatusbar = 0;
    int32_t MainToolBar = 1;
    int32_t HorizScrollBar = 1;
    int32_t VertScrollBar = 1;
    int32_t EnhancedVertScrollBar = 1;
    int32_t ScalePercent = 100;           // 10-1000; a stored value outside keeps the one in force
    int32_t PopupToolbar = 1;
    int32_t SortWindowMenuByName = 0;
    int32_t SmoothScrolling = 1;          // "Smooth scrolling windows"
    int32_t AccelerateSmoothScroll = 1;   // "AccelSmoothScrolling"
    int32_t ShowChangemarks = 1;
    int32_t ShowBookmarks = 1;
    int32_t PreserveFileCase = 1;
    int32_t TileForLinks = 1;
    int32_t ShowReadOnlyFileMarks = 1;
    unsigned char chSpaceRef = '1';       // "SpaceWidthChar": reference characters of the monospace layout
    unsigned char chDelimiterRef = '1';   // "DelimWidthChar"
    int32_t MonoSpaces = 1;
    int32_t MonospaceTabs = 1;
    int32_t MaximizeNewWindows = 1;
    int32_t MonoFontView = 0;
    int32_t Gradients = 1;                // reading always sets 1; the reset takes the display's ability
    int32_t VisualThemes = 1;
    int32_t SmallerLineHeights = 1;       // "CompressLineHeights" (reduces font leading)
    int32_t Animations = 1;
    int32_t TrimFilePaths = 1;
    int32_t fNoCascade = 0;               // "CascadeNewWindows" inverted
    int32_t ShowProjectInWorkspace = 1;
    int32_t ShowOutlineHover = 1;
    int32_t AlwaysShowOutlineMarks = 0;
    int32_t OutlineIndent = 0;
    int32_t OutlineAllBlocks = 1;
    int32_t ShowNestingLines = 1;
    int32_t ShowCurLineMarker = 0;        // absent: 1
    int32_t PanelToolbarBottom = 1;
    int32_t ShowSearchBar = 0;            // absent: 1
    int32_t ShowSearchProjBar = 0;        // absent: 1
    int32_t EnableTransparentPanels = 0;
    int32_t EnableOverviews = 1;
    // Not stored.
    int32_t fUnthemedBackdrop = 0;
    int32_t nUnstored12 = 12;
    int32_t fMetricsBand = 1;             // code-metrics band above function declarations; on at every apply
    int32_t fAlwaysOn2 = 1;

    // "SyntaxFormatting"
    int32_t UseSyntaxFormatting = 1;
    int32_t UseOnlyColor = 0;
    int32_t UseNoColor = 0;
    int32_t Declarations = 1;             // child "ApplyStylesFor"
    int32_t FunctionLocalDeclarations = 1;
    int32_t RefsToFunctionLocals = 1;
    int32_t RefsToNonFunctionLocals = 1;  // the reset takes the start-up memory test
    int32_t RefsToTypeMembers = 1;
    int32_t Comments = 0;
    int32_t InactiveCode = 1;
    int32_t SearchProjectSymbolPath = 1;  // child "LookupMethod"
    int32_t QualifyMemberRefs = 1;
    int32_t QualifyFunctionRefs = 1;

    // "SyntaxDecorations"
    int32_t AliasOperators = 0;
    int32_t AliasRightArrow = 1;
    int32_t AliasNE = 1;
    int32_t AliasLE = 1;
    int32_t AliasGE = 1;
    int32_t AliasAssignment = 1;
    int32_t AliasMult = 0;
    int32_t AliasDiv = 0;
    int32_t AliasBoolAnd = 0;
    int32_t AliasBoolOr = 0;
    int32_t AliasBoolEQ = 0;
    int32_t AnnotGoto = 1;
    int32_t AnnotEndBrace = 1;
    int32_t AnnotEndBraceLongOnly = 1;
    int32_t ScaleNestedParens = 1;        // absent: 1
};

DisplayOptions& DisplayOpts();
// The record's reset defaults, with the two values the machine decides (gradients, memory).
void ResetDisplayOptions(DisplayOptions* pdo);

// Makes the display record take effect.
void ApplyDisplayOptions();
// Copies a whole display record in, marks the configuration modified and applies it.
void InstallDisplayOptions(const DisplayOptions& opts);
bool FUnthemedBackdrop();

// XML: "GeneralDisplayOptions" under pnodeParent; the read finds it there (absent: nothing).
int  FWriteDisplayOptionsXml(XmlNode* pnodeParent);
void ReadDisplayOptionsXml(const XmlNode* pnodeParent);
// The "SyntaxFormatting" and "SyntaxDecorations" section elements themselves.
int  FWriteSyntaxFormattingXml(XmlNode* psection);
void ReadSyntaxFormattingXml(const XmlNode* psection);
int  FWriteSyntaxDecorationsXml(XmlNode* psection);
void ReadSyntaxDecorationsXml(const XmlNode* psection);
