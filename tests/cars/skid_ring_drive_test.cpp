// A car on open tarmac on the keys: full throttle down a straight lays no skid marks; a long hard
// circle lays them until the ring of 1000 is full and wraps, and the oldest fade out as new ones
// are laid.
#include "drive_fixture.h"

#include "cars/skid_marks.h"
#include "physics/surface_materials.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float ARENA_HALF = 40000.0f;
constexpr int32_t CIRCLING_CAR = 21; // a rating-3 four-wheel-drive car that slides freely
constexpr int STRAIGHT_FRAMES = 60;
constexpr int CIRCLE_FRAMES = 60 * 120;
constexpr int WRAPPED_BY = 200;

class SkidRingDriveTest : public DriveTest
{
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        saved.Keep(SkidMarkRing);
        ResetSkidMarks();
        LoadArena(ARENA_HALF, 0.0f);
    }

    // How many marks the ring took in a frame: its next index moves on one for each.
    static int Laid(int nextBefore)
    {
        return (SkidMarkRing.Next - nextBefore + SKID_MARK_COUNT) % SKID_MARK_COUNT;
    }

    // The mark laid age marks before the newest.
    static const SkidMark& OfAge(int age)
    {
        return SkidMarkRing.Marks[(SkidMarkRing.Next - 1 - age + 2 * SKID_MARK_COUNT) %
                                  SKID_MARK_COUNT];
    }

    static uint32_t Brightest(const SkidMark& m)
    {
        uint32_t top = 0;
        for (uint32_t c : {m.StartColourA, m.StartColourB, m.EndColourA, m.EndColourB})
        {
            for (int shift = 0; shift < 32; shift += 8)
            {
                top = std::max(top, (c >> shift) & 0xFF);
            }
        }
        return top;
    }
};

TEST_F(SkidRingDriveTest, AHardCircleOnTarmacFillsAndWrapsTheRingAndTheOldestFadeOut)
{
    Player* p = AddCar(PLAYER_TYPE_LOCAL, CIRCLING_CAR, StandingAt(CIRCLING_CAR, 0.0f, 0.0f),
                       Identity());
    ASSERT_NE(p, nullptr);
    HoldKey(KEY_FWD, true);
    int laid = 0;
    for (int f = 0; f < STRAIGHT_FRAMES; ++f)
    {
        const int next = SkidMarkRing.Next;
        Frame();
        laid += Laid(next);
    }
    EXPECT_GT(ForwardSpeed(p), 1000.0f) << "under way";
    EXPECT_EQ(laid, 0) << "full throttle in a straight line lays no marks";

    // Full lock, throttle held: the car circles with its tyres sliding.
    HoldKey(KEY_RIGHT, true);
    int frames = 0;
    int fullAt = -1;
    float west = ARENA_HALF, east = -ARENA_HALF, south = ARENA_HALF, north = -ARENA_HALF;
    for (; frames < CIRCLE_FRAMES && laid < SKID_MARK_COUNT + WRAPPED_BY; ++frames)
    {
        const int next = SkidMarkRing.Next;
        Frame();
        laid += Laid(next);
        ASSERT_LE(SkidMarkRing.InUse, SKID_MARK_COUNT);
        fullAt = fullAt < 0 && SkidMarkRing.InUse == SKID_MARK_COUNT ? frames : fullAt;
        const Vector& at = p->CarBody->Body.Position;
        west = std::min(west, at.x);
        east = std::max(east, at.x);
        south = std::min(south, at.z);
        north = std::max(north, at.z);
    }
    printf("%d marks in %.1f s of circling: %.1f a second; the ring full after %.1f s\n", laid,
           frames / 60.0f, laid * 60.0f / frames, fullAt / 60.0f);
    ASSERT_GE(laid, SKID_MARK_COUNT + WRAPPED_BY) << "the circle fills the ring and goes round it";
    EXPECT_EQ(SkidMarkRing.InUse, SKID_MARK_COUNT);
    EXPECT_EQ(SkidMarkRing.Next, laid % SKID_MARK_COUNT) << "the next index wrapped from 999 to 0";

    // Every mark lies on the floor, within a car's length of where the car went.
    constexpr float REACH = 200.0f;
    for (int age = 0; age < SKID_MARK_COUNT; ++age)
    {
        const SkidMark& m = OfAge(age);
        EXPECT_NEAR(m.Centre.y, 0.0f, 5.0f) << "mark " << age;
        EXPECT_TRUE(m.Centre.x > west - REACH && m.Centre.x < east + REACH &&
                    m.Centre.z > south - REACH && m.Centre.z < north + REACH)
            << "mark " << age;
    }

    // A mark is laid in the tarmac's skid colour scaled by the slide speed, at least 450 units a
    // second of it; past the 900 newest it loses 2 a channel for each mark laid after, so the
    // oldest have gone (black draws nothing under the darkening blend).
    const uint32_t tarmac = SurfaceMaterialTable[0].SkidColour & 0xFF;
    const uint32_t faintest = tarmac * 225 / 256;
    for (int age = 0; age < SKID_MARK_COUNT; ++age)
    {
        SCOPED_TRACE("mark " + std::to_string(age) + " from the newest");
        const uint32_t top = Brightest(OfAge(age));
        const int fades = std::max(0, age - (SKID_MARK_FADE_START - 1));
        if (fades == 0)
        {
            EXPECT_GE(top, faintest);
            EXPECT_LE(top, tarmac);
        }
        else
        {
            EXPECT_LE(static_cast<int>(top), std::max(0, static_cast<int>(tarmac) - 2 * fades));
        }
    }
    EXPECT_EQ(Brightest(OfAge(SKID_MARK_COUNT - 1)), 0u) << "the oldest has faded out";
    RemovePlayer(p);
}
} // namespace
