// bookmark.h: the program-wide bookmark model, its bookmark files and the document layer's calls.
// UI thread only.
//
// Bookmark file (UTF-8 XML, written through XmlNode::FWriteFile, which replaces the file safely):
//   <CorlithBookmarks AppVer=".." AppVerMinReader="4.00.0009">
//     <Bookmarks>
//       <Mark Name Comment File [FtpSiteName FtpRemoteDir] Line Column
//             [Symbol SymbolInstance SymbolType] LineOffset />      one per bookmark, in list order
// | attribute      | written                                  | read                                  |
// | Name           | the name key                             | empty or missing: a fresh name        |
// | Comment        | always                                   | copied (at most 255 bytes)            |
// | File           | local: project-relative with a project; | remote: unchanged; local: at most 255 |
// |                | remote: the file name part               | bytes, made full against the project  |
// | Line, Column   | decimal                                  | 0 when missing or negative            |
// | Symbol         | the key's qualified name, levels by "."  | rebuilds the key                      |
// | SymbolInstance | instance numbers joined by "."           | at most 20; missing: one level of 0   |
// | SymbolType     | the type's display name                  | unknown names keep the type           |
// | LineOffset     | decimal                                  | 0 when missing or negative            |
// Texts read are cut at 255 bytes on a whole UTF-8 character.
#pragma once
#include <cstdint>

struct Doc;
struct Sad;
struct Sel;
struct TagLoc;
struct XmlNode;

constexpr uint32_t verBookmarksMinReader = 0x04000009;   // 4.00.0009
constexpr int cchBookmarkTextMax = 255;

struct BookmarkRec {
    char*    name;        // unique key within the model, compared ignoring case
    char*    comment;     // user text, may be empty
    char*    file;        // full path; for a remote bookmark read from a file, the file name alone
    int32_t  line;        // 0-based
    int32_t  column;      // character index in the line
    char*    ftpSite;     // FTP site of a remote file, null for local files
    char*    ftpDir;      // remote folder of that file, null for local files
    void*    key;         // enclosing symbol: int32 n, n int32 instances, the name's text; null none
    int32_t  lineOffset;  // line minus the symbol's first line (0 without symbol)
    int32_t  symType;     // the enclosing symbol's type, -1 without symbol
    int32_t  symFirst;    // the symbol's first line
    int32_t  symEnd;      // its first line plus its line count
    Doc*     doc;         // the open document of the file, not owned; null when not open
    int32_t  synced;      // the document's change count at the last resync, -1 none

    void Init();              // all zero, empty name, comment and file (null when memory is short)
    void Free();              // frees the strings and the key, then clears the record
    bool FCopy(const BookmarkRec* psrc);   // deep copy into this (freed first); false when memory is short
    bool FSetName(const char* sz);
    bool FSetComment(const char* sz);
    bool FSetFile(const char* sz);
    void DropKey();
    // The enclosing symbol of the line in the open document (not a parse error); true when
    // anything changed.
    bool ResolveSymbol();
    // Brings line and file up to date with the symbol key; true when either changed.
    bool Resync(bool fQuiet);
    void ToTagLoc(TagLoc* ploc);
    bool Jump();
    void SetSymbolFromLoc(const TagLoc* ploc);
    // Init, the comment, and with a selection its document's file, its start and the enclosing
    // symbol; a remote document's site and folder. False when memory is short (the record freed).
    bool FInitFromSel(const Sel* psel, const char* szComment);
    bool FKeySad(Sad* psad) const;   // the key as an address; false without one
};

class BookmarkList {
public:
    static BookmarkList* New();   // null when out of memory
    void Free();                  // frees every bookmark and the list
    void Clear();                 // frees every bookmark; no repaint
    void DeleteAll();             // Clear, then repaints every window

    int Count() const { return cRec; }
    BookmarkRec* At(int i) const { return i >= 0 && i < cRec ? &rgRec[i] : nullptr; }
    int32_t ChangeCount() const { return cChange; }

    BookmarkRec* FindByName(const char* szName) const;
    BookmarkRec* FindAtLine(Doc* pdoc, int32_t ln) const;
    BookmarkRec* FindByFileLine(const char* szPath, int32_t ln) const;
    bool FAnyInDoc(Doc* pdoc) const;
    void Notify(Doc* pdoc, int32_t lnFirst, int32_t lnLast);
    bool FMakeName(char* szOut) const;   // 32 bytes; "" and false after 100 taken tries

    // The model takes over the record's strings and key; false (the record freed) when the
    // list cannot grow.
    bool FAdd(BookmarkRec* prec);
    bool FAddAt(const char* szPath, int32_t ln, int32_t ich, const char* szName, const char* szComment);
    bool FDelete(const char* szName);
    // A bookmark at the selection with the comment and a fresh name; szName (32 bytes) gets the
    // name, "" on failure.
    bool FAddFromSel(const Sel* psel, const char* szComment, char* szName);
    // The bookmark of that name replaced by one at the selection with the comment (added when
    // there is none); false when memory is short.
    bool FReplaceFromSel(const Sel* psel, const char* szName, const char* szComment);
    // The bookmark of that name moved to the path and line with the comment; false when none.
    bool FSetMark(const char* szName, const char* szPath, int32_t ln, const char* szComment);
    void DeleteInDoc(Doc* pdoc);
    void BeginLoad() { ++depthLoad; }
    void EndLoad();

    // Document events; each true when a bookmark was touched.
    bool OnLinesMoved(Doc* pdoc, int32_t ln, int32_t delta);
    bool OnDocClosed(Doc* pdoc);
    bool OnDocOpened(Doc* pdoc);
    bool Resync(Doc* pdoc, bool fQuiet);

    bool FWriteXml(XmlNode* pnodeParent) const;
    int  ReadXml(const XmlNode* pnodeParent);
    bool FSaveFile(const char* szPath) const;
    // 1 loaded; 0 when the file cannot be read, is cut off, or is not a bookmark file of a
    // version this reads (the check's message shown, the model as it was).
    int  LoadFile(const char* szPath);

private:
    BookmarkRec* rgRec;   // the bookmarks in insertion order
    int32_t cRec;         // in use
    int32_t cRecMax;      // room
    int32_t cChange;      // every change of the model counts
    int32_t depthLoad;    // above 0: additions do not repaint
    void RemoveAt(int i);
    // A record at the selection with the comment and a fresh name; false (freed) when short of memory.
    bool FRecFromSel(const Sel* psel, const char* szComment, BookmarkRec* prec) const;
};

// The program-wide model (null before start-up or when it could not be made).
extern BookmarkList* pbmlProgram;
bool FBookmarksStartup();   // makes the program-wide model; false when out of memory
void BookmarksShutdown();

// A dotted instance text ("1.0.2") as numbers: at most 20; a missing text gives one 0.
int CInstancesFromSz(const char* sz, int32_t* rgInst);

// ---- The document layer's calls ----
bool FBookmarksOfDoc(Doc* pdoc);     // a bookmark of the document exists
void BookmarksBindDoc(Doc* pdoc);    // binds the bookmarks naming the document's file
void BookmarksUnbindDoc(Doc* pdoc);  // the document goes: no bookmark keeps it
void BookmarksShiftLines(Doc* pdoc, int32_t ln, int32_t delta);
// The document's symbols changed; its bookmarks follow their symbols. True when one was told.
bool BookmarksDocChanged(Doc* pdoc);
// A bookmark of the document stands at the line.
bool FBookmarkAtLine(Doc* pdoc, int32_t ln);
// ---- The project layer's calls (bookpal.cpp) ----
// The bookmarks of the project (-1: the global ones), now current, are the ones in force.
void LoadProjectBookmarks(int32_t iproj);
// The current project is about to close or give way: its bookmarks are saved when changed.
void BookmarksProjectClosing();
