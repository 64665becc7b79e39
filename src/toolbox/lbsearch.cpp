// lbsearch.cpp: the find-in-list pattern.
#include "toolbox/lbsearch.h"

char ListSearchPattern[cbListSearchPattern];
