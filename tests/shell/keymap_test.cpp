// Key maps as the toolbox sees them: with no key map loaded, edit controls keep every key, even
// when the command layer left its table entries at 0.
#include <gtest/gtest.h>
#include "shell/keymap.h"
#include "toolbox/toolbox.h"

namespace {

TEST(KeyMaps, UnboundKeysPassThroughEditControls)
{
    int32_t rgcmdNone[cToolboxCommands] = {};
    SetToolboxCommands(rgcmdNone);
    InitKeyMaps();
    for (KeyCode kc : {0x41u, 0x40043u, 0x4005Au, 0x20070u})
        EXPECT_EQ(KeyForEditControl(kc), kc);
    SetKeyMapLookup(nullptr);
}

} // namespace
