// format.cpp: the line formatter's passes and the line algorithm.
#include "display/format.h"
#include "doc/doc.h"

int ShadowOffsetOfSize(int qp)
{
    if (qp <= 27)
        return 0;
    int dx = qp / 80;
    return dx < 1 ? 1 : dx;
}

const char* FormatLineNumberFormat(Doc* pdoc)
{
    return pdoc != nullptr && pdoc->cln > 100000 ? "%7u: " : "%5u: ";
}
