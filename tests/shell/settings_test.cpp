/*
 * Exercises LoadSettings and SaveSettings against a real settings file in a folder of the test's
 * own. A load fills RegistrySettings, LevelSecrets and StarList and hands values on to the front
 * end, the current game and the key bindings; a save collects them again and writes the file.
 * Tests therefore change the front end's copy where there is one, since the save takes that. A
 * load has to come before a save, because a save that finds no section of the game writes nothing.
 * The log in the same folder shows how often a value or a file was refused.
 */
#include "shell/settings.h"

#include "cars/car_info.h"
#include "frontend/front_end_settings.h"
#include "input/input_devices.h"
#include "input/key_bindings.h"
#include "objects/level_objects.h"
#include "platform/files.h"
#include "platform/settings_store.h"
#include "render/display_device.h"
#include "shell/checksum.h"
#include "sound/sound.h"
#include "support/config_folder.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Used both as the section header in the file and as the path of the parsed key, so the two must
// agree character for character.
const char* const KeyPath = "software\\Dravine\\Zorvic\\1.0";

// Every test keeps its settings file and its log in a folder of its own; what a load hands to
// the front end, the current game and the bindings is put back afterwards.
class SettingsTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so saved puts the globals and the data root back
    // while the folder object still exists.
    ConfigFolder folder;
    SavedGlobals saved;

    void SetUp() override
    {
        saved.KeepDataRoot();
        saved.Keep(RegistrySettings);
        saved.Keep(FrontEndSettings);
        saved.Keep(CurrentGame);
        saved.Keep(KeyBindings);
        saved.Keep(LevelSecrets);
        saved.Keep(StarList);
        // Comes after KeepDataRoot, which has to record the old root first. The log is written
        // under the data root, so it lands beside the settings file.
        PlatformSetDataRoot(folder.path.c_str());
    }

    // A store file holding the game's section with these value lines.
    void Store(const std::string& lines)
    {
        // The lines must bring their own newlines, as DwordLine and BinaryLine do. A line without
        // one would run into the next.
        folder.Write("settings", std::string("[") + KeyPath + "]\n" + lines);
    }

    SettingsStore ReadStore()
    {
        SettingsStore store;
        std::string error;
        // The read status is checked here, so a call whose result is dropped still proves that the
        // file parses without damage.
        EXPECT_EQ(PlatformReadSettingsStore(&store, &error), SETTINGS_READ_OK) << error;
        return store;
    }

    // The names of the copies kept aside, by name.
    std::vector<std::string> AsideCopies()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        {
            std::string name = entry.path().filename().string();
            // With a start position of 0, rfind can match only at the beginning, which makes this
            // a test for the prefix.
            if (name.rfind("settings.damaged-", 0) == 0)
            {
                names.push_back(name);
            }
        }
        // A directory is listed in no fixed order, so the names are sorted to give the same result
        // on each run.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Counts occurrences, not lines: the search goes on one character after each hit. The log
    // grows while a test runs, so tests that load several times compare the count with an earlier
    // one.
    int LogLinesContaining(const std::string& text)
    {
        std::string log = folder.Read("zorvic.log");
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        {
            ++count;
        }
        return count;
    }
};

std::string Hex(const uint8_t* bytes, size_t size)
{
    std::string text;
    // Room for two digits and the terminator. A byte is never negative here, so %02x cannot give
    // more than two digits.
    char digits[3];
    for (size_t i = 0; i < size; ++i)
    {
        snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

// Stores the value with its lowest byte first, so 0x12345678 becomes 78 56 34 12. The index is not
// checked: the caller must leave room for four bytes from that position.
void PutWord(std::vector<uint8_t>* bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The first four bytes hold the checksum of everything after them. It must therefore be the last
// step after a change; a test that leaves it out gets a record whose checksum no longer fits.
void Rechecksum(std::vector<uint8_t>* bytes)
{
    PutWord(bytes, 0, ComputeCrc32(bytes->data() + 4, bytes->size() - 4));
}

// The size counts bytes, while the text holds two digits for each. The bytes 05 00 under the name
// X give "X binary 2 0500".
std::string BinaryLine(const char* name, const std::vector<uint8_t>& bytes)
{
    return std::string(name) + " binary " + std::to_string(bytes.size()) + " " +
           Hex(bytes.data(), bytes.size()) + "\n";
}

// The wide parameter keeps the sign as the caller means it: -1 is printed as -1, while the
// unsigned word 0xFFFFFFFF is printed as 4294967295.
std::string DwordLine(const char* name, int64_t value)
{
    return std::string(name) + " DWORD 4 " + std::to_string(value) + "\n";
}

// Builds a record that is zero except for one track. After the checksum comes one word for each
// track, so track 2 starts at byte 4 + 4 * 2 = 12. The saved record has 60 bytes, which leaves 14
// words, and a track above 13 would write past the end.
std::vector<uint8_t> LevelSecretsBytes(int track, uint32_t bits)
{
    std::vector<uint8_t> bytes(LEVEL_SECRETS_SIZE, 0);
    PutWord(&bytes, 4 + 4 * track, bits);
    Rechecksum(&bytes);
    return bytes;
}

// Lays out the checksum, the two counts at bytes 4 and 8, and then one signed byte for each star
// from byte 12. The saved record has 76 bytes, which leaves 64 places for stars. The counts are
// not compared with the stars given, so a test can build a record with a right checksum and wrong
// counts.
std::vector<uint8_t> StarListBytes(int32_t collected, int32_t total, std::vector<int8_t> stars)
{
    std::vector<uint8_t> bytes(STAR_LIST_SIZE, 0);
    PutWord(&bytes, 4, static_cast<uint32_t>(collected));
    PutWord(&bytes, 8, static_cast<uint32_t>(total));
    for (size_t i = 0; i < stars.size(); ++i)
    {
        bytes[12 + i] = static_cast<uint8_t>(stars[i]);
    }
    Rechecksum(&bytes);
    return bytes;
}

// Ties the name in the file to a field through a member pointer, so that one loop can check all
// these fields.
struct DwordDefault
{
    const char* name;
    int32_t RegistrySettingsRecord::*field;
    int32_t value;
};

// The documented defaults of every DWORD that is not a key binding.
const DwordDefault DwordDefaults[] = {
    {"EnvFlag", &RegistrySettingsRecord::EnvFlag, 1},
    {"MirrorFlag", &RegistrySettingsRecord::MirrorFlag, 1},
    {"AutoBrake", &RegistrySettingsRecord::AutoBrake, 0},
    {"ShadowFlag", &RegistrySettingsRecord::ShadowFlag, 1},
    {"LightFlag", &RegistrySettingsRecord::LightFlag, 1},
    {"InstanceFlag", &RegistrySettingsRecord::InstanceFlag, 1},
    {"SkidFlag", &RegistrySettingsRecord::SkidFlag, 1},
    {"PickupFlag", &RegistrySettingsRecord::PickupFlag, 1},
    {"CarType", &RegistrySettingsRecord::CarType, 0},
    {"NCars", &RegistrySettingsRecord::NCars, 150},
    {"NLaps", &RegistrySettingsRecord::NLaps, 3},
    {"SfxVol", &RegistrySettingsRecord::SfxVol, 90},
    {"MusicVol", &RegistrySettingsRecord::MusicVol, 70},
    {"ScreenWidth", &RegistrySettingsRecord::ScreenWidth, 640},
    {"ScreenHeight", &RegistrySettingsRecord::ScreenHeight, 480},
    {"ScreenBpp", &RegistrySettingsRecord::ScreenBpp, 32},
    {"DrawDevice", &RegistrySettingsRecord::DrawDevice, 1},
    {"Brightness", &RegistrySettingsRecord::Brightness, 256},
    {"Contrast", &RegistrySettingsRecord::Contrast, 256},
    {"DrawDist", &RegistrySettingsRecord::DrawDist, 4},
    {"Texture24", &RegistrySettingsRecord::Texture24, 1},
    {"Vsync", &RegistrySettingsRecord::Vsync, 1},
    {"ShowFPS", &RegistrySettingsRecord::ShowFPS, 1},
    {"SfxChannels", &RegistrySettingsRecord::SfxChannels, 16},
    {"MusicOn", &RegistrySettingsRecord::MusicOn, 1},
    {"Joystick", &RegistrySettingsRecord::Joystick, -1},
    {"SteeringDeadzone", &RegistrySettingsRecord::SteeringDeadzone, 10},
    {"SteeringRange", &RegistrySettingsRecord::SteeringRange, 90},
    {"ParticleLevel", &RegistrySettingsRecord::ParticleLevel, 2},
    {"PlayMode", &RegistrySettingsRecord::PlayMode, 1},
};

// The order is that of the binding fields in the settings record, because one index is used for
// both this table and BindingFields.
const char* const BindingNames[KEY_ACTION_COUNT] = {
    "KeyLeft",      "KeyRight",      "KeyFwd",   "KeyBack",      "KeyFire",
    "KeyReset",     "KeyReposition", "KeyHonka", "KeyHandbrake", "KeySelWeapon",
    "KeySelCamera", "KeyFullBrake",  "KeyPause",
};

// Lets the bindings be read as an array that starts at KeyLeft. This holds only while the 13
// binding fields stay next to each other, in the order of BindingNames.
uint32_t* BindingFields(RegistrySettingsRecord* r)
{
    return &r->KeyLeft;
}

// Any name other than the first two gives HostComputer, so callers may pass only the names of the
// three string settings.
const char* StringField(const std::string& name)
{
    if (name == "PlayerName")
    {
        return RegistrySettings.PlayerName;
    }
    return name == "LevelDir" ? RegistrySettings.LevelDir : RegistrySettings.HostComputer;
}

void ExpectDefaultProgress()
{
    // Covers the record without its checksum field. The default record is all zeros behind the
    // checksum, but the checksum itself is the one computed over those zeros.
    uint8_t zeros[LEVEL_SECRETS_SIZE - 4] = {};
    EXPECT_EQ(LevelSecrets.Checksum, ComputeCrc32(zeros, sizeof(zeros)));
    for (uint32_t bits : LevelSecrets.LevelProgress)
    {
        EXPECT_EQ(bits, 0u);
    }
    EXPECT_EQ(StarList.StarsCollected, 0);
    // The total comes from counting the stars of the level, not from a fixed number, so the check
    // follows the level data that the run finds.
    EXPECT_EQ(StarList.StarTotal, CountLevelStars(STUNT_ARENA_LEVEL));
}
} // namespace

TEST_F(SettingsTest, AnEmptyStoreGivesTheDefaultsAndGainsOnlyVersion)
{
    LoadSettings();
    for (const DwordDefault& d : DwordDefaults)
    {
        EXPECT_EQ(RegistrySettings.*d.field, d.value) << d.name;
    }
    EXPECT_STREQ(RegistrySettings.PlayerName, "Player");
    EXPECT_STREQ(RegistrySettings.LevelDir, "levels\\STREET1");
    EXPECT_STREQ(RegistrySettings.HostComputer, "");
    ExpectDefaultProgress();

    SettingsStore store = ReadStore();
    // The two size checks stop the test before it indexes an empty list. They also prove that a
    // load writes no defaults into a file that did not exist.
    ASSERT_EQ(store.keys.size(), 1u);
    EXPECT_EQ(store.keys[0].path, KeyPath);
    ASSERT_EQ(store.keys[0].values.size(), 1u);
    const SettingsValue& version = store.keys[0].values[0];
    EXPECT_EQ(version.name, "Version");
    EXPECT_EQ(version.type, SETTINGS_TYPE_STRING);
    // The stored bytes include the terminator, so they can be read as a C string: 8 characters and
    // a zero, the 9 bytes that the save test expects.
    EXPECT_STREQ(reinterpret_cast<const char*>(version.data.data()), "v1.00xqd");
}

TEST_F(SettingsTest, LoadingHandsTheValuesToTheFrontEndAndTheCurrentGame)
{
    // Each of these values differs from its default, so a field that was not handed over cannot
    // pass by chance.
    Store(DwordLine("EnvFlag", 0) + DwordLine("MirrorFlag", 0) + DwordLine("ShadowFlag", 0) +
          DwordLine("LightFlag", 0) + DwordLine("InstanceFlag", 0) + DwordLine("SkidFlag", 0) +
          DwordLine("CarType", 7) + DwordLine("PickupFlag", 0) + DwordLine("NLaps", 9) +
          DwordLine("NCars", 8) + DwordLine("SfxVol", 100) + DwordLine("MusicVol", 10) +
          DwordLine("ParticleLevel", 1) + DwordLine("PlayMode", 3) + DwordLine("AutoBrake", 1) +
          "PlayerName string 16 \"Racer\"\n");
    // Gives the front end its own defaults first, so what differs from them afterwards came from
    // the load.
    SetDefaultFrontEndSettings();
    LoadSettings();
    const FrontEndSettingsRecord& f = FrontEndSettings;
    EXPECT_EQ(f.Shininess, 0);
    EXPECT_EQ(f.Reflections, 0);
    EXPECT_EQ(f.Shadows, 0);
    EXPECT_EQ(f.Lights, 0);
    EXPECT_EQ(f.InstanceModels, 0);
    EXPECT_EQ(f.SkidMarks, 0);
    EXPECT_EQ(f.Car, 7);
    EXPECT_EQ(f.Pickups, 0);
    EXPECT_EQ(f.Laps, 9);
    EXPECT_EQ(f.SfxVolume, 100);
    EXPECT_EQ(f.MusicVolume, 10);
    EXPECT_EQ(f.ParticleLevel, 1);
    EXPECT_EQ(f.PlayMode, 3);
    EXPECT_STREQ(f.PlayerName, "Racer");
    EXPECT_EQ(CurrentGame.AutoBrake, 1);
    // The number of cars is stored but never read back.
    EXPECT_EQ(RegistrySettings.NCars, 150);
    EXPECT_EQ(f.Cars, 150);
}

TEST_F(SettingsTest, SaveWritesEveryValueWithItsTypeAndSize)
{
    LoadSettings();
    SaveSettings();
    struct Expected
    {
        std::string name;
        int type;
        size_t size;
    };
    std::vector<Expected> expected;
    for (const DwordDefault& d : DwordDefaults)
    {
        expected.push_back({d.name, SETTINGS_TYPE_DWORD, 4});
    }
    for (const char* name : BindingNames)
    {
        expected.push_back({name, SETTINGS_TYPE_DWORD, 4});
    }
    // The strings of the settings record are stored with the size of their whole field, however
    // short the text is. Version is the exception, with the length of its text and a terminator.
    expected.push_back({"PlayerName", SETTINGS_TYPE_STRING, 16});
    expected.push_back({"LevelDir", SETTINGS_TYPE_STRING, 64});
    expected.push_back({"HostComputer", SETTINGS_TYPE_STRING, 33});
    expected.push_back({"LevelSecrets", SETTINGS_TYPE_BINARY, 60});
    expected.push_back({"StarList", SETTINGS_TYPE_BINARY, 76});
    expected.push_back({"Version", SETTINGS_TYPE_STRING, 9});

    SettingsStore store = ReadStore();
    SettingsKey* key = FindSettingsKey(&store, KeyPath);
    ASSERT_NE(key, nullptr);
    // The equal count rules out extra values, and the loop below rules out missing ones. Together
    // they fix the set at 49: 30 numbers, 13 bindings and 6 others.
    EXPECT_EQ(key->values.size(), expected.size());
    for (const Expected& e : expected)
    {
        const SettingsValue* value = FindSettingsValue(key, e.name.c_str());
        ASSERT_NE(value, nullptr) << e.name;
        EXPECT_EQ(value->type, e.type) << e.name;
        EXPECT_EQ(value->data.size(), e.size) << e.name;
    }
    // The defaults go out as they came in.
    for (const DwordDefault& d : DwordDefaults)
    {
        const std::vector<uint8_t>& data = FindSettingsValue(key, d.name)->data;
        // Puts the number together from its lowest byte up. The top byte is made unsigned before
        // the shift, because shifting 0xFF by 24 does not fit a signed int. The Joystick default
        // arrives as four FF bytes and comes out as -1.
        int32_t stored = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                              static_cast<uint32_t>(data[3]) << 24);
        EXPECT_EQ(stored, d.value) << d.name;
    }
}

TEST_F(SettingsTest, LoadAfterSaveGivesTheSameSettings)
{
    LoadSettings();
    // The fields set here are those this test changes in RegistrySettings itself. The ones the
    // front end also holds are changed there further down, since the save would overwrite them
    // here.
    RegistrySettings.ScreenWidth = 1024;
    RegistrySettings.ScreenHeight = 768;
    RegistrySettings.ScreenBpp = 16;
    RegistrySettings.DrawDevice = 2;
    RegistrySettings.Brightness = 300;
    RegistrySettings.Contrast = 200;
    RegistrySettings.DrawDist = 2;
    RegistrySettings.Texture24 = 0;
    RegistrySettings.Vsync = 0;
    RegistrySettings.ShowFPS = 0;
    RegistrySettings.SfxChannels = 32;
    RegistrySettings.MusicOn = 0;
    RegistrySettings.Joystick = 1;
    RegistrySettings.SteeringDeadzone = 20;
    RegistrySettings.SteeringRange = 80;
    strcpy(RegistrySettings.LevelDir, "levels\\MARKET2");
    strcpy(RegistrySettings.HostComputer, "host.example");
    FrontEndSettingsRecord& f = FrontEndSettings;
    f.Shininess = 0;
    f.Reflections = 0;
    f.Shadows = 0;
    f.Lights = 0;
    f.InstanceModels = 0;
    f.SkidMarks = 0;
    f.Car = 12;
    f.Pickups = 0;
    f.Laps = 7;
    f.SfxVolume = 127;
    f.MusicVolume = 0;
    f.ParticleLevel = 0;
    f.PlayMode = 2;
    strcpy(f.PlayerName, "Speedy");
    CurrentGame.AutoBrake = 1;
    // Each word lies in a range that a load accepts. One outside would be replaced by its default,
    // and the comparison after the second load would fail.
    const uint32_t bindings[KEY_ACTION_COUNT] = {
        0x2000000, 0x3000000, 0x2000001, 0x3000001,  0x1000000,  0x1000001, 0x1000002,
        42,        57,        54,        0xFFFFFFFF, 0xFFFFFFFF, 0x1000003,
    };
    // The bindings go into the table the game uses, from which the save has to collect them into
    // RegistrySettings.
    memcpy(KeyBindings, bindings, sizeof(bindings));
    LevelSecrets.LevelProgress[3] = PROGRESS_RACE_WON | PROGRESS_STAR_FOUND;
    LevelSecrets.LevelProgress[13] = PROGRESS_CUP_WON;
    // The counts must agree with each other, 2 collected out of 5, or the load would refuse the
    // whole list.
    StarList.StarTotal = 5;
    StarList.StarsCollected = 2;
    StarList.Stars[0] = 3;
    StarList.Stars[1] = 1;
    SaveSettings();
    // Copied after the save, because only then does RegistrySettings hold what the save took from
    // the front end, the current game and the bindings.
    const RegistrySettingsRecord saved = RegistrySettings;

    // Clears what the first load and the changes left behind, so the values checked below must
    // come out of the file.
    RegistrySettings = RegistrySettingsRecord{};
    FrontEndSettings = FrontEndSettingsRecord{};
    LevelSecrets = LevelSecretsRecord{};
    StarList = StarListRecord{};
    CurrentGame.AutoBrake = 0;
    LoadSettings();

    // Compares the whole record byte by byte, including what follows the terminator in the string
    // fields. The checks below name single fields, which makes a failure easier to place.
    EXPECT_EQ(memcmp(&RegistrySettings, &saved, sizeof(saved)), 0);
    EXPECT_EQ(RegistrySettings.ScreenWidth, 1024);
    EXPECT_STREQ(RegistrySettings.LevelDir, "levels\\MARKET2");
    EXPECT_STREQ(RegistrySettings.HostComputer, "host.example");
    for (int i = 0; i < KEY_ACTION_COUNT; ++i)
    {
        EXPECT_EQ(BindingFields(&RegistrySettings)[i], bindings[i]) << BindingNames[i];
    }
    EXPECT_EQ(f.Shininess, 0);
    EXPECT_EQ(f.SkidMarks, 0);
    EXPECT_EQ(f.Car, 12);
    EXPECT_EQ(f.Pickups, 0);
    EXPECT_EQ(f.Laps, 7);
    EXPECT_EQ(f.SfxVolume, 127);
    EXPECT_EQ(f.MusicVolume, 0);
    EXPECT_EQ(f.ParticleLevel, 0);
    EXPECT_EQ(f.PlayMode, 2);
    EXPECT_STREQ(f.PlayerName, "Speedy");
    EXPECT_EQ(CurrentGame.AutoBrake, 1);
    EXPECT_EQ(LevelSecrets.LevelProgress[3], uint32_t{PROGRESS_RACE_WON | PROGRESS_STAR_FOUND});
    EXPECT_EQ(LevelSecrets.LevelProgress[13], uint32_t{PROGRESS_CUP_WON});
    EXPECT_EQ(StarList.StarTotal, 5);
    EXPECT_EQ(StarList.StarsCollected, 2);
    EXPECT_EQ(StarList.Stars[0], 3);
    EXPECT_EQ(StarList.Stars[1], 1);
}

TEST_F(SettingsTest, ProgressRecordsAreTakenOnlyWhenChecksumAndCountsHold)
{
    std::vector<uint8_t> tampered = LevelSecretsBytes(2, PROGRESS_RACE_WON);
    // Sets one more bit and leaves the old checksum in place, so this record must be refused as a
    // whole.
    tampered[4 + 4 * 2] |= PROGRESS_CUP_WON;
    std::vector<uint8_t> rechecksummed = tampered;
    // The same bytes with a fitting checksum. This record is accepted, and both bits are expected.
    Rechecksum(&rechecksummed);
    std::vector<uint8_t> starsTampered = StarListBytes(1, 4, {2});
    // Byte 12 is the first star. Changing it from 2 to 3 gives a value that would be valid, so
    // only the checksum can show the change.
    starsTampered[12] = 3;
    std::vector<uint8_t> shortRecord = LevelSecretsBytes(2, PROGRESS_RACE_WON);
    // Drops the last word and computes the checksum again, so the length is the only thing wrong.
    shortRecord.resize(56);
    Rechecksum(&shortRecord);

    struct Case
    {
        const char* what;
        std::string line;
        uint32_t trackTwo;
        int32_t starsCollected;
    };
    // An unknown bit is masked out and does not cost the known ones: 0x40 together with the race
    // bit leaves the race bit. Star counts are different, as one bad count refuses the whole list.
    // A count of 65 is one more than the 64 places, and 3 collected out of 2 is refused even
    // though both numbers would be fine alone.
    const Case cases[] = {
        {"progress as saved", BinaryLine("LevelSecrets", LevelSecretsBytes(2, PROGRESS_RACE_WON)),
         PROGRESS_RACE_WON, 0},
        {"progress changed by one byte", BinaryLine("LevelSecrets", tampered), 0, 0},
        {"progress changed and checksummed again", BinaryLine("LevelSecrets", rechecksummed),
         PROGRESS_RACE_WON | PROGRESS_CUP_WON, 0},
        {"progress with an unknown bit keeps its known bits",
         BinaryLine("LevelSecrets", LevelSecretsBytes(2, 0x40 | PROGRESS_RACE_WON)),
         PROGRESS_RACE_WON, 0},
        {"progress with only an unknown bit", BinaryLine("LevelSecrets", LevelSecretsBytes(2, 0x40)),
         0, 0},
        {"progress record too short", BinaryLine("LevelSecrets", shortRecord), 0, 0},
        {"progress stored as a number", DwordLine("LevelSecrets", 16), 0, 0},
        {"stars as saved", BinaryLine("StarList", StarListBytes(3, 10, {4, 0, 9})), 0, 3},
        {"stars changed by one byte", BinaryLine("StarList", starsTampered), 0, 0},
        {"more stars than the list holds", BinaryLine("StarList", StarListBytes(65, 65, {})), 0, 0},
        {"more stars collected than there are", BinaryLine("StarList", StarListBytes(3, 2, {})), 0,
         0},
        {"a negative star count", BinaryLine("StarList", StarListBytes(-1, 5, {})), 0, 0},
        {"a negative total", BinaryLine("StarList", StarListBytes(0, -3, {})), 0, 0},
        {"a negative star number", BinaryLine("StarList", StarListBytes(2, 5, {1, -4})), 0, 0},
    };
    for (const Case& c : cases)
    {
        Store(c.line);
        // Nothing is cleared between the cases, so each load must itself drop the progress that
        // the case before it left in memory.
        LoadSettings();
        EXPECT_EQ(LevelSecrets.LevelProgress[2], c.trackTwo) << c.what;
        EXPECT_EQ(StarList.StarsCollected, c.starsCollected) << c.what;
        if (c.trackTwo == 0)
        {
            // The zero words must come with the checksum that belongs to them. This includes the
            // record whose only bit was unknown: after the bit is masked out, the checksum has to
            // be that of zeros and not the one from the file.
            uint8_t zeros[LEVEL_SECRETS_SIZE - 4] = {};
            EXPECT_EQ(LevelSecrets.Checksum, ComputeCrc32(zeros, sizeof(zeros))) << c.what;
        }
        if (c.starsCollected == 0)
        {
            // A refused list takes its total from the level again. The totals in the refused
            // records, such as 5 or 65, must not stay.
            EXPECT_EQ(StarList.StarTotal, CountLevelStars(STUNT_ARENA_LEVEL)) << c.what;
        }
    }
}

TEST_F(SettingsTest, EachBadValueFallsBackToItsDefault)
{
    struct Case
    {
        std::string line;
        int32_t RegistrySettingsRecord::*field;
        int32_t expected;
    };
    // Many cases stand in pairs around a limit, for example one car type below the count, which is
    // accepted, and the count itself, which is not. A bad value is not moved to the nearest limit:
    // 21 laps give the default 3. The last two cases have the wrong type. The binary bytes
    // 05000000 would read as 5 laps, so it is the type that is refused and not the number.
    const Case cases[] = {
        {DwordLine("CarType", BUILT_IN_CAR_TYPE_COUNT), &RegistrySettingsRecord::CarType, 0},
        {DwordLine("CarType", -1), &RegistrySettingsRecord::CarType, 0},
        {DwordLine("CarType", BUILT_IN_CAR_TYPE_COUNT - 1), &RegistrySettingsRecord::CarType,
         BUILT_IN_CAR_TYPE_COUNT - 1},
        {DwordLine("DrawDevice", DRAW_DEVICE_TABLE_SIZE), &RegistrySettingsRecord::DrawDevice, 1},
        {DwordLine("DrawDevice", 0), &RegistrySettingsRecord::DrawDevice, 0},
        {DwordLine("ScreenWidth", 0), &RegistrySettingsRecord::ScreenWidth, 640},
        {DwordLine("ScreenHeight", 0), &RegistrySettingsRecord::ScreenHeight, 480},
        {DwordLine("ScreenWidth", -640), &RegistrySettingsRecord::ScreenWidth, 640},
        {DwordLine("ScreenHeight", 1000000), &RegistrySettingsRecord::ScreenHeight, 480},
        {DwordLine("ScreenWidth", 1920), &RegistrySettingsRecord::ScreenWidth, 1920},
        {DwordLine("ScreenBpp", 8), &RegistrySettingsRecord::ScreenBpp, 32},
        {DwordLine("ScreenBpp", 31), &RegistrySettingsRecord::ScreenBpp, 32},
        {DwordLine("ScreenBpp", 16), &RegistrySettingsRecord::ScreenBpp, 16},
        {DwordLine("SfxChannels", SOUND_CHANNEL_COUNT + 1), &RegistrySettingsRecord::SfxChannels,
         16},
        {DwordLine("SfxChannels", 0), &RegistrySettingsRecord::SfxChannels, 16},
        {DwordLine("SfxChannels", SOUND_CHANNEL_COUNT), &RegistrySettingsRecord::SfxChannels,
         SOUND_CHANNEL_COUNT},
        {DwordLine("PlayMode", 4), &RegistrySettingsRecord::PlayMode, 1},
        {DwordLine("PlayMode", 0), &RegistrySettingsRecord::PlayMode, 0},
        {DwordLine("SfxVol", 128), &RegistrySettingsRecord::SfxVol, 90},
        {DwordLine("MusicVol", -1), &RegistrySettingsRecord::MusicVol, 70},
        {DwordLine("NLaps", 0), &RegistrySettingsRecord::NLaps, 3},
        {DwordLine("NLaps", 21), &RegistrySettingsRecord::NLaps, 3},
        {DwordLine("DrawDist", 5), &RegistrySettingsRecord::DrawDist, 4},
        {DwordLine("Brightness", 0), &RegistrySettingsRecord::Brightness, 256},
        {DwordLine("Contrast", 4096), &RegistrySettingsRecord::Contrast, 256},
        {DwordLine("Joystick", MAX_JOYSTICKS), &RegistrySettingsRecord::Joystick, -1},
        {DwordLine("Joystick", -2), &RegistrySettingsRecord::Joystick, -1},
        {DwordLine("Joystick", MAX_JOYSTICKS - 1), &RegistrySettingsRecord::Joystick,
         MAX_JOYSTICKS - 1},
        {DwordLine("SteeringDeadzone", 101), &RegistrySettingsRecord::SteeringDeadzone, 10},
        {DwordLine("ParticleLevel", 3), &RegistrySettingsRecord::ParticleLevel, 2},
        {DwordLine("EnvFlag", 2), &RegistrySettingsRecord::EnvFlag, 1},
        {DwordLine("MusicOn", -1), &RegistrySettingsRecord::MusicOn, 1},
        {"EnvFlag string 8 \"0\"\n", &RegistrySettingsRecord::EnvFlag, 1},
        {"NLaps binary 4 05000000\n", &RegistrySettingsRecord::NLaps, 3},
    };
    for (const Case& c : cases)
    {
        // A good value beside the bad one shows that the file itself was read.
        Store(c.line + DwordLine("SteeringRange", 55));
        // The name is what stands before the first space, and the log lines about a value start
        // with it.
        std::string name = c.line.substr(0, c.line.find(' '));
        std::string logged = "Settings: " + name + ": ";
        // The log keeps the lines of earlier cases, and several cases use the same name, so only
        // the increase is checked.
        int before = LogLinesContaining(logged);
        LoadSettings();
        EXPECT_EQ(RegistrySettings.*c.field, c.expected) << c.line;
        EXPECT_EQ(RegistrySettings.SteeringRange, 55) << c.line;
        // A refused value says so once; the default it keeps is stored, so the next load of
        // the run is silent.
        bool refused = c.line != DwordLine(name.c_str(), c.expected);
        // A case counts as refused when its line differs from the line its expected value would
        // give. "NLaps DWORD 4 21" is not "NLaps DWORD 4 3", so one log line is due; for an
        // accepted value the two are equal and the log stays quiet.
        EXPECT_EQ(LogLinesContaining(logged) - before, refused ? 1 : 0) << c.line;
        LoadSettings();
        EXPECT_EQ(LogLinesContaining(logged) - before, refused ? 1 : 0) << c.line;
        EXPECT_EQ(RegistrySettings.*c.field, c.expected) << c.line;
    }
}

TEST_F(SettingsTest, BadKeyBindingsKeepTheirDefaults)
{
    LoadSettings();
    // The default is taken from a load without a file, so the test does not depend on which key it
    // is.
    const uint32_t defaultLeft = RegistrySettings.KeyLeft;
    struct Case
    {
        uint32_t word;
        bool taken;
    };
    // Plain numbers are accepted from 1 to 255, and 0 and 256 are refused. In the groups that
    // start at 0x2000000 and 0x3000000 a low part of 5 is accepted and one of 6 is not, and a word
    // from 0x4000000 on is refused. 0xFFFFFFFF lies outside all of these and is still taken.
    const Case cases[] = {
        {0xFFFFFFFF, true}, {0, false},         {1, true},          {203, true},
        {255, true},        {256, false},       {0x1000000, true},  {0x100001F, false},
        {0x1000020, false}, {0x2000005, true},  {0x3000006, false}, {0x4000000, false},
        {0x0010000, false}, {0x000FFFF, false},
    };
    for (const Case& c : cases)
    {
        Store(DwordLine("KeyLeft", c.word));
        LoadSettings();
        // A refused word must give the default and not the word of the case before: 256 comes
        // right after 255, which was accepted.
        EXPECT_EQ(RegistrySettings.KeyLeft, c.taken ? c.word : defaultLeft) << std::hex << c.word;
    }
}

TEST_F(SettingsTest, StringsMustFitTheirFieldAndStayHarmless)
{
    // The expected text is the stored one when the string is accepted, and the default when it is
    // not.
    struct StringCase
    {
        std::string line;
        const char* name;
        const char* expected;
    };
    // The terminator has to fit too, so a 16-byte name takes 15 characters and a 33-byte host
    // takes 32. The level folder with 57 letters has 7 + 57 = 64 characters and would need 65
    // bytes. The sequences %09 and %E9 stand for a tab and a byte outside ASCII, and both are
    // refused. A level folder must be a relative path with no empty, "." or ".." part and no drive
    // letter.
    const StringCase cases[] = {
        {"PlayerName string 16 \"ABCDEFGHIJKLMNO\"\n", "PlayerName", "ABCDEFGHIJKLMNO"},
        {"PlayerName string 32 \"ABCDEFGHIJKLMNOP\"\n", "PlayerName", "Player"},
        {"PlayerName string 16 \"Tab%09Name\"\n", "PlayerName", "Player"},
        {"PlayerName string 16 \"caf%E9\"\n", "PlayerName", "Player"},
        {"PlayerName DWORD 4 7\n", "PlayerName", "Player"},
        {"LevelDir string 64 \"levels\\MYTRACK\"\n", "LevelDir", "levels\\MYTRACK"},
        {"LevelDir string 64 \"..\\..\\etc\"\n", "LevelDir", "levels\\STREET1"},
        {"LevelDir string 64 \"levels\\..\\..\\etc\"\n", "LevelDir", "levels\\STREET1"},
        {"LevelDir string 64 \"levels\\.\\A\"\n", "LevelDir", "levels\\STREET1"},
        {"LevelDir string 64 \"\\levels\\A\"\n", "LevelDir", "levels\\STREET1"},
        {"LevelDir string 64 \"/etc\"\n", "LevelDir", "levels\\STREET1"},
        {"LevelDir string 64 \"C:levels\"\n", "LevelDir", "levels\\STREET1"},
        {"LevelDir string 64 \"levels\\\\A\"\n", "LevelDir", "levels\\STREET1"},
        {"LevelDir string 64 \"levels\\\"\n", "LevelDir", "levels\\STREET1"},
        {"LevelDir string 64 \"\"\n", "LevelDir", "levels\\STREET1"},
        {"LevelDir string 80 \"levels\\" + std::string(57, 'A') + "\"\n", "LevelDir",
         "levels\\STREET1"},
        {"HostComputer string 33 \"" + std::string(32, 'h') + "\"\n", "HostComputer",
         "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"},
        {"HostComputer string 40 \"" + std::string(33, 'h') + "\"\n", "HostComputer", ""},
    };
    for (const StringCase& c : cases)
    {
        Store(c.line);
        std::string logged = std::string("Settings: ") + c.name + ": ";
        int before = LogLinesContaining(logged);
        LoadSettings();
        EXPECT_STREQ(StringField(c.name), c.expected) << c.line;
        // An accepted string stands in the line between quotes exactly as expected. If it is not
        // found there, the default was used, and one log line is due.
        bool refused = c.line.find(std::string("\"") + c.expected + "\"") == std::string::npos;
        EXPECT_EQ(LogLinesContaining(logged) - before, refused ? 1 : 0) << c.line;
        LoadSettings();
        // Still the same count after the second load: the first one stored the default, so there
        // is nothing left to refuse.
        EXPECT_EQ(LogLinesContaining(logged) - before, refused ? 1 : 0) << c.line;
    }
}

TEST_F(SettingsTest, ADamagedFileIsKeptAsideAndItsSoundLinesAreRead)
{
    LoadSettings();
    RegistrySettings.ScreenWidth = 800;
    FrontEndSettings.Laps = 9;
    FrontEndSettings.SfxVolume = 100;
    LevelSecrets.LevelProgress[4] = PROGRESS_RACE_WON;
    SaveSettings();
    const std::string saved = folder.Read("settings");
    // The edits below search for these texts. Checking them here gives a clear failure if the
    // format of the saved file changes.
    ASSERT_NE(saved.find("ScreenWidth DWORD 4 800"), std::string::npos);
    ASSERT_NE(saved.find("SfxVol DWORD 4 100\n"), std::string::npos);

    // Works on a copy, so each case starts from the same sound file. The text to replace must be
    // present: otherwise find gives npos, and replace throws.
    auto replaced = [&](const std::string& from, const std::string& to)
    {
        std::string text = saved;
        return text.replace(text.find(from), from.size(), to);
    };
    std::string binaryJunk;
    // The factor 37 is odd, so the first 256 steps give 256 different bytes. The junk therefore
    // holds every byte value, zero and newline included.
    for (int i = 0; i < 300; ++i)
    {
        binaryJunk.push_back(static_cast<char>(i * 37 + 11));
    }
    // A damaged file must leave one copy aside. Whether the other values survive is a separate
    // question: one bad line costs only its own value, while junk costs them all.
    struct Case
    {
        const char* what;
        std::string text;
        bool damaged;
        bool readsTheRest;
        int32_t sfxVolume; // the front end's effects volume after the load
    };
    // In the first case two digits are replaced by the letter O, so the volume falls back to 90
    // while the width and the laps are kept. A missing last newline and very long comments are not
    // damage: they leave no copy aside, and every value is read.
    const Case cases[] = {
        {"a typo in the effects volume", replaced("SfxVol DWORD 4 100", "SfxVol DWORD 4 1OO"),
         true, true, 90},
        {"a garbled byte in another value",
         replaced("ScreenHeight DWORD", std::string("Scr\x01enHeight DWORD")), true, true, 100},
        {"no newline at the end", saved.substr(0, saved.size() - 1), false, true, 100},
        {"a long comment line", "# " + std::string(2000, '=') + "\n" + saved, false, true, 100},
        {"comments past 64 KiB", "# " + std::string(70000, '=') + "\n" + saved, false, true, 100},
        {"binary junk", binaryJunk, true, false, 90},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Removes the copies and the log of the case before, so the counts below can be exact
        // numbers and not differences.
        std::filesystem::remove_all(folder.path);
        std::filesystem::create_directories(folder.path);
        folder.Write("settings", c.text);
        // Without this and the cleared progress, values left from the last case could pass for
        // values read from the file.
        SetDefaultFrontEndSettings();
        LevelSecrets = LevelSecretsRecord{};
        LoadSettings();

        std::vector<std::string> asides = AsideCopies();
        ASSERT_EQ(asides.size(), c.damaged ? 1u : 0u);
        if (c.damaged)
        {
            // The copy must hold the damaged text byte for byte, not a repaired form of it.
            EXPECT_EQ(folder.Read(asides[0]), c.text);
            EXPECT_EQ(LogLinesContaining("file is damaged"), 1);
            EXPECT_EQ(LogLinesContaining(asides[0]), 1);
        }
        EXPECT_EQ(FrontEndSettings.SfxVolume, c.sfxVolume);
        EXPECT_EQ(RegistrySettings.ScreenWidth, c.readsTheRest ? 800 : 640);
        EXPECT_EQ(FrontEndSettings.Laps, c.readsTheRest ? 9 : 3);
        EXPECT_EQ(LevelSecrets.LevelProgress[4], c.readsTheRest ? uint32_t{PROGRESS_RACE_WON} : 0u);

        // The file is whole again and keeps what was read: the next load is silent.
        LoadSettings();
        EXPECT_EQ(LogLinesContaining("file is damaged"), c.damaged ? 1 : 0);
        EXPECT_EQ(RegistrySettings.ScreenWidth, c.readsTheRest ? 800 : 640);
        // Called for its check alone: it fails the test if the file on disk is still damaged.
        ReadStore();
    }
}

TEST_F(SettingsTest, AProgressRecordThatFailsItsChecksIsKeptAsideAndLogged)
{
    LoadSettings();
    RegistrySettings.ScreenWidth = 800;
    LevelSecrets.LevelProgress[4] = PROGRESS_RACE_WON;
    StarList.StarTotal = 3;
    StarList.StarsCollected = 1;
    StarList.Stars[0] = 2;
    SaveSettings();
    const std::string saved = folder.Read("settings");

    // The saved text with one hexadecimal digit of a record's line changed.
    auto flipped = [&](const std::string& name, size_t digit)
    {
        std::string text = saved;
        size_t at = text.find(name + " binary ");
        // Starts behind the name, skips the words for the type and the size, and lands on the
        // first hexadecimal digit. The digit index is added to that, so byte n of the record has
        // the digits 2n and 2n + 1.
        at = text.find(' ', text.find(' ', at + name.size() + 1) + 1) + 1 + digit;
        // Any digit but 0 becomes 0, and 0 becomes 1, so the text changes whatever was there.
        text[at] = text[at] == '0' ? '1' : '0';
        return text;
    };
    std::vector<uint8_t> tooManyStars = StarListBytes(65, 65, {});
    std::string countsBad = saved;
    size_t line = countsBad.find("StarList binary");
    // Replaces the line together with its newline, since BinaryLine brings a new one. Its checksum
    // is right, so only the count of 65 can be refused.
    countsBad.replace(line, countsBad.find('\n', line) + 1 - line,
                      BinaryLine("StarList", tooManyStars));
    struct Case
    {
        const char* what;
        std::string text;
        const char* logged;
        bool progressKept;
        bool starsKept;
    };
    // Digit 8 + 2 * 4 * 4 = 40 belongs to byte 20, where the word of track 4 starts behind the
    // checksum. Digit 1 lies in the checksum itself, and digit 24 in byte 12, the first star. A
    // flipped checksum costs the record just as flipped data does.
    const Case cases[] = {
        {"a progress byte flipped", flipped("LevelSecrets", 8 + 2 * 4 * 4),
         "LevelSecrets fails its checksum", false, true},
        {"a checksum byte flipped", flipped("LevelSecrets", 1), "LevelSecrets fails its checksum",
         false, true},
        {"a star byte flipped", flipped("StarList", 24), "StarList fails its checksum", true,
         false},
        {"star counts past the list", countsBad, "StarList holds star counts", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder.path);
        std::filesystem::create_directories(folder.path);
        folder.Write("settings", c.text);
        // Both loads of a start, then its save.
        LoadSettings();
        LoadSettings();
        SaveSettings();
        std::vector<std::string> asides = AsideCopies();
        // Three calls went over the file, yet one copy is expected: the first load has to leave a
        // sound file behind, or the second load or the save would keep another.
        ASSERT_EQ(asides.size(), 1u);
        EXPECT_EQ(folder.Read(asides[0]), c.text);
        EXPECT_EQ(LogLinesContaining("file is damaged"), 1);
        EXPECT_EQ(LogLinesContaining(c.logged), 1);
        EXPECT_EQ(LogLinesContaining(asides[0]), 1);
        // The rest of the file is the player's as before.
        EXPECT_EQ(RegistrySettings.ScreenWidth, 800);
        // Each record is judged alone, so damage to the stars leaves the progress as it was, and
        // the other way round.
        EXPECT_EQ(LevelSecrets.LevelProgress[4], c.progressKept ? uint32_t{PROGRESS_RACE_WON} : 0u);
        EXPECT_EQ(StarList.StarsCollected, c.starsKept ? 1 : 0);
    }

    // Damaged while the game ran: the save keeps the file aside before it writes over it.
    std::filesystem::remove_all(folder.path);
    std::filesystem::create_directories(folder.path);
    folder.Write("settings", saved);
    LoadSettings();
    // Digit 20 belongs to byte 10, inside the word of track 1, while the progress checked below is
    // that of track 4.
    const std::string damaged = flipped("LevelSecrets", 20);
    folder.Write("settings", damaged);
    SaveSettings();
    std::vector<std::string> asides = AsideCopies();
    ASSERT_EQ(asides.size(), 1u);
    EXPECT_EQ(folder.Read(asides[0]), damaged);
    EXPECT_EQ(LogLinesContaining("LevelSecrets fails its checksum"), 1);
    // The save writes the progress held in memory and takes nothing from the damaged record, so
    // what was loaded before stays.
    EXPECT_EQ(LevelSecrets.LevelProgress[4], uint32_t{PROGRESS_RACE_WON});
    ReadStore();
}

TEST_F(SettingsTest, ADamagedFileThatCannotBeKeptAsideIsNotWritten)
{
    // The same text that Store writes below, built here so that the file can be compared with it
    // at the end. The volume ends in the letter O, which makes the line damaged.
    const std::string damaged = std::string("[") + KeyPath + "]\nSfxVol DWORD 4 9O\n" +
                                DwordLine("NLaps", 7);
    Store("SfxVol DWORD 4 9O\n" + DwordLine("NLaps", 7));
    // Every name the file could be kept under in the next seconds is taken already.
    for (time_t t = time(nullptr) - 1; t <= time(nullptr) + 5; ++t)
    {
        struct tm local;
        localtime_r(&t, &local);
        char stamp[32];
        strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
        // Attempt 0 is the bare time stamp, and the later ones add -1 to -99. That makes 100 names
        // for each second.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            std::string name = std::string("settings.damaged-") + stamp;
            folder.Write(attempt ? name + "-" + std::to_string(attempt) : name, "taken");
        }
    }
    LoadSettings();
    SaveSettings();
    // Without a copy, writing would destroy the only record of what the player had, so both the
    // load and the save must leave the file as it is.
    EXPECT_EQ(folder.Read("settings"), damaged);
    // Its sound lines are still read.
    EXPECT_EQ(RegistrySettings.NLaps, 7);
    // One line from the load and one from the save, as each of them tries to keep the file and
    // fails.
    EXPECT_EQ(LogLinesContaining("cannot be kept aside"), 2);
}

TEST_F(SettingsTest, SavingOverADamagedFileKeepsItAsideFirst)
{
    LoadSettings();
    const std::string damaged = std::string("[") + KeyPath + "]\nEnvFlag DWORD 4 x\n";
    // The file is damaged after the load, so it is the save that has to notice.
    folder.Write("settings", damaged);
    FrontEndSettings.Laps = 6;
    SaveSettings();
    std::vector<std::string> asides = AsideCopies();
    ASSERT_EQ(asides.size(), 1u);
    EXPECT_EQ(folder.Read(asides[0]), damaged);
    // Keeping the old file does not stop the save: the new file holds the laps changed in memory.
    EXPECT_NE(folder.Read("settings").find("NLaps DWORD 4 6\n"), std::string::npos);
}

TEST_F(SettingsTest, SaveTakesTheNumberOfCarsBackFromTheFrontEnd)
{
    LoadSettings();
    FrontEndSettings.Cars = 8;
    SaveSettings();
    EXPECT_NE(folder.Read("settings").find("NCars DWORD 4 8\n"), std::string::npos);
    // The save also updates RegistrySettings, so the record and the file agree afterwards.
    EXPECT_EQ(RegistrySettings.NCars, 8);
}

TEST_F(SettingsTest, AStoreThatCannotBeOpenedLeavesEverythingToTheDefaults)
{
    // No folder for the file at all (a folder in its place counts as no file, and is made anew).
    for (const char* name : {"ZORVIC_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"})
    {
        // Each variable is recorded before it is unset, so the other tests find the environment as
        // it was. All three have to go for the store to be left without a folder.
        saved.KeepEnv(name);
        unsetenv(name);
    }
    SetDefaultFrontEndSettings();
    FrontEndSettings.Laps = 9;
    // Neither this width nor the laps and the auto brake set around it is a default. That shows
    // which of them a load resets when it has no store: RegistrySettings only.
    RegistrySettings.ScreenWidth = 1;
    CurrentGame.AutoBrake = 1;
    LoadSettings();
    EXPECT_EQ(RegistrySettings.ScreenWidth, 640);
    // Nothing is handed over: the front end keeps what it had.
    EXPECT_EQ(FrontEndSettings.Laps, 9);
    EXPECT_EQ(CurrentGame.AutoBrake, 1);
    // Its own defaults still give a game with sound and level instances.
    EXPECT_EQ(FrontEndSettings.SfxVolume, 90);
    EXPECT_EQ(FrontEndSettings.MusicVolume, 70);
    EXPECT_EQ(FrontEndSettings.InstanceModels, 1);
    ExpectDefaultProgress();
    SaveSettings();
    EXPECT_FALSE(folder.Exists("settings"));
    // Counted over the load and the save together, so the two may report the missing store only
    // once.
    EXPECT_EQ(LogLinesContaining("cannot read the settings file"), 1);
}

TEST_F(SettingsTest, SavingWithoutAStoreSavesNothing)
{
    // No load has run, so there is no section to save into, and the save must not create the file
    // by itself.
    SaveSettings();
    EXPECT_FALSE(folder.Exists("settings"));
    folder.Write("settings", "[another key]\nA DWORD 4 1\n");
    SaveSettings();
    // The file exists but has no section of the game. It must stay exactly as it was, with no
    // section added.
    EXPECT_EQ(folder.Read("settings"), "[another key]\nA DWORD 4 1\n");
}

TEST_F(SettingsTest, OtherSectionsOfTheStoreSurviveLoadAndSave)
{
    folder.Write("settings", "[another key]\nA string 8 \"kept\"\n");
    LoadSettings();
    SaveSettings();
    SettingsStore store = ReadStore();
    SettingsKey* other = FindSettingsKey(&store, "another key");
    // The asserts stop the test before a null pointer is used in the comparison below.
    ASSERT_NE(other, nullptr);
    ASSERT_NE(FindSettingsValue(other, "A"), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(FindSettingsValue(other, "A")->data.data()), "kept");
    EXPECT_NE(FindSettingsKey(&store, KeyPath), nullptr);
}

TEST_F(SettingsTest, SavedStringsEndAtTheirTerminator)
{
    LoadSettings();
    // Fills the field first, so that after the 9 bytes of the path and its terminator the rest is
    // still the letter L. The other two strings are prepared the same way.
    memset(RegistrySettings.LevelDir, 'L', sizeof(RegistrySettings.LevelDir));
    memcpy(RegistrySettings.LevelDir, "levels\\A", 9);
    memset(RegistrySettings.HostComputer, 'H', sizeof(RegistrySettings.HostComputer));
    RegistrySettings.HostComputer[0] = 0;
    memset(FrontEndSettings.PlayerName, 'P', sizeof(FrontEndSettings.PlayerName));
    memcpy(FrontEndSettings.PlayerName, "Bob", 4);
    SaveSettings();
    std::string text = folder.Read("settings");
    EXPECT_NE(text.find("LevelDir string 64 \"levels\\A\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("HostComputer string 33 \"\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PlayerName string 16 \"Bob\"\n"), std::string::npos) << text;
    // A doubled letter could come only from the filling behind a terminator, as a single L, H or P
    // also occurs in the names of the settings.
    EXPECT_EQ(text.find("LL"), std::string::npos) << text;
    EXPECT_EQ(text.find("HH"), std::string::npos) << text;
    EXPECT_EQ(text.find("PP"), std::string::npos) << text;
}

TEST_F(SettingsTest, AFullLengthFrontEndNameIsSavedTerminated)
{
    LoadSettings();
    // These are 16 characters, one more than the stored field of 16 bytes can hold with a
    // terminator. The save has to cut the last one, or the next load would refuse the name and
    // give the default.
    strcpy(FrontEndSettings.PlayerName, "ABCDEFGHIJKLMNOP");
    SaveSettings();
    LoadSettings();
    EXPECT_STREQ(RegistrySettings.PlayerName, "ABCDEFGHIJKLMNO");
    EXPECT_STREQ(FrontEndSettings.PlayerName, "ABCDEFGHIJKLMNO");
}

TEST(CurrentGame, ResetGivesTheStartOfRunRecordAndKeepsTheNetworkChoices)
{
    SavedGlobals saved;
    saved.Keep(CurrentGame);
    // Gives each field the value 0x5A5A5A5A, which is none of the reset values, so a field that
    // the reset does not touch can be told from one it sets.
    memset(&CurrentGame, 0x5A, sizeof(CurrentGame));
    ResetCurrentGame();
    const int32_t kept = 0x5A5A5A5A;
    struct Case
    {
        const char* name;
        int32_t CurrentGameRecord::*field;
        int32_t value;
    };
    const Case cases[] = {
        {"GameType", &CurrentGameRecord::GameType, GAME_TYPE_NONE},
        {"NetRole", &CurrentGameRecord::NetRole, kept},
        {"LevelIndex", &CurrentGameRecord::LevelIndex, -1},
        {"LevelCount", &CurrentGameRecord::LevelCount, 0},
        {"Laps", &CurrentGameRecord::Laps, 0},
        {"RandomCars", &CurrentGameRecord::RandomCars, kept},
        {"RandomTracks", &CurrentGameRecord::RandomTracks, kept},
        {"Reversed", &CurrentGameRecord::Reversed, 0},
        {"Mirrored", &CurrentGameRecord::Mirrored, 0},
        {"AutoBrake", &CurrentGameRecord::AutoBrake, 0},
        {"CarType", &CurrentGameRecord::CarType, 0},
        {"Paused", &CurrentGameRecord::Paused, 0},
        {"Pickups", &CurrentGameRecord::Pickups, 0},
        {"LoadState", &CurrentGameRecord::LoadState, 0},
        {"WorldMeshOn", &CurrentGameRecord::WorldMeshOn, 1},
        {"LocalGhost", &CurrentGameRecord::LocalGhost, 1},
        {"RearViewOn", &CurrentGameRecord::RearViewOn, 0},
        {"PipOn", &CurrentGameRecord::PipOn, 0},
        {"PlayMode", &CurrentGameRecord::PlayMode, 1},
    };
    // The fields are 4 bytes each, so the table must have as many rows as the record has words. A
    // field added to the record without a row here stops the build.
    static_assert(sizeof(cases) / sizeof(cases[0]) == sizeof(CurrentGameRecord) / 4);
    for (const Case& c : cases)
    {
        EXPECT_EQ(CurrentGame.*c.field, c.value) << c.name;
    }
}
