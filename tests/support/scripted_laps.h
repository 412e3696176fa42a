// The scripted centreline driver on the keys in a headless race of one car, as the yardstick of
// a computer car's lap times on the same track, way round and car.
#pragma once
#include "cars/centreline_track.h"
#include "support/headless_race.h"

#include <vector>

// Its lap times, ms, within limitMs of race time; none when the race did not start.
inline std::vector<int32_t> ScriptedCentrelineLaps(int level, int reversed, int laps,
                                                   uint32_t seed, int carType, uint32_t limitMs)
{
    // The speed the car and race tests give it on the straights.
    constexpr float FASTEST = 1800.0f;
    std::vector<int32_t> times;
    LevelGeometry geometry;
    const HeadlessRaceSetup s = {level, 1, reversed, 0, laps, seed, carType, 1};
    if (!BuildLevelGeometry(GetLevelDesign(level), &geometry) || !StartHeadlessRace(s))
    {
        return times;
    }
    Player* p = ActivePlayerList;
    CentrelineDriver driver;
    driver.Start(&geometry, reversed, p->CarBody->Body.Position);
    ScriptedKeys keys;
    while (RaceTime < limitMs && !p->HasFinished)
    {
        if (CountdownTime == 0)
        {
            driver.DriveOn(&keys, p, FASTEST);
        }
        PlatformAdvanceScriptedInput();
        RunHeadlessFrame();
        if (p->Timing.LapsCompleted > static_cast<int>(times.size()))
        {
            times.push_back(p->Timing.LastLapTime);
        }
    }
    // The next race starts with no key held.
    for (int action : {KEY_LEFT, KEY_RIGHT, KEY_FWD, KEY_BACK})
    {
        keys.Hold(action, false);
    }
    PlatformAdvanceScriptedInput();
    EndHeadlessRace();
    return times;
}
