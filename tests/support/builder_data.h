// Where the data builder's output for the tests lies.
#pragma once
#include <cstdlib>
#include <filesystem>

inline std::filesystem::path BuilderDataRoot()
{
    const char* root = getenv("ZORVIC_TEST_DATA");
    return root ? std::filesystem::path(root) : std::filesystem::path();
}
