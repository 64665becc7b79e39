// templates.cpp: snippet bindings of documents.
#include "extras/templates.h"
#include "doc/doc.h"
#include "doc/docfetch.h"

void SnippetBindingFree(SnippetBinding* pbinding)
{
    FreePv(pbinding->szName);
    FreePv(pbinding->szText);
    pbinding->szName = nullptr;
    pbinding->szText = nullptr;
    pbinding->id = 0;
}

#include "toolbox/erc.h"

namespace {
uint32_t cSnippetPanelChanges;
}

bool FSnippetTakeDoc(Doc* pdoc)
{
    if (!pdoc->snippet.id) {
        ErcRaise("templates", __LINE__, "%s", "The snippet of this document no longer exists.");
        return false;
    }
    char* szText = DocCopyToBuffer(pdoc);
    if (!szText)
        return false;
    FreePv(pdoc->snippet.szText);
    pdoc->snippet.szText = szText;
    return true;
}

void SnippetPanelChanged() { ++cSnippetPanelChanges; }
uint32_t SnippetPanelChangeCount() { return cSnippetPanelChanges; }

// No snippet file is read yet, so there is nothing to put in force.
void ReloadSnippets(int32_t /*iproj*/) {}
