// snipfield.cpp: finding snippet variable fields in a line.
#include "extras/snipfield.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/sln.h"

namespace {

bool FFieldChar(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

}  // namespace

bool SnippetFieldAt(Doc* pdoc, int32_t ln, int ich, Car* pcar)
{
    if (!pdoc || ln < 0 || ln >= pdoc->cln)
        return false;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    for (int i = ich < 0 ? 0 : ich; i < sln.cch; ++i) {
        if (sln.rgch[i] != '$')
            continue;
        int j = i + 1;
        while (j < sln.cch && FFieldChar(sln.rgch[j]))
            ++j;
        if (j > i + 1 && j < sln.cch && sln.rgch[j] == '$') {
            *pcar = Car{ln, ln, i, j + 1, 1};
            return true;
        }
    }
    return false;
}
