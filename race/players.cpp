/*
 * Keeps the player records on two linked lists, free and active, and installs on each car body the
 * handlers its player's type calls for. InitPlayerTable must run before CreatePlayer, which takes
 * the first free record, gives it an object and a car, and appends it to the active list;
 * RemovePlayer undoes this. SetPlayerType also saves the ai and move handlers, which FreezePlayers
 * leaves alone and UnfreezePlayers puts back. SetPlayerFinished inserts finishers into a table
 * sorted by time and keeps the places in step with it.
 */
#include "race/players.h"

#include "ai/ai_driver.h"
#include "ai/race_positions.h"
#include "cars/car_handlers.h"
#include "cars/car_messages.h"
#include "frontend/text_table.h"
#include "input/car_controls.h"
#include "objects/objects.h"
#include "physics/object_control.h"
#include "physics/object_moves.h"
#include "race/cameras.h"
#include "race/centre_message.h"
#include "race/replay.h"

#include <cstdio>

Player* ActivePlayerList;
Player* ActivePlayerTail;
Player* FreePlayerList;
int32_t PlayerCount;
Player* LocalPlayer;
Player* PlayerTable;
FinishEntry FinishTable[FINISH_TABLE_ENTRIES];

const uint32_t PlayerColours[PLAYER_COLOUR_COUNT] = {
    0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFF00,
    0xFF0080, 0x80FF00, 0x0080FF, 0xFF80FF, 0x80FFFF, 0xFFFF80,
};

namespace
{
Player PlayerRecords[PLAYER_TABLE_SIZE];

constexpr int32_t FINISH_MESSAGE_PRIORITY = 1;
constexpr float FINISH_MESSAGE_SECONDS = 2.0f;
constexpr int32_t FINISH_CAMERA_SUB_MODE = 5;
constexpr int TEXT_ORDINAL_FIRST = 300;
constexpr int TEXT_ORDINAL_LATER = 303;

// What SetPlayerType installs for one player type; the KEEP bits leave a slot as it was.
enum KeepSlot
{
    KEEP_CONTROL_METHOD = 0x1,
    KEEP_CAR_CONTROL = 0x2,
    KEEP_REPLAY = 0x4,
    KEEP_NETWORK = 0x8,
};

// controlMethod, carControl, replay and network are ignored when their keep bit is set. The other
// handlers have no such bit, so a null there stops that handler.
struct PlayerTypeHandlers
{
    int32_t keep; // KeepSlot bits
    int32_t controlMethod;
    CarControlFunction carControl;
    int32_t collisionKind;
    ObjectHandler ai, move, update, replay, network;
    int32_t drawMode;
    int32_t clearSceneTimer;
};

constexpr int32_t KEEP_METHOD_AND_LINKS = KEEP_CONTROL_METHOD | KEEP_REPLAY | KEEP_NETWORK;

// Indexed directly by PlayerType, so the rows must stay in the order of that enum, one for every
// value up to PLAYER_TYPE_LAST.
const PlayerTypeHandlers TypeHandlers[] = {
    // none
    {KEEP_CONTROL_METHOD, 0, nullptr, COLLISION_KIND_NONE, nullptr, nullptr, nullptr, nullptr,
     nullptr, CAR_DRAW_NONE, 0},
    // local
    {KEEP_CONTROL_METHOD, 0, ApplyCarControls, COLLISION_KIND_CAR, CarAi, CarMove, LocalCarUpdate,
     RecordCarReplay, SendCarState, CAR_DRAW_NORMAL, 0},
    // remote
    {KEEP_NETWORK, CONTROL_METHOD_REMOTE, ApplyCarControls, COLLISION_KIND_CAR, CarAi, CarMove,
     RemoteCarUpdate, RecordCarReplay, nullptr, CAR_DRAW_NORMAL, 0},
    // computer
    {KEEP_CONTROL_METHOD, 0, ApplyCarControls, COLLISION_KIND_CAR, CarAi, CarMove,
     ComputerCarUpdate, RecordCarReplay, SendCarState, CAR_DRAW_NORMAL, 0},
    // ghost
    {KEEP_METHOD_AND_LINKS | KEEP_CAR_CONTROL, 0, nullptr, COLLISION_KIND_NONE, GhostCarAi,
     nullptr, GhostCarUpdate, nullptr, nullptr, CAR_DRAW_TRANSLUCENT, 0},
    // replay
    {KEEP_NETWORK, CONTROL_METHOD_REPLAY, ApplyCarControls, COLLISION_KIND_CAR, CarAi, CarMove,
     ReplayCarUpdate, nullptr, nullptr, CAR_DRAW_NORMAL, 0},
    // front end
    {KEEP_METHOD_AND_LINKS, 0, ApplyCarControls, COLLISION_KIND_CAR, CarAi, CarMove,
     LocalCarUpdate, nullptr, nullptr, CAR_DRAW_NORMAL, 1},
    // frozen
    {KEEP_METHOD_AND_LINKS, 0, ApplyCarControls, COLLISION_KIND_CAR, FrozenCarAi, CarMove, nullptr,
     nullptr, nullptr, CAR_DRAW_NORMAL, 1},
};
// Any other type stops the car's handlers and leaves the rest.
const PlayerTypeHandlers OtherTypeHandlers = {
    KEEP_METHOD_AND_LINKS | KEEP_CAR_CONTROL, 0, nullptr, COLLISION_KIND_NONE, nullptr, nullptr,
    nullptr, nullptr, nullptr, CAR_DRAW_NORMAL, 0};

// Each conditional picks the link to rewrite: the neighbour's when there is one, otherwise the
// list's own head or tail. The record must be on the active list, because one without neighbours
// would empty that list.
void UnlinkActive(Player* p)
{
    (p->Previous ? p->Previous->Next : ActivePlayerList) = p->Next;
    (p->Next ? p->Next->Previous : ActivePlayerTail) = p->Previous;
    p->Previous = p->Next = nullptr;
}

void ShowFinishMessage(const Player* player, uint32_t ms)
{
    int place = player->Place + 1;
    // Places 1, 2 and 3 use texts 300, 301 and 302; every later place shares 303.
    int ordinal = place <= 3 ? TEXT_ORDINAL_FIRST + place - 1 : TEXT_ORDINAL_LATER;
    const char* suffix = TextTable[ordinal] ? TextTable[ordinal] : "";
    char first[64];
    char second[32];
    snprintf(first, sizeof(first), "%d%s: %.*s: ", place, suffix, PLAYER_NAME_LENGTH, player->Name);
    // 83456 ms gives 01:23:456. Minutes do not wrap, so an hour reads 60:00:000.
    snprintf(second, sizeof(second), "%02u:%02u:%03u", ms / 60000, ms / 1000 % 60, ms % 1000);
    ShowCentreMessage(first, second, PlayerColour(player->Slot), 0xFFFFFF,
                      FINISH_MESSAGE_PRIORITY, FINISH_MESSAGE_SECONDS);
}
} // namespace

uint32_t PlayerColour(int32_t slot)
{
    // The cast turns a negative slot into a large positive number, so the index stays within
    // 0..11: slot 12 gives 0 and slot -1 gives 3.
    uint32_t i = static_cast<uint32_t>(slot) % PLAYER_COLOUR_COUNT;
    return PlayerColours[i];
}

// Chains every record into the free list in slot order, so the first player created takes slot 0.
// Cars and objects of active players are not freed here; RemoveAllPlayers does that.
void InitPlayerTable()
{
    PlayerTable = PlayerRecords;
    for (int i = 0; i < PLAYER_TABLE_SIZE; ++i)
    {
        Player& p = PlayerTable[i];
        p.Slot = i;
        p.Type = PLAYER_TYPE_NONE;
        p.ControlFunction = nullptr;
        p.CarControl = nullptr;
        p.Previous = i > 0 ? &PlayerTable[i - 1] : nullptr;
        p.Next = i + 1 < PLAYER_TABLE_SIZE ? &PlayerTable[i + 1] : nullptr;
    }
    FreePlayerList = &PlayerTable[0];
    ActivePlayerList = nullptr;
    ActivePlayerTail = nullptr;
    PlayerCount = 0;
}

Player* CreatePlayer(int32_t type, int32_t controlMethod, int32_t carType, const Vector* position,
                     const Matrix* orientation)
{
    if (!FreePlayerList)
    {
        return nullptr;
    }
    // The object is obtained before the free list is touched, so a failure here returns with both
    // player lists unchanged.
    GameObject* body = AllocObject();
    if (!body)
    {
        return nullptr;
    }
    MoveObjectToListHead(body);

    Player* p = FreePlayerList;
    FreePlayerList = p->Next;
    p->Previous = ActivePlayerTail;
    p->Next = nullptr;
    (ActivePlayerTail ? ActivePlayerTail->Next : ActivePlayerList) = p;
    ActivePlayerTail = p;

    p->CarBody = body;
    p->Car.Body = body;
    body->Owner = p;

    p->Type = type;
    p->ControlMethod = controlMethod;
    p->ControlFunction = nullptr;
    p->CarControl = nullptr;
    p->WrongWay = 0;
    p->Spectator = 0;
    p->Car.DrawMode = CAR_DRAW_NORMAL;

    // Cars are drawn by the car pass, not by an object draw handler.
    body->Flags = (body->Flags & ~OBJECT_FLAG_DRAW) | OBJECT_FLAG_AI;
    body->DrawHandler = nullptr;
    body->FreeHandler = nullptr;
    // Ghost, front-end and frozen types keep whatever is in the replay and network slots, so both
    // must be empty before SetPlayerType runs.
    body->ReplayHandler = nullptr;
    body->NetworkHandler = nullptr;
    body->Type = OBJECT_TYPE_CAR_BODY;
    body->Field = nullptr;
    body->FieldPriority = 1;

    SetControlMethod(p, controlMethod);
    StopTargetTracking(p);

    p->PickupSpinTime = 0.0f;
    p->HeldWeaponCount = 0;
    p->HeldWeapon = -1;
    p->SpinDisplayValue = 0.0f;
    p->CameraNode = -1;
    p->LastCameraNode = -1;
    p->FinishTime = 0;
    p->HasFinished = 0;
    p->SplitTimer = 0.0f;
    p->DirectionSignCounter = 0;
    p->TagTime = PLAYER_TAG_TIME_MS;
    p->ClockDifference = 0;
    p->CarStateCount = 0;

    ResetRaceTiming(&p->Timing, carType);
    InitCar(&p->Car);
    SetupCar(p, carType);
    PlaceCar(&p->Car, position, orientation);
    // Reads Car.Type, so the car must be set up first. For remote and replay players it also
    // replaces the controlMethod passed in.
    SetPlayerType(p, type);
    ResetCarTrackState(p);
    InitPlayerAi(p);

    ++PlayerCount;
    return p;
}

void SetPlayerType(Player* player, int32_t type)
{
    player->Type = type;
    player->Car.DrawMode = CAR_DRAW_NORMAL;
    // A type outside the table, such as PLAYER_TYPE_CALIBRATION, takes OtherTypeHandlers instead
    // of reading past the last row.
    const PlayerTypeHandlers& h =
        type >= 0 && type <= PLAYER_TYPE_LAST ? TypeHandlers[type] : OtherTypeHandlers;
    if (!(h.keep & KEEP_CONTROL_METHOD))
    {
        player->ControlMethod = h.controlMethod;
        SetControlMethod(player, h.controlMethod);
    }
    if (!(h.keep & KEEP_CAR_CONTROL))
    {
        player->CarControl = h.carControl;
    }
    player->Car.DrawMode = h.drawMode;
    if (h.clearSceneTimer)
    {
        player->RandomControlTimer = 0.0f;
    }

    GameObject* body = player->CarBody;
    if (body)
    {
        body->CollisionKind = h.collisionKind;
        body->AiHandler = h.ai;
        body->MoveHandler = h.move;
        body->UpdateHandler = h.update;
        if (!(h.keep & KEEP_REPLAY))
        {
            body->ReplayHandler = h.replay;
        }
        if (!(h.keep & KEEP_NETWORK))
        {
            body->NetworkHandler = h.network;
        }
        // Must follow the table's ai handler and precede the save below, or unfreezing would put
        // back the ordinary handler. It applies even where the row's ai handler is null.
        if (player->Car.Type == HOVER_CAR_TYPE)
        {
            body->AiHandler = HoverCarAi;
        }
        // Saved for UnfreezePlayers. Changing the type during a freeze installs the new ai handler
        // at once, so that car no longer waits for the unfreeze.
        body->SavedAiHandler = body->AiHandler;
        body->SavedMoveHandler = body->MoveHandler;
    }
}

// Cameras let go of the body and FreeCar runs while the body still exists; only then is the object
// freed. The record leaves the active list before its Next is reused for the free list. It goes to
// the front there, so the slot freed last is the first to be taken again.
void RemovePlayer(Player* player)
{
    GameObject* body = player->CarBody;
    if (body)
    {
        DetachCamerasFrom(body);
    }
    FreeCar(player);
    if (body)
    {
        FreeObject(body);
    }
    UnlinkActive(player);
    player->Next = FreePlayerList;
    if (FreePlayerList)
    {
        FreePlayerList->Previous = player;
    }
    FreePlayerList = player;
    player->Type = PLAYER_TYPE_NONE;
    player->CarBody = nullptr;
    player->Car.Body = nullptr;
    --PlayerCount;
}

void RemoveAllPlayers()
{
    for (Player *p = ActivePlayerList, *next; p; p = next)
    {
        // Read first, because RemovePlayer points Next into the free list.
        next = p->Next;
        RemovePlayer(p);
    }
}

// Walks in creation order, so when several players share an id, as they may with 0, the earliest
// created is returned.
Player* FindPlayerByNetId(int32_t id)
{
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p->NetworkId == id)
        {
            return p;
        }
    }
    return nullptr;
}

void SetPlayerFinished(Player* player, uint32_t ms)
{
    if (player->HasFinished)
    {
        return;
    }
    // Set before the search, so a player who finds no room in the table still counts as finished.
    player->HasFinished = 1;
    player->FinishTime = ms;

    int i = 0;
    // Equal times are passed over, so whoever was recorded first keeps the better place: with
    // 60000 and 61000 stored, a new 61000 goes to index 2. An empty entry also ends the search.
    while (i < FINISH_TABLE_ENTRIES && FinishTable[i].FinishedPlayer && FinishTable[i].Time <= ms)
    {
        ++i;
    }
    // Later than every one of a full table: the time stays stored, the place as it was.
    if (i == FINISH_TABLE_ENTRIES)
    {
        return;
    }
    // Shifts from the end down, so no entry is overwritten before it is copied. When a faster time
    // is recorded late, the player at index 2 moves to 3 and its Place follows. In a full table
    // the last entry drops out.
    for (int j = FINISH_TABLE_ENTRIES - 1; j > i; --j)
    {
        FinishTable[j] = FinishTable[j - 1];
        if (FinishTable[j].FinishedPlayer)
        {
            FinishTable[j].FinishedPlayer->Place = j;
        }
    }
    FinishTable[i] = {ms, player};
    player->Place = i;

    ShowFinishMessage(player, ms);
    if (player->Type == PLAYER_TYPE_LOCAL && MainCamera)
    {
        SetCameraFollow(MainCamera, player->CarBody, FINISH_CAMERA_SUB_MODE);
    }
}

// Replaces only the running ai handler; the saved one is untouched, which lets UnfreezePlayers
// undo this. Ghosts keep theirs.
void FreezePlayers()
{
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p->Type != PLAYER_TYPE_GHOST && p->CarBody)
        {
            p->CarBody->AiHandler = FrozenCarAi;
        }
    }
}

// Puts back what SetPlayerType last saved, for ghosts too, so an ai or move handler set directly
// on the body since then is lost.
void UnfreezePlayers()
{
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p->CarBody)
        {
            p->CarBody->AiHandler = p->CarBody->SavedAiHandler;
            p->CarBody->MoveHandler = p->CarBody->SavedMoveHandler;
        }
    }
}
