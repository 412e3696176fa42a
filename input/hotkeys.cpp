/*
 * Binds key combinations to handlers in one fixed-size table and decides on each poll which of
 * them run. New entries go at the end until ClearHotkeys resets the count, so installing the
 * built-in keys twice without it makes their handlers run twice. ProcessHotkeys reads no device
 * itself: it compares KeyboardState with PreviousKeyboardState, so ReadKeyboard has to come first
 * in a frame.
 */
#include "input/hotkeys.h"

#include "input/input_devices.h"

HotkeyTableRecord HotkeyTable;

namespace
{
enum BuiltInKey
{
    KEY_F1 = 59,
    KEY_F2 = 60,
    KEY_F3 = 61,
    KEY_F4 = 62,
    KEY_F5 = 63,
    KEY_F6 = 64,
    KEY_F7 = 65,
    KEY_F8 = 66,
    KEY_F10 = 68,
    KEY_PAGE_UP = 201,
    KEY_PAGE_DOWN = 209,
};

// Ended by the row whose key is 0.
const Hotkey DebugHotkeys[] = {
    {0, 0, KEY_F10, 1, HotkeyMoveCarToCamera}, {0, 0, KEY_PAGE_UP, 1, HotkeyPreviousCar},
    {0, 0, KEY_PAGE_DOWN, 1, HotkeyNextCar},   {0, 0, KEY_F1, 1, HotkeyNextFollowCamera},
    {0, 0, KEY_F2, 1, HotkeyRearViewWindow},   {0, 0, KEY_F3, 1, HotkeyPipWindow},
    {0, 0, KEY_F4, 1, HotkeyNextPipTarget},    {0, 0, KEY_F5, 1, HotkeyRailCamera},
    {0, 0, KEY_F6, 1, HotkeyFreeCamera},       {0, 0, KEY_F7, 1, HotkeyToggleVisiFromCar},
    {0, 0, KEY_F8, 1, HotkeyScreenGrab},       {0, 0, 0, 0, nullptr},
};

bool IsKeyCode(int32_t code)
{
    // Code 0 passes, which lets a caller give 0 for no modifier or no excluded key.
    return code >= 0 && code < INPUT_KEY_COUNT;
}
} // namespace

void ClearHotkeys()
{
    HotkeyTable.Count = 0;
}

int AddHotkey(int32_t modifier, int32_t excluded, int32_t key, HotkeyHandler handler, int32_t edge)
{
    if (HotkeyTable.Count < 0 || HotkeyTable.Count >= HOTKEY_TABLE_SIZE)
    {
        return 0;
    }
    // Every code indexes the keyboard state, so one outside it is refused here, not read later.
    if (!IsKeyCode(modifier) || !IsKeyCode(excluded) || !IsKeyCode(key))
    {
        return 0;
    }
    Hotkey& h = HotkeyTable.Entries[HotkeyTable.Count++];
    // With the key as its own modifier, ProcessHotkeys needs no special case: F1 alone is stored
    // as 59 and 59, and the same byte is tested twice.
    h.Modifier = modifier ? modifier : key;
    h.Excluded = excluded;
    h.Key = key;
    h.Edge = edge;
    h.Handler = handler;
    return 1;
}

void InstallDebugHotkeys()
{
    for (const Hotkey* row = DebugHotkeys; row->Key != 0; ++row)
    {
        AddHotkey(row->Modifier, row->Excluded, row->Key, row->Handler, row->Edge);
    }
}

void ProcessHotkeys()
{
    // A handler may add or clear entries, so the count is read afresh for each one.
    for (int i = 0; i < HotkeyTable.Count && i < HOTKEY_TABLE_SIZE; ++i)
    {
        const Hotkey h = HotkeyTable.Entries[i];
        if (!KeyboardState[h.Modifier] || KeyboardState[h.Excluded] || !KeyboardState[h.Key])
        {
            continue;
        }
        // The edge test looks at Key alone, so pressing the modifier while Key is already held
        // does not fire an edge entry.
        if (h.Edge && PreviousKeyboardState[h.Key])
        {
            continue;
        }
        if (h.Handler)
        {
            h.Handler();
        }
    }
}
