// The player table: the free stack and the active list, the handlers each player type installs,
// freezing, and the finish table.
#include "cars/car_handlers.h"
#include "cars/car_messages.h"
#include "input/car_controls.h"
#include "physics/object_control.h"
#include "physics/object_moves.h"
#include "player_fixture.h"
#include "race/replay.h"

#include <vector>

namespace
{
// Does nothing when called; only its address matters. It differs from ApplyCarControls and from
// null, so a test can tell whether SetPlayerType replaced the callback or left it alone.
void OtherCarControl(PlayerControls*, GameObject*)
{
}

// Follows the Next links from the head, so the result has the order of the list. Previous links
// and the tail pointer are not looked at here, and the tests compare those separately.
std::vector<Player*> ActivePlayers()
{
    std::vector<Player*> list;
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        list.push_back(p);
    }
    return list;
}

TEST_F(PlayerTableTest, ThreeHundredPlayersFillTheTableAndTheNextIsRefusedWithoutAChange)
{
    std::vector<Player*> made;
    for (int i = 0; i < PLAYER_TABLE_SIZE; ++i)
    {
        Player* p = Create();
        ASSERT_NE(p, nullptr) << i;
        // A fresh table hands out its slots from 0 upwards, so the slot equals the number of
        // players made before this one.
        EXPECT_EQ(p->Slot, i);
        EXPECT_EQ(p->CarBody->Owner, p);
        EXPECT_EQ(p->Car.Body, p->CarBody);
        made.push_back(p);
    }
    EXPECT_EQ(FreePlayerList, nullptr);
    // Taken before the refused call: an equal count afterwards shows that the refusal left no car
    // body behind in the object pool.
    int objects = ObjectCount;
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(PlayerCount, PLAYER_TABLE_SIZE);
    EXPECT_EQ(ObjectCount, objects);
    // Equal vectors prove the order as well as the membership: each new player is linked in behind
    // the tail, so the list runs from oldest to newest.
    EXPECT_EQ(ActivePlayers(), made);
    EXPECT_EQ(ActivePlayerTail, made.back());

    RemoveAllPlayers();
    EXPECT_EQ(PlayerCount, 0);
    EXPECT_EQ(ActivePlayerList, nullptr);
    EXPECT_EQ(ActivePlayerTail, nullptr);
    EXPECT_EQ(ObjectCount, 0);
}

TEST_F(PlayerTableTest, RemovedRecordsComeBackLastRemovedFirstAndTheListStaysLinked)
{
    Player* a = Create();
    Player* b = Create();
    Player* c = Create();
    // Takes out the middle of a, b, c, the case where both neighbours must be relinked: a must
    // lead on to c, and c back to a.
    RemovePlayer(b);
    EXPECT_EQ(ActivePlayers(), (std::vector<Player*>{a, c}));
    EXPECT_EQ(c->Previous, a);
    EXPECT_EQ(b->Type, PLAYER_TYPE_NONE);
    EXPECT_EQ(b->CarBody, nullptr);
    RemovePlayer(a);
    RemovePlayer(c);
    EXPECT_EQ(ActivePlayerList, nullptr);
    // Removal pushed b, then a, then c, so the free stack gives back c, a and b. The fourth Create
    // finds no returned record on top and takes slot 3, the first that was never used.
    EXPECT_EQ(Create(), c);
    EXPECT_EQ(Create(), a);
    EXPECT_EQ(Create(), b);
    EXPECT_EQ(Create()->Slot, 3);
    EXPECT_EQ(PlayerCount, 4);
}

TEST_F(PlayerTableTest, RemovingAPlayerFreesTheCamerasOnItsCar)
{
    ResetCameras();
    Player* p = Create();
    Camera* camera = AddCamera(0, 0, 0, 0, VIEW_TYPE_MAIN);
    ASSERT_NE(camera, nullptr);
    // The camera must be aimed at the car before the removal, because that target is what ties it
    // to the player. The record stays readable afterwards, and its view type shows that it was
    // released.
    SetCameraTarget(p->CarBody, camera);
    RemovePlayer(p);
    EXPECT_EQ(camera->ViewType, VIEW_TYPE_NONE);
    ResetCameras();
}

TEST_F(PlayerTableTest, EachPlayerTypeInstallsItsHandlers)
{
    // A handler that no row expects SetPlayerType to install. It is planted in the replay and
    // network links below, so finding it again means the link was left alone. It is only compared,
    // never called by this test.
    const ObjectHandler marker = BodyAi;
    struct Case
    {
        int32_t type;
        int32_t method; // -1: as it was
        bool carControl;
        int32_t collision;
        ObjectHandler ai, move, update, replay, network; // marker: as it was
        int32_t drawMode;
    } cases[] = {
        {PLAYER_TYPE_NONE, -1, false, COLLISION_KIND_NONE, nullptr, nullptr, nullptr, nullptr,
         nullptr, CAR_DRAW_NONE},
        {PLAYER_TYPE_LOCAL, -1, true, COLLISION_KIND_CAR, CarAi, CarMove, LocalCarUpdate,
         RecordCarReplay, SendCarState, CAR_DRAW_NORMAL},
        {PLAYER_TYPE_REMOTE, CONTROL_METHOD_REMOTE, true, COLLISION_KIND_CAR, CarAi, CarMove,
         RemoteCarUpdate, RecordCarReplay, marker, CAR_DRAW_NORMAL},
        {PLAYER_TYPE_COMPUTER, -1, true, COLLISION_KIND_CAR, CarAi, CarMove, ComputerCarUpdate,
         RecordCarReplay, SendCarState, CAR_DRAW_NORMAL},
        {PLAYER_TYPE_GHOST, -1, false, COLLISION_KIND_NONE, GhostCarAi, nullptr, GhostCarUpdate,
         marker, marker, CAR_DRAW_TRANSLUCENT},
        {PLAYER_TYPE_REPLAY, CONTROL_METHOD_REPLAY, true, COLLISION_KIND_CAR, CarAi, CarMove,
         ReplayCarUpdate, nullptr, marker, CAR_DRAW_NORMAL},
        {PLAYER_TYPE_FRONT_END, -1, true, COLLISION_KIND_CAR, CarAi, CarMove, LocalCarUpdate,
         marker, marker, CAR_DRAW_NORMAL},
        {PLAYER_TYPE_FROZEN, -1, true, COLLISION_KIND_CAR, FrozenCarAi, CarMove, nullptr, marker,
         marker, CAR_DRAW_NORMAL},
        {PLAYER_TYPE_CALIBRATION, -1, false, COLLISION_KIND_NONE, nullptr, nullptr, nullptr,
         marker, marker, CAR_DRAW_NORMAL},
    };
    // Each row gets a new computer player, so nothing one type installs can carry over and make
    // the next row pass.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        Player* p = Create(PLAYER_TYPE_COMPUTER);
        // A car-control callback and links that only a type that keeps them leaves in place.
        p->CarControl = OtherCarControl;
        const CarControlFunction before = p->CarControl;
        p->CarBody->ReplayHandler = marker;
        p->CarBody->NetworkHandler = marker;
        p->ControlMethod = CONTROL_METHOD_COMPUTER;
        // Any value other than 0 would do: the two scene types must clear the timer, and the rest
        // must leave this 2.5 in it.
        p->RandomControlTimer = 2.5f;
        SetPlayerType(p, c.type);
        EXPECT_EQ(p->Type, c.type);
        // A row with -1 expects the computer method planted above to survive. The remote and
        // replay rows name the method that the type itself must set.
        EXPECT_EQ(p->ControlMethod, c.method < 0 ? CONTROL_METHOD_COMPUTER : c.method);
        if (c.carControl)
        {
            EXPECT_EQ(p->CarControl, ApplyCarControls);
        }
        else if (c.type == PLAYER_TYPE_NONE)
        {
            EXPECT_EQ(p->CarControl, nullptr);
        }
        else
        {
            EXPECT_EQ(p->CarControl, before);
        }
        GameObject* b = p->CarBody;
        EXPECT_EQ(b->CollisionKind, c.collision);
        EXPECT_EQ(b->AiHandler, c.ai);
        EXPECT_EQ(b->MoveHandler, c.move);
        EXPECT_EQ(b->UpdateHandler, c.update);
        EXPECT_EQ(b->ReplayHandler, c.replay);
        EXPECT_EQ(b->NetworkHandler, c.network);
        // The saved copies must match the live handlers after every change of type. That holds for
        // the frozen type too, where both AI links are FrozenCarAi.
        EXPECT_EQ(b->SavedAiHandler, c.ai);
        EXPECT_EQ(b->SavedMoveHandler, c.move);
        EXPECT_EQ(p->Car.DrawMode, c.drawMode);
        bool sceneCar = c.type == PLAYER_TYPE_FRONT_END || c.type == PLAYER_TYPE_FROZEN;
        EXPECT_EQ(p->RandomControlTimer, sceneCar ? 0.0f : 2.5f);
        // Also covers removing a player whose type has already been set to PLAYER_TYPE_NONE, as
        // the first row does.
        RemovePlayer(p);
    }
}

TEST_F(PlayerTableTest, FreezingHoldsEveryCarButTheGhostAndUnfreezingRestoresTheHoverCar)
{
    Player* racer = Create(PLAYER_TYPE_LOCAL);
    Player* ghost = Create(PLAYER_TYPE_GHOST);
    Player* hover = Create(PLAYER_TYPE_COMPUTER);
    hover->Car.Type = HOVER_CAR_TYPE; // as the car set-up leaves it
    // The hover car keeps its own AI for each of these types, even PLAYER_TYPE_FROZEN, which gives
    // other cars FrozenCarAi. The computer type comes last, so the car is an ordinary racer again
    // when FreezePlayers runs.
    for (int32_t type : {PLAYER_TYPE_LOCAL, PLAYER_TYPE_REMOTE, PLAYER_TYPE_FROZEN, PLAYER_TYPE_COMPUTER})
    {
        SetPlayerType(hover, type);
        EXPECT_EQ(hover->CarBody->AiHandler, HoverCarAi) << type;
    }
    // Unlike the change of type above, this does replace the hover car's AI. Unfreezing therefore
    // has to bring back HoverCarAi for it and CarAi for the racer, not one handler for both.
    FreezePlayers();
    EXPECT_EQ(racer->CarBody->AiHandler, FrozenCarAi);
    EXPECT_EQ(hover->CarBody->AiHandler, FrozenCarAi);
    EXPECT_EQ(ghost->CarBody->AiHandler, GhostCarAi);
    UnfreezePlayers();
    EXPECT_EQ(racer->CarBody->AiHandler, CarAi);
    EXPECT_EQ(racer->CarBody->MoveHandler, CarMove);
    EXPECT_EQ(hover->CarBody->AiHandler, HoverCarAi);
    EXPECT_EQ(ghost->CarBody->AiHandler, GhostCarAi);
}

TEST_F(PlayerTableTest, FinishesAreSortedByTimeAndKeepTheirPlacesCurrent)
{
    Player* a = Create();
    Player* b = Create();
    Player* c = Create();
    Player* d = Create();
    SetPlayerFinished(a, 5000);
    SetPlayerFinished(b, 5000); // the same ms: recorded second, placed second
    SetPlayerFinished(c, 0);    // a finish at 0 ms is a finish, first of all
    SetPlayerFinished(a, 1);    // a second finish changes nothing
    // The table grows as a, then a b, then c a b: the tie goes behind the earlier entry, and the 0
    // ms finish moves both down one place. Had the second finish of a counted, its time of 1 would
    // show in FinishTime.
    EXPECT_EQ(FinishTable[0].FinishedPlayer, c);
    EXPECT_EQ(FinishTable[1].FinishedPlayer, a);
    EXPECT_EQ(FinishTable[2].FinishedPlayer, b);
    EXPECT_EQ(FinishTable[3].FinishedPlayer, nullptr);
    EXPECT_EQ(a->FinishTime, 5000u);
    EXPECT_EQ(c->Place, 0);
    EXPECT_EQ(a->Place, 1);
    EXPECT_EQ(b->Place, 2);
    SetPlayerFinished(d, 7000); // after a 0 ms finish the table is not taken as empty
    EXPECT_EQ(d->Place, 3);
    EXPECT_EQ(c->HasFinished, 1);
    EXPECT_EQ(FindPlayerByNetId(0), a);
}

TEST_F(PlayerTableTest, AFinishLaterThanAFullTableIsNotEnteredButItsTimeIsKept)
{
    // These players are not in the player table; the finish table just points at them. The vector
    // must keep its size while those pointers are in use, or they would dangle.
    std::vector<Player> finished(FINISH_TABLE_ENTRIES);
    for (int i = 0; i < FINISH_TABLE_ENTRIES; ++i)
    {
        // The times rise by 1 ms from 1000, so the table is full and already in order, as an
        // insertion expects to find it.
        FinishTable[i] = {static_cast<uint32_t>(1000 + i), &finished[i]};
    }
    Player* late = Create();
    // A place that no finish can give, so finding it unchanged proves that Place was not written
    // for the late car.
    late->Place = -7;
    SetPlayerFinished(late, 99999);
    EXPECT_EQ(late->FinishTime, 99999u);
    EXPECT_EQ(late->Place, -7);
    EXPECT_EQ(FinishTable[FINISH_TABLE_ENTRIES - 1].FinishedPlayer, &finished.back());

    // An earlier one goes in and pushes the last entry off the end.
    Player* early = Create();
    SetPlayerFinished(early, 500);
    EXPECT_EQ(FinishTable[0].FinishedPlayer, early);
    // The new entry at index 0 moves each older one down: finished[0] goes from place 0 to 1, and
    // the last index now holds the player that was one before the end.
    EXPECT_EQ(finished[0].Place, 1);
    EXPECT_EQ(FinishTable[FINISH_TABLE_ENTRIES - 1].FinishedPlayer, &finished[FINISH_TABLE_ENTRIES - 2]);
}

TEST(PlayerColourTest, SlotsPastTheTableTakeItsColoursAgain)
{
    for (int32_t slot : {0, 11, 12, 23, 299})
    {
        EXPECT_EQ(PlayerColour(slot), PlayerColours[slot % PLAYER_COLOUR_COUNT]) << slot;
    }
    // A literal colour, because the loop above reads its expected values from the same table and
    // would not notice a changed entry.
    EXPECT_EQ(PlayerColour(12), 0xFF0000u);
}
} // namespace
