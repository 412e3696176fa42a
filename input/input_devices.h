// Keyboard, mouse and joysticks.
#pragma once

// 1 on success; a failure ends the program after start-up.
int InitInput();
void ReleaseInput();
