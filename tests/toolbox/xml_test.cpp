// Settings trees: the written text byte for byte, reading it back, includes, version checks,
// JSON, and hostile input (truncated, mutated, deeply nested).
#include <gtest/gtest.h>
#include "diskfull.h"
#include "testutil.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/font.h"
#include "toolbox/heap.h"
#include "toolbox/rect.h"
#include "toolbox/stlmult.h"
#include "toolbox/stlxml.h"
#include "toolbox/strings.h"
#include "toolbox/toker.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Trees are released through Delete, because a node may lie in a pool with others and is not an
// object of its own for operator delete. unique_ptr skips its deleter for null, so the check
// matters only for a direct call.
struct NodeDeleter {
    void operator()(XmlNode* p) const
    {
        if (p)
            p->Delete();
    }
};
// Owns a whole tree through its root. The pool test, which takes trees apart node by node, holds
// plain pointers instead.
typedef std::unique_ptr<XmlNode, NodeDeleter> Tree;

// Turns null into the empty text, so that a missing value and an empty one compare equal. An empty
// value is written like none and reads back as null.
std::string Str(const char* sz) { return sz ? sz : ""; }

// Trees equal as the reader sees them: comments and "$" nodes aside, no value equals "".
void ExpectSameTree(const XmlNode* a, const XmlNode* b, const std::string& where)
{
    // A different name ends this call at once, since the children below would belong to unrelated
    // elements. The path in where grows with each level and names the place.
    ASSERT_STREQ(a->name, b->name) << where;
    EXPECT_EQ(Str(a->value), Str(b->value)) << where << "/" << a->name;
    // attrs is a node itself, with the attributes as its children; it is null when there are none.
    const XmlNode* pa = a->attrs ? a->attrs->firstChild : nullptr;
    const XmlNode* pb = b->attrs ? b->attrs->firstChild : nullptr;
    // Both lists are walked in step, so a changed order fails just as a changed value does.
    for (; pa && pb; pa = pa->next, pb = pb->next) {
        EXPECT_STREQ(pa->name, pb->name) << where;
        EXPECT_EQ(Str(pa->value), Str(pb->value)) << where << "@" << pa->name;
    }
    EXPECT_TRUE(!pa && !pb) << where << ": attribute counts differ";
    // The names of comment nodes begin with "!" and those of file notes with "$". Either may stand
    // in one tree and not in the other.
    auto skip = [](const XmlNode* p) {
        while (p && (p->name[0] == '!' || p->name[0] == '$'))
            p = p->next;
        return p;
    };
    const XmlNode* ca = skip(a->firstChild);
    const XmlNode* cb = skip(b->firstChild);
    // skip is applied after each step too, because comments may stand between any two children.
    for (; ca && cb; ca = skip(ca->next), cb = skip(cb->next))
        ExpectSameTree(ca, cb, where + "/" + a->name);
    EXPECT_TRUE(!ca && !cb) << where << "/" << a->name << ": child counts differ";
}

// The tree the settings.xml fixture holds.
Tree BuildFixtureTree()
{
    // The test data file holds this tree as text, byte for byte, so a change here needs the same
    // change there.
    Tree root(XmlNode::Create("Settings"));
    root->SetDocVersion(0x04000000);
    XmlNode* item = root->AddChild("Item");
    item->FAddAttrInt("a", 1);
    // Both kinds of quotes, an ampersand and a less-than sign in one value, so that escaping is
    // tried on each.
    item->FAddAttr("b", "x\"y&<'");
    XmlNode* five = root->AddChild("Five");
    // Five attributes are one more than fit on a line, which brings the one-per-line layout into
    // the file. The letters a to e give the values 1 to 5.
    for (const char* sz : {"a", "b", "c", "d", "e"})
        five->FAddAttrInt(sz, sz[0] - 'a' + 1);
    root->AddChildText("Name", "plain");
    root->AddChildText("Code", "a < b && c");
    // The text "]]>" would end a CDATA section in the middle of the value, so it cannot be written
    // there in one piece.
    root->AddChildText("Split", "x]]>y");
    root->AddChildText("Empty", "");
    root->AddComment("note");
    root->AddComment("");
    root->AddChild("Outer")->AddChild("Inner")->FAddAttr("k", "v");
    // A "$" node carries notes of the program, such as the file's name, and must not appear in the
    // written text.
    root->AddChild("$")->FAddAttr("file", "never written");
    return root;
}

// CbWrite measures the text and PchWrite then fills a block of just that size without being told
// its end, so both must agree to the byte. The returned end pointer shows whether they did.
std::string WriteToString(const XmlNode* p, int depth = 0)
{
    std::string s(p->CbWrite(depth), '\0');
    char* pchEnd = p->PchWrite(depth, s.data());
    EXPECT_EQ(pchEnd, s.data() + s.size());
    return s;
}

}  // namespace

// The bytes are compared before the tree, so an error that writer and reader share cannot hide.
// The written file is then read with its own note of where it came from.
TEST(XmlWrite, FixtureTreeGivesExactBytesAndReadsBackEqual)
{
    std::string expected;
    ASSERT_TRUE(FReadWholeFile(SzTestData("xml/settings.xml"), &expected));
    Tree tree = BuildFixtureTree();
    TempDir dir;
    std::string path = dir / "out.xml";
    ASSERT_EQ(tree->FWriteFile(path.c_str()), 1);
    std::string written;
    ASSERT_TRUE(FReadWholeFile(path, &written));
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(NoWriteLeftovers(dir.Path()));

    Tree back(XmlReadFile(path.c_str()));
    ASSERT_TRUE(back);
    ExpectSameTree(tree.get(), back.get(), "");
    char szFile[256];
    EXPECT_STREQ(back->GetDocFileName(szFile), path.c_str());
    // This is the version of the running program and not the number given to SetDocVersion.
    EXPECT_EQ(back->GetDocAppVer(), VerProgram);
}

// The old file is far longer than the new text, so any rest of it would show in the comparison.
TEST(XmlWrite, ReplacingAFileKeepsNoTemporaryAndOverwrites)
{
    TempDir dir;
    std::string path = dir / "s.xml";
    ASSERT_TRUE(FWriteWholeFile(path, std::string(100000, 'z')));
    Tree t(XmlNode::Create("R"));
    ASSERT_EQ(t->FWriteFile(path.c_str()), 1);
    std::string s;
    ASSERT_TRUE(FReadWholeFile(path, &s));
    EXPECT_EQ(s, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<R/>\r\n");
    // A folder that does not exist: failure, the error pending, nothing written.
    ErcClear();
    // The write must fail without a folder being created for it, and the tree can still be used
    // afterwards.
    std::string bad = dir / "no\\such\\dir\\s.xml";
    EXPECT_EQ(t->FWriteFile(bad.c_str()), 0);
    EXPECT_TRUE(FErcPending());
    ErcClear();
}

// Attributes stay on the element's line while there are at most four and they are narrow enough.
// The width counts name, equals sign and quotes: a value of 55 characters makes v="..." 59 bytes
// wide and stays, one of 56 makes 60 and is broken up.
TEST(XmlWrite, LayoutRules)
{
    struct Case {
        const char* what;
        int cAttrs;
        const char* szLongValue;
        const char* expected;
    } cases[] = {
        {"4 short attributes stay on the line", 4, nullptr, "<E a0=\"0\" a1=\"1\" a2=\"2\" a3=\"3\" />\r\n"},
        {"5 go one per line", 5, nullptr,
         "<E\r\n\ta0=\"0\"\r\n\ta1=\"1\"\r\n\ta2=\"2\"\r\n\ta3=\"3\"\r\n\ta4=\"4\"\r\n\t/>\r\n"},
        {"60 bytes wide go one per line", 1, "01234567890123456789012345678901234567890123456789012345",
         "<E\r\n\tv=\"01234567890123456789012345678901234567890123456789012345\"\r\n\t/>\r\n"},
        {"59 bytes wide stay", 1, "0123456789012345678901234567890123456789012345678901234",
         "<E v=\"0123456789012345678901234567890123456789012345678901234\" />\r\n"},
    };
    for (const Case& c : cases) {
        Tree t(XmlNode::Create("E"));
        // A case with a long value has that as its single attribute v, so cAttrs builds the short
        // ones only where no such value is given.
        for (int i = 0; i < c.cAttrs && !c.szLongValue; i++)
            t->FAddAttrInt(("a" + std::to_string(i)).c_str(), i);
        if (c.szLongValue)
            t->FAddAttr("v", c.szLongValue);
        EXPECT_EQ(WriteToString(t.get()), c.expected) << c.what;
    }
    // An attribute without value, a value beside children (the value wins), deep indentation.
    Tree t(XmlNode::Create("E"));
    // A null value means that the attribute is just present, and it is written without an equals
    // sign.
    t->FAddAttr("on", nullptr);
    EXPECT_EQ(WriteToString(t.get()), "<E on />\r\n");
    Tree v(XmlNode::Create("V"));
    v->SetValue("text");
    v->AddChild("Lost");
    EXPECT_EQ(WriteToString(v.get()), "<V>text</V>\r\n");
    Tree leaf(XmlNode::Create("L"));
    // Depth 60 gives 49 tabs: the indentation stops growing there, while the nesting itself may go
    // on.
    EXPECT_EQ(WriteToString(leaf.get(), 60), std::string(49, '\t') + "<L/>\r\n");
}

// Removing a node only detaches it: b is still whole afterwards and has to be deleted by the one
// who removed it, further down.
TEST(XmlTree, BuildRemoveAndQuery)
{
    Tree t(XmlNode::Create("R"));
    XmlNode* a = t->AddChild("a");
    XmlNode* b = t->AddChild("b");
    t->AddChild("a");
    EXPECT_EQ(t->cChildren, 3);
    EXPECT_EQ(t->CountChildren("a"), 2);
    EXPECT_EQ(t->FindChild("b"), b);
    EXPECT_EQ(t->FRemoveChild(b), 1);
    // b is no longer a child, so a second removal finds nothing and changes nothing.
    EXPECT_EQ(t->FRemoveChild(b), 0);
    // After a removal lastChild is null although two children remain, and the next AddChild sets
    // it again. Code that needs the last child right after a removal cannot rely on it.
    EXPECT_EQ(t->lastChild, nullptr);
    XmlNode* c = t->AddChild("c");
    EXPECT_EQ(t->lastChild, c);
    // The new node stands behind the second "a", so the end of the list was found without
    // lastChild.
    EXPECT_EQ(a->next->next, c);
    b->Delete();
    EXPECT_EQ(t->cChildren, 3);

    // The list of names ends with null, and a name's index is its value. Upper and lower case are
    // the same, so "SPACES" gives 2.
    static const char* const rgszModes[] = {"None", "Tabs", "Spaces", nullptr};
    a->FAddAttr("mode", "SPACES");
    a->FAddAttr("bad", "other");
    a->FAddAttrColor("color", RGB(255, 0, 0));
    int i = 7;
    EXPECT_EQ(a->FGetAttrEnum("mode", &i, rgszModes), 1);
    EXPECT_EQ(i, 2);
    // The three forms differ in what an unusable attribute leaves behind: this one stores 0 for an
    // unknown text, the Keep form leaves the number alone, and the Or form stores the given
    // default when the attribute is missing.
    i = 7;
    EXPECT_EQ(a->FGetAttrEnum("bad", &i, rgszModes), 0);
    EXPECT_EQ(i, 0);
    i = 7;
    EXPECT_EQ(a->FGetAttrEnumKeep("bad", &i, rgszModes), 0);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(a->FGetAttrEnumOr("missing", &i, rgszModes, 1), 0);
    EXPECT_EQ(i, 1);
    char sz[8];
    // The limit leaves the terminator out, so 7 goes with a buffer of 8, and "#ff0000" just fits.
    EXPECT_EQ(a->FGetAttr("color", sz, 7), 1);
    EXPECT_STREQ(sz, "#ff0000");
    // A cut text ends on a whole character: eight 4-byte characters into 30 bytes keep seven.
    std::string sWide;
    for (int k = 0; k < 8; k++)
        sWide += "\xF0\x9F\x98\x80";
    a->FAddAttr("face", sWide.c_str());
    char szFace[31];
    EXPECT_EQ(a->FGetAttr("face", szFace, 30), 1);
    EXPECT_EQ(std::string(szFace), sWide.substr(0, 28));
    COLORREF cr = 1;
    EXPECT_EQ(a->FGetAttrColor("color", &cr), 1);
    // A COLORREF has red in its lowest byte, so full red is 255 here, while the text has red first
    // as #ff0000.
    EXPECT_EQ(cr, (COLORREF)255);
    int32_t n = 5;
    EXPECT_EQ(c->FGetAttrInt("x", &n), 0);
    EXPECT_EQ(n, 5) << "a node without attributes leaves the number";
    EXPECT_EQ(a->FGetAttrInt("x", &n), 0);
    EXPECT_EQ(n, 0) << "a missing attribute stores 0";
    EXPECT_EQ(a->GetAttrIntOr("x", 42), 42);
    RECT rc = {1, 2, 3, 4}, rcBack = {};
    EXPECT_EQ(t->FAddRectElement("Pos", &rc), 1);
    EXPECT_EQ(t->FGetRectElement("Pos", &rcBack), 1);
    // RECT has no padding, so comparing the bytes compares the four numbers.
    EXPECT_EQ(memcmp(&rc, &rcBack, sizeof rc), 0);
}

// Key codes are stored as readable text and not as numbers, both in attributes and as an element's
// value.
TEST(XmlTypedForms, KeyCodesAsAttributesAndValues)
{
    Tree t(XmlNode::Create("Keys"));
    ASSERT_EQ(t->FAddAttrKeyCode("save", 0x40053), 1);
    ASSERT_EQ(t->FAddAttrKeyCode("find", 0x170074), 1);
    ASSERT_NE(t->AddChildKeyCode("Key", 0x244002), nullptr);
    // The two short attributes stand one per line although they would fit, unlike those of the
    // childless elements in the layout test; this element has a child.
    EXPECT_EQ(WriteToString(t.get()),
              "<Keys\r\n\tsave=\"(C)S\"\r\n\tfind=\"(CS)F5\"\r\n\t>\r\n"
              "\t<Key>(C)mouse(DL)</Key>\r\n</Keys>\r\n");

    KeyCode kc = 7;
    EXPECT_EQ(t->FGetAttrKeyCode("find", &kc), 1);
    EXPECT_EQ(kc, 0x170074u);
    // The 7 is a marker: finding 0 afterwards shows that the call stored it.
    kc = 7;
    EXPECT_EQ(t->FGetAttrKeyCode("missing", &kc), 0);
    EXPECT_EQ(kc, 0u) << "0 is stored before reading";
    t->FAddAttr("bad", "F99");
    kc = 7;
    EXPECT_EQ(t->FGetAttrKeyCode("bad", &kc), 1) << "present, though it names no key";
    EXPECT_EQ(kc, 0u);
    char sz[32];
    // The value is read as text and converted apart, and must give the code it was written from.
    t->FindChild("Key")->GetValue(sz, 31);
    EXPECT_EQ(KeyCodeFromText(sz), 0x244002u);
}

// The structure holds a position and a size, the file two corners. So 10 + 300 gives Right 310 and
// -20 + 40 gives Bottom 20, and reading subtracts again.
TEST(XmlTypedForms, BoxElementsAreCornersInTheFile)
{
    Tree t(XmlNode::Create("W"));
    Xywh box = {10, -20, 300, 40};
    ASSERT_EQ(t->FAddXywhElement("Pos", &box), 1);
    EXPECT_EQ(WriteToString(t.get()), "<W>\r\n\t<Pos Left=\"10\" Top=\"-20\" Right=\"310\" Bottom=\"20\" />\r\n</W>\r\n");
    Xywh back = {};
    ASSERT_EQ(t->FGetXywhElement("Pos", &back), 1);
    EXPECT_TRUE(back.x == 10 && back.y == -20 && back.dx == 300 && back.dy == 40);
    EXPECT_EQ(t->FGetXywhElement("Other", &back), 0);
}

// Flags are written only when set, and sizes in whole points, so a description does not always
// come back as it went out.
TEST(XmlTypedForms, FontElementsWriteExactlyAndReadBack)
{
    FontDesc fd = {};
    fd.grfStyle = grfFontBold | grfFontUnderline | grfFontMonoLayout;
    fd.bPitchFamily = 0x31;
    fd.qpSize = 38;   // 9.5 points: written rounded up
    strcpy(fd.szFace, "Courier New");
    fd.bCharSet = 204;
    Tree t(XmlNode::Create("Style"));
    ASSERT_EQ(t->FAddFont(&fd), 1);
    // The pitch 0x31 is written in decimal as 49. grfFontMonoLayout leaves no trace, which the
    // reading below confirms.
    EXPECT_EQ(WriteToString(t.get()),
              "<Style>\r\n\t<Font\r\n\t\tname=\"Courier New\"\r\n\t\tbold=\"1\"\r\n\t\tunderline=\"1\"\r\n"
              "\t\tpsize=\"10\"\r\n\t\tfpfamily=\"49\"\r\n\t\tcharset=\"204\"\r\n\t\t/>\r\n</Style>\r\n");

    // Reading back zeroes the description first: the monospace flag is not stored, the size
    // comes back in whole points.
    FontDesc back;
    // Filled with garbage, so a field that the reader forgets to clear would be seen.
    memset(&back, 0xCC, sizeof back);
    ASSERT_EQ(t->FGetFont(&back), 1);
    EXPECT_EQ(back.grfStyle, grfFontBold | grfFontUnderline);
    // 38 quarter points are 9.5 points, written as 10, and 10 * 4 gives 40.
    EXPECT_EQ(back.qpSize, 40);
    EXPECT_STREQ(back.szFace, "Courier New");
    EXPECT_EQ(back.bPitchFamily, 0x31);
    EXPECT_EQ(back.bCharSet, 204);
    // The rest of the face must be zero and not leftover garbage, since the later check compares
    // the whole structure as bytes.
    for (size_t i = strlen(back.szFace); i < sizeof back.szFace; i++)
        ASSERT_EQ(back.szFace[i], 0) << i;

    // Every style flag; a face of exactly 30 bytes; a face read back cut to 30 bytes.
    FontDesc all = {};
    all.grfStyle = grfFontBold | grfFontItalic | grfFontStrikeout | grfFontUnderline;
    all.qpSize = 36;
    // Thirty letters and no explicit terminator: the initialization above has zeroed what follows
    // them.
    memset(all.szFace, 'f', 30);
    ASSERT_EQ(t->FAddFontElement("All", &all), 1);
    ASSERT_EQ(t->FGetFontElement("All", &back), 1);
    // A full comparison is possible here, because 36 quarter points are exactly 9 points and each
    // flag used is one that is stored.
    EXPECT_EQ(memcmp(&back, &all, sizeof all), 0);
    XmlNode* pnodeLong = t->AddChild("Long");
    pnodeLong->FAddAttr("name", std::string(40, 'g').c_str());
    ASSERT_EQ(t->FGetFontElement("Long", &back), 1);
    EXPECT_EQ(std::string(back.szFace), std::string(30, 'g'));
    EXPECT_EQ(t->FGetFontElement("Missing", &back), 0);
}

// Covers texts that the writer would not produce. A flag counts as set as soon as its attribute is
// there. psize is in whole points, so 11 gives 44 and beats the qpsize of 42, while 100000 * 4 is
// too much for 16 bits and stops at 0xFFFF. Without any size the description gets 36, and a psize
// that is no number gives 0.
TEST(XmlTypedForms, FontElementsReadWhatHandsWrite)
{
    struct Case {
        const char* xml;
        uint8_t grf;
        uint16_t qp;
        uint8_t bPitch, bCharSet;
    } cases[] = {
        {"<R><Font name=\"A\" bold=\"0\" /></R>", grfFontBold, 36, 0, 0},   // present is set, whatever its text
        {"<R><Font name=\"A\" italic=\"\" strikethrough=\"no\" /></R>", grfFontItalic | grfFontStrikeout, 36, 0, 0},
        {"<R><Font name=\"A\" qpsize=\"42\" /></R>", 0, 42, 0, 0},
        {"<R><Font name=\"A\" psize=\"11\" qpsize=\"42\" /></R>", 0, 44, 0, 0},   // psize wins
        {"<R><Font psize=\"x\" fpfamily=\"2\" charset=\"128\" /></R>", 0, 0, 2, 128},
        {"<R><Font psize=\"100000\" /></R>", 0, 0xFFFF, 0, 0},   // limited to the 16-bit field
        {"<R><Font /></R>", 0, 36, 0, 0},
    };
    for (const Case& c : cases) {
        Tree t(XmlParseText(c.xml, ""));
        ASSERT_TRUE(t) << c.xml;
        FontDesc fd;
        // Garbage first, so that a 0 in the results was stored by the reader.
        memset(&fd, 0xCC, sizeof fd);
        ASSERT_EQ(t->FGetFont(&fd), 1) << c.xml;
        EXPECT_EQ(fd.grfStyle, c.grf) << c.xml;
        EXPECT_EQ(fd.qpSize, c.qp) << c.xml;
        EXPECT_EQ(fd.bPitchFamily, c.bPitch) << c.xml;
        EXPECT_EQ(fd.bCharSet, c.bCharSet) << c.xml;
    }
    // An attribute without any value, as a tree built in memory may hold.
    Tree t(XmlNode::Create("R"));
    t->AddChild("Font")->FAddAttr("underline", nullptr);
    FontDesc fd;
    ASSERT_EQ(t->FGetFont(&fd), 1);
    EXPECT_EQ(fd.grfStyle, grfFontUnderline);
    // Rounds to the nearest point: 9.25 goes down to 9 and 9.5 goes up to 10.
    EXPECT_EQ(QuarterPointsToPoints(36), 9);
    EXPECT_EQ(QuarterPointsToPoints(37), 9);
    EXPECT_EQ(QuarterPointsToPoints(38), 10);
    EXPECT_EQ(QuarterPointsToPoints(0), 0);
}

// Written with two digits in the middle and four at the end, but read with any number of digits.
// 100 is too large for the middle part, and "4.1" lacks the last one; both give 0, which stands
// for no version.
TEST(XmlVersion, TextForms)
{
    char sz[32];
    EXPECT_STREQ(SzFromVersionWord(VerProgram, sz), "4.00.0113");
    EXPECT_EQ(VersionWordFromSz("4.00.0113"), VerProgram);
    EXPECT_EQ(VersionWordFromSz("4.0.113"), VerProgram);
    EXPECT_EQ(VersionWordFromSz("4.100.5"), 0u);
    EXPECT_EQ(VersionWordFromSz("4.1"), 0u);
}

// A wrong root name or a missing AppVerMinReader makes the file no settings file at all. A minimum
// reader one step above this program, 0114 against 0113, makes it too new, whatever its own
// version. An AppVer below the number passed in makes it too old.
TEST(XmlVersion, ChecksAndMessages)
{
    struct Case {
        const char* text;
        int expected;
        const char* szMessage;
    } cases[] = {
        {"<Settings AppVer=\"4.00.0113\" AppVerMinReader=\"4.00.0000\"/>", 1, nullptr},
        {"<Other AppVer=\"4.00.0113\" AppVerMinReader=\"4.00.0000\"/>", 0,
         "v.xml does not appear to be a valid settings file."},
        {"<Settings AppVer=\"4.00.0113\"/>", 0, "v.xml does not appear to be a valid settings file."},
        {"<Settings AppVer=\"5.00.0000\" AppVerMinReader=\"4.00.0114\"/>", 0,
         "v.xml requires a newer version of Corlith to open it."},
        {"<Settings AppVer=\"3.09.0001\" AppVerMinReader=\"3.00.0000\"/>", 0, "v.xml is for an older version of Corlith."},
    };
    for (const Case& c : cases) {
        Tree t(XmlParseText(c.text, ""));
        ASSERT_TRUE(t) << c.text;
        // A tree parsed from memory has no file note, and the messages begin with the file's name,
        // so the test supplies one.
        t->AddChild("$")->FAddAttr("file", "v.xml");
        // The counter runs on through all tests, so only its change says whether this check raised
        // an alert.
        int cBefore = CAlertsSuppressedShown();
        EXPECT_EQ(t->FCheckDocVersion("Settings", "settings", 0x04000000), c.expected) << c.text;
        if (c.szMessage) {
            EXPECT_EQ(CAlertsSuppressedShown(), cBefore + 1);
            EXPECT_STREQ(SzLastSuppressedAlert(), c.szMessage);
        } else {
            EXPECT_EQ(CAlertsSuppressedShown(), cBefore);
        }
    }
}

// An include element is replaced by the root of the file it names, so Part stands where the
// include was.
TEST(XmlRead, IncludesDeclarationsAndBom)
{
    Tree t(XmlReadFile(SzTestData("xml/include_main.xml").c_str()));
    ASSERT_TRUE(t);
    EXPECT_STREQ(t->name, "Main");
    XmlNode* part = t->firstChild;
    ASSERT_TRUE(part);
    EXPECT_STREQ(part->name, "Part");
    EXPECT_TRUE(part->FindChild("Leaf"));
    EXPECT_TRUE(part->FindChild("$")) << "the included root keeps its own file note";
    XmlNode* missing = part->next;
    ASSERT_TRUE(missing);
    EXPECT_STREQ(missing->name, "include") << "an include of a missing file stays";
    // The note with the main file's own name comes after the content that was read.
    EXPECT_STREQ(missing->next->name, "$");

    ErcClear();
    // A file that includes itself fails as a whole, unlike a missing one, which leaves the include
    // element in place.
    EXPECT_FALSE(XmlReadFile(SzTestData("xml/include_self.xml").c_str()));
    EXPECT_EQ(ErcGetLast(), ercXmlIncludeLoop);
    ErcClear();

    Tree bom(XmlReadFile(SzTestData("xml/bom.xml").c_str()));
    ASSERT_TRUE(bom);
    // The byte-order mark is skipped; taken as text, it would stand in front of the root.
    EXPECT_EQ(bom->GetAttrInt("v"), 1);

    TempDir dir;
    // An empty file has no root element, so it gives no tree.
    FWriteWholeFile(dir / "empty.xml", "");
    EXPECT_FALSE(XmlReadFile((dir / "empty.xml").c_str()));
    ErcClear();
    EXPECT_FALSE(XmlReadFile((dir / "none.xml").c_str()));
    EXPECT_TRUE(FErcPending());
    ErcClear();
}

// A refused include fails the outermost read too, however far down it is refused.
TEST(XmlRead, RefusedIncludesFailEveryEnclosingRead)
{
    TempDir dir;
    // Neither file includes itself, so the loop can be seen only by looking at all files that are
    // being read.
    dir.Make("a.xml", "<A><include href=\"b.xml\"/></A>");
    dir.Make("b.xml", "<B><include href=\"a.xml\"/></B>");
    ErcClear();
    EXPECT_FALSE(Tree(XmlReadFile((dir / "a.xml").c_str()))) << "a loop through another file";
    EXPECT_EQ(ErcGetLast(), ercXmlIncludeLoop);
    ErcClear();

    // d0 includes d1 ... includes dN: d0 is read with N nested includes.
    auto makeChain = [&](int cIncludes) {
        // Files d0 to d(N-1) each include the next, and the last one is a plain leaf, so the chain
        // ends without a missing file.
        for (int i = 0; i < cIncludes; i++)
            dir.Make("d" + std::to_string(i) + ".xml",
                     "<N" + std::to_string(i) + "><include href=\"d" + std::to_string(i + 1) + ".xml\"/></N" +
                         std::to_string(i) + ">");
        dir.Make("d" + std::to_string(cIncludes) + ".xml", "<Leaf/>");
    };
    // The limit is tried from both sides: as many includes as the constant says are refused, one
    // fewer is accepted.
    makeChain(cXmlIncludeDepthMax);
    EXPECT_FALSE(Tree(XmlReadFile((dir / "d0.xml").c_str()))) << "one include too deep";
    EXPECT_EQ(ErcGetLast(), ercXmlIncludeDepth);
    ErcClear();

    // Writes over the files of the longer chain; its old last file stays behind, and nothing
    // includes it any more.
    makeChain(cXmlIncludeDepthMax - 1);
    Tree t(XmlReadFile((dir / "d0.xml").c_str()));
    ASSERT_TRUE(t) << "as deep as allowed";
    const XmlNode* p = t.get();
    // Each included root took the place of the include, so the leaf lies one level down per file:
    // cXmlIncludeDepthMax - 1 steps from the root.
    for (int i = 1; i < cXmlIncludeDepthMax; i++)
        p = p->firstChild;
    EXPECT_STREQ(p->name, "Leaf");
    EXPECT_FALSE(FErcPending());

    // Elements nest through includes as in one file: four files each 490 deep are too deep
    // together, and fail the whole read rather than the stack.
    for (int i = 0; i < 4; i++) {
        std::string open, close;
        for (int k = 0; k < 490; k++) {
            open += "<e>";
            close += "</e>";
        }
        // Three files include the next one inside their innermost element, so the depths add up to
        // 4 * 490 = 1960.
        std::string inner = i < 3 ? "<include href=\"n" + std::to_string(i + 1) + ".xml\"/>" : "<Leaf/>";
        dir.Make("n" + std::to_string(i) + ".xml", open + inner + close);
    }
    EXPECT_FALSE(Tree(XmlReadFile((dir / "n0.xml").c_str())));
    EXPECT_EQ(ErcGetLast(), ercXmlTooDeep);
    ErcClear();
    EXPECT_TRUE(Tree(XmlReadFile((dir / "n3.xml").c_str()))) << "one of them alone is not too deep";
}

TEST(XmlRead, ContentForms)
{
    // Entities, single quotes, unknown entities and numeric references kept.
    Tree t(XmlParseText("<a x='&lt;&amp;&bull;' y=\"AT&T &#65;\"/>", ""));
    ASSERT_TRUE(t);
    char sz[64];
    t->FGetAttr("x", sz, 63);
    // Known names such as bull are decoded, here into a three-byte character, in single quotes as
    // well as in double ones.
    EXPECT_STREQ(sz, "<&\xE2\x80\xA2");
    t->FGetAttr("y", sz, 63);
    // A lone ampersand and a numeric reference to a letter are kept as they stand and do not fail
    // the read.
    EXPECT_STREQ(sz, "AT&T &#65;");
    EXPECT_EQ(t->ichEnd, (int)strlen("<a x='&lt;&amp;&bull;' y=\"AT&T &#65;\"/>"));

    Tree word(XmlParseText("<a> word  </a>", ""));
    ASSERT_TRUE(word);
    // Blanks at both ends are cut off, and text that is the only content becomes the element's
    // value and not a child.
    EXPECT_STREQ(word->value, "word");
    // The end offset stays 0 for an element that holds only text, so it cannot be used to find the
    // end of such an element.
    EXPECT_EQ(word->ichEnd, 0);
    EXPECT_EQ(word->cChildren, 0);

    Tree mixed(XmlParseText("<a>one <b/> two</a>", ""));
    ASSERT_TRUE(mixed);
    // As soon as an element stands beside text, each run of text becomes a child named "text",
    // which keeps the order, and the parent has no value.
    EXPECT_EQ(mixed->value, nullptr);
    ASSERT_EQ(mixed->cChildren, 3);
    EXPECT_STREQ(mixed->firstChild->value, "one");
    EXPECT_STREQ(mixed->firstChild->next->name, "b");
    EXPECT_STREQ(mixed->lastChild->value, "two");

    Tree child(XmlParseText("  <a>\r\n <b/>\r\n</a>", ""));
    ASSERT_TRUE(child);
    // The root's start is 0 although its tag begins at 2, after the blanks. The child's offsets
    // are exact: "<b/>" covers 8 to 11, and the end offset 12 is the one just past it.
    EXPECT_EQ(child->ichStart, 0);
    EXPECT_EQ(child->firstChild->ichStart, 8);
    EXPECT_EQ(child->firstChild->ichEnd, 12);
    EXPECT_EQ(child->ichEnd, 18);

    Tree anyClose(XmlParseText("<a><b></></a>", ""));
    ASSERT_TRUE(anyClose);
    // "</>" closes whichever element is open, here b, so that the following tag can close a.
    EXPECT_STREQ(anyClose->firstChild->name, "b");

    Tree cdata(XmlParseText("<a><![CDATA[if (x<y) \"q\" 'r']]></a>", ""));
    ASSERT_TRUE(cdata);
    // Markup characters and quotes in a CDATA section are plain text.
    EXPECT_STREQ(cdata->value, "if (x<y) \"q\" 'r'");
}

// Two kinds of trouble are told apart: wrong markup gives no tree at all, while text that merely
// stops gives the tree read so far. A caller that gets a tree therefore cannot conclude that the
// text was complete.
TEST(XmlRead, BadInput)
{
    struct Case {
        const char* what;
        std::string text;
        bool fTree;          // a (partial) tree is expected
        int cChildren;       // of the root, when a tree
    } cases[] = {
        {"mismatched closing tag", "<a><b></c></a>", false, 0},
        {"mismatch deep inside", "<a><b><c/></b><d></e></a>", false, 0},
        {"attribute name not a name", "<a 1/>", false, 0},
        {"CDATA without its closing tag", "<a><![CDATA[x]]><b/></a>", false, 0},
        {"not markup", "hello", false, 0},
        {"truncated inside an element", "<a><b x=\"1\"/><c><d>", true, 2},
        {"truncated after <", "<a><b/><", true, 1},
        {"truncated inside an attribute", "<a><b x=\"12", true, 1},
        {"huge attribute", "<a v=\"" + std::string(100000, 'q') + "\"/>", true, 0},
    };
    for (const Case& c : cases) {
        Tree t(XmlParseText(c.text.c_str(), ""));
        EXPECT_EQ((bool)t, c.fTree) << c.what;
        // The children are counted only for an expected tree; an unexpected one has already failed
        // above and is still freed.
        if (t && c.fTree) {
            EXPECT_EQ(t->cChildren, c.cChildren) << c.what;
        }
    }
    Tree huge(XmlParseText(("<a v=\"" + std::string(100000, 'q') + "\"/>").c_str(), ""));
    char* szValue = nullptr;
    ASSERT_TRUE(huge);
    // This form allocates a copy of any length, which the caller has to free with FreePv; the
    // other form cuts to a given size.
    ASSERT_EQ(huge->FGetAttrDup("v", &szValue), 1);
    EXPECT_EQ(strlen(szValue), 100000u) << "read whole";
    FreePv(szValue);

    // Nesting that would exhaust the stack is refused with an error.
    std::string deep;
    // The elements are not closed either, but the depth is reached long before the end of the
    // text, so the error is the one for nesting.
    for (int i = 0; i < 100000; i++)
        deep += "<a>";
    ErcClear();
    EXPECT_FALSE(Tree(XmlParseText(deep.c_str(), "")));
    EXPECT_EQ(ErcGetLast(), ercXmlTooDeep);
    ErcClear();
}

TEST(XmlRead, TruncatedAndMutatedInputNeverCrash)
{
    std::string text;
    ASSERT_TRUE(FReadWholeFile(SzTestData("xml/settings.xml"), &text));
    // A lambda has no name for itself inside its body, so it receives itself as a parameter in
    // order to recurse.
    auto checkOffsets = [](const XmlNode* p, int cch, auto&& self) -> void {
        EXPECT_LE(p->ichStart, cch);
        EXPECT_LE(p->ichEnd, cch);
        for (const XmlNode* c = p->firstChild; c; c = c->next)
            self(c, cch, self);
    };
    // Takes each possible length, from the empty text to the whole file.
    for (size_t cch = 0; cch <= text.size(); cch++) {
        std::string cut = text.substr(0, cch);
        Tree t(XmlParseText(cut.c_str(), ""));
        if (t) {
            // A cut may fall inside the root's name, so any beginning of "Settings" is accepted.
            EXPECT_EQ(std::string("Settings").find(t->name), 0u) << cch;
            checkOffsets(t.get(), (int)cch, checkOffsets);
        }
    }
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    int cTrees = 0;
    for (int iter = 0; iter < 2000; iter++) {
        std::string m = text;
        int cEdits = 1 + rng() % 4;
        for (int k = 0; k < cEdits; k++)
            m[rng() % m.size()] = (char)(1 + rng() % 255);
        Tree t(XmlParseText(m.c_str(), ""));
        cTrees += t != nullptr;
        if (t)
            checkOffsets(t.get(), (int)m.size(), checkOffsets);
        // The result does not matter here; the JSON reader only has to survive text that is not
        // JSON.
        Tree j(JsonParseText(m.c_str(), "", false));
    }
    // Without at least one tree the offset checks would have tested nothing.
    EXPECT_GT(cTrees, 0);
    ErcClear();
}

// JSON becomes the same kind of tree: the outermost value is named "root", members take their own
// names, and array elements are called "item". Numbers and words are kept as the text they were,
// so 42 is "42".
TEST(XmlJson, ValidJsonReads)
{
    Tree t(JsonParseText("{\"n\": 42, \"list\": [true, \"s\"]}", "", false));
    ASSERT_TRUE(t);
    EXPECT_STREQ(t->name, "root");
    ASSERT_EQ(t->cChildren, 2);
    EXPECT_STREQ(t->firstChild->value, "42");
    XmlNode* list = t->FindChild("list");
    ASSERT_EQ(list->cChildren, 2);
    EXPECT_STREQ(list->firstChild->name, "item");
    EXPECT_STREQ(list->firstChild->value, "true");
    EXPECT_STREQ(list->lastChild->value, "s");

    struct Case {
        const char* text;
        const char* member;
        const char* value;
    } cases[] = {
        {"{\"a\": -12.5e3}", "a", "-12.5e3"},
        {"{\"a\": \"say \\\"hi\\\" \\u00e9\\n\"}", "a", "say \"hi\" \xC3\xA9\n"},
        {"{\"a\": {}}", "a", ""},
        {"{\"a\": []}", "a", ""},
        {"{}", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Tree j(JsonParseText(c.text, "", false));
        ASSERT_TRUE(j) << c.text;
        if (c.member) {
            XmlNode* m = j->FindChild(c.member);
            ASSERT_TRUE(m) << c.text;
            // Str makes an empty object or array pass as the empty value, since it has neither
            // children nor text.
            EXPECT_EQ(Str(m->value), c.value) << c.text;
            EXPECT_EQ(m->cChildren, 0);
        } else {
            EXPECT_EQ(j->cChildren, 0);
        }
    }
    Tree arr(JsonParseText(" [1, {\"b\": null}]", "", false));
    ASSERT_TRUE(arr);
    ASSERT_EQ(arr->cChildren, 2);
    EXPECT_STREQ(arr->lastChild->firstChild->name, "b");

    // A missing colon, comma or value fails the whole read. Text that ends too early is treated
    // like cut XML and keeps its tree.
    for (const char* bad : {"{\"a\" 1}", "{\"a\": 1 \"b\": 2}", "{\"a\": }", "[1 2]"})
        EXPECT_FALSE(Tree(JsonParseText(bad, "", false))) << bad;
    Tree cut(JsonParseText("{\"a\": [1, 2", "", false));
    ASSERT_TRUE(cut) << "truncated JSON keeps what it has";
    EXPECT_EQ(cut->FindChild("a")->cChildren, 2);
}

// Goes through written text and not just through the tree, so that the quote in the second entry
// has to be escaped and decoded.
TEST(XmlStl, ListsWriteAndReadBack)
{
    Stl* stl = HstlNew(4);
    FAppendSzInStl(stl, "first", 7);
    FAppendSzInStl(stl, "se\"cond", -3);
    Tree t(XmlNode::Create("R"));
    ASSERT_EQ(WriteStlToXmlTextData(stl, "List", "I", t.get()), 1);
    Tree back(XmlParseText(WriteToString(t.get()).c_str(), ""));
    ASSERT_TRUE(back);
    // An element with another name inside the list must be passed over, not taken for an entry.
    back->FindChild("List")->AddChild("Other")->FAddAttr("text", "skipped");
    Stl* stlBack = HstlNew(1);
    // The list is not empty before the read, which shows that reading replaces the content and
    // does not append to it.
    FAppendSzInStl(stlBack, "old", 1);
    ASSERT_EQ(FReadStlFromXmlTextData(&stlBack, "List", "I", back.get()), 1);
    EXPECT_EQ(FEqualStl(stl, stlBack, CompareNameStCase, true), 1);
    // Remembers the list so that the next check can show that a missing element leaves the
    // caller's pointer as it was.
    Stl* stlKeep = stlBack;
    EXPECT_EQ(FReadStlFromXmlTextData(&stlBack, "Missing", "I", back.get()), 0);
    EXPECT_EQ(stlBack, stlKeep);

    Stl* pairs = HstlNew(2);
    FInsertSzPairInStl(pairs, -1, "k1", 5, "v1", 6);
    FInsertSzPairInStl(pairs, -1, "k2", 0, "v2", 0);
    ASSERT_EQ(WriteStlPairsToXml(pairs, "Pairs", "P", "key", "val", t.get()), 1);
    // A null pointer is a valid start too: the read creates the list.
    Stl* pairsBack = nullptr;
    ASSERT_EQ(FReadStlPairsFromXml(&pairsBack, "Pairs", "P", "key", "val", t.get()), 1);
    ASSERT_EQ(pairsBack->count, 2);
    char sz1[256], sz2[256];
    int32_t v1 = 9;
    GetSzPairFromStl(pairsBack, 0, sz1, &v1, sz2, nullptr);
    EXPECT_STREQ(sz1, "k1");
    EXPECT_STREQ(sz2, "v1");
    // The pairs were made with the numbers 5 and 6, but only the texts are stored, so the numbers
    // come back as 0.
    EXPECT_EQ(v1, 0);
    FreeHstl(stl);
    FreeHstl(stlBack);
    FreeHstl(pairs);
    FreeHstl(pairsBack);
}

// Write a tree, read it back: the same tree. From then on the text is stable: what was read
// writes again byte for byte (the first write may still differ where the tree held an empty
// value, which reads back as none).
void ExpectRoundTrip(const XmlNode* p, const std::string& what)
{
    // Three texts are involved: the one from the given tree, the one from what was read, and the
    // one from reading that again. The last two must match to the byte, while the first is
    // compared only as a tree.
    std::string text = WriteToString(p);
    Tree back(XmlParseText(text.c_str(), ""));
    ASSERT_TRUE(back) << what << "\n" << text.substr(0, 2000);
    ExpectSameTree(p, back.get(), what);
    std::string again = WriteToString(back.get());
    Tree third(XmlParseText(again.c_str(), ""));
    ASSERT_TRUE(third) << what;
    std::string last = WriteToString(third.get());
    // Finds the first differing byte, so that the message can show the text around it.
    size_t ib = 0;
    while (ib < last.size() && ib < again.size() && last[ib] == again[ib])
        ib++;
    EXPECT_TRUE(again == last) << what << ": written again, differs at " << ib << ": "
                               << last.substr(ib > 20 ? ib - 20 : 0, 60);
}

// An element splits text into separate runs, while a CDATA section or a processing instruction
// does not. Blanks at the ends of a run are cut, but those written as references such as &#32;
// survive, which is how a value keeps its outer blanks. Other numeric references stay as text. In
// the DOCTYPE, a ">" in quotes or in a comment must not end it.
TEST(XmlRead, MixedContentKeepsEveryRunInOrder)
{
    struct Case {
        const char* text;
        const char* value;     // of the root; null for none
        const char* children;  // name=value of each child, "|" between
    } cases[] = {
        {"<a><text/>word</a>", nullptr, "text=|text=word"},
        {"<p><em>word</em> rest</p>", nullptr, "em=word|text=rest"},
        {"<p>one <em>two</em></p>", nullptr, "text=one|em=two"},
        {"<a>text<![CDATA[ kept ]]><b/></a>", nullptr, "text=text kept|b="},
        {"<a>text<![CDATA[ & ]]>more</a>", "text & more", ""},
        {"<a>text<?pi x?> more</a>", "text more", ""},
        {"<a> &#32;two&#9;&#13;&#10; </a>", " two\t\r\n", ""},
        {"<a>&#33;&amp;&#32</a>", "&#33;&amp;&#32", ""},
        {"<!DOCTYPE a [ <!ENTITY e \"v>\"> <!-- don't ] > --> <!ELEMENT a ANY> ]><a x='1'>v</a>", "v", ""},
        {"<a><![CDATA[x]]><![CDATA[y]]></a>", "xy", ""},
    };
    for (const Case& c : cases) {
        Tree t(XmlParseText(c.text, ""));
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(Str(t->value), Str(c.value)) << c.text;
        // Str hides the difference between null and empty, so it is checked separately.
        EXPECT_EQ(t->value == nullptr, c.value == nullptr) << c.text;
        std::string children;
        // Lists the children as one text, so that a failure shows names, values and order
        // together.
        for (const XmlNode* pc = t->firstChild; pc; pc = pc->next)
            children += std::string(children.empty() ? "" : "|") + pc->name + "=" + Str(pc->value);
        EXPECT_EQ(children, c.children) << c.text;
        ExpectRoundTrip(t.get(), c.text);
    }
}

TEST(XmlWrite, WhatTheProgramWritesReadsBackAsWritten)
{
    Tree root(XmlNode::Create("Root"));
    XmlNode* attrs = root->AddChild("Attrs");
    ASSERT_TRUE(attrs->FAddAttr("flag", nullptr));
    std::string quotes;
    // Long, with two characters in each group that need escaping, so that the written form is a
    // good deal longer than the value.
    for (int i = 0; i < 300; i++)
        quotes += "a\"b&";
    attrs->FAddAttr("long", quotes.c_str());
    std::string utf8;
    for (int i = 0; i < 700; i++)
        utf8 += "\xE2\x82\xAC";   // a cut at any fixed byte count would split one
    attrs->FAddAttr("utf8", utf8.c_str());
    attrs->FAddAttr("blanks", "   ");
    attrs->FAddAttr("ends", " x\t");
    // Text that looks like references must come back letter for letter, so its ampersands have to
    // be escaped on writing.
    attrs->FAddAttr("refs", "&lt; &#32; &bull;");
    // Mostly values that the reader would trim or decode if they were written as they are, and an
    // inner double blank that must stay double.
    for (const char* sz : {"  lead", "trail \t", "   ", "\r\n", " a<b ", "x]]>y ", "&#32;", "mid  dle"})
        root->AddChildText("Value", sz);
    // Checked before the comment goes in, because a comment would be missing from the second text
    // and the texts are compared byte for byte.
    ExpectRoundTrip(root.get(), "built tree");

    // The "-->" inside would end the comment early and turn its rest into content, so the writer
    // has to break it up.
    root->AddComment("a --> b");   // the reader keeps no comments: only what follows is checked
    root->AddChild("After");

    std::string text = WriteToString(root.get());
    Tree back(XmlParseText(text.c_str(), ""));
    ASSERT_TRUE(back);
    char* sz = nullptr;
    ASSERT_EQ(back->FindChild("Attrs")->FGetAttrDup("long", &sz), 1);
    EXPECT_EQ(std::string(sz), quotes);
    FreePv(sz);
    EXPECT_NE(back->FindChild("After"), nullptr) << "the comment did not swallow what follows";
}

// This machine's own XML files (fontconfig's and ImageMagick's, which come with the packages
// the build installs): read, written and read again, the trees are equal.
TEST(XmlRead, RealFilesRoundTrip)
{
    // Real files bring combinations of markup that invented cases may miss. The Z: paths lead to
    // the folders of the host system.
    std::vector<std::string> paths;
    for (const char* szPattern : {"Z:\\usr\\share\\fontconfig\\conf.avail\\*.conf",
                                  "Z:\\etc\\fonts\\*.conf", "Z:\\etc\\ImageMagick-6\\*.xml"}) {
        std::string dir = szPattern;
        // Keeps the part up to the last backslash, because the search returns bare file names.
        dir.resize(dir.rfind('\\') + 1);
        WIN32_FIND_DATAW fd;
        HANDLE h = ::FindFirstFileW(WszFromUtf8(szPattern).c_str(), &fd);
        // A folder that is missing is passed over; the count below catches the case that hardly
        // anything was found.
        if (h == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                paths.push_back(dir + Utf8FromWsz(fd.cFileName));
        } while (::FindNextFileW(h, &fd));
        ::FindClose(h);
    }
    ASSERT_GE(paths.size(), 5u) << "too few XML files found on this machine";
    TempDir dir;
    for (const std::string& path : paths) {
        Tree t(XmlReadFile(path.c_str()));
        ASSERT_TRUE(t) << path;
        // The same copy is written anew for each file, so replacing an existing file is tried
        // along the way.
        std::string copy = dir / "copy.xml";
        ASSERT_TRUE(t->FWriteFile(copy.c_str())) << path;
        Tree back(XmlReadFile(copy.c_str()));
        ASSERT_TRUE(back) << path;
        ExpectSameTree(t.get(), back.get(), path);
    }
}

// Text made of markup pieces at random: whatever tree the reader makes of it, the writer writes
// it so that it reads back equal, and that text writes again byte for byte.
TEST(XmlRead, AnyTreeReadWritesBackEqual)
{
    // Whole elements, halves of elements, references, broken attributes and stray marks. Many
    // combinations are refused; those that give a tree must survive being written.
    static const char* const rgszPiece[] = {
        "<a>", "</a>", "<b>", "</b>", "<c/>", "<d x='1' y>", "</d>", "<text/>", "<text>t</text>", " ", "\t",
        "\r\n", "word", "&#32;", "&#9;", "&#10;", "&amp;", "&lt;", "<![CDATA[", "]]>", "x]]>y", "<?pi?>",
        "<!-- c -->", "<!DOCTYPE a [<!ENTITY e 'x>'>]>", "\"", "'", "<", ">", "&", "]]", "\xE2\x82\xAC",
        "<e v=\"a&quot; \"/>", "<g a=b>", "</g>", "<h a=\"x>y\" b='\"'>", "</h>", "<i 'q'>", "</i>",
        "<j\r\n k\r\n=\r\n'v'/>", "<l a=>", "<n a='1' a='2'/>", "<text>", "</text>", "<o>&#13;</o>",
        "<f v='  '>", "</f>", "-->",
    };
    const int cPieces = (int)(sizeof rgszPiece / sizeof rgszPiece[0]);
    std::mt19937 rng(77);
    int cTrees = 0;
    for (int iter = 0; iter < 4000; iter++) {
        std::string text = "<r>";
        int c = 1 + rng() % 12;
        for (int k = 0; k < c; k++)
            text += rgszPiece[rng() % cPieces];
        // About one text in four is left without its closing tag, so trees from cut text are
        // written back too.
        if (rng() % 4)
            text += "</r>";
        Tree t(XmlParseText(text.c_str(), ""));
        // A refusal is a valid answer to such text. The count after the loop makes sure that
        // enough of them were accepted.
        if (!t)
            continue;
        cTrees++;
        ExpectRoundTrip(t.get(), text);
        // Stops at the first failing text, since thousands of similar messages would bury it.
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(cTrees, 500);
    ErcClear();
}

// Groups the tests that make allocations fail on purpose and so disturb the state of the heap.
class XmlMemoryTest : public HeapStateTest {};

// Memory running out at every allocation in turn, while writing a file over an old one and while
// reading it: a write either replaces the file whole or leaves the old one, and a read gives a
// tree or nothing, never a crash.
TEST_F(XmlMemoryTest, FailureAtEveryAllocationLeavesFilesWhole)
{
    // Two forms are added to the fixture tree, outer blanks in a value and an attribute without a
    // value, so that failures can hit the code for them as well.
    Tree root = BuildFixtureTree();
    root->AddChildText("Pad", "  blanks at both ends  ");
    root->FindChild("Item")->FAddAttr("bare", nullptr);
    TempDir dir;
    std::string path = dir / "target.xml";
    std::string old = "<old/>";
    ASSERT_TRUE(FWriteWholeFile(path, old));
    std::string full = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + WriteToString(root.get());
    int cWritten = 0, cRead = 0;
    // Each round lets the failure come one allocation later. Once n is beyond the last allocation
    // the write succeeds, which the count after the loop relies on.
    for (int n = 0; n < 400; n++) {
        SetHeapFailCountdown(n, 1);
        int fOk = root->FWriteFile(path.c_str());
        // Failing is switched off before anything else, since the checks allocate too. The error
        // is cleared so that the next round starts without one.
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        std::string disk;
        ASSERT_TRUE(FReadWholeFile(path, &disk)) << n;
        // The file must match what the call reported: the whole new text on success, the untouched
        // old one on failure, and nothing in between.
        ASSERT_TRUE(disk == (fOk ? full : old)) << n;
        cWritten += fOk;
        if (fOk) {
            // Puts the old text back, so that each round starts by replacing the same file.
            ASSERT_TRUE(FWriteWholeFile(path, old));
        }
    }
    EXPECT_GT(cWritten, 0);
    ASSERT_TRUE(FWriteWholeFile(path, full));
    for (int n = 0; n < 2000; n++) {
        SetHeapFailCountdown(n, 1);
        Tree t(XmlReadFile(path.c_str()));
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        cRead += t != nullptr;
    }
    EXPECT_GT(cRead, 0);
    // The failed writes too must have cleaned up after themselves.
    EXPECT_TRUE(NoWriteLeftovers(dir.Path()));
}

// Read keeping comments, a file comes back with them where they were, inside elements and beside
// text too; the plain reader still skips them. Memory running out fails the read, never cuts it.
TEST_F(XmlMemoryTest, CommentsKeptByTheReaderThatAsksForThem)
{
    TempDir dir;
    const std::string text = "<?xml version=\"1.0\"?>\r\n<!-- before the root -->\r\n<R a=\"1\">\r\n"
                             "\t<!-- first,  two blanks -->\r\n\t<E>t<!--b-->u</E>\r\n\t<F><!----></F>\r\n"
                             "\t<!-- a < b & c -->\r\n</R>\r\n";
    std::string path = dir.Make("c.xml", text);
    // Writes a tree as one line: name=value and the children in parentheses, without the "$"
    // notes. Comments appear under their node name "!--".
    auto Shape = [](const XmlNode* p) {
        std::string s;
        std::function<void(const XmlNode*)> walk = [&](const XmlNode* pn) {
            for (const XmlNode* pc = pn->firstChild; pc; pc = pc->next)
                if (pc->name[0] != '$') {
                    s += std::string(pc->name) + "=" + Str(pc->value) + "(";
                    walk(pc);
                    s += ")";
                }
        };
        walk(p);
        return s;
    };
    Tree t(XmlReadFileKeepingComments(path.c_str()));
    ASSERT_TRUE(t);
    // The comment before the root is not in the tree, because the tree begins at the root. Inside
    // E, the text around the comment becomes two runs with the comment between them.
    const std::string want = "!--=first,  two blanks()E=(text=t()!--=b()text=u())F=(!--=())!--=a < b & c()";
    EXPECT_EQ(Shape(t.get()), want);
    Tree plain(XmlReadFile(path.c_str()));
    ASSERT_TRUE(plain);
    // The plain reader drops the comment but still ends the run of text at it, so t and u stay
    // apart, whereas a processing instruction would let them join.
    EXPECT_EQ(Shape(plain.get()), "E=(text=t()text=u())F=()");
    // Written and read again, the comments stand as they were (an empty one becomes a blank line).
    std::string again = dir / "again.xml";
    ASSERT_TRUE(t->FWriteFile(again.c_str()));
    Tree back(XmlReadFileKeepingComments(again.c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(Shape(back.get()), "!--=first,  two blanks()E=(text=t()!--=b()text=u())F=()!--=a < b & c()");

    int cRead = 0;
    for (int n = 0; n < 400; n++) {
        SetHeapFailCountdown(n, 2);
        Tree tn(XmlReadFileKeepingComments(path.c_str()));
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        if (tn) {
            // A tree that is returned must be complete with all its comments; a read that had to
            // leave one out has to fail.
            EXPECT_EQ(Shape(tn.get()), want) << n;
            cRead++;
        }
    }
    EXPECT_GT(cRead, 0);
}

// A read tree's nodes come from one pool: it lives while any of them does, wherever the caller
// has moved them, and values replaced on pooled nodes go to the heap as before.
TEST(XmlPool, ReadNodesLiveUntilTheLastOneIsFreed)
{
    // The difference from this count is what is checked.
    const int32_t c0 = CXmlPoolsLive();   // other tests may keep trees
    const char* szText = "<r a=\"1\" b='x&amp;y' bare><k>v</k><s><t>deep</t></s><m>one<x/>two</m><z q=\"w\"/></r>";
    // Plain pointers, because the order in which the parts are deleted is the point of the test.
    XmlNode* proot = XmlParseText(szText, "");
    ASSERT_TRUE(proot);
    XmlNode* pother = XmlParseText("<o><p>1</p><p>2</p></o>", "");
    ASSERT_TRUE(pother);
    // Each read takes a pool of its own.
    EXPECT_EQ(CXmlPoolsLive(), c0 + 2);

    XmlNode* pk = proot->FindChild("k");
    // Detached, pk belongs to the test but still lies in the first tree's pool.
    ASSERT_TRUE(proot->FRemoveChild(pk));
    pk->SetValue("new");
    Tree built(XmlNode::Create("Built"));
    // The node itself moves, with what is below it, so a tree built on the heap now holds nodes
    // from the pool.
    proot->FindChild("s")->MoveTo(built.get());
    proot->FindChild("m")->Delete();
    EXPECT_EQ(proot->FSetAttr("b", "changed"), 1);
    XmlNode* pz = proot->FindChild("z");
    // Emptied first and then removed and deleted, so what was already released must not be
    // released again.
    pz->FreeContents();
    proot->FRemoveChild(pz);
    pz->Delete();
    // The children of the second tree now hang in the first, which mixes nodes of two pools and,
    // after the next line, of the heap.
    proot->TakeChildren(pother);
    proot->AddChildText("own", "heap");
    EXPECT_EQ(WriteToString(proot), "<r\r\n\ta=\"1\"\r\n\tb=\"changed\"\r\n\tbare\r\n\t>\r\n"
                                    "\t<p>1</p>\r\n\t<p>2</p>\r\n\t<own>heap</own>\r\n</r>\r\n");
    // The other tree's root goes first; its children live on in the first tree.
    pother->Delete();
    // The second tree's root is gone, but its two children keep their pool alive.
    EXPECT_EQ(CXmlPoolsLive(), c0 + 2);
    proot->Delete();
    // Deleting the first tree freed the two p nodes, the last of the second pool. The first pool
    // is still held by pk and by the nodes moved into built.
    EXPECT_EQ(CXmlPoolsLive(), c0 + 1) << "the detached and the moved nodes hold their pool";
    EXPECT_STREQ(pk->name, "k");
    EXPECT_STREQ(pk->value, "new");
    const XmlNode* ps = built->FindChild("s");
    ASSERT_TRUE(ps && ps->firstChild);
    EXPECT_STREQ(ps->firstChild->value, "deep");
    built.reset();
    // pk is now the last node of its pool; with it the pool goes too.
    EXPECT_EQ(CXmlPoolsLive(), c0 + 1);
    pk->Delete();
    EXPECT_EQ(CXmlPoolsLive(), c0);
}

// Memory running out at every allocation in turn while reading (the pool's own first): the read
// gives nothing or a tree, and frees every pool it took either way.
TEST_F(XmlMemoryTest, ReadingWithFailureAtEveryAllocationFreesItsPools)
{
    const int32_t c0 = CXmlPoolsLive();
    // The long attribute and 300 elements with mixed content make the read allocate several times,
    // so that a failure can strike at different stages.
    std::string text = "<r a=\"1\" b=\"" + std::string(5000, 'q') + "\">";
    for (int i = 0; i < 300; i++)
        text += "<e n=\"" + std::to_string(i) + "\">v" + std::to_string(i) + "<x/>t</e>";
    text += "</r>";
    Tree full(XmlParseText(text.c_str(), ""));
    ASSERT_TRUE(full);
    const std::string want = WriteToString(full.get());
    // Freed before the loop, so that the pool count can be compared with c0 in each round.
    full.reset();
    int cWhole = 0, cNone = 0;
    // The failure lasts for the rest of the read here, and the loop ends at the first read that
    // comes through whole.
    for (int n = 0; n < 40 && !cWhole; n++) {
        SetHeapFailCountdown(n, 1000000);
        Tree t(XmlParseText(text.c_str(), ""));
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        if (t && WriteToString(t.get()) == want)
            cWhole++;
        // Reads that give nothing are counted as well, to show that failures did happen.
        cNone += !t;
        // The tree must be gone before the count, because a live tree rightly holds its pool.
        t.reset();
        ASSERT_EQ(CXmlPoolsLive(), c0) << n;
    }
    EXPECT_GT(cNone, 0);
    EXPECT_GT(cWhole, 0) << "reads that never ran out are whole";
    // Failing once in a while: the reader goes on where it can.
    cWhole = 0;
    for (int n = 0; n < 60; n++) {
        SetHeapFailCountdown(n, 2);
        Tree t(XmlParseText(text.c_str(), ""));
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        cWhole += t && WriteToString(t.get()) == want;
        t.reset();
        ASSERT_EQ(CXmlPoolsLive(), c0) << n;
    }
    EXPECT_GT(cWhole, 0);
}

namespace {
// Everything a read gives: each node's name, value, offsets and counts, the attributes, the
// pending error, and the text written back.
void DumpNode(const XmlNode* p, std::string* ps)
{
    // Enough for three numbers of up to 11 characters with blanks and brackets.
    char sz[48];
    snprintf(sz, sizeof sz, "[%d %d %d]", p->ichStart, p->ichEnd, p->cChildren);
    *ps += sz + Str(p->name) + (p->value ? "=" + Str(p->value) + "|" : "~");
    if (p->attrs) {
        *ps += "{";
        // The attributes are dumped like a node of their own, so their offsets and order count as
        // well.
        DumpNode(p->attrs, ps);
        *ps += "}";
    }
    // File notes are left out, so that a read from a file and one from memory can be compared.
    for (const XmlNode* q = p->firstChild; q; q = q->next)
        if (q->name[0] != '$')
            DumpNode(q, ps);
    *ps += ";";
}

// Takes over the tree and deletes it. The error is fetched first, before writing and deleting
// could change it, and cleared at the end so that the next read starts fresh. Null gives "none",
// so a refusal can be compared as well.
std::string ReadDump(XmlNode* t)
{
    const char* erc = ErcGetLast();
    std::string s = Str(erc) + "#";
    if (t) {
        DumpNode(t, &s);
        s += "\n" + WriteToString(t);
        t->Delete();
    } else {
        s += "none";
    }
    ErcClear();
    return s;
}

// Its answer changes nothing in the read; having a check installed at all is what matters.
bool FNeverInterrupt() { return false; }

// The text read by the reader's own scan and by the tokenizer alone: counting tokens for the
// interrupt check keeps the reader on the tokenizer.
void ExpectReadAsTokenizer(const std::string& text, const std::string& what)
{
    ErcClear();
    std::string direct = ReadDump(XmlParseText(text.c_str(), ""));
    SetTokerInterruptCheck(FNeverInterrupt);
    std::string tokens = ReadDump(XmlParseTextEx(text.c_str(), "", true));
    // Must be taken out again, or later reads would stay on the tokenizer and the two ways would
    // no longer be compared.
    SetTokerInterruptCheck(nullptr);
    EXPECT_EQ(direct, tokens) << what << ": " << text;
}
}  // namespace

// The reader has two ways through a text, and both must agree in the tree, the offsets and the
// error, on bad input as much as on good.
TEST(XmlRead, OwnScanReadsWhatTheTokenizerReads)
{
    const std::string name255 = std::string(255, 'n');
    const std::string cases[] = {
        "<a\r\n\tid=\"1\"\r\n\tname=\"x &quot;y&quot; &amp; z\"\r\n\t>\r\n\t<b>x</b>\r\n\t<c><![CDATA[p < q]]></c>\r\n</a>",
        "<" + name255 + "x><i/></" + name255 + "x>",           // names cut to 255 bytes
        "<" + name255 + "-x/>", "<a" + name255 + "/>", "<a>" + std::string(300, 'n') + "</a>",
        "<" + std::string(254, 'n') + "-" + name255 + "></" + std::string(254, 'n') + "-q>",
        "<a></a >", "<a></a x>", "<a></ a>", "< a/>", "<a><b></></a>", "<a/ >", "<a / >", "<a /x>", "<a/",
        "<a b c=d e='&amp;' f = \"g\" h/>", "<a b=\"&unknown; &lt &lt;&gt;&bull;&circ;&tilde;&apos;\"/>",
        "<a b=\"never closed/>", "<a b='x\">'/>", "<a b=\"1\"c=\"2\"/>", "<a \"q\"=\"1\"/>", "<a 1=\"1\"/>",
        "<a>t<![CDATA[c]]>u</a>", "<a><?pi x?>t<!-- c -->u<b/>v</a>", "<a><!-- c --><b/><!-- --></a>",
        "<?xml version=\"1.0\"?>\r\n<!DOCTYPE a [<!ELEMENT a ANY><!-- ] > -->]>\r\n<a x='1'/>",
        "<a b='\xFF\xC3'>\x80\xE2\x80</a>", "<a>&#32;x&#9;&#10;&#13;</a>", "<a>  \r\n  </a>",
        "<a\rb='1'\r/>", "<a><b></a>", "<a><b/><c>t</c>", "<a><include href=\"none.xml\"/></a>",
        "<a><![CDATA[x]]><b/></a>", "<a>x</b>", "<a:b.c-d_e/>", "<_/>", "<a>\t<b\t/>\t</a\t>",
        std::string("<a b=\"1\0\"/>", 11), std::string(600, '<') + "a>",
    };
    for (const std::string& text : cases) {
        ExpectReadAsTokenizer(text, "case");
        // Each case is also cut at every length below 400, which ends the text inside names,
        // values, references and tags.
        for (size_t cch = 0; cch < text.size() && cch < 400; cch++)
            ExpectReadAsTokenizer(text.substr(0, cch), "cut");
    }
    // Every byte of a settings file replaced by markup in turn.
    std::string text;
    ASSERT_TRUE(FReadWholeFile(SzTestData("xml/settings.xml"), &text));
    // Limits the work: eight replacements for each of at most 1500 bytes are up to 12000 texts,
    // each read two ways.
    text.resize(text.size() < 1500 ? text.size() : 1500);
    for (size_t i = 0; i < text.size(); i++) {
        for (char ch : {'<', '>', '/', '"', '=', '&', ' ', '!'}) {
            std::string m = text;
            m[i] = ch;
            ExpectReadAsTokenizer(m, "byte " + std::to_string(i));
        }
        if (HasFailure())
            break;
    }
    // Nesting too deep fails alike, with its error.
    std::string deep;
    // Five levels more than allowed, so that both ways reach the limit and report it.
    for (int i = 0; i < cXmlDepthMax + 5; i++)
        deep += "<a x='1'>";
    ExpectReadAsTokenizer(deep, "deep");
    ErcClear();
}

// A file's text shares the tree's first block: trees far larger and far smaller than the text,
// a byte-order mark and a zero byte read exactly as the same text in memory.
TEST(XmlRead, FilesReadAsTheirTextInMemory)
{
    TempDir dir;
    std::string many = "<r>";
    // Tiny elements make a tree much larger than its text, while the long CDATA and text of the
    // next case make one that is hardly larger.
    for (int i = 0; i < 30000; i++)
        many += i % 3 ? "<a/>" : "<b x='1' y/>";
    many += "</r>";
    const std::string cases[] = {
        many,
        "<r><v><![CDATA[" + std::string(200000, 'c') + "]]></v><w>" + std::string(100000, 't') + "</w></r>",
        "\xEF\xBB\xBF<r a=\"1\"><b>x</b></r>",
        std::string("<r><b>x</b>\0<c/></r>", 20),
        many.substr(0, many.size() / 2),
    };
    for (const std::string& text : cases) {
        std::string path = dir.Make("t.xml", text);
        // The file reader skips the byte-order mark itself; for the read from memory the test
        // steps over its three bytes.
        size_t ich = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        XmlNode* t = XmlReadFile(path.c_str());
        // The file's note is the last child. It is deleted because the read from memory has none,
        // and it would change the child count in the dump.
        ASSERT_TRUE(t && t->lastChild && Str(t->lastChild->name) == "$");
        t->lastChild->Delete();   // the file's name
        // ReadDump deletes the tree, so t must not be used after this line.
        std::string file = ReadDump(t);
        std::string memory = ReadDump(XmlParseText(text.c_str() + ich, path.c_str()));
        EXPECT_TRUE(file == memory) << text.substr(0, 40);
        // The dump puts "#" after the error, and a node's text begins with "[", so the pair shows
        // that there was a tree and not "none" on both sides.
        EXPECT_NE(file.find("#["), std::string::npos) << "a tree was read";
    }
    // An absolute count: it holds only if each tree read earlier in the process has been freed as
    // well.
    EXPECT_EQ(CXmlPoolsLive(), 0);
}

// Memory running out at every allocation of a file's read: nothing or a tree, and no pool left.
TEST_F(XmlMemoryTest, FileReadWithFailureAtEveryAllocationFreesItsPools)
{
    TempDir dir;
    std::string text = "<r>";
    for (int i = 0; i < 2000; i++)
        text += "<e n=\"" + std::to_string(i) + "\">v</e>";
    text += "</r>";
    std::string path = dir.Make("m.xml", text);
    // ReadDump frees this tree before the pools are counted on the next line.
    const std::string want = ReadDump(XmlParseText(text.c_str(), path.c_str()));
    const int32_t c0 = CXmlPoolsLive();
    int cWhole = 0, cNone = 0;
    for (int n = 0; n < 30; n++) {
        // Two kinds of shortage at each place: a single failure, after which the reader may go on,
        // and one that lasts for the rest of the read.
        for (int cFail : {1, 1000000}) {
            SetHeapFailCountdown(n, cFail);
            XmlNode* t = XmlReadFile(path.c_str());
            SetHeapFailCountdown(0, 0);
            FHeapReserve();
            // The error must be cleared before the dump, which includes it and is compared with a
            // read that had none.
            ErcClear();
            cNone += !t;
            // The note with the file's name is missing from the expected text, so it is taken off
            // first. After a shortage it may be absent, hence the checks.
            if (t && t->lastChild && Str(t->lastChild->name) == "$")
                t->lastChild->Delete();
            // A tree is always given to ReadDump, which frees it; otherwise the pool count below
            // would not return to c0.
            cWhole += t && ReadDump(t) == want;
        }
        ASSERT_EQ(CXmlPoolsLive(), c0) << n;
    }
    EXPECT_GT(cNone, 0);
    EXPECT_GT(cWhole, 0);
}
