// Surface materials: what a collision polygon's surface row does to contacts on it (friction,
// grip, hardness, sparks, skid marks, dust, corrugation and moving surfaces). The tables are
// fixed; levels only pick rows by index.
#pragma once
#include "maths/vector.h"
#include "objects/sparks.h"

#include <cstdint>

struct BodyContact;
struct WheelContact;

enum SurfaceFlags : uint32_t
{
    SURFACE_SPARKS = 0x1,
    SURFACE_SKIDS = 0x2,
    SURFACE_FLAG4 = 0x4, // row 8 only; the row is recognised by its index
    SURFACE_CORRUGATED = 0x8,
    SURFACE_MOVING = 0x10,
    SURFACE_DUSTY = 0x20,
};

struct SurfaceMaterial
{
    uint32_t Flags;
    float Friction;
    float Grip;
    float Hardness;
    uint32_t SkidColour; // 0xRRGGBB
    int32_t Corrugation; // row of CorrugationTable
    int32_t Dust;        // row of DustTable
    Vector Velocity;     // of a moving surface, units per second
};
static_assert(sizeof(SurfaceMaterial) == 40, "SurfaceMaterial keeps its documented layout");

struct Corrugation
{
    float Amplitude;
    float XWavelength;
    float ZWavelength;
};

struct DustKind
{
    int32_t Type; // SparkType; -1 makes nothing
    float Chance;
    float Size;
};

struct DustRow
{
    DustKind First; // bodies and wheels
    DustKind Second; // wheels only
};

constexpr int SURFACE_MATERIAL_COUNT = 27;
constexpr int CORRUGATION_COUNT = 8;
constexpr int DUST_COUNT = 6;
// Contacts on this row clear a body's impact strength.
constexpr int SURFACE_ROW_NO_IMPACT = 8;

extern const SurfaceMaterial SurfaceMaterialTable[SURFACE_MATERIAL_COUNT];
extern const Corrugation CorrugationTable[CORRUGATION_COUNT];
extern const DustRow DustTable[DUST_COUNT];

// The row of a surface number, none past the table.
const SurfaceMaterial* GetSurfaceMaterial(uint32_t surface);
// A row pointer's index, -1 for none.
int SurfaceMaterialIndex(const SurfaceMaterial* row);

// A moving row drags what stands on it: the contact's relative velocity loses the row's.
void AdjustContactForSurface(BodyContact* contact, const SurfaceMaterial* row);
// As for bodies, and a corrugated row bumps the wheel's depth.
void AdjustWheelContactForSurface(WheelContact* contact, const SurfaceMaterial* row);
// amplitude x cos(x 2 pi / x wavelength) x cos(z 2 pi / z wavelength); 0 for a row past the table,
// and a wavelength of 0 leaves its axis flat.
float GetCorrugationDepth(int row, float x, float z);
