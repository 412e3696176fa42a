// A hash of the physical state of every awake body, so two runs can be compared bit for bit.
#pragma once
#include <cstdint>

// FNV-1a over each awake object's position, velocity, angular velocity and orientation bits, in
// ObjectList order.
uint64_t HashAwakeBodies();
