// Drawing of the loading screen, for shell/loading_screen.cpp: the background with the race
// information, drawn by the main thread before the loading thread starts, and the bar strip the
// thread redraws every frame.
#pragma once
#include "shell/loading_screen_text.h"

#include <cstdint>

// What the thread needs of the view, taken by the main thread, so the thread reads no render
// settings the load may change.
struct LoadingView
{
    float scaleX; // screen units per unit of the 640x480 layout
    float scaleY;
    int32_t width; // pixels
    int32_t height;
};

// Loads the background pictures of the row chosen by seen, draws the whole screen into every
// buffer of the flip chain, presents it and frees the pictures again; fills view.
void DrawLoadingBackground(const LoadingScreenText& text, int seen, LoadingView* view);
// 1 before the thread starts, 0 once it has ended: while shared, the device is handed to
// whichever thread holds its lock.
void ShareDeviceWithLoadingThread(int on);
// The error box of a thread that could not be made.
void ShowLoadThreadError();
// On the loading thread before its first frame.
void BeginLoadingThreadView(const LoadingView& view);
// One thread frame: present, then the bar at percent, its box and the current file name.
void DrawLoadingBarFrame(const LoadingView& view, float percent);
