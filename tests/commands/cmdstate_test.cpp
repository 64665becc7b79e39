// Command masks against state words, and the state word over real documents.
#include <gtest/gtest.h>
#include "testutil.h"
#include "docfixture.h"
#include "commands/cmd.h"
#include "doc/doc.h"
#include "shell/main.h"

namespace {

CmdInfo InfoOfMasks(uint32_t maskDisable, uint32_t maskRequire)
{
    CmdInfo info{};
    info.maskDisable = maskDisable;
    info.maskRequire = maskRequire;
    return info;
}

CmdInfo InfoOfRow(int icmd)
{
    CmdInfo info;
    FillCmdInfo(icmd, &info, nullptr, false, false);
    return info;
}

}  // namespace

TEST(CmdMasks, StateWords)
{
    const struct {
        const char* szWhat;
        CmdInfo info;
        uint32_t state;
        bool fAllowed;
    } rgCase[] = {
        {"Paste with text", InfoOfRow(92), cstDoc | cstPaste, true},
        {"Paste without text", InfoOfRow(92), cstDoc, false},
        {"Paste without a document", InfoOfRow(92), cstNoDoc | cstPaste, false},
        {"Paste, low memory", InfoOfRow(92), cstDoc | cstPaste | cstLowMemory, false},
        {"Undo possible", InfoOfRow(87), cstDoc | cstUndo, true},
        {"Undo nothing", InfoOfRow(87), cstDoc | cstRedo, false},
        {"Undo, low memory", InfoOfRow(87), cstUndo | cstLowMemory, false},
        {"any document: the clipboard", InfoOfMasks(0, 0x3), cstClipboard, true},
        {"any document: another", InfoOfMasks(0, 0x3), cstDoc, true},
        {"any document: none", InfoOfMasks(0, 0x3), cstNoDoc | cstProject, false},
        {"project or read-only: open", InfoOfMasks(0, 0x408), cstProject, true},
        {"project or read-only: read-only", InfoOfMasks(0, 0x408), cstProjectReadOnly, true},
        {"project or read-only: neither", InfoOfMasks(0, 0x408), cstDoc, false},
        {"disable L: low", InfoOfMasks(cstLowMemory, 0), cstLowMemory | cstDoc, false},
        {"disable L: fine", InfoOfMasks(cstLowMemory, 0), cstDoc, true},
        {"no masks", InfoOfMasks(0, 0), 0, true},
    };
    for (const auto& c : rgCase)
        EXPECT_EQ(FCmdAllowedInState(&c.info, c.state), c.fAllowed) << c.szWhat;
}

TEST(CmdMasks, SeparatorIsNeverEnabled)
{
    EXPECT_FALSE(FCmdEnabled(icmdSeparator));
    EXPECT_FALSE(FCmdEnabled(0));
    EXPECT_FALSE(FCmdEnabled(4000));
}

class CmdStateBits : public ::testing::Test {
protected:
    void TearDown() override
    {
        pdocCurrent = nullptr;
        pdocClipboard = nullptr;
    }
};

TEST_F(CmdStateBits, CurrentDocumentKinds)
{
    DocPtr pdocA = PdocFromLines({"alpha"});
    DocPtr pdocClip = PdocFromLines({});
    ASSERT_TRUE(pdocA && pdocClip);
    pdocClipboard = pdocClip.get();

    pdocCurrent = nullptr;
    uint32_t st = GetCmdStateBits();
    EXPECT_EQ(st & (cstDoc | cstClipboard | cstNoDoc), cstNoDoc);
    EXPECT_EQ(st & (cstUndo | cstRedo | cstPaste), 0u);

    pdocCurrent = pdocClip.get();
    EXPECT_EQ(GetCmdStateBits() & (cstDoc | cstClipboard | cstNoDoc), cstClipboard);

    pdocCurrent = pdocA.get();
    EXPECT_EQ(GetCmdStateBits() & (cstDoc | cstClipboard | cstNoDoc), cstDoc);
    EXPECT_FALSE(GetCmdStateBits() & cstPaste);   // an empty clipboard has nothing to paste

    ASSERT_TRUE(DocSetText(pdocClip.get(), "copied"));
    EXPECT_TRUE(GetCmdStateBits() & cstPaste);
}

TEST_F(CmdStateBits, ExactlyTwoDocumentsOpen)
{
    int cOpen = 0;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (!(pdoc->flags & fDocHidden))
            ++cOpen;
    ASSERT_EQ(cOpen, 0);
    DocPtr pdocA = PdocFromLines({"a"});
    pdocCurrent = pdocA.get();
    EXPECT_FALSE(GetCmdStateBits() & cstTwoDocs);
    DocPtr pdocB = PdocFromLines({"b"});
    EXPECT_TRUE(GetCmdStateBits() & cstTwoDocs);
    // The document bits are computed only for a current document.
    pdocCurrent = nullptr;
    EXPECT_FALSE(GetCmdStateBits() & cstTwoDocs);
    pdocCurrent = pdocA.get();
    // A hidden document (the clipboard's kind) is not one the user has open.
    DocPtr pdocHidden = PdocFromLines({"h"});
    pdocHidden->flags |= fDocHidden;
    EXPECT_TRUE(GetCmdStateBits() & cstTwoDocs);
    DocPtr pdocC = PdocFromLines({"c"});
    EXPECT_FALSE(GetCmdStateBits() & cstTwoDocs);
}
