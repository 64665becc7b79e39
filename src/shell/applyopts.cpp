// applyopts.cpp: the display record, its XML elements and applying it.
#include "shell/applyopts.h"
#include "desk/desklay.h"
#include "display/outline.h"
#include "shell/confattr.h"
#include "shell/config.h"
#include "toolbox/draw.h"
#include "toolbox/filepath.h"
#include "toolbox/font.h"
#include "toolbox/screen.h"
#include "toolbox/theme.h"
#include "toolbox/util.h"
#include <windows.h>

namespace {

using A = IntAttr<DisplayOptions>;
// "GeneralDisplayOptions" in written order up to the two width characters, and after them.
const A rgDisplayA[] = {
    {"StatusBar", &DisplayOptions::StatusBar, 0, true},
    {"PageNumInStatusbar", &DisplayOptions::PageNumInStatusbar, 0, true},
    {"MainToolBar", &DisplayOptions::MainToolBar, 0, true},
    {"HorizScrollBar", &DisplayOptions::HorizScrollBar, 0, true},
    {"VertScrollBar", &DisplayOptions::VertScrollBar, 1, true},
    {"EnhancedVertScrollBar", &DisplayOptions::EnhancedVertScrollBar, 1, true},
    {"ScalePercent", &DisplayOptions::ScalePercent, 0, false, RangeOf(10, 1000)},
    {"PopupToolbar", &DisplayOptions::PopupToolbar, 1, true},
    {"SortWindowMenuByName", &DisplayOptions::SortWindowMenuByName, 0, true},
    {"SmoothScrolling", &DisplayOptions::SmoothScrolling, 0, true},
    {"AccelSmoothScrolling", &DisplayOptions::AccelerateSmoothScroll, 1, true},
    {"ShowChangemarks", &DisplayOptions::ShowChangemarks, 0, true},
    {"ShowBookmarks", &DisplayOptions::ShowBookmarks, 0, true},
    {"PreserveFileCase", &DisplayOptions::PreserveFileCase, 0, true},
    {"TileForLinks", &DisplayOptions::TileForLinks, 0, true},
    {"ShowReadOnlyFileMarks", &DisplayOptions::ShowReadOnlyFileMarks, 0, true},
};
// Continues the same element after "SpaceWidthChar" and "DelimWidthChar". Those two are unsigned
// char fields written through FAddAttrChar, so they cannot be rows of an int32_t table and split
// the list here.
const A rgDisplayB[] = {
    {"MonoSpaces", &DisplayOptions::MonoSpaces, 0, true},
    {"MonospaceTabs", &DisplayOptions::MonospaceTabs, 0, true},
    {"MaximizeNewWindows", &DisplayOptions::MaximizeNewWindows, 0, true},
    {"MonoFontView", &DisplayOptions::MonoFontView, 0, true},
    {"Gradients", &DisplayOptions::Gradients, 1, true},
    {"VisualThemes", &DisplayOptions::VisualThemes, 0, true},
    {"CompressLineHeights", &DisplayOptions::SmallerLineHeights, 0, true},
    {"Animations", &DisplayOptions::Animations, 0, true},
    {"TrimFilePaths", &DisplayOptions::TrimFilePaths, 0, true},
};
// Follows "CascadeNewWindows", which is stored as the inverse of fNoCascade and so is handled by
// hand. ShowCurLineMarker, ShowSearchBar and ShowSearchProjBar carry 1 here although the record
// starts them at 0: a file without the attribute turns them on, a plain reset leaves them off.
const A rgDisplayC[] = {
    {"ShowProjectInWorkspace", &DisplayOptions::ShowProjectInWorkspace, 0, true},
    {"ShowOutlineHover", &DisplayOptions::ShowOutlineHover, 1, true},
    {"AlwaysShowOutlineMarks", &DisplayOptions::AlwaysShowOutlineMarks, 0, true},
    {"OutlineIndent", &DisplayOptions::OutlineIndent, 0, true},
    {"OutlineAllBlocks", &DisplayOptions::OutlineAllBlocks, 1, true},
    {"ShowNestingLines", &DisplayOptions::ShowNestingLines, 1, true},
    {"ShowCurLineMarker", &DisplayOptions::ShowCurLineMarker, 1, true},
    {"PanelToolbarBottom", &DisplayOptions::PanelToolbarBottom, 1, true},
    {"ShowSearchBar", &DisplayOptions::ShowSearchBar, 1, true},
    {"ShowSearchProjBar", &DisplayOptions::ShowSearchProjBar, 1, true},
    {"EnableTransparentPanels", &DisplayOptions::EnableTransparentPanels, 0, true},
    {"EnableOverviews", &DisplayOptions::EnableOverviews, 1, true},
};

// Attributes of the section element itself; the two tables below belong to its child elements.
const A rgFormatting[] = {
    {"UseSyntaxFormatting", &DisplayOptions::UseSyntaxFormatting, 0, true},
    {"UseOnlyColor", &DisplayOptions::UseOnlyColor, 0, true},
    {"UseNoColor", &DisplayOptions::UseNoColor, 0, true},
};
const A rgApplyStylesFor[] = {
    {"Declarations", &DisplayOptions::Declarations, 0, true},
    {"FunctionLocalDeclarations", &DisplayOptions::FunctionLocalDeclarations, 0, true},
    {"RefsToFunctionLocals", &DisplayOptions::RefsToFunctionLocals, 0, true},
    {"RefsToNonFunctionLocals", &DisplayOptions::RefsToNonFunctionLocals, 0, true},
    {"RefsToTypeMembers", &DisplayOptions::RefsToTypeMembers, 0, true},
    {"Comments", &DisplayOptions::Comments, 0, true},
    {"InactiveCode", &DisplayOptions::InactiveCode, 0, true},
};
// Attributes of the "LookupMethod" child, which is written after "ApplyStylesFor".
const A rgLookupMethod[] = {
    {"SearchProjectSymbolPath", &DisplayOptions::SearchProjectSymbolPath, 0, true},
    {"QualifyMemberRefs", &DisplayOptions::QualifyMemberRefs, 0, true},
    {"QualifyFunctionRefs", &DisplayOptions::QualifyFunctionRefs, 0, true},
};

const A rgDecorations[] = {
    {"AliasOperators", &DisplayOptions::AliasOperators, 0, true},
    {"AliasRightArrow", &DisplayOptions::AliasRightArrow, 0, true},
    {"AliasNE", &DisplayOptions::AliasNE, 0, true},
    {"AliasLE", &DisplayOptions::AliasLE, 0, true},
    {"AliasGE", &DisplayOptions::AliasGE, 0, true},
    {"AliasAssignment", &DisplayOptions::AliasAssignment, 0, true},
    {"AliasMult", &DisplayOptions::AliasMult, 0, true},
    {"AliasDiv", &DisplayOptions::AliasDiv, 0, true},
    {"AliasBoolAnd", &DisplayOptions::AliasBoolAnd, 0, true},
    {"AliasBoolOr", &DisplayOptions::AliasBoolOr, 0, true},
    {"AliasBoolEQ", &DisplayOptions::AliasBoolEQ, 0, true},
    {"AnnotGoto", &DisplayOptions::AnnotGoto, 0, true},
    {"AnnotEndBrace", &DisplayOptions::AnnotEndBrace, 0, true},
    {"AnnotEndBraceLongOnly", &DisplayOptions::AnnotEndBraceLongOnly, 0, true},
    {"ScaleNestedParens", &DisplayOptions::ScaleNestedParens, 1, true},
};

// GetModuleHandleW finds the library only if the process has already loaded it, and takes no
// reference, so nothing has to be freed. The answer is false when the module is not loaded or does
// not export GradientFill.
bool FSystemGradients()
{
    HMODULE h = ::GetModuleHandleW(L"msimg32.dll");
    return h && ::GetProcAddress(h, "GradientFill");
}

}  // namespace

DisplayOptions& DisplayOpts()
{
    // Built on the first call from the field initialisers alone; the values that depend on the
    // machine come in through ResetDisplayOptions. The functions here share this one record, so a
    // reference obtained earlier sees later changes.
    static DisplayOptions opts;
    return opts;
}

void ResetDisplayOptions(DisplayOptions* pdo)
{
    *pdo = DisplayOptions();
    // These two lines must follow the assignment above, which would overwrite them with the plain
    // defaults of 1. A display limited to 256 colours therefore resets Gradients to 0.
    pdo->Gradients = FMoreThan256Colors() && FSystemGradients();
    pdo->RefsToNonFunctionLocals = FLargeMemory();
}

void ApplyDisplayOptions()
{
    DisplayOptions& o = DisplayOpts();
    // Forced on at every apply, so a record installed with 0 in these fields does not keep it.
    o.fMetricsBand = o.fAlwaysOn2 = 1;
    // Open windows follow a change of the outline option; a record applied again unchanged
    // (a configuration read) leaves the glyphs that single windows show or hide.
    static int32_t fOutlineMarksApplied = 0;
    // Both sides are reduced to true or false, so 1 and another nonzero value count as equal.
    // Starting from 0, setting the option to 1 gives true against false and calls
    // SwShowOutlineMarksAll(true); the next apply finds both true and skips the call.
    if ((o.AlwaysShowOutlineMarks != 0) != (fOutlineMarksApplied != 0)) {
        fOutlineMarksApplied = o.AlwaysShowOutlineMarks != 0;
        SwShowOutlineMarksAll(fOutlineMarksApplied != 0);
    }
    SetAppTheming(o.VisualThemes != 0);
    SetGradients(o.Gradients != 0);
    SetSmoothScrollOptions(o.SmoothScrolling != 0, o.AccelerateSmoothScroll != 0);
    SetAnimations(o.Animations != 0);
    // The sense is inverted: SmallerLineHeights of 1 asks for full leading to be off.
    SetFullLeading(o.SmallerLineHeights == 0);
    SetLayoutRefChars(o.chSpaceRef, o.chDelimiterRef);
    SetKeepPathCase(o.PreserveFileCase != 0);
    SetAbbrevPaths(o.TrimFilePaths != 0);
    ApplyDeskPreferences(o.PanelToolbarBottom != 0, o.EnableTransparentPanels != 0);
}

void InstallDisplayOptions(const DisplayOptions& opts)
{
    // The copy has to come first, because ApplyDisplayOptions takes its values from the shared
    // record and not from opts. The fields that are not stored are replaced as well.
    DisplayOpts() = opts;
    SetConfigDirty();
    ApplyDisplayOptions();
}

bool FUnthemedBackdrop() { return DisplayOpts().fUnthemedBackdrop && !FThemeActive(); }

int FWriteDisplayOptionsXml(XmlNode* pnodeParent)
{
    const DisplayOptions& o = DisplayOpts();
    XmlNode* p = pnodeParent->AddChild("GeneralDisplayOptions");
    // The chain fixes the order of the attributes and stops at the first failed write, so a result
    // of 0 can leave a partly filled element under the parent. The cascade flag is turned round on
    // the way out: fNoCascade 0 is written as 1.
    return p && FWriteIntAttrs(p, o, rgDisplayA) && p->FAddAttrChar("SpaceWidthChar", (char)o.chSpaceRef)
        && p->FAddAttrChar("DelimWidthChar", (char)o.chDelimiterRef) && FWriteIntAttrs(p, o, rgDisplayB)
        && p->FAddAttrInt("CascadeNewWindows", !o.fNoCascade) && FWriteIntAttrs(p, o, rgDisplayC);
}

void ReadDisplayOptionsXml(const XmlNode* pnodeParent)
{
    // Reading changes the record only; the caller has to run ApplyDisplayOptions for the new
    // values to take effect.
    DisplayOptions& o = DisplayOpts();
    const XmlNode* p = pnodeParent ? pnodeParent->FindChild("GeneralDisplayOptions") : nullptr;
    // p is null when the parent or the element is missing. This early return is what keeps the p->
    // calls below from running then, so it relies on FReadIntAttrs reporting false for a null
    // node.
    if (!FReadIntAttrs(p, &o, rgDisplayA))
        return;
    FReadIntAttrs(p, &o, rgDisplayB);
    FReadIntAttrs(p, &o, rgDisplayC);
    char ch;
    // A width character must be a printable one: the font metrics index their widths by it.
    if (p->FGetAttrChar("SpaceWidthChar", &ch) && (unsigned char)ch > ' ')
        o.chSpaceRef = (unsigned char)ch;
    // The cast matters where char is signed: byte 0xE9 compares as 233 and is accepted, whereas as
    // a signed value it would be negative and refused. A space or a control character leaves the
    // current reference in place.
    if (p->FGetAttrChar("DelimWidthChar", &ch) && (unsigned char)ch > ' ')
        o.chDelimiterRef = (unsigned char)ch;
    // Goes through a temporary because the stored sense is the opposite: a stored 0 makes
    // fNoCascade 1. Without the attribute, fNoCascade is not touched.
    int32_t fCascade = !o.fNoCascade;
    if (FReadFlagAttr(p, "CascadeNewWindows", &fCascade))
        o.fNoCascade = !fCascade;
    // Must stay after the table reads, since rgDisplayB has a "Gradients" row: a stored 0 is read
    // first and then replaced by 1 here.
    o.Gradients = 1;
    o.fUnthemedBackdrop = 0;
}

int FWriteSyntaxFormattingXml(XmlNode* psection)
{
    const DisplayOptions& o = DisplayOpts();
    if (!FWriteIntAttrs(psection, o, rgFormatting))
        return 0;
    XmlNode* pa = psection->AddChild("ApplyStylesFor");
    // "LookupMethod" is created only after "ApplyStylesFor" has been added and filled. Any failure
    // leaves pl null, which makes the function return 0.
    XmlNode* pl = pa && FWriteIntAttrs(pa, o, rgApplyStylesFor) ? psection->AddChild("LookupMethod") : nullptr;
    return pl && FWriteIntAttrs(pl, o, rgLookupMethod);
}

void ReadSyntaxFormattingXml(const XmlNode* psection)
{
    DisplayOptions& o = DisplayOpts();
    FReadIntAttrs(psection, &o, rgFormatting);
    // The result of FindChild is passed on unchecked, so FReadIntAttrs has to accept null for a
    // missing child. psection itself is dereferenced and must not be null.
    FReadIntAttrs(psection->FindChild("ApplyStylesFor"), &o, rgApplyStylesFor);
    FReadIntAttrs(psection->FindChild("LookupMethod"), &o, rgLookupMethod);
}

int FWriteSyntaxDecorationsXml(XmlNode* psection) { return FWriteIntAttrs(psection, DisplayOpts(), rgDecorations); }

void ReadSyntaxDecorationsXml(const XmlNode* psection) { FReadIntAttrs(psection, &DisplayOpts(), rgDecorations); }
