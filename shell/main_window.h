// The one main window.
#pragma once

// Creates the window titled "Zorvic": full screen, or windowed with a client area of the
// ScreenWidth x ScreenHeight setting. 1 on success.
int CreateMainWindow();
