// Arbitrary bytes as the settings file. The reader must accept or refuse them without a fault;
// what it accepts must format and parse back to the same store; and the game's own load of it
// must leave every setting inside its checks.
#include "platform/settings_store.h"
#include "shell/log.h"
#include "shell/settings.h"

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
    if (ParseSettingsText(reinterpret_cast<const char*>(data), size, &store, &error))
    {
        std::string text = FormatSettingsText(store);
        SettingsStore again;
        Require(ParseSettingsText(text.data(), text.size(), &again, &error) == 1,
                "formatted text does not parse");
        Require(SameStore(store, again), "formatted text parses to another store");
    }

    FILE* file = fopen((SettingsFolder + "/settings").c_str(), "wb");
    Require(file && fwrite(data, 1, size, file) == size && fclose(file) == 0,
            "cannot write the settings file");
    LoadSettings();
    const RegistrySettingsRecord& r = RegistrySettings;
    Require(Terminated(r.PlayerName) && Terminated(r.LevelDir) && Terminated(r.HostComputer),
            "a string setting is not terminated");
    Require(r.CarType >= 0 && r.CarType < 35 && r.DrawDevice >= 0 && r.DrawDevice < 3 &&
                r.SfxChannels >= 1 && r.SfxChannels <= 64 && r.ScreenWidth > 0 &&
                r.ScreenHeight > 0 && r.PlayMode >= 0 && r.PlayMode <= 3,
            "a table index or size out of range");
    Require(StarList.StarsCollected >= 0 && StarList.StarsCollected <= STAR_LIST_LENGTH,
            "the star count does not fit the star list");
    return 0;
}
