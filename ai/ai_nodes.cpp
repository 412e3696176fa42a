/*
 * Turns racing-line data into a linked graph of road nodes and finds where on that graph a car is.
 * Loading reads the records with their links as indexes, makes pointers of them, splits junctions
 * and only then computes geometry, which depends on each node's first next link. The result lives
 * in AiNodeTable; a refused file leaves it empty. With zones loaded too, AssignAiNodesToZones
 * threads the nodes into the per-zone chains that the zone searches walk. The route searches need
 * no zones: they follow links from the car's current or last node and ask ChooseBranch which way
 * to go.
 */
#include "ai/ai_nodes.h"

#include "ai/ai_zones.h"
#include "ai/route_choice.h"
#include "objects/objects.h"
#include "race/players.h"
#include "shell/byte_reader.h"
#include "shell/message_boxes.h"
#include "shell/whole_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

// Owns the node array. Loops over the graph stop at Count, not at FileCount + ExtraCount: slots
// past Count are allocated but hold no node.
AiNodeTableRecord AiNodeTable = {nullptr, 0, 0, 0};

namespace
{
// The counts are 16-bit, so a whole file stays well under this.
constexpr size_t NODE_FILE_MAX_BYTES = 8u << 20;
// The side planes stand this tall over the edge points.
constexpr float SIDE_PLANE_HEIGHT = 64.0f;

// snprintf cuts a text that is too long for the buffer, so a very long path loses the end of the
// message. A null path prints as an empty name.
void ReportDamaged(const char* path, const char* why)
{
    char text[512];
    snprintf(text, sizeof(text),
             "Racing-line file '%s' is damaged (%s); computer cars have no line to follow",
             path ? path : "", why);
    ShowDebugMessage("ERROR", text);
}

// The file's links before they become pointers.
struct NodeLinks
{
    // Indexes into the file's nodes, with -1 for no link.
    int32_t previous[2];
    int32_t next[2];
};

// Fills one node and its raw links; returns null, or the reason for refusing the record. The ||
// chain runs left to right, so the order of the calls is the file layout: 4 bytes, 4 floats, 2
// words, 4 links and 8 floats make up the 76 bytes of AI_NODE_RECORD_SIZE. Adding, dropping or
// moving a read shifts every field after it. Edge B is stored before edge A.
const char* ReadNode(ByteReader* r, int32_t count, AiNode* node, NodeLinks* links)
{
    uint8_t unusedFlag, pad;
    float unused;
    uint32_t unusedWord;
    if (!r->U8(&node->Type) || !r->U8(&unusedFlag) || !r->U8(&node->Flags) || !r->U8(&pad) ||
        !r->F32(&node->RacingLine) || !r->F32(&unused) || !r->F32(&node->AlternativeLine) ||
        !r->F32(&unused) || !r->U32(&unusedWord) || !r->U32(&unusedWord) ||
        !r->I32(&links->previous[0]) || !r->I32(&links->previous[1]) || !r->I32(&links->next[0]) ||
        !r->I32(&links->next[1]) || !r->F32(&unused) || !r->F32(&node->EdgeB.x) ||
        !r->F32(&node->EdgeB.y) || !r->F32(&node->EdgeB.z) || !r->F32(&unused) ||
        !r->F32(&node->EdgeA.x) || !r->F32(&node->EdgeA.y) || !r->F32(&node->EdgeA.z))
    {
        return "a record is cut short";
    }
    const float values[] = {node->RacingLine, node->AlternativeLine, node->EdgeA.x, node->EdgeA.y,
                            node->EdgeA.z,    node->EdgeB.x,         node->EdgeB.y, node->EdgeB.z};
    for (float v : values)
    {
        if (!std::isfinite(v))
        {
            return "a value is not a finite number";
        }
    }
    const int32_t all[4] = {links->previous[0], links->previous[1], links->next[0], links->next[1]};
    for (int32_t i : all)
    {
        // With 100 nodes in the file the accepted values are -1 to 99. Link uses them as array
        // indexes without another check.
        if (i < -1 || i >= count)
        {
            return "a link leads outside the node table";
        }
    }
    Vector span = SubtractVectors(node->EdgeB, node->EdgeA);
    node->Width = VectorLength(&span);
    // The negated comparison refuses a NaN width as well. An infinite width passes here and is
    // caught by the final check in BuildGeometry.
    if (!(node->Width >= AI_NODE_MIN_WIDTH))
    {
        return "a node's two edge points are the same";
    }
    // BuildGeometry also reads the racing point of the next node, so this has to be set for all
    // nodes before geometry is built for the first one.
    node->RacingPoint = AddVectors(node->EdgeA, ScaleVector(span, node->RacingLine));
    return nullptr;
}

// The pointers lead straight into the array, so the nodes must stay where they are from here on.
void Link(AiNode* nodes, const NodeLinks& links, AiNode* node)
{
    for (int k = 0; k < 2; ++k)
    {
        node->Previous[k] = links.previous[k] >= 0 ? &nodes[links.previous[k]] : nullptr;
        node->Next[k] = links.next[k] >= 0 ? &nodes[links.next[k]] : nullptr;
    }
}

// Each junction keeps its first next link; a copy of it takes the second, and the junction's
// predecessors carry the choice between the two. A file without extra slots keeps its
// junctions as they are. Refused: more junctions than extra slots, and a junction whose first
// successor is an earlier junction (its choice would be lost).
const char* SplitJunctions(AiNode* nodes, int32_t fileCount, int32_t extraCount, int32_t* used)
{
    *used = 0;
    if (extraCount == 0)
    {
        return nullptr;
    }
    std::vector<uint8_t> junction(fileCount);
    for (int32_t i = 0; i < fileCount; ++i)
    {
        // Recorded before the first split, because splitting changes the evidence: it clears a
        // junction's second link and gives its predecessors one, which would make them look like
        // junctions of the file.
        junction[i] = nodes[i].Next[1] != nullptr;
    }
    for (int32_t i = 0; i < fileCount; ++i)
    {
        AiNode* p = &nodes[i];
        if (!junction[i])
        {
            continue;
        }
        if (*used == extraCount)
        {
            return "more junctions than extra nodes";
        }
        AiNode* x = p->Next[0];
        if (x && x < p && junction[x - nodes])
        {
            return "a junction leads straight into an earlier junction";
        }
        // Copies go behind the file's nodes. Say node 5 of 100 leads to 6 and 20 and is the first
        // junction: slot 100 becomes its copy and leads only to 20, node 5 leads only to 6, and
        // node 4 before it now chooses between 5 and 100.
        AiNode* q = &nodes[fileCount + (*used)++];
        *q = *p;
        q->Next[0] = p->Next[1];
        q->Next[1] = nullptr;
        p->Next[1] = nullptr;
        // Not null, since only nodes with a second link get this far. Its back link must move to
        // the copy, or a backward walk would arrive at the half that no longer leads here.
        AiNode* r = q->Next[0];
        for (int k = 0; k < 2; ++k)
        {
            if (r->Previous[k] == p)
            {
                r->Previous[k] = q;
            }
        }
        // Only a predecessor whose first link is the junction gets the copy as its second link.
        // The copy keeps the same Previous links, so walking back from either half reaches the
        // same nodes.
        for (int k = 0; k < 2; ++k)
        {
            AiNode* s = p->Previous[k];
            if (s && s->Next[0] == p)
            {
                s->Next[1] = q;
            }
        }
        // Each half takes the type of the road it leads to, so the two halves can differ in type
        // although they share their edge points.
        if (p->Next[0])
        {
            p->Type = p->Next[0]->Type;
        }
        q->Type = r->Type;
    }
    return nullptr;
}

// Derives everything that depends on the quad between a node and its first next node. A node
// without one keeps zero length, zero vectors and bounds shrunk to edge point A. Returns false
// when a checked result is not finite.
bool BuildGeometry(AiNode* n)
{
    const AiNode* x = n->Next[0];
    n->Length = 0.0f;
    n->InverseLength = 0.0f;
    n->Direction = {0.0f, 0.0f, 0.0f};
    n->Across = {0.0f, 0.0f, 0.0f};
    n->SideA = {0.0f, 0.0f, 0.0f, 0.0f};
    n->SideB = {0.0f, 0.0f, 0.0f, 0.0f};
    n->Bounds[0] = n->Bounds[2] = n->EdgeA.x;
    n->Bounds[1] = n->Bounds[3] = n->EdgeA.z;
    if (x)
    {
        const Vector corners[4] = {n->EdgeA, n->EdgeB, x->EdgeA, x->EdgeB};
        for (const Vector& c : corners)
        {
            n->Bounds[0] = std::fmin(n->Bounds[0], c.x);
            n->Bounds[1] = std::fmin(n->Bounds[1], c.z);
            n->Bounds[2] = std::fmax(n->Bounds[2], c.x);
            n->Bounds[3] = std::fmax(n->Bounds[3], c.z);
        }
        // Length is measured before y is cleared, so it includes the slope, while Direction is
        // flat.
        Vector d = SubtractVectors(x->RacingPoint, n->RacingPoint);
        n->Length = VectorLength(&d);
        n->InverseLength = n->Length > 0.0f ? 1.0f / n->Length : 0.0f;
        d.y = 0.0f;
        NormaliseVector(&d);
        n->Direction = d;
        Vector e = SubtractVectors(n->EdgeB, n->EdgeA);
        NormaliseVector(&e);
        // The two cross products take out of the A-to-B vector its part along the direction of
        // travel. Across therefore stands at right angles to Direction and points towards edge B,
        // even where the node's line crosses the road at a slant.
        Vector normal = CrossProduct(d, e);
        NormaliseVector(&normal);
        n->Across = CrossProduct(normal, d);
        NormaliseVector(&n->Across);
        // World y grows downwards, so subtracting the height raises the point.
        Vector aboveA = {n->EdgeA.x, n->EdgeA.y - SIDE_PLANE_HEIGHT, n->EdgeA.z};
        Vector aboveB = {n->EdgeB.x, n->EdgeB.y - SIDE_PLANE_HEIGHT, n->EdgeB.z};
        BuildPlaneFromPoints(&n->EdgeA, &x->EdgeA, &aboveA, &n->SideA);
        // The last two points are swapped compared with side A, so that on a straight road the
        // normals of the two planes point in opposite directions.
        BuildPlaneFromPoints(&n->EdgeB, &aboveB, &x->EdgeB, &n->SideB);
    }
    // Finite edge points far apart can still overflow in these.
    const float check[] = {n->Width,     n->RacingPoint.x, n->RacingPoint.y, n->RacingPoint.z,
                           n->Length,    n->Bounds[0],     n->Bounds[1],     n->Bounds[2],
                           n->Bounds[3], n->SideA.d,       n->SideB.d};
    for (float v : check)
    {
        if (!std::isfinite(v))
        {
            return false;
        }
    }
    return true;
}

const Vector* CarPosition(const Player* player)
{
    return player->CarBody ? &player->CarBody->Body.Position : nullptr;
}

// The nearest node with a zone along one kind of link, depth first and first link first;
// every node is entered once, so a cycle without zones ends.
const AiNode* NearestAssigned(AiNode* from, bool forwards, std::vector<uint8_t>* seen)
{
    // The caller lends one buffer for all searches, so marks of the previous search must be
    // cleared first.
    std::fill(seen->begin(), seen->end(), 0);
    std::vector<AiNode*> stack;
    stack.push_back(from);
    (*seen)[from - AiNodeTable.Nodes] = 1;
    while (!stack.empty())
    {
        AiNode* n = stack.back();
        stack.pop_back();
        // The start node is never its own answer, whatever its zone.
        if (n != from && n->Zone != AI_NODE_UNASSIGNED)
        {
            return n;
        }
        AiNode* const* links = forwards ? n->Next : n->Previous;
        // The stack hands back the last node pushed, so the second link goes in first and the
        // first link is followed first.
        for (int k = 1; k >= 0; --k)
        {
            AiNode* m = links[k];
            if (m && !(*seen)[m - AiNodeTable.Nodes])
            {
                (*seen)[m - AiNodeTable.Nodes] = 1;
                stack.push_back(m);
            }
        }
    }
    return nullptr;
}

// Blend 0 gives the racing line and 1 the overtaking line. With fractions 0.4 and 0.8 and a blend
// of 0.5, the point lies 0.6 of the way from edge A to edge B.
Vector LinePoint(const AiNode* n, float blend)
{
    float f = n->RacingLine + blend * (n->AlternativeLine - n->RacingLine);
    return AddVectors(n->EdgeA, ScaleVector(SubtractVectors(n->EdgeB, n->EdgeA), f));
}

// Searches the node chains of all zones sharing an id, in sorted zone order. Before
// AssignAiNodesToZones has run the chains are empty and nothing is found. An id outside the header
// table also gives null, so callers may pass one unchecked.
AiNode* SearchZoneId(const Vector* p, int32_t id)
{
    if (id < 0 || id >= AiZoneTable.HeaderCount)
    {
        return nullptr;
    }
    const AiZoneHeader& h = AiZoneTable.Headers[id];
    for (int32_t z = 0; z < h.Count; ++z)
    {
        AiNode* n = h.First[z].FirstNode;
        for (int32_t i = 0; n && i < h.First[z].NodeCount; ++i, n = n->ZoneNext)
        {
            if (IsPointInNodeQuad(p, n))
            {
                return n;
            }
        }
    }
    return nullptr;
}
} // namespace

// Replaces the current nodes in one step at the end: the table is emptied first and filled only
// once the whole file has been accepted. Each refusal after the allocation goes through the one
// exit that frees the array.
int LoadAiNodesFromMemory(const void* data, size_t size, const char* path)
{
    FreeAiNodes();
    ByteReader r(data, size);
    uint16_t rawCount, rawExtra;
    if (!r.U16(&rawCount) || !r.U16(&rawExtra))
    {
        ReportDamaged(path, "the header is cut short");
        return 0;
    }
    // The counts are signed in the file, so 0x8000 and above turn negative and are refused below.
    // The largest count, 32767, needs about 2.5 million bytes of records, so the size product
    // cannot overflow.
    int32_t count = static_cast<int16_t>(rawCount);
    int32_t extra = static_cast<int16_t>(rawExtra);
    if (count < 0 || extra < 0 ||
        static_cast<size_t>(count) * AI_NODE_RECORD_SIZE + AI_NODE_TRAILER_SIZE > r.Remaining())
    {
        ReportDamaged(path, "the node counts do not fit the file");
        return 0;
    }
    if (count == 0)
    {
        return 1;
    }
    // A node is split at most once, so more copies than nodes could never be used.
    if (extra > count)
    {
        ReportDamaged(path, "more extra nodes than nodes");
        return 0;
    }
    int32_t total = count + extra;
    // The trailing parentheses zero the array, so zone chain pointers start out null even if no
    // zones are ever loaded.
    AiNode* nodes = new (std::nothrow) AiNode[total]();
    if (!nodes)
    {
        ShowDebugMessage(nullptr, "Can't alloc memory for AI nodes!");
        return 0;
    }
    std::vector<NodeLinks> links(count);
    const char* why = nullptr;
    for (int32_t i = 0; i < count && !why; ++i)
    {
        why = ReadNode(&r, count, &nodes[i], &links[i]);
    }
    uint32_t trailer[2];
    if (!why && (!r.U32(&trailer[0]) || !r.U32(&trailer[1])))
    {
        why = "the trailing words are cut short";
    }
    int32_t used = 0;
    if (!why)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            Link(nodes, links[i], &nodes[i]);
        }
        why = SplitJunctions(nodes, count, extra, &used);
    }
    // The copies made by the split need their own geometry because their first next node differs
    // from the junction's. Unused extra slots are left out.
    for (int32_t i = 0; i < count + used && !why; ++i)
    {
        nodes[i].Zone = AI_NODE_UNASSIGNED;
        if (!BuildGeometry(&nodes[i]))
        {
            why = "a node lies beyond the range of numbers";
        }
    }
    if (why)
    {
        delete[] nodes;
        ReportDamaged(path, why);
        return 0;
    }
    AiNodeTable = {nodes, count, extra, count + used};
    return 1;
}

int LoadAiNodes(const char* path)
{
    FreeAiNodes();
    std::vector<uint8_t> bytes;
    WholeFileResult read = ReadWholeDataFile(path, NODE_FILE_MAX_BYTES, &bytes);
    if (read != WHOLE_FILE_READ)
    {
        if (read == WHOLE_FILE_BAD)
        {
            ReportDamaged(path, "it cannot be read whole");
        }
        // A missing file counts as success with no nodes, so this gives 1 for it and 0 for any
        // other failed read.
        return read == WHOLE_FILE_MISSING;
    }
    return LoadAiNodesFromMemory(bytes.data(), bytes.size(), path);
}

// Safe to call with nothing loaded, as both loaders do at their start: deleting a null array does
// nothing.
void FreeAiNodes()
{
    // The zones' chains point into the nodes.
    for (int32_t z = 0; z < AiZoneTable.Count; ++z)
    {
        AiZoneTable.Zones[z].NodeCount = 0;
        AiZoneTable.Zones[z].FirstNode = nullptr;
    }
    delete[] AiNodeTable.Nodes;
    AiNodeTable = {nullptr, 0, 0, 0};
}

// Works in three passes: nodes whose racing point lies in exactly one zone, then the doubtful ones
// by their neighbours, then the chains. Running it again rebuilds everything from the start. A
// node in no zone stays unassigned and joins no chain.
void AssignAiNodesToZones()
{
    int32_t count = AiNodeTable.Count;
    int32_t zones = AiZoneTable.Count;
    if (count == 0 || zones == 0)
    {
        return;
    }
    AiNode* nodes = AiNodeTable.Nodes;
    // The zones holding a node's racing point, smallest index first.
    auto holding = [&](const AiNode& n, std::vector<int32_t>* out)
    {
        out->clear();
        for (int32_t z = 0; z < zones; ++z)
        {
            if (IsPointInZone(&n.RacingPoint, &AiZoneTable.Zones[z]))
            {
                out->push_back(z);
            }
        }
    };
    std::vector<int32_t> in;
    for (int32_t i = 0; i < count; ++i)
    {
        holding(nodes[i], &in);
        nodes[i].Zone = in.size() == 1 ? in[0] : AI_NODE_UNASSIGNED;
    }
    std::vector<uint8_t> seen(count);
    for (int32_t i = 0; i < count; ++i)
    {
        AiNode& n = nodes[i];
        if (n.Zone != AI_NODE_UNASSIGNED)
        {
            continue;
        }
        holding(n, &in);
        if (in.empty())
        {
            continue;
        }
        // The node lies in several overlapping zones. The nearest zoned nodes ahead and behind
        // show which stretch of road it belongs to; nodes settled earlier in this loop count as
        // zoned too.
        const AiNode* f = NearestAssigned(&n, true, &seen);
        const AiNode* r = NearestAssigned(&n, false, &seen);
        if (f && r)
        {
            int32_t lo = std::min(f->Zone, r->Zone), hi = std::max(f->Zone, r->Zone);
            // With neighbours in zones 3 and 5 and the point in zones 2, 4 and 7, zone 4 is taken.
            // The loop does not stop at a match, so the highest index in range wins. If none fits
            // or a neighbour is missing, the smallest index is used below.
            for (int32_t z : in)
            {
                if (z >= lo && z <= hi)
                {
                    n.Zone = z;
                }
            }
        }
        if (n.Zone == AI_NODE_UNASSIGNED)
        {
            n.Zone = in[0];
        }
    }
    // Remembers the tail of each chain, so nodes are appended in table order without walking the
    // chain.
    std::vector<AiNode*> last(zones, nullptr);
    for (int32_t z = 0; z < zones; ++z)
    {
        AiZoneTable.Zones[z].NodeCount = 0;
        AiZoneTable.Zones[z].FirstNode = nullptr;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        AiNode* n = &nodes[i];
        n->ZonePrevious = n->ZoneNext = nullptr;
        if (n->Zone == AI_NODE_UNASSIGNED)
        {
            continue;
        }
        AiZone& zone = AiZoneTable.Zones[n->Zone];
        n->ZonePrevious = last[n->Zone];
        if (last[n->Zone])
        {
            last[n->Zone]->ZoneNext = n;
        }
        else
        {
            zone.FirstNode = n;
        }
        last[n->Zone] = n;
        ++zone.NodeCount;
    }
}

// Even-odd test: a ray from the point towards larger x flips the result at each edge it crosses.
// For a quad from 0 to 10 in x and z, the point (4, 5) lies left of the edge at x = 10 only, so
// one flip leaves it inside. The bounds test first skips most quads cheaply.
int IsPointInNodeQuad(const Vector* point, const AiNode* node)
{
    const AiNode* x = node->Next[0];
    float px = point->x, pz = point->z;
    if (!x || px < node->Bounds[0] || px > node->Bounds[2] || pz < node->Bounds[1] ||
        pz > node->Bounds[3])
    {
        return 0;
    }
    const Vector* polygon[4] = {&x->EdgeA, &x->EdgeB, &node->EdgeB, &node->EdgeA};
    int inside = 0;
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        // Each edge is taken from its lower end, so the quads either side of it compute the
        // same crossing and a point on it belongs to exactly one of them.
        bool up = polygon[i]->z <= polygon[j]->z;
        const Vector& a = up ? *polygon[i] : *polygon[j];
        const Vector& b = up ? *polygon[j] : *polygon[i];
        // With a as the lower end, this means a.z <= pz < b.z. An edge of constant z never passes,
        // which also keeps the division from having a zero divisor.
        if ((a.z > pz) != (b.z > pz) && px < (b.x - a.x) * (pz - a.z) / (b.z - a.z) + a.x)
        {
            inside = !inside;
        }
    }
    return inside;
}

// Walks forwards along the route, then backwards from the same start, and returns the first node
// whose quad holds the car. It does not store the result in the player.
AiNode* FindCurrentNode(Player* player, float distance)
{
    const Vector* p = CarPosition(player);
    AiNode* start = player->Ai.CurrentNode;
    if (!start)
    {
        start = player->Ai.LastNode;
        distance *= 3.0f;
    }
    if (!start || !p)
    {
        return nullptr;
    }
    // Each walk is bounded by the node count as well, so no cycle of short links holds it.
    AiNode* n = start;
    float left = distance;
    for (int32_t steps = 0; n && left > 0.0f && steps <= AiNodeTable.Count; ++steps)
    {
        if (IsPointInNodeQuad(p, n))
        {
            return n;
        }
        // With distance 500 and nodes 200 long, the walk tests the nodes at 500, 300 and 100 left
        // and stops at -100, so three are tried.
        left -= n->Length;
        int i = ChooseBranch(player, n);
        // Falls back to the other link when the chosen one is empty, so the walk ends only where
        // the road does.
        n = n->Next[i] ? n->Next[i] : n->Next[1 - i];
    }
    int b = player->Ai.Branch == 1 ? 1 : 0;
    n = start;
    left = distance;
    for (int32_t steps = 0; n && left > 0.0f && steps <= AiNodeTable.Count; ++steps)
    {
        if (IsPointInNodeQuad(p, n))
        {
            return n;
        }
        n = n->Previous[b] ? n->Previous[b] : n->Previous[1 - b];
        if (n)
        {
            // Length runs from a node to its next one, so going backwards it is the length of the
            // node just reached that counts.
            left -= n->Length;
        }
    }
    return nullptr;
}

AiNode* FindNodeInLapZone(Player* player)
{
    const Vector* p = CarPosition(player);
    return p ? SearchZoneId(p, player->Ai.LapZoneId) : nullptr;
}

AiNode* FindNodeInCurrentZone(Player* player)
{
    const Vector* p = CarPosition(player);
    return p ? SearchZoneId(p, player->Ai.CurrentZoneId) : nullptr;
}

// A node is chained in one zone only, by its racing point, while its quad can reach over the
// zone's border. Trying the neighbouring ids finds a car on such a quad.
AiNode* FindNodeNearLapZone(Player* player)
{
    const Vector* p = CarPosition(player);
    int32_t lap = player->Ai.LapZoneId;
    int32_t ids = AiZoneTable.HeaderCount;
    if (!p || lap < 0 || ids == 0)
    {
        return nullptr;
    }
    // The ids form a ring: with 10 ids and lap zone 0 the tries are 0, 1 and 9. Adding ids before
    // subtracting 1 keeps the remainder from going negative.
    const int32_t tries[3] = {lap, (lap + 1) % ids, (lap + ids - 1) % ids};
    for (int32_t id : tries)
    {
        if (AiNode* n = SearchZoneId(p, id))
        {
            return n;
        }
    }
    return nullptr;
}

AiNode* GetLookAheadPoint(Player* player, float distance, Vector* out)
{
    const Vector* p = CarPosition(player);
    AiNode* s = player->Ai.CurrentNode;
    // The walk measures from the start of the node, so the part already driven is added. From the
    // last node no such progress is used.
    float left = distance + player->Ai.AlongNode;
    if (!s)
    {
        s = player->Ai.LastNode;
        left = distance;
    }
    if (!s)
    {
        *out = p ? *p : Vector{0.0f, 0.0f, 0.0f};
        return nullptr;
    }
    float blend = player->Ai.LineBlend;
    int i = 0;
    for (int32_t steps = 0; steps <= AiNodeTable.Count; ++steps)
    {
        i = ChooseBranch(player, s);
        // Left turns negative on the node that contains the target and then tells how far the
        // target lies before that node's end.
        left -= s->Length;
        if (left < 0.0f || !s->Next[i])
        {
            break;
        }
        s = s->Next[i];
    }
    const AiNode* t = s->Next[i];
    Vector at = LinePoint(s, blend);
    // The route ended or the step limit was hit before the distance was used up; the answer is
    // then the line point at the last node reached.
    if (!t || left >= 0.0f)
    {
        *out = at;
        return s;
    }
    // For 300 ahead from 50 along a node, with nodes 200 long: 350 falls to 150, then to -50 on
    // the second node, and (200 - 50) / 200 puts the point at 0.75 of it.
    float f = s->Length > 0.0f ? (s->Length + left) * s->InverseLength : 0.0f;
    *out = AddVectors(at, ScaleVector(SubtractVectors(LinePoint(t, blend), at), f));
    return s;
}
