// swmatch.h: the partner line of a conditional or region directive, as source windows match them.
#pragma once
#include <cstdint>

struct Doc;

// The line of the matching "#endif" (forward, +1) or "#if" (backward, -1) of the conditional
// directive at *pln; false when there is none.
bool FindConditionalMatch(Doc* pdoc, int32_t* pln, int dir);
// The same for "#region" and "#endregion".
bool FindRegionMatch(Doc* pdoc, int32_t* pln, int dir);
// The same for "#pragma region" and "#pragma endregion".
bool FindPragmaRegionMatch(Doc* pdoc, int32_t* pln, int dir);
