// The trigger files (.tri) of the built-in levels, derived from the level descriptions: a point
// trigger on the start line, split times round the lap, direction signs before the sharp bends,
// camera nodes along every section, camera zoom in tunnels, the replay swoop over jumps and
// ramps, an object thrower at each shortcut and where a branch parts, a reposition box under the
// level, and the piano on the level that has one. The reversed copy comes from the same
// description driven the other way.
#pragma once
#include "tools/databuild/level_design.h"

#include <cstdint>
#include <vector>

struct TriggerFileBox
{
    int32_t type;
    int32_t parameter;
    Vector centre;
    Vector rows[3]; // unit axes: across, up, along
    Vector halfSize;
};

// The sign icons the builder uses for bends.
constexpr int32_t SIGN_ICON_LEFT = 0;
constexpr int32_t SIGN_ICON_RIGHT = 1;
// Zoom step inside tunnels: the camera comes in to (3 + 1) / 8 of its distance.
constexpr int32_t TUNNEL_ZOOM_STEP = 3;
// The thrower every shortcut fires.
constexpr int32_t SHORTCUT_THROWER_ID = 0;
// The level whose road runs over the piano keyboard's fixed place (PlayLite: its sounds hold the
// piano's note).
constexpr int PIANO_LEVEL = 5;

// The heading of a horizontal direction (radians, 0 along +z), and an angle brought into -pi..pi:
// the bends are measured by them.
float Heading(const Vector& d);
float WrapAngle(float a);

// Every trigger box of a level in the direction driven.
std::vector<TriggerFileBox> DeriveLevelTriggers(int level, int reversed);
std::vector<uint8_t> EncodeTriggerFile(const std::vector<TriggerFileBox>& boxes);
