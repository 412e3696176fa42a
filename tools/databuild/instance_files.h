// The scenery of the built-in levels: each theme's props as instance models (.prm, with a .ncp
// where a car can hit them) and the instance file (.fin) that stands them beside the road, on
// the verge between the kerb and the wall, with their own tints and environment colours. The
// reversed track uses the same props, so its copy in reversed/ holds the same instances.
#pragma once
#include "maths/matrix.h"
#include "maths/vector.h"

#include <cstdint>
#include <string>
#include <vector>

struct InstanceFileRecord
{
    char name[9]; // upper case, at most 8 characters
    int8_t red, green, blue;
    uint32_t envColour;
    uint8_t highPriority;
    uint8_t flags;
    float lodBias;
    Vector position;
    Matrix orientation;
};

// A prop of a theme: its model stem and the half size of the box it stands in (base at y = 0).
struct InstancePropKind
{
    const char* name;
    Vector half;
    int solid; // has a collision file
};

// The props of a theme (THEME_*).
std::vector<InstancePropKind> ThemeInstanceProps(int theme);
// The model and collision file bytes of a prop.
std::vector<uint8_t> BuildInstanceModelFile(const InstancePropKind& prop, int theme);
std::vector<uint8_t> BuildInstanceCollisionFile(const InstancePropKind& prop);
// Every instance of a built-in level.
std::vector<InstanceFileRecord> DeriveLevelInstances(int level);
std::vector<uint8_t> EncodeInstanceFile(const std::vector<InstanceFileRecord>& records);
