// config3.h: reading the configuration files of the version 3 editor (".CF3", read only), from
// which the Import Old Configuration File command takes styles, colours, key bindings and custom
// commands, and the language block of version 3 language files. UI thread only.
#pragma once
#include <cstdint>
#include "lang/langprop.h"
#include "toolbox/xmldoc.h"

struct Stl;
struct CondSet;

// The parts a read installs (this format's own bits).
constexpr uint32_t cf3Styles = 0x2000, cf3Colors = 0x20000, cf3SymbolColors = 0x40000, cf3Keys = 4,
                   cf3CustomCommands = 0x200;
constexpr uint32_t cf3StylesColorsFonts = 0x62000;   // "Styles, Colors, and Fonts used for Syntax Formatting"
constexpr uint32_t cf3Magic = 0x3803;

extern const char ercCf3NotValid[];   // "%s is not a valid configuration file.\nIt cannot be opened."
extern const char ercCf3ReadError[];  // "There was an error reading the configuration file: %s"

// Reads the file and installs the parts of mask. 1 on success; otherwise an alert names the file
// and nothing is installed.
int ReadVersion3Config(const char* szPath, uint32_t mask);
VersionWord Version3ConfigFormat();   // the format version of the last file read (0 none)

// The language block of a version 3 language file: read from the file the 56-byte header record
// points into; installed into its language (keywords replaced, conditions made global for
// language 0). The header:
//   0 language id, 44 offset of the keyword list (Stl file form), 48 offset of the condition
//   set, 52 offset of the language properties (the 896-byte older language record and what it
//   flags); an offset of 0 means the part is absent. The other words are not read.
// A block whose properties name a language installs into that language (found by name, else
// created as a custom language); otherwise into the header's language.
struct Version3LanguageBlock {
    int32_t ilang = -1;
    Stl* stlKeywords = nullptr;
    CondSet* pconds = nullptr;
    bool fProps = false;
    LangProps props = {};
};
// 1, or 0 (nothing kept) when a part lies past the file's end or does not read.
int  ReadVersion3LanguageBlock(const uint8_t* pbHeader, Version3LanguageBlock* pblock, int fn);
void InstallVersion3Language(Version3LanguageBlock* pblock);   // takes what the block holds
void FreeVersion3LanguageBlock(Version3LanguageBlock* pblock);
