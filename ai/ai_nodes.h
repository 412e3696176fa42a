// Racing-line nodes (.fan): lines across the road between two edge points, each with a racing
// line and an overtaking line across it. A node and its first next node bound a quad; the
// quads tile the road, and the graph of links is the route a computer driver follows.
#pragma once
#include "maths/plane.h"
#include "maths/vector.h"

#include <cstddef>
#include <cstdint>

struct Player;

constexpr size_t AI_NODE_RECORD_SIZE = 76;
constexpr size_t AI_NODE_HEADER_SIZE = 4;
constexpr size_t AI_NODE_TRAILER_SIZE = 8;
// Two edge points closer than this do not span a line across the road.
constexpr float AI_NODE_MIN_WIDTH = 1.0f;
constexpr int32_t AI_NODE_UNASSIGNED = 0x7FFFFFFF;

struct AiNode
{
    uint8_t Type;
    float RacingLine;      // fraction from edge A to edge B
    float AlternativeLine; // the overtaking line, likewise
    AiNode* Previous[2];
    AiNode* Next[2];
    Vector EdgeA;
    Vector EdgeB;
    int32_t Zone; // index into the sorted zone array; AI_NODE_UNASSIGNED
    Vector RacingPoint;
    float Width;
    AiNode* ZonePrevious; // the nodes of the same zone, in table order
    AiNode* ZoneNext;
    Vector Direction; // horizontal, towards the next racing point
    Vector Across;
    float Length; // to the first next racing point; 0 without one
    float InverseLength;
    uint8_t Flags;
    float Bounds[4]; // x min, z min, x max, z max of this quad
    Plane SideA;
    Plane SideB;
};

struct AiNodeTableRecord
{
    AiNode* Nodes;
    int32_t FileCount;  // nodes of the file
    int32_t ExtraCount; // slots for the copies a junction split makes
    int32_t Count;      // nodes in the graph: the file's and the copies made
};

extern AiNodeTableRecord AiNodeTable;

// Reads the level's racing line; a missing file means none. A damaged file is reported and
// gives none, and the computer cars then have no line. 1 when the nodes (possibly none) were
// read.
int LoadAiNodes(const char* path);
int LoadAiNodesFromMemory(const void* data, size_t size, const char* path);
void FreeAiNodes();
// Gives every node its zone and chains the nodes of each zone; after both files are loaded.
void AssignAiNodesToZones();

// 1 when the point lies, in x and z, in the quad of the node and its first next node.
int IsPointInNodeQuad(const Vector* point, const AiNode* node);
// The node whose quad holds the car, searched along the route from its current node (or
// from its last node over three times the distance).
AiNode* FindCurrentNode(Player* player, float distance);
// The first node of the zones of the car's lap zone id whose quad holds it.
AiNode* FindNodeInLapZone(Player* player);
// The same over the lap zone id, the next id and the previous one.
AiNode* FindNodeNearLapZone(Player* player);
// The same search over the zone id the car is in.
AiNode* FindNodeInCurrentZone(Player* player);
// The point a distance ahead along the route on the car's blended line; its node, or none
// (the point is then the car's position).
AiNode* GetLookAheadPoint(Player* player, float distance, Vector* out);
