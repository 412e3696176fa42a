/*
 * Opens the game window at the size in RegistrySettings, using 640 or 480 for a value of zero or
 * less, then hides the cursor.
 */
#include "shell/main_window.h"

#include "platform/window.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

int CreateMainWindow()
{
    int width = RegistrySettings.ScreenWidth > 0 ? RegistrySettings.ScreenWidth : 640;
    int height = RegistrySettings.ScreenHeight > 0 ? RegistrySettings.ScreenHeight : 480;
    if (!PlatformCreateWindow("Zorvic", FullScreen, width, height))
    {
        return 0;
    }
    PlatformSetCursor(PLATFORM_CURSOR_HIDDEN);
    return 1;
}
