// A private data folder for level tests: optionally a copy of the data builder's levels, plus
// whatever files a test adds. The resolver points at it while it lives.
#pragma once
#include "platform/files.h"
#include "shell/log.h"
#include "support/builder_data.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class LevelDataFolder
{
public:
    explicit LevelDataFolder(bool copyBuilderLevels)
    {
        root = folder.path;
        if (copyBuilderLevels)
        {
            std::filesystem::path levels = BuilderDataRoot() / "levels";
            EXPECT_TRUE(std::filesystem::is_directory(levels))
                << "ZORVIC_TEST_DATA must hold the data builder's output";
            std::error_code ec;
            std::filesystem::copy(levels, root / "levels", std::filesystem::copy_options::recursive,
                                  ec);
        }
        // The log would only add noise to the folder.
        LogFileName = nullptr;
        PlatformSetDataRoot(root.c_str());
    }

    ~LevelDataFolder()
    {
        PlatformSetDataRoot(".");
    }

    void Write(const std::string& relative, const std::string& bytes) const
    {
        folder.Write(relative, bytes);
        PlatformClearPathCache();
    }

    void MakeFolder(const std::string& relative) const
    {
        std::filesystem::create_directories(root / relative);
        PlatformClearPathCache();
    }

    // A user level folder with an information file.
    void AddLevel(const std::string& name, const std::string& infText) const
    {
        Write("levels/" + name + "/" + name + ".inf", infText);
    }

    TempFolder folder;
    std::filesystem::path root;
};
