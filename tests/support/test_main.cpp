// Test entry: the environment every test and every game process it starts runs with.
#include "support/state_check.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Set unless the caller chose otherwise.
    setenv("ZORVIC_NO_DIALOGS", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
#if defined(__SANITIZE_ADDRESS__)
    // llvmpipe compiles shaders with LLVM, whose unwind-table registration deadlocks with the
    // sanitizer's slow unwinder (which the leak suppressions need); Mesa's other software
    // driver compiles nothing. The game processes the tests start inherit the choice.
    setenv("GALLIUM_DRIVER", "softpipe", 0);
#endif
    setenv("ZORVIC_TEST_DATA", ZORVIC_TEST_DATA_DIR, 0);
    setenv("ZORVIC_GAME_BINARY", ZORVIC_GAME_BINARY_PATH, 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Ahead of the printer, so what it finds is reported as the test's own failure.
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new GlobalStateCheck);
    listeners.Append(printer);
    return RUN_ALL_TESTS();
}
