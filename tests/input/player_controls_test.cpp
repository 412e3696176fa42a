/*
 * Runs the per-step control update on one player and checks the path from raw input to the car. A
 * control method fills the player's Controls, the race state masks them, press edges are worked
 * out against the step before, and the car control turns the result into steering, engine voltage,
 * shots, flips and hops. Most tests put a scripted method in place of the real ones and call Step;
 * later ones install the remote, replay, random and local methods. Many loops call SetUp again for
 * each row, so a row must set its own values after that call.
 */
#include "input/player_controls.h"

#include "ai/ai_driver.h"
#include "cars/car.h"
#include "input/car_controls.h"
#include "net/game_messages.h"
#include "objects/objects.h"
#include "physics/object_control.h"
#include "platform/random.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "scripted_input.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using BindingAxis = ScriptedInputTest;

constexpr uint16_t ALL_BUTTONS = CONTROL_FIRE | CONTROL_FLIP | CONTROL_REPOSITION | CONTROL_HORN |
                                 CONTROL_SEL_WEAPON | CONTROL_PAUSE | 0x400;

// What the test's control method writes in the next step.
struct StepInput
{
    int8_t steering;
    int8_t throttle;
    uint16_t flags;
};
// Handed over through a global because a control method receives nothing but the player.
StepInput NextInput;

// Steering and throttle are overwritten, while the flags are added to those already in the record.
void ScriptedControls(Player* player)
{
    player->Controls.Steering = NextInput.steering;
    player->Controls.Throttle = NextInput.throttle;
    player->Controls.Flags |= NextInput.flags;
}

Matrix Identity()
{
    return Matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

// Ties one player and one body to each other and makes that player the whole active list, so an
// update touches nothing else. The starting state is a free car in a single race: upright, not
// zapped, airborne, and with no countdown or pause.
class PlayerControlsTest : public ScriptedInputTest
{
protected:
    Player player{};
    GameObject body{};

    // The globals are kept here and not in SetUp, since the tests call SetUp once per table row
    // and would then keep values they had already changed.
    PlayerControlsTest()
    {
        saved.Keep(ActivePlayerList);
        saved.Keep(FrameTime);
        saved.Keep(CountdownTime);
        saved.Keep(NonLinearSteering);
    }

    void SetUp() override
    {
        player = Player{};
        body = GameObject{};
        player.Type = PLAYER_TYPE_LOCAL;
        player.HeldWeapon = WEAPON_NONE;
        player.CarBody = &body;
        // The control method writes the input and ApplyCarControls acts on it in the same step, so
        // one Step is enough to see an effect on the car.
        player.ControlFunction = ScriptedControls;
        player.CarControl = ApplyCarControls;
        player.Car.SteerRate = 2.0f;
        player.Car.EngineRate = 1.0f;
        player.Car.BaseTopSpeed = 1000.0f;
        // A negative timer means the car is not zapped; the rows that want it zapped use 1.
        player.Car.ZappedTimer = -3.0f;
        // Entry 2 of the order names the newest received state, so by default that is
        // RemoteStates[2].
        player.Car.RemoteStateOrder[0] = 0;
        player.Car.RemoteStateOrder[1] = 1;
        player.Car.RemoteStateOrder[2] = 2;
        // FireHeldWeapon takes an object and reaches the player through its owner.
        body.Owner = &player;
        // A zeroed matrix would have an up.y of 0, which counts as lying on its side and would let
        // a flip start.
        body.Body.Rotation = Identity();
        // One second in the air keeps flips and hops from starting unless a test supplies contacts
        // or a shorter time.
        body.Body.AirborneTime = 1.0f;
        ActivePlayerList = &player;
        // The expected movements below are rates multiplied by this step of 8 ms.
        FrameTime = 0.008f;
        CurrentGame = CurrentGameRecord{};
        CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
        CountdownTime = 0;
        NonLinearSteering = 0;
        NextInput = StepInput{};
        ClearRecordedCalls();
    }

    void TearDown() override
    {
        ClearRecordedCalls();
    }

    // What the placeholders of the parts not built yet recorded.
    static void ClearRecordedCalls()
    {
        ObjectPoolCalls = ObjectPoolCallRecord{};
        CarCalls = CarCallRecord{};
        WeaponCalls = WeaponCallRecord{};
        GameMessageCalls = GameMessageCallRecord{};
    }

    // Tests read the outcome from the Previous fields, NewlyPressed and Accumulated, because the
    // update clears Flags at its end and, for a local player, steering and throttle too.
    void Step(StepInput input)
    {
        NextInput = input;
        UpdatePlayerControls();
    }
};
} // namespace

TEST_F(PlayerControlsTest, RaceStateMasksTheControls)
{
    struct Case
    {
        const char* name;
        float zapped;
        int paused;
        uint32_t finishTime;
        uint32_t countdown;
        int8_t steering;
        int8_t throttle;
        uint16_t flags;
    };
    // Masks combine by intersection. Zapped keeps fire, pause and 0x400, the countdown keeps horn
    // and pause, so both together leave only pause. Zapped and finished take away the throttle but
    // not the steering, the countdown alone leaves both, and pausing clears everything.
    // CONTROL_FINISHED appears only when the countdown is not running.
    const Case cases[] = {
        {"free", -3, 0, 0, 0, 50, -100, ALL_BUTTONS},
        {"zapped keeps fire, pause and 0x400", 1, 0, 0, 0, 50, 0,
         CONTROL_FIRE | CONTROL_PAUSE | 0x400},
        {"paused drops everything", -3, 1, 0, 0, 0, 0, 0},
        {"finished keeps horn and pause", -3, 0, 61000, 0, 50, 0,
         CONTROL_HORN | CONTROL_PAUSE | CONTROL_FINISHED},
        {"the countdown keeps horn and pause", -3, 0, 0, 3000, 50, -100,
         CONTROL_HORN | CONTROL_PAUSE},
        {"finished during the countdown", -3, 0, 61000, 3000, 50, 0, CONTROL_HORN | CONTROL_PAUSE},
        {"zapped during the countdown", 1, 0, 0, 3000, 50, 0, CONTROL_PAUSE},
    };
    for (const Case& c : cases)
    {
        // Starts from empty previous flags, so each bit that survives the mask must also show as
        // newly pressed and accumulated.
        SetUp();
        player.Car.ZappedTimer = c.zapped;
        CurrentGame.Paused = c.paused;
        player.FinishTime = c.finishTime;
        CountdownTime = c.countdown;
        Step({50, -100, ALL_BUTTONS});
        const PlayerControls& r = player.Controls;
        EXPECT_EQ(r.PreviousSteering, c.steering) << c.name;
        EXPECT_EQ(r.PreviousThrottle, c.throttle) << c.name;
        EXPECT_EQ(r.PreviousFlags, c.flags) << c.name;
        EXPECT_EQ(r.NewlyPressed, c.flags) << c.name;
        EXPECT_EQ(r.Accumulated, c.flags) << c.name;
        EXPECT_EQ(r.Flags, 0) << c.name;
        EXPECT_EQ(r.Steering, 0) << c.name << ": a local player's steering is made anew";
        EXPECT_EQ(r.Throttle, 0) << c.name;
        // An engine starting at zero must stay there when the throttle was masked; the other rows
        // let it ramp.
        if (c.throttle == 0)
        {
            EXPECT_EQ(player.Car.EngineVoltage, 0.0f) << c.name;
        }
    }
}

TEST_F(PlayerControlsTest, PressEdgesAcrossSteps)
{
    struct Row
    {
        uint16_t held;
        uint16_t newlyPressed;
        uint32_t changed;
        int32_t usesLeft;
    };
    // Holding fire fires once.
    const Row rows[] = {
        {CONTROL_FIRE, CONTROL_FIRE, CONTROL_CHANGED_FLAGS, 2},
        {CONTROL_FIRE, 0, 0, 2},
        {0, 0, CONTROL_CHANGED_FLAGS, 2},
        {CONTROL_FIRE | CONTROL_HORN, CONTROL_FIRE | CONTROL_HORN, CONTROL_CHANGED_FLAGS, 1},
        {CONTROL_HORN, 0, CONTROL_CHANGED_FLAGS, 1},
        {CONTROL_HORN | CONTROL_FIRE, CONTROL_FIRE, CONTROL_CHANGED_FLAGS, 0},
        {CONTROL_HORN, 0, CONTROL_CHANGED_FLAGS, 0},
    };
    player.HeldWeapon = WEAPON_WATER_BOMB;
    player.HeldWeaponCount = 3;
    player.TargetTracking = 1;
    uint16_t accumulated = 0;
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
    {
        const Row& row = rows[i];
        Step({0, 0, row.held});
        // Accumulated only gathers bits here; releasing a control does not take its bit out again.
        accumulated |= row.held;
        EXPECT_EQ(player.Controls.NewlyPressed, row.newlyPressed) << i;
        EXPECT_EQ(player.Controls.ChangedMask, row.changed) << i;
        EXPECT_EQ(player.Controls.Accumulated, accumulated) << i;
        EXPECT_EQ(player.HeldWeaponCount, row.usesLeft) << i;
        EXPECT_EQ(ObjectPoolCalls.CreateCount, 3 - row.usesLeft) << i << ": one object a press";
        // Target tracking lasts until the last use is spent, then it is switched off with the
        // weapon.
        EXPECT_EQ(player.TargetTracking, row.usesLeft == 0 ? 0 : 1) << i;
    }
    EXPECT_EQ(ObjectPoolCalls.CreateType, WeaponObjectTable[WEAPON_WATER_BOMB]);
    EXPECT_EQ(player.HeldWeapon, WEAPON_NONE) << "the third use clears the weapon";
}

TEST_F(PlayerControlsTest, ChangedMaskComparesWithThePreviousStep)
{
    player.Type = PLAYER_TYPE_REMOTE;
    const struct
    {
        StepInput input;
        // The second row repeats the first and so changes nothing. The last returns steering from
        // 10 and throttle from -5 to zero and presses the horn, which sets all three bits at once.
        uint32_t changed;
    } rows[] = {
        {{10, 0, 0}, CONTROL_CHANGED_STEERING},
        {{10, 0, 0}, 0},
        {{10, -5, 0}, CONTROL_CHANGED_THROTTLE},
        {{0, 0, CONTROL_HORN},
         CONTROL_CHANGED_STEERING | CONTROL_CHANGED_THROTTLE | CONTROL_CHANGED_FLAGS},
    };
    for (const auto& row : rows)
    {
        Step(row.input);
        EXPECT_EQ(player.Controls.ChangedMask, row.changed);
    }
}

// Input divided by 127 is the target, and the steering approaches it without passing it. Towards
// or across the centre the step is 0.016 * 4 = 0.064, and on the same side as a nonzero input it
// is 0.016 / 2 = 0.008. From 0.25 with input 32 a full step would give 0.258, so it stops at 32 /
// 127, about 0.252. The squared curve turns 64 into 4096 / 16129, about 0.254.
TEST_F(PlayerControlsTest, SteeringMovesTowardsTheInputAtTheRateOfItsPhase)
{
    // Rate 2 per second over a step of 8 ms: 0.016.
    struct Case
    {
        const char* name;
        int nonLinear;
        int type;
        float start;
        int8_t input;
        float zapped;
        float expected;
    };
    const Case cases[] = {
        {"across the centre at four times the rate", 0, PLAYER_TYPE_LOCAL, -0.5f, 127, -3, -0.436f},
        {"from the centre at four times the rate", 0, PLAYER_TYPE_LOCAL, 0.0f, 127, -3, 0.064f},
        {"outwards at half the rate", 0, PLAYER_TYPE_LOCAL, 0.5f, 127, -3, 0.508f},
        {"inwards on the same side at half the rate", 0, PLAYER_TYPE_LOCAL, 0.5f, 32, -3, 0.492f},
        {"released, back at four times the rate", 0, PLAYER_TYPE_LOCAL, 0.3f, 0, -3, 0.236f},
        {"stops on the input", 0, PLAYER_TYPE_LOCAL, 0.25f, 32, -3, 32 / 127.0f},
        {"a third of the rate while zapped", 0, PLAYER_TYPE_LOCAL, 0.0f, 127, 1, 0.064f / 3},
        {"64 linear asks for 0.504", 0, PLAYER_TYPE_LOCAL, 0.5f, 64, -3, 64 / 127.0f},
        {"64 squared asks for 0.254", 1, PLAYER_TYPE_LOCAL, 0.25f, 64, -3,
         64 * 64 / (127.0f * 127.0f)},
        {"squared keeps the sign", 1, PLAYER_TYPE_LOCAL, -0.25f, -64, -3,
         -64 * 64 / (127.0f * 127.0f)},
        {"computer drivers are always squared", 0, PLAYER_TYPE_COMPUTER, 0.25f, 64, -3,
         64 * 64 / (127.0f * 127.0f)},
    };
    for (const Case& c : cases)
    {
        SetUp();
        NonLinearSteering = c.nonLinear;
        player.Type = c.type;
        player.Car.Steering = c.start;
        player.Car.ZappedTimer = c.zapped;
        Step({c.input, 0, 0});
        EXPECT_NEAR(player.Car.Steering, c.expected, 1e-6f) << c.name;
        // The value before the step is kept beside the new one.
        EXPECT_EQ(player.Car.PreviousSteering, c.start) << c.name;
    }
}

TEST_F(PlayerControlsTest, FullLockToFullLockIsFastUntilTheCentreThenSlow)
{
    player.Car.Steering = -1.0f;
    int fastSteps = 0;
    // The bound of 1000 ends the loop should the steering never arrive; about 138 steps are
    // needed.
    for (int steps = 0; player.Car.Steering < 1.0f && steps < 1000; ++steps)
    {
        float before = player.Car.Steering;
        Step({127, 0, 0});
        float moved = player.Car.Steering - before;
        // The position before the step decides its rate, so the step that crosses the centre is
        // still a fast one over its whole length.
        if (before <= 0.0f)
        {
            EXPECT_NEAR(moved, 0.064f, 1e-5f) << "at " << before;
            ++fastSteps;
        }
        else
        {
            // The step that reaches 1.0 may be cut short, so its length is compared with itself
            // and any value passes.
            EXPECT_NEAR(moved, player.Car.Steering < 1.0f ? 0.008f : moved, 1e-5f)
                << "at " << before;
        }
    }
    // After 15 steps the steering is at -1 + 15 * 0.064 = -0.04, still left of the centre; the
    // 16th takes it to 0.024.
    EXPECT_EQ(fastSteps, 16);
    EXPECT_EQ(player.Car.Steering, 1.0f);
}

// Throttle and voltage have opposite signs: -127 is full forward and raises the voltage. A
// reversal throws the old voltage away and ramps in the same step, so 0.5 with throttle 127
// becomes -0.008 and not 0.492. From 0.5 with -64 a full step would give 0.508, so it stops at 64
// / 127, about 0.504. Zapped acts like a released throttle: 0.3 eases to 0.292.
TEST_F(PlayerControlsTest, EngineVoltageRampsAndDropsToZeroOnReversal)
{
    // Engine rate 1 per second over a step of 8 ms: 0.008.
    struct Case
    {
        const char* name;
        float start;
        int8_t throttle;
        float zapped;
        float expected;
    };
    const Case cases[] = {
        {"forward from rest", 0.0f, -127, -3, 0.008f},
        {"reverse from rest", 0.0f, 127, -3, -0.008f},
        {"reverse while driving forward drops to zero first", 0.5f, 127, -3, -0.008f},
        {"forward while reversing drops to zero first", -0.5f, -127, -3, 0.008f},
        {"released, eases off", 0.5f, 0, -3, 0.492f},
        {"stops on the input", 0.5f, -64, -3, 64 / 127.0f},
        {"zapped cannot accelerate", 0.3f, -127, 1, 0.292f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        player.Car.EngineVoltage = c.start;
        player.Car.ZappedTimer = c.zapped;
        Step({0, c.throttle, 0});
        EXPECT_NEAR(player.Car.EngineVoltage, c.expected, 1e-6f) << c.name;
    }
}

TEST_F(PlayerControlsTest, CatchUpLevelsSetTopSpeedAndGrip)
{
    static const float boost[4] = {100, 200, 300, 400};
    // Three entries serve levels 1 to 3, since level 0 without boost means the base values; the
    // boost table has one for each of levels 0 to 3.
    static const float holdBack[3] = {-10, -20, -30};
    AiDifficulty row{};
    row.BoostTable = boost;
    row.HoldBackTable = holdBack;
    struct Case
    {
        const char* name;
        uint16_t flags;
        float baseTopSpeed;
        int battleTagHolder;
        float topSpeed;
        float staticFriction;
        float kineticFriction;
    };
    // Bit 0x8000 selects boost and bits 0x6000 hold the level. 0xE000 is boost 3, so 1000 + 400 =
    // 1400; 0x2000 is hold-back level 1, so 1000 - 10 = 990. Boost scales both frictions by one
    // factor: 25/24 at level 0 turns 1.2 into 1.25, and 7/6 at level 3 turns it into 1.4.
    const Case cases[] = {
        {"level 0 returns to the base values", 0, 1000, 0, 1000, 1.2f, 0.9f},
        {"boost 0", 0x8000, 1000, 0, 1100, 1.25f, 0.9375f},
        {"boost 3", 0xE000, 1000, 0, 1400, 1.4f, 1.05f},
        {"held back at level 1", 0x2000, 1000, 0, 990, 5, 5},
        {"held back at level 3", 0x6000, 1000, 0, 970, 5, 5},
        {"a car slower than the first is not held back", 0x4000, 900, 0, 900, 5, 5},
        {"the battle-tag holder is held back at level 3", 0, 1000, 1, 970, 5, 5},
    };
    Player first{};
    // Holding back depends on the first player's base speed: a car with 900 against this 1000
    // keeps its own.
    first.Car.BaseTopSpeed = 1000.0f;
    const AiDifficulty* savedRow = CurrentAiDifficulty;
    for (const Case& c : cases)
    {
        SetUp();
        CurrentAiDifficulty = &row;
        PlayerTable = &first;
        player.Type = PLAYER_TYPE_COMPUTER;
        player.Car.BaseTopSpeed = c.baseTopSpeed;
        // A value no row expects, so the check proves that the step wrote the top speed.
        player.Car.TopSpeed = 1;
        for (Wheel& w : player.Car.Wheels)
        {
            w.BaseStaticFriction = 1.2f;
            w.BaseKineticFriction = 0.9f;
            // The 5 is a marker: rows that expect it show that holding back leaves the grip as it
            // was.
            w.StaticFriction = w.KineticFriction = 5;
        }
        BattleTagObject = c.battleTagHolder ? &body : nullptr;
        Step({0, 0, c.flags});
        EXPECT_FLOAT_EQ(player.Car.TopSpeed, c.topSpeed) << c.name;
        for (const Wheel& w : player.Car.Wheels)
        {
            EXPECT_FLOAT_EQ(w.StaticFriction, c.staticFriction) << c.name;
            EXPECT_FLOAT_EQ(w.KineticFriction, c.kineticFriction) << c.name;
        }
    }
    // The tables and the first player are gone or out of use after this test, so the globals must
    // not go on pointing at them.
    BattleTagObject = nullptr;
    PlayerTable = nullptr;
    CurrentAiDifficulty = savedRow;
}

TEST_F(PlayerControlsTest, FiringCountsUsesAndDropsWeaponsTheTableLacks)
{
    struct Case
    {
        const char* name;
        int32_t weapon;
        int32_t uses;
        int32_t gameType;
        int32_t weaponAfter;
        int32_t usesAfter;
    };
    // A weapon that cannot be fired is dropped with all its uses: number 12 goes from two uses to
    // none, where a normal shot would leave one. With no uses left, fire does nothing and the
    // weapon stays in hand.
    const Case cases[] = {
        {"one of three water bombs", WEAPON_WATER_BOMB, 3, GAME_TYPE_SINGLE_RACE, WEAPON_WATER_BOMB,
         2},
        {"the last use clears the weapon", WEAPON_BALL, 1, GAME_TYPE_SINGLE_RACE, WEAPON_NONE, 0},
        {"in a network game", WEAPON_FIREWORK_PACK, 3, GAME_TYPE_MULTIPLAYER, WEAPON_FIREWORK_PACK,
         2},
        {"the fake pickup in a network game", WEAPON_FAKE_PICKUP, 1, GAME_TYPE_BATTLE_TAG,
         WEAPON_NONE, 0},
        {"the remote stand-in is only dropped", WEAPON_REMOTE, 1, GAME_TYPE_MULTIPLAYER,
         WEAPON_NONE, 0},
        {"nothing to fire", WEAPON_SHOCKWAVE, 0, GAME_TYPE_SINGLE_RACE, WEAPON_SHOCKWAVE, 0},
        {"weapon 12 does not exist", 12, 2, GAME_TYPE_SINGLE_RACE, WEAPON_NONE, 0},
        {"a weapon far past the table", 99, 1, GAME_TYPE_MULTIPLAYER, WEAPON_NONE, 0},
        {"a negative weapon with uses", -7, 1, GAME_TYPE_SINGLE_RACE, WEAPON_NONE, 0},
    };
    for (const Case& c : cases)
    {
        SetUp();
        CurrentGame.GameType = c.gameType;
        player.HeldWeapon = c.weapon;
        player.HeldWeaponCount = c.uses;
        Step({0, 0, CONTROL_FIRE});
        EXPECT_EQ(player.HeldWeapon, c.weaponAfter) << c.name;
        EXPECT_EQ(player.HeldWeaponCount, c.usesAfter) << c.name;
    }
    // No object and an object without an owner must both simply return; reaching the end of the
    // test is the check.
    FireHeldWeapon(nullptr);
    GameObject ownerless{};
    FireHeldWeapon(&ownerless);
}

TEST_F(PlayerControlsTest, FlipStartsOnlyWhenTiltedOverAndTouching)
{
    struct Case
    {
        const char* name;
        float upY;
        float repositionTimer;
        int floorContacts;
        int bodyContacts;
        float airborne;
        int sleeping;
        int flips;
    };
    // A flip needs three things: up.y no higher than about 0.3, no reposition running, and some
    // sign of touching. That sign can be a body contact, two wheels on the floor, a very short
    // time in the air, or a sleeping body. The row at 0.31 has contacts of both kinds and still
    // does not flip, and the tumbling row is upside down but touches nothing.
    const Case cases[] = {
        {"upside down on its roof", -1.0f, 0, 0, 1, 1.0f, 0, 1},
        {"on its side just landed", 0.3f, 0, 0, 0, 0.05f, 0, 1},
        {"on two wheels", 0.2f, 0, 2, 0, 1.0f, 0, 1},
        {"at rest on its side", 0.0f, 0, 0, 0, 1.0f, 1, 1},
        {"not tilted far enough", 0.31f, 0, 4, 1, 0.0f, 0, 0},
        {"tumbling in the air", -1.0f, 0, 0, 0, 0.5f, 0, 0},
        {"while a reposition runs", -1.0f, 1.5f, 0, 1, 0.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        SetUp();
        body.Body.Rotation.up.y = c.upY;
        body.Body.ContactCount = c.bodyContacts;
        body.Body.AirborneTime = c.airborne;
        body.Body.Sleeping = c.sleeping;
        player.Car.RepositionTimer = c.repositionTimer;
        player.Car.FloorContacts = c.floorContacts;
        // Starts away from zero so that a started flip shows by resetting it.
        player.Car.FlipTimer = 4.0f;
        Step({0, 0, CONTROL_FLIP});
        EXPECT_EQ(body.AiHandler == CarRepositionAi, c.flips != 0) << c.name;
        EXPECT_EQ(player.Car.Flipping, c.flips) << c.name;
        if (c.flips)
        {
            EXPECT_EQ(player.Car.FlipTimer, 0.0f) << c.name;
            EXPECT_EQ(player.Car.RepositionKeepShift, 1) << c.name;
            EXPECT_EQ(player.Car.RepositionWaitForRest, 0) << c.name;
        }
        Step({0, 0, CONTROL_FLIP});
        // Taking the handler away by hand imitates a finished flip. The control is still held, so
        // there is no new press and the next step must not install the handler again.
        body.AiHandler = nullptr;
        Step({0, 0, CONTROL_FLIP});
        EXPECT_EQ(body.AiHandler, nullptr) << c.name << ": a held flip starts once";
    }
}

TEST_F(PlayerControlsTest, RepositionInBattleTagIsAHop)
{
    struct Case
    {
        const char* name;
        int32_t gameType;
        float airborne;
        int floorContacts;
        int hops;
    };
    // Either sign of ground is enough: no time in the air, or wheels touching even with a long air
    // time. A tenth of a second without contacts already counts as flying.
    const Case cases[] = {
        {"on the ground", GAME_TYPE_BATTLE_TAG, 0.0f, 0, 1},
        {"wheels touching", GAME_TYPE_BATTLE_TAG, 1.0f, 2, 1},
        {"in the air", GAME_TYPE_BATTLE_TAG, 0.1f, 0, 0},
        {"not in battle tag", GAME_TYPE_SINGLE_RACE, 0.0f, 4, 0},
    };
    for (const Case& c : cases)
    {
        SetUp();
        CurrentGame.GameType = c.gameType;
        // Facing along +x, right axis along -z.
        body.Body.Rotation = Matrix{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
        body.Body.Velocity = Vector{10, 0, 0};
        body.Body.AirborneTime = c.airborne;
        player.Car.FloorContacts = c.floorContacts;
        Step({0, 0, CONTROL_REPOSITION});
        const Vector& v = body.Body.Velocity;
        const Vector& w = body.Body.AngularVelocity;
        // The hop takes 200 off along the facing direction, here +x, so 10 becomes -190, and 500
        // off y. The spin is 50 about the right axis, which gives -50 in z. An unturned car could
        // not tell these axes from the world's.
        EXPECT_FLOAT_EQ(v.x, c.hops ? -190.0f : 10.0f) << c.name;
        EXPECT_FLOAT_EQ(v.y, c.hops ? -500.0f : 0.0f) << c.name;
        EXPECT_FLOAT_EQ(v.z, 0.0f) << c.name;
        EXPECT_FLOAT_EQ(w.z, c.hops ? -50.0f : 0.0f) << c.name;
        // Everywhere else the car is put back on the track.
        bool putBack = c.gameType != GAME_TYPE_BATTLE_TAG;
        EXPECT_EQ(CarCalls.RepositionCount, putBack ? 1 : 0) << c.name;
        EXPECT_EQ(CarCalls.RepositionPlayer, putBack ? &player : nullptr) << c.name;
    }
}

TEST_F(PlayerControlsTest, RemoteAndReplayCarsTakeTheNewestReceivedState)
{
    struct Case
    {
        int8_t steering;
        int8_t throttle;
        int8_t expectedSteering;
        int8_t expectedThrottle;
    };
    // A received -128 is limited to -127, so both directions have the same reach.
    const Case cases[] = {{-128, -128, -127, -127}, {127, 0, 127, 0}, {-40, 90, -40, 90}};
    for (int method : {CONTROL_METHOD_REMOTE, CONTROL_METHOD_REPLAY})
    {
        for (const Case& c : cases)
        {
            SetUp();
            player.Type = method == CONTROL_METHOD_REMOTE ? PLAYER_TYPE_REMOTE : PLAYER_TYPE_REPLAY;
            // Replaces the scripted method that SetUp installed, so the empty input given to Step
            // is not used.
            SetControlMethod(&player, method);
            // Slot 1 becomes the newest; the 99 in slot 2 would show up if the order were ignored.
            player.Car.RemoteStateOrder[2] = 1;
            player.Car.RemoteStates[1].Steering = c.steering;
            player.Car.RemoteStates[1].Throttle = c.throttle;
            player.Car.RemoteStates[1].Flags = CONTROL_HORN;
            player.Car.RemoteStates[2].Steering = 99;
            Step({});
            EXPECT_EQ(player.Controls.PreviousSteering, c.expectedSteering) << method;
            EXPECT_EQ(player.Controls.PreviousThrottle, c.expectedThrottle) << method;
            EXPECT_EQ(player.Controls.PreviousFlags, CONTROL_HORN) << method;
            // Unlike a local player's, this steering survives the step.
            EXPECT_EQ(player.Controls.Steering, c.expectedSteering) << method << ": kept";
        }
    }
}

TEST_F(PlayerControlsTest, ARemotePlayerThatLeftStopsReadingStates)
{
    player.Type = PLAYER_TYPE_REMOTE;
    SetControlMethod(&player, CONTROL_METHOD_REMOTE);
    player.Car.RemoteStates[2].Steering = 30;
    Step({});
    player.Type = PLAYER_TYPE_NONE;
    player.Car.RemoteStates[2].Steering = -30;
    Step({});
    // The method removes itself once the player's type is none, and the last steering of 30 stays
    // although the newest state now says -30.
    EXPECT_EQ(player.ControlFunction, nullptr);
    EXPECT_EQ(player.Controls.Steering, 30);

    // A replay car reads whatever its type.
    SetControlMethod(&player, CONTROL_METHOD_REPLAY);
    Step({});
    EXPECT_EQ(player.Controls.Steering, -30);

    // A damaged ring order is not followed.
    player.Car.RemoteStateOrder[2] = 7;
    player.Car.RemoteStates[2].Steering = 5;
    // 7 names no slot, so nothing is read and the steering keeps -30 instead of taking the 5.
    Step({});
    EXPECT_EQ(player.Controls.Steering, -30);
}

TEST_F(PlayerControlsTest, DisplayCarsWanderAndTurnBackAfterAHardKnock)
{
    SetControlMethod(&player, CONTROL_METHOD_RANDOM);
    player.Type = PLAYER_TYPE_FRONT_END;
    SeedRandom(1); // draws 41, then 18467: below and above one half
    player.RandomControlTimer = 0.0f;
    Step({});
    EXPECT_EQ(player.Controls.Steering, -127);
    EXPECT_EQ(player.Controls.Throttle, 127);
    // The new choice sets the timer to three seconds and the same step already takes its 8 ms off.
    EXPECT_FLOAT_EQ(player.RandomControlTimer, 3.0f - 0.008f);

    Step({});
    EXPECT_EQ(player.Controls.Steering, -127) << "no change while the timer runs";

    // The timer still has almost three seconds to run, so the knock alone reverses steering and
    // throttle and starts the timer again.
    body.Body.ImpactStrength = 400.0f;
    Step({});
    EXPECT_EQ(player.Controls.Steering, 127);
    EXPECT_EQ(player.Controls.Throttle, -127);
    EXPECT_FLOAT_EQ(player.RandomControlTimer, 3.0f - 0.008f);

    body.Body.ImpactStrength = 399.0f;
    // An expired timer brings the next change without a hard knock.
    player.RandomControlTimer = -0.1f;
    Step({});
    EXPECT_EQ(player.Controls.Steering, -127) << "a running car turns the other way";
}

TEST_F(PlayerControlsTest, ControlMethodsAndTheirFunctions)
{
    struct Case
    {
        int32_t method;
        ControlMethodFunction expected;
    };
    // No method and the computer method clear the function; keep and numbers outside the known
    // methods leave the one that was there. The controls are cleared in every row, also when the
    // function is kept.
    const Case cases[] = {
        {CONTROL_METHOD_NONE, nullptr},
        {CONTROL_METHOD_LOCAL, ReadLocalControls},
        {CONTROL_METHOD_COMPUTER, nullptr},
        {CONTROL_METHOD_KEEP, ScriptedControls},
        {CONTROL_METHOD_REMOTE, ReadRemoteControls},
        {CONTROL_METHOD_REPLAY, ReadReplayControls},
        {CONTROL_METHOD_RANDOM, ReadRandomControls},
        {7, ScriptedControls},
        {-1, ScriptedControls},
    };
    for (const Case& c : cases)
    {
        player.ControlFunction = ScriptedControls;
        player.Controls.Steering = 9;
        player.Controls.Accumulated = 0x10;
        SetControlMethod(&player, c.method);
        EXPECT_EQ(player.ControlFunction, c.expected) << c.method;
        EXPECT_EQ(player.Controls.Steering, 0) << c.method;
        EXPECT_EQ(player.Controls.Accumulated, 0) << c.method;
    }
}

TEST_F(PlayerControlsTest, TheDriverAidDrivesALocalCarUntilRightCtrlIsHeld)
{
    ConsumerMode = 0;
    AiDriveLocal = 1;
    Step({40, 0, 0});
    // The scripted 40 does not get through, because the aid has replaced it.
    EXPECT_EQ(player.Controls.PreviousSteering, 0);
    // Code 157 is the right Ctrl key; while it is down the player's own steering counts again.
    KeyboardState[157] = INPUT_DOWN;
    Step({40, 0, 0});
    EXPECT_EQ(player.Controls.PreviousSteering, 40);
    KeyboardState[157] = 0;
    ConsumerMode = 1;
    AiDriveLocal = 0;
    Step({40, 0, 0});
    EXPECT_EQ(player.Controls.PreviousSteering, 40);
}

TEST(ControlBits, OpposingPairsCancel)
{
    // Bits 0 and 1 form one pair and bits 2 and 3 the other. In 0x7 the first pair cancels and 0x4
    // stays; 0x6 has one bit of each pair and is left alone, and in 0x1013 the higher bits are not
    // touched.
    const uint16_t cases[][2] = {
        {0x3, 0x0}, {0xC, 0x0}, {0xF, 0x0}, {0x1, 0x1}, {0x6, 0x6}, {0x7, 0x4}, {0x1013, 0x1010},
    };
    for (const auto& c : cases)
    {
        uint16_t flags = c[0];
        ClearOpposingControlBits(&flags);
        EXPECT_EQ(flags, c[1]) << std::hex << c[0];
    }
}

TEST_F(PlayerControlsTest, LocalPlayersReadTheirBindings)
{
    struct Case
    {
        const char* name;
        int32_t joystick;
        std::vector<ScriptedInputEvent> events;
        int mirrored;
        int8_t steering;
        int8_t throttle;
        uint16_t flags;
    };
    const Case cases[] = {
        {"cursor left", -1, {KeyDown(0, 203)}, 0, -127, 0, 0},
        {"both cursor keys cancel", -1, {KeyDown(0, 203), KeyDown(0, 205)}, 0, 0, 0, 0},
        {"mirrored tracks swap left and right", -1, {KeyDown(0, 203)}, 1, 127, 0, 0},
        {"cursor up is full forward", -1, {KeyDown(0, 200)}, 0, 0, -127, 0},
        {"the buttons",
         -1,
         {KeyDown(0, 29), KeyDown(0, 207), KeyDown(0, 199), KeyDown(0, 1)},
         0,
         0,
         0,
         CONTROL_FIRE | CONTROL_FLIP | CONTROL_REPOSITION | CONTROL_PAUSE},
        {"horn and weapon select",
         -1,
         {KeyDown(0, 42), KeyDown(0, 54)},
         0,
         0,
         0,
         CONTROL_HORN | CONTROL_SEL_WEAPON},
        {"a stick pushed right", 0, {AxisMove(0, 0, 0, 16384)}, 0, 59, 0, 0},
        {"a stick full left and forward",
         0,
         {AxisMove(0, 0, 0, -32768), AxisMove(0, 0, 1, -32768)},
         0,
         -127,
         -127,
         0},
        {"joystick buttons",
         0,
         {ButtonDown(0, 0, 0), ButtonDown(0, 0, 3)},
         0,
         0,
         0,
         CONTROL_FIRE | CONTROL_PAUSE},
    };
    for (const Case& c : cases)
    {
        SetUp();
        RegistrySettings.Joystick = c.joystick;
        StartScriptedInput({TestPad()}, c.events);
        // Must follow the start of the input, since the defaults depend on whether the chosen
        // joystick is attached.
        SetDefaultBindings();
        RunInputFrame();
        // Set after SetUp, which clears the game record.
        CurrentGame.Mirrored = c.mirrored;
        SetControlMethod(&player, CONTROL_METHOD_LOCAL);
        Step({});
        EXPECT_EQ(player.Controls.PreviousSteering, c.steering) << c.name;
        EXPECT_EQ(player.Controls.PreviousThrottle, c.throttle) << c.name;
        EXPECT_EQ(player.Controls.PreviousFlags, c.flags) << c.name;
        ReleaseInput();
    }
}

TEST_F(BindingAxis, CombinesKeysButtonsAndAxisDirections)
{
    RegistrySettings.Joystick = 0;
    StartScriptedInput({TestPad()}, {KeyDown(0, 30), ButtonDown(0, 0, 1), AxisMove(0, 0, 0, -16384),
                                     AxisMove(0, 0, 1, 32767)});
    RunInputFrame();
    const KeyBinding key = MakeKeyBinding(BINDING_KEY, 30);
    const KeyBinding idleKey = MakeKeyBinding(BINDING_KEY, 31);
    const KeyBinding button = MakeKeyBinding(BINDING_BUTTON, 1);
    const KeyBinding xNeg = MakeKeyBinding(BINDING_AXIS_NEGATIVE, 0); // x at -59
    const KeyBinding xPos = MakeKeyBinding(BINDING_AXIS_POSITIVE, 0);
    const KeyBinding yPos = MakeKeyBinding(BINDING_AXIS_POSITIVE, 1); // y at 127
    const KeyBinding missingAxis = MakeKeyBinding(BINDING_AXIS_POSITIVE, 5);
    struct Case
    {
        KeyBinding negative;
        KeyBinding positive;
        int expected;
    };
    // The result is the positive side minus the negative side. A pressed key or button counts 127,
    // and an axis counts only as far as it is pushed in the direction of its binding. With x at
    // -59 and y at 127, xNeg against yPos gives 127 - 59 = 68, and key against xNeg gives 59 - 127
    // = -68. A missing axis, no binding and an unknown kind count 0.
    const Case cases[] = {
        {key, idleKey, -127},
        {idleKey, button, 127},
        {key, button, 0},
        {xNeg, xPos, -59},
        {xPos, xNeg, 59},
        {xNeg, yPos, 68},
        {key, xNeg, -68},
        {yPos, idleKey, -127},
        {missingAxis, KEY_BINDING_NONE, 0},
        {KEY_BINDING_NONE, 0x7000001, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ReadBindingAxis(c.negative, c.positive), c.expected)
            << std::hex << c.negative << " " << c.positive;
    }
}
