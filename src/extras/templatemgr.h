// templatemgr.h: the program's snippet library: the global and project snippet files, the
// snippet options, the built-in snippets, the snippets offered to completion and the snippet
// menu. UI thread only.
#pragma once
#include "extras/templates.h"
#include <cstdint>

struct Tll;
struct XmlNode;

// The snippet options (section SnippetWindow, element SnippetOptions).
struct SnippetOptions {
    int32_t UseAutoComplete;   // snippets are offered in the completion list while typing
    int32_t EnableVariables;   // master switch of variable expansion
};
SnippetOptions& SnippetOpts();
void SetSnippetOptionDefaults();   // both 1
// The SnippetOptions element under the section: written; read (a missing UseAutoComplete reads
// 0, a missing EnableVariables 1; no element leaves the options as they are).
int  FWriteSnippetOptions(XmlNode* psection);
void ReadSnippetOptions(const XmlNode* psection);

constexpr int cSnippetMenuMax = 27;
constexpr int cmdInsertSnippetN = 828;

namespace SnippetMgr {
// Creates the list and loads the global file; false only when the list cannot be made.
bool FInit();
void Shutdown();                    // frees the list
// The global file read into a new list first: a file that fails to load leaves the global
// snippets as they were, and is then never written over in this run.
bool FLoadGlobalSnippets();
bool FSaveGlobalSnippets();         // true when nothing needed saving or the file was written
bool FLoadProjectSnippets();
void ReloadProjectSnippets();
bool FSaveProjectSnippets();
void RemoveProjectSnippets();
void DropProjectSnippets();
void ResetGlobalSnippets();         // the global snippets become the built-ins
void AddBuiltins();
// The snippet folder: the configured one when it exists, else "Snippets" in the user data
// folder (made when missing), else the user data folder.
void GetSnippetDir(char* szOut);
void GetGlobalSnippetPath(char* szOut);
bool FGetProjectSnippetPath(char* szOut);   // false without a current project
void SetSnippetDir(const char* szDir);      // the configured folder ("" for none)
bool FGlobalFileRefused();                  // the global file failed to load this run
}  // namespace SnippetMgr

TemplateList* PtemplateListProgram();   // null before start-up or when it could not be made
void GetStorageName(int storage, char* szOut);   // "Global", "Project", or ""
// Appends the enabled snippets whose names begin with szPrefix (case ignored) and that fit the
// language (-1: any) and the position (start-on-new-line ones only at a line's start); the count.
int AddSnippetCompletions(Tll* ptll, const char* szPrefix, int ilang, bool fAtLineStart);
// The snippet menu: "Activate Snippet Window", a separator, one command per snippet (at most 27), 0.
const int32_t* GetSnippetCmdList(int icmd);
// The caption of the snippet command at menu position pos; false when it names no snippet.
bool FSnippetCmdName(int pos, char* szOut, int cchMax);
int CmdInsertSnippetN(int icmd);
// The current project is about to close: its snippets are saved and removed.
void SnippetsProjectClosing();
