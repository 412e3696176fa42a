// Arbitrary bytes through the settings text parser and formatter alone, with no file in the way,
// so the parser sees many more inputs than the whole-file target. Whatever the parser kept must
// lie inside the store's limits and format to a text that parses back to the same store.
#include "platform/settings_store.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "settings text fuzz: %s\n", what);
        abort();
    }
}

void RequireWithinLimits(const SettingsStore& store)
{
    Require(store.keys.size() <= SETTINGS_KEYS_MAX, "too many sections kept");
    for (const SettingsKey& key : store.keys)
    {
        Require(!key.path.empty() && key.path.size() <= SETTINGS_KEY_PATH_MAX,
                "a section name outside its limits");
        Require(key.values.size() <= SETTINGS_VALUES_MAX, "too many values kept in a section");
        for (const SettingsValue& value : key.values)
        {
            Require(!value.name.empty() && value.name.size() <= SETTINGS_NAME_MAX,
                    "a value name outside its limits");
            Require(value.type >= SETTINGS_TYPE_DWORD && value.type <= SETTINGS_TYPE_BINARY,
                    "a value of no known type");
            Require(!value.data.empty() && value.data.size() <= SETTINGS_VALUE_MAX,
                    "a value size outside its limits");
            Require(value.type != SETTINGS_TYPE_DWORD || value.data.size() == 4,
                    "a DWORD that is not 4 bytes");
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SettingsStore store;
    std::string error;
    int sound = ParseSettingsText(reinterpret_cast<const char*>(data), size, &store, &error);
    Require(sound == 1 || !error.empty(), "a bad line without its reason");
    RequireWithinLimits(store);

    std::string text = FormatSettingsText(store);
    SettingsStore again;
    Require(ParseSettingsText(text.data(), text.size(), &again, &error) == 1,
            "formatted text does not parse");
    // The formatter writes every field of every value, so equal texts are equal stores.
    Require(FormatSettingsText(again) == text, "formatted text parses to another store");
    return 0;
}
