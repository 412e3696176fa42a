// The force-field files (.fld) of the built-in levels, derived from their descriptions: fans and
// draughts across the road, updrafts over jumps, pushes down slopes, sprinklers and dust devils,
// boxes that right cars where stunt ramps land, and wind on the open levels. One file serves both
// directions, so every field is placed to make sense whichever way the track is driven.
#pragma once
#include "physics/force_fields.h"
#include "tools/databuild/level_design.h"

#include <cstdint>
#include <vector>

// The bytes of a .fld file holding the records.
std::vector<uint8_t> EncodeForceFieldFile(const std::vector<ForceFieldFileRecord>& records);

// The fields a level's theme and features give it, in a fixed order.
void DeriveLevelFields(const LevelGeometry& geometry, std::vector<ForceFieldFileRecord>* out);

// The bytes of a built-in level's .fld file; empty when the level cannot be built.
std::vector<uint8_t> BuildLevelFieldFile(int level);
