// The car pass's choices that need no display: the level of detail, the part matrices, the
// shadow rows and shades, and the skid marks' order and culling as the recorder sees them.
#include "render/car_drawing.h"

#include "cars/skid_marks.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "platform/draw_recorder.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "render/display_device.h"
#include "render/effects_fixture.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/view_transform.h"
#include "scene/models.h"
#include "scene/visiboxes.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Checks the car pass against hand-built cars, models and skid marks, comparing what it returns or
// writes with figures worked out in advance. Level, shadow and matrix tests read the results
// straight from return values or from the car, while the skid mark tests clear the recorder's log,
// draw, and read the marks back out of it. Tests that change globals hand them to a SavedGlobals
// before the first write, because the functions under test take the frame time, the player list,
// the view and the mark ring from globals.
TEST(CarDetailLevel, StepsEvery384UnitsFrom960)
{
    // The expected levels follow (depth - 768) / 384 rounded to the nearest whole number, ties
    // going to the even one, and held to 0..4. So 960 gives 0.5 and level 0, 1344 gives 1.5 and
    // level 2, 1728 gives 2.5 and again level 2, and 2112 gives 3.5 and level 4. Plain rounding up
    // at the ties would fail at 960 and 1728.
    const struct
    {
        float depth;
        int level;
    } cases[] = {{-100.0f, 0}, {0.0f, 0},    {960.0f, 0},  {961.0f, 1},   {1343.0f, 1},
                 {1344.0f, 2}, {1728.0f, 2}, {1729.0f, 3}, {2111.0f, 3},  {2112.0f, 4},
                 {50000.0f, 4}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(CarDetailLevel(c.depth), c.level) << c.depth;
    }
}

TEST(CarPartModel, StepsDownToALevelWithPolygonsAndStopsAtTheFinest)
{
    // Cleared models have no polygons, so levels 2 and up count as empty. Asking for level 4 has
    // to pass 4, 3 and 2 before it finds level 1.
    Model levels[CAR_MODEL_LEVELS] = {};
    levels[0].polyCount = 12;
    levels[1].polyCount = 6;
    EXPECT_EQ(CarPartModel(levels, 4), &levels[1]);
    EXPECT_EQ(CarPartModel(levels, 1), &levels[1]);
    // The search goes only towards the finer levels: level 0 is returned for a request of 0
    // although level 1 has polygons too.
    EXPECT_EQ(CarPartModel(levels, 0), &levels[0]);
    levels[0].polyCount = 0;
    levels[1].polyCount = 0;
    EXPECT_EQ(CarPartModel(levels, 4), nullptr) << "a part with no polygons at any level";
    EXPECT_EQ(CarPartModel(nullptr, 2), nullptr);
}

// A car standing at the origin, unturned, with the parts the test gives it.
class CarPartsTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    GameObject body = {};
    CarModels models = {};
    Car car = {};

    // With no rotation and a scale of 1, a part offset is also its world offset from the body. The
    // spinner matrix needs a real starting orientation, since each call turns what is already
    // there and a zero matrix would stay zero.
    void SetUp() override
    {
        saved.Keep(FrameTime);
        SetIdentityMatrix(&body.Body.Rotation);
        car.Body = &body;
        car.Models = &models;
        car.Scale = 1.0f;
        SetIdentityMatrix(&car.SpinnerMatrix);
    }
};

TEST_F(CarPartsTest, TheSpinnerTurnsByOneFrameOfItsRatePerCall)
{
    // The models start with no part or corner flags, so a test switches on just the parts it
    // examines.
    models.PartFlags = CAR_PART_SPINNER;
    car.SpinnerAxis = {0.0f, 1.0f, 0.0f};
    car.SpinnerAngVel = 2.0f;
    FrameTime = 0.1f;
    SetCarPartMatrices(&car);
    SetCarPartMatrices(&car);
    // Two calls: 0.4 rad in all, about the axis, whatever the corners hold.
    Vector right = car.SpinnerWorldMatrix.right;
    // The absolute value leaves the sense of the turn open and checks its size only: 2 rad/s for
    // 0.1 s is 0.2 rad a call. The right vector must also stay level, because the axis is y.
    EXPECT_NEAR(std::fabs(std::atan2(right.z, right.x)), 0.4f, 1e-4f);
    EXPECT_NEAR(right.y, 0.0f, 1e-6f);
}

TEST_F(CarPartsTest, SpringsAndAxlesStretchToTheWheelWithTheScaleDividedOutButPinsDoNot)
{
    models.CornerFlags[0] = CAR_CORNER_SPRING | CAR_CORNER_AXLE | CAR_CORNER_PIN;
    // A scale other than 1 shows whether it is divided out. The stretch is distance / (model
    // length * scale), so the spring gets 40 / (10 * 2) = 2 and the axle 30 / (5 * 2) = 3; without
    // the division they would come out as 4 and 6.
    car.Scale = 2.0f;
    car.PartOffsets[CAR_OFFSET_WHEEL_POSITION] = {30.0f, 10.0f, 40.0f};
    car.Wheels[0].SuspensionPosition = 10.0f; // the wheel centre at y 20
    car.PartOffsets[CAR_OFFSET_SPRING] = {30.0f, -20.0f, 40.0f};
    car.PartOffsets[CAR_OFFSET_AXLE] = {0.0f, 20.0f, 40.0f};
    car.Corners[0].SpringLength = 10.0f;
    car.Corners[0].AxleLength = 5.0f;
    car.Corners[0].PinLength = 3.0f;
    // Moving the body along x only lets the position checks below tell a world position from an
    // offset.
    body.Body.Position = {100.0f, 0.0f, 0.0f};
    SetCarPartMatrices(&car);
    const CarCornerParts& c = car.Corners[0];
    // Spring 40 long over a model 10 long at scale 2; axle 30 over 5.
    EXPECT_NEAR(std::sqrt(DotProduct(c.SpringMatrix.up, c.SpringMatrix.up)), 2.0f, 1e-5f);
    EXPECT_NEAR(c.SpringMatrix.up.y, 2.0f, 1e-5f) << "points from the spring top to the wheel";
    EXPECT_NEAR(std::sqrt(DotProduct(c.AxleMatrix.look, c.AxleMatrix.look)), 3.0f, 1e-5f);
    EXPECT_NEAR(c.AxleMatrix.look.x, 3.0f, 1e-5f);
    // The pin's stretch is its length of 3 as it stands, with the scale left in, and it points the
    // opposite way to the spring.
    EXPECT_NEAR(c.PinMatrix.up.y, -3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(c.SpringPosition.x, 130.0f);
    // The axle starts at its own inner offset, x 0 from the body, and reaches out to the wheel at
    // x 30; the spring and the pin are placed at x 30 and at the wheel centre's height of 20.
    EXPECT_FLOAT_EQ(c.AxlePosition.x, 100.0f);
    EXPECT_FLOAT_EQ(c.PinPosition.y, 20.0f);
}

// Frames that draw nothing only turn the parts; the next drawing places them where frames that
// drew every time would have, to the bit.
TEST(CarPartFrames, HeadlessFramesThenADrawingEndWhereDrawnFramesDo)
{
    SavedGlobals saved;
    saved.Keep(FrameTime);
    saved.Keep(ActivePlayerList);
    saved.Keep(TranslucentWavePhase);
    saved.Keep(TranslucentWaveOffset);
    CarModels models = {};
    models.PartFlags = CAR_PART_SPINNER;
    models.CornerFlags[0] = CAR_CORNER_SPRING | CAR_CORNER_AXLE | CAR_CORNER_PIN;
    // One car and its body for each way of running the frames. Both cars use the same models, so
    // only the calls made on them can make them differ.
    struct Side
    {
        GameObject body = {};
        Player player = {};
    };
    std::vector<Side> sides(2);
    for (Side& s : sides)
    {
        SetIdentityMatrix(&s.body.Body.Rotation);
        Car& car = s.player.Car;
        car.Body = &s.body;
        car.Models = &models;
        car.Scale = 1.0f;
        SetIdentityMatrix(&car.SpinnerMatrix);
        // The axis has unit length (0.36 + 0.64 = 1) and lies on no coordinate axis, so the turn
        // mixes several matrix elements and rounding differences would show in the comparison.
        car.SpinnerAxis = {0.0f, 0.6f, 0.8f};
        car.SpinnerAngVel = 3.0f;
        car.PartOffsets[CAR_OFFSET_WHEEL_POSITION] = {30.0f, 10.0f, 40.0f};
        car.PartOffsets[CAR_OFFSET_SPRING] = {30.0f, -20.0f, 40.0f};
        car.PartOffsets[CAR_OFFSET_AXLE] = {0.0f, 20.0f, 40.0f};
        // The corner is compared as a whole block of memory, so fields that neither run writes
        // must start out equal as well.
        car.Corners[0] = {};
        car.Corners[0].SpringLength = 10.0f;
        car.Corners[0].AxleLength = 5.0f;
        car.Corners[0].PinLength = 3.0f;
    }
    FrameTime = 1.0f / 60.0f;
    TranslucentWavePhase = 0.0f;
    float drawnWave = 0.0f;
    for (int run = 0; run < 2; ++run)
    {
        Side& s = sides[run];
        // The list holds one player at a time, so a run updates its own car and leaves the other
        // alone.
        ActivePlayerList = &s.player;
        // The wave's phase is a global that both runs advance; without this reset the second run
        // would carry on from where the first one stopped.
        TranslucentWavePhase = 0.0f;
        for (int frame = 0; frame < 5; ++frame)
        {
            // Position, suspension and rotation change in every frame, so parts placed from any
            // pose but the last would not match.
            s.body.Body.Position = {10.0f * frame, -3.0f * frame, 7.0f};
            s.player.Car.Wheels[0].SuspensionPosition = 2.0f * frame;
            BuildAxisRotation(0.0f, 1.0f, 0.0f, 0.2f * frame, &s.body.Body.Rotation);
            if (run == 0)
            {
                UpdateCarPartMatrices();
            }
            else
            {
                // Only the turning is done here; the world matrices and positions stay behind
                // until the call after the loop.
                TurnCarParts();
            }
        }
        if (run == 0)
        {
            // Taken before the second run, which writes the same global.
            drawnWave = TranslucentWaveOffset;
        }
    }
    const Car& drawn = sides[0].player.Car;
    const Car& headless = sides[1].player.Car;
    // The active list still points to the second side, so this places the headless car, once, at
    // the pose of the fifth frame. It must come before the comparisons, as the references read the
    // cars in place.
    PlaceUnplacedCarParts();
    EXPECT_EQ(TranslucentWaveOffset, drawnWave);
    EXPECT_EQ(std::memcmp(&headless.SpinnerMatrix, &drawn.SpinnerMatrix, sizeof(Matrix)), 0);
    EXPECT_EQ(std::memcmp(&headless.SpinnerWorldMatrix, &drawn.SpinnerWorldMatrix, sizeof(Matrix)),
              0);
    EXPECT_EQ(std::memcmp(&headless.SpinnerPosition, &drawn.SpinnerPosition, sizeof(Vector)), 0);
    EXPECT_EQ(std::memcmp(&headless.BodyModelPosition, &drawn.BodyModelPosition, sizeof(Vector)), 0);
    EXPECT_EQ(std::memcmp(&headless.Corners[0], &drawn.Corners[0], sizeof(CarCornerParts)), 0);
    // The spinner turned in every frame (0.25 rad in all), not once.
    EXPECT_LT(drawn.SpinnerMatrix.right.x, 0.98f);
}

TEST(CarShadows, BuiltInTypesUseTheirRowAndFurtherTypesTheBodyExtent)
{
    SavedGlobals saved;
    // A type beyond the table gets its box written into this one shared record, so the pointer
    // returned stays good only until the next such car is asked for.
    saved.Keep(SpareCarShadow);
    Model body[CAR_MODEL_LEVELS] = {};
    body[0].xMin = -61.0f;
    body[0].xMax = 59.0f;
    body[0].zMin = -90.0f;
    body[0].zMax = 111.0f;
    CarModels models = {};
    models.BodyModel = body;
    Car car = {};
    car.Models = &models;
    car.Type = 2;
    // For a type in the table the function returns the address of the row itself, not a copy.
    EXPECT_EQ(CarShadowBoxFor(car), &CarShadowTable[2]);
    car.Type = 36;
    const CarShadowBox* s = CarShadowBoxFor(car);
    ASSERT_EQ(s, &SpareCarShadow);
    // The extents come from the finest body level: x gives left and right, and the larger z is the
    // front.
    EXPECT_EQ(s->Left, -61.0f);
    EXPECT_EQ(s->Right, 59.0f);
    EXPECT_EQ(s->Front, 111.0f);
    EXPECT_EQ(s->Back, -90.0f);
    EXPECT_EQ(s->U, 225.0f);
    // With no models there is no body to measure, so a further type has no shadow box.
    car.Models = nullptr;
    EXPECT_EQ(CarShadowBoxFor(car), nullptr);
}

TEST(CarShadows, FadeOutAndBackInWhileTheCarIsPutBack)
{
    // The shade is 128 times the timer's distance from 1: 1.5 and 0.5 both give 64, and 1 gives 0.
    // At 0.001 the product is 127.87, which has to be rounded, not cut off, to reach 128.
    const struct
    {
        float t;
        int shade;
    } cases[] = {{0.0f, 128}, {2.0f, 128}, {1.5f, 64}, {1.0f, 0}, {0.5f, 64}, {0.001f, 128}};
    for (const auto& c : cases)
    {
        Car car = {};
        car.RepositionTimer = c.t;
        EXPECT_EQ(CarShadowShade(car), c.shade) << c.t;
    }
}

// Marks in a row straight ahead of an eye at the origin looking along z, drawn on the recorder.
class SkidMarkDrawingTest : public ::testing::Test
{
protected:
    SavedGlobals saved;

    // The globals are kept before the display is opened and the view set. The view looks along z
    // from the origin, so a mark's z is its depth.
    void SetUp() override
    {
        saved.Keep(DisplayState);
        saved.Keep(RenderSettings);
        saved.Keep(SkidMarkRing);
        saved.Keep(HiddenVisiMask);
        saved.Keep(ViewMatrix);
        saved.Keep(ViewPosition);
        saved.Keep(DepthViewMatrix);
        saved.Keep(DepthViewPosition);
        saved.Keep(CameraWorldPosition);
        saved.Keep(CameraOrientation);
        OpenTestDisplay(640, 480);
        SetIdentityMatrix(&DepthViewMatrix);
        DepthViewPosition = {0.0f, 0.0f, 0.0f};
        RenderSettings.SkidFlag = 1;
        HiddenVisiMask = 0;
        ResetSkidMarks();
    }

    void TearDown() override
    {
        // Chooses the GL backend again, so that later tests do not go on drawing to the recorder.
        DrawUseBackend(DRAW_BACKEND_GL);
    }

    // A mark 10 wide and 20 long whose centre lies at depth z; its colour says which it is.
    static void Place(int index, float z, uint32_t id)
    {
        // Only the slot is filled. Next and InUse are left to the test, which can so arrange ring
        // states without adding hundreds of marks.
        SkidMark& m = SkidMarkRing.Marks[index];
        m.StartA = {-5.0f, 50.0f, z - 10.0f};
        m.StartB = {5.0f, 50.0f, z - 10.0f};
        m.EndA = {5.0f, 50.0f, z + 10.0f};
        m.EndB = {-5.0f, 50.0f, z + 10.0f};
        m.Centre = {0.0f, 50.0f, z};
        m.StartColourA = m.StartColourB = m.EndColourA = m.EndColourB = id;
        m.VisiMask = 1;
    }

    // The ids of the marks drawn, in drawing order.
    static std::vector<uint32_t> Drawn()
    {
        // Records from set-up or an earlier draw would otherwise be counted as marks.
        DrawRecorderClearLog();
        DrawSkidMarks();
        std::vector<uint32_t> ids;
        for (const DrawRecord& r : DrawRecorderLog())
        {
            if (r.call == DRAW_CALL_DRAW_PRIMITIVE)
            {
                EXPECT_EQ(r.args[0], DRAW_PRIM_TRIANGLE_FAN);
                EXPECT_EQ(r.args[2], 4);
                // The id sits in the low 24 bits. The top byte is zero in the mark itself, so the
                // 0x11 checked below is put in by the drawing.
                ids.push_back(r.Vertices()[0].diffuse & 0xFFFFFF);
                EXPECT_EQ(r.Vertices()[0].diffuse >> 24, 0x11u);
            }
        }
        return ids;
    }
};

TEST_F(SkidMarkDrawingTest, AFullRingIsDrawnNewestFirstRoundItsEnd)
{
    // All marks share one depth, so the order in the log can come only from the ring.
    for (int i = 0; i < SKID_MARK_COUNT; ++i)
    {
        Place(i, 500.0f, static_cast<uint32_t>(i));
    }
    SkidMarkRing.InUse = SKID_MARK_COUNT;
    // Next is the slot to be written next, so the newest mark is the one before it; at 0 that
    // wraps to slot 999.
    SkidMarkRing.Next = 0;
    std::vector<uint32_t> ids = Drawn();
    ASSERT_EQ(ids.size(), static_cast<size_t>(SKID_MARK_COUNT));
    EXPECT_EQ(ids.front(), 999u);
    EXPECT_EQ(ids.back(), 0u);
    // Now the walk goes from 299 down to 0, which takes 300 marks, then jumps to 999 and ends at
    // 300, the oldest.
    SkidMarkRing.Next = 300;
    ids = Drawn();
    ASSERT_EQ(ids.size(), static_cast<size_t>(SKID_MARK_COUNT));
    EXPECT_EQ(ids[0], 299u);
    EXPECT_EQ(ids[299], 0u);
    EXPECT_EQ(ids[300], 999u);
    EXPECT_EQ(ids.back(), 300u);
}

TEST_F(SkidMarkDrawingTest, OnlyMarksInUseInTheDepthBandAndNotHiddenAreDrawn)
{
    // The far limit reaches 64 past the far clip and is exclusive: a centre at 63 beyond is drawn,
    // one at 64 is not.
    const float nearClip = RenderSettings.NearClip, farClip = RenderSettings.FarClip;
    Place(0, 200.0f, 1);
    Place(1, farClip + 63.0f, 2);
    Place(2, farClip + 64.0f, 3);
    Place(3, 300.0f, 4);
    SkidMarkRing.Marks[3].VisiMask = 2;
    Place(4, 400.0f, 5); // not in use
    HiddenVisiMask = 2;
    SkidMarkRing.Next = 4;
    SkidMarkRing.InUse = 4;
    // Slot 1 was written after slot 0, so id 2 comes out first.
    EXPECT_EQ(Drawn(), (std::vector<uint32_t>{2, 1}));
    // A mark reaching behind the near distance is left out, never drawn at a clamped depth.
    Place(0, nearClip + 5.0f, 1);
    // The centre is 5 beyond the near clip, but the mark extends 10 either way, so its near edge
    // is 5 in front of the clip and the whole mark is dropped.
    EXPECT_EQ(Drawn(), (std::vector<uint32_t>{2}));
    RenderSettings.SkidFlag = 0;
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(SkidMarkDrawingTest, TheOldestMarksFadePastNineHundred)
{
    SkidStart a = {1, 0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, 4.0f};
    SkidStart b = a;
    // Moves the end 10 along z from the start, so that the mark has some length.
    b.Point.z = 10.0f;
    for (int i = 0; i < 900; ++i)
    {
        AddSkidMark(&a, &b, 0x808080);
    }
    EXPECT_EQ(SkidMarkRing.Marks[0].StartColourA, 0x808080u) << "900 in use: nothing fades";
    // The 901st mark takes the count past 900 and one step of fading, from 0x80 to 0x7E in each
    // channel, falls on slot 0 alone.
    AddSkidMark(&a, &b, 0x808080);
    EXPECT_EQ(SkidMarkRing.Marks[0].StartColourA, 0x7E7E7Eu);
    EXPECT_EQ(SkidMarkRing.Marks[1].StartColourA, 0x808080u);
    for (int i = 0; i < 200; ++i)
    {
        AddSkidMark(&a, &b, 0x808080);
    }
    // 1101 marks have been added by now: the count stops at 1000 and Next is 1101 - 1000 = 101.
    // Slot 100 had been fading but was just overwritten at full colour, and slot 101 is now the
    // oldest.
    EXPECT_EQ(SkidMarkRing.InUse, SKID_MARK_COUNT);
    EXPECT_EQ(SkidMarkRing.Next, 101) << "the ring wraps at 1000";
    EXPECT_EQ(SkidMarkRing.Marks[100].StartColourA, 0x808080u) << "the newest";
    EXPECT_LT(SkidMarkRing.Marks[101].StartColourA & 0xFF, 0x80u) << "the oldest has faded";
}
} // namespace
