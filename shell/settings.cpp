#include "shell/settings.h"

RegistrySettingsRecord RegistrySettings = {640, 480, 32, 1, 256, 256, 16};
CurrentGameRecord CurrentGame;

// Not yet built: the settings file.
void LoadSettings()
{
}

void SaveSettings()
{
}

void ResetCurrentGame()
{
}
