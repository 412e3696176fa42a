/*
 * Keeps the game's options and progress between runs in a key of a settings store, driven by
 * tables that give each value its name, place, default and check. Loading fills the records with
 * defaults, overwrites them with the stored values that pass, then hands the result to the front
 * end, the current game and the key bindings. Saving runs the other way: working values are
 * gathered back, encoded and written. Both read the store first and keep a damaged file aside
 * before writing over it. Progress travels as fixed-size binary records that open with a CRC-32 of
 * the bytes after it.
 */
#include "shell/settings.h"

#include "cars/car_info.h"
#include "frontend/front_end_settings.h"
#include "input/input_devices.h"
#include "input/key_bindings.h"
#include "objects/level_objects.h"
#include "platform/settings_store.h"
#include "render/display_device.h"
#include "shell/checksum.h"
#include "shell/log.h"
#include "sound/sound.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace
{
// Loading and saving must use the same key; a changed path makes earlier settings and progress
// invisible to the game.
const char* const SettingsKeyPath = "software\\Dravine\\Zorvic\\1.0";
// HasVersion compares the stored text with this, so changing it makes the next load rewrite the
// file. A different stored version does not cause any other value to be refused.
const char* const VersionText = "v1.00xqd";

// Selects the branch in IsValidDword that judges a stored number.
enum SettingCheck
{
    // Both limits are included, and the comparison is signed.
    CHECK_RANGE,
    // Takes 16, 24 or 32 only; the limits in the table row are not consulted, so 20 is refused
    // although it lies between them.
    CHECK_BITS_PER_PIXEL,
    // IsBindingValid decides, so these rows carry 0 for both limits.
    CHECK_BINDING,
};

// One row serves defaults, loading and saving alike, so a new number needs a record field and a
// row, but no code of its own.
struct DwordSetting
{
    const char* name;
    // Byte offset in RegistrySettingsRecord; the field there must be 32 bits wide, because it is
    // accessed through SettingWord.
    size_t offset;
    int32_t defaultValue;
    int check;
    int32_t minimum;
    int32_t maximum;
    // NCars is written at shut-down but never read back.
    int read;
};

// Makes the stored name from the field name: SETTING_FIELD(NLaps) gives "NLaps" and the offset of
// NLaps. Renaming a record field therefore renames its stored value, and a value saved under the
// old name is no longer found.
#define SETTING_FIELD(field) #field, offsetof(RegistrySettingsRecord, field)

// Every DWORD value in record order, with its default and the values it may take.
const DwordSetting DwordSettings[] = {
    {SETTING_FIELD(EnvFlag), 1, CHECK_RANGE, 0, 1, 1},
    {SETTING_FIELD(MirrorFlag), 1, CHECK_RANGE, 0, 1, 1},
    {SETTING_FIELD(AutoBrake), 0, CHECK_RANGE, 0, 1, 1},
    {SETTING_FIELD(ShadowFlag), 1, CHECK_RANGE, 0, 1, 1},
    {SETTING_FIELD(LightFlag), 1, CHECK_RANGE, 0, 1, 1},
    {SETTING_FIELD(InstanceFlag), 1, CHECK_RANGE, 0, 1, 1},
    {SETTING_FIELD(SkidFlag), 1, CHECK_RANGE, 0, 1, 1},
    {SETTING_FIELD(PickupFlag), 1, CHECK_RANGE, 0, 1, 1},
    {SETTING_FIELD(CarType), 0, CHECK_RANGE, 0, BUILT_IN_CAR_TYPE_COUNT - 1, 1},
    {SETTING_FIELD(NCars), 150, CHECK_RANGE, 2, 300, 0},
    {SETTING_FIELD(NLaps), 3, CHECK_RANGE, 1, 20, 1},
    {SETTING_FIELD(SfxVol), 90, CHECK_RANGE, 0, 127, 1},
    {SETTING_FIELD(MusicVol), 70, CHECK_RANGE, 0, 127, 1},
    {SETTING_FIELD(ScreenWidth), 640, CHECK_RANGE, 64, 16384, 1},
    {SETTING_FIELD(ScreenHeight), 480, CHECK_RANGE, 64, 16384, 1},
    {SETTING_FIELD(ScreenBpp), 32, CHECK_BITS_PER_PIXEL, 16, 32, 1},
    {SETTING_FIELD(DrawDevice), 1, CHECK_RANGE, 0, DRAW_DEVICE_TABLE_SIZE - 1, 1},
    {SETTING_FIELD(Brightness), 256, CHECK_RANGE, 32, 512, 1},
    {SETTING_FIELD(Contrast), 256, CHECK_RANGE, 32, 512, 1},
    {SETTING_FIELD(DrawDist), 4, CHECK_RANGE, 0, 4, 1},
    {SETTING_FIELD(Texture24), 1, CHECK_RANGE, 0, 1, 1},
    {SETTING_FIELD(Vsync), 1, CHECK_RANGE, 0, 1, 1},
    {SETTING_FIELD(ShowFPS), 1, CHECK_RANGE, 0, 1, 1},
    {SETTING_FIELD(SfxChannels), 16, CHECK_RANGE, 1, SOUND_CHANNEL_COUNT, 1},
    {SETTING_FIELD(MusicOn), 1, CHECK_RANGE, 0, 1, 1},
    {SETTING_FIELD(KeyLeft), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(KeyRight), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(KeyFwd), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(KeyBack), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(KeyFire), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(KeyReset), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(KeyReposition), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(KeyHonka), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(KeyHandbrake), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(KeySelWeapon), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(KeySelCamera), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(KeyFullBrake), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(KeyPause), -1, CHECK_BINDING, 0, 0, 1},
    {SETTING_FIELD(Joystick), -1, CHECK_RANGE, -1, MAX_JOYSTICKS - 1, 1},
    {SETTING_FIELD(SteeringDeadzone), 10, CHECK_RANGE, 0, 100, 1},
    {SETTING_FIELD(SteeringRange), 90, CHECK_RANGE, 0, 100, 1},
    {SETTING_FIELD(ParticleLevel), 2, CHECK_RANGE, 0, 2, 1},
    {SETTING_FIELD(PlayMode), 1, CHECK_RANGE, 0, 3, 1},
};

// TakeBackSettings copies the whole binding array in one block starting at KeyLeft. KeyLeft to
// KeyPause are 13 words, so the distance is 12 * 4 = 48 bytes; a field inserted among them or a
// changed action count stops the build here.
static_assert(offsetof(RegistrySettingsRecord, KeyPause) -
                      offsetof(RegistrySettingsRecord, KeyLeft) ==
                  (KEY_ACTION_COUNT - 1) * sizeof(uint32_t),
              "the bindings lie in KeyAction order");

enum StringCheck
{
    // An empty text passes, since there is no character to refuse.
    CHECK_PRINTABLE,
    // Adds the path rules of IsSafeLevelFolder to the printable test; an empty text fails.
    CHECK_LEVEL_FOLDER,
};

struct StringSetting
{
    const char* name;
    size_t offset;
    // Size of the whole array, terminator included: a 16-byte PlayerName takes at most 15
    // characters.
    size_t size;
    const char* defaultText;
    int check;
};

// Expands to three initialisers at once: name, offset and array size. It works only for char array
// fields, since sizeof has to give the room for the text.
#define STRING_FIELD(field)                                                                        \
#field, offsetof(RegistrySettingsRecord, field), sizeof(RegistrySettingsRecord::field)

const StringSetting StringSettings[] = {
    {STRING_FIELD(PlayerName), "Player", CHECK_PRINTABLE},
    {STRING_FIELD(LevelDir), "levels\\STREET1", CHECK_LEVEL_FOLDER},
    {STRING_FIELD(HostComputer), "", CHECK_PRINTABLE},
};

// RegistrySettings fields and the FrontEndSettings fields they are handed to and taken from.
struct FrontEndPair
{
    size_t setting;
    size_t frontEnd;
};

// Both offsets are taken at compile time, so a misspelt field on either side fails to build.
#define FRONT_END_PAIR(setting, frontEnd)                                                          \
    {                                                                                              \
        offsetof(RegistrySettingsRecord, setting), offsetof(FrontEndSettingsRecord, frontEnd)      \
    }

// The same table is walked in both directions, so a pair listed here is handed over at load and
// taken back at save. NCars is never read from the store, so a load hands over its default of 150.
const FrontEndPair FrontEndPairs[] = {
    FRONT_END_PAIR(EnvFlag, Shininess),
    FRONT_END_PAIR(MirrorFlag, Reflections),
    FRONT_END_PAIR(ShadowFlag, Shadows),
    FRONT_END_PAIR(LightFlag, Lights),
    FRONT_END_PAIR(InstanceFlag, InstanceModels),
    FRONT_END_PAIR(SkidFlag, SkidMarks),
    FRONT_END_PAIR(CarType, Car),
    FRONT_END_PAIR(PickupFlag, Pickups),
    FRONT_END_PAIR(NLaps, Laps),
    FRONT_END_PAIR(NCars, Cars),
    FRONT_END_PAIR(SfxVol, SfxVolume),
    FRONT_END_PAIR(MusicVol, MusicVolume),
    FRONT_END_PAIR(ParticleLevel, ParticleLevel),
    FRONT_END_PAIR(PlayMode, PlayMode),
};

// The offset must come from one of the tables. Signed fields are reached through the unsigned type
// of the same width, which the aliasing rules allow, and callers cast back where the sign matters.
uint32_t* SettingWord(RegistrySettingsRecord* record, size_t offset)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(record) + offset);
}

char* SettingText(RegistrySettingsRecord* record, size_t offset)
{
    return reinterpret_cast<char*>(record) + offset;
}

// Counterpart of SettingWord for the one global FrontEndSettings record; the offset must be that
// of a 32-bit field.
int32_t* FrontEndWord(size_t offset)
{
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&FrontEndSettings) + offset);
}

// Walks both tables, so a field without a row is left as it was. The binding rows turn -1 into
// 0xFFFFFFFF, which is why LoadSettings sets the binding defaults after this call and not before.
void SetSettingDefaults(RegistrySettingsRecord* record)
{
    for (const DwordSetting& s : DwordSettings)
    {
        *SettingWord(record, s.offset) = static_cast<uint32_t>(s.defaultValue);
    }
    for (const StringSetting& s : StringSettings)
    {
        char* text = SettingText(record, s.offset);
        // Clearing the whole field first guarantees a terminator, because strncpy below may fill
        // at most size - 1 bytes and does not add one to a text that long.
        memset(text, 0, s.size);
        strncpy(text, s.defaultText, s.size - 1);
    }
}

// Lets the global record start out with the defaults, before LoadSettings has run.
RegistrySettingsRecord DefaultRegistrySettings()
{
    RegistrySettingsRecord record{};
    SetSettingDefaults(&record);
    return record;
}

bool IsValidDword(const DwordSetting& s, uint32_t word)
{
    // The signed view makes a stored 0xFFFFFFFF count as -1: Joystick accepts it because its
    // minimum is -1, while SfxVol with minimum 0 refuses it.
    int32_t value = static_cast<int32_t>(word);
    switch (s.check)
    {
    case CHECK_BINDING:
        return IsBindingValid(word) != 0;
    case CHECK_BITS_PER_PIXEL:
        return value == 16 || value == 24 || value == 32;
    default:
        return value >= s.minimum && value <= s.maximum;
    }
}

// Accepts 0x20 to 0x7E. Bytes from 0x80 up are refused whether char is signed or not: they are
// either negative or above 0x7E.
bool IsPrintable(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] < 0x20 || text[i] > 0x7E)
        {
            return false;
        }
    }
    return true;
}

// The level folder becomes a path below the data folder: relative, and no empty, "." or ".."
// part that could lead elsewhere.
bool IsSafeLevelFolder(const char* text, size_t length)
{
    // Refusing a colon keeps out drive prefixes such as "C:"; the empty text has to be refused
    // here as well, as it names no folder.
    if (length == 0 || !IsPrintable(text, length) || memchr(text, ':', length))
    {
        return false;
    }
    size_t start = 0;
    // Runs one step past the last character so that the end of the text closes the final part like
    // a separator. "levels\STREET1" is checked as "levels" at i = 6 and "STREET1" at i = 14.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && text[i] != '\\' && text[i] != '/')
        {
            continue;
        }
        size_t partLength = i - start;
        const char* part = text + start;
        // The zero-length case covers a leading separator, a doubled one and a trailing one:
        // "levels\" closes "levels" at i = 6 and then an empty part at i = 7.
        if (partLength == 0 || (partLength == 1 && part[0] == '.') ||
            (partLength == 2 && part[0] == '.' && part[1] == '.'))
        {
            return false;
        }
        start = i + 1;
    }
    return true;
}

// Lowest byte first, independent of the machine's byte order: 01 02 00 00 gives 0x0201, or 513.
// The casts come before the shifts so that a top byte of 0x80 or more does not shift into a sign
// bit.
uint32_t ReadWord(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Exact inverse of ReadWord; 150 becomes 96 00 00 00 in hexadecimal.
void WriteWord(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The stored form of each record, with its checksum recomputed over the data after it.
void EncodeLevelSecrets(LevelSecretsRecord* record, uint8_t* bytes)
{
    for (int i = 0; i < PROGRESS_TRACK_COUNT; ++i)
    {
        WriteWord(bytes + 4 + 4 * i, record->LevelProgress[i]);
    }
    // The data must already be in place, since the sum covers the 56 bytes after the first word.
    // The record's own Checksum is refreshed too, so code that changes LevelProgress need not
    // maintain it.
    record->Checksum = ComputeCrc32(bytes + 4, LEVEL_SECRETS_SIZE - 4);
    WriteWord(bytes, record->Checksum);
}

// Layout: checksum at 0, collected count at 4, total at 8, then 64 one-byte star numbers from 12,
// which makes 76 bytes. The checksum is computed last, over everything after itself.
void EncodeStarList(StarListRecord* record, uint8_t* bytes)
{
    WriteWord(bytes + 4, static_cast<uint32_t>(record->StarsCollected));
    WriteWord(bytes + 8, static_cast<uint32_t>(record->StarTotal));
    for (int i = 0; i < STAR_LIST_LENGTH; ++i)
    {
        bytes[12 + i] = static_cast<uint8_t>(record->Stars[i]);
    }
    record->Checksum = ComputeCrc32(bytes + 4, STAR_LIST_SIZE - 4);
    WriteWord(bytes, record->Checksum);
}

void SetDefaultProgress()
{
    // Scratch space, wanted only for the checksums that encoding leaves in the records. The star
    // list is the larger record, so the one buffer serves both, 60 bytes and 76.
    uint8_t bytes[STAR_LIST_SIZE];
    LevelSecrets = LevelSecretsRecord{};
    EncodeLevelSecrets(&LevelSecrets, bytes);
    StarList = StarListRecord{};
    // The total comes from the arena level itself, so a fresh list starts with no star collected
    // out of the number that level holds.
    StarList.StarTotal = CountLevelStars(STUNT_ARENA_LEVEL);
    EncodeStarList(&StarList, bytes);
}

// The stored bytes of a progress record when the value has its type and size and the
// checksum in its first word matches the rest. fault says why a stored record is refused; it
// stays none when the record is not stored at all.
const uint8_t* CheckedRecordBytes(const SettingsKey* key, const char* name, size_t size,
                                  const char** fault)
{
    *fault = nullptr;
    // The returned pointer leads into the value held by the key, so it must be used before that
    // value is replaced.
    const SettingsValue* value = FindSettingsValue(key, name);
    if (!value)
    {
        return nullptr;
    }
    // Has to precede the checksum: the size test is what keeps the reads of the first word and of
    // the size - 4 bytes after it inside the data.
    if (value->type != SETTINGS_TYPE_BINARY || value->data.size() != size)
    {
        *fault = "is not a binary value of its size";
        return nullptr;
    }
    const uint8_t* bytes = value->data.data();
    if (ComputeCrc32(bytes + 4, size - 4) != ReadWord(bytes))
    {
        *fault = "fails its checksum";
        return nullptr;
    }
    return bytes;
}

// Returns the fault text, or null both when the record was taken and when none is stored. In the
// fault and not-stored cases the target record is left untouched, so defaults set earlier stay.
const char* DecodeLevelSecrets(const SettingsKey* key, LevelSecretsRecord* record)
{
    const char* fault = nullptr;
    const uint8_t* bytes = CheckedRecordBytes(key, "LevelSecrets", LEVEL_SECRETS_SIZE, &fault);
    if (!bytes)
    {
        return fault;
    }
    // The six flags together are 0x3F, so a stored 0x41 is taken as 0x01.
    const uint32_t knownBits = PROGRESS_CHALLENGE_NORMAL | PROGRESS_CHALLENGE_REVERSED |
                               PROGRESS_CHALLENGE_MIRRORED | PROGRESS_STAR_FOUND |
                               PROGRESS_RACE_WON | PROGRESS_CUP_WON;
    // A bit no track uses is dropped on its own; the progress beside it is the player's.
    for (int i = 0; i < PROGRESS_TRACK_COUNT; ++i)
    {
        record->LevelProgress[i] = ReadWord(bytes + 4 + 4 * i) & knownBits;
    }
    // Dropping bits can make the stored checksum wrong for the words now held. Encoding again
    // corrects record->Checksum; the bytes themselves are thrown away.
    uint8_t stored[LEVEL_SECRETS_SIZE];
    EncodeLevelSecrets(record, stored);
    return nullptr;
}

// A matching checksum proves only that the record was written whole; its counts must still fit
// the list, because the star code indexes the list with them.
const char* DecodeStarList(const SettingsKey* key, StarListRecord* record)
{
    const char* fault = nullptr;
    const uint8_t* bytes = CheckedRecordBytes(key, "StarList", STAR_LIST_SIZE, &fault);
    if (!bytes)
    {
        return fault;
    }
    // Decoded into a local copy and assigned only after every check, so a refused list cannot
    // leave the target half changed.
    StarListRecord read;
    read.Checksum = ReadWord(bytes);
    read.StarsCollected = static_cast<int32_t>(ReadWord(bytes + 4));
    read.StarTotal = static_cast<int32_t>(ReadWord(bytes + 8));
    for (int i = 0; i < STAR_LIST_LENGTH; ++i)
    {
        read.Stars[i] = static_cast<int8_t>(bytes[12 + i]);
    }
    // Allows 0 <= collected <= total <= 64. With a total of 20, a collected count of 21 is refused
    // although the array has room for it.
    if (read.StarTotal < 0 || read.StarTotal > STAR_LIST_LENGTH || read.StarsCollected < 0 ||
        read.StarsCollected > read.StarTotal)
    {
        return "holds star counts that do not fit its list";
    }
    // Only the collected entries are checked; those after them are copied as stored. A byte of
    // 0xFF reads as -1 in the signed type and is refused.
    for (int i = 0; i < read.StarsCollected; ++i)
    {
        if (read.Stars[i] < 0)
        {
            return "holds a star number below zero";
        }
    }
    *record = read;
    return nullptr;
}

// Why the stored progress cannot be taken, for the damage report; empty when it can (or when
// none is stored).
std::string ProgressRecordFaults(const SettingsKey* key)
{
    // Decodes into throwaway records, so asking for the faults never alters the live progress.
    LevelSecretsRecord secrets;
    StarListRecord stars;
    std::string faults;
    if (const char* fault = DecodeLevelSecrets(key, &secrets))
    {
        faults = std::string("LevelSecrets ") + fault;
    }
    if (const char* fault = DecodeStarList(key, &stars))
    {
        faults += (faults.empty() ? "" : "; ") + std::string("StarList ") + fault;
    }
    return faults;
}

void LogSettingsProblem(const char* what, const std::string& detail)
{
    std::string line = std::string("Settings: ") + what + ": " + detail + "\n";
    AppendToLog(line.c_str());
}

// A stored value the game cannot take keeps its default, says so in the log, and the default
// goes into the store, so the next load of this run is silent and the file is whole again.
// The number of values so refused.
int ReadDwordSettings(SettingsKey* key)
{
    // Relies on the fields holding their defaults on entry, because the value already in a field
    // is what a refused one falls back to.
    int refused = 0;
    for (const DwordSetting& s : DwordSettings)
    {
        const SettingsValue* value = FindSettingsValue(key, s.name);
        // A value that is absent is no fault: the default stays, nothing is logged and the count
        // does not rise.
        if (!s.read || !value)
        {
            continue;
        }
        uint32_t* field = SettingWord(&RegistrySettings, s.offset);
        std::string kept = std::to_string(static_cast<int32_t>(*field));
        if (value->type != SETTINGS_TYPE_DWORD || value->data.size() != 4)
        {
            LogSettingsProblem(s.name, "not stored as a DWORD; it keeps its default " + kept);
        }
        else if (uint32_t word = ReadWord(value->data.data()); !IsValidDword(s, word))
        {
            LogSettingsProblem(s.name, std::to_string(static_cast<int32_t>(word)) +
                                           " is not a value it can take; it keeps its default " +
                                           kept);
        }
        else
        {
            *field = word;
            continue;
        }
        // Reached by both refusals but not by an accepted value, which has continued above.
        SetSettingsDword(key, s.name, *field);
        ++refused;
    }
    return refused;
}

int ReadStringSettings(SettingsKey* key)
{
    int refused = 0;
    for (const StringSetting& s : StringSettings)
    {
        const SettingsValue* value = FindSettingsValue(key, s.name);
        if (!value)
        {
            continue;
        }
        char* field = SettingText(&RegistrySettings, s.offset);
        const char* text = reinterpret_cast<const char*>(value->data.data());
        // Bounded by the stored size, as the stored bytes may lack a terminator. In that case
        // length equals the data size and the test below refuses the text.
        size_t length = strnlen(text, value->data.size());
        bool valid = false;
        if (value->type == SETTINGS_TYPE_STRING)
        {
            // The text must fit the field with its terminator; one that does not keeps the
            // default rather than a cut name or path.
            valid = length < s.size && length < value->data.size() &&
                    (s.check == CHECK_LEVEL_FOLDER ? IsSafeLevelFolder(text, length)
                                                   : IsPrintable(text, length));
        }
        if (valid)
        {
            // Clears the old text first, so a shorter new one leaves no remains behind it and is
            // terminated.
            memset(field, 0, s.size);
            memcpy(field, text, length);
            continue;
        }
        // The refused text itself stays out of the log: it may hold anything.
        LogSettingsProblem(s.name, std::string("not a text it can take; it keeps its default \"") +
                                       field + "\"");
        SetSettingsString(key, s.name, field, s.size);
        ++refused;
    }
    return refused;
}

// Reads RegistrySettings, so it must run after the stored values have been taken.
void HandOverSettings()
{
    for (const FrontEndPair& p : FrontEndPairs)
    {
        *FrontEndWord(p.frontEnd) =
            static_cast<int32_t>(*SettingWord(&RegistrySettings, p.setting));
    }
    // The front end's name field is the larger one, so it is cleared whole before the shorter
    // stored field is copied in.
    memset(FrontEndSettings.PlayerName, 0, sizeof(FrontEndSettings.PlayerName));
    memcpy(FrontEndSettings.PlayerName, RegistrySettings.PlayerName,
           sizeof(RegistrySettings.PlayerName));
    // AutoBrake has no row in FrontEndPairs; its working copy lives in CurrentGame, and
    // TakeBackSettings fetches it from there.
    CurrentGame.AutoBrake = RegistrySettings.AutoBrake;
    RestoreBindings();
}

// Overwrites only the bindings, the paired fields, the player name and AutoBrake. Other settings,
// such as the screen size, are saved as RegistrySettings holds them.
void TakeBackSettings()
{
    memcpy(&RegistrySettings.KeyLeft, KeyBindings, sizeof(KeyBindings));
    for (const FrontEndPair& p : FrontEndPairs)
    {
        *SettingWord(&RegistrySettings, p.setting) =
            static_cast<uint32_t>(*FrontEndWord(p.frontEnd));
    }
    // The front end holds one character more than the stored field: keep the terminator.
    memset(RegistrySettings.PlayerName, 0, sizeof(RegistrySettings.PlayerName));
    // Copies at most 15 characters into the cleared 16-byte field, so a 16-character name loses
    // its last one.
    memcpy(RegistrySettings.PlayerName, FrontEndSettings.PlayerName,
           strnlen(FrontEndSettings.PlayerName, sizeof(RegistrySettings.PlayerName) - 1));
    RegistrySettings.AutoBrake = CurrentGame.AutoBrake;
}

// A damaged file is never written over before its bytes are kept under a second name. 1 when
// the store may be written; either way one log line says what happened.
int KeepDamagedStoreAside(const std::string& error)
{
    std::string aside;
    if (!PlatformKeepSettingsAside(&aside))
    {
        AppendToLog(("Settings: the settings file is damaged (" + error +
                     ") and cannot be kept aside, so it is not written; its other lines are "
                     "read\n")
                        .c_str());
        return 0;
    }
    AppendToLog(("Settings: the settings file is damaged (" + error + "); it is kept as " + aside +
                 ", its other lines are read and the bad ones keep their defaults\n")
                    .c_str());
    return 1;
}

// A failed write is only logged; callers get no result and the game carries on with the values in
// memory.
void WriteStore(const SettingsStore& store)
{
    if (!PlatformWriteSettingsStore(store))
    {
        std::string path;
        PlatformGetSettingsPath(&path);
        LogSettingsProblem("cannot write the settings file", path);
    }
}

// What makes the stored file damaged: lines the reader could not take, and progress records
// that fail their checks (a flipped byte must not cost the player's progress unseen). Empty
// when nothing does.
std::string StoreDamage(int result, const std::string& error, const SettingsKey* key)
{
    std::string damage = result == SETTINGS_READ_DAMAGED ? error : std::string();
    std::string progress = ProgressRecordFaults(key);
    if (!progress.empty())
    {
        if (damage.empty())
        {
            // Progress faults carry no file path of their own, so one is put in front when they
            // are the only damage, as in "path: LevelSecrets fails its checksum". Otherwise they
            // are appended to the reader's error.
            std::string path;
            PlatformGetSettingsPath(&path);
            damage = path + ": " + progress;
        }
        else
        {
            damage += "; " + progress;
        }
    }
    return damage;
}

// Encodes from the live records, so at load it must come after the decoding, when these hold
// either accepted progress or defaults.
void StoreProgress(SettingsKey* key)
{
    uint8_t levelSecrets[LEVEL_SECRETS_SIZE];
    EncodeLevelSecrets(&LevelSecrets, levelSecrets);
    SetSettingsBinary(key, "LevelSecrets", levelSecrets, sizeof(levelSecrets));
    uint8_t starList[STAR_LIST_SIZE];
    EncodeStarList(&StarList, starList);
    SetSettingsBinary(key, "StarList", starList, sizeof(starList));
}

bool HasVersion(const SettingsKey* key)
{
    const SettingsValue* value = FindSettingsValue(key, "Version");
    size_t length = strlen(VersionText);
    // The stored size must include the terminator, 9 bytes for this 8-character text; a longer
    // version that merely begins the same does not match.
    return value && value->type == SETTINGS_TYPE_STRING && value->data.size() == length + 1 &&
           memcmp(value->data.data(), VersionText, length) == 0;
}
} // namespace

RegistrySettingsRecord RegistrySettings = DefaultRegistrySettings();
LevelSecretsRecord LevelSecrets;
StarListRecord StarList;
CurrentGameRecord CurrentGame;

void LoadSettings()
{
    // Starting from defaults on each call makes a repeated load independent of what the previous
    // one left behind.
    SetSettingDefaults(&RegistrySettings);
    // The binding defaults; a bad stored binding leaves its field as this sets it.
    SetDefaultBindings();
    SetDefaultProgress();

    SettingsStore store;
    std::string error;
    int result = PlatformReadSettingsStore(&store, &error);
    if (result == SETTINGS_READ_FAILED)
    {
        LogSettingsProblem("cannot read the settings file, using the defaults", error);
        return;
    }
    // A missing file does not end the load. The section is created in the store below, and since
    // the result is not SETTINGS_READ_OK the file gets written.
    if (result == SETTINGS_READ_MISSING && !error.empty())
    {
        LogSettingsProblem("the settings file is not read and counts as missing", error);
    }
    SettingsKey* key = CreateSettingsKey(&store, SettingsKeyPath);
    if (!key)
    {
        LogSettingsProblem("the settings file has no room for the game's section", error);
        return;
    }
    // Judged before anything is put into the key, so that the report describes the file as it was
    // found.
    std::string damage = StoreDamage(result, error, key);
    bool progressRefused = !ProgressRecordFaults(key).empty();
    // The copy is made before any write. If it cannot be made, loading still goes on with what is
    // readable, but the file on disk stays as it is.
    int mayWrite = damage.empty() || KeepDamagedStoreAside(damage);
    // The order of the two calls does not matter, as they handle different values. Both must run
    // even when nothing may be written, since they also fill RegistrySettings.
    int refused = ReadDwordSettings(key) + ReadStringSettings(key);
    DecodeLevelSecrets(key, &LevelSecrets);
    DecodeStarList(key, &StarList);
    HandOverSettings();

    // "Version" goes in at every load; the file is rewritten only when that changes it, or when
    // something in it could not be taken and so has been replaced.
    if (mayWrite && (result != SETTINGS_READ_OK || !damage.empty() || refused || !HasVersion(key)))
    {
        // Replaces refused progress with what the live records now hold. Progress that is merely
        // absent is not written here; SaveSettings stores it later.
        if (progressRefused)
        {
            StoreProgress(key);
        }
        SetSettingsString(key, "Version", VersionText, strlen(VersionText) + 1);
        WriteStore(store);
    }
}

void SaveSettings()
{
    SettingsStore store;
    std::string error;
    // The store is read afresh, changed and written back, so entries not set here, such as
    // "Version", stay in it.
    int result = PlatformReadSettingsStore(&store, &error);
    SettingsKey* key = nullptr;
    if (result == SETTINGS_READ_OK)
    {
        // Finds and does not create: an intact file without the game's section is left alone, as
        // is a missing or unreadable one, because key stays null.
        key = FindSettingsKey(&store, SettingsKeyPath);
    }
    else if (result == SETTINGS_READ_DAMAGED)
    {
        // The load of this run made the section; only the damage took it away again.
        key = CreateSettingsKey(&store, SettingsKeyPath);
    }
    if (!key)
    {
        return;
    }
    // Checked again because the file may still be damaged, for instance when the load could not
    // keep a copy. Progress is about to be overwritten, so the old bytes are kept first or nothing
    // is saved.
    std::string damage = StoreDamage(result, error, key);
    if (!damage.empty() && !KeepDamagedStoreAside(damage))
    {
        return;
    }
    // Comes after every early return, so an abandoned save leaves RegistrySettings unchanged.
    TakeBackSettings();
    // Stores every row, NCars included, since the read flag concerns loading only.
    for (const DwordSetting& s : DwordSettings)
    {
        SetSettingsDword(key, s.name, *SettingWord(&RegistrySettings, s.offset));
    }
    for (const StringSetting& s : StringSettings)
    {
        SetSettingsString(key, s.name, SettingText(&RegistrySettings, s.offset), s.size);
    }
    StoreProgress(key);
    WriteStore(store);
}

// Assigns field by field instead of clearing the record, which would also wipe NetRole, RandomCars
// and RandomTracks. A field added to the record keeps its old value across runs unless it is set
// here.
void ResetCurrentGame()
{
    CurrentGame.GameType = GAME_TYPE_NONE;
    CurrentGame.LevelIndex = -1;
    CurrentGame.LevelCount = 0;
    CurrentGame.Laps = 0;
    CurrentGame.Reversed = 0;
    CurrentGame.Mirrored = 0;
    CurrentGame.AutoBrake = 0;
    CurrentGame.CarType = 0;
    CurrentGame.Paused = 0;
    CurrentGame.Pickups = 0;
    CurrentGame.LoadState = 0;
    CurrentGame.WorldMeshOn = 1;
    CurrentGame.LocalGhost = 1;
    CurrentGame.RearViewOn = 0;
    CurrentGame.PipOn = 0;
    // Equals PLAY_MODE_ARCADE, the same value as the default of the stored PlayMode setting.
    CurrentGame.PlayMode = 1;
}
