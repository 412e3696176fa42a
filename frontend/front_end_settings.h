// The front end's working settings: the menu pages edit them, race set-up reads them, and the
// settings store fills and takes back the fields it keeps.
#pragma once
#include <cstdint>

constexpr int FRONT_END_NAME_LENGTH = 17;

struct FrontEndSettingsRecord
{
    int32_t RaceChosen;
    int32_t TrackChosen;
    int32_t Cup;
    // Level index of the chosen track.
    int32_t Track;
    // The local player whose name or car is being chosen.
    int32_t CurrentPlayer;
    int32_t Laps;
    int32_t Cars;
    int32_t LocalPlayers;
    int32_t SfxVolume;
    int32_t MusicVolume;
    int32_t SfxTestSample;
    int32_t Reversed;
    int32_t Mirrored;
    int32_t Pickups;
    int32_t ParticleLevel;
    int32_t Smoke;
    // Arms the idle timeout to the attract demo.
    int32_t IdleDemo;
    int32_t RearView;
    int32_t PlayMode;
    int32_t NameEntryPosition;
    int32_t NameEntryCursor;
    char PlayerName[FRONT_END_NAME_LENGTH];
    // Car type of the local player.
    int32_t Car;
    int32_t Language;
    int32_t RandomCars;
    int32_t RandomTracks;
    int32_t TextureFilter;
    int32_t MipmapLevel;
    // Ghost source: 1 the recorded lap, 0 the downloaded one.
    int32_t LocalGhost;
    int32_t Reflections;
    int32_t Shininess;
    int32_t Shadows;
    int32_t SkidMarks;
    int32_t Lights;
    int32_t InstanceModels;
    int32_t Antialias;
    int32_t Connection;
};

extern FrontEndSettingsRecord FrontEndSettings;

// The start-up defaults; the stored settings are copied over them afterwards.
void SetDefaultFrontEndSettings();
