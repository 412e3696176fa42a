// Message boxes and the debugger output channel.
#pragma once
#include <string>

constexpr int MESSAGE_BOX_OK = 0;
constexpr int MESSAGE_BOX_RESULT_OK = 1;

// Shows a box with an OK button and waits for it, whenever a display exists (even before the
// window does). Without one, with ZORVIC_NO_DIALOGS=1, or when the box cannot be shown, the text
// is printed to standard error instead and never blocks.
int PlatformShowMessageBox(const char* title, const char* text, int style);

// The stand-in for the debugger output: the writer the game routes it to (its log), or a
// capture buffer for tests; with neither it goes nowhere, as with no debugger attached.
void PlatformDebugOutput(const char* text);
void PlatformRouteDebugOutput(void (*write)(const char* text));
void PlatformCaptureDebugOutput(std::string* sink);

// Boxes shown so far, for tests that check a failure path showed its message.
int PlatformMessageBoxCount();
const char* PlatformLastMessageBoxText();
const char* PlatformLastMessageBoxTitle();
