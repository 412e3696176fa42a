#include "shell/settings.h"

RegistrySettingsRecord RegistrySettings = []
{
    RegistrySettingsRecord r{};
    r.ScreenWidth = 640;
    r.ScreenHeight = 480;
    r.ScreenBpp = 32;
    r.DrawDevice = 1;
    r.Brightness = 256;
    r.Contrast = 256;
    r.SfxChannels = 16;
    return r;
}();
CurrentGameRecord CurrentGame;

// Not yet built: the settings file.
void LoadSettings() {}

void SaveSettings() {}

void ResetCurrentGame() {}
