// Lines longer than a document line come in pieces that have no line end of their own: typing,
// pasting and undoing over them, then saving, keeps each such line one line in the file.
#include "editfixture.h"
#include "testutil.h"
#include "commands/cmdedit.h"
#include "doc/car.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/paste.h"
#include "doc/undo.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include <functional>
#include <string>

namespace {

class LongLineTest : public EditTest {
protected:
    // Opens the file and shows it in the test window.
    Doc* OpenFile(const std::string& path)
    {
        CommitTyping();
        SwRemoveWindow(&sw);
        doc.reset(PdocOpen(path.c_str(), -1, false));
        return doc ? Show() : nullptr;
    }
    void Paste(const std::vector<std::string>& lines)
    {
        DocPtr src = PdocFromLines(lines);
        ASSERT_TRUE(src);
        ASSERT_TRUE(FPasteDocAtSel(src.get(), &sw.sel)) << SzLastSuppressedAlert();
    }
    // Copies from..to of the shown document through a buffer and pastes it at (ln, ich) of pdocDst.
    void CopyAndPaste(LnIch from, LnIch to, Doc* pdocDst, LnIch at)
    {
        Sel sel{};
        sel.doc = doc.get();
        SelSetPos(&sel, from.ln, from.ich, to.ln, to.ich);
        DocPtr buf = PdocFromLines({});
        ASSERT_TRUE(FCopySelToDoc(buf.get(), &sel));
        Sel selDst{};
        selDst.doc = pdocDst;
        SelSetPos(&selDst, at.ln, at.ich, at.ln, at.ich);
        ASSERT_TRUE(FPasteDoc(buf.get(), &selDst, false, false, nullptr)) << SzLastSuppressedAlert();
    }
    static std::string Bytes(const std::string& path)
    {
        std::string s;
        EXPECT_TRUE(FReadWholeFile(path, &s));
        return s;
    }
    static std::string WithLf(std::string s)
    {
        for (size_t i; (i = s.find("\r\n")) != std::string::npos;)
            s.erase(i, 1);
        return s;
    }
    TempDir dir;
};

// An ASCII line of 5,000 bytes is a full piece of 4,092 and one of 908 (4,094 bytes leave a
// second piece of 2); the UTF-8 line is cut before the character that would pass 4,092 bytes, so
// its first piece of 4,090 has room for a pasted byte (a join stops short of 4,092).
TEST_F(LongLineTest, EditsOfAPieceSaveTheLineWhole)
{
    std::string ascii(5000, 'x');
    std::string shortTail(4094, 'x');
    std::string utf8 = "x";
    for (int i = 0; i < 2000; ++i)
        utf8 += "\xE2\x82\xAC";
    struct Case {
        const char* name;
        const std::string& line;
        std::function<void()> edit;
        size_t ib;           // where the saved line differs, counted from the line's start
        size_t cbGone;       // bytes of the line gone there
        const char* insert;  // and the bytes put in
    } cases[] = {
        {"typing into a full piece", ascii, [this] { Caret(1, 10); Type("Z"); }, 0, 0, ""},
        {"typing into a piece", utf8, [this] { Caret(1, 1); Type("Z"); }, 1, 0, "Z"},
        {"typing into the last piece", ascii, [this] { Caret(2, 0); Type("Z"); }, 4092, 0, "Z"},
        {"Backspace in a piece", ascii,
         [this] { Caret(1, 3); TypingCommand(cmdBackspace); }, 2, 1, ""},
        {"Enter in a piece", utf8, [this] { Caret(1, 4); TypingCommand(cmdEnter); }, 4, 0, "\r\n"},
        {"Enter at a piece's end", ascii,
         [this] { Caret(1, 4092); TypingCommand(cmdEnter); }, 4092, 0, "\r\n"},
        {"pasting into a piece", utf8, [this] { Caret(1, 1); Paste({"P"}); }, 1, 0, "P"},
        {"pasting lines into a piece", utf8, [this] { Caret(1, 1); Paste({"P", "Q"}); }, 1, 0,
         "P\r\nQ"},
        {"pasting over a piece's end", shortTail,
         [this] {
             SwSetSel(&sw, 1, 4090, 2, 2);
             Paste({"P"});
         },
         4090, 4, "P"},
        // Joined into one line again, the pieces keep the line end of the last.
        {"Delete joining the pieces", shortTail,
         [this] {
             Caret(1, 4092);
             for (int i = 0; i < 3; ++i)
                 TypingCommand(cmdBackspace);
             TypingCommand(cmdDeleteChar);
             EXPECT_EQ(doc->cln, 3);
         },
         4089, 3, ""},
        {"replacing text in a piece", utf8,
         [this] { EXPECT_TRUE(FDocReplaceRangeWithText(doc.get(), 1, 1, 1, 4, "P\rQ", 3, nullptr)); }, 1, 3,
         "P\r\nQ"},
        {"undoing typing", utf8,
         [this] {
             Caret(1, 1);
             Type("Z");
             CommitTyping();
             EXPECT_TRUE(FUndo(doc.get()));
         },
         0, 0, ""},
        {"undoing a paste", utf8,
         [this] {
             Caret(1, 1);
             Paste({"P", "Q"});
             EXPECT_TRUE(FUndo(doc.get()));
         },
         0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = "head\r\n" + c.line + "\r\ntail\r\n";
        std::string path = dir.Make("long.txt", body);
        ASSERT_TRUE(OpenFile(path));
        ASSERT_GE(doc->cln, 4);   // the line came in pieces
        c.edit();
        CommitTyping();
        std::string want = body;
        want.replace(6 + c.ib, c.cbGone, c.insert);
        ASSERT_TRUE(FDocSave(doc.get(), path.c_str(), 0, false));
        EXPECT_TRUE(Bytes(path) == want) << Bytes(path).size() << " bytes for " << want.size();
        // Written line by line, with other line ends.
        ASSERT_TRUE(FDocSave(doc.get(), path.c_str(), 2, false));
        EXPECT_TRUE(Bytes(path) == WithLf(want)) << Bytes(path).size() << " bytes for " << WithLf(want).size();
    }
}

// A piece copied without the rest of its line lands as a line of its own, whether its bytes are
// the file's or an edit's, in another document or the same one; copied with part of what follows
// it in its line, it still runs on into that. Each case starts from "head", a UTF-8 line of 6,001
// bytes (a piece of 4,090, which a join can take whole, and the rest) and "tail".
TEST_F(LongLineTest, APieceCopiedAloneSavesAsItsOwnLine)
{
    std::string piece = "x", rest;
    for (int i = 0; i < 2000; ++i)
        (i < 1363 ? piece : rest) += "\xE2\x82\xAC";
    struct Case {
        const char* name;
        LnIch from, to;     // what is copied
        bool fOtherDoc;     // pasted into {"a", "b"} (else into the same document)
        LnIch at;           // where it goes
        bool fLinesCall;    // copied as whole lines by the document layer instead of a paste
        std::string want;   // the saved destination, "P" standing for the piece and "R" for the rest
    } cases[] = {
        {"whole piece, other document", {1, 0}, {2, 0}, true, {1, 0}, false, "a\nP\nb\n"},
        {"whole piece, other document, line copy", {1, 0}, {2, 0}, true, {1, 0}, true, "a\nP\nb\n"},
        {"whole piece, other document's end", {1, 0}, {2, 0}, true, {2, 0}, true, "a\nb\nP\n"},
        {"whole piece, same document", {1, 0}, {2, 0}, false, {3, 0}, false, "head\nPR\nP\ntail\n"},
        {"whole piece, same document, line copy", {1, 0}, {2, 0}, false, {0, 0}, true,
         "P\nhead\nPR\ntail\n"},
        {"rest of a piece", {1, 4000}, {2, 0}, false, {0, 0}, false, "P4000\nhead\nPR\ntail\n"},
        {"piece and part of the rest", {1, 4000}, {2, 3}, true, {1, 1}, false, "a\nbP4000R3\n"},
        {"whole line", {1, 0}, {3, 0}, true, {0, 0}, false, "PR\na\nb\n"},
        {"piece and its rest as lines", {1, 0}, {3, 0}, false, {0, 0}, true, "PR\nhead\nPR\ntail\n"},
    };
    for (bool fEdited : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fEdited ? ", edited piece" : ", piece of the file"));
            std::string body = "head\r\n" + piece + rest + "\r\ntail\r\n";
            std::string path = dir.Make("long.txt", body);
            ASSERT_TRUE(OpenFile(path));
            ASSERT_EQ(doc->cln, 4);
            if (fEdited) {
                Caret(1, 1);
                TypingCommand(cmdBackspace);
                Type("x");
                CommitTyping();
            }
            DocPtr other = PdocFromLines({"a", "b"}, true);
            ASSERT_TRUE(other);
            Doc* pdocDst = c.fOtherDoc ? other.get() : doc.get();
            if (c.fLinesCall) {
                ASSERT_TRUE(FDocCopyLines(doc.get(), c.from.ln, c.to.ln - c.from.ln, pdocDst, c.at.ln, 0));
            } else {
                Sel sel{};
                sel.doc = doc.get();
                SelSetPos(&sel, c.from.ln, c.from.ich, c.to.ln, c.to.ich);
                DocPtr buf = PdocFromLines({});
                ASSERT_TRUE(FCopySelToDoc(buf.get(), &sel));
                Sel selDst{};
                selDst.doc = pdocDst;
                SelSetPos(&selDst, c.at.ln, c.at.ich, c.at.ln, c.at.ich);
                ASSERT_TRUE(FPasteDoc(buf.get(), &selDst, false, false, nullptr)) << SzLastSuppressedAlert();
            }
            std::string want;
            for (size_t i = 0; i < c.want.size(); ++i) {
                char ch = c.want[i];
                if (ch == 'P' || ch == 'R') {
                    const std::string& s = ch == 'P' ? piece : rest;
                    size_t n = 0;
                    while (i + 1 < c.want.size() && c.want[i + 1] >= '0' && c.want[i + 1] <= '9')
                        n = n * 10 + (c.want[++i] - '0');
                    want += ch == 'P' && n ? s.substr(n) : ch == 'R' && n ? s.substr(0, n) : s;
                } else {
                    want += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
                }
            }
            std::string pathDst = pdocDst == doc.get() ? path : dir.Make("dst.txt", "");
            ASSERT_TRUE(FDocSave(pdocDst, pathDst.c_str(), 0, false)) << SzLastSuppressedAlert();
            EXPECT_TRUE(Bytes(pathDst) == want) << Bytes(pathDst).size() << " bytes for " << want.size();
            ASSERT_TRUE(FDocSave(pdocDst, pathDst.c_str(), 2, false));
            EXPECT_TRUE(Bytes(pathDst) == WithLf(want)) << Bytes(pathDst).size() << " bytes for " << WithLf(want).size();
        }
    }
}

}  // namespace

namespace {

// In a file whose line ends are CR, LF bytes lengthen a line past the length at which it is cut,
// so a piece can hold more than a line buffer: copied alone it still becomes a line of its own,
// every byte kept, whether copied as lines or pasted.
TEST_F(LongLineTest, AHugePieceOfACrFileCopiedAloneKeepsItsLineEnd)
{
    // Two CR bytes before the first LF make the file one whose line ends are CR.
    // The piece ends with the byte that reached the cut, the first of the y's.
    std::string piece = std::string(4091, 'x') + "\n\n\ny";
    std::string rest = std::string(9, 'y') + std::string(50, 'z');
    std::string body = "head\r\r" + piece + rest + "\rtail\r";
    std::string path = dir.Make("cr.txt", body);
    for (bool fLinesCall : {true, false}) {
        SCOPED_TRACE(fLinesCall ? "line copy" : "paste");
        ASSERT_TRUE(OpenFile(path));
        ASSERT_EQ(doc->cln, 5);
        ASSERT_TRUE(FDocLineIsPiece(doc.get(), 2));
        ASSERT_GT(CbStoredLine(doc.get(), 2), cchLineMax + 2);
        DocPtr other = PdocFromLines({"a", "b"}, true);
        ASSERT_TRUE(other);
        if (fLinesCall) {
            ASSERT_TRUE(FDocCopyLines(doc.get(), 2, 1, other.get(), 1, 0));
        } else {
            CopyAndPaste({2, 0}, {3, 0}, other.get(), {1, 0});
            ASSERT_FALSE(HasFatalFailure());
        }
        std::string pathDst = dir.Make("dst.txt", "");
        ASSERT_TRUE(FDocSave(other.get(), pathDst.c_str(), 3, false)) << SzLastSuppressedAlert();
        std::string got = Bytes(pathDst);
        EXPECT_TRUE(got == "a\r" + piece + "\rb\r") << got.size() << " bytes";
        // The source is left as it was.
        ASSERT_TRUE(FDocSave(doc.get(), path.c_str(), 0, false));
        EXPECT_TRUE(Bytes(path) == body);
    }
}

}  // namespace

namespace {

// A replacement or a pasted text that makes a line longer than a line buffer goes on in pieces:
// the file still gets one line, every byte kept, and no piece ends inside a UTF-8 character. A
// line of a CR file that LF bytes made longer than a line buffer keeps its bytes past the buffer
// when part of it is replaced or copied.
TEST_F(LongLineTest, TextThatMakesALineLongerStaysOneLine)
{
    std::string line(4000, 'a'), text(500, 'T');
    std::string euros;
    for (int i = 0; i < 1333; ++i)
        euros += "\xE2\x82\xAC";
    // In a CR file: a piece of 4,095 bytes (cut at the byte that reached the limit) and its rest.
    std::string huge = std::string(4091, 'x') + "\n\n\ny" + std::string(59, 'y');
    std::string crBody = "head\r\r" + huge + "\rtail\r";
    auto replace = [this](int32_t ln1, int ich1, int32_t ln2, int ich2, const std::string& s) {
        return [=, this] {
            ASSERT_TRUE(FDocReplaceRangeWithText(doc.get(), ln1, ich1, ln2, ich2, s.data(), static_cast<int>(s.size()), nullptr))
                << SzLastSuppressedAlert();
        };
    };
    struct Case {
        const char* name;
        std::string body;
        std::function<void()> edit;
        std::string want;
        int kindOther;   // the line ends of the line-by-line save
    } cases[] = {
        {"text into a line", "head\r\n" + line + "\r\ntail\r\n", replace(1, 2000, 1, 2000, text),
         "head\r\n" + line.substr(0, 2000) + text + line.substr(2000) + "\r\ntail\r\n", 2},
        {"text with a line end", "head\r\n" + line + "\r\ntail\r\n", replace(1, 3900, 1, 3901, text + "\r" + text),
         "head\r\n" + line.substr(0, 3900) + text + "\r\n" + text + line.substr(3901) + "\r\ntail\r\n", 2},
        {"a line replaced with its line end", "head\r\n" + line + "\r\ntail\r\n",
         replace(1, 0, 1, ichCarEol, text + line + text), "head\r\n" + text + line + text + "tail\r\n", 2},
        {"UTF-8 text", "head\r\n" + euros + "\r\ntail\r\n", replace(1, 3, 1, 3, euros),
         "head\r\n" + euros.substr(0, 3) + euros + euros.substr(3) + "\r\ntail\r\n", 2},
        {"a pasted text", "head\r\n" + line + "\r\ntail\r\n",
         [&, this] {
             Caret(2, 0);
             ASSERT_TRUE(FPasteSzAtSel(&sw.sel, (line + euros).c_str())) << SzLastSuppressedAlert();
         },
         "head\r\n" + line + "\r\n" + line + euros + "tail\r\n", 2},
        {"part of a huge line replaced", crBody, replace(2, 1, 2, 2, "Z"),
         "head\r\r" + huge.substr(0, 1) + "Z" + huge.substr(2) + "\rtail\r", 3},
        {"the rest of a huge line copied", crBody,
         [this] { CopyAndPaste({2, 5}, {3, 0}, doc.get(), {0, 0}); },
         huge.substr(5, 4090) + "\rhead\r\r" + huge + "\rtail\r", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.Make("long.txt", c.body);
        ASSERT_TRUE(OpenFile(path));
        c.edit();
        if (HasFatalFailure())
            return;
        for (int32_t ln = 0; ln < doc->cln; ++ln) {
            std::string s;
            DocLineText(doc.get(), ln, &s);
            EXPECT_TRUE(s.empty() || (static_cast<unsigned char>(s[0]) & 0xC0) != 0x80) << "line " << ln;
        }
        ASSERT_TRUE(FDocSave(doc.get(), path.c_str(), 0, false));
        EXPECT_TRUE(Bytes(path) == c.want) << Bytes(path).size() << " bytes for " << c.want.size();
        // Written line by line, with other line ends.
        ASSERT_TRUE(FDocSave(doc.get(), path.c_str(), c.kindOther, false));
        std::string want = c.kindOther == 2 ? WithLf(c.want) : c.want;
        EXPECT_TRUE(Bytes(path) == want) << Bytes(path).size() << " bytes for " << want.size();
    }
}

}  // namespace
