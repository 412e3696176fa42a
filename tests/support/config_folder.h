// A temporary settings folder for one test: ZORVIC_CONFIG_DIR names it while the test runs.
#pragma once
#include "support/temp_folder.h"

#include <cstdlib>

struct ConfigFolder : TempFolder
{
    ConfigFolder()
    {
        setenv("ZORVIC_CONFIG_DIR", path.c_str(), 1);
    }

    ~ConfigFolder()
    {
        unsetenv("ZORVIC_CONFIG_DIR");
    }

    bool Exists(const std::string& relative) const
    {
        return std::filesystem::exists(path / relative);
    }
};
