// test_main.cpp: the start of every test program: the toolbox as the editor starts it, with
// alerts suppressed (a test never blocks on a message box) and the log off until a test opens it.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"

int main(int argc, char** argv)
{
    SuppressAlerts();
    FHeapInit();
    EnableLogFile(false);
    FErcInit("Corlith 4.0");
    int code;
    if (FRunChildFromArgs(argc, argv, &code))
        return code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
