// The race-position nodes (.pan) of the built-in race levels: one node at every stretch of the
// centreline from the start line round the loop, each with its distance still to drive to the
// line, linked in the racing direction. The reversed copy follows the loop the other way.
#pragma once
#include "maths/vector.h"

#include <cstdint>
#include <vector>

// Nodes never lie further apart than this, so a car cannot pass a whole node in a frame.
constexpr float POSITION_NODE_MAX_SPACING = 300.0f;

struct PositionNodeFileRecord
{
    Vector position;
    float distance; // to the finish line
    int32_t previous[4];
    int32_t next[4];
};

struct PositionNodeData
{
    std::vector<PositionNodeFileRecord> nodes; // node 0 at the start line
    int32_t startNode;
    float trackLength;
};

// 0 for a level that is not a race loop.
int DerivePositionNodes(int level, int reversed, PositionNodeData* out);
std::vector<uint8_t> EncodePositionNodeFile(const PositionNodeData& data);
