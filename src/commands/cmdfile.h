// cmdfile.h: the file commands as the document layer calls them.
#pragma once
#include <cstdint>

struct Doc;

// Opens a file as a document in the current project (the open document of that path when there
// is one); null when it cannot be opened, after saying so.
Doc* PdocOpenInteractiveInProject(const char* szPath, int32_t reserved1, int32_t reserved2, int32_t codePage);
