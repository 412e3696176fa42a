// The physics log lines, held to one line of a kind per second of race time: an overloaded scene
// repeats the same complaint every step, and a line for each would bury everything else.
#pragma once
#include <cstdint>

enum PhysicsLogKind : int32_t
{
    PHYSICS_LOG_REFUSED_CONTACTS = 0,
    PHYSICS_LOG_REFUSAL_TOTALS,
    PHYSICS_LOG_TRIMMED_CONTACTS,
    PHYSICS_LOG_DISCARDED_SOLUTION,
    PHYSICS_LOG_FROZEN_BODY,
    PHYSICS_LOG_FAST_BODY,
    PHYSICS_LOG_KIND_COUNT,
};

constexpr uint32_t PHYSICS_LOG_INTERVAL_MS = 1000;

struct PhysicsLogRecord
{
    int32_t Started[PHYSICS_LOG_KIND_COUNT]; // a line of the kind was written
    uint32_t LastTime[PHYSICS_LOG_KIND_COUNT]; // race time of that line
    int32_t Held[PHYSICS_LOG_KIND_COUNT];      // lines held back since
    int32_t Written;                           // lines written in all
};
extern PhysicsLogRecord PhysicsLog;

// Writes the line (ending in a newline) unless a line of its kind went out less than the interval
// ago; the next one written says how many were held back in between.
void LogPhysicsLine(PhysicsLogKind kind, const char* line);
