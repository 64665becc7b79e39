// lookup.cpp: the symbol-type weights that rank lookup results and choices.
#include "symbols/lookup.h"
#include "symbols/ttm.h"

namespace {

const int rgWeight[cTt] = {
    130, 100, 40, 50, 70, 110, 90, 60, 10000, 150, 10, 120, 80, 160, 1000, 510, 140, 310, 20, 1500, 2000,
    450, 110, 2500, 2010, 290, 300, 310, 15, 390, 2510, 2200, 105, 3000, 2700, 2700, 155, 1990, 420, 25,
    9999, 104, 3000, 4000, 320, 330, 340, 2800, 2810, 2820, 2830, 2840, 110, 112, 113, 114, 104, 151, 132,
    112, 11000, 11000, 150,
};

}  // namespace

int WeightOfType(int tt) { return tt >= 0 && tt < cTt ? rgWeight[tt] : 10000; }

bool CsTypeMappingOption = true;
