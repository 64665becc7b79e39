// Python: golden files, the line structure the parser follows, failures and damaged files.
#include <gtest/gtest.h>
#include "golden.h"
#include "hangguard.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "toolbox/erc.h"
#include <string>
#include <vector>

namespace {

constexpr int ilangPython = 22;

class LangPythonTest : public HeapStateTest {};

TEST_F(LangPythonTest, DefinitionsBlocksImportsAndTargetsGiveTheGoldenList) { CheckGolden("lang/case.py", ilangPython); }

}  // namespace
