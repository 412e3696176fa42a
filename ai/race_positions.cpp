/*
 * Ranks the players by distance covered, sets the catch-up of computer cars from that ranking,
 * picks their branches, and detects and puts back stuck cars. UpdateRacePositions refreshes the
 * race distances before it reorders RacePositions, and UpdateAiCatchUp reads both results. The
 * stuck checks only raise request bits in Controls.Flags; RepositionCarOnTrack does the moving,
 * starting from the nodes that car tracking left in the player's AiDriver. CurrentAiDifficulty
 * supplies the limits for catch-up and stuck checks alike.
 */
#include "ai/race_positions.h"

#include "ai/ai_nodes.h"
#include "ai/ai_zones.h"
#include "ai/route_choice.h"
#include "cars/car_sounds.h"
#include "level/level_list.h"
#include "level/level_load.h"
#include "maths/rotation.h"
#include "physics/collision_polys.h"
#include "race/race_clock.h"
#include "shell/settings.h"
#include "objects/objects.h"
#include "race/players.h"
#include "race/ghost_car.h"
#include "race/position_nodes.h"

#include <algorithm>
#include <cmath>

Player* RacePositions[RACE_POSITION_SLOTS];
Player* RaceLeader = nullptr;

namespace
{
constexpr float MPH = 89.445435f;
// UpdateAiCatchUp sets boost levels 0 to 3 but hold levels 1 to 3, which matches four entries in
// the boost tables and three in the hold tables.
const float BOOST_LOW[4] = {1.0f * MPH, 1.5f * MPH, 2.0f * MPH, 3.0f * MPH};
const float BOOST_HIGH[4] = {1.0f * MPH, 2.0f * MPH, 3.0f * MPH, 4.0f * MPH};
const float HOLD_0[3] = {-2.0f * MPH, -3.0f * MPH, -4.0f * MPH};
const float HOLD_1[3] = {-1.0f * MPH, -2.0f * MPH, -3.0f * MPH};
const float HOLD_2[3] = {0.0f, -1.0f * MPH, -2.0f * MPH};
const float HOLD_3[3] = {0.0f, 0.0f, -1.0f * MPH};
// Both the result when no car qualifies and the search limit: a car must be nearer than this to be
// reported.
constexpr float NO_CAR_DISTANCE = 1000000.0f;
constexpr uint16_t CATCHUP_BOOST_BIT = 0x8000;
constexpr int32_t CATCHUP_MAX_LEVEL = 3;
constexpr int32_t REPOSITION_GRID_SLOT = 299;
constexpr float REPOSITION_AHEAD = 100.0f;
constexpr float REPOSITION_LIFT = 100.0f;
constexpr int REPOSITION_BLOCKED_TRIES = 8;
// About a second of racing speed along the line.
constexpr int REPOSITION_TRAP_NODES = 8;
// Nearer than this to another car, a reposition would drop the car onto it.
constexpr float REPOSITION_CLEARANCE = 200.0f;
constexpr float STUCK_RECENT_CONTACT = 0.1f;
constexpr float STUCK_LOST_ZONE_TIME = 1.0f;
constexpr float STUCK_LOST_NODE_TIME = 10.0f;

// Just past the node's racing point towards the next one, lifted clear of the road.
Vector RepositionPoint(const AiNode* node)
{
    Vector p = node->RacingPoint;
    // The last node of an open line, or one without length, keeps its bare racing point. Otherwise
    // an InverseLength of 0.0025 gives a factor of 0.25, a quarter of the way to the next racing
    // point.
    if (node->Next[0] && node->Length > 0.0f)
    {
        Vector d = SubtractVectors(node->Next[0]->RacingPoint, node->RacingPoint);
        p = AddVectors(p, ScaleVector(d, REPOSITION_AHEAD * node->InverseLength));
    }
    // Y grows downwards, so subtracting raises the point.
    p.y -= REPOSITION_LIFT;
    return p;
}

// 1 when "to" is "from" or lies at most count nodes on from it along the first links.
bool NodesWithin(const AiNode* from, const AiNode* to, int count)
{
    // The start node is tested too, so count + 1 nodes are looked at, and the count ends the walk
    // on a closed line. A null on either side gives false.
    for (int i = 0; from && i <= count; ++i)
    {
        if (from == to)
        {
            return true;
        }
        from = from->Next[0];
    }
    return false;
}

bool IsUserLevel()
{
    const LevelInfo* info = GetLevelInfo(CurrentGame.LevelIndex);
    return info && info->Type == LEVEL_TYPE_USER;
}

bool IsRepositionBlocked(const Player* player, const Vector& at)
{
    for (const Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p == player || !p->CarBody || p->Type == PLAYER_TYPE_GHOST || p->Spectator)
        {
            continue;
        }
        Vector d = SubtractVectors(p->CarBody->Body.Position, at);
        // Squared lengths are compared, in all three dimensions. As the tested point is lifted by
        // 100, a car 100 below it blocks it only within about 173 units sideways.
        if (DotProduct(d, d) < REPOSITION_CLEARANCE * REPOSITION_CLEARANCE)
        {
            return true;
        }
    }
    return false;
}

// Slots of RacePositions the ranking has filled since the first ranking of the race.
int RankedPlayers = 0;

// The players the ranking holds: every active one, the ghost too, as many as the array takes.
int ActiveCount()
{
    int n = 0;
    // One slot fewer than the array has, because index 0 stays unused.
    for (Player* p = ActivePlayerList; p && n < RACE_POSITION_SLOTS - 1; p = p->Next)
    {
        ++n;
    }
    return n;
}

// Keeps the two sides of the ranking in step: slot "at" holds the player and the player holds at -
// 1. The other functions recognise a valid entry by this match, so neither may be written alone.
void RankAt(Player* p, int at)
{
    RacePositions[at] = p;
    p->Ai.RacePosition = at - 1;
}

// A player that left the race drops out and the ones behind close up; a player that joined since
// the first ranking (the ghost once it has a lap to drive) goes in at the back.
void MendRanking(int count)
{
    int kept = 0;
    for (int at = 1; at <= RankedPlayers; ++at)
    {
        Player* p = RacePositions[at];
        // An entry survives only if its player still claims this slot. Since kept never overtakes
        // at, the array can be compacted in place: with A, B, C ranked and B gone, C moves from
        // slot 3 to slot 2.
        if (p && p->Type != PLAYER_TYPE_NONE && p->Ai.RacePosition == at - 1 && kept < count)
        {
            RankAt(p, ++kept);
        }
    }
    for (Player* p = ActivePlayerList; p && kept < count; p = p->Next)
    {
        const int at = p->Ai.RacePosition + 1;
        // A newcomer's RacePosition may be left over from earlier, so the slot must point back at
        // the player as well. With two kept and a stale position of 1, slot 2 holds someone else
        // and the newcomer gets slot 3.
        if (at < 1 || at > kept || RacePositions[at] != p)
        {
            RankAt(p, ++kept);
        }
    }
    RankedPlayers = kept;
}

void SetCatchUpLevel(PlayerControls& c, int32_t level, bool boost)
{
    // Replaces the old level and leaves the other control bits alone. Levels above 3 are capped
    // here, so callers may pass the raw quotient.
    c.Flags = static_cast<uint16_t>((c.Flags & ~CONTROL_CATCHUP_MASK) |
                                    (std::min(level, CATCHUP_MAX_LEVEL) << CONTROL_CATCHUP_SHIFT) |
                                    (boost ? CATCHUP_BOOST_BIT : 0));
}
} // namespace

// In each row the second to last value is the square of the one before it, as with 200 and 40000,
// so the two have to change together.
const AiDifficulty AiDifficultyTable[AI_DIFFICULTY_ROWS] = {
    {2000.0f, 600.0f, 600.0f, 0, 1, BOOST_LOW, HOLD_0, 5.0f, 200.0f, 40000.0f, 3.0f},
    {2000.0f, 1400.0f, 1000.0f, 0, 1, BOOST_LOW, HOLD_1, 4.0f, 100.0f, 10000.0f, 2.0f},
    {1400.0f, 2000.0f, 1000.0f, 1, 0, BOOST_HIGH, HOLD_2, 2.5f, 50.0f, 2500.0f, 2.0f},
    {1000.0f, 2600.0f, 1000.0f, 1, 0, BOOST_HIGH, HOLD_3, 1.0f, 20.0f, 400.0f, 1.0f},
};
const AiDifficulty* CurrentAiDifficulty = &AiDifficultyTable[0];

void SelectAiDifficulty(int32_t row)
{
    // A row out of range leaves the present difficulty selected, so the pointer stays inside the
    // table.
    if (row >= 0 && row < AI_DIFFICULTY_ROWS)
    {
        CurrentAiDifficulty = &AiDifficultyTable[row];
    }
}

void PointTriggerHandler(Player*, int32_t, int32_t, const Plane*)
{
}

void UpdateRaceDistances()
{
    RaceLeader = nullptr;
    const float length = PositionNodeTable.TrackLength;
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p->Type == PLAYER_TYPE_NONE)
        {
            continue;
        }
        const float laps = static_cast<float>(p->Car.LapsCompleted - p->Ai.ReversedCrossing);
        // On a track 10000 long, a net two laps with 3000 left to the line give 17000. With no lap
        // completed the same place gives -3000, so distances can be negative.
        p->Ai.RaceDistance = static_cast<int32_t>(laps * length - p->Ai.DistanceToLine);
        // On equal distances the player earlier in the list stays leader.
        if (!RaceLeader || p->Ai.RaceDistance > RaceLeader->Ai.RaceDistance)
        {
            RaceLeader = p;
        }
    }
}

void UpdateRacePositions()
{
    UpdateRaceDistances();
    const int active = ActiveCount();
    if (active == 0)
    {
        RankedPlayers = 0;
        return;
    }
    // A negative position on the first listed player marks a ranking not yet begun. The players
    // are then numbered in list order, and distances first decide the order on the next call.
    if (ActivePlayerList->Ai.RacePosition < 0)
    {
        int i = 0;
        for (Player* p = ActivePlayerList; p && i < active; p = p->Next)
        {
            RankAt(p, ++i);
        }
        RankedPlayers = i;
        return;
    }
    MendRanking(active);
    const int count = RankedPlayers;
    int i = 0;
    for (Player* p = ActivePlayerList; p && i < count; p = p->Next, ++i)
    {
        int at = p->Ai.RacePosition + 1;
        if (at < 1 || at > count || RacePositions[at] != p)
        {
            continue;
        }
        int start = at;
        // Moves the player forward past those with less distance, shifting each of them back one
        // slot. With A at 500, B at 400 and C at 600, C passes both and takes slot 1. Equal
        // distances do not swap, so level cars keep their order.
        while (at > 1 && RacePositions[at - 1]->Ai.RaceDistance < p->Ai.RaceDistance)
        {
            RacePositions[at] = RacePositions[at - 1];
            RacePositions[at]->Ai.RacePosition = at - 1;
            --at;
        }
        // Only a player that gained no place is tried backwards.
        if (at == start)
        {
            while (at < count && RacePositions[at + 1]->Ai.RaceDistance > p->Ai.RaceDistance)
            {
                RacePositions[at] = RacePositions[at + 1];
                RacePositions[at]->Ai.RacePosition = at - 1;
                ++at;
            }
        }
        // The loops above shift only the others; the player's own slot and position are written
        // once, when its final place is known.
        RacePositions[at] = p;
        p->Ai.RacePosition = at - 1;
    }
}

void FindCarsAheadAndBehind(Player* player, Player** ahead, Player** behind, float* distanceAhead,
                            float* distanceBehind)
{
    *distanceAhead = NO_CAR_DISTANCE;
    *distanceBehind = NO_CAR_DISTANCE;
    *ahead = nullptr;
    *behind = nullptr;
    // The outputs are already set by now, so a player without a car gets null cars and the no-car
    // distance.
    if (!player->CarBody)
    {
        return;
    }
    const Vector& here = player->CarBody->Body.Position;
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p == player || !p->CarBody || p->Type == PLAYER_TYPE_NONE ||
            p->Type == PLAYER_TYPE_GHOST ||
            std::abs(p->Ai.CurrentZoneId - player->Ai.CurrentZoneId) > 1)
        {
            continue;
        }
        Vector d = SubtractVectors(p->CarBody->Body.Position, here);
        float x = std::fabs(d.x), y = std::fabs(d.y), z = std::fabs(d.z);
        float big = std::max({x, y, z});
        // Estimates the length without a square root: the largest component plus a quarter of the
        // other two. Offsets of 300, 400 and 0 give 475, where the true length is 500.
        float distance = big + 0.25f * (x + y + z - big);
        // A car exactly abreast counts as ahead.
        if (DotProduct(d, player->Ai.Forward) >= 0.0f)
        {
            if (distance < *distanceAhead)
            {
                *distanceAhead = distance;
                *ahead = p;
            }
        }
        else if (distance < *distanceBehind)
        {
            *distanceBehind = distance;
            *behind = p;
        }
    }
}

void UpdateAiCatchUp(Player* player)
{
    const Player* ref = PlayerTable;
    const AiDifficulty* row = CurrentAiDifficulty;
    if (!ref || ref == player || ref->Type == PLAYER_TYPE_GHOST || !row)
    {
        return;
    }
    AiDriver& ai = player->Ai;
    // Positive when the first player is ahead of this car, so positive values lead to a boost and
    // negative ones to holding back.
    int32_t a = ref->Ai.RaceDistance - ai.RaceDistance;
    int32_t places = ref->Ai.RacePosition - ai.RacePosition;
    if (places > 1)
    {
        // Each place beyond the first between them excuses part of the car's lead. With a
        // PlaceStep of 600, a car three places and 2000 units ahead counts as only 800 ahead. The
        // cap at 0 stops the allowance from turning a lead into a boost.
        a += static_cast<int32_t>(static_cast<float>(places - 1) * row->PlaceStep);
        a = std::min(a, 0);
    }
    PlayerControls& c = player->Controls;
    const int32_t boost = static_cast<int32_t>(row->BoostDistance);
    const int32_t hold = static_cast<int32_t>(row->HoldBackDistance);
    if (a > boost)
    {
        // Whole multiples of the boost distance give the level: 5000 behind with a distance of
        // 2000 is level 2. A zero distance goes straight to the top level instead of dividing by
        // it.
        int32_t level = boost > 0 ? a / boost : CATCHUP_MAX_LEVEL;
        if (level > 0)
        {
            SetCatchUpLevel(c, level, true);
            ai.CatchUpDirection = 1;
        }
    }
    else if (a < -hold)
    {
        int32_t level = hold > 0 ? -a / hold : CATCHUP_MAX_LEVEL;
        if (level > 0)
        {
            SetCatchUpLevel(c, level, false);
            ai.CatchUpDirection = -1;
        }
    }
    else if (ai.CatchUpDirection == 1 && row->KeepBoost)
    {
        SetCatchUpLevel(c, 0, true);
    }
    else if (ai.CatchUpDirection == -1 && row->KeepHold)
    {
        SetCatchUpLevel(c, 1, false);
    }
    else
    {
        ai.CatchUpDirection = 0;
        c.Flags = static_cast<uint16_t>(c.Flags & ~CONTROL_CATCHUP_MASK);
    }
}

void ChooseAiRoute(Player* player)
{
    AiDriver& ai = player->Ai;
    if (!ai.CurrentNode)
    {
        ai.Branch = 0;
        return;
    }
    ai.Branch = static_cast<int16_t>(ChooseBranch(player, ai.CurrentNode));
    if (ai.CurrentNode->Next[1])
    {
        // The branch above was chosen with the present rolls. This permits UpdateCarTracking to
        // draw new ones when the look-ahead node next reaches a branch, and it clears the
        // permission as it does so.
        ai.MayReRoll = 1;
    }
}

namespace
{
// The lap's progress from the start line again, where the car now stands.
void RestartTrackProgress(Player* player)
{
    AiDriver& ai = player->Ai;
    // AdvanceCarZone shifts the lap zone by one id at most, so starting from 0 it can reach only
    // zone 0 or a neighbour of it, on either side of the line.
    ai.LapZoneId = 0;
    ResetRaceProgress(player);
    if (player->CarBody)
    {
        FindCarZone(player);
        AdvanceCarZone(player);
        UpdateRaceProgress(player, nullptr);
    }
}
} // namespace

void ResetCarTrackState(Player* player)
{
    StartCarEngineSound(player);
    player->Ai.UpsideDownTimer = 0.0f;
    RestartTrackProgress(player);
}

void RepositionCarOnTrack(Player* player)
{
    AiDriver& ai = player->Ai;
    ai.State = AI_STATE_RACE;
    // Gives the car a full period before its movement is judged again.
    ai.StuckCheckTimer = CurrentAiDifficulty->StuckCheckPeriod;
    if (!player->CarBody)
    {
        return;
    }
    if (CurrentGame.GameType == GAME_TYPE_TIME_TRIAL)
    {
        Vector position;
        Matrix orientation;
        // The lap starts again from behind the line, so the ghost and its recording do too.
        player->Timing.NextSplit = 0;
        player->DirectionSignCounter = 0;
        GetStartGridPosition(REPOSITION_GRID_SLOT, &position, &orientation);
        PlaceCar(&player->Car, &position, &orientation);
        RestartTrackProgress(player);
        UpdateObjectGridCells(player->CarBody);
        if (GhostPlayer && GhostPlayer != player)
        {
            RestartTrackProgress(GhostPlayer);
        }
        StartGhostRecording(&PlayerTable[0]);
        return;
    }
    if (CurrentGame.GameType == GAME_TYPE_STUNT_ARENA)
    {
        // An arena has no line to go back to: the car starts again where the level starts.
        Matrix orientation;
        BuildRotationY(&orientation, -LevelStartPos.Rotation);
        PlaceCar(&player->Car, &LevelStartPos.Position, &orientation);
        UpdateObjectGridCells(player->CarBody);
        return;
    }
    // A car that is off the line now goes back to the last node it was known at. With neither node
    // it stays where it is.
    AiNode* node = ai.CurrentNode ? ai.CurrentNode : ai.LastNode;
    if (!node)
    {
        return;
    }
    // Never onto a jump: the car goes to the first node past it.
    for (int32_t i = 0; i < AiNodeTable.Count && node->Next[0] && node->Next[0]->Type == 6; ++i)
    {
        node = node->Next[0];
    }
    // Put back again close to where the last put-back left it, the car is in a place that
    // traps it: it goes on past that place instead of being dropped into it once more.
    if (NodesWithin(ai.LastRepositionNode, node, REPOSITION_TRAP_NODES) ||
        NodesWithin(node, ai.LastRepositionNode, REPOSITION_TRAP_NODES))
    {
        // Counts from the last put-back, not from the car, so repeated trapping makes headway: put
        // back at node 20 and stuck at 23, the car goes to 28, and if stuck there, to 36.
        node = ai.LastRepositionNode;
        for (int i = 0; i < REPOSITION_TRAP_NODES && node->Next[0]; ++i)
        {
            node = node->Next[0];
        }
    }
    // A place another car already holds is passed over for the next node, a few times at most.
    AiNode* start = node;
    for (int tries = 0; tries < REPOSITION_BLOCKED_TRIES && node->Next[0]; ++tries)
    {
        if (!IsRepositionBlocked(player, RepositionPoint(node)))
        {
            break;
        }
        node = node->Next[0];
        if (node == start)
        {
            break;
        }
    }
    // The loop can end on a node it has not tested: after eight blocked places the ninth is
    // checked here. If that is taken too, the car goes to the first choice regardless, so a
    // put-back is not refused for lack of room.
    if (IsRepositionBlocked(player, RepositionPoint(node)))
    {
        node = start;
    }
    // The nodes are set along with the move, so that later node lookups and the trap check above
    // start from the new place.
    ai.CurrentNode = node;
    ai.LastNode = node;
    ai.LastRepositionNode = node;
    Vector position = RepositionPoint(node);
    Vector look = node->Direction;
    Vector right = {look.z, 0.0f, -look.x};
    // A direction straight up or down has no horizontal part to build a right vector from. The
    // replacement faces along z, for which the formula above gives the same right vector.
    if (NormaliseVector(&right) <= 0.0f)
    {
        right = {1.0f, 0.0f, 0.0f};
        look = {0.0f, 0.0f, 1.0f};
    }
    const Matrix orientation = {right, {0.0f, 1.0f, 0.0f}, look};
    PlaceCar(&player->Car, &position, &orientation);
    UpdateObjectGridCells(player->CarBody);
}

int TestCarStuck(Player* player)
{
    const Car& car = player->Car;
    GameObject* body = player->CarBody;
    if (!body || car.Repositioning)
    {
        return 0;
    }
    bool wheels = false;
    for (const Wheel& w : car.Wheels)
    {
        wheels = wheels || (w.Flags & WHEEL_IN_CONTACT);
    }
    const RigidBody& b = body->Body;
    // With no wheel touching, some contact must still show that the car is not simply in flight.
    // The short airborne limit bridges the moments when a rocking car leaves the ground.
    if (!wheels && (b.WorldContactCount > 0 || b.AirborneTime < STUCK_RECENT_CONTACT ||
                    car.WheelContactCount > 0))
    {
        return 1;
    }
    return 0;
}

// A player at the keys puts a stuck car back himself; a computer driver, also one that drives the
// local car, needs the checks to do it.
bool IsPlayerDriven(const Player* player)
{
    return player->Type == PLAYER_TYPE_LOCAL && !IsDrivenByComputer(player);
}

void CheckCarStillMoving(Player* player, float dt)
{
    AiDriver& ai = player->Ai;
    const AiDifficulty* row = CurrentAiDifficulty;
    if (player->Type == PLAYER_TYPE_FRONT_END || IsPlayerDriven(player) || !player->CarBody)
    {
        return;
    }
    if (CountdownTime > 0 || player->HasFinished)
    {
        // Keeps the timer full, so that standing at the start or after the finish is not counted
        // as being stuck.
        ai.StuckCheckTimer = row->StuckCheckPeriod;
        return;
    }
    ai.StuckCheckTimer -= dt;
    if (ai.StuckCheckTimer > 0.0f)
    {
        return;
    }
    ai.StuckCheckTimer = row->StuckCheckPeriod;
    const Vector here = player->CarBody->Body.Position;
    const Vector moved = SubtractVectors(here, ai.StuckCheckPosition);
    ai.StuckCheckPosition = here;
    // Compares two positions one period apart, not the speed, so a car driving in a small circle
    // also counts as stuck. With a limit of 2500 it must have got more than 50 units away.
    if (DotProduct(moved, moved) <= row->StuckDistanceSquared)
    {
        player->Controls.Flags |= CONTROL_REPOSITION;
    }
}

void RequestCarFlip(Player* player)
{
    if (player->Car.Type != REVERSIBLE_CAR_TYPE)
    {
        player->Controls.Flags |= CONTROL_FLIP;
        player->Ai.State = AI_STATE_RACE;
    }
}

void UpdateCarStuckState(Player* player, float dt)
{
    // On user levels the local player also gets the lost and upside-down checks, but
    // CheckCarStillMoving still leaves that player out.
    if (player->Type == PLAYER_TYPE_REPLAY || (IsPlayerDriven(player) && !IsUserLevel()))
    {
        return;
    }
    AiDriver& ai = player->Ai;
    if (player->Type != PLAYER_TYPE_FRONT_END)
    {
        // A single update inside a zone clears this timer, unlike the node timer below, which only
        // runs down.
        ai.LostZoneTimer = ai.InZone ? 0.0f : ai.LostZoneTimer + dt;
        if (ai.LostZoneTimer > STUCK_LOST_ZONE_TIME)
        {
            player->Controls.Flags |= CONTROL_REPOSITION;
            ai.LostZoneTimer = 0.0f;
        }
        // A car that only touches the line now and then while it wanders off the road still
        // runs out of time.
        ai.LostNodeTimer =
            ai.CurrentNode ? std::max(ai.LostNodeTimer - dt, 0.0f) : ai.LostNodeTimer + dt;
        // Eight seconds off the line and three back on it leave 5, so a little over five more
        // seconds off it ask for a put-back.
        if (ai.LostNodeTimer > STUCK_LOST_NODE_TIME)
        {
            player->Controls.Flags |= CONTROL_REPOSITION;
            ai.LostNodeTimer = 0.0f;
        }
    }
    if (TestCarStuck(player))
    {
        ai.UpsideDownTimer += dt;
        if (ai.UpsideDownTimer > CurrentAiDifficulty->UpsideDownTime)
        {
            RequestCarFlip(player);
            ai.UpsideDownTimer = 0.0f;
        }
    }
    else
    {
        // Time on the body has to be unbroken to count. The movement check runs only in this
        // branch, so its timer stands still while the car rests on its body.
        ai.UpsideDownTimer = 0.0f;
        CheckCarStillMoving(player, dt);
    }
}
