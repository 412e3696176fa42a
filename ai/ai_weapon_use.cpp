/*
 * Decides each update whether a computer car fires the weapon it holds, and passes the decision on
 * as a control flag, like a button press. UseAiWeapon is the entry; it asks AiWantsToFire, which
 * applies one rule per weapon to the distances, alignment and road node already stored in the
 * player's Ai data. Those values must be up to date before the call, since nothing here computes
 * them.
 */
#include "ai/ai_control.h"
#include "ai/ai_driver.h"
#include "ai/ai_nodes.h"
#include "ai/race_positions.h"
#include "objects/objects.h"
#include "objects/weapons.h"
#include "race/players.h"

namespace
{
// Stands in for the distance when no car counts. It is beyond every range tested below, so those
// tests fail without a special case.
constexpr float NO_CAR = 1000000.0f;
// Local players are spared at the start, while the field is still bunched on the grid.
constexpr int32_t LOCAL_GRACE_MS = 10000;
constexpr float AI_SPEED_10_MPH = 894.45435f;
constexpr float DROP_NODE_WIDTH = 800.0f;
constexpr float NARROW_NODE_WIDTH = 400.0f;
constexpr uint8_t DROP_NODE_FLAGS = 0x3;
constexpr float FALLING_SPEED = 1000.0f;

// The first player's clock decides for the whole field. Grace ends after ten seconds or with the
// first completed lap.
bool InLocalGrace()
{
    const Player& first = PlayerTable[0];
    return first.Timing.LapsCompleted == 0 && first.Timing.CurrentLapTime < LOCAL_GRACE_MS;
}

bool Counts(const Player* target, bool grace)
{
    return target && !(grace && target->Type == PLAYER_TYPE_LOCAL);
}

// Dropped weapons go where a car behind must drive over them: on narrow road, or else when a
// car follows close.
bool DropNow(const Player* p, float behind)
{
    const AiNode* node = p->Ai.CurrentNode;
    // On such road at speed, the car behind is not consulted: at width 600 the node flags alone
    // decide, and at 400 or less the weapon is always dropped.
    if (node && node->Width <= DROP_NODE_WIDTH && p->Ai.Speed > AI_SPEED_10_MPH)
    {
        return node->Width <= NARROW_NODE_WIDTH || (node->Flags & DROP_NODE_FLAGS) != 0;
    }
    return behind < 600.0f;
}

bool Aligned(const Player* p, float least)
{
    return p->Ai.State == AI_STATE_RACE && p->Ai.Alignment >= least;
}
} // namespace

int AiWantsToFire(const Player* player)
{
    const AiDriver& ai = player->Ai;
    const bool grace = InLocalGrace();
    const float ahead = Counts(ai.CarAhead, grace) ? ai.DistanceAhead : NO_CAR;
    const float behind = Counts(ai.CarBehind, grace) ? ai.DistanceBehind : NO_CAR;
    const GameObject* homing = player->HomingTarget;
    // A target without an owner counts even during the grace period.
    const bool homingCounts =
        homing && (!grace || !homing->Owner || homing->Owner->Type != PLAYER_TYPE_LOCAL);
    switch (player->HeldWeapon)
    {
    case WEAPON_SHOCKWAVE:
        return ahead < 4000.0f;
    case WEAPON_FIREWORK:
    case WEAPON_FIREWORK_PACK:
        return homingCounts && ahead >= 300.0f && ahead <= 4000.0f;
    case WEAPON_WATER_BOMB:
        return ahead >= 200.0f && ahead <= 4000.0f;
    case WEAPON_ELECTRO_PULSE:
        return ahead < 500.0f || behind < 600.0f;
    case WEAPON_OIL_SLICK:
    case WEAPON_BALL:
    case WEAPON_FAKE_PICKUP:
        return DropNow(player, behind);
    case WEAPON_TURBO:
        return Aligned(player, 0.9f);
    case WEAPON_GLOBAL_PULSE:
        return 1;
    case WEAPON_GROUND_POUND:
        // Also fires in a fall with no wheel touching: y grows downwards, so a large positive
        // velocity is a drop.
        return Aligned(player, 0.97f) ||
               (player->CarBody && player->CarBody->Body.Velocity.y > FALLING_SPEED &&
                AiWheelsInContact(player->Car) == 0);
    default:
        return 0;
    }
}

// The timer runs only while a weapon is held and the car is not zapped. The fire flag is added to
// the others and never cleared here.
void UseAiWeapon(Player* player, float dt)
{
    if (player->HeldWeapon < 0 || player->Car.ZappedTimer > 0.0f)
    {
        return;
    }
    player->Ai.WeaponTimer += dt;
    if (AiWantsToFire(player))
    {
        player->Controls.Flags |= CONTROL_FIRE;
    }
}
