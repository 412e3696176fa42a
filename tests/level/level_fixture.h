// A private data folder for level tests: optionally a copy of the data builder's levels, plus
// whatever files a test adds. The resolver points at it while it lives; the level list, its flags
// and the switches tests set around it are as they were once it goes.
#pragma once
#include "frontend/name_codes.h"
#include "level/level_list.h"
#include "platform/files.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "support/builder_data.h"
#include "support/saved_globals.h"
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
        saved.KeepDataRoot();
        saved.Keep(LogFileName);
        saved.Keep(LevelInfoTable);
        saved.Keep(LevelSecrets);
        saved.Keep(CurrentGame);
        saved.Keep(ConsumerMode);
        saved.Keep(CheatFlags);
        saved.Keep(NoUserLevels);
        saved.Keep(QuitRequested);
        // User levels found in this folder go with it.
        saved.Then([] { FreeUserLevels(); });
        root = folder.path;
        if (copyBuilderLevels)
        {
            std::filesystem::path levels = BuilderDataRoot() / "levels";
            EXPECT_TRUE(std::filesystem::is_directory(levels))
                << "ZORVIC_TEST_DATA must hold the data builder's output";
            std::error_code ec;
            std::filesystem::copy(levels, root / "levels", std::filesystem::copy_options::recursive,
                                  ec);
            // A level a player made, with only its information file, after the built-in ones.
            AddLevel("Workbench", "; a level made by a player\n"
                                  "NAME 'Workbench Loop'\n"
                                  "STARTPOS 0 -40 0\n"
                                  "FARCLIP 9000\n"
                                  "FOGSTART 7000\n");
        }
        // The log would only add noise to the folder.
        LogFileName = nullptr;
        PlatformSetDataRoot(root.c_str());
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

    SavedGlobals saved;
    TempFolder folder;
    std::filesystem::path root;
};
