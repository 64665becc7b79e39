// templates.cpp: snippet bindings of documents.
#include "extras/templates.h"
#include "doc/doc.h"

void SnippetBindingFree(SnippetBinding* pbinding)
{
    FreePv(pbinding->szName);
    FreePv(pbinding->szText);
    pbinding->szName = nullptr;
    pbinding->szText = nullptr;
    pbinding->id = 0;
}
