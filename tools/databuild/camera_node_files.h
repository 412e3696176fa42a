// The camera nodes (.cam) of the built-in race levels, derived from the centreline: a rail over
// the road at the start of every section, running on while the road stays near straight, with
// the section's number as its id so the camera-node triggers (which carry the section's number)
// put the rail camera on it; and viewpoints for the node camera above the strong bends and
// before the jumps. The reversed copy comes from the same description driven the other way.
#pragma once
#include "maths/vector.h"

#include <cstdint>
#include <vector>

struct CameraNodeFileRecord
{
    int32_t type; // 0 rail end, 1 viewpoint
    Vector position;
    int32_t zoom; // thousandths
    int32_t link; // index of the rail's other end, -1 none
    int32_t directionRule;
    int32_t id;
};

// Height of the rails and viewpoints above the road, and under a tunnel's roof.
constexpr float CAMERA_RAIL_HEIGHT = 300.0f;
constexpr float CAMERA_TUNNEL_HEIGHT = 150.0f;
constexpr float CAMERA_VIEWPOINT_HEIGHT = 450.0f;
// A rail ends before its straight line strays this far from the road's centre.
constexpr float CAMERA_RAIL_STRAY = 0.25f; // of the road's width
// ... and keeps at least this far above the road under it.
constexpr float CAMERA_RAIL_CLEARANCE = 150.0f;
constexpr int32_t CAMERA_NODE_ZOOM = 250;

// 0 for a level that is not a race loop.
int DeriveCameraNodes(int level, int reversed, std::vector<CameraNodeFileRecord>* out);
std::vector<uint8_t> EncodeCameraNodeFile(const std::vector<CameraNodeFileRecord>& nodes);
