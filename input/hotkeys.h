// The hotkey table: keyboard keys bound to handlers that the race frame polls once per frame,
// and the built-in camera, car and debug keys.
#pragma once
#include <cstdint>

typedef void (*HotkeyHandler)();

struct Hotkey
{
    int32_t Modifier; // must be down; the key itself when none was given
    int32_t Excluded; // must be up; 0 for none (key code 0 is never down)
    int32_t Key;
    int32_t Edge; // non-zero: only in the frame the key goes down; 0: every frame it is held
    HotkeyHandler Handler;
};

constexpr int HOTKEY_TABLE_SIZE = 50;

struct HotkeyTableRecord
{
    Hotkey Entries[HOTKEY_TABLE_SIZE]; // in the order they were added
    int32_t Count;
};

extern HotkeyTableRecord HotkeyTable;

// The number put into the next screen-grab file name.
extern int32_t ScreenGrabCounter;
// While set the hidden visibility boxes are taken from the local car instead of the camera.
extern int32_t VisiFromLocalCar;

void ClearHotkeys();
// Key codes index the keyboard state. 1, or 0 when the table is full or a code is outside it
// (nothing is stored then).
int AddHotkey(int32_t modifier, int32_t excluded, int32_t key, HotkeyHandler handler, int32_t edge);
// The built-in keys F10, Page Up, Page Down and F1 to F8, in that order.
void InstallDebugHotkeys();
// Calls, in table order, the handler of every entry whose keys are as it asks.
void ProcessHotkeys();

void HotkeyMoveCarToCamera();
void HotkeyPreviousCar();
void HotkeyNextCar();
void HotkeyNextFollowCamera();
void HotkeyRearViewWindow();
void HotkeyPipWindow();
void HotkeyNextPipTarget();
void HotkeyRailCamera();
void HotkeyFreeCamera();
void HotkeyToggleVisiFromCar();
void HotkeyScreenGrab();
