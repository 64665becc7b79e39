// namedopens.h: records the paths the toolbox's one open of a named file is given while alive,
// to show that a reader or writer goes through it.
#pragma once
#include "toolbox/fileprim.h"
#include "toolbox/filesafe.h"
#include "toolbox/strings.h"
#include <string>
#include <vector>

class NamedOpens {
public:
    NamedOpens() { Seen().clear(); SetNamedOpenHookForTest(Record); }
    ~NamedOpens() { SetNamedOpenHookForTest(nullptr); }
    NamedOpens(const NamedOpens&) = delete;
    NamedOpens& operator=(const NamedOpens&) = delete;
    // How often szPath was opened, for writing (fWrite) or for reading.
    int C(const std::string& path, bool fWrite) const
    {
        int c = 0;
        for (const auto& e : Seen())
            if (FEqualSzNoCase(e.path.c_str(), path.c_str()) && ((e.access & GENERIC_WRITE) != 0) == fWrite)
                ++c;
        return c;
    }

    // Writes of szPath: opens of the path itself, or of a safe write's temporary file beside it.
    int CWrites(const std::string& path) const
    {
        std::string dir = path.substr(0, path.find_last_of('\\') + 1);
        int c = C(path, true);
        for (const auto& e : Seen())
            if ((e.access & GENERIC_WRITE) && FSafeWriteTempName(e.path.c_str()) && e.path.size() > dir.size() &&
                FEqualSzNoCase(e.path.substr(0, dir.size()).c_str(), dir.c_str()) &&
                e.path.find('\\', dir.size()) == std::string::npos)
                ++c;
        return c;
    }

private:
    struct Entry {
        std::string path;
        DWORD access;
    };
    static std::vector<Entry>& Seen()
    {
        static std::vector<Entry> v;
        return v;
    }
    static void Record(const char* szPath, DWORD access) { Seen().push_back({szPath ? szPath : "", access}); }
};
