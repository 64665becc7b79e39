// templates.h: code snippets: the snippet record, the sorted snippet list, the snippet files and
// inserting one snippet into the current source window. UI thread only.
//
// Snippet file (UTF-8 XML, written through XmlNode::FWriteFile, which replaces the file safely):
//   <CorlithCodeSnippets AppVer=".." AppVerMinReader="4.00.0019">
//     <SnippetList>
//       <Snippet Name Description Language Enabled EnableVariables StartOnNewLine>text</Snippet>
// | item            | written         | read, when missing |
// | element text    | the snippet text | empty             |
// | Name            | always          | empty              |
// | Description     | always          | empty              |
// | Language        | context or language display name | empty |
// | Enabled         | 0 or 1          | 0                  |
// | EnableVariables | 0 or 1          | 1                  |
// | StartOnNewLine  | 0 or 1          | 1                  |
// Children of SnippetList other than Snippet are skipped.
#pragma once
#include "toolbox/plex.h"
#include <cstdint>

struct Doc;
struct TagLoc;
struct SnippetBinding;

constexpr uint32_t verSnippetFile = 0x04000013;   // 4.00.0019
constexpr int storageGlobal = 0;
constexpr int storageProject = 1;

// The language contexts a snippet may name besides a language's display name.
constexpr int cSnippetContexts = 4;
const char* SzSnippetContext(int i);        // "All", "C Family", "C/C++, C#", "All with { }"; "" outside
const char* SzSnippetContextLabel(int i);   // the longer labels of the properties dialog

struct Template {
    int32_t storage;          // storageGlobal or storageProject
    char*   name;             // heap strings, owned; never null in a record of a list
    char*   description;
    char*   text;             // lines separated by "\n"
    char*   language;         // a context name or a language's display name
    int32_t enabled;          // offered in completion lists while typing
    int32_t enableVariables;  // variables expand on insertion
    int32_t startOnNewLine;   // inserted as whole lines
    int32_t serial;           // given by the list; identifies the snippet while the program runs

    // Storage 0, empty strings, language "All", the three flags on, serial 0; false (strings
    // freed) when memory is short.
    bool FInitDefaults();
    // A deep copy into pdst (which holds no strings); false, pdst without strings, when memory
    // is short.
    bool FCopyTo(Template* pdst) const;
    void FreeStrings();
    bool FSetText(const char* sz);   // false, text unchanged, when memory is short
    // Offered in a document of language ilang (-1: no filter).
    bool FMatchesLanguage(int ilang) const;
    // Makes pdoc this snippet's hidden, unsaved snippet document holding its text.
    bool FillDoc(Doc* pdoc) const;
    Doc* PdocCreate() const;                 // hidden and filled; null on failure
    bool TakeTextFromDoc(Doc* pdoc);
    void ToTagLoc(TagLoc* ploc) const;       // type Snippet, the name, the serial
    // Inserts at the current window's selection; false when there is no current document or
    // the paste is refused (reported by the paste).
    bool InsertInCurrentWindow() const;
};

int CompareTemplates(const Template* pa, const Template* pb);   // name, language, storage

class TemplateList : public PlexType<TemplateList, Template> {
public:
    TemplateList() : PlexType(10, true) {}
    ~TemplateList();
    TemplateList(const TemplateList&) = delete;
    TemplateList& operator=(const TemplateList&) = delete;

    int32_t cGlobalChange = -1;    // +1 per global add or remove and per file loaded as global
    int32_t cProjectChange = -1;   // the same for the project storage
    int32_t serialNext = 0;

    int Count() const { return count; }
    int32_t ChangeCountOf(int storage) const { return storage == storageProject ? cProjectChange : cGlobalChange; }
    void BumpChangeCount(int storage);
    // Takes over the strings of *ptmpl (which then holds none): a new serial, the sorted place.
    // The added element, or null (the strings freed) when the list cannot grow.
    Template* Add(Template* ptmpl);
    void Remove(Template* ptmpl);
    void RemoveStorage(int storage);
    Template* Find(const char* szName, int storage, const char* szLanguage) const;
    Template* FindBySerial(int32_t serial) const;
    Template* FindForLoc(const TagLoc* ploc) const;
    int IndexOf(const Template* ptmpl) const;
    // The snippets of one storage (-1: all); false when the document cannot be built or written.
    bool FSaveFile(const char* szPath, int storage) const;
    // False, the list unchanged, when the file is missing, unreadable, of another kind or too
    // new (the version check alerts); loaded snippets replace those of the same name, storage
    // and language.
    bool FLoadFile(const char* szPath, int storage);
};

TemplateList* PtemplateListCreate();   // null when out of memory

// ---- The document layer's calls ----
void SnippetBindingFree(SnippetBinding* pbinding);   // frees its strings
// Saving a snippet document: the snippet it was made from takes its text. False, with the error
// pending, when that snippet no longer exists.
bool FSnippetTakeDoc(Doc* pdoc);
void SnippetPanelChanged();          // the snippet panel's change counter + 1
uint32_t SnippetPanelChangeCount();
// The snippets in force again: the global ones and the project's (-1: none).
void ReloadSnippets(int32_t iproj);
