/*
 * Loads a level's trigger boxes into TriggerTable and runs their handlers for the cars found
 * inside them. Loading parses fixed-size records, replaces the old table and builds a grid over
 * the new array. Each frame ProcessTriggers asks the grid for the boxes near each car, collects
 * the real hits in TriggerHits, sorts them into firing order and only then calls handlers. When
 * the grid can't be used or the hits overflow, it tests every box instead. The last functions are
 * handlers reached through TriggerHandlerTable.
 */
#include "level/triggers.h"

#include "level/trigger_grid.h"

#include "ai/race_positions.h"
#include "input/player_controls.h"
#include "objects/objects.h"
#include "race/cameras.h"
#include "race/players.h"
#include "race/race_frame.h"
#include "race/race_trigger_handlers.h"
#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/whole_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// Indexed by Trigger::Type, so the rows must stay in the order of the TriggerType values. The 1
// keeps split times and direction signs to local players.
const TriggerHandlerRow TriggerHandlerTable[TRIGGER_TYPE_COUNT] = {
    {PianoKeysTrigger, 0},     {SplitTimeTrigger, 1},     {DirectionSignTrigger, 1},
    {CameraNodeTrigger, 0},    {PointTriggerHandler, 0},  {CameraZoomTrigger, 0},
    {ObjectThrowerTrigger, 0}, {CameraTrigger, 0},        {RepositionTrigger, 0},
};

TriggerTableRecord TriggerTable = {nullptr, 0, nullptr};

namespace
{
// A level has a few dozen boxes; a file near this size is not a trigger file.
constexpr long TRIGGER_FILE_MAX_BYTES = 4L << 20;
// The swoop may start again this long after the last one ended.
constexpr float SWOOP_REPEAT_TIME = -30.0f;

void ReportDamaged(const char* path)
{
    char text[512];
    snprintf(text, sizeof(text), "Trigger file '%s' is damaged; the level has no triggers",
             path ? path : "");
    ShowDebugMessage("ERROR", text);
}

// Consumes 2 integers and 5 vectors, 17 four-byte values or 68 bytes, which must stay equal to
// TRIGGER_RECORD_SIZE. On false the trigger may be partly filled, so the caller discards the whole
// array.
bool ReadTrigger(ByteReader* r, Trigger* t)
{
    Vector centre, rows[3], half;
    if (!r->I32(&t->Type) || !r->I32(&t->Parameter) || !r->FiniteVector(&centre) ||
        !r->FiniteVector(&rows[0]) || !r->FiniteVector(&rows[1]) || !r->FiniteVector(&rows[2]) ||
        !r->FiniteVector(&half))
    {
        return false;
    }
    t->FirstTime = 1;
    t->LastFrame = TRIGGER_NEVER_FIRED;
    // An unknown type doesn't fail the load: the box keeps its place in the table, but without a
    // handler MayFire turns it down.
    bool known = t->Type >= 0 && t->Type < TRIGGER_TYPE_COUNT;
    t->Handler = known ? TriggerHandlerTable[t->Type].Handler : nullptr;
    t->LocalOnly = known ? TriggerHandlerTable[t->Type].LocalOnly : 0;
    t->HalfSize[0] = half.x;
    t->HalfSize[1] = half.y;
    t->HalfSize[2] = half.z;
    for (int i = 0; i < 3; ++i)
    {
        const Vector& a = rows[i];
        // Moves the plane through the box's centre. With row (1, 0, 0) and centre x = 100, d is
        // -100, so a point at x = 103 measures 3, which IsInsideTrigger compares with the half
        // size.
        float d = -(a.x * centre.x + a.y * centre.y + a.z * centre.z);
        // Rows and centre are finite but their product may still overflow.
        if (!std::isfinite(d))
        {
            return false;
        }
        t->Planes[i] = {a.x, a.y, a.z, d};
    }
    return true;
}

// A car inside a box, found before any handler runs.
struct TriggerHit
{
    int32_t Trigger;
    int32_t Rank; // place in the player list
    Player* Car;
};
// Enough for every car of a full field in a few boxes at once; past it the frame tests every
// box.
constexpr int MAX_TRIGGER_HITS = 1024;
// Scratch for one ProcessTriggers call; only the first hits entries mean anything.
TriggerHit TriggerHits[MAX_TRIGGER_HITS];

// Callers read player->CarBody straight after this, so the CarBody test has to stay part of it.
bool MayFire(const Trigger& t, const Player* player)
{
    return t.Handler && !(t.LocalOnly && player->Type != PLAYER_TYPE_LOCAL) && player->CarBody;
}

// The flags are worked out before the state changes. If two cars are in a box on its first frame,
// the first gets 3 and the second 0; a car there in the next frame gets 2.
void FireTrigger(Trigger& t, Player* player)
{
    int32_t flags = (t.FirstTime ? TRIGGER_FIRST_EVER : 0) |
                    (t.LastFrame != RaceFrameCounter ? TRIGGER_FIRST_THIS_FRAME : 0);
    t.Handler(player, flags, t.Parameter, t.Planes);
    t.LastFrame = RaceFrameCounter;
    t.FirstTime = 0;
}

// Boxes outside and players inside give the same firing order as the sorted hits. Here testing and
// firing alternate, so equal results depend on handlers not moving cars.
void ProcessEveryTrigger()
{
    for (int32_t i = 0; i < TriggerTable.Count; ++i)
    {
        Trigger& t = TriggerTable.Triggers[i];
        for (Player* player = ActivePlayerList; player; player = player->Next)
        {
            if (MayFire(t, player) && IsInsideTrigger(t, player->CarBody->Body.Position))
            {
                FireTrigger(t, player);
            }
        }
    }
}

// Appends to TriggerHits and returns the new total. An incoming -1 skips the loop and comes back
// unchanged, so an overflow in one list survives the call for the next.
int AddHits(const int32_t* list, int32_t count, int32_t rank, Player* player, int hits)
{
    for (int32_t k = 0; k < count && hits >= 0; ++k)
    {
        const Trigger& t = TriggerTable.Triggers[list[k]];
        if (MayFire(t, player) && IsInsideTrigger(t, player->CarBody->Body.Position))
        {
            // Exactly 1024 hits still fit; the one after that gives up.
            if (hits == MAX_TRIGGER_HITS)
            {
                return -1;
            }
            TriggerHits[hits++] = {list[k], rank, player};
        }
    }
    return hits;
}

// The cars inside boxes near them, in firing order; -1 when there are too many.
int FindTriggerHits(const TriggerGrid* grid)
{
    int hits = 0;
    int32_t rank = 0;
    for (Player* player = ActivePlayerList; player && hits >= 0; player = player->Next, ++rank)
    {
        // The loop header still advances rank, so a player without a car keeps a place in the
        // numbering.
        if (!player->CarBody)
        {
            continue;
        }
        TriggerCandidates near;
        FindTriggerCandidates(grid, player->CarBody->Body.Position, &near);
        hits = AddHits(near.Cell, near.CellCount, rank, player, hits);
        hits = AddHits(near.Always, near.AlwaysCount, rank, player, hits);
    }
    if (hits > 0)
    {
        // Hits were gathered car by car but must fire box by box. Car 0 in boxes 5 and 2 and car 1
        // in box 2 become (2, 0), (2, 1), (5, 0). std::sort isn't stable, so Rank has to settle
        // ties.
        std::sort(TriggerHits, TriggerHits + hits, [](const TriggerHit& a, const TriggerHit& b)
                  { return a.Trigger != b.Trigger ? a.Trigger < b.Trigger : a.Rank < b.Rank; });
    }
    return hits;
}
} // namespace

int LoadTriggersFromMemory(const void* data, size_t size, const char* path)
{
    // The old table goes first, so every failure below leaves the level without triggers.
    FreeTriggers();
    ByteReader r(data, size);
    int32_t count;
    // Dividing the remaining bytes avoids an overflow in count times the record size, and bounds
    // the allocation by the data present: 140 bytes allow 2 records. The sign test must precede
    // the cast.
    if (!r.I32(&count) || count < 0 || static_cast<size_t>(count) > r.Remaining() / TRIGGER_RECORD_SIZE)
    {
        ReportDamaged(path);
        return 0;
    }
    if (count == 0)
    {
        return 1;
    }
    Trigger* triggers = new (std::nothrow) Trigger[count];
    if (!triggers)
    {
        ShowDebugMessage(nullptr, "Can't alloc memory for triggers!");
        QuitRequested = 1;
        return 0;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (!ReadTrigger(&r, &triggers[i]))
        {
            delete[] triggers;
            ReportDamaged(path);
            return 0;
        }
    }
    // Published only after every record has parsed, so the table never holds a half-read array.
    TriggerTable.Triggers = triggers;
    TriggerTable.Count = count;
    TriggerTable.Grid = BuildTriggerGrid(triggers, count);
    return 1;
}

int LoadTriggers(const char* path)
{
    // Needed here too, because the returns below can leave before LoadTriggersFromMemory frees the
    // old table.
    FreeTriggers();
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        return 1;
    }
    std::vector<uint8_t> bytes;
    bool read = ReadWholeFile(file, TRIGGER_FILE_MAX_BYTES, &bytes);
    fclose(file);
    if (!read)
    {
        ReportDamaged(path);
        return 0;
    }
    return LoadTriggersFromMemory(bytes.data(), bytes.size(), path);
}

// The reset matters because LoadTriggers gets here twice: the second pass hands null to both
// releases instead of freed pointers.
void FreeTriggers()
{
    FreeTriggerGrid(TriggerTable.Grid);
    delete[] TriggerTable.Triggers;
    TriggerTable = {nullptr, 0, nullptr};
}

void ProcessTriggers()
{
    const TriggerGrid* grid = TriggerTable.Grid;
    // A grid that fails the match against the current array and count takes the same -1 route as
    // too many hits.
    const int hits = TriggerGridMatches(grid, TriggerTable.Triggers, TriggerTable.Count)
                         ? FindTriggerHits(grid)
                         : -1;
    if (hits < 0)
    {
        ProcessEveryTrigger();
        return;
    }
    for (int k = 0; k < hits; ++k)
    {
        FireTrigger(TriggerTable.Triggers[TriggerHits[k].Trigger], TriggerHits[k].Car);
    }
}

void ObjectThrowerTrigger(Player*, int32_t flags, int32_t parameter, const Plane*)
{
    // Throws once per load, for the first car to fire the box.
    if (!(flags & TRIGGER_FIRST_EVER))
    {
        return;
    }
    for (GameObject* o = ObjectList.Head; o; o = o->NextObject)
    {
        if (o->Type != OBJECT_TYPE_OBJECT_THROWER || !o->TypeData)
        {
            continue;
        }
        const ObjectThrowerData* thrower = static_cast<const ObjectThrowerData*>(o->TypeData);
        if (thrower->ThrowerId != parameter)
        {
            continue;
        }
        if (thrower->ThrowType >= 0 && thrower->ThrowType < OBJECT_TYPE_COUNT)
        {
            GameObject* thrown =
                CreateObject(&o->Body.Position, &o->Body.Rotation, thrower->ThrowType, nullptr);
            if (thrown && thrower->Strength > 0.0f)
            {
                float speed = thrower->Strength * 50.0f;
                const Vector& look = o->Body.Rotation.look;
                thrown->Body.Velocity = {look.x * speed, look.y * speed, look.z * speed};
            }
        }
        // The first thrower with a matching id ends the search, even if its ThrowType was out of
        // range and nothing was created.
        return;
    }
}

void CameraTrigger(Player* player, int32_t, int32_t, const Plane* planes)
{
    // Only the car the main camera follows can start a swoop. The negated comparison also refuses
    // a timer that is NaN.
    if (!MainCamera || !player->CarBody || MainCamera->Target != player->CarBody ||
        !(CameraSwoopTimer <= SWOOP_REPEAT_TIME))
    {
        return;
    }
    CameraSwoopRequest = 1;
    // Takes the box's orientation alone; the d of each plane, which carries the position, is
    // dropped.
    Vector* rows[3] = {&CameraSwoopAxes.right, &CameraSwoopAxes.up, &CameraSwoopAxes.look};
    for (int i = 0; i < 3; ++i)
    {
        *rows[i] = {planes[i].a, planes[i].b, planes[i].c};
    }
}

void RepositionTrigger(Player* player, int32_t, int32_t, const Plane*)
{
    // No flag is checked, so the request is set again every frame the car stays inside.
    player->Controls.Flags |= CONTROL_REPOSITION;
}
