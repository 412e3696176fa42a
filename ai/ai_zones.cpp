/*
 * Loads the boxes that divide the track into numbered zones and tells which one a car is in. The
 * zones are sorted by id, so those sharing an id lie side by side and one header per id can point
 * at its run; lookups by id go through these headers. Two zone ids are kept per car:
 * TestCarInZoneId and FindCarZone set the current one from position alone, while AdvanceCarZone
 * moves the lap zone only one step at a time.
 */
#include "ai/ai_zones.h"

#include "objects/objects.h"
#include "race/players.h"
#include "shell/byte_reader.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/whole_file.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

// Owns both arrays. The headers point into the zone array, so the two are replaced and freed
// together. HeaderCount is the highest id plus one, not the number of zones.
AiZoneTableRecord AiZoneTable = {nullptr, 0, nullptr, 0};

namespace
{
// A level has a few hundred zones; a file near this size is not a zone file.
constexpr size_t ZONE_FILE_MAX_BYTES = 4u << 20;
constexpr float BOUNDS_START = 1000000.0f;

void ReportDamaged(const char* path, const char* why)
{
    char text[512];
    snprintf(text, sizeof(text), "Track zone file '%s' is damaged (%s); the level has no zones",
             path ? path : "", why);
    ShowDebugMessage("ERROR", text);
}

bool IsUnitAxis(const Vector& v)
{
    return std::fabs(DotProduct(v, v) - 1.0f) <= AI_AXIS_TOLERANCE;
}

// One record into a zone; the reason when it is refused.
const char* ReadZone(ByteReader* r, int32_t index, AiZone* z)
{
    Matrix axes;
    Vector half;
    if (!r->I32(&z->Id) || !r->FiniteVector(&z->Centre) || !r->FiniteVector(&axes.right) ||
        !r->FiniteVector(&axes.up) || !r->FiniteVector(&axes.look) || !r->FiniteVector(&half))
    {
        // FiniteVector fails for both reasons; the reader is still in order only if the bytes were
        // there but the value was not finite.
        return r->Ok() ? "a value is not a finite number" : "a record is cut short";
    }
    // The header table gets an entry for every id up to the highest, so this limit also bounds its
    // size.
    if (z->Id < 0 || z->Id > AI_ZONE_MAX_ID)
    {
        return "a zone id is out of range";
    }
    if (!IsUnitAxis(axes.right) || !IsUnitAxis(axes.up) || !IsUnitAxis(axes.look))
    {
        return "a zone axis is not of unit length";
    }
    if (!(half.x >= 0.0f && half.y >= 0.0f && half.z >= 0.0f))
    {
        return "a half size is negative";
    }
    // Sorting moves the zones about, so the position in the file is kept here.
    z->FileIndex = index;
    z->HalfSize[0] = half.x;
    z->HalfSize[1] = half.y;
    z->HalfSize[2] = half.z;
    const Vector* rows[3] = {&axes.right, &axes.up, &axes.look};
    for (int k = 0; k < 3; ++k)
    {
        // Makes the plane give the signed distance from the zone's centre along the axis. For an
        // axis along x and a centre at x = 100, d is -100, and a point at x = 115 gives 15, to be
        // compared with the half size.
        float d = -DotProduct(*rows[k], z->Centre);
        z->AxisPlanes[k] = {rows[k]->x, rows[k]->y, rows[k]->z, d};
    }
    z->BoundsMin = {BOUNDS_START, BOUNDS_START, BOUNDS_START};
    z->BoundsMax = {-BOUNDS_START, -BOUNDS_START, -BOUNDS_START};
    for (int i = 0; i < 8; ++i)
    {
        // The three low bits of i choose the signs, so the loop visits all eight corners: i = 5
        // negates x and z but not y.
        Vector c = {i & 1 ? -half.x : half.x, i & 2 ? -half.y : half.y, i & 4 ? -half.z : half.z};
        Vector w;
        // The corner is turned by the zone's axes before the centre is added, which gives world
        // bounds for a box at any angle.
        RotateVector(&axes, &c, &w);
        w = AddVectors(w, z->Centre);
        z->BoundsMin = {std::fmin(z->BoundsMin.x, w.x), std::fmin(z->BoundsMin.y, w.y),
                        std::fmin(z->BoundsMin.z, w.z)};
        z->BoundsMax = {std::fmax(z->BoundsMax.x, w.x), std::fmax(z->BoundsMax.y, w.y),
                        std::fmax(z->BoundsMax.z, w.z)};
    }
    // Finite inputs can still overflow in the products.
    float check[] = {z->AxisPlanes[0].d, z->AxisPlanes[1].d, z->AxisPlanes[2].d,
                     z->BoundsMin.x,     z->BoundsMin.y,     z->BoundsMin.z,
                     z->BoundsMax.x,     z->BoundsMax.y,     z->BoundsMax.z};
    for (float v : check)
    {
        if (!std::isfinite(v))
        {
            return "a zone lies beyond the range of numbers";
        }
    }
    z->NodeCount = 0;
    z->FirstNode = nullptr;
    return nullptr;
}

// Equal ids keep their file order.
void SortZonesById(AiZone* zones, int32_t count)
{
    for (int32_t i = 1; i < count; ++i)
    {
        for (int32_t j = i; j > 0 && zones[j - 1].Id > zones[j].Id; --j)
        {
            AiZone t = zones[j - 1];
            zones[j - 1] = zones[j];
            zones[j] = t;
        }
    }
}

const Vector* CarPosition(const Player* player)
{
    return player->CarBody ? &player->CarBody->Body.Position : nullptr;
}
} // namespace

int LoadAiZonesFromMemory(const void* data, size_t size, const char* path)
{
    FreeAiZones();
    ByteReader r(data, size);
    int32_t count;
    // Dividing the remaining bytes, rather than multiplying the count, avoids overflow with a huge
    // count. The sign is tested first because a negative count would become a large size_t.
    if (!r.I32(&count) || count < 0 ||
        static_cast<size_t>(count) > r.Remaining() / AI_ZONE_RECORD_SIZE)
    {
        ReportDamaged(path, "the zone count does not fit the file");
        return 0;
    }
    if (count == 0)
    {
        return 1;
    }
    AiZone* zones = new (std::nothrow) AiZone[count];
    if (!zones)
    {
        ShowDebugMessage(nullptr, "Can't alloc memory for AI zones!");
        // Running out of memory asks the program to quit, whereas a damaged file only leaves the
        // level without zones.
        QuitRequested = 1;
        return 0;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (const char* why = ReadZone(&r, i, &zones[i]))
        {
            delete[] zones;
            ReportDamaged(path, why);
            return 0;
        }
    }
    SortZonesById(zones, count);
    // After the sort the last zone has the highest id.
    int32_t ids = zones[count - 1].Id + 1;
    AiZoneHeader* headers = new (std::nothrow) AiZoneHeader[ids];
    if (!headers)
    {
        delete[] zones;
        ShowDebugMessage(nullptr, "Can't alloc memory for AI zone headers!");
        QuitRequested = 1;
        return 0;
    }
    int32_t at = 0;
    // One pass over the sorted zones fills all headers. Ids 0, 2, 2 and 5 give six headers: id 1
    // gets null and 0, and id 2 points at the second zone with a count of 2.
    for (int32_t id = 0; id < ids; ++id)
    {
        headers[id] = {at < count && zones[at].Id == id ? &zones[at] : nullptr, 0};
        while (at < count && zones[at].Id == id)
        {
            ++headers[id].Count;
            ++at;
        }
    }
    AiZoneTable = {zones, count, headers, ids};
    return 1;
}

int LoadAiZones(const char* path)
{
    FreeAiZones();
    std::vector<uint8_t> bytes;
    WholeFileResult read = ReadWholeDataFile(path, ZONE_FILE_MAX_BYTES, &bytes);
    if (read != WHOLE_FILE_READ)
    {
        if (read == WHOLE_FILE_BAD)
        {
            ReportDamaged(path, "it cannot be read whole");
        }
        // A level without a zone file is valid, so a missing file returns 1.
        return read == WHOLE_FILE_MISSING;
    }
    return LoadAiZonesFromMemory(bytes.data(), bytes.size(), path);
}

// The nodes that zones point at belong to AiNodeTable and are not freed here.
void FreeAiZones()
{
    delete[] AiZoneTable.Zones;
    delete[] AiZoneTable.Headers;
    AiZoneTable = {nullptr, 0, nullptr, 0};
}

// The upright bounds reject far points cheaply; the three axis distances then test the turned box
// itself. Limits are inclusive, so a point on a shared face lies in both zones.
int IsPointInZone(const Vector* point, const AiZone* zone)
{
    const Vector& p = *point;
    if (p.x < zone->BoundsMin.x || p.x > zone->BoundsMax.x || p.y < zone->BoundsMin.y ||
        p.y > zone->BoundsMax.y || p.z < zone->BoundsMin.z || p.z > zone->BoundsMax.z)
    {
        return 0;
    }
    for (int k = 0; k < 3; ++k)
    {
        const Plane& q = zone->AxisPlanes[k];
        float v = q.a * p.x + q.b * p.y + q.c * p.z + q.d;
        if (v < -zone->HalfSize[k] || v > zone->HalfSize[k])
        {
            return 0;
        }
    }
    return 1;
}

// Where zones of one id overlap, the one earlier in the file is returned, since the sort keeps
// that order.
const AiZone* FindZoneOfIdAt(const Vector* point, int32_t id)
{
    if (id < 0 || id >= AiZoneTable.HeaderCount)
    {
        return nullptr;
    }
    const AiZoneHeader& h = AiZoneTable.Headers[id];
    for (int32_t i = 0; i < h.Count; ++i)
    {
        if (IsPointInZone(point, &h.First[i]))
        {
            return &h.First[i];
        }
    }
    return nullptr;
}

// Stores the id only on a hit; a miss leaves the car's current zone id as it was.
int TestCarInZoneId(Player* player, int32_t id)
{
    const Vector* p = CarPosition(player);
    if (!p || !FindZoneOfIdAt(p, id))
    {
        return 0;
    }
    player->Ai.CurrentZoneId = id;
    return 1;
}

// Tries the ids in rising order, so the lowest wins where zones overlap. A car outside all zones
// keeps its old id and gets 0; only a level without zones sets -1.
int FindCarZone(Player* player)
{
    if (AiZoneTable.HeaderCount == 0)
    {
        player->Ai.CurrentZoneId = -1;
        return 0;
    }
    for (int32_t id = 0; id < AiZoneTable.HeaderCount; ++id)
    {
        if (TestCarInZoneId(player, id))
        {
            return 1;
        }
    }
    return 0;
}

// Returns 1 when the car is in its lap zone or in a neighbouring one, which then becomes the lap
// zone. A car further away keeps its old lap zone and gets 0, so it has to come back to that
// stretch before the zone moves on.
int AdvanceCarZone(Player* player)
{
    int32_t ids = AiZoneTable.HeaderCount;
    const Vector* p = CarPosition(player);
    if (ids == 0 || !p)
    {
        return 0;
    }
    int32_t r = player->Ai.LapZoneId;
    if (FindZoneOfIdAt(p, r))
    {
        return 1;
    }
    // Next id first, then the previous, wrapping at the ends: with 10 ids and lap zone 9 the tries
    // are 0 and 8.
    const int32_t steps[2] = {(r + 1) % ids, (r + ids - 1) % ids};
    for (int32_t id : steps)
    {
        if (FindZoneOfIdAt(p, id))
        {
            player->Ai.LapZoneId = id;
            return 1;
        }
    }
    return 0;
}
