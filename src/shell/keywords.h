// keywords.h: word lists that give words a style in syntax formatting: a language's keyword list
// (kept consistent with the style sheet, exported as text and imported from it) and the one
// global list of highlighted words that the line formatter looks every identifier up in.
// UI thread only.
//
// Keyword list entry: {style index, word}, sorted by word in the case-sensitive name order
// (leading underscores skipped); an entry of a user style (above 130) carries the style's name as
// its second part, so that it finds its style again when the sheet changes.
#pragma once
#include <cstdint>

struct Stl;

// ---- Highlighted words ----
constexpr int32_t styHighlightWord = 18;   // "Highlight"
// Appends the word with the style, making the list on first use; a word already there (in any
// case) takes the new style instead. 0 when memory runs out or the word is longer than 255 bytes.
int  AddHighlightWord(const char* szWord, int32_t isty);
// Removes the first entry equal to the word, ignoring case; the list goes when it empties.
// 0 when the word was not there.
int  RemoveHighlightWord(const char* szWord);
void FreeHighlightWords();
// 1 and the word's style when the word is highlighted (case ignored), else 0.
int  HighlightStyleOfWord(const char* szWord, int32_t* pisty);
// The list exists (the formatter skips the lookups otherwise).
bool FHighlightWordsActive();
int  CHighlightWords();

// ---- Keyword lists ----
// Entries naming a style take that style's index in the current sheet (0 when it has none); any
// other entry above 130 becomes 0.
void ResolveKeywordStyles(Stl* stl);
// Inserts {isty, word} at ipos; a user style's name goes with it. 0 when memory runs out.
int  SetKeywordEntry(Stl* stl, int ipos, const char* szWord, int32_t isty);
// Entry i's word with another style, in the same place.
int  SetKeywordStyle(Stl* stl, int i, int32_t isty);
// Writes the list as a keyword text file ("word, Style" lines; a word holding a comma in double
// quotes) and frees the list. 0 when the file could not be written.
int  ExportKeywordList(Stl* stl, const char* szPath);
// Reads a keyword text file into a new list (*pstlOut); with stlCurrent, its entries whose word
// the file lacks are added with their styles. 1, or 0 (nothing made) when the file does not read.
int  ImportKeywordList(const Stl* stlCurrent, const char* szPath, Stl** pstlOut);
