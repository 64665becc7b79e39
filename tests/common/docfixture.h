// docfixture.h: documents made from line texts, for the document and symbol tests. Needs the test
// program's set-up (the swap file) done before the first document is made.
#pragma once
#include <gtest/gtest.h>
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include <memory>
#include <string>
#include <vector>

struct DocDeleter {
    void operator()(Doc* pdoc) const { DocFree(pdoc, false); }
};
using DocPtr = std::unique_ptr<Doc, DocDeleter>;

// A new unnamed document whose lines are the given texts, joined by CR LF, with a final line
// end when fFinalEol (no lines gives the one empty line of a new document). Null, with a test
// failure, when the document could not be made or does not come out with those lines.
inline DocPtr PdocFromLines(const std::vector<std::string>& lines, bool fFinalEol = false)
{
    DocPtr pdoc(PdocNew(nullptr));
    if (!pdoc) {
        ADD_FAILURE() << "PdocNew failed";
        return nullptr;
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); i++)
        text += (i ? "\r\n" : "") + lines[i];
    if (fFinalEol && !lines.empty())
        text += "\r\n";
    if (!DocSetText(pdoc.get(), text.c_str())) {
        ADD_FAILURE() << "DocSetText failed";
        return nullptr;
    }
    int32_t clnWant = lines.empty() ? 1 : static_cast<int32_t>(lines.size());
    if (pdoc->cln != clnWant) {
        ADD_FAILURE() << "DocSetText made " << pdoc->cln << " lines of " << clnWant;
        return nullptr;
    }
    return pdoc;
}

inline std::string LineOf(Doc* pdoc, int32_t ln)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    return std::string(sln.rgch, sln.cch);
}

// The lines, each followed by "|".
inline std::string TextOf(Doc* pdoc)
{
    std::string s;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        s += LineOf(pdoc, ln) + "|";
    return s;
}
