// The hotkey table.
#pragma once

void ClearHotkeys();
void InstallDebugHotkeys();
