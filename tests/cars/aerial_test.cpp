// The whip aerial: laid straight from its base, swinging behind a car that moves off, kept at its
// section lengths, and straight and still again once the car has left the view.
#include "cars/aerial.h"

#include "cars/car.h"
#include "objects/objects.h"
#include "physics/rigid_body.h"
#include "platform/random.h"
#include "support/maths_checks.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float SECTION = 40.0f;
constexpr float DT = 0.008f;

class AerialTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    GameObject body = {};
    Car car = {};

    void SetUp() override
    {
        saved.KeepRandomStates();
        SeedVisualRandom(1234);
        car.Body = &body;
        body.Body.Rotation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        body.Body.Position = {100.0f, -50.0f, 200.0f};
        car.PartOffsets[CAR_OFFSET_AERIAL] = {10.0f, -20.0f, -30.0f};
        // Straight up: y grows downwards.
        const Vector up = {0.0f, -1.0f, 0.0f};
        InitAerial(&car.Aerial, &up, SECTION, 1.0f, 1.0f, 0.0f, 100.0f);
        // The spring of the built-in cars.
        SetAerialSpring(&car.Aerial, 2000.0f, 5.5f, 6000.0f);
        ResetAerial(&car);
    }

    Vector Base() const
    {
        return AddVectors(body.Body.Position, car.PartOffsets[CAR_OFFSET_AERIAL]);
    }

    // How far the tip stands from where a straight aerial would hold it.
    float TipBend() const
    {
        Vector straight = AddVectors(Base(), {0.0f, -2.0f * SECTION, 0.0f});
        Vector d = SubtractVectors(car.Aerial.Sections[2].Position, straight);
        return std::sqrt(DotProduct(d, d));
    }

    void ExpectStraightAndStill(const char* when) const
    {
        for (int k = 0; k < AERIAL_SECTION_COUNT; ++k)
        {
            const PointMass& s = car.Aerial.Sections[k];
            EXPECT_TRUE(VectorsNear(s.Position, AddVectors(Base(), {0.0f, -k * SECTION, 0.0f}), 1e-3f))
                << when << " section " << k << " at " << s.Position;
            EXPECT_TRUE(VectorsNear(s.Velocity, {0.0f, 0.0f, 0.0f}, 0.0f)) << when << " " << k;
        }
    }

    void Drive(float speed, int steps)
    {
        body.Body.Velocity = {speed, 0.0f, 0.0f};
        for (int i = 0; i < steps; ++i)
        {
            body.Body.Position.x += speed * DT;
            UpdateAerial(&car, DT);
        }
    }
};

TEST_F(AerialTest, ItSwingsBehindAMovingCarKeepsItsLengthsAndIsStraightAgainAfterLeavingTheView)
{
    ExpectStraightAndStill("after the reset");
    car.Drawn = 1;
    float most = 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        Drive(1000.0f, 1);
        most = std::max(most, TipBend());
        for (int k = 1; k < AERIAL_SECTION_COUNT; ++k)
        {
            Vector d = SubtractVectors(car.Aerial.Sections[k].Position, car.Aerial.Sections[k - 1].Position);
            ASSERT_NEAR(std::sqrt(DotProduct(d, d)), SECTION, 1e-3f) << i << " " << k;
        }
    }
    // Dragged sideways, the tip trails behind the base.
    EXPECT_GT(most, 10.0f);
    EXPECT_LT(car.Aerial.Sections[2].Position.x, Base().x - 5.0f);

    // Out of the view for one step: laid straight and still, and it starts from there.
    car.Drawn = 0;
    Drive(1000.0f, 1);
    ExpectStraightAndStill("out of the view");
    car.Drawn = 1;
    Drive(0.0f, 1);
    EXPECT_LT(TipBend(), 1e-3f);
}

TEST_F(AerialTest, TheSpringBringsASwungAerialBackUpright)
{
    car.Drawn = 1;
    Drive(1000.0f, 30);
    const float swung = TipBend();
    Drive(0.0f, 400);
    EXPECT_LT(TipBend(), swung * 0.2f) << swung;
}

TEST_F(AerialTest, AStillCarsAerialDoesNotTwitch)
{
    car.Drawn = 1;
    Drive(0.0f, 500);
    EXPECT_LT(TipBend(), 1e-3f);
}

TEST_F(AerialTest, TwoSectionsAtOnePointAreSetApartAlongTheBodysDirection)
{
    car.Drawn = 1;
    car.Aerial.Sections[1].Position = car.Aerial.Sections[0].Position;
    car.Aerial.Sections[1].OldPosition = car.Aerial.Sections[0].Position;
    Drive(0.0f, 1);
    EXPECT_TRUE(VectorsNear(car.Aerial.Sections[1].Position, AddVectors(Base(), {0.0f, -SECTION, 0.0f}), 1e-3f))
        << car.Aerial.Sections[1].Position;
}
} // namespace
