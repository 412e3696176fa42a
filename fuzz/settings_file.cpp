// Arbitrary bytes as the settings file. The reader must take what lines it can without a fault;
// what it took must format and parse back to the same store; and the game's own load of it must
// leave every setting inside its checks.
#include "cars/car_info.h"
#include "input/input_devices.h"
#include "platform/settings_store.h"
#include "render/display_device.h"
#include "shell/log.h"
#include "shell/settings.h"
#include "sound/sound.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
std::string SettingsFolder;

void RemoveSettingsFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(SettingsFolder, ec);
}

bool SameStore(const SettingsStore& a, const SettingsStore& b)
{
    if (a.keys.size() != b.keys.size())
    {
        return false;
    }
    for (size_t k = 0; k < a.keys.size(); ++k)
    {
        const SettingsKey& x = a.keys[k];
        const SettingsKey& y = b.keys[k];
        if (x.path != y.path || x.values.size() != y.values.size())
        {
            return false;
        }
        for (size_t v = 0; v < x.values.size(); ++v)
        {
            if (x.values[v].name != y.values[v].name || x.values[v].type != y.values[v].type ||
                x.values[v].data != y.values[v].data)
            {
                return false;
            }
        }
    }
    return true;
}

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "settings fuzz: %s\n", what);
        abort();
    }
}

template <size_t N> bool Terminated(const char (&text)[N])
{
    return memchr(text, 0, N) != nullptr;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A memory-backed folder keeps the file writes of every run cheap.
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / "zorvic-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
    {
        abort();
    }
    SettingsFolder = pattern;
    atexit(RemoveSettingsFolder);
    setenv("ZORVIC_CONFIG_DIR", SettingsFolder.c_str(), 1);
    LogFileName = nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SettingsStore store;
    std::string error;
    // Whatever lines the reader kept, sound or not, must format and parse back whole.
    ParseSettingsText(reinterpret_cast<const char*>(data), size, &store, &error);
    std::string text = FormatSettingsText(store);
    SettingsStore again;
    Require(ParseSettingsText(text.data(), text.size(), &again, &error) == 1,
            "formatted text does not parse");
    Require(SameStore(store, again), "formatted text parses to another store");

    FILE* file = fopen((SettingsFolder + "/settings").c_str(), "wb");
    Require(file && fwrite(data, 1, size, file) == size && fclose(file) == 0,
            "cannot write the settings file");
    LoadSettings();
    // A damaged input is kept aside on every run; only the last input matters here.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(SettingsFolder, ec))
    {
        if (entry.path().filename().string().rfind("settings.damaged", 0) == 0)
        {
            std::filesystem::remove(entry.path(), ec);
        }
    }
    const RegistrySettingsRecord& r = RegistrySettings;
    Require(Terminated(r.PlayerName) && Terminated(r.LevelDir) && Terminated(r.HostComputer),
            "a string setting is not terminated");
    Require(r.CarType >= 0 && r.CarType < BUILT_IN_CAR_TYPE_COUNT && r.DrawDevice >= 0 &&
                r.DrawDevice < DRAW_DEVICE_TABLE_SIZE && r.Joystick >= -1 &&
                r.Joystick < MAX_JOYSTICKS && r.SfxChannels >= 1 &&
                r.SfxChannels <= SOUND_CHANNEL_COUNT && r.ScreenWidth > 0 &&
                r.ScreenHeight > 0 && r.PlayMode >= 0 && r.PlayMode <= 3,
            "a table index or size out of range");
    Require(StarList.StarsCollected >= 0 && StarList.StarsCollected <= STAR_LIST_LENGTH,
            "the star count does not fit the star list");
    return 0;
}
