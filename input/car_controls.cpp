/*
 * Applies one frame of a player's controls to the car whose body that player owns.
 * ApplyCarControls first updates steering, engine voltage and catch-up, then runs an action for
 * each newly pressed button. Steering and voltage creep towards their targets at rates scaled by
 * FrameTime, while top speed and wheel friction are worked out afresh from base values.
 * FireHeldWeapon turns the held weapon into an object through WeaponObjectTable, announces it in
 * network games and drops the weapon after its last use.
 */
#include "input/car_controls.h"

#include "ai/ai_driver.h"
#include "cars/car.h"
#include "cars/car_handlers.h"
#include "frontend/name_codes.h"
#include "net/game_messages.h"
#include "objects/objects.h"
#include "physics/object_control.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "shell/settings.h"
#include "sound/sample_tables.h"
#include "sound/sound_3d.h"

const int32_t WeaponObjectTable[WEAPON_TYPE_COUNT] = {18, 19, 19, 20, 21, 22,
                                                      24, 25, 27, 30, 62, 74};
int32_t SelectedWeapon = -1;

namespace
{
constexpr float CONTROL_FULL = 127.0f;
constexpr int32_t FAKE_PICKUP_OBJECT_TYPE = 30;
constexpr uint16_t BATTLE_TAG_CATCHUP = 0x6000;
constexpr int CATCHUP_BOOST = 4;
constexpr float TILTED_OVER_UP_Y = 0.3f;
constexpr float ON_GROUND_AIRBORNE_TIME = 0.1f;
constexpr float HOP_FORWARD_SPEED = -200.0f;
constexpr float HOP_UP_SPEED = -500.0f;
constexpr float HOP_SPIN = 50.0f;
constexpr int HORN_VOLUME = 127;
constexpr int HORN_RATE = 22050;
constexpr int HORN_PRIORITY = 2;

int IsNetworkGame()
{
    return CurrentGame.GameType == GAME_TYPE_MULTIPLAYER ||
           CurrentGame.GameType == GAME_TYPE_BATTLE_TAG;
}

// Moves value towards target by at most step, stopping on the target.
float MoveTowards(float value, float target, float step)
{
    if (value < target)
    {
        return value + step < target ? value + step : target;
    }
    if (value > target)
    {
        return value - step > target ? value - step : target;
    }
    return value;
}

// Zero has no sign here, so a centred wheel or a released stick never matches and gets the faster
// steering rate.
int SameSign(float a, float b)
{
    return (a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f);
}

void ApplySteering(const PlayerControls& r, const Player& p, Car* c)
{
    c->PreviousSteering = c->Steering;
    float s;
    if (NonLinearSteering || p.Type == PLAYER_TYPE_COMPUTER)
    {
        float steering = r.Steering;
        // Squares the input but keeps its sign, which softens small movements: half of full
        // deflection gives 0.25, full deflection still gives 1.
        s = steering * (steering < 0.0f ? -steering : steering) / (CONTROL_FULL * CONTROL_FULL);
    }
    else
    {
        s = r.Steering / CONTROL_FULL;
    }
    float rate = c->SteerRate * FrameTime;
    // While the wheels point the way the input asks they move at half rate, out or back in;
    // from the centre or from the other side, at four times the rate.
    rate *= SameSign(s, c->Steering) ? 0.5f : 4.0f;
    if (c->ZappedTimer > 0.0f)
    {
        rate /= 3.0f;
    }
    c->Steering = MoveTowards(c->Steering, s, rate);
}

void ApplyThrottle(const PlayerControls& r, Car* c)
{
    // The sign is turned round: a throttle of -127 asks for a voltage of +1.
    float t = -r.Throttle / CONTROL_FULL;
    // On a change of direction the old voltage is dropped at once. Going from 0.8 towards -1, the
    // move starts at 0 instead of first running down from 0.8.
    if ((t > 0.0f && c->EngineVoltage < 0.0f) || (t < 0.0f && c->EngineVoltage > 0.0f))
    {
        c->EngineVoltage = 0.0f;
    }
    c->EngineVoltage = MoveTowards(c->EngineVoltage, t, c->EngineRate * FrameTime);
}

// Every wheel's frictions raised by 1/24 of their base values per boost step.
void SetWheelFrictions(Car* c, int boostSteps)
{
    for (Wheel& wheel : c->Wheels)
    {
        // Starting from the base values each time keeps boosts from piling up over frames. Four
        // steps add 4/24, a sixth of the base.
        wheel.StaticFriction = wheel.BaseStaticFriction;
        wheel.KineticFriction = wheel.BaseKineticFriction;
        if (boostSteps > 0)
        {
            wheel.StaticFriction += boostSteps * wheel.BaseStaticFriction / 24.0f;
            wheel.KineticFriction += boostSteps * wheel.BaseKineticFriction / 24.0f;
        }
    }
}

void ApplyCatchUp(const PlayerControls& r, Car* c)
{
    // If the bit of value 4 is set, the low two bits pick the boost; otherwise the level less one
    // picks the hold-back. Level 5 uses BoostTable[1] and two friction steps, level 2 uses
    // HoldBackTable[1]. Without a table the speed change is 0.
    int level = (r.Flags & CONTROL_CATCHUP_MASK) >> CONTROL_CATCHUP_SHIFT;
    const AiDifficulty* row = CurrentAiDifficulty;
    if (level == 0)
    {
        c->TopSpeed = c->BaseTopSpeed;
        SetWheelFrictions(c, 0);
    }
    else if (level & CATCHUP_BOOST)
    {
        int i = level & 3;
        float boost = row && row->BoostTable ? row->BoostTable[i] : 0.0f;
        c->TopSpeed = c->BaseTopSpeed + boost;
        SetWheelFrictions(c, i + 1);
    }
    else
    {
        // Held back only when not slower than the car of the first player record.
        float step = row && row->HoldBackTable ? row->HoldBackTable[level - 1] : 0.0f;
        if (PlayerTable && c->BaseTopSpeed >= PlayerTable[0].Car.BaseTopSpeed)
        {
            c->TopSpeed = c->BaseTopSpeed + step;
        }
        else
        {
            c->TopSpeed = c->BaseTopSpeed;
        }
    }
}

int IsTouchingSomething(const GameObject* b, const Car* c)
{
    // One sign of contact is enough. A body that has just left the ground still counts as touching
    // for 0.1 seconds.
    return c->FloorContacts > 0 || b->Body.ContactCount > 0 ||
           b->Body.AirborneTime < ON_GROUND_AIRBORNE_TIME || b->Body.Sleeping;
}

void StartFlip(GameObject* b, Car* c)
{
    const float upY = b->Body.Rotation.up.y;
    // An up.y above 0.3, a tilt of less than about 73 degrees, is not treated as turned over. A
    // reposition timer that is already running also blocks the flip.
    if (c->RepositionTimer != 0.0f || upY > TILTED_OVER_UP_Y || !IsTouchingSomething(b, c))
    {
        return;
    }
    c->Flipping = 1;
    c->FlipTimer = 0.0f;
    c->RepositionKeepShift = 1;
    c->RepositionWaitForRest = 0;
    // From here the object's AI handler carries out the flip, using the state set above.
    b->AiHandler = CarRepositionAi;
}

void Reposition(GameObject* b, Player* p, const Car* c)
{
    if (CurrentGame.GameType != GAME_TYPE_BATTLE_TAG)
    {
        StartCarReposition(p);
        return;
    }
    // In battle tag the car hops where it is instead of being repositioned, and only from the
    // ground, so that hops cannot be chained in the air.
    if (b->Body.AirborneTime >= ON_GROUND_AIRBORNE_TIME && c->FloorContacts <= 0)
    {
        return;
    }
    const Matrix& m = b->Body.Rotation;
    // The hop is added to the present velocity. Upward is negative y, and only the level part of
    // look is used, so a car standing on its nose gets hardly any push along the ground.
    b->Body.Velocity.x += m.look.x * HOP_FORWARD_SPEED;
    b->Body.Velocity.y += HOP_UP_SPEED;
    b->Body.Velocity.z += m.look.z * HOP_FORWARD_SPEED;
    b->Body.AngularVelocity = AddVectors(b->Body.AngularVelocity, ScaleVector(m.right, HOP_SPIN));
}

// The weapon is gone: nothing held, nothing tracked, and the other machines are told.
void DropHeldWeapon(Player* p)
{
    p->HeldWeapon = WEAPON_NONE;
    p->HeldWeaponCount = 0;
    StopTargetTracking(p);
    if (IsNetworkGame())
    {
        SendWeaponState(p->NetworkId, 0);
    }
}
} // namespace

void ApplyCarControls(PlayerControls* r, GameObject* b)
{
    if (!r || !b || !b->Owner)
    {
        return;
    }
    Player* p = b->Owner;
    Car* c = &p->Car;
    if (BattleTagObject && BattleTagObject->Owner)
    {
        // The bits go to whoever holds the tag, who need not be the player handled here. Set
        // before ApplyCatchUp, they already count when the controls passed in are the holder's
        // own.
        BattleTagObject->Owner->Controls.Flags |= BATTLE_TAG_CATCHUP;
    }
    ApplySteering(*r, *p, c);
    ApplyThrottle(*r, c);
    ApplyCatchUp(*r, c);

    if (r->NewlyPressed & CONTROL_FLIP)
    {
        StartFlip(b, c);
    }
    if (r->NewlyPressed & CONTROL_REPOSITION)
    {
        Reposition(b, p, c);
    }
    // Remote players are left out, since SendHorn would otherwise pass their horn on as this
    // machine's own.
    if ((r->NewlyPressed & CONTROL_HORN) && p->Type != PLAYER_TYPE_REMOTE)
    {
        PlaySample3D(SAMPLE_HONKA, HORN_VOLUME, HORN_RATE, &b->Body.Position, HORN_PRIORITY);
        if (IsNetworkGame())
        {
            SendHorn();
        }
    }
    if ((r->NewlyPressed & CONTROL_FIRE) && p->HeldWeaponCount >= 1)
    {
        FireHeldWeapon(b);
    }
    if ((p->Controls.NewlyPressed & CONTROL_SEL_WEAPON) && WeaponSelectFlag && !IsNetworkGame() &&
        CurrentGame.GameType != GAME_TYPE_TIME_TRIAL)
    {
        // From -1 the first press gives weapon 0; after the last weapon it wraps to 0 again.
        SelectedWeapon = (SelectedWeapon + 1) % WEAPON_TYPE_COUNT;
        GiveWeapon(p, SelectedWeapon);
    }
}

void FireHeldWeapon(GameObject* b)
{
    if (!b || !b->Owner)
    {
        return;
    }
    Player* p = b->Owner;
    // This weapon is cleared without creating an object or sending a message.
    if (p->HeldWeapon == WEAPON_REMOTE)
    {
        p->HeldWeapon = WEAPON_NONE;
        p->HeldWeaponCount = 0;
        return;
    }
    if (p->HeldWeapon < 0 || p->HeldWeapon >= WEAPON_TYPE_COUNT)
    {
        DropHeldWeapon(p);
        return;
    }
    int32_t type = WeaponObjectTable[p->HeldWeapon];
    WeaponObjectParams params{p, 0};
    GameObject* weapon = CreateObject(&b->Body.Position, &b->Body.Rotation, type, &params);
    if (IsNetworkGame())
    {
        if (weapon)
        {
            // The id is set before sending, so the other machines get the same one, split into its
            // low and high 32 bits.
            weapon->GlobalObjectId = NewGlobalObjectId(p->NetworkId);
            SendWeaponCreate(&b->Body.Position, &b->Body.Rotation, p->NetworkId, type,
                             static_cast<uint32_t>(weapon->GlobalObjectId),
                             static_cast<uint32_t>(weapon->GlobalObjectId >> 32));
        }
        else if (type == FAKE_PICKUP_OBJECT_TYPE)
        {
            // A fake pickup is announced even when no object was made here, with all bits of the
            // id set.
            SendWeaponCreate(&b->Body.Position, &b->Body.Rotation, p->NetworkId, type, 0xFFFFFFFF,
                             0xFFFFFFFF);
        }
    }
    // The use is spent even if no object could be created.
    p->HeldWeaponCount -= 1;
    if (p->HeldWeaponCount <= 0)
    {
        DropHeldWeapon(p);
    }
}
