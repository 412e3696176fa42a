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

// Progress bits of one built-in race track.
enum ProgressFlag
{
    PROGRESS_CHALLENGE_NORMAL = 0x1,
    PROGRESS_CHALLENGE_REVERSED = 0x2,
    PROGRESS_CHALLENGE_MIRRORED = 0x4,
    PROGRESS_STAR_FOUND = 0x8,
    PROGRESS_RACE_WON = 0x10,
    PROGRESS_CUP_WON = 0x20,
};

constexpr int PROGRESS_TRACK_COUNT = 14;
constexpr int STAR_LIST_LENGTH = 64;
constexpr int STUNT_ARENA_LEVEL = 16;

// Kept beside the settings as "LevelSecrets": the checksum of the progress words, then one word
// of ProgressFlag bits per built-in race track. Taken from the store only when the checksum holds.
struct LevelSecretsRecord
{
    uint32_t Checksum;
    uint32_t LevelProgress[PROGRESS_TRACK_COUNT];
};

// Kept as "StarList": the checksum of the rest, the stunt-arena stars collected, their total, and
// the numbers of the collected stars in collection order.
struct StarListRecord
{
    uint32_t Checksum;
    int32_t StarsCollected;
    int32_t StarTotal;
    int8_t Stars[STAR_LIST_LENGTH];
};

// Stored sizes of the two records, checksum word included.
constexpr int LEVEL_SECRETS_SIZE = 60;
constexpr int STAR_LIST_SIZE = 76;
static_assert(sizeof(LevelSecretsRecord) == LEVEL_SECRETS_SIZE);
static_assert(sizeof(StarListRecord) == STAR_LIST_SIZE);

extern LevelSecretsRecord LevelSecrets;
extern StarListRecord StarList;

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
    GAME_TYPE_FRONTEND,
    // 11 is not used.
    GAME_TYPE_DEMO = 12,
    GAME_TYPE_CALIBRATION = 15,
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
    int32_t PlayMode; // PlayModeType
};

enum PlayModeType : int32_t
{
    PLAY_MODE_SIMULATION = 0,
    PLAY_MODE_ARCADE = 1,
    PLAY_MODE_CONSOLE = 2,
    PLAY_MODE_JUNIOR_RC = 3,
};

extern CurrentGameRecord CurrentGame;

// Defaults, then every stored value that passes its checks, handed on to the front end, the
// current game and the key bindings. Called twice at start-up.
void LoadSettings();
// Takes the working values back and stores them all; nothing is saved when the store is gone.
void SaveSettings();
// The start-of-run state of CurrentGame; the network role and the random choices are kept.
void ResetCurrentGame();
