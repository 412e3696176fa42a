// Data folders for texture tests: the data builder's output read in place, or a private folder
// that a test fills with builder files and hand-made ones. The resolver points at the folder
// while the fixture lives; the log stays off so nothing is written into the data. Both are as
// they were once it goes.
#pragma once
#include "platform/files.h"
#include "render/bitmap_file.h"
#include "render/texture_pages.h"
#include "shell/log.h"
#include "support/builder_data.h"
#include "support/saved_globals.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class TextureDataFolder
{
public:
    // With no private folder the builder's output is the data root.
    explicit TextureDataFolder(bool privateFolder)
    {
        root = privateFolder ? folder.path : BuilderDataRoot();
        EXPECT_TRUE(std::filesystem::is_directory(BuilderDataRoot() / "gfx"))
            << "ZORVIC_TEST_DATA must hold the data builder's output";
        saved.Keep(LogFileName);
        saved.KeepDataRoot();
        LogFileName = nullptr;
        PlatformSetDataRoot(root.c_str());
        PlatformClearPathCache();
    }

    // Copies a builder file (relative path with slashes) to the same place in this folder.
    void CopyFromBuilder(const std::string& relative) const
    {
        std::filesystem::path to = root / relative;
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(BuilderDataRoot() / relative, to,
                                   std::filesystem::copy_options::overwrite_existing);
        PlatformClearPathCache();
    }

    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const
    {
        folder.Write(relative, std::string(bytes.begin(), bytes.end()));
        PlatformClearPathCache();
    }

    SavedGlobals saved;
    TempFolder folder;
    std::filesystem::path root;
};

// Puts the page table and the format choice back as they were: a test that allocates pages,
// picks a format or budgets texture memory leaves none of it to the next.
inline void KeepTexturePages(SavedGlobals* saved)
{
    saved->Keep(TextureFormats);
    saved->Keep(TextureFormatFound);
    saved->Keep(TextureReduction);
    saved->Keep(MeasuredTextureTexels);
    TexturePage* pages = TexturePages;
    saved->Then(
        [pages]
        {
            if (TexturePages != pages)
            {
                FreeTexturePages();
            }
        });
}

// A picture whose every pixel differs from its neighbours, with no black.
inline BitmapImage NumberedImage(int width, int height)
{
    BitmapImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            image.pixels.push_back(0x010000u * (y + 1) + 0x000100u * (x + 1) + 0x40);
        }
    }
    return image;
}
