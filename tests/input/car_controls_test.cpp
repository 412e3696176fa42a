/*
 * Presses buttons through ApplyCarControls and checks the horn, the weapon select and the firing
 * of held weapons. The fixture ties one player to one car body, and the control step finds the
 * player through the body's Owner. Effects are read back from global call records and from the
 * sound channels. Those records add up until they are cleared, so table tests call ResetActors
 * before setting up each case, and anything a case needs must be set after that call.
 */
#include "input/car_controls.h"

#include "cars/car.h"
#include "frontend/name_codes.h"
#include "net/game_messages.h"
#include "objects/objects.h"
#include "race/players.h"
#include "sound/sample_tables.h"
#include "sound/sound_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The button actions of the car controls, heard through the offline mixer and seen through the
// calls the placeholders of the parts not built yet record.
class CarControlsTest : public SoundFixture
{
protected:
    // The player and the body point at each other. ResetActors assigns fresh values over both,
    // which wipes the pointers, so it has to link them again each time.
    Player player{};
    GameObject body{};
    // These copies are taken when the fixture object is built, which is before SetUp runs and
    // ResetActors overwrites CurrentGame.
    const CurrentGameRecord savedGame = CurrentGame;
    const float savedFrameTime = FrameTime;
    const int32_t savedSelectedWeapon = SelectedWeapon;

    void SetUp() override
    {
        SoundFixture::SetUp();
        StartSound(8);
        ResetActors();
    }

    void TearDown() override
    {
        // The records are globals and would otherwise carry counts, and pointers into this
        // fixture, over to the next test.
        ClearRecords();
        CurrentGame = savedGame;
        WeaponSelectFlag = 0;
        SelectedWeapon = savedSelectedWeapon;
        SoundFixture::TearDown();
        // Restored after the base fixture's TearDown, so nothing done there can leave a different
        // frame time behind.
        FrameTime = savedFrameTime;
    }

    static void ClearRecords()
    {
        ObjectPoolCalls = ObjectPoolCallRecord{};
        WeaponCalls = WeaponCallRecord{};
        CarCalls = CarCallRecord{};
        GameMessageCalls = GameMessageCallRecord{};
    }

    void ResetActors()
    {
        ClearRecords();
        player = Player{};
        body = GameObject{};
        player.Type = PLAYER_TYPE_LOCAL;
        player.HeldWeapon = WEAPON_NONE;
        player.NetworkId = 0x4321;
        player.CarBody = &body;
        player.Car.BaseTopSpeed = 1000.0f;
        player.Car.ZappedTimer = -3.0f;
        // Homing on someone, so the end of tracking shows.
        player.TargetTracking = 1;
        body.Owner = &player;
        body.Type = -1;
        // Beside the camera, so the horn is heard at the volume it asks for.
        body.Body.Position = {0, 0, 100};
        // A turned car rather than an identity matrix, so the byte comparisons in the firing tests
        // would notice an orientation that was not copied from the body.
        body.Body.Rotation = Matrix{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
        body.Body.AirborneTime = 1.0f;
        // Replaces the whole record, so the game type has to be set after it, here and in the
        // tests that choose another one.
        CurrentGame = CurrentGameRecord{};
        CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
        WeaponSelectFlag = 0;
    }

    // The step's car control with these buttons newly pressed in the player's own record.
    void Press(uint16_t buttons)
    {
        // Only the newly pressed bits are written. A test that wants a button to be held as well
        // sets Flags itself, after ResetActors and before this call.
        player.Controls.NewlyPressed = buttons;
        ApplyCarControls(&player.Controls, &body);
    }

    // Channels taken by a new sound since the generations were noted.
    static int HornsStarted(const uint32_t (&generations)[SOUND_CHANNEL_COUNT])
    {
        int horns = 0;
        for (int i = 0; i < ChannelCount; ++i)
        {
            const SoundChannel& ch = SoundChannels[i];
            // A changed generation shows that the channel was taken again, even if it had played a
            // horn before; the sample check leaves out other sounds. The noted array covers
            // SOUND_CHANNEL_COUNT entries, while only the ChannelCount channels in use are
            // compared.
            if (ch.Generation != generations[i] && ch.Sample == SAMPLE_HONKA)
            {
                ++horns;
                EXPECT_EQ(ch.Priority, 2);
                EXPECT_EQ(Voice(&ch).volume, 127);
                EXPECT_EQ(Voice(&ch).rate, 22050);
            }
        }
        return horns;
    }
};

// Two rules are checked apart. The horn is heard at once for local and computer cars but not for
// remote ones, and a message goes out only when a local player honks in a multiplayer or battle
// tag game.
TEST_F(CarControlsTest, HornSoundsForAllButRemoteCarsAndIsSentInNetworkGames)
{
    struct Case
    {
        const char* name;
        int32_t playerType;
        int32_t gameType;
        uint16_t pressed;
        int heard;
        int sent;
    };
    const Case cases[] = {
        {"local, single race", PLAYER_TYPE_LOCAL, GAME_TYPE_SINGLE_RACE, CONTROL_HORN, 1, 0},
        {"computer", PLAYER_TYPE_COMPUTER, GAME_TYPE_CHAMPIONSHIP, CONTROL_HORN, 1, 0},
        {"time trial", PLAYER_TYPE_LOCAL, GAME_TYPE_TIME_TRIAL, CONTROL_HORN, 1, 0},
        {"local, network race", PLAYER_TYPE_LOCAL, GAME_TYPE_MULTIPLAYER, CONTROL_HORN, 1, 1},
        {"local, battle tag", PLAYER_TYPE_LOCAL, GAME_TYPE_BATTLE_TAG, CONTROL_HORN, 1, 1},
        {"remote: its own machine honks", PLAYER_TYPE_REMOTE, GAME_TYPE_MULTIPLAYER, CONTROL_HORN,
         0, 0},
        {"held, not newly pressed", PLAYER_TYPE_LOCAL, GAME_TYPE_MULTIPLAYER, 0, 0, 0},
        {"another button", PLAYER_TYPE_LOCAL, GAME_TYPE_MULTIPLAYER, CONTROL_FLIP, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetActors();
        PlayOut();
        player.Type = c.playerType;
        CurrentGame.GameType = c.gameType;
        // The horn is marked as held in all cases, so the one with nothing newly pressed shows
        // that holding the button does not start the horn again.
        player.Controls.Flags = CONTROL_HORN;
        uint32_t generations[SOUND_CHANNEL_COUNT];
        for (int i = 0; i < SOUND_CHANNEL_COUNT; ++i)
        {
            // Noted just before the press, so sounds started by earlier cases are not counted.
            generations[i] = SoundChannels[i].Generation;
        }
        Press(c.pressed);
        EXPECT_EQ(HornsStarted(generations), c.heard);
        EXPECT_EQ(GameMessageCalls.HornCount, c.sent);
    }
}

TEST_F(CarControlsTest, WeaponSelectCyclesTheTwelveWeaponsForTheWholeProgram)
{
    // Every test puts the counter back as it found it, so here it is as the program started.
    ASSERT_EQ(SelectedWeapon, -1);
    WeaponSelectFlag = 1;
    // From -1 the first press gives weapon 0 and the twelfth gives weapon 11. Presses 12 and 13,
    // counted from 0, wrap round to weapons 0 and 1, which leaves weapon 2 for the next car.
    for (int press = 0; press < 14; ++press)
    {
        Press(CONTROL_SEL_WEAPON);
        // The records are not cleared inside this loop, so the count must grow by exactly one with
        // each press.
        ASSERT_EQ(WeaponCalls.GiveCount, press + 1);
        EXPECT_EQ(WeaponCalls.GivePlayer, &player);
        EXPECT_EQ(WeaponCalls.GiveWeapon, press % 12) << "press " << press;
    }
    // The counter is the program's, not the player's: another car goes on from it.
    Player other = player;
    GameObject otherBody = body;
    // The copied body still names the first player as its owner. Without this line the weapon
    // would be given to that player instead.
    otherBody.Owner = &other;
    other.Controls.NewlyPressed = CONTROL_SEL_WEAPON;
    ApplyCarControls(&other.Controls, &otherBody);
    EXPECT_EQ(WeaponCalls.GivePlayer, &other);
    EXPECT_EQ(WeaponCalls.GiveWeapon, 2);
}

// Both conditions are needed: the flag must be set and the game type must allow it. Time trial and
// the two network types give nothing even with the flag set.
TEST_F(CarControlsTest, WeaponSelectNeedsItsFlagAndARaceOfOnesOwn)
{
    struct Case
    {
        const char* name;
        int32_t flag;
        int32_t gameType;
        int given;
    };
    const Case cases[] = {
        {"flag set", 1, GAME_TYPE_SINGLE_RACE, 1},     {"practice", 1, GAME_TYPE_PRACTICE, 1},
        {"flag clear", 0, GAME_TYPE_SINGLE_RACE, 0},   {"time trial", 1, GAME_TYPE_TIME_TRIAL, 0},
        {"network race", 1, GAME_TYPE_MULTIPLAYER, 0}, {"battle tag", 1, GAME_TYPE_BATTLE_TAG, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetActors();
        WeaponSelectFlag = c.flag;
        CurrentGame.GameType = c.gameType;
        Press(CONTROL_SEL_WEAPON);
        EXPECT_EQ(WeaponCalls.GiveCount, c.given);
    }
    // Only a press in the player's own record counts, not one in the record handed in.
    ResetActors();
    // ResetActors has just cleared the flag. With it set again in a single race, the only thing
    // left to stop the weapon is where the press was recorded.
    WeaponSelectFlag = 1;
    PlayerControls handedIn{};
    handedIn.NewlyPressed = CONTROL_SEL_WEAPON;
    // The body's owner has no newly pressed buttons here. The control step looks at the owner's
    // record for this button, so the press in the separate record has no effect.
    ApplyCarControls(&handedIn, &body);
    EXPECT_EQ(WeaponCalls.GiveCount, 0);
}

TEST_F(CarControlsTest, FiringCreatesTheWeaponsObjectAtTheCar)
{
    for (int weapon = 0; weapon < WEAPON_TYPE_COUNT; ++weapon)
    {
        SCOPED_TRACE(weapon);
        ResetActors();
        player.HeldWeapon = weapon;
        // Two uses, so one shot leaves the weapon in hand. Firing the last use would also end
        // target tracking, which the check at the end of this loop would see.
        player.HeldWeaponCount = 2;
        Press(CONTROL_FIRE);
        ASSERT_EQ(ObjectPoolCalls.CreateCount, 1);
        EXPECT_EQ(ObjectPoolCalls.CreateType, WeaponObjectTable[weapon]);
        EXPECT_EQ(std::memcmp(&ObjectPoolCalls.CreatePosition, &body.Body.Position, sizeof(Vector)),
                  0);
        EXPECT_EQ(
            std::memcmp(&ObjectPoolCalls.CreateOrientation, &body.Body.Rotation, sizeof(Matrix)),
            0);
        EXPECT_EQ(ObjectPoolCalls.CreateParams.Owner, &player);
        EXPECT_EQ(ObjectPoolCalls.CreateParams.Option, 0);
        EXPECT_EQ(player.HeldWeaponCount, 1);
        EXPECT_EQ(player.TargetTracking, 1) << "a use is left";
    }
    // The loop above compares the created type with WeaponObjectTable itself and would pass
    // whatever the table held. These literal values pin the table's contents, one per weapon
    // number in order.
    const int32_t expectedTypes[WEAPON_TYPE_COUNT] = {18, 19, 19, 20, 21, 22,
                                                      24, 25, 27, 30, 62, 74};
    EXPECT_EQ(std::memcmp(WeaponObjectTable, expectedTypes, sizeof expectedTypes), 0);
}

// Firing takes a fresh press, at least one use and a weapon that has an object to create. Each
// failing case breaks one of the three and leaves the other two as they should be.
TEST_F(CarControlsTest, FiringNeedsANewPressAndAWeaponWithUses)
{
    struct Case
    {
        const char* name;
        uint16_t pressed;
        int32_t weapon;
        int32_t uses;
        int created;
    };
    const Case cases[] = {
        {"pressed", CONTROL_FIRE, WEAPON_OIL_SLICK, 1, 1},
        {"held only", 0, WEAPON_OIL_SLICK, 1, 0},
        {"no uses left", CONTROL_FIRE, WEAPON_OIL_SLICK, 0, 0},
        {"the remote stand-in makes nothing", CONTROL_FIRE, WEAPON_REMOTE, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetActors();
        // Marked as held in all cases, so the second one proves that a held button alone does not
        // fire.
        player.Controls.Flags = CONTROL_FIRE;
        player.HeldWeapon = c.weapon;
        player.HeldWeaponCount = c.uses;
        Press(c.pressed);
        EXPECT_EQ(ObjectPoolCalls.CreateCount, c.created);
    }
}

// A network game sends a create message when the object was made, and for a fake pickup even when
// the pool refused it. Using up the last use adds a state message with state 0. In a single race
// neither is sent, though the weapon is still fired.
TEST_F(CarControlsTest, NetworkGamesAreToldOfEveryWeaponFired)
{
    struct Case
    {
        const char* name;
        int32_t gameType;
        int32_t weapon;
        int32_t uses;
        bool created;
        int createMessages;
        // The two 32-bit halves of the object's global id. For 0x0000432100000005 the low half is
        // 0x00000005 and the high half 0x00004321. When a refused fake pickup is announced there
        // is no object to take an id from, and both halves are 0xFFFFFFFF.
        uint32_t idLow, idHigh;
        int stateMessages;
    };
    const Case cases[] = {
        {"created, network race", GAME_TYPE_MULTIPLAYER, WEAPON_BALL, 2, true, 1, 0x00000005,
         0x00004321, 0},
        {"created, battle tag", GAME_TYPE_BATTLE_TAG, WEAPON_TURBO, 2, true, 1, 0x00000005,
         0x00004321, 0},
        {"the last use also sends the empty hand", GAME_TYPE_MULTIPLAYER, WEAPON_BALL, 1, true, 1,
         0x00000005, 0x00004321, 1},
        {"a fake pickup the pool refused still goes out", GAME_TYPE_MULTIPLAYER, WEAPON_FAKE_PICKUP,
         2, false, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0},
        {"another weapon the pool refused does not", GAME_TYPE_MULTIPLAYER, WEAPON_BALL, 2, false,
         0, 0, 0, 0},
        {"a race of one's own sends nothing", GAME_TYPE_SINGLE_RACE, WEAPON_BALL, 1, true, 0, 0, 0,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetActors();
        GameObject fired{};
        CurrentGame.GameType = c.gameType;
        player.HeldWeapon = c.weapon;
        player.HeldWeaponCount = c.uses;
        // The record now points at an object that lives only for this pass of the loop. It must be
        // set after ResetActors, which replaces the record, and before the press, which makes the
        // call that returns it.
        ObjectPoolCalls.CreateResult = c.created ? &fired : nullptr;
        ObjectPoolCalls.GlobalIdResult = 0x0000432100000005ull;
        Press(CONTROL_FIRE);
        EXPECT_EQ(WeaponCalls.CreateMessageCount, c.createMessages);
        if (c.createMessages)
        {
            EXPECT_EQ(WeaponCalls.CreateNetworkId, 0x4321);
            EXPECT_EQ(WeaponCalls.CreateObjectType, WeaponObjectTable[c.weapon]);
            EXPECT_EQ(WeaponCalls.CreateIdLow, c.idLow);
            EXPECT_EQ(WeaponCalls.CreateIdHigh, c.idHigh);
            EXPECT_EQ(std::memcmp(&WeaponCalls.CreatePosition, &body.Body.Position, sizeof(Vector)),
                      0);
            EXPECT_EQ(
                std::memcmp(&WeaponCalls.CreateOrientation, &body.Body.Rotation, sizeof(Matrix)),
                0);
        }
        // Enough for this table, whose only game type outside the network is the single race.
        bool network = c.gameType != GAME_TYPE_SINGLE_RACE;
        // An id is asked for only when there is an object to store it in and other machines to
        // tell, so a refused creation must not use one up.
        EXPECT_EQ(ObjectPoolCalls.GlobalIdCount, network && c.created ? 1 : 0);
        if (network && c.created)
        {
            EXPECT_EQ(ObjectPoolCalls.GlobalIdNetworkId, 0x4321);
            EXPECT_EQ(fired.GlobalObjectId, 0x0000432100000005ull);
        }
        EXPECT_EQ(WeaponCalls.StateMessageCount, c.stateMessages);
        if (c.stateMessages)
        {
            EXPECT_EQ(WeaponCalls.StateNetworkId, 0x4321);
            EXPECT_EQ(WeaponCalls.State, 0);
        }
        // Tracking ends with the last use, whether or not the game is a network game; the single
        // race case has one use and shows this as well.
        EXPECT_EQ(player.TargetTracking, c.uses == 1 ? 0 : 1);
    }
}

// With one use in a network game, an ordinary weapon would create an object, send both messages
// and end target tracking. This one only empties the hand: nothing is created or sent, and
// tracking goes on.
TEST_F(CarControlsTest, TheRemoteStandInIsDroppedWithoutAWord)
{
    CurrentGame.GameType = GAME_TYPE_MULTIPLAYER;
    player.HeldWeapon = WEAPON_REMOTE;
    player.HeldWeaponCount = 1;
    Press(CONTROL_FIRE);
    EXPECT_EQ(player.HeldWeapon, WEAPON_NONE);
    EXPECT_EQ(player.HeldWeaponCount, 0);
    EXPECT_EQ(ObjectPoolCalls.CreateCount, 0);
    EXPECT_EQ(WeaponCalls.CreateMessageCount, 0);
    EXPECT_EQ(WeaponCalls.StateMessageCount, 0);
    EXPECT_EQ(player.TargetTracking, 1);
}
} // namespace
