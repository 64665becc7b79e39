// websrch.cpp: the web search engine list and the query URL it builds.
#include "search/websrch.h"
#include "toolbox/dlgalert.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Engine {
    std::string name;
    std::string url;
};
std::vector<Engine> engines;
std::string favorite = "Google";
PfnOpenUrl pfnOpenUrl = nullptr;
bool fInited = false;
void EnsureInit();

const char* SkipUnderscores(const char* sz)
{
    while (*sz == '_')
        ++sz;
    return sz;
}

bool FLessName(const Engine& a, const Engine& b)
{
    return _stricmp(SkipUnderscores(a.name.c_str()), SkipUnderscores(b.name.c_str())) < 0;
}

void SortEngines() { std::stable_sort(engines.begin(), engines.end(), FLessName); }

// The list is made on first use when start-up did not make it.
void EnsureInit()
{
    if (!fInited)
        WebSearchEngines::SetDefaults();
}

}  // namespace

namespace WebSearchEngines {

void Init() { SetDefaults(); }

void SetDefaults()
{
    static const struct {
        const char* name;
        const char* url;
    } rgDefault[] = {
        {"Google", "http://www.google.com/search?q=%S"},
        {"Bing", "http://www.bing.com/search?q=%S"},
        {"Baidu", "http://www.baidu.com/#wd=%S"},
        {"DuckDuckGo", "https://duckduckgo.com/?q=%S"},
        {"Ask", "http://www.ask.com/web?q=%S"},
        {"StackOverflow", "http://stackoverflow.com/search?q=%S"},
        {"Excite", "http://www.excite.com/search/web?q=%S"},
        {"Wikipedia", "https://en.wikipedia.org/wiki/Special:Search/%S"},
        {"Twitter", "https://twitter.com/search?q=%S"},
    };
    fInited = true;
    engines.clear();
    for (const auto& d : rgDefault)
        engines.push_back({d.name, d.url});
    SortEngines();
    favorite = "Google";
}

bool Add(const char* szName, const char* szUrl)
{
    if (!szName || !szUrl)
        return false;
    EnsureInit();
    Remove(szName);
    engines.push_back({std::string(szName).substr(0, 255), std::string(szUrl).substr(0, 255)});
    SortEngines();
    return true;
}

int Count()
{
    EnsureInit();
    return static_cast<int>(engines.size());
}

bool Get(int i, char* szName, char* szUrl)
{
    if (i < 0 || i >= Count())
        return false;
    if (szName)
        snprintf(szName, 256, "%s", engines[i].name.c_str());
    if (szUrl)
        snprintf(szUrl, 256, "%s", engines[i].url.c_str());
    return true;
}

int Find(const char* szName)
{
    for (int i = 0; szName && i < Count(); ++i)
        if (!_stricmp(SkipUnderscores(engines[i].name.c_str()), SkipUnderscores(szName)))
            return i;
    return -1;
}

void Remove(const char* szName)
{
    int i = Find(szName);
    if (i >= 0)
        engines.erase(engines.begin() + i);
}

void SetFavorite(const char* szName) { favorite = std::string(szName ? szName : "").substr(0, 255); }
void GetFavorite(char* szName) { snprintf(szName, 256, "%s", favorite.c_str()); }

int IFavorite()
{
    int i = Find(favorite.c_str());
    return i >= 0 ? i : (Count() > 0 ? 0 : -1);
}

EngineList CopyList()
{
    EnsureInit();
    EngineList list;
    for (const Engine& e : engines)
        list.emplace_back(e.name, e.url);
    return list;
}

void ReplaceList(const EngineList& list)
{
    fInited = true;
    engines.clear();
    for (const auto& [name, url] : list)
        engines.push_back({name.substr(0, 255), url.substr(0, 255)});
    SortEngines();
}

}  // namespace WebSearchEngines

void UrlEncodeQuery(const char* szQuery, char* szOut, int cchMax)
{
    int cch = 0;
    for (const unsigned char* pb = reinterpret_cast<const unsigned char*>(szQuery); *pb; ++pb) {
        char rgch[4];
        int c = 1;
        if (isalnum(*pb) || *pb == '-' || *pb == '.' || *pb == '~')
            rgch[0] = static_cast<char>(*pb);
        else if (*pb == ' ')
            rgch[0] = '+';
        else
            c = snprintf(rgch, sizeof rgch, "%%%02x", *pb);
        // A UTF-8 character goes whole or not at all: half of one is no text to search for.
        int cbChar = *pb >= 0xF0 ? 4 : *pb >= 0xE0 ? 3 : *pb >= 0xC0 ? 2 : 1;
        for (int i = 1; i < cbChar; ++i)
            if ((pb[i] & 0xC0) != 0x80)
                cbChar = 1;
        if (cch + c * cbChar > cchMax - 1)
            break;
        memcpy(szOut + cch, rgch, static_cast<size_t>(c));
        cch += c;
    }
    szOut[cch] = 0;
}

// Bytes a URL may carry as they are; blanks, quotes, controls and bytes past ASCII are escaped.
static bool FUrlSafeByte(unsigned char b) { return b > 0x20 && b < 0x7F && !strchr("\"<>`", b); }

bool FBuildSearchUrl(const char* szTemplate, const char* szQuery, char* szUrl)
{
    char szEncoded[256];
    UrlEncodeQuery(szQuery, szEncoded, sizeof szEncoded);
    std::string url;
    for (const char* pch = szTemplate; *pch; ++pch) {
        if (pch[0] == '%' && (pch[1] == 'S' || pch[1] == 's')) {
            url += szEncoded;
            ++pch;
        } else if (FUrlSafeByte(static_cast<unsigned char>(*pch))) {
            url += *pch;
        } else {
            // The shell hands the URL to the browser on a command line: a quote or blank in the
            // user's template must not end the argument there.
            char rgch[4];
            snprintf(rgch, sizeof rgch, "%%%02x", static_cast<unsigned char>(*pch));
            url += rgch;
        }
    }
    if (url.size() > 255)
        return false;
    memcpy(szUrl, url.c_str(), url.size() + 1);
    return true;
}

bool FWebUrl(const char* szUrl)
{
    return szUrl && (!_strnicmp(szUrl, "http://", 7) || !_strnicmp(szUrl, "https://", 8));
}

// An engine's template is user text: handed to the shell as it is, a path or program in it
// would run. Only web addresses go out.
bool FCheckWebUrl(const char* szUrl)
{
    if (FWebUrl(szUrl))
        return true;
    AlertWarning("The search engine's URL must begin with http:// or https://.\n\nURL: %s", szUrl ? szUrl : "");
    return false;
}

bool FOpenSearchUrl(const char* szUrl)
{
    if (!FCheckWebUrl(szUrl))
        return false;
    if (pfnOpenUrl) {
        pfnOpenUrl(szUrl);
        return true;
    }
    HINSTANCE h = ShellExecuteUtf8(nullptr, "open", szUrl, nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(h) > 32;
}

void SetOpenUrlForTest(PfnOpenUrl pfn) { pfnOpenUrl = pfn; }
