// A line of race state a few times a second, for the end-to-end test that drives the game binary
// from outside: nothing in the game reads it, and it is written only when the test asks.
#pragma once

// Opens the file (truncated) and installs the writer after each main-loop pass; false when the
// file cannot be written.
bool StartStateDump(const char* realPath);
void StopStateDump();
