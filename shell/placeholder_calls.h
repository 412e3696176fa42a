// Calls into subsystems that are not built yet end in placeholders; each notes its own name
// here, so tests can check that start-up and shut-down reach them in their order.
#pragma once

// None outside tests.
inline void (*PlaceholderCallHook)(const char* name) = nullptr;

inline void NotePlaceholderCall(const char* name)
{
    if (PlaceholderCallHook)
    {
        PlaceholderCallHook(name);
    }
}
