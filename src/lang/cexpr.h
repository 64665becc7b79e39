// cexpr.h: the preprocessor conditions of "#if" and "#elif", read without running anything. A
// condition is a C constant expression over the active condition set; whatever cannot be read
// for certain is unknown, and an unknown condition keeps both branches active.
#pragma once
#include <cstdint>

struct Stl;

constexpr int condFalse = 0;
constexpr int condTrue = 1;
constexpr int condUnknown = 2;

// A C constant expression in 64-bit integers: numbers (decimal, octal, hexadecimal, binary,
// character), names by their values in the set, "defined NAME" and "defined(NAME)", and C's
// operators. Undefined names, values that are no number, calls, division by zero and text that
// is no expression give condUnknown.
int EvalCondExpr(const char* szExpr, const Stl* stlDefs);

// The text after a "#" ("if ...", "ifdef NAME", "ifndef NAME", "elif ..."): condTrue, condFalse
// or condUnknown.
int EvalPreprocCondition(const char* szDirective, const Stl* stlDefs);
