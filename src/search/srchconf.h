// srchconf.h: the configuration sections of searching, the symbol window pane and the context and
// relation panels: their writers and readers, and their defaults. SearchDialogs holds the four
// search option records, SymbolPane the symbol window pane's; the sections without records yet
// (and the search bars' elements) are
// kept as read and written back unchanged, so that no stored setting is lost. UI thread only.
#pragma once

struct XmlNode;

// SearchDialogs is the "SearchDialogs" child of the "Search" section; the others are sections.
enum class SearchSection { SearchDialogs, SearchWeb, SymbolPane, ContextWindow, RelationWindow, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteSearchSection(SearchSection s, XmlNode* psection);
void ReadSearchSection(SearchSection s, const XmlNode* psection);
void ResetSearchSections();   // the defaults
