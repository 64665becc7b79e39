// Perl: golden files over the pre-scan's marks, the scanner's constructs line by line, comments
// and failures.
#include <gtest/gtest.h>
#include "golden.h"
#include "hangguard.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "toolbox/erc.h"
#include <string>
#include <vector>

namespace {

constexpr int ilangPerl = 9;

class LangPerlTest : public HeapStateTest {};

TEST_F(LangPerlTest, SubsAndDeclarationsGiveTheGoldenList) { CheckGolden("lang/case.pl", ilangPerl, true); }

}  // namespace
