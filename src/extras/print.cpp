// print.cpp: the page layout, while printing does not exist.
#include "extras/print.h"

int32_t PageOfLine(Doc* /*pdoc*/, int32_t /*ln*/, bool /*fPaginate*/) { return -1; }
