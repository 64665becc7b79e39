// websrch.h: the web search engines (name and URL template, "%S" standing for the query), the
// favourite engine, the query's URL encoding and opening the finished URL. UI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace WebSearchEngines {
void Init();          // the defaults; at start-up
void SetDefaults();   // the built-in list, sorted, "Google" the favourite
bool Add(const char* szName, const char* szUrl);   // inserts (replacing a same-named one) and re-sorts
int  Count();
// Name and URL template of engine i into 256-byte buffers; false outside the list.
bool Get(int i, char* szName, char* szUrl);
int  Find(const char* szName);   // ignoring case and leading underscores; -1 when absent
void Remove(const char* szName);
void SetFavorite(const char* szName);
void GetFavorite(char* szName);   // 256 bytes
int  IFavorite();                 // the favourite's index, the first engine when it is gone
// The list as {name, URL template} pairs for an editing dialog, and the edited list put back
// (sorted again).
using EngineList = std::vector<std::pair<std::string, std::string>>;
EngineList CopyList();
void ReplaceList(const EngineList& list);
}  // namespace WebSearchEngines

// The query URL-encoded: letters and digits kept, a blank as "+", "-", "." and "~" kept, every
// other byte "%xx" in lower case; at most cchMax - 1 bytes, never a cut escape or character.
void UrlEncodeQuery(const char* szQuery, char* szOut, int cchMax);
// The template with every "%S" (either case) replaced by the encoded query, into 256 bytes, the
// template's blanks, quotes, controls and bytes past ASCII "%xx"; false when it would not fit.
bool FBuildSearchUrl(const char* szTemplate, const char* szQuery, char* szUrl);
// A URL the editor may hand to the shell: it begins with "http://" or "https://" (any case).
bool FWebUrl(const char* szUrl);
// The same, saying why when it is not one.
bool FCheckWebUrl(const char* szUrl);
// Opens the URL with the shell's "open" verb; refuses (with a message) anything but a web URL.
bool FOpenSearchUrl(const char* szUrl);

// Test seam: receives every URL that would be opened (null: the shell).
typedef void (*PfnOpenUrl)(const char* szUrl);
void SetOpenUrlForTest(PfnOpenUrl pfn);
