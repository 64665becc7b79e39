// xmlfile.h: reading XML files and text, and JSON text, into XmlNode trees (xmldoc.h).
// A small recursive-descent reader over the toolbox tokenizer, not a validating parser: it
// accepts what the writer produces and the common hand-written forms, skips declarations,
// processing instructions, comments and document types, and keeps what it has on truncated
// text. Trees returned belong to the caller (XmlNode::Delete). UI thread only.
//
// Reader conventions:
//   - ichStart: offset where reading of the element's "<" began (blanks before it included);
//     ichEnd: after the closing ">" of self-closing elements and of elements closed after
//     children or empty content; 0 for text or CDATA content and for elements cut off.
//   - A run of content is text and CDATA sections that follow each other (processing
//     instructions inside it are skipped); layout blanks at its ends are cut. Text decodes no
//     entities, only the references &#32; &#9; &#10; &#13; that the writer uses for blanks at
//     the ends of a value (those are never cut). The only run of an element without element
//     children becomes its value; beside elements, runs stay children named "text", in order.
//     A CDATA section that opens the content may not be followed by an element.
//   - An attribute name without "=" is an attribute without a value. Quoted values are read
//     whole and decode &lt; &gt; &amp; &apos; &bull; &quot; &circ; &tilde;; anything else
//     after "&" stays as written.
//   - Declarations ("<!DOCTYPE", with an internal subset in brackets) are skipped.
//   - A self-closing <include href="..."/> is replaced by the root of the file it names
//     (beside the including file) when that file exists. Includes nest at most
//     cXmlIncludeDepthMax deep (ercXmlIncludeDepth); a file that includes itself, directly or
//     through other files, fails the read (ercXmlIncludeLoop). Either fails every enclosing read.
//   - Elements nest at most cXmlDepthMax deep, counted through includes (ercXmlTooDeep):
//     deeper text fails the read rather than the stack.
//   - A tree read from a file gets a last root child "$" with the attribute "file" = the path.
#pragma once
#include "toolbox/toker.h"
#include "toolbox/xmldoc.h"

constexpr int cXmlDepthMax = 500;
constexpr int cXmlIncludeDepthMax = 16;

extern const char ercXmlIncludeLoop[];   // "XML file includes itself: %s"
extern const char ercXmlIncludeDepth[];  // "XML includes nest too deep: %s"
extern const char ercXmlTooDeep[];       // "XML elements nest too deep"
extern const char szXmlReadTimeLog[];    // "XML ReadFile %u milliseconds."

class XmlToker : public Toker {
public:
    XmlToker(const char* sz, const char* szFile);
    ~XmlToker() override;
    // The next token, extended over name characters when it begins with a letter or "_";
    // at most 255 bytes into szBuf (256 bytes). Returns where the token began.
    const char* ReadName(char* szBuf);
    int Ich() const { return (int)(pchCur - pchStart); }
    // The reader may scan the text itself where the tokenizer would read the same tokens: not
    // while tokens are counted for the interrupt check, nor in the other token modes.
    bool FDirect() const { return !fCheckInterrupt && !fBlankTokens && !fSingleLine; }

    char szFile[256];   // the file the text came from; "" for text held in memory
    int depth;          // elements open
    XmlPool* pool;      // where the XML reader cuts nodes and texts; null: the heap
};

// Null when the file cannot be opened (its error pending), is empty, or its text is refused.
XmlNode* XmlReadFile(const char* szPath);
// The same, keeping the comments inside the root as children "!--" (which the writer writes as
// comments again), for a file that is written back from what was read.
XmlNode* XmlReadFileKeepingComments(const char* szPath);
XmlNode* XmlParseText(const char* sz, const char* szFile);
// With fInterrupt the tokenizer's interrupt check is on; null when interrupted.
XmlNode* XmlParseTextEx(const char* sz, const char* szFile, bool fInterrupt);
// A tree whose root is named "root": an object's members as children named by their names,
// array elements as children named "item", scalars as values. Null when refused.
XmlNode* JsonParseText(const char* sz, const char* szFile, bool fInterrupt);

// Internal steps, visible for the tests.
XmlNode* XmlParseElement(XmlToker* ptk);
char* XmlDecodeEntities(const char* szSrc, char* szDst);   // szDst may be szSrc; returns szDst
XmlNode* XmlReadInclude(const char* szHref, const char* szFile);
