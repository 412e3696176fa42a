/*
 * Drives a computer player's car with a state machine that fills its steering and throttle at
 * about 30 Hz. TickAiClock marks the steps in which a tick is due; in those UpdateComputerControls
 * calls RunAiDriver, and in the others it repeats the controls saved from the last tick. A tick
 * refreshes tracking, route and alignment, lets the handler of the current state set the controls,
 * and in the race state passes them through the control laws before snapping and saving them.
 * Handlers change state by writing ai.State, and the new state's handler and timer start on the
 * following tick. InitPlayerAi has to run before the first tick, with the car's type already set.
 */
#include "ai/ai_driver.h"

#include "ai/ai_control.h"
#include "ai/ai_nodes.h"
#include "ai/ai_zones.h"
#include "ai/car_tracking.h"
#include "ai/race_positions.h"
#include "frontend/front_end_settings.h"
#include "objects/objects.h"
#include "physics/contacts.h"
#include "platform/random.h"
#include "race/players.h"
#include "shell/log.h"

#include <cmath>

AiClockRecord AiClock;

namespace
{
// Blend units a second: a full change from one line to the other takes 10 seconds.
constexpr float AI_LINE_BLEND_RATE = 0.1f;
constexpr float AI_OVERTAKE_DISTANCE = 500.0f;
constexpr float AI_OVERTAKE_HOLD = 4.0f;
// A cosine of 45 degrees. ComputeAiSteering scales the alignment by 1.5 inside the dead band, so
// there a heading about 62 degrees off the target already passes.
constexpr float AI_ALIGNED = 0.707f;
constexpr float AI_CORRECTED = 0.2f;
// Long enough to free the nose from what holds it, short enough not to back off the road.
constexpr float AI_BACK_OFF_TIME = 0.4f;
// A forward correction that has not got going by then is pushing against something.
constexpr float AI_STALL_TIME = 1.0f;
// A contact pushing back within about 60 degrees of straight against the heading.
constexpr float AI_NOSE_CONTACT = 0.5f;
constexpr int32_t AI_RANDOM_MAX = 32767;

bool WheelHas(const Car& car, int wheel, uint32_t flag)
{
    return (car.Wheels[wheel].Flags & flag) != 0;
}

// Negative throttle drives forwards, positive brakes or reverses. The values are narrowed to
// int8_t without clamping, so callers must stay within -127 .. 127.
void SetControls(Player* p, int32_t steering, int32_t throttle)
{
    p->Controls.Steering = static_cast<int8_t>(steering);
    p->Controls.Throttle = static_cast<int8_t>(throttle);
}

void UpdateLineBlend(Player* p, float dt)
{
    AiDriver& ai = p->Ai;
    // The target is chosen only when the line changes, so the random offset below is drawn once
    // for a change and not anew on every tick.
    if (ai.CurrentNode && ai.AlternativeLine != ai.PreviousAlternativeLine)
    {
        ai.PreviousAlternativeLine = ai.AlternativeLine;
        if (ai.AlternativeLine)
        {
            ai.LineBlendTarget = 1.0f;
        }
        else if (FrontEndSettings.Cup == 1)
        {
            ai.LineBlendTarget = static_cast<float>(Random()) / AI_RANDOM_MAX * 0.25f;
        }
        else
        {
            ai.LineBlendTarget = 0.0f;
        }
    }
    // At 30 ticks a second this is about 0.0033, and the fmin and fmax below stop the blend on its
    // target instead of letting it swing around it.
    float step = AI_LINE_BLEND_RATE * dt;
    if (ai.LineBlend < ai.LineBlendTarget)
    {
        ai.LineBlend = std::fmin(ai.LineBlend + step, ai.LineBlendTarget);
    }
    else
    {
        ai.LineBlend = std::fmax(ai.LineBlend - step, ai.LineBlendTarget);
    }
}

void UpdateAiTracking(Player* p)
{
    AiDriver& ai = p->Ai;
    UpdateCarTracking(p);
    const Matrix& r = p->CarBody->Body.Rotation;
    Vector forward = {r.look.x, 0.0f, r.look.z};
    // A car pointing straight up or down has no horizontal heading; the last good one is kept so
    // that steering still has a unit vector.
    if (NormaliseVector(&forward) > 0.0f)
    {
        ai.Forward = forward;
    }
    FindCarsAheadAndBehind(p, &ai.CarAhead, &ai.CarBehind, &ai.DistanceAhead, &ai.DistanceBehind);
}

// Counts up from the entry to the state, because the timer starts at the allowance and runs down.
// It stops once the timer reaches zero, so it cannot measure much beyond the allowance.
float TimeInState(const AiDriver& ai)
{
    return AiStateAllowance(ai.State) - ai.StateTimer;
}

bool FirstTickInState(const AiDriver& ai)
{
    // RunAiDriver takes dt off the timer before the handler runs, so the first tick reads about
    // 0.033 s and the second 0.067 s; the limit of 0.05 s falls between them.
    return TimeInState(ai) < 1.5f * AI_TICK_SECONDS;
}

// A front wheel against a wall, or the world pushing the body back against its heading:
// something the car cannot drive through. A wall beside the car does not count.
bool NoseBlocked(const Player* p)
{
    const Car& car = p->Car;
    if (WheelHas(car, 0, WHEEL_CONTACT_WALL) || WheelHas(car, 1, WHEEL_CONTACT_WALL))
    {
        return true;
    }
    const RigidBody& body = p->CarBody->Body;
    // Bounds the walk by the body's own count, so the loop ends even if the links do not.
    int guard = 0;
    for (const BodyContact* c = body.Contacts; c && guard < body.ContactCount; c = c->Next, ++guard)
    {
        const Plane& n = c->ContactPlane;
        const Vector& look = body.Rotation.look;
        if (c->Other == &WorldBody && n.a * look.x + n.b * look.y + n.c * look.z < -AI_NOSE_CONTACT)
        {
            return true;
        }
    }
    return false;
}

// Stuck against something or facing backwards: back out first.
bool CheckNeedReverse(Player* p)
{
    AiDriver& ai = p->Ai;
    const Car& car = p->Car;
    bool touching = car.WheelContactCount != AiWheelsInContact(car) ||
                    p->CarBody->Body.ContactCount > 0;
    // Facing back along the line is enough at any speed; touching something counts only below 3
    // mph, so a scrape at speed does not stop the race.
    if (ai.DirectionSign < 0 || (ai.Speed < AI_SPEED_3_MPH && touching))
    {
        ai.State = AI_STATE_REVERSE_CORRECT;
        return true;
    }
    return false;
}

void AiStateRace(Player* p, float dt)
{
    AiDriver& ai = p->Ai;
    if (CheckNeedReverse(p))
    {
        return;
    }
    if (AiWheelsInContact(p->Car) == 0)
    {
        // The steering below is still set on this tick, but RunAiDriver skips the race corrections
        // because the state is no longer the race.
        ai.State = AI_STATE_IN_THE_AIR;
    }
    SteerTowardsTarget(p);
    // Has to follow SteerTowardsTarget, which overwrites the steering that this scales down.
    HoldYawWithinGrip(p);
    // Full throttle is the starting point; the control laws RunAiDriver applies afterwards cut it
    // back.
    p->Controls.Throttle = -127;
    Player* ahead = ai.CarAhead;
    if (ahead && ahead->Ai.RaceDistance - ai.RaceDistance < AI_OVERTAKE_DISTANCE)
    {
        // Takes the line the car ahead is not on. The hold is renewed while the gap stays short,
        // then runs for 4 seconds before the car returns to the racing line.
        ai.AlternativeLine = ahead->Ai.AlternativeLine ? 0 : 1;
        ai.AlternativeLineHold = AI_OVERTAKE_HOLD;
    }
    else if (ai.AlternativeLineHold > 0.0f)
    {
        ai.AlternativeLineHold -= dt;
    }
    else
    {
        ai.AlternativeLine = 0;
    }
}

void AiStateInTheAir(Player* p)
{
    SetControls(p, 0, -127);
    if (AiWheelsInContact(p->Car) > 0)
    {
        p->Ai.State = AI_STATE_RACE;
    }
}

void AiStateReverseCorrect(Player* p)
{
    AiDriver& ai = p->Ai;
    const Car& car = p->Car;
    if (WheelHas(car, 0, WHEEL_CONTACT_SIDE) && WheelHas(car, 2, WHEEL_CONTACT_SIDE))
    {
        // Wheels 0 and 2 share a side, so the car drives off along the obstacle, with full lock if
        // it faces backwards and half if it faces on. The next branch mirrors this for wheels 1
        // and 3.
        SetControls(p, ai.DirectionSign < 0 ? 127 : 63, -127);
    }
    else if (WheelHas(car, 1, WHEEL_CONTACT_SIDE) && WheelHas(car, 3, WHEEL_CONTACT_SIDE))
    {
        SetControls(p, ai.DirectionSign >= 0 ? -64 : -127, -127);
    }
    else if ((FirstTickInState(ai) && ai.Speed < AI_SPEED_3_MPH && ai.DirectionSign >= 0 &&
              ai.Alignment > 0.0f && NoseBlocked(p)) ||
             (TimeInState(ai) < AI_BACK_OFF_TIME && ai.SavedThrottle > 0))
    {
        // Sent here stopped with its nose against something while it faces on, the car would be
        // handed straight back to the race, or to a forward correction, and push on into it: it
        // backs off first. Only backing sets a reverse throttle in this state.
        SetControls(p, 0, 127);
    }
    else if (ai.Alignment > AI_ALIGNED && ai.DirectionSign > 0)
    {
        ai.State = AI_STATE_RACE;
    }
    else if (ai.SideDistanceB > ai.SideDistanceA)
    {
        // Starts the turn at full throttle; from the next tick the row for the new state supplies
        // the throttle.
        SetControls(p, -127, -127);
        ai.State = AI_STATE_CORRECT_FL;
    }
    else
    {
        SetControls(p, 127, -127);
        ai.State = AI_STATE_CORRECT_FR;
    }
}

// One leg of a turn made by shuttling back and forth. Partner is the leg that takes over when this
// one is blocked: it drives the other way with opposite lock, so the nose keeps swinging in the
// same direction. FL pairs with RR, and FR with RL.
struct CorrectionRow
{
    int32_t State;
    int WallWheels[2];
    int32_t Partner;
    int32_t Steering;
    int32_t SlowThrottle;
    int32_t FastThrottle;
};

// The wall wheels are those leading in the direction of travel: 0 and 1 forwards, 2 and 3 in
// reverse. QuantizeControl later turns 63 into 64 and 7 into 8, which matches the forward rows.
constexpr CorrectionRow CORRECTIONS[] = {
    {AI_STATE_CORRECT_FL, {0, 1}, AI_STATE_CORRECT_RR, -127, -64, -8},
    {AI_STATE_CORRECT_FR, {0, 1}, AI_STATE_CORRECT_RL, 127, -64, -8},
    {AI_STATE_CORRECT_RL, {2, 3}, AI_STATE_CORRECT_FR, -127, 63, 7},
    {AI_STATE_CORRECT_RR, {2, 3}, AI_STATE_CORRECT_FL, 127, 63, 7},
};

void AiStateCorrect(Player* p, const CorrectionRow& row)
{
    AiDriver& ai = p->Ai;
    const Car& car = p->Car;
    // Facing back along the line, the race state would hand the car straight back to the
    // reverse correction, and the three would take turns without the car ever turning.
    if (ai.Alignment > AI_CORRECTED && ai.DirectionSign >= 0)
    {
        ai.State = AI_STATE_RACE;
        return;
    }
    bool wall = WheelHas(car, row.WallWheels[0], WHEEL_CONTACT_WALL) ||
                WheelHas(car, row.WallWheels[1], WHEEL_CONTACT_WALL);
    // Driving forwards, a nose held by something the wheels do not flag counts as a wall.
    bool stalled = row.SlowThrottle < 0 && ai.Speed < AI_SPEED_3_MPH &&
                   TimeInState(ai) > AI_STALL_TIME && NoseBlocked(p);
    // Running out of time ends the leg only for a car that is nearly stopped; one still moving
    // carries on past its 3 seconds.
    if (wall || stalled || (ai.StateTimer <= 0.0f && ai.Speed < AI_SPEED_3_MPH))
    {
        ai.State = row.Partner;
        return;
    }
    SetControls(p, row.Steering, ai.Speed < AI_SPEED_20_MPH ? row.SlowThrottle : row.FastThrottle);
}

void RunStateHandler(Player* p, float dt)
{
    AiDriver& ai = p->Ai;
    switch (ai.State)
    {
    case AI_STATE_STARTING_GRID:
        SetControls(p, 0, 0);
        // The grid and green light states last one tick each, so the race handler first runs on
        // the third tick.
        ai.State = AI_STATE_GREEN_LIGHT;
        return;
    case AI_STATE_GREEN_LIGHT:
        ai.State = AI_STATE_RACE;
        return;
    case AI_STATE_RACE:
        AiStateRace(p, dt);
        return;
    case AI_STATE_IN_THE_AIR:
        AiStateInTheAir(p);
        return;
    case AI_STATE_REVERSE_CORRECT:
    case AI_STATE_FORWARD_CORRECT:
        AiStateReverseCorrect(p);
        return;
    default:
        break;
    }
    // A state with neither a case above nor a row here leaves the controls as they were.
    for (const CorrectionRow& row : CORRECTIONS)
    {
        if (row.State == ai.State)
        {
            AiStateCorrect(p, row);
            return;
        }
    }
}
} // namespace

// TimeInState depends on these values: the reverse correction must allow more than
// AI_BACK_OFF_TIME and the four turning legs more than AI_STALL_TIME, or backing off would not end
// and a stall would not be noticed.
float AiStateAllowance(int32_t state)
{
    switch (state)
    {
    case AI_STATE_REVERSE_CORRECT:
    case AI_STATE_FORWARD_CORRECT:
        return 2.0f;
    case AI_STATE_LANDED:
        return 0.1f;
    case AI_STATE_CORRECT_FL:
    case AI_STATE_CORRECT_FR:
    case AI_STATE_CORRECT_RL:
    case AI_STATE_CORRECT_RR:
        return 3.0f;
    default:
        return 0.0f;
    }
}

void ResetAiClock()
{
    // From zero, the first step of any length makes the driver due at once.
    AiClock.Accumulator = 0.0f;
    AiClock.Due = 0;
}

void TickAiClock(uint32_t ms)
{
    AiClock.Accumulator -= static_cast<float>(ms);
    if (AiClock.Accumulator < 0.0f)
    {
        // Adding a slot instead of resetting keeps the remainder, so the average rate holds. With
        // 10 ms steps from zero the accumulator goes 23, 13, 3, 26, due on the first and fourth
        // steps. A step longer than 33 ms still gives one tick, and the debt makes later steps
        // due.
        AiClock.Accumulator += AI_TICK_MS;
        AiClock.Due = 1;
    }
    else
    {
        AiClock.Due = 0;
    }
}

void UpdateComputerControls(Player* player)
{
    AiDriver& ai = player->Ai;
    if (ai.State == AI_STATE_NULL || !player->CarBody)
    {
        // A driver without its car constants never drives.
        player->Controls.Steering = 0;
        player->Controls.Throttle = 0;
        return;
    }
    if (AiClock.Due)
    {
        RunAiDriver(player, AI_TICK_SECONDS);
        return;
    }
    player->Controls.Steering = ai.SavedSteering;
    player->Controls.Throttle = ai.SavedThrottle;
    // Merged with OR, so flags already set on the controls survive.
    player->Controls.Flags |= ai.SavedFlags;
}

void RunAiDriver(Player* player, float dt)
{
    AiDriver& ai = player->Ai;
    if (!player->CarBody)
    {
        return;
    }
    UpdateLineBlend(player, dt);
    UpdateAiCatchUp(player);
    // Must come before the steering, which reads the current node, the heading and the car ahead.
    UpdateAiTracking(player);
    ChooseAiRoute(player);
    ai.Alignment = ComputeAiSteering(player, dt, &ai.ToTarget, &ai.Across, &ai.SteeringError);
    ai.AbsoluteAlignment = std::fabs(ai.Alignment);
    // Catches a state set by the last tick's handler or by InitPlayerAi, and loads its timer
    // before the handler sees it.
    if (ai.State != ai.PreviousState)
    {
        ai.StateTimer = AiStateAllowance(ai.State);
        ai.PreviousState = ai.State;
    }
    if (ai.StateTimer > 0.0f)
    {
        ai.StateTimer -= dt;
    }
    RunStateHandler(player, dt);
    UseAiWeapon(player, dt);
    // Tests the state the handler has just left. The order below matters, since these steps work
    // on one throttle value: the lift-off comes last and acts only if the car is still being
    // driven forwards.
    if (ai.State == AI_STATE_RACE)
    {
        CorrectSkid(player);
        AvoidTrackEdges(player);
        ApplyNodeSpeedLimit(player);
        BrakeForBends(player);
        LiftOffWhenSliding(player);
    }
    // Snapped before saving, so the steps between ticks repeat exactly what this tick used.
    QuantizeControls(&player->Controls);
    ai.SavedSteering = player->Controls.Steering;
    ai.SavedThrottle = player->Controls.Throttle;
    ai.SavedFlags = player->Controls.Flags;
}

void InitPlayerAi(Player* player)
{
    AiDriver& ai = player->Ai;
    ai.CurrentZoneId = -1;
    ai.InZone = 0;
    for (int32_t id = 0; id < AiZoneTable.HeaderCount && player->CarBody; ++id)
    {
        if (TestCarInZoneId(player, id))
        {
            ai.InZone = 1;
            break;
        }
    }
    ai.CurrentNode = player->CarBody ? FindNodeInLapZone(player) : nullptr;
    ai.LastNode = ai.CurrentNode;
    ai.LookAheadNode = nullptr;
    ai.LastLookAheadNode = nullptr;
    ai.LastRepositionNode = nullptr;
    ai.State = AI_STATE_STARTING_GRID;
    // Differs from the starting state, so the first tick counts as a state change.
    ai.PreviousState = AI_STATE_NULL;
    ai.StateTimer = 0.0f;
    ai.Branch = 0;
    ai.MayReRoll = 1;
    // Rolls left from the last race would pick this race's first branch before any are drawn.
    ai.RouteRolls[0] = ai.RouteRolls[1] = 0;
    const int32_t type = player->Car.Type;
    if (CarInfoTable && type >= 0 && type < CarInfoCount)
    {
        const CarAiInfo& info = CarInfoTable[type].Ai;
        ai.PickupBias = info.PickupBias;
        ai.Suspension = info.Suspension;
        // CorrectSkid reads these by index, so the order here and there must stay the same.
        const float constants[10] = {info.UnderThresh,   info.UnderRange, info.UnderFront,
                                     info.UnderRear,     info.UnderMax,   info.OverThresh,
                                     info.OverRange,     info.OverMax,    info.OverAccThresh,
                                     info.OverAccRange};
        for (int i = 0; i < 10; ++i)
        {
            ai.AiConstants[i] = constants[i];
        }
    }
    else
    {
        // Without the car type's constants the driver would steer on garbage.
        AppendToLog("A computer driver has no constants for its car type and stays still\n");
        ai.PickupBias = 0;
        ai.Suspension = 0;
        for (float& k : ai.AiConstants)
        {
            k = 0.0f;
        }
        // Overrides the starting grid state set above; UpdateComputerControls then holds steering
        // and throttle at zero.
        ai.State = AI_STATE_NULL;
    }
    ai.SideDistanceA = 0.0f;
    ai.SideDistanceB = 0.0f;
    ai.DeadBand = AI_DEAD_BAND;
    ai.DeadBandCap = AI_DEAD_BAND_CAP;
    ai.EdgeOffset = AI_EDGE_OFFSET;
    ai.GrowRate = AI_DEAD_BAND_GROW;
    ai.ShrinkRate = AI_DEAD_BAND_SHRINK;
    ai.AlternativeLine = 0;
    // Matches neither line, so the first tick with a current node picks a blend target.
    ai.PreviousAlternativeLine = -1;
    ai.AlternativeLineHold = 0.0f;
    ai.LineBlend = 0.5f;
    ai.LineBlendTarget = 0.5f;
    ai.TopSpeed = player->Car.TopSpeed;
    ai.Speed = 0.0f;
    ai.LostZoneTimer = 0.0f;
    ai.LostNodeTimer = 0.0f;
    ai.UpsideDownTimer = 0.0f;
    ai.SavedSteering = 0;
    ai.SavedThrottle = 0;
    ai.SavedFlags = 0;
    ai.StuckCheckPosition =
        player->CarBody ? player->CarBody->Body.Position : Vector{0.0f, 0.0f, 0.0f};
    // Read from the row in force now, so the difficulty should be selected before this runs.
    ai.StuckCheckTimer = CurrentAiDifficulty->StuckCheckPeriod;
    if (player->CarBody)
    {
        const Matrix& r = player->CarBody->Body.Rotation;
        Vector forward = {r.look.x, 0.0f, r.look.z};
        ai.Forward = NormaliseVector(&forward) > 0.0f ? forward : Vector{0.0f, 0.0f, 1.0f};
    }
    ai.CarAhead = nullptr;
    ai.CarBehind = nullptr;
    // Far beyond AI_CHASE_DISTANCE, so it reads as no car near until tracking fills it in.
    ai.DistanceAhead = 1000000.0f;
    ai.DistanceBehind = 1000000.0f;
    ai.RacePosition = -1;
    ai.RaceDistance = 0;
    ai.CatchUpDirection = 0;
    ai.WeaponTimer = 0.0f;
}
