// Command masks against state words, and the state word over real documents.
#include <gtest/gtest.h>
#include "testutil.h"
#include "docfixture.h"
#include "commands/cmd.h"
#include "commands/record.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/sysclip.h"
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

// Selection, windows, the scroll link and the recorder, each as the commands of its masks see
// it; the windows' and selection's bits only with a document current.
TEST_F(CmdStateBits, SelectionWindowsLinkAndRecorder)
{
    DocPtr pdoc = PdocFromLines({"alpha beta"});
    ASSERT_TRUE(pdoc);
    pdocCurrent = pdoc.get();
    Sw swA{}, swB{};
    for (Sw* psw : {&swA, &swB}) {
        psw->pdoc = pdoc.get();
        psw->sel.doc = pdoc.get();
        psw->grf = fSwMdi;
    }
    const uint32_t grf = cstSelection | cstManyWindows | cstLinkedWindows | cstRecording | cstRecordingStored;
    EXPECT_EQ(GetCmdStateBits() & grf, 0u);
    SwAddWindow(&swA);
    EXPECT_EQ(GetCmdStateBits() & grf, 0u);
    SwSetSel(&swA, 0, 0, 0, 5);
    EXPECT_EQ(GetCmdStateBits() & grf, cstSelection);
    SwAddWindow(&swB);   // current now, with an empty selection
    EXPECT_EQ(GetCmdStateBits() & grf, cstManyWindows);
    fSwScrollLinked = true;
    EXPECT_EQ(GetCmdStateBits() & grf, cstManyWindows | cstLinkedWindows);
    pdocCurrent = nullptr;
    EXPECT_EQ(GetCmdStateBits() & grf, 0u);
    fSwScrollLinked = false;
    SwRemoveWindow(&swB);
    SwRemoveWindow(&swA);

    // The recorder's bits hold with or without a document.
    CmdRecording recWas = cmdRecording;
    cmdRecording.level = 1;
    EXPECT_EQ(GetCmdStateBits() & grf, cstRecording);
    cmdRecording.level = 0;
    cmdRecording.count = 2;
    EXPECT_EQ(GetCmdStateBits() & grf, cstRecordingStored);
    cmdRecording = recWas;
    // Start Recording is refused while recording; Play Recording wants a stored one.
    CmdInfo info;
    FillCmdInfo(310, &info, nullptr, false, false);
    EXPECT_FALSE(FCmdAllowedInState(&info, cstRecording | cstNoDoc));
    FillCmdInfo(312, &info, nullptr, false, false);
    EXPECT_TRUE(FCmdAllowedInState(&info, cstRecordingStored | cstNoDoc));
    EXPECT_FALSE(FCmdAllowedInState(&info, cstNoDoc));
}

// Text another program put on the Windows clipboard can be pasted before it was imported.
TEST_F(CmdStateBits, PasteWhenTheSystemClipboardChanged)
{
    DocPtr pdocA = PdocFromLines({"a"});
    DocPtr pdocClip = PdocFromLines({});
    ASSERT_TRUE(pdocA && pdocClip);
    pdocClipboard = pdocClip.get();
    pdocCurrent = pdocA.get();
    InitClipboardBridge();   // notes the clipboard as it is now
    ASSERT_TRUE(DocSetText(pdocClip.get(), ""));
    EXPECT_FALSE(GetCmdStateBits() & cstPaste);
    ASSERT_TRUE(FPutClipboardText(L"from elsewhere"));
    EXPECT_TRUE(FClipboardChangedSinceMirror());
    EXPECT_TRUE(GetCmdStateBits() & cstPaste);
    pdocCurrent = nullptr;   // only with a document current
    EXPECT_FALSE(GetCmdStateBits() & cstPaste);
    pdocCurrent = pdocA.get();
    ASSERT_TRUE(FSyncFromClipboard());
    EXPECT_FALSE(FClipboardChangedSinceMirror());
    EXPECT_TRUE(GetCmdStateBits() & cstPaste);   // now from the document's text
    ClipDataFree();
}
