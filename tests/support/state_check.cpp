/*
 * Takes a picture of chosen global state as text before a test and compares it with a second
 * picture after it. A table pairs a printed name with a function that reads the present value, and
 * the two event handlers walk that table in the same order, so a text is matched to its entry by
 * index alone. Plain values are shown as they are and whole records as a hash, so a failure can
 * name what changed without the records needing comparison operators.
 */
#include "support/state_check.h"

#include "ai/ai_nodes.h"
#include "ai/ai_zones.h"
#include "cars/car.h"
#include "frontend/front_end_settings.h"
#include "input/input_devices.h"
#include "input/key_bindings.h"
#include "level/level_info.h"
#include "platform/audio.h"
#include "platform/draw_device.h"
#include "platform/files.h"
#include "platform/input.h"
#include "race/players.h"
#include "race/start_data.h"
#include "render/display_device.h"
#include "render/render_settings.h"
#include "render/texture_pages.h"
#include "shell/loading_screen.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "sound/music.h"
#include "sound/sound.h"

#include <cstdlib>
#include <sstream>

namespace
{
// The readers are lambdas that capture nothing, which is what lets them convert to a plain
// function pointer.
struct Watched
{
    const char* name;
    std::string (*read)();
};

template <typename T> std::string Text(T value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

// The keys a table holds down, by code.
std::string KeysDown(const uint8_t* keys)
{
    std::string down;
    for (int code = 0; code < INPUT_KEY_COUNT; ++code)
    {
        if (keys[code])
        {
            // The code is an int, so it prints as a number: codes 3 and 7 held down give "3 7 ".
            down += Text(code) + " ";
        }
    }
    return down.empty() ? "none" : down;
}

// A whole record stands for itself by a hash of its bytes: any change of it shows.
template <typename T> std::string Digest(const T& record)
{
    // Padding bytes count too, and a pointer member counts by its address, so a change in what it
    // points to does not show.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < sizeof(T); ++i)
    {
        // Multiplying after each byte makes the result depend on the order of the bytes as well as
        // their values.
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    std::ostringstream s;
    s << "bytes hashed to " << std::hex << hash;
    return s.str();
}

std::string Env(const char* name)
{
    const char* value = getenv(name);
    // Streaming or copying a null pointer as a string is not allowed, and the marker keeps an
    // unset variable apart from one set to nothing.
    return value ? value : "(unset)";
}

// Entries that read a pointer compare the address only: a list or table edited in place passes
// unless its count is read beside it.
const Watched WatchedState[] = {
    {"NoSound", [] { return Text(NoSound); }},
    {"SfxVolume", [] { return Text(SfxVolume); }},
    {"MusicVolume", [] { return Text(MusicVolume); }},
    {"SDL_AUDIODRIVER", [] { return Env("SDL_AUDIODRIVER"); }},
    {"offline audio", [] { return Text(PlatformAudioIsOffline()); }},
    {"draw backend", [] { return Text(DrawCurrentBackend()); }},
    {"scripted input", [] { return Text(PlatformIsScriptedInputSelected()); }},
    {"LoadingScreenSeen", [] { return Text(LoadingScreenSeen); }},
    {"ConsumerMode", [] { return Text(ConsumerMode); }},
    {"ActivePlayerList", [] { return Text(static_cast<const void*>(ActivePlayerList)); }},
    {"car model sets", [] { return Text(CarModelSetCount()); }},
    {"data root", [] { return std::string(PlatformGetDataRoot()); }},
    {"QuitRequested", [] { return Text(static_cast<int>(QuitRequested)); }},
    {"LogFileName", [] { return std::string(LogFileName ? LogFileName : "(none)"); }},
    {"TexturePages", [] { return Text(static_cast<const void*>(TexturePages)); }},
    {"TextureFormatFound", [] { return Text(TextureFormatFound); }},
    {"TextureReduction",
     []
     {
         return Text(TextureReduction.car) + " " + Text(TextureReduction.effect) + " " +
                Text(TextureReduction.level);
     }},
    {"RegistrySettings", [] { return Digest(RegistrySettings); }},
    {"FrontEndSettings", [] { return Digest(FrontEndSettings); }},
    {"CurrentGame", [] { return Digest(CurrentGame); }},
    {"StartData", [] { return Digest(StartData); }},
    {"KeyBindings", [] { return Digest(KeyBindings); }},
    {"LevelSettings", [] { return Digest(LevelSettings); }},
    {"DisplayState", [] { return Digest(DisplayState); }},
    {"RenderSettings", [] { return Digest(RenderSettings); }},
    {"RenderOptions", [] { return Digest(RenderOptions); }},
    {"TextureFormats", [] { return Digest(TextureFormats); }},
    {"KeyboardState", [] { return KeysDown(KeyboardState); }},
    {"PreviousKeyboardState", [] { return KeysDown(PreviousKeyboardState); }},
    {"AiZoneTable",
     [] { return Text(static_cast<const void*>(AiZoneTable.Zones)) + " " + Text(AiZoneTable.Count); }},
    {"AiNodeTable",
     [] { return Text(static_cast<const void*>(AiNodeTable.Nodes)) + " " + Text(AiNodeTable.Count); }},
};
} // namespace

void GlobalStateCheck::OnTestStart(const ::testing::TestInfo&)
{
    // Without this the texts of the previous test would stay at the front and be compared in place
    // of the new ones.
    before.clear();
    for (const Watched& w : WatchedState)
    {
        before.push_back(w.read());
    }
}

// GoogleTest calls this after the fixture has been torn down and destroyed, so state put back in a
// destructor counts as restored.
void GlobalStateCheck::OnTestEnd(const ::testing::TestInfo&)
{
    for (size_t i = 0; i < before.size(); ++i)
    {
        std::string now = WatchedState[i].read();
        if (now != before[i])
        {
            // A non-fatal failure, so the loop goes on and one test can report several changed
            // entries.
            ADD_FAILURE() << "the test left " << WatchedState[i].name << " changed: " << before[i]
                          << " before, " << now << " after";
        }
    }
}
