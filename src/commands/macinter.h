// macinter.h: the macro interpreter, as the document layer asks about it.
#pragma once

struct Doc;

// The document is a macro file and a running macro frame belongs to it.
bool FMacroRunningOnDoc(Doc* pdoc);
