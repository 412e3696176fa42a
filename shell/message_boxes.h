// The two message boxes every failure path uses.
#pragma once

constexpr int MB_OK_STYLE = 0;

// Writes "title -- text\n" to the debugger output and shows an OK box. Either may be absent.
int ShowDebugMessage(const char* title, const char* text);
// Shows a box with the given style and returns the button pressed. Right after
// ShowDebugMessage with the same title and text, that box stands for this one.
int ShowMessageBox(const char* title, const char* text, int style);
