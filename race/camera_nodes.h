// The level's camera nodes (.cam): rails the rail camera runs along and fixed viewpoints the
// node camera jumps between.
#pragma once
#include "maths/vector.h"

#include <cstdint>
#include <cstdio>

constexpr int CAMERA_NODE_MAX = 1024;
// The bytes of one node record in the file.
constexpr int CAMERA_NODE_RECORD_BYTES = 36;

enum CameraNodeType
{
    CAMERA_NODE_RAIL = 0,      // one end of a rail; its link is the other end
    CAMERA_NODE_VIEWPOINT = 1, // a place the node camera sits on
};

struct CameraNode
{
    int32_t Type;
    int32_t Id;            // matched against camera-node trigger parameters
    int32_t DirectionRule; // rails: 0 random, 1 forward, other backward
    Vector Position;
    float ZoomRate;
    int32_t Link; // index of the linked node, -1 none
    uint64_t VisiMask;
};

extern CameraNode CameraNodes[CAMERA_NODE_MAX];
// The rail camera's direction along its rail.
extern int32_t RailReversed;
// The viewpoint the node camera sits on; none.
extern CameraNode* NodeCameraNode;

// The number of nodes read from the open file, or -1 when it is short or damaged (a count above
// the table, a link outside the file's nodes); the caller closes it.
int LoadCameraNodes(FILE* file);
// The nearest node of the type (-1 any) not hidden from the point by the visibility boxes; none.
// The hidden boxes of the view being drawn are kept.
CameraNode* FindNearestCameraNode(const Vector* point, int32_t type);
