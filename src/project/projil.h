// projil.h: the inline helpers of the open-project table (included by project.h).
#pragma once

// The record of an allocated slot (open or still opening); null for -1, an empty slot or an
// index outside the table.
inline ProjRec* PprojOf(int32_t iproj)
{
    return iproj >= 0 && iproj < cProjSlots ? OpenProjects[iproj] : nullptr;
}
// The record of an open project (its open finished); null otherwise.
inline ProjRec* PprojIfOpen(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    return pproj && !(pproj->flags & fprojNotOpen) ? pproj : nullptr;
}
inline bool FProjOpen(int32_t iproj) { return PprojIfOpen(iproj) != nullptr; }
// The file index words of a record (cFiles of them); null before the block exists.
inline uint32_t* RgwFileIndex(const ProjRec* pproj)
{
    return pproj->hFileIndex ? (uint32_t*)pproj->hFileIndex->pv : nullptr;
}
