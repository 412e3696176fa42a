/*
 * Holds the table of build steps and the two helpers that create folders and write files below a
 * root. A step takes the root and returns 1 on success, and the first entry makes the fixed
 * folders before the others write their files.
 */
#include "tools/databuild/data_builder.h"

#include "platform/files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace
{
// The folders the game runs in.
int BuildFolderLayout(const std::string& root)
{
    static const char* const Folders[] = {"levels", "cars", "models", "gfx", "wavs", "times"};
    for (const char* folder : Folders)
    {
        if (!MakeDataFolder(root, folder))
        {
            return 0;
        }
    }
    return 1;
}
} // namespace

const DataBuildStep DataBuildSteps[] = {
    {"folders", BuildFolderLayout},
    {"sounds", BuildSoundFiles},
    {"level information", BuildLevelInfoFiles},
    {"texture bitmaps", BuildTextureBitmaps},
    {"font, sprite and effect pages", BuildEffectPages},
    {"loading pictures", BuildLoadingPictures},
    {"hulls", BuildHullFiles},
    {"models", BuildModelFiles},
    {"message drum text", BuildDrumTextFile},
    {"level collision", BuildLevelCollisionFiles},
    {"force fields", BuildForceFieldFiles},
    {"world meshes, mirror planes and visibility boxes", BuildWorldFiles},
    {"triggers", BuildTriggerFiles},
    {"instances", BuildInstanceFiles},
    {"level lights", BuildLightFiles},
    {"track zones and racing lines", BuildRacingLineFiles},
    {"race-position nodes", BuildPositionNodeFiles},
    {"camera nodes", BuildCameraNodeFiles},
    {"cars", BuildCarFiles},
};
// The header declares the array without a size, so the count has to be worked out here, where the
// initialiser fixes it.
const int DataBuildStepCount = sizeof(DataBuildSteps) / sizeof(DataBuildSteps[0]);

int MakeDataFolder(const std::string& root, const std::string& relative)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(root) / relative, ec);
    // The error code decides, because create_directories also returns false when the folder
    // already exists.
    return ec ? 0 : 1;
}

int WriteDataFile(const std::string& root, const std::string& relative, const void* data,
                  size_t size)
{
    std::filesystem::path path = std::filesystem::path(root) / relative;
    std::error_code ec;
    // The error code is not looked at: the result is that of the write alone. The relative path
    // must not be absolute, since joining would then discard the root.
    std::filesystem::create_directories(path.parent_path(), ec);
    return PlatformWriteRealFileAtomic(path.string().c_str(), data, size);
}
