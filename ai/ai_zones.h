// Track zones (.taz): numbered boxes over the road in lap order. Each car keeps the zone id it
// has reached, advanced one id at a time, which lap counting and the track search rely on.
#pragma once
#include "maths/plane.h"
#include "maths/vector.h"

#include <cstddef>
#include <cstdint>

struct AiNode;
struct Player;

constexpr size_t AI_ZONE_RECORD_SIZE = 64;
// Ids index the header array, so a damaged id cannot ask for a vast one.
constexpr int32_t AI_ZONE_MAX_ID = 8191;
// A zone axis is a unit vector to within this much of its squared length.
constexpr float AI_AXIS_TOLERANCE = 1e-3f;

struct AiZone
{
    int32_t Id;
    int32_t FileIndex;
    Vector Centre;
    float HalfSize[3];
    // Plane k: axis k with d = -(axis k . centre), the signed distance from the centre.
    Plane AxisPlanes[3];
    Vector BoundsMin;
    Vector BoundsMax;
    int32_t NodeCount;
    AiNode* FirstNode;
};

// The zones of one id.
struct AiZoneHeader
{
    AiZone* First;
    int32_t Count;
};

struct AiZoneTableRecord
{
    AiZone* Zones; // sorted by id, equal ids in file order
    int32_t Count;
    AiZoneHeader* Headers; // by id, 0 .. largest id
    int32_t HeaderCount;   // the number of zone ids
};

extern AiZoneTableRecord AiZoneTable;

// Reads the level's zones; a missing file means none. A damaged file is reported and gives
// none. 1 when the zones (possibly none) were read.
int LoadAiZones(const char* path);
int LoadAiZonesFromMemory(const void* data, size_t size, const char* path);
void FreeAiZones();

// 1 when the point lies inside the zone's box (its faces included).
int IsPointInZone(const Vector* point, const AiZone* zone);
// The first zone of the id that holds the point, or none.
const AiZone* FindZoneOfIdAt(const Vector* point, int32_t id);
// 1 when the car lies in a zone of the id, which becomes its current zone id.
int TestCarInZoneId(Player* player, int32_t id);
// Tries every id from 0 upward; without zones the current zone id becomes -1.
int FindCarZone(Player* player);
// Moves the lap zone id at most one id forwards or backwards (across the line too); 1 when
// the car is inside a zone of its lap zone id afterwards.
int AdvanceCarZone(Player* player);
