// The data builder: writes every file the game reads into a data folder.
#pragma once
#include <string>

struct DataBuildStep
{
    const char* name;
    // Writes one family of files below root; 1 on success.
    int (*build)(const std::string& root);
};

extern const DataBuildStep DataBuildSteps[];
extern const int DataBuildStepCount;

// Written into the data folder after every step has succeeded.
constexpr const char* DATA_BUILD_STAMP = "databuild.stamp";

// The steps, each in its own file.
int BuildSoundFiles(const std::string& root);

// The short MP3 tune the sound step writes, at 44.1 kHz, and the same tune at 22.05 kHz, so the
// music tests can tell that each file plays at its own rate.
constexpr const char* BUILT_MUSIC_FILE = "wavs\\music.mp3";
constexpr const char* BUILT_MUSIC_FILE_22K = "wavs\\music22k.mp3";
int BuildLevelInfoFiles(const std::string& root);
int BuildTextureBitmaps(const std::string& root);
int BuildEffectPages(const std::string& root);
int BuildLoadingPictures(const std::string& root);
int BuildHullFiles(const std::string& root);
int BuildModelFiles(const std::string& root);
int BuildDrumTextFile(const std::string& root);
int BuildLevelCollisionFiles(const std::string& root);
int BuildForceFieldFiles(const std::string& root);
int BuildWorldFiles(const std::string& root);
int BuildTriggerFiles(const std::string& root);
int BuildInstanceFiles(const std::string& root);
int BuildLightFiles(const std::string& root);
int BuildRacingLineFiles(const std::string& root);
int BuildPositionNodeFiles(const std::string& root);
int BuildCameraNodeFiles(const std::string& root);
int BuildCarFiles(const std::string& root);

// Helpers shared by the steps.
int MakeDataFolder(const std::string& root, const std::string& relative);
int WriteDataFile(const std::string& root, const std::string& relative, const void* data,
                  size_t size);
