// lookup.h: what the symbol model needs of the lookup engine: the symbol-type weights.
#pragma once

int WeightOfType(int tt);   // a lower weight ranks first; above 62: 10000

// The option for C# built-in type aliases (System.Int32 for "int" ...): on unless switched off.
extern bool CsTypeMappingOption;
