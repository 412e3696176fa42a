/*
 * Rate-limits physics messages per kind against the race clock: a line inside the interval only
 * raises that kind's held count, and the next line let through is preceded by that count and
 * restarts the interval.
 */
#include "physics/physics_log.h"

#include "race/race_clock.h"
#include "shell/log.h"

#include <cstdio>

PhysicsLogRecord PhysicsLog;

void LogPhysicsLine(PhysicsLogKind kind, const char* line)
{
    if (kind < 0 || kind >= PHYSICS_LOG_KIND_COUNT)
    {
        return;
    }
    // A wrapping difference, so a race clock that passes its top keeps the interval.
    if (PhysicsLog.Started[kind] && RaceTime - PhysicsLog.LastTime[kind] < PHYSICS_LOG_INTERVAL_MS)
    {
        ++PhysicsLog.Held[kind];
        return;
    }
    if (PhysicsLog.Held[kind] > 0)
    {
        char note[96];
        snprintf(note, sizeof(note), "Physics: %d more lines like the next were held back\n",
                 PhysicsLog.Held[kind]);
        AppendToLog(note);
    }
    AppendToLog(line);
    // Until this is set, a kind's first line goes out whatever the race clock reads.
    PhysicsLog.Started[kind] = 1;
    PhysicsLog.LastTime[kind] = RaceTime;
    PhysicsLog.Held[kind] = 0;
    ++PhysicsLog.Written;
}
