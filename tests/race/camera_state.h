// The camera globals a camera test changes, kept to be put back after it.
#pragma once
#include "race/cameras.h"
#include "race/race_clock.h"
#include "support/saved_globals.h"

inline void KeepCameraState(SavedGlobals* saved)
{
    saved->Keep(CameraTable);
    saved->Keep(MainCamera);
    saved->Keep(RearViewCamera);
    saved->Keep(PipCamera);
    saved->Keep(FireworkCamera);
    saved->Keep(FrameTime);
}
