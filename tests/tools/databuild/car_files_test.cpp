// The built-in car descriptions and the files derived from them: bodies and wheels inside the
// shadow boxes the car shadows use, hulls and spheres that cover what is drawn, five levels of
// detail that thin out, and the same bytes every time.
#include "cars/car_info.h"
#include "physics/collision_skin.h"
#include "render/bitmap_file.h"
#include "shell/byte_reader.h"
#include "tools/databuild/car_design.h"
#include "tools/databuild/car_models.h"
#include "tools/databuild/model_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace
{
// What a body may reach past its shadow box: lamps and wings a couple of units proud.
constexpr float SHADOW_SLACK = 3.0f;

const CarFile* FindFile(const std::vector<CarFile>& files, const std::string& path)
{
    for (const CarFile& f : files)
    {
        if (f.path == path)
        {
            return &f;
        }
    }
    return nullptr;
}

} // namespace

TEST(CarFiles, BodiesAndWheelsFitTheirShadowBoxesAndStandOnTheRoad)
{
    for (const CarDesign& d : BuiltInCarDesigns())
    {
        SCOPED_TRACE(d.folder);
        MeshModel body = CarBodyMesh(d);
        ASSERT_EQ(body.levels.size(), static_cast<size_t>(CAR_DETAIL_LEVELS));
        for (const MeshVertex& v : body.levels[0].vertices)
        {
            ASSERT_GE(v.position.x, d.left - SHADOW_SLACK);
            ASSERT_LE(v.position.x, d.right + SHADOW_SLACK);
            ASSERT_GE(v.position.z, d.back - SHADOW_SLACK);
            ASSERT_LE(v.position.z, d.front + SHADOW_SLACK);
        }
        CarLayout layout = LayOutCar(d);
        for (int w = 0; w < 4; ++w)
        {
            const Vector& c = layout.wheel[w];
            float r = layout.radius[w];
            EXPECT_GE(c.x - layout.wheelWidth / 2, d.left);
            EXPECT_LE(c.x + layout.wheelWidth / 2, d.right);
            EXPECT_GE(c.z - r, d.back);
            EXPECT_LE(c.z + r, d.front);
            // Every wheel touches the road the car stands on, and the body clears it.
            EXPECT_FLOAT_EQ(c.y + r, layout.ground);
            EXPECT_EQ(c.x < 0.0f, w % 2 == 0);
            EXPECT_EQ(c.z > 0.0f, w < 2);
        }
        EXPECT_LT(layout.sill, layout.ground);
        EXPECT_LT(layout.roof, layout.sill);
        // Each coarser level draws no more than the one before, and every level draws something.
        for (int level = 0; level < CAR_DETAIL_LEVELS; ++level)
        {
            EXPECT_GT(body.levels[level].polys.size(), 0u) << "level " << level;
            if (level > 0)
            {
                EXPECT_LE(body.levels[level].polys.size(), body.levels[level - 1].polys.size());
            }
        }
        EXPECT_LT(body.levels[CAR_DETAIL_LEVELS - 1].polys.size(), body.levels[0].polys.size());
    }
}

// Everything drawn of the body down to where the wheels reach with their springs pressed; the
// body meets the road below that only when a wheel is gone from under it.
TEST(CarFiles, TheHullAndItsSpheresCoverTheBodyAboveThePressedWheelsAroundTheCentreOfMass)
{
    for (const CarDesign& d : BuiltInCarDesigns())
    {
        SCOPED_TRACE(d.folder);
        std::vector<CarFile> files = CarFiles(d);
        const CarFile* hul = FindFile(files, std::string("cars/") + d.folder + "/hull.hul");
        ASSERT_NE(hul, nullptr);
        ByteReader reader(hul->bytes.data(), hul->bytes.size());
        int16_t hullCount = 0, sphereCount = 0;
        ConvexHull* hulls = LoadHulls(&reader, &hullCount);
        CollisionSphere* spheres = LoadSpheres(&reader, &sphereCount);
        ASSERT_GT(hullCount, 0);
        ASSERT_GT(sphereCount, 0);
        const CarLayout layout = LayOutCar(d);
        float pressed = 1.0e9f; // y grows downwards
        for (int i = 0; i < 4; ++i)
        {
            pressed = std::min(pressed, layout.wheel[i].y + layout.radius[i] * 0.5f);
        }
        MeshModel body = CarBodyMesh(d);
        for (const MeshVertex& v : body.levels[0].vertices)
        {
            if (v.position.y > pressed)
            {
                continue;
            }
            for (int f = 0; f < hulls[0].FaceCount; ++f)
            {
                const Plane& p = hulls[0].Faces[f];
                ASSERT_LE(p.a * v.position.x + p.b * v.position.y + p.c * v.position.z + p.d,
                          COLLISION_SKIN);
            }
        }
        // The spheres meet the road only where the hull does.
        for (int i = 0; i < sphereCount; ++i)
        {
            for (int f = 0; f < hulls[0].FaceCount; ++f)
            {
                const Plane& p = hulls[0].Faces[f];
                const Vector& c = spheres[i].Centre;
                ASSERT_LE(p.a * c.x + p.b * c.y + p.c * c.z + p.d + spheres[i].Radius,
                          COLLISION_SKIN);
            }
            ASSERT_LE(spheres[i].Centre.y + spheres[i].Radius, pressed + COLLISION_SKIN);
        }
        // The spheres lie about the centre of mass across the car, so they add no sideways lean.
        float meanX = 0.0f;
        for (int i = 0; i < sphereCount; ++i)
        {
            meanX += spheres[i].Centre.x / sphereCount;
        }
        EXPECT_NEAR(meanX, 0.0f, 0.5f);
        FreeHulls(hulls, hullCount);
        FreeSpheres(spheres);
    }
}

TEST(CarFiles, EveryCarHasItsFilesAndTheSameDescriptionGivesTheSameBytes)
{
    std::set<uint32_t> paints;
    std::set<std::string> looks;
    for (const CarDesign& d : BuiltInCarDesigns())
    {
        SCOPED_TRACE(d.folder);
        std::vector<CarFile> files = CarFiles(d);
        std::vector<CarFile> again = CarFiles(d);
        ASSERT_EQ(files.size(), again.size());
        for (size_t i = 0; i < files.size(); ++i)
        {
            EXPECT_EQ(files[i].bytes, again[i].bytes) << files[i].path;
        }
        const std::string folder = std::string("cars/") + d.folder + "/";
        const char* always[] = {"Parameters.txt", "body.m", "hull.hul", "car.bmp", "car.bmq"};
        for (const char* name : always)
        {
            EXPECT_NE(FindFile(files, folder + name), nullptr) << name;
        }
        EXPECT_EQ(FindFile(files, folder + "spinner.m") != nullptr, d.spinner);
        EXPECT_EQ(FindFile(files, folder + "aerialt.m") != nullptr, d.aerial);
        EXPECT_EQ(FindFile(files, folder + "spring.m") != nullptr, d.suspension);
        // The page and its half-size mip.
        BitmapImage page, mip;
        const CarFile* bmp = FindFile(files, folder + "car.bmp");
        const CarFile* bmq = FindFile(files, folder + "car.bmq");
        ASSERT_TRUE(bmp && bmq);
        ASSERT_EQ(DecodeBitmap(bmp->bytes.data(), bmp->bytes.size(), &page), 1);
        ASSERT_EQ(DecodeBitmap(bmq->bytes.data(), bmq->bytes.size(), &mip), 1);
        EXPECT_EQ(page.width, 256);
        EXPECT_EQ(page.height, 256);
        EXPECT_EQ(mip.width, 128);
        EXPECT_EQ(mip.height, 128);
        paints.insert(d.paint);
        looks.insert(std::to_string(d.shape) + "/" + std::to_string(d.paint) + "/" +
                     std::to_string(d.livery));
    }
    // Colours and shapes tell the cars apart.
    EXPECT_GE(paints.size(), 30u);
    EXPECT_EQ(looks.size(), BuiltInCarDesigns().size());
}

TEST(CarFiles, TheTrolleyPageLiesWhereTheTrolleyIsDrawnFrom)
{
    const CarDesign& cart = BuiltInCarDesigns()[28];
    ASSERT_STREQ(cart.folder, "cart");
    std::vector<CarFile> files = CarFiles(cart);
    EXPECT_NE(FindFile(files, "levels/shop1/trolley.bmp"), nullptr);
    EXPECT_NE(FindFile(files, "levels/shop1/trolley.bmq"), nullptr);
    // Its own parameter file still names a page of its own folder, so the car is not foreign.
    EXPECT_NE(CarParameterText(cart).find("TPAGE \"cars\\cart\\car.bmp\""), std::string::npos);
}
