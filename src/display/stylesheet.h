// stylesheet.h: style names and indexes as the language layer asks for them, and the source
// windows' parenthesis-colouring option. Until the style sheet is loaded only the 131 built-in
// styles exist, under their fixed names.
#pragma once
#include <cstdint>

constexpr int cStylesBuiltin = 131;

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

// The name of a style into szName (256 bytes); "" for an index no style has.
void GetStyleName(int isty, char* szName);
// The index of the style of that name (case and leading underscores ignored), -1 when none.
int  StyleIndexOfName(const char* szName);
// True for the comment styles 4, 74 to 78, 90, 95, 96, 113 and 118.
bool FCommentStyle(int isty);

// Source-window option: parentheses are coloured by their nesting level (off by default).
bool FSwParenColoring();
void SetSwParenColoring(bool fOn);
