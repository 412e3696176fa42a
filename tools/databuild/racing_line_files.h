// The track zones (.taz) and racing-line nodes (.fan) of the built-in race levels, derived from
// the centreline and the surfaces of the level description. Zones follow the lap from the start
// line, each box holding the whole road, kerbs and verges between two cross-sections. Nodes
// stand across the road at every cross-section; where an island splits the road, or a branch
// parts it into two roads, each lane has its own nodes and the graph branches. The racing line is
// the shortest path inside the road (so it takes the inside of the bends), the overtaking line lies
// beside it. The reversed copy comes from the same description driven the other way.
#pragma once
#include "maths/vector.h"

#include <cstdint>
#include <vector>

struct ZoneFileBox
{
    int32_t id;
    Vector centre;
    Vector rows[3]; // unit axes: across, up, along
    Vector halfSize;
};

struct NodeFileRecord
{
    uint8_t type;
    uint8_t flags;
    float racingLine;      // 0 at edge A (left of the way driven), 1 at edge B
    float alternativeLine; // the overtaking line
    int32_t previous[2];   // -1 none
    int32_t next[2];
    Vector edgeA;
    Vector edgeB;
};

// Node types the builder writes.
constexpr uint8_t NODE_TYPE_ROAD = 0;
constexpr uint8_t NODE_TYPE_JUMP_APPROACH = 18; // slow to 30 mph before a jump
constexpr uint8_t NODE_TYPE_AIRBORNE = 6;       // over a jump: no car is put back here
constexpr uint8_t NODE_TYPE_NARROW = 4;         // slow to 25 mph where the road narrows
constexpr uint8_t NODE_TYPE_SHORTCUT = 10;      // the short lane past an island, preferred
constexpr uint8_t NODE_TYPE_ROUTE_ROLL = 3;     // a branch's road, taken as the car's roll says

struct RacingLineData
{
    std::vector<ZoneFileBox> zones; // ids from 0 at the start line in lap order
    std::vector<NodeFileRecord> nodes;
    int junctions; // nodes with two next links
};

// 0 for a level that is not a race loop.
int DeriveRacingLine(int level, int reversed, RacingLineData* out);
std::vector<uint8_t> EncodeZoneFile(const std::vector<ZoneFileBox>& zones);
std::vector<uint8_t> EncodeNodeFile(const std::vector<NodeFileRecord>& nodes, int junctions);
