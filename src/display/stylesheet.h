// stylesheet.h: the style indexes the language layer names, and the source windows'
// parenthesis-colouring option. Names and lookups are the current style sheet's (stymain.h).
#pragma once
#include "display/stymain.h"
#include <cstdint>

// Style indexes the language layer names.
constexpr int styDefault = 0;
constexpr int styNumber = 1;
constexpr int styOperator = 2;
constexpr int styDelimiter = 3;
constexpr int styComment = 4;
constexpr int styString = 5;
constexpr int styHeading1 = 74;      // 74 to 77: "Comment Heading 1" to "Comment Heading 4"
constexpr int styCommentRight = 78;
constexpr int styToDo = 90;
constexpr int styCommentLine = 95;
constexpr int styCommentBlock = 96;
constexpr int styParens = 97;
constexpr int styCdata = 113;
constexpr int styPyDoc = 118;
constexpr int styBlanks = 0x8000;    // a run of blanks in a scan record

// Source-window option: parentheses are coloured by their nesting level (off by default).
bool FSwParenColoring();
void SetSwParenColoring(bool fOn);

constexpr int cmdSaveDeclarationFile = 773;
int CmdSaveDeclarationFile();   // 0, or 1 when the file could not be written
