// The in-race display and the overlays drawn over the main view. The update half of the frame
// advances the display's timers and fills RaceHudList from the race state; the drawing half
// only draws that list.
#pragma once
#include "maths/vector.h"

#include <cstdint>

struct Player;

// 1 once the local player and every other active player have finished.
extern int32_t AllPlayersFinished;

// What the display reads of each car's laps, engine and race progress, by player slot, copied
// from the players each frame.
struct HudCarState
{
    int32_t LapsDone;
    int32_t CurrentLapTime; // ms
    int32_t LastLapTime;
    int32_t BestLapTime;
    float LapFraction; // 0 .. 1 round the lap
    int32_t BeforeLine; // 1 until the car first crosses the line
    float ArrowAngle;   // radians, the direction arrow's turn
    float EngineRevs;
    float TopEnd;
    uint32_t NewestStateTime; // ms of the newest received state of a remote car
    int32_t SignTimer;        // the direction sign shows while it runs down from 640
    int32_t WrongWay;
};
constexpr int HUD_CAR_STATES = 300;
extern HudCarState HudCars[HUD_CAR_STATES];
// The track's best time shown in a time trial; HUD_NO_RECORD_MS when there is none.
constexpr int32_t HUD_NO_RECORD_MS = 1800000;
extern int32_t HudRecordTime;
extern int32_t HudGhostLapTime;
// The race clock the race time shows, in ms.
extern uint32_t HudRaceClockMs;
// The length of the racing line, for the gaps in metres.
extern float HudTrackLength;

struct HudStateRecord
{
    int32_t WrongWayShown;
    float WrongWayTimer;
    int32_t RevLightLevels[7]; // 0 .. 1024
    int32_t ChallengeFlash;    // ms
    int32_t DisplayedPosition;
    float FinishNumberSize;
    float ResultsSlide;
};
extern HudStateRecord HudState;

// 0-4: mph, mph scaled, fpm, kph, kph scaled.
extern int32_t SpeedUnits;

// The state the race set-up clears before each race.
void ResetRaceHud();
// The display's timers and counters for this frame; called before any drawing.
void UpdateRaceHud();
// The two halves of it: the race state the display reads, then the display from that state.
void GatherHudRaceState();
void BuildRaceHud();
void DrawRaceHud();
void DrawReplayBanner();

// Set when the practice star is found; the star blinks while it runs down (ms).
extern int32_t StarFoundTimer;
// 1 in practice on a level whose star has been found.
bool StarFoundShown();
// This frame's part of the blink.
bool StarFoundVisible();
void UpdateStarFound();
// The found star spinning in front of every view.
void DrawStarFound();
// The name over another player's car, in camera space, as the current view sees it.
struct NameTag
{
    char Text[32];
    Vector At; // the first cell's corner
    float CellWidth, CellHeight;
    uint32_t Colour; // ARGB
};
// 0 when the player gets no tag in this view (the local player, no car, behind or too far).
int BuildNameTag(const Player* player, NameTag* tag);
// Each other car's driver name over it, fading with distance, in network games.
void DrawNameTags();

// A direction-sign trigger: the high 16 bits of the parameter must equal the player's sign
// counter, so each sign of a lap shows once and in order; icon 11 shows nothing.
void ShowDirectionSign(Player* player, int32_t parameter);
