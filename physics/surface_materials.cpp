/*
 * Holds the fixed surface tables and applies a row's effects to contacts. A surface number is
 * looked up as a row pointer, which may be null, and the adjusters accept that null and leave the
 * contact alone. Material rows name their corrugation and dust rows by index, so the order of all
 * three tables is part of the data.
 */
#include "physics/surface_materials.h"

#include "physics/contacts.h"

#include <cmath>

namespace
{
constexpr float TWO_PI = 6.2831855f;
constexpr uint32_t GREY112 = 0x707070, GREY144 = 0x909090, GREY64 = 0x404040;
constexpr uint32_t GREY48 = 0x303030, GREY32 = 0x202020, GREY80 = 0x505050;
constexpr uint32_t ICE = 0x88BBDD;
constexpr Vector STILL = {0.0f, 0.0f, 0.0f};

// Peaks at 1 where p is 0 and reaches -1 half a wavelength on. The zero case avoids a division by
// zero and leaves the other axis's wave unchanged in the product.
float Wave(float p, float wavelength)
{
    return wavelength == 0.0f ? 1.0f : std::cos(p * TWO_PI / wavelength);
}
} // namespace

// The position of a row is its surface number, so a row moved or inserted changes what existing
// numbers mean. Flags are sums: 0x2A is skids, corrugated and dusty, and 0x18 is corrugated and
// moving.
const SurfaceMaterial SurfaceMaterialTable[SURFACE_MATERIAL_COUNT] = {
    {0x3, 1.0f, 1.0f, 1.0f, GREY112, 0, 0, STILL},
    {0x3, 0.9f, 0.9f, 0.5f, GREY112, 0, 0, STILL},
    {0x3, 0.9f, 0.9f, 0.5f, GREY144, 0, 0, STILL},
    {0x2, 0.8f, 0.8f, 0.3f, GREY64, 0, 0, STILL},
    {0x22, 0.5f, 0.6f, 0.0f, 0x402040, 0, 2, STILL},
    {0x2, 0.7f, 0.9f, 0.2f, GREY64, 0, 0, STILL},
    {0x2, 1.0f, 0.7f, 0.0f, GREY32, 0, 0, STILL},
    {0x2, 1.0f, 0.7f, 0.0f, GREY32, 0, 0, STILL},
    {0x4, 1.0f, 1.0f, 0.0f, 0x000000, 0, 0, STILL},
    {0x3, 0.7f, 0.8f, 0.3f, GREY48, 0, 0, STILL},
    {0x3, 0.4f, 0.4f, 0.2f, GREY48, 0, 0, STILL},
    {0x3, 0.8f, 0.8f, 0.4f, GREY80, 0, 0, STILL},
    {0x2A, 0.7f, 0.5f, 0.0f, 0x8060FF, 3, 3, STILL},
    {0xB, 0.8f, 0.8f, 0.4f, GREY80, 3, 0, STILL},
    {0x2B, 0.7f, 0.7f, 0.2f, GREY48, 1, 1, STILL},
    {0x2B, 0.9f, 0.8f, 0.2f, GREY48, 2, 1, STILL},
    {0x18, 1.0f, 1.0f, 0.0f, 0x000000, 3, 0, {-287.38f, 128.745f, 388.38f}},
    {0x18, 1.0f, 1.0f, 0.0f, 0x000000, 3, 0, {287.38f, 128.745f, -388.38f}},
    {0x2A, 1.0f, 1.0f, 0.0f, ICE, 5, 4, STILL},
    {0x2A, 1.0f, 1.0f, 0.0f, ICE, 6, 4, STILL},
    {0x2A, 1.0f, 1.0f, 0.0f, ICE, 7, 4, STILL},
    {0x3, 0.45f, 0.45f, 0.2f, GREY48, 0, 0, STILL},
    {0x3, 0.5f, 0.5f, 0.2f, GREY48, 0, 0, STILL},
    {0x2, 0.8f, 0.8f, 0.4f, GREY48, 0, 0, STILL},
    {0x18, 1.0f, 1.0f, 0.0f, 0x000000, 3, 0, {0.0f, 0.0f, 357.78174f}},
    {0x18, 1.0f, 1.0f, 0.0f, 0x000000, 3, 0, {-357.78174f, 0.0f, 0.0f}},
    {0x3, 0.9f, 0.9f, 0.5f, GREY144, 0, 5, STILL},
};

// Row 0 has no amplitude, so it adds no depth.
const Corrugation CorrugationTable[CORRUGATION_COUNT] = {
    {0.0f, 0.0f, 0.0f},   {3.0f, 70.0f, 70.0f}, {1.0f, 40.0f, 40.0f}, {1.0f, 40.0f, 40.0f},
    {1.0f, 80.0f, 80.0f}, {1.0f, 80.0f, 80.0f}, {1.0f, 80.0f, 80.0f}, {1.0f, 80.0f, 80.0f},
};

const DustRow DustTable[DUST_COUNT] = {
    {{SPARK_NONE, 0.0f, 0.0f}, {SPARK_NONE, 0.0f, 0.0f}},
    {{SPARK_GRAVEL, 0.6f, 0.6f}, {SPARK_SMOKE7, 0.3f, 0.6f}},
    {{SPARK_SAND, 0.2f, 0.6f}, {SPARK_SMOKE8, 0.1f, 0.6f}},
    {{SPARK_GRASS, 0.8f, 0.6f}, {SPARK_SMOKE5, 0.4f, 0.6f}},
    {{SPARK_DIRT, 0.4f, 0.8f}, {SPARK_SMOKE6, 0.2f, 0.8f}},
    {{SPARK_NONE, 0.0f, 0.0f}, {SPARK_SMOKE4, 0.2f, 0.8f}},
};

const SurfaceMaterial* GetSurfaceMaterial(uint32_t surface)
{
    // The number is unsigned, so a negative one passed in wraps to a huge value and yields null as
    // well.
    return surface < SURFACE_MATERIAL_COUNT ? &SurfaceMaterialTable[surface] : nullptr;
}

int SurfaceMaterialIndex(const SurfaceMaterial* row)
{
    if (!row || row < SurfaceMaterialTable || row >= SurfaceMaterialTable + SURFACE_MATERIAL_COUNT)
    {
        return -1;
    }
    return static_cast<int>(row - SurfaceMaterialTable);
}

void AdjustContactForSurface(BodyContact* contact, const SurfaceMaterial* row)
{
    if (row && (row->Flags & SURFACE_MOVING))
    {
        // A contact at rest on a row moving at 357.78 along z ends with -357.78 there, as if it
        // slid backwards over still ground. The change is made in place, so a second call would
        // subtract the velocity again.
        contact->RelativeVelocity = SubtractVectors(contact->RelativeVelocity, row->Velocity);
    }
}

void AdjustWheelContactForSurface(WheelContact* contact, const SurfaceMaterial* row)
{
    if (!row)
    {
        return;
    }
    if (row->Flags & SURFACE_MOVING)
    {
        contact->RelativeVelocity = SubtractVectors(contact->RelativeVelocity, row->Velocity);
    }
    if (row->Flags & SURFACE_CORRUGATED)
    {
        // Sampled at the contact's world x and z, so the bumps stay fixed to the ground while
        // wheels roll over them. The added depth can be negative in a trough.
        contact->Depth +=
            GetCorrugationDepth(row->Corrugation, contact->WorldPoint.x, contact->WorldPoint.z);
    }
}

float GetCorrugationDepth(int row, float x, float z)
{
    if (row < 0 || row >= CORRUGATION_COUNT)
    {
        return 0.0f;
    }
    const Corrugation& c = CorrugationTable[row];
    // Row 1 has amplitude 3 and wavelengths of 70: x 35 with z 0 gives -3, while 35 on both axes
    // gives 3.
    return c.Amplitude * Wave(x, c.XWavelength) * Wave(z, c.ZWavelength);
}
