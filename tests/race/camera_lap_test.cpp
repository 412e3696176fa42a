// The chase camera over a whole lap of every race level in both directions, behind a car moved
// along the road's centre: after every frame the car can be seen from the camera, so the camera
// has gone through no wall and under no floor.
#include "level/level_list.h"
#include "maths/quaternion.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "race/camera_modes.h"
#include "race/race_clock.h"
#include "render/render_settings.h"
#include "support/builder_data.h"
#include "support/race_levels.h"
#include "camera_state.h"
#include "support/saved_globals.h"
#include "tools/databuild/level_design.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <string>

namespace
{
CollisionFileResult ReadCollisionFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.empty() ? COLLISION_FILE_MISSING : ReadWorldCollision(bytes.data(), bytes.size());
}

constexpr float FRAME = 1.0f / 60.0f;
constexpr float LAP_SPEED = 1800.0f; // units per second
constexpr float CAR_HEIGHT = 40.0f;  // the body's centre above the road
constexpr float SURFACE_SEARCH = 250.0f; // below any roof, above any hump

class CameraLapTest : public ::testing::TestWithParam<int>
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        KeepCameraState(&saved);
        saved.Keep(RenderSettings.NearClip);
        saved.Then([] { FreeWorldCollision(); });
        ResetCameras();
        FrameTime = FRAME;
        RenderSettings.NearClip = NEAR_CLIP_DISTANCE;
    }
};

} // namespace

TEST_P(CameraLapTest, TheChaseCameraNeverLosesSightOfTheCarOverALap)
{
    const int level = GetParam();
    const std::string dir = LevelInfoTable[level].Directory;
    const std::filesystem::path root = BuilderDataRoot();
    ASSERT_FALSE(root.empty()) << "ZORVIC_TEST_DATA must hold the data builder's output";
    ASSERT_EQ(ReadCollisionFile(root / "levels" / dir / (dir + ".ncp")),
              COLLISION_FILE_OK);
    LevelGeometry g;
    ASSERT_TRUE(BuildLevelGeometry(GetLevelDesign(level), &g));
    for (int reversed = 0; reversed < 2; ++reversed)
    {
        GameObject car{};
        car.CameraDistanceFactor = 1.0f;
        auto place = [&](float distance)
        {
            CentrelineSample c = SampleCentreline(g, distance, reversed);
            // On the road's surface as the collision polygons have it (a jump's hump included).
            Vector from = {c.position.x, c.position.y - SURFACE_SEARCH, c.position.z};
            Vector to = {c.position.x, c.position.y + SURFACE_SEARCH, c.position.z};
            float fraction;
            LineHitsWorld(&from, &to, &fraction, nullptr);
            float road = from.y + (to.y - from.y) * fraction;
            car.Body.Position = {c.position.x, road - CAR_HEIGHT, c.position.z};
            Vector ahead = AddVectors(car.Body.Position, c.direction);
            BuildLookMatrix(&car.Body.Position, &ahead, &car.Body.Rotation);
            MatrixToQuaternion(&car.Body.Rotation, &car.Body.Orientation);
        };
        place(0.0f);
        Camera* camera = AddCamera(0, 0, 0, 0, VIEW_TYPE_MAIN);
        ASSERT_NE(camera, nullptr);
        SetCameraFollow(camera, &car, 0);
        int pushedFrames = 0, frames = 0;
        for (float s = 0.0f; s <= g.length; s += LAP_SPEED * FRAME, ++frames)
        {
            place(s);
            UpdateCamera(camera);
            pushedFrames += camera->Pushed;
            ASSERT_TRUE(IsLineClear(&car.Body.Position, &camera->Position))
                << dir << (reversed ? " reversed" : "") << " at " << s << ": camera "
                << camera->Position.x << "," << camera->Position.y << "," << camera->Position.z;
        }
        // The camera kept its distance most of the way rather than hugging the car.
        Vector behind = SubtractVectors(camera->Position, car.Body.Position);
        EXPECT_GT(VectorLength(&behind), 100.0f) << dir;
        RecordProperty(dir + (reversed ? "_reversed" : "") + "_pushed_frames",
                       std::to_string(pushedFrames) + "/" + std::to_string(frames));
        FreeCamera(camera);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRaceLevel, CameraLapTest, ::testing::ValuesIn(RaceLoopLevels()),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::string(LevelInfoTable[info.param].Directory); });
