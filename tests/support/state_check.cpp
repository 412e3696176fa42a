#include "support/state_check.h"

#include "platform/audio.h"
#include "platform/draw_device.h"
#include "platform/files.h"
#include "platform/input.h"
#include "race/players.h"
#include "shell/loading_screen.h"
#include "shell/program_entry.h"
#include "sound/music.h"
#include "sound/sound.h"

#include <cstdlib>
#include <sstream>

namespace
{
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

std::string Env(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "(unset)";
}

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
    {"data root", [] { return std::string(PlatformGetDataRoot()); }},
};
} // namespace

void GlobalStateCheck::OnTestStart(const ::testing::TestInfo&)
{
    before.clear();
    for (const Watched& w : WatchedState)
    {
        before.push_back(w.read());
    }
}

void GlobalStateCheck::OnTestEnd(const ::testing::TestInfo&)
{
    for (size_t i = 0; i < before.size(); ++i)
    {
        std::string now = WatchedState[i].read();
        if (now != before[i])
        {
            ADD_FAILURE() << "the test left " << WatchedState[i].name << " changed: " << before[i]
                          << " before, " << now << " after";
        }
    }
}
