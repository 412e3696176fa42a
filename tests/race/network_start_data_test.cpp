// The start data of a network race: built by the host from the session's players, sent whole,
// and taken by a client as its own grid.
#include "player_fixture.h"
#include "frontend/front_end_settings.h"
#include "level/level_list.h"
#include "net/net_players.h"
#include "net/net_session.h"
#include "race/race_clock.h"
#include "objects/sparks.h"
#include "render/render_settings.h"
#include "shell/settings.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int32_t HOST_ID = 11, CLIENT_ID = 12, WATCHER_ID = 13;

// Sets up a session of three as the host sees it: the host itself, a driving client and a
// spectator. The client tests run in the same process, switching NetRole and LocalNetPlayerId
// after the host's part is done.
class NetworkStartDataTest : public PlayerTableTest
{
protected:
    void SetUp() override
    {
        PlayerTableTest::SetUp();
        saved.Keep(FrontEndSettings);
        saved.Keep(CurrentGame);
        saved.Keep(ReceivedStartData);
        saved.Keep(NetPlayerList);
        saved.Keep(NetPlayerCount);
        saved.Keep(NetGameStarted);
        saved.Keep(StartDataReceived);
        saved.Keep(NetStartCalls);
        saved.Keep(LocalNetPlayerId);
        saved.Keep(NetHostPlayerId);
        saved.Keep(RaceTime);
        saved.Keep(LevelSecrets);
        saved.Keep(RegistrySettings);
        saved.Keep(RenderSettings);
        saved.Keep(ParticleDensity);
        // The counters are cleared so that each test counts its own calls to the session.
        NetStartCalls = {};
        NetGameStarted = StartDataReceived = 0;
        FrontEndSettings.Track = 2;
        FrontEndSettings.RandomTracks = 0;
        FrontEndSettings.RandomCars = 0;
        FrontEndSettings.Laps = 4;
        FrontEndSettings.Mirrored = 1;
        FrontEndSettings.Reversed = 0;
        FrontEndSettings.Pickups = 1;
        CurrentGame.GameType = GAME_TYPE_MULTIPLAYER;
        CurrentGame.NetRole = NET_ROLE_HOST;
        CurrentGame.LevelCount = BUILTIN_LEVEL_COUNT;
        LocalNetPlayerId = NetHostPlayerId = HOST_ID;
        // An unusual value, so that finding it in each entry's HostTime shows it was copied from
        // the race clock.
        RaceTime = 4321;
        // The client's name is exactly 16 characters, which leaves no room for a terminator, and
        // the spectator's car is not in the car table.
        const struct
        {
            int32_t id, flags;
            const char* name;
            const char* car;
            int32_t modified;
        } players[] = {
            {HOST_ID, 0, "Host", "Truck", 0},
            {CLIENT_ID, 0, "SixteenCharsLong", "Racer", 1},
            {WATCHER_ID, NET_PLAYER_SPECTATOR, "Watcher", "NoSuchCar", 0},
        };
        NetPlayerCount = 3;
        for (int i = 0; i < 3; ++i)
        {
            NetPlayerInfo& p = NetPlayerList[i];
            // The fields must be zero first: the copies below bring no terminator, so a shorter
            // name is ended by the zeros left after it.
            p = {};
            p.Id = players[i].id;
            p.Flags = players[i].flags;
            // The session's names and car names fill their fields without a terminator.
            std::memcpy(p.Name, players[i].name, std::min<size_t>(strlen(players[i].name), 16));
            std::memcpy(p.Data.CarName, players[i].car, strlen(players[i].car));
            p.Data.CarModified = players[i].modified;
        }
    }
};

TEST_F(NetworkStartDataTest, TheHostGivesEveryPlayerADistinctSlotAndSendsTheRecord)
{
    // As host, this one call fills StartData from the settings and the player list, sends it and
    // waits for the others.
    BuildStartData();
    EXPECT_EQ(NetGameStarted, 1);
    EXPECT_EQ(NetStartCalls.SendStartData, 1);
    EXPECT_EQ(NetStartCalls.WaitReceiving, 1);
    EXPECT_EQ(CurrentGame.PlayMode, PLAY_MODE_ARCADE);
    const StartDataRecord& s = StartData;
    EXPECT_EQ(s.GameType, GAME_TYPE_MULTIPLAYER);
    EXPECT_EQ(s.Laps, 4);
    EXPECT_EQ(s.Mirrored, 1);
    EXPECT_EQ(s.Reversed, 0);
    EXPECT_EQ(s.Pickups, 1);
    EXPECT_EQ(CurrentGame.LevelIndex, 2);
    EXPECT_STREQ(s.LevelDirectory, LevelInfoTable[2].Directory);
    ASSERT_EQ(s.EntryCount, 3);
    EXPECT_EQ(s.LocalEntry, 0);
    EXPECT_EQ(s.LocalPlayerCount, 1);
    // Which slot a player gets is left open; sorted, the slots must be 0, 1 and 2, so none is
    // shared or skipped. The spectator takes one too.
    std::vector<int32_t> slots;
    // Grid names are cut to 15 characters to make room for a terminator, so the 16-character name
    // loses its last letter. Cars are found by name: Truck is 1, Racer is 2.
    const struct
    {
        int32_t type, control, spectator, car, modified;
        const char* name;
    } expected[] = {
        {PLAYER_TYPE_LOCAL, CONTROL_METHOD_LOCAL, 0, 1, 0, "Host"},
        {PLAYER_TYPE_REMOTE, CONTROL_METHOD_REMOTE, 0, 2, 1, "SixteenCharsLon"},
        {PLAYER_TYPE_REMOTE, CONTROL_METHOD_REMOTE, 1, 0, 0, "Watcher"},
    };
    for (int i = 0; i < 3; ++i)
    {
        const StartGridEntry& e = s.Grid[i];
        EXPECT_EQ(e.PlayerType, expected[i].type) << i;
        EXPECT_EQ(e.ControlMethod, expected[i].control) << i;
        EXPECT_EQ(e.Spectator, expected[i].spectator) << i;
        EXPECT_EQ(e.CarType, expected[i].car) << i << ": each player's own car, a missing one 0";
        EXPECT_EQ(e.ModifiedCar, expected[i].modified) << i;
        EXPECT_STREQ(e.Name, expected[i].name) << i;
        EXPECT_EQ(e.NetworkId, NetPlayerList[i].Id);
        EXPECT_EQ(e.HostTime, 4321);
        slots.push_back(e.GridSlot);
    }
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots, (std::vector<int32_t>{0, 1, 2}));

    // With random cars every player drives the one car drawn.
    FrontEndSettings.RandomCars = 1;
    BuildStartData();
    EXPECT_EQ(StartData.Grid[0].CarType, StartData.Grid[1].CarType);
    EXPECT_EQ(StartData.Grid[1].CarType, StartData.Grid[2].CarType);
}

TEST_F(NetworkStartDataTest, AClientTakesTheHostsRecordWithItsOwnEntryLocal)
{
    BuildStartData();
    std::vector<uint8_t> message(START_DATA_MESSAGE_SIZE);
    EncodeStartDataMessage(message.data());
    // The client's build below overwrites StartData, so the host's version is copied for
    // comparison.
    const StartDataRecord sent = StartData;

    // On the client.
    ClearStartData();
    // Each is set to something other than the host's choice, so the checks at the end can't pass
    // on values left over from the host's build.
    CurrentGame.Laps = 1;
    CurrentGame.Mirrored = 0;
    CurrentGame.Pickups = 0;
    CurrentGame.LevelIndex = 0;
    CurrentGame.NetRole = NET_ROLE_CLIENT;
    LocalNetPlayerId = CLIENT_ID;
    // The host's build set this to 1; it is cleared so that the check after the receive means
    // something.
    NetGameStarted = 0;
    // Receiving only stores the record and raises the flags; it is applied to StartData and
    // CurrentGame by the BuildStartData call that follows.
    ASSERT_EQ(ReceiveStartData(message.data(), message.size(), HOST_ID), 1);
    EXPECT_EQ(StartDataReceived, 1);
    EXPECT_EQ(NetGameStarted, 1);
    // In the client role the same function takes the received record instead of making a new one,
    // and then synchronises the clock.
    BuildStartData();
    EXPECT_EQ(NetStartCalls.SyncClock, 1);
    const StartDataRecord& s = StartData;
    EXPECT_EQ(s.LocalEntry, 1);
    EXPECT_EQ(s.LocalPlayerCount, 1);
    EXPECT_EQ(s.Seed, sent.Seed);
    for (int i = 0; i < 3; ++i)
    {
        // The entry whose network id is this machine's becomes local, here index 1. The host's own
        // entry arrived marked local and has to be turned into a remote one.
        EXPECT_EQ(s.Grid[i].PlayerType, i == 1 ? PLAYER_TYPE_LOCAL : PLAYER_TYPE_REMOTE) << i;
        EXPECT_EQ(s.Grid[i].ControlMethod, i == 1 ? CONTROL_METHOD_LOCAL : CONTROL_METHOD_REMOTE);
        EXPECT_EQ(s.Grid[i].GridSlot, sent.Grid[i].GridSlot);
        EXPECT_EQ(s.Grid[i].CarType, sent.Grid[i].CarType) << "the host's cars, the same grid";
    }
    EXPECT_EQ(CurrentGame.Laps, 4);
    EXPECT_EQ(CurrentGame.Mirrored, 1);
    EXPECT_EQ(CurrentGame.Pickups, 1);
    EXPECT_EQ(CurrentGame.LevelIndex, 2);
}

TEST_F(NetworkStartDataTest, StartDataFromAnyoneButTheHostOrDamagedIsDropped)
{
    BuildStartData();
    std::vector<uint8_t> message(START_DATA_MESSAGE_SIZE);
    EncodeStartDataMessage(message.data());
    std::vector<uint8_t> badCount = message;
    badCount[6 + 5] = 0xFF; // the entry count, past 300
    std::vector<uint8_t> otherType = message;
    // The first byte of a message is its type.
    otherType[0] = 8;
    // One byte less than START_DATA_MESSAGE_SIZE, with everything before it intact.
    std::vector<uint8_t> shortOne(message.begin(), message.end() - 1);
    // The first case sends an undamaged message, so the sender's id is the sole reason to drop it.
    const struct
    {
        const char* what;
        const std::vector<uint8_t>* bytes;
        int32_t sender;
    } cases[] = {
        {"a client claiming to be the host", &message, CLIENT_ID},
        {"a damaged entry count", &badCount, HOST_ID},
        {"another type", &otherType, HOST_ID},
        {"a short message", &shortOne, HOST_ID},
    };
    LocalNetPlayerId = CLIENT_ID;
    for (const auto& c : cases)
    {
        // Cleared for each case, so the checks below also catch a message that is refused after
        // part of it was stored.
        ReceivedStartData = {};
        StartDataReceived = 0;
        EXPECT_EQ(ReceiveStartData(c.bytes->data(), c.bytes->size(), c.sender), 0) << c.what;
        EXPECT_EQ(StartDataReceived, 0) << c.what;
        EXPECT_EQ(ReceivedStartData.EntryCount, 0) << c.what;
    }
    // A record without this machine's player starts nothing.
    ASSERT_EQ(ReceiveStartData(message.data(), message.size(), HOST_ID), 1);
    // The id changes after the record has been accepted, so it is BuildStartData that finds no
    // entry for this machine and stops before the clock is synchronised.
    LocalNetPlayerId = 99;
    CurrentGame.NetRole = NET_ROLE_CLIENT;
    BuildStartData();
    EXPECT_EQ(NetStartCalls.SyncClock, 0);
}
} // namespace
