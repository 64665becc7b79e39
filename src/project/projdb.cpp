// projdb.cpp: the symbol records of open projects, as the symbol layer reads them.
#include "project/projdb.h"
#include "project/project.h"

namespace {

bool FReadSymRec(void* ctx, int32_t rn, SymRec* prec)
{
    Hfdb hfdb = (Hfdb)ctx;
    return hfdb && GetRec(hfdb, rn, prec) != 0;
}

}  // namespace

bool FSymRecSourceOfProj(int32_t iproj, SymRecSource* psrc)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    psrc->ctx = pproj ? pproj->hfdbSym : nullptr;
    psrc->pfnRead = psrc->ctx ? FReadSymRec : nullptr;
    return psrc->ctx != nullptr;
}

int32_t ProjIdOf(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj ? pproj->rnList : -1;
}

int32_t RnFirstSymbolOfFile(int32_t iproj, int32_t rnFile)
{
    FileRec rec;
    return FProjOpen(iproj) && FReadFileRec(iproj, rnFile, &rec) && rec.rnFirstSym >= 0 ? rec.rnFirstSym : rnChainEnd;
}
