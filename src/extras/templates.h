// templates.h: code snippets, as the document layer calls them.
#pragma once

struct SnippetBinding;

void SnippetBindingFree(SnippetBinding* pbinding);   // frees its strings
