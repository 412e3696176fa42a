// Test entry: the environment every test and every game process it starts runs with.
#include "support/state_check.h"
#include "tools/databuild/data_builder.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace
{
// The data folder is rebuilt when the builder is newer than the stamp it writes last: after a
// change to the builder, a run of this binary on its own (not through ctest, which builds the
// data first) would otherwise test stale data without a word. 0 when the data cannot be built.
int RebuildStaleTestData(const char* root)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_time_type builder = fs::last_write_time(ZORVIC_DATA_BUILDER_PATH, ec);
    if (ec)
    {
        fprintf(stderr, "the data builder %s is missing: the test data may be stale\n",
                ZORVIC_DATA_BUILDER_PATH);
        return 1;
    }
    const fs::file_time_type stamp = fs::last_write_time(fs::path(root) / DATA_BUILD_STAMP, ec);
    if (!ec && stamp >= builder)
    {
        return 1;
    }
    fprintf(stderr, "the test data in %s is older than the data builder: rebuilding it\n", root);
    char* argv[] = {const_cast<char*>(ZORVIC_DATA_BUILDER_PATH), const_cast<char*>(root), nullptr};
    pid_t child;
    int status = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        fprintf(stderr, "the data builder failed on %s\n", root);
        return 0;
    }
    return 1;
}

bool ListingOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (strncmp(argv[i], "--gtest_list_tests", 18) == 0)
        {
            return true;
        }
    }
    return false;
}
} // namespace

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
    // Listing the tests reads no data, and ctest lists them while it builds the data.
    if (!ListingOnly(argc, argv) && !RebuildStaleTestData(getenv("ZORVIC_TEST_DATA")))
    {
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Ahead of the printer, so what it finds is reported as the test's own failure.
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new GlobalStateCheck);
    listeners.Append(printer);
    return RUN_ALL_TESTS();
}
