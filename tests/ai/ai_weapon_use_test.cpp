// When a computer driver fires the weapon it holds: by weapon, the cars in front and behind, the
// road under it, its heading, and the grace local players get at the start.
#include "ai/ai_driver.h"
#include "ai/ai_nodes.h"
#include "ai/race_positions.h"
#include "objects/objects.h"
#include "objects/weapons.h"
#include "race/players.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Distances and widths in the cases are zero or more, so -1 cannot clash with a real one. The
// value is copied and not computed, which is why Arrange can compare it with == exactly.
constexpr float NONE = -1.0f;

// A row names just the fields that differ from the defaults. Designated initialisers must follow
// the order of declaration, so moving a field here means reordering the rows that use it. A row
// that leaves out fires gets 0, which reads as "must not fire".
struct FireCase
{
    const char* what;
    int32_t weapon;
    float ahead = NONE; // distance of the car in front; NONE for no car
    float behind = NONE;
    bool aheadLocal = false;
    // The default lies well past the ten-second grace, so a row about another rule is not held
    // back by it.
    int32_t firstPlayerMs = 60000; // the first player's time into its first lap
    bool homing = false;
    float nodeWidth = NONE; // NONE: no current node
    uint8_t nodeFlags = 0;
    // By the oil row, 15 mph is 1341.68 in these units, so the default is about 22 mph and passes
    // as fast enough.
    float speed = 2000.0f;
    int32_t state = AI_STATE_RACE;
    // The default is below what the turbo (0.9) and ground pound (0.97) rows need, so neither
    // fires by accident in a row about something else.
    float alignment = 0.5f;
    float fallSpeed = 0.0f; // body velocity y, down positive
    bool airborne = false;
    int fires;
};

// Rows often come in pairs on either side of a bound, which fixes whether the bound itself counts.
// The shockwave fires at 3999 but not at 4000, while the water bomb fires at 200 but not at 199.
// Changing a comparison between strict and inclusive should therefore break a row.
const FireCase FIRE_CASES[] = {
    {.what = "shockwave at a car ahead", .weapon = WEAPON_SHOCKWAVE, .ahead = 3999.0f, .fires = 1},
    {.what = "shockwave with the car ahead too far",
     .weapon = WEAPON_SHOCKWAVE,
     .ahead = 4000.0f,
     .fires = 0},
    {.what = "shockwave with only a car behind",
     .weapon = WEAPON_SHOCKWAVE,
     .behind = 100.0f,
     .fires = 0},
    {.what = "firework with a homing target in range",
     .weapon = WEAPON_FIREWORK,
     .ahead = 300.0f,
     .homing = true,
     .fires = 1},
    {.what = "firework pack without a homing target",
     .weapon = WEAPON_FIREWORK_PACK,
     .ahead = 1000.0f,
     .fires = 0},
    {.what = "firework with the car ahead too near",
     .weapon = WEAPON_FIREWORK,
     .ahead = 299.0f,
     .homing = true,
     .fires = 0},
    {.what = "water bomb at the near bound",
     .weapon = WEAPON_WATER_BOMB,
     .ahead = 200.0f,
     .fires = 1},
    {.what = "water bomb too near", .weapon = WEAPON_WATER_BOMB, .ahead = 199.0f, .fires = 0},
    {.what = "water bomb too far", .weapon = WEAPON_WATER_BOMB, .ahead = 4001.0f, .fires = 0},
    {.what = "electro pulse, a car close ahead",
     .weapon = WEAPON_ELECTRO_PULSE,
     .ahead = 499.0f,
     .fires = 1},
    {.what = "electro pulse, a car close behind",
     .weapon = WEAPON_ELECTRO_PULSE,
     .behind = 599.0f,
     .fires = 1},
    {.what = "electro pulse, both too far",
     .weapon = WEAPON_ELECTRO_PULSE,
     .ahead = 500.0f,
     .behind = 600.0f,
     .fires = 0},
    {.what = "oil on a road 350 wide at 15 mph",
     .weapon = WEAPON_OIL_SLICK,
     .nodeWidth = 350.0f,
     .speed = 1341.68f,
     .fires = 1},
    {.what = "oil on a road 600 wide, no flags",
     .weapon = WEAPON_OIL_SLICK,
     .behind = 100.0f,
     .nodeWidth = 600.0f,
     .fires = 0},
    {.what = "ball on a road 600 wide with a flag",
     .weapon = WEAPON_BALL,
     .nodeWidth = 600.0f,
     .nodeFlags = 2,
     .fires = 1},
    {.what = "fake pickup on wide road, car behind",
     .weapon = WEAPON_FAKE_PICKUP,
     .behind = 599.0f,
     .nodeWidth = 1200.0f,
     .fires = 1},
    {.what = "oil on narrow road but slow, none behind",
     .weapon = WEAPON_OIL_SLICK,
     .nodeWidth = 350.0f,
     .speed = 800.0f,
     .fires = 0},
    {.what = "oil off the line, car behind",
     .weapon = WEAPON_OIL_SLICK,
     .behind = 300.0f,
     .fires = 1},
    {.what = "turbo lined up", .weapon = WEAPON_TURBO, .alignment = 0.9f, .fires = 1},
    {.what = "turbo not lined up", .weapon = WEAPON_TURBO, .alignment = 0.89f, .fires = 0},
    {.what = "turbo lined up while correcting",
     .weapon = WEAPON_TURBO,
     .state = AI_STATE_REVERSE_CORRECT,
     .alignment = 1.0f,
     .fires = 0},
    {.what = "global pulse", .weapon = WEAPON_GLOBAL_PULSE, .fires = 1},
    {.what = "ground pound lined up",
     .weapon = WEAPON_GROUND_POUND,
     .alignment = 0.97f,
     .fires = 1},
    {.what = "ground pound falling in the air",
     .weapon = WEAPON_GROUND_POUND,
     .fallSpeed = 1001.0f,
     .airborne = true,
     .fires = 1},
    {.what = "ground pound falling on its wheels",
     .weapon = WEAPON_GROUND_POUND,
     .fallSpeed = 1001.0f,
     .fires = 0},
    {.what = "putty bomb is never thrown",
     .weapon = WEAPON_PUTTY_BOMB,
     .ahead = 100.0f,
     .behind = 100.0f,
     .fires = 0},
    {.what = "a local car ahead is spared at first",
     .weapon = WEAPON_SHOCKWAVE,
     .ahead = 100.0f,
     .aheadLocal = true,
     .firstPlayerMs = 9999,
     .fires = 0},
    {.what = "a local car ahead after ten seconds",
     .weapon = WEAPON_SHOCKWAVE,
     .ahead = 100.0f,
     .aheadLocal = true,
     .firstPlayerMs = 10000,
     .fires = 1},
    {.what = "a computer car ahead at once",
     .weapon = WEAPON_SHOCKWAVE,
     .ahead = 100.0f,
     .firstPlayerMs = 0,
     .fires = 1},
    {.what = "a local homing target is spared at first",
     .weapon = WEAPON_FIREWORK,
     .ahead = 1000.0f,
     .aheadLocal = true,
     .firstPlayerMs = 0,
     .homing = true,
     .fires = 0},
};

// The driver under test is player 1. Player 0 supplies the clock, player 2 is the car ahead and
// player 3 the car behind. The players are static and outlive a test, so each scene has to go
// through Arrange before UseAiWeapon runs.
class AiWeaponUseTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    GameObject bodies[3] = {};
    AiNode node = {};

    // Too large for the stack; the first is the player the grace is timed on.
    static inline Player players[4];

    void SetUp() override
    {
        // The table pointer is recorded before it is replaced; the other way round, the test array
        // would be taken for the original.
        saved.Keep(PlayerTable);
        PlayerTable = players;
    }

    // Builds the whole scene from one row and returns the driver. A test that wants something a
    // row cannot say changes the returned player afterwards.
    Player* Arrange(const FireCase& c)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Clearing the whole player also drops the fire flag and weapon timer of the previous
            // row, both of which the tests check.
            memset(&PlayerTable[i], 0, sizeof(Player));
            PlayerTable[i].HeldWeapon = WEAPON_NONE;
            PlayerTable[i].Type = PLAYER_TYPE_COMPUTER;
        }
        // The driver's own lap time stays 0, so a row that fires at 10000 shows that the grace
        // follows player 0 and not the driver.
        PlayerTable[0].Timing.CurrentLapTime = c.firstPlayerMs;
        Player* p = &PlayerTable[1];
        Player* ahead = &PlayerTable[2];
        Player* behind = &PlayerTable[3];
        bodies[0] = GameObject{};
        bodies[1] = GameObject{};
        // The homing target is a body, not a player. This link leads from it to the player whose
        // type decides whether it is spared.
        bodies[1].Owner = ahead;
        p->CarBody = &bodies[0];
        p->CarBody->Body.Velocity.y = c.fallSpeed;
        for (Wheel& w : p->Car.Wheels)
        {
            // All wheels get the same state, so a car here is either fully on the floor or fully
            // in the air.
            w.Flags = c.airborne ? 0u : static_cast<uint32_t>(WHEEL_CONTACT_FLOOR);
        }
        p->HeldWeapon = c.weapon;
        // A negative timer stands for a car that is not zapped; the second test sets 0.5 to block
        // the weapon.
        p->Car.ZappedTimer = -3.0f;
        ahead->Type = c.aheadLocal ? PLAYER_TYPE_LOCAL : PLAYER_TYPE_COMPUTER;
        AiDriver& ai = p->Ai;
        ai.CarAhead = c.ahead == NONE ? nullptr : ahead;
        // Without a car the distance is far beyond the 4000 of the longest range tested, so it
        // agrees with the null pointer.
        ai.DistanceAhead = c.ahead == NONE ? 1000000.0f : c.ahead;
        ai.CarBehind = c.behind == NONE ? nullptr : behind;
        ai.DistanceBehind = c.behind == NONE ? 1000000.0f : c.behind;
        p->HomingTarget = c.homing ? &bodies[1] : nullptr;
        node = AiNode{};
        node.Width = c.nodeWidth;
        node.Flags = c.nodeFlags;
        // With NONE the node still receives a width of -1, but the driver has no pointer to it.
        ai.CurrentNode = c.nodeWidth == NONE ? nullptr : &node;
        ai.Speed = c.speed;
        ai.State = c.state;
        ai.Alignment = c.alignment;
        return p;
    }
};

TEST_F(AiWeaponUseTest, TheHeldWeaponFiresWhenItWouldHit)
{
    for (const FireCase& c : FIRE_CASES)
    {
        Player* p = Arrange(c);
        // One tick per row, with the timer starting at 0, so a weapon that should fire has to do
        // so at once.
        UseAiWeapon(p, AI_TICK_SECONDS);
        EXPECT_EQ((p->Controls.Flags & CONTROL_FIRE) != 0, c.fires != 0) << c.what;
        // The timer gains one tick whether or not the weapon fired.
        EXPECT_FLOAT_EQ(p->Ai.WeaponTimer, AI_TICK_SECONDS) << c.what;
    }
}

TEST_F(AiWeaponUseTest, NothingFiresWithoutAWeaponOrWhileZapped)
{
    // The same row fires in the table with nothing but defaults, so the single change made below
    // is what stops it.
    const FireCase always = {.what = "global pulse", .weapon = WEAPON_GLOBAL_PULSE, .fires = 1};
    Player* p = Arrange(always);
    p->HeldWeapon = WEAPON_NONE;
    UseAiWeapon(p, AI_TICK_SECONDS);
    EXPECT_EQ(p->Controls.Flags & CONTROL_FIRE, 0);
    // The timer does not move here, unlike in the table test, where a held weapon that stays
    // unfired still counts the tick.
    EXPECT_EQ(p->Ai.WeaponTimer, 0.0f);

    // Arranging again gives the weapon back and clears the first half's results.
    p = Arrange(always);
    p->Car.ZappedTimer = 0.5f;
    UseAiWeapon(p, AI_TICK_SECONDS);
    EXPECT_EQ(p->Controls.Flags & CONTROL_FIRE, 0);
    EXPECT_EQ(p->Ai.WeaponTimer, 0.0f);
}
} // namespace
