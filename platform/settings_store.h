// The settings store: named, typed values grouped under key paths, kept in one text file
// instead of a registry. One value a line, "name type size value":
//
//   [software\Company\Game\1.0]
//   EnvFlag DWORD 4 1
//   PlayerName string 16 "Player"
//   LevelSecrets binary 60 0011aabb...
//
// Strings are quoted, with %HH for the quote, the percent sign and bytes outside printable
// ASCII; their size is the buffer they fill, terminator included. Names and key paths match
// without regard to case. The file lives in $ZORVIC_CONFIG_DIR/settings, else
// $XDG_CONFIG_HOME/zorvic/settings, else ~/.config/zorvic/settings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum SettingsValueType
{
    SETTINGS_TYPE_DWORD = 0,
    SETTINGS_TYPE_STRING,
    SETTINGS_TYPE_BINARY,
};

// Limits of the reader; a line beyond them is a bad line. Of a file beyond its limit only the
// whole lines up to the limit are read, and the file counts as damaged.
constexpr size_t SETTINGS_FILE_MAX = 4 * 1024 * 1024;
constexpr size_t SETTINGS_LINE_MAX = 1024;
constexpr size_t SETTINGS_NAME_MAX = 63;
constexpr size_t SETTINGS_KEY_PATH_MAX = 255;
constexpr size_t SETTINGS_VALUE_MAX = 256;
constexpr size_t SETTINGS_KEYS_MAX = 16;
constexpr size_t SETTINGS_VALUES_MAX = 256;

struct SettingsValue
{
    std::string name;
    int type;
    // DWORD: 4 little-endian bytes. String: the text, its terminator and zero padding up to the
    // buffer size. Binary: the bytes.
    std::vector<uint8_t> data;
};

struct SettingsKey
{
    std::string path;
    std::vector<SettingsValue> values;
};

struct SettingsStore
{
    std::vector<SettingsKey> keys;
};

enum SettingsReadResult
{
    SETTINGS_READ_OK = 0,
    // No file yet: an empty store. Something that is not a regular file in its place (a FIFO, a
    // folder, a link to a device) is never opened for reading and counts as missing; error
    // then says what stands there.
    SETTINGS_READ_MISSING,
    // Some lines of the file are not readable as settings: the store holds every line that
    // is, and error says which line is bad.
    SETTINGS_READ_DAMAGED,
    // The file cannot be reached at all (no home folder, no permission).
    SETTINGS_READ_FAILED,
};

// Parses a settings file line by line: every sound line goes into the store and a bad one is
// left out. 1 when every line is sound; 0 when one is not, with the first bad line's reason
// ("line 3: ...") and the number of others.
int ParseSettingsText(const char* text, size_t size, SettingsStore* store, std::string* error);
std::string FormatSettingsText(const SettingsStore& store);

// The settings file's path; 0 when no folder can be found for it.
int PlatformGetSettingsPath(std::string* path);
// A SettingsReadResult; error holds the reason unless the result is SETTINGS_READ_OK, or MISSING
// with no file at all.
int PlatformReadSettingsStore(SettingsStore* store, std::string* error);
// Keeps the settings file as it is under a second name (settings.damaged-<date>-<time>) before
// a damaged file is rewritten. 1 with that name, 0 when it could not be kept. Only the newest
// SETTINGS_DAMAGED_KEPT of these copies are kept; older ones are removed.
int PlatformKeepSettingsAside(std::string* asidePath);
constexpr int SETTINGS_DAMAGED_KEPT = 5;
// Creates the folder when needed and replaces the file atomically. 1 on success.
int PlatformWriteSettingsStore(const SettingsStore& store);

SettingsKey* FindSettingsKey(SettingsStore* store, const char* path);
SettingsKey* CreateSettingsKey(SettingsStore* store, const char* path);
const SettingsValue* FindSettingsValue(const SettingsKey* key, const char* name);
// Each replaces a value of the same name or appends a new one. 0 when the name or the size is
// outside the store's limits.
int SetSettingsDword(SettingsKey* key, const char* name, uint32_t value);
// Stores text up to its terminator (at most bufferSize - 1 characters) in a buffer of
// bufferSize bytes; what follows the terminator is never kept.
int SetSettingsString(SettingsKey* key, const char* name, const char* text, size_t bufferSize);
int SetSettingsBinary(SettingsKey* key, const char* name, const void* data, size_t size);
