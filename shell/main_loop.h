// The main loop, its state function and the window's message handling.
#pragma once
#include <cstdint>

#include "platform/window.h"

// The current main-loop state: one frame per call; each state installs its successor.
extern void (*MainLoopFunction)();
// Called after every pass of the loop when set; the state dump of the end-to-end test uses it.
extern void (*MainLoopWatcher)();

// Turns the loop until QuitRequested; returns the exit code of the quit message, or 0.
int RunMainLoop();
int MainWindowProc(const WindowMessage& msg);
void SelectStartState();
// Runs instead of the state function while the program is in the background.
void UpdateWhileInactive();
