// A hash of the physical state of every body, so two runs can be compared bit for bit.
#pragma once
#include <cstdint>

// FNV-1a, in ObjectList order, over each live object's id and what its body carries into the
// next step: pose, velocities, the pending impulses and push-out shift, the rest timer and the
// sleeping flag. Sleeping bodies are in it too: one that wakes in one run and not the other
// shows at once.
uint64_t HashBodyStates();
