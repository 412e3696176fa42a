// The race-position nodes (.pan) that measure each car's way round the track: every node knows
// its distance to the finish line, and each frame a car is matched to its nearest node.
#pragma once
#include "maths/vector.h"

#include <cstddef>
#include <cstdint>

struct Player;

constexpr size_t POSITION_NODE_FILE_HEADER = 12;
constexpr size_t POSITION_NODE_RECORD_SIZE = 48;
constexpr int POSITION_NODE_LINKS = 4;

struct PositionNode
{
    Vector Position;
    float Distance; // to the finish line along the track
    PositionNode* Previous[POSITION_NODE_LINKS];
    // In the racing direction, towards smaller distances; none past the last link.
    PositionNode* Next[POSITION_NODE_LINKS];
};

struct PositionNodeTableRecord
{
    PositionNode* Nodes;
    int32_t Count;
    int32_t StartNode;
    float TrackLength; // game units; metres shown are units / 200
};
extern PositionNodeTableRecord PositionNodeTable;

// Reads the level's nodes; a missing or empty file leaves none. A damaged file is reported and
// gives none. 1 when the nodes (possibly none) were read.
int LoadPositionNodes(const char* path);
int LoadPositionNodesFromMemory(const void* data, size_t size, const char* path);
void FreePositionNodes();

// The start of a race: at the start node, distance and fraction 0, not yet over the line.
void ResetRaceProgress(Player* player);
// The node nearest the car's position over the whole table, for a car put back on the track;
// -1 with no nodes.
int32_t FindNearestPositionNode(const Vector* position);
// Matches the car to its node and updates its distance, lap fraction, wrong-way flag and arrow:
// 1 when the car has just completed a lap by crossing the line forwards. crossingMs, when
// given, is how many ms before the end of this frame the line was crossed (0 otherwise).
int UpdateRaceProgress(Player* player, int32_t* crossingMs);
