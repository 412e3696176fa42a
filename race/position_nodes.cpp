/*
 * Works out how far round the lap a car is by projecting it onto a graph of track nodes loaded
 * from a file. Loading checks every record before building the table, so the table is either
 * complete or empty, and an empty one turns progress off. ResetRaceProgress prepares a player for
 * the start; UpdateRaceProgress then steps the matched node, turns the distance to the line into a
 * lap fraction and looks for line crossings. The fraction falls along the racing direction, so a
 * forward crossing shows as a jump from near 0 to near 1.
 */
#include "race/position_nodes.h"

#include "ai/ai_zones.h"
#include "maths/curves.h"
#include "objects/objects.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "shell/byte_reader.h"
#include "shell/message_boxes.h"
#include "shell/whole_file.h"
#include "shell/wrap_float.h"

#include <cmath>
#include <cstdio>
#include <vector>

PositionNodeTableRecord PositionNodeTable;

namespace
{
constexpr size_t NODE_FILE_MAX_BYTES = 4u << 20;
constexpr float PI = 3.14159265358979f;
// Three quarters of PI, the angle the arrow settles at when the car faces straight along the
// track.
constexpr float ARROW_OFFSET = 2.356194496154785f;
constexpr float ARROW_TURN_RATE = 3.0f; // radians a second
// A cosine: the car counts as going the wrong way within about 53 degrees of straight back.
constexpr float WRONG_WAY_ALIGNMENT = 0.6f;

void ReportDamaged(const char* path, const char* why)
{
    char text[512];
    snprintf(text, sizeof(text),
             "Race-position file '%s' is damaged (%s); the level has no race positions",
             path ? path : "", why);
    ShowDebugMessage("ERROR", text);
}

struct StoredNode
{
    Vector position;
    float distance;
    int32_t links[2 * POSITION_NODE_LINKS]; // previous, then next
};

const char* ReadNode(ByteReader* r, int32_t count, StoredNode* out)
{
    if (!r->FiniteVector(&out->position) || !r->FiniteF32(&out->distance))
    {
        return "a node position or distance is not a number";
    }
    for (int32_t& link : out->links)
    {
        r->I32(&link);
        // Tested only after a good read, so a short file gets its own message below. -1 stands for
        // no link.
        if (r->Ok() && (link < -1 || link >= count))
        {
            return "a node link points outside the table";
        }
    }
    return r->Ok() ? nullptr : "the file ends inside a node";
}

// The index must have passed ReadNode's check and the node array must be allocated, though its
// entries need not be filled yet.
PositionNode* LinkOf(int32_t index)
{
    return index < 0 ? nullptr : &PositionNodeTable.Nodes[index];
}

float SquaredDistance(const Vector& a, const Vector& b)
{
    Vector d = SubtractVectors(a, b);
    return DotProduct(d, d);
}

const Vector* CarPositionOf(const Player* p)
{
    return p->CarBody ? &p->CarBody->Body.Position : nullptr;
}

bool InsideTrack(const Player* p, const Vector* position)
{
    return FindZoneOfIdAt(position, p->Ai.LapZoneId) != nullptr;
}

// Moves to whichever linked node is nearer than the current one.
PositionNode* MatchNode(PositionNode* n, const Vector& car)
{
    PositionNode* best = n;
    float bestDistance = SquaredDistance(car, n->Position);
    PositionNode* const* links[2] = {n->Previous, n->Next};
    for (PositionNode* const* side : links)
    {
        for (int i = 0; i < POSITION_NODE_LINKS; ++i)
        {
            if (side[i])
            {
                float d = SquaredDistance(car, side[i]->Position);
                if (d < bestDistance)
                {
                    bestDistance = d;
                    best = side[i];
                }
            }
        }
    }
    return best;
}

// Pointing back along the track, against the racing direction.
Vector BackwardDirection(const PositionNode* n)
{
    Vector b = {0.0f, 0.0f, 0.0f};
    for (PositionNode* next : n->Next)
    {
        if (next)
        {
            Vector d = SubtractVectors(n->Position, next->Position);
            // Two nodes at one place give no direction; NormaliseVector leaves it zero.
            NormaliseVector(&d);
            b = AddVectors(b, d);
        }
    }
    NormaliseVector(&b);
    return b;
}

// The shorter way round between two lap fractions: 0.98 - 0.02 = 0.96 becomes -0.04. It takes off
// one lap at most, so the result is within half a lap only for inputs from -1.5 to 1.5.
float WrapHalf(float d)
{
    if (d > 0.5f)
    {
        return d - 1.0f;
    }
    if (d < -0.5f)
    {
        return d + 1.0f;
    }
    return d;
}

bool AverageLinks(PositionNode* const* links, Vector* out)
{
    Vector sum = {0.0f, 0.0f, 0.0f};
    int n = 0;
    for (int i = 0; i < POSITION_NODE_LINKS; ++i)
    {
        if (links[i])
        {
            sum = AddVectors(sum, links[i]->Position);
            ++n;
        }
    }
    if (n == 0)
    {
        return false;
    }
    *out = ScaleVector(sum, 1.0f / n);
    return true;
}

// How far along the segment the car projects, held to 0..length. length must be the segment's own
// and above 0, since dividing by it turns the dot product into a distance.
float ClampedAlong(const Vector& from, const Vector& to, const Vector& car, float length)
{
    float t = DotProduct(SubtractVectors(to, from), SubtractVectors(car, from)) / length;
    return t < 0.0f ? 0.0f : (t > length ? length : t);
}

// The way along the track at the car, pointing back against the racing direction.
Vector TrackWayAt(const PositionNode* n, const Vector& car)
{
    Vector a, b;
    bool haveA = AverageLinks(n->Previous, &a);
    bool haveB = AverageLinks(n->Next, &b);
    if (!haveA)
    {
        a = n->Position;
    }
    if (!haveB)
    {
        b = n->Position;
    }
    Vector na = SubtractVectors(n->Position, a);
    Vector bn = SubtractVectors(b, n->Position);
    float la = VectorLength(&na);
    float lb = VectorLength(&bn);
    Vector v = {0.0f, 0.0f, 0.0f};
    // A zero-length segment has no parameter along it.
    if (la + lb <= 0.0f)
    {
        return v;
    }
    // The two clamped distances add up to one parameter. With segments of 30 and 10 the node sits
    // at tn = 0.75, and a car halfway along the first gives u = 15 / 40 = 0.375.
    float ta = la > 0.0f ? ClampedAlong(a, n->Position, car, la) : 0.0f;
    float tb = lb > 0.0f ? ClampedAlong(n->Position, b, car, lb) : 0.0f;
    float u = (ta + tb) / (la + lb);
    float tn = la / (la + lb);
    Vector early, late;
    // Samples the curve a tenth either side of the car; the earlier point minus the later one
    // points backwards. At u = 0 the first sample is taken at -0.1, before the curve's first
    // point.
    InterpolateLagrange(&a, 0.0f, &n->Position, tn, &b, 1.0f, u - 0.1f, &early);
    InterpolateLagrange(&a, 0.0f, &n->Position, tn, &b, 1.0f, u + 0.1f, &late);
    v = SubtractVectors(early, late);
    NormaliseVector(&v);
    return v;
}

void TurnArrow(Player* p, const Vector& forward, const Vector& v)
{
    // A level vector at right angles to the car's heading. It has no length when the car points
    // straight up or down, and the arrow then holds its angle.
    Vector s = {forward.z, 0.0f, -forward.x};
    if (NormaliseVector(&s) == 0.0f)
    {
        return;
    }
    // v points back along the track, so both products are negated to get the bearing of the way
    // ahead. With forward (0, 0, 1) and v (0, 0, -1) the bearing is 0 and the target is
    // ARROW_OFFSET.
    float target = std::atan2(-DotProduct(s, v), -DotProduct(forward, v)) + ARROW_OFFSET;
    float step = target - p->Ai.ArrowAngle;
    // Takes the shorter way round: from 6.2 to 0.1 the step of -6.1 becomes about 0.18. With a
    // FrameTime of 0.02 the limit below then allows 0.06 of it.
    step = std::remainder(step, 2.0f * PI);
    float limit = ARROW_TURN_RATE * FrameTime;
    step = step > limit ? limit : (step < -limit ? -limit : step);
    float angle = p->Ai.ArrowAngle + step;
    WrapFloat(&angle, 0.0f, 2.0f * PI);
    p->Ai.ArrowAngle = angle;
}

// Returns 1 only for a forward crossing that completes a lap. Driving back over the line sets
// ReversedCrossing, and the next forward crossing merely clears it, so going to and fro over the
// line earns nothing.
int CrossLine(Player* p, float old, int32_t* crossingMs)
{
    float now = p->Ai.LapFraction;
    if (old < 0.25f && now > 0.75f)
    {
        // Timed for a counted lap and for the first crossing after the start, while BeforeLine is
        // still set. A crossing that only cancels a reversed one leaves the caller's 0.
        if (crossingMs && (!p->Ai.ReversedCrossing || p->Ai.BeforeLine))
        {
            // The time since the crossing is the share of the frame's travel that lies past the
            // line: old 0.01 and now 0.97 give 0.03 / 0.04, or 15 ms of a 20 ms frame.
            float after = 1.0f - now;
            *crossingMs = static_cast<int32_t>(std::lround(after / (after + old) * FrameTime * 1000.0f));
        }
        p->Ai.BeforeLine = 0;
        if (!p->Ai.ReversedCrossing)
        {
            return 1;
        }
        p->Ai.ReversedCrossing = 0;
        return 0;
    }
    if (old > 0.75f && now < 0.25f)
    {
        p->Ai.ReversedCrossing = 1;
    }
    return 0;
}
} // namespace

int LoadPositionNodesFromMemory(const void* data, size_t size, const char* path)
{
    FreePositionNodes();
    ByteReader r(data, size);
    uint32_t count = 0;
    if (!r.U32(&count))
    {
        ReportDamaged(path, "the file has no node count");
        return 0;
    }
    // A file with no nodes is valid: loading succeeds and the table stays empty.
    if (count == 0)
    {
        return 1;
    }
    uint32_t start = 0;
    float length = 0.0f;
    r.U32(&start);
    if (!r.Ok() || !r.FiniteF32(&length))
    {
        ReportDamaged(path, "the header is short or its length not a number");
        return 0;
    }
    // Dividing the bytes left, rather than multiplying the count, cannot overflow, and it bounds
    // the allocation below by the file's real size.
    if (count > r.Remaining() / POSITION_NODE_RECORD_SIZE)
    {
        ReportDamaged(path, "the node count does not fit the file");
        return 0;
    }
    if (start >= count)
    {
        ReportDamaged(path, "the start node is outside the table");
        return 0;
    }
    // UpdateRaceProgress divides by this length.
    if (!(length > 0.0f))
    {
        ReportDamaged(path, "the track length is not above 0");
        return 0;
    }
    std::vector<StoredNode> stored(count);
    for (StoredNode& node : stored)
    {
        if (const char* why = ReadNode(&r, static_cast<int32_t>(count), &node))
        {
            ReportDamaged(path, why);
            return 0;
        }
    }
    PositionNodeTable.Nodes = new PositionNode[count];
    PositionNodeTable.Count = static_cast<int32_t>(count);
    PositionNodeTable.StartNode = static_cast<int32_t>(start);
    PositionNodeTable.TrackLength = length;
    for (uint32_t i = 0; i < count; ++i)
    {
        PositionNode& node = PositionNodeTable.Nodes[i];
        node.Position = stored[i].position;
        node.Distance = stored[i].distance;
        for (int k = 0; k < POSITION_NODE_LINKS; ++k)
        {
            node.Previous[k] = LinkOf(stored[i].links[k]);
            node.Next[k] = LinkOf(stored[i].links[POSITION_NODE_LINKS + k]);
        }
    }
    return 1;
}

// No path or a missing file still returns 1, with an empty table; any other failure to read
// returns 0.
int LoadPositionNodes(const char* path)
{
    FreePositionNodes();
    if (!path)
    {
        return 1;
    }
    std::vector<uint8_t> bytes;
    WholeFileResult read = ReadWholeDataFile(path, NODE_FILE_MAX_BYTES, &bytes);
    if (read != WHOLE_FILE_READ)
    {
        if (read == WHOLE_FILE_BAD)
        {
            ReportDamaged(path, "it cannot be read whole");
        }
        return read == WHOLE_FILE_MISSING;
    }
    return LoadPositionNodesFromMemory(bytes.data(), bytes.size(), path);
}

// Clearing the pointer lets this run again harmlessly, and a Count of 0 makes UpdateRaceProgress
// return early.
void FreePositionNodes()
{
    delete[] PositionNodeTable.Nodes;
    PositionNodeTable = {nullptr, 0, 0, 0.0f};
}

// Call after loading, since it copies StartNode. ReversedCrossing starts at 1 so that the first
// crossing counts no lap, while BeforeLine lets it still be timed.
void ResetRaceProgress(Player* player)
{
    player->Ai.CurrentPositionNode = PositionNodeTable.StartNode;
    player->Ai.DistanceToLine = 0.0f;
    player->Ai.LapFraction = 0.0f;
    player->Ai.ReversedCrossing = 1;
    player->Ai.BeforeLine = 1;
}

// Scans the whole table, unlike MatchNode. -1 means the table is empty; of equally near nodes the
// lowest index wins.
int32_t FindNearestPositionNode(const Vector* position)
{
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < PositionNodeTable.Count; ++i)
    {
        float d = SquaredDistance(*position, PositionNodeTable.Nodes[i].Position);
        if (best < 0 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int UpdateRaceProgress(Player* player, int32_t* crossingMs)
{
    if (crossingMs)
    {
        *crossingMs = 0;
    }
    const Vector* position = CarPositionOf(player);
    if (PositionNodeTable.Count == 0 || AiZoneTable.HeaderCount == 0 || !position)
    {
        return 0;
    }
    const Vector& car = *position;
    const Vector& forward = player->CarBody->Body.Rotation.look;
    int32_t index = player->Ai.CurrentPositionNode;
    // An index that does not fit the current table falls back to the start node.
    if (index < 0 || index >= PositionNodeTable.Count)
    {
        index = PositionNodeTable.StartNode;
    }
    PositionNode* n = &PositionNodeTable.Nodes[index];
    bool onTrack = InsideTrack(player, position);
    float old = player->Ai.LapFraction;
    if (onTrack)
    {
        n = MatchNode(n, car);
        player->Ai.CurrentPositionNode = static_cast<int32_t>(n - PositionNodeTable.Nodes);
        Vector b = BackwardDirection(n);
        // b points backwards, so being short of the node adds: with a node Distance of 100, a car
        // 5 short of it gets 105 and one 5 past it gets 95.
        player->Ai.DistanceToLine = DotProduct(b, SubtractVectors(car, n->Position)) + n->Distance;
        player->Ai.WrongWay = DotProduct(b, forward) > WRONG_WAY_ALIGNMENT ? 1 : 0;
        float f = player->Ai.DistanceToLine / PositionNodeTable.TrackLength;
        // Steps from old by the shorter way, because f can leave 0..1 near the line: old 0.01 and
        // f -0.02 give -0.02, which wraps to 0.98.
        float fraction = old + WrapHalf(f - old);
        WrapFloat(&fraction, 0.0f, 1.0f);
        player->Ai.LapFraction = fraction;
    }
    else
    {
        // The node and lap fraction stay as they were, so progress resumes from the last place on
        // the track, and no crossing is looked for meanwhile.
        player->Ai.WrongWay = 1;
    }

    if (player->Type == PLAYER_TYPE_LOCAL)
    {
        Vector v;
        if (onTrack)
        {
            v = TrackWayAt(n, car);
        }
        else
        {
            // Points away from the last matched node; TurnArrow aims opposite to v, so the arrow
            // leads back to that node.
            v = SubtractVectors(car, n->Position);
            NormaliseVector(&v);
        }
        TurnArrow(player, forward, v);
    }
    return onTrack ? CrossLine(player, old, crossingMs) : 0;
}
