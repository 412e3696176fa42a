// The network finish message: its bytes on the wire, what a peer's message may do, and the
// local finish that sends it in a network race.
#include "../race/player_fixture.h"
#include "net/finish_message.h"
#include "net/net_session.h"
#include "race/race_clock.h"

#include <vector>

namespace
{
constexpr int32_t REMOTE_ID = 7;

class FinishMessageTest : public PlayerTableTest
{
protected:
    Player* remote = nullptr;

    // The base fixture is set up first because Create needs its player table. Each global is kept
    // before it is changed, or the changed value would be the one saved.
    void SetUp() override
    {
        PlayerTableTest::SetUp();
        // The records outlive the test; a network id left on one would be found by the next.
        for (int i = 0; i < PLAYER_TABLE_SIZE; ++i)
        {
            saved.Keep(PlayerTable[i].NetworkId);
        }
        saved.Keep(NetSessionCalls);
        saved.Keep(RaceClockMs);
        NetSessionCalls = {};
        remote = Create(PLAYER_TYPE_REMOTE);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // remote without checking it.
        ASSERT_NE(remote, nullptr);
        remote->NetworkId = REMOTE_ID;
    }

    // A well-formed message for the given time, which the tests then damage one byte at a time.
    static std::vector<uint8_t> Bytes(int32_t ms)
    {
        std::vector<uint8_t> bytes(PLAYER_FINISHED_MESSAGE_SIZE);
        EncodePlayerFinished(ms, bytes.data());
        return bytes;
    }
};

TEST_F(FinishMessageTest, TheMessageIsTheTypeThenTheFinishTimeLittleEndian)
{
    // Four different bytes, so any mistake in their order shows up.
    RaceClockMs = 0x01020304;
    SendPlayerFinished();
    ASSERT_EQ(NetSessionCalls.QueueCount, 1);
    ASSERT_EQ(NetSessionCalls.LastSize, PLAYER_FINISHED_MESSAGE_SIZE);
    const uint8_t expected[PLAYER_FINISHED_MESSAGE_SIZE] = {13, 0, 0, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(std::vector<uint8_t>(NetSessionCalls.LastMessage,
                                   NetSessionCalls.LastMessage + PLAYER_FINISHED_MESSAGE_SIZE),
              std::vector<uint8_t>(expected, expected + PLAYER_FINISHED_MESSAGE_SIZE));
    // Starts at a value the message does not hold, so the check below proves that decoding wrote
    // it.
    int32_t ms = -1;
    ASSERT_EQ(DecodePlayerFinished(NetSessionCalls.LastMessage, NetSessionCalls.LastSize, &ms), 1);
    EXPECT_EQ(ms, 0x01020304);
}

TEST_F(FinishMessageTest, BrokenMessagesAreRefusedAndFinishNobody)
{
    std::vector<uint8_t> shortOne = Bytes(5000);
    shortOne.pop_back();
    std::vector<uint8_t> longOne = Bytes(5000);
    longOne.push_back(0);
    std::vector<uint8_t> otherType = Bytes(5000);
    otherType[0] = 12;
    std::vector<uint8_t> highType = Bytes(5000);
    // Makes the type 13 + 256 = 269. A decoder that looked only at the low byte would take it for
    // a finish message.
    highType[1] = 1;
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short", shortOne},
        {"long", longOne},
        {"another type", otherType},
        {"type 269", highType},
        {"negative time", Bytes(-1)},
        {"empty", {}},
    };
    for (const auto& c : cases)
    {
        int32_t ms = 0;
        EXPECT_EQ(DecodePlayerFinished(c.bytes.data(), c.bytes.size(), &ms), 0) << c.what;
        // The sender id belongs to an existing remote car, so a refusal here can only come from
        // the bytes.
        EXPECT_EQ(ReceivePlayerFinished(c.bytes.data(), c.bytes.size(), REMOTE_ID), 0) << c.what;
        EXPECT_FALSE(remote->HasFinished) << c.what;
    }
}

TEST_F(FinishMessageTest, OnlyTheSendersOwnRemoteCarFinishesAndOnlyOnce)
{
    Player* computer = Create(PLAYER_TYPE_COMPUTER);
    ASSERT_NE(computer, nullptr);
    // The id matches a car that is not remote, so a lookup by id alone would wrongly finish it.
    computer->NetworkId = REMOTE_ID + 1;
    const std::vector<uint8_t> at0 = Bytes(0), at90 = Bytes(90000), at95 = Bytes(95000);

    EXPECT_EQ(ReceivePlayerFinished(at90.data(), at90.size(), REMOTE_ID + 5), 0) << "nobody";
    EXPECT_EQ(ReceivePlayerFinished(at90.data(), at90.size(), REMOTE_ID + 1), 0)
        << "a computer car finishes on this machine";
    EXPECT_FALSE(computer->HasFinished);

    // A finish at 0 ms is still a finish; a second one is ignored.
    EXPECT_EQ(ReceivePlayerFinished(at0.data(), at0.size(), REMOTE_ID), 1);
    EXPECT_TRUE(remote->HasFinished);
    // A time of 0 is valid, so FinishTime cannot tell whether a car has finished; HasFinished does
    // that.
    EXPECT_EQ(remote->FinishTime, 0u);
    // What the second call returns is left open; the test requires only that the first time stands
    // and no second table entry appears.
    ReceivePlayerFinished(at95.data(), at95.size(), REMOTE_ID);
    EXPECT_EQ(remote->FinishTime, 0u);
    EXPECT_EQ(FinishTable[0].FinishedPlayer, remote);
    EXPECT_EQ(FinishTable[1].FinishedPlayer, nullptr);
}
} // namespace
