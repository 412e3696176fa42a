/*
 * Checks surface materials from the table row to its effect on a contact, each test running
 * literal cases through the real lookup functions. A row number becomes a material pointer through
 * GetSurfaceMaterial, and that pointer is what the body and wheel adjusters take. The corrugation
 * number held in a material selects the wave that GetCorrugationDepth evaluates, so the last test
 * covers the depth that the wheel cases see added.
 */
#include "physics/contacts.h"
#include "physics/surface_materials.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SurfaceMaterials, RowsGiveTheirCoefficients)
{
    struct Case
    {
        int row;
        uint32_t flags;
        float friction, grip, hardness;
        uint32_t skid;
        int corrugation, dust;
    };
    // Corrugation and dust are indices into their own tables, not amounts: row 20 names
    // corrugation 7 and dust 4.
    const Case cases[] = {
        {0, SURFACE_SPARKS | SURFACE_SKIDS, 1.0f, 1.0f, 1.0f, 0x707070, 0, 0},
        {4, SURFACE_SKIDS | SURFACE_DUSTY, 0.5f, 0.6f, 0.0f, 0x402040, 0, 2},
        {8, SURFACE_FLAG4, 1.0f, 1.0f, 0.0f, 0x000000, 0, 0},
        {10, SURFACE_SPARKS | SURFACE_SKIDS, 0.4f, 0.4f, 0.2f, 0x303030, 0, 0},
        {12, SURFACE_SKIDS | SURFACE_CORRUGATED | SURFACE_DUSTY, 0.7f, 0.5f, 0.0f, 0x8060FF, 3, 3},
        {13, SURFACE_SPARKS | SURFACE_SKIDS | SURFACE_CORRUGATED, 0.8f, 0.8f, 0.4f, 0x505050, 3, 0},
        {16, SURFACE_CORRUGATED | SURFACE_MOVING, 1.0f, 1.0f, 0.0f, 0, 3, 0},
        {20, SURFACE_SKIDS | SURFACE_CORRUGATED | SURFACE_DUSTY, 1.0f, 1.0f, 0.0f, 0x88BBDD, 7, 4},
        {26, SURFACE_SPARKS | SURFACE_SKIDS, 0.9f, 0.9f, 0.5f, 0x909090, 0, 5},
    };
    for (const Case& c : cases)
    {
        const SurfaceMaterial* m = GetSurfaceMaterial(c.row);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Flags, c.flags) << c.row;
        EXPECT_FLOAT_EQ(m->Friction, c.friction) << c.row;
        EXPECT_FLOAT_EQ(m->Grip, c.grip) << c.row;
        EXPECT_FLOAT_EQ(m->Hardness, c.hardness) << c.row;
        EXPECT_EQ(m->SkidColour, c.skid) << c.row;
        EXPECT_EQ(m->Corrugation, c.corrugation) << c.row;
        EXPECT_EQ(m->Dust, c.dust) << c.row;
        EXPECT_EQ(SurfaceMaterialIndex(m), c.row);
    }
    // The count is one past the last row, so it must give null rather than an address beyond the
    // table.
    EXPECT_EQ(GetSurfaceMaterial(SURFACE_MATERIAL_COUNT), nullptr);
    EXPECT_EQ(SurfaceMaterialIndex(nullptr), -1);
    // Every corrugated row names a corrugation from 1 up, and every dust row is in its table.
    for (const SurfaceMaterial& m : SurfaceMaterialTable)
    {
        if (m.Flags & SURFACE_CORRUGATED)
        {
            EXPECT_GE(m.Corrugation, 1);
            EXPECT_LT(m.Corrugation, CORRUGATION_COUNT);
        }
        // Checked whatever the flags say, since a row can name dust without SURFACE_DUSTY, as row
        // 26 does with dust 5.
        EXPECT_GE(m.Dust, 0);
        EXPECT_LT(m.Dust, DUST_COUNT);
    }
    EXPECT_EQ(DustTable[1].First.Type, SPARK_GRAVEL);
    EXPECT_EQ(DustTable[5].First.Type, SPARK_NONE);
    EXPECT_EQ(DustTable[5].Second.Type, SPARK_SMOKE4);
}

TEST(SurfaceMaterials, MovingAndCorrugatedRowsAdjustContacts)
{
    struct Case
    {
        int row; // -1: no row
        Vector velocity;
        float depthChange;
    };
    // Wheel contacts at (35, 0): a corrugation of 40 gives cos(35 / 40 x 2 pi).
    const float bump40 = 1.0f * std::cos(35.0f * 6.2831855f / 40.0f);
    const Case cases[] = {
        {-1, {0, 0, 0}, 0.0f},
        {0, {0, 0, 0}, 0.0f},
        {13, {0, 0, 0}, bump40}, // corrugated only: depth changes, velocity does not
        {16, {287.38f, -128.745f, -388.38f}, bump40}, // moving and corrugated
        {24, {0, 0, -357.78174f}, bump40},
        {25, {357.78174f, 0, 0}, bump40},
        {4, {0, 0, 0}, 0.0f},
    };
    for (const Case& c : cases)
    {
        const SurfaceMaterial* row = c.row < 0 ? nullptr : GetSurfaceMaterial(c.row);
        // Starting from zero, the relative velocity afterwards is exactly what the surface
        // contributed.
        BodyContact body = {};
        AdjustContactForSurface(&body, row);
        EXPECT_FLOAT_EQ(body.RelativeVelocity.x, c.velocity.x) << c.row;
        EXPECT_FLOAT_EQ(body.RelativeVelocity.y, c.velocity.y) << c.row;
        EXPECT_FLOAT_EQ(body.RelativeVelocity.z, c.velocity.z) << c.row;
        WheelContact wheel = {};
        wheel.WorldPoint = {35, 0, 0};
        // A non-zero start shows that the bump is added to the depth and does not replace it.
        wheel.Depth = 5.0f;
        AdjustWheelContactForSurface(&wheel, row);
        EXPECT_FLOAT_EQ(wheel.Depth, 5.0f + c.depthChange) << c.row;
        EXPECT_FLOAT_EQ(wheel.RelativeVelocity.z, c.velocity.z) << c.row;
    }
}

TEST(SurfaceMaterials, CorrugationDepth)
{
    struct Case
    {
        int row;
        float x, z, depth;
    };
    // The waves along x and z multiply: in row 1, 35 is half a wave, so one axis there gives 3 x
    // -1 = -3 and both give 3 x -1 x -1 = 3. Indices just outside either end of the table count as
    // flat.
    const Case cases[] = {
        {1, 0, 0, 3.0f},   {1, 35, 0, -3.0f}, {1, 35, 35, 3.0f}, {2, 20, 0, -1.0f},
        {4, 40, 40, 1.0f}, {0, 10, 10, 0.0f}, // row 0 has wavelengths of 0: no division
        {-1, 0, 0, 0.0f},  {CORRUGATION_COUNT, 0, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        float d = GetCorrugationDepth(c.row, c.x, c.z);
        // Dividing by a zero wavelength would lead to the cosine of infinity, which is NaN.
        EXPECT_TRUE(std::isfinite(d)) << c.row;
        EXPECT_NEAR(d, c.depth, 1e-4f) << c.row << " at " << c.x << ", " << c.z;
    }
}
