// Settings store and the current game record.
#pragma once
#include <cstdint>

// Every setting kept between runs, in stored order; each field is named as its stored value.
struct RegistrySettingsRecord
{
    int32_t EnvFlag;
    int32_t MirrorFlag;
    int32_t AutoBrake;
    int32_t ShadowFlag;
    int32_t LightFlag;
    int32_t InstanceFlag;
    int32_t SkidFlag;
    int32_t PickupFlag;
    int32_t CarType;
    int32_t NCars;
    int32_t NLaps;
    int32_t SfxVol;
    int32_t MusicVol;
    int32_t ScreenWidth;
    int32_t ScreenHeight;
    int32_t ScreenBpp;
    int32_t DrawDevice;
    int32_t Brightness;
    int32_t Contrast;
    int32_t DrawDist;
    int32_t Texture24;
    int32_t Vsync;
    int32_t ShowFPS;
    int32_t SfxChannels;
    int32_t MusicOn;
    uint32_t KeyLeft;
    uint32_t KeyRight;
    uint32_t KeyFwd;
    uint32_t KeyBack;
    uint32_t KeyFire;
    uint32_t KeyReset;
    uint32_t KeyReposition;
    uint32_t KeyHonka;
    uint32_t KeyHandbrake;
    uint32_t KeySelWeapon;
    uint32_t KeySelCamera;
    uint32_t KeyFullBrake;
    uint32_t KeyPause;
    int32_t Joystick;
    int32_t SteeringDeadzone;
    int32_t SteeringRange;
    int32_t ParticleLevel;
    int32_t PlayMode;
    char PlayerName[16];
    char LevelDir[64];
    char HostComputer[33];
};

extern RegistrySettingsRecord RegistrySettings;

enum GameType
{
    GAME_TYPE_NONE = 0,
    GAME_TYPE_TIME_TRIAL,
    GAME_TYPE_SINGLE_RACE,
    GAME_TYPE_CLOCKWORK,
    GAME_TYPE_MULTIPLAYER,
    GAME_TYPE_REPLAY,
    GAME_TYPE_BATTLE_TAG,
    GAME_TYPE_CHAMPIONSHIP,
    GAME_TYPE_PRACTICE,
    GAME_TYPE_STUNT_ARENA,
    GAME_TYPE_FRONT_END,
    GAME_TYPE_DEMO,
    GAME_TYPE_CALIBRATION,
};

// The game in progress, read by every subsystem.
struct CurrentGameRecord
{
    int32_t GameType;
    int32_t NetRole;
    int32_t LevelIndex;
    int32_t LevelCount;
    int32_t Laps;
    int32_t RandomCars;
    int32_t RandomTracks;
    int32_t Reversed;
    int32_t Mirrored;
    int32_t AutoBrake;
    int32_t CarType;
    int32_t Paused;
    int32_t Pickups;
    int32_t LoadState;
    int32_t WorldMeshOn;
    int32_t LocalGhost;
    int32_t RearViewOn;
    int32_t PipOn;
    int32_t PlayMode;
};

extern CurrentGameRecord CurrentGame;

void LoadSettings();
void SaveSettings();
void ResetCurrentGame();
