// The start-up passes over the car-info table: the centre-of-mass shift and the derived fields.
#include "cars/car_info.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

namespace
{
// Points the global table at three zeroed records inside the fixture, so the start-up passes run
// on values each test sets itself and no car file is read. Both globals are handed to the saver
// before they are redirected.
class CarInfoTableTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    CarInfo cars[3] = {};

    void SetUp() override
    {
        saved.Keep(CarInfoTable);
        saved.Keep(CarInfoCount);
        CarInfoTable = cars;
        CarInfoCount = 3;
    }
};

void ExpectVector(const Vector& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}
} // namespace

TEST_F(CarInfoTableTest, CentreOfMassShiftMovesThePartsButNotTheWheelCentresOrTheWeapon)
{
    CarInfo& car = cars[1];
    // The shift is a plain sum: with this centre, the body's {0, 5, 0} becomes {1, 3, 3} and the
    // aerial's {10, -30, -50} becomes {11, -32, -47}.
    car.CoM = {1, -2, 3};
    car.Body.Offset = {0, 5, 0};
    car.Wheel[2].Offset1 = {-30, 10, -40};
    car.Wheel[2].Offset2 = {0, 1, 0};
    car.Spring[3].Offset = {20, 0, 0};
    car.Axle[0].Offset = {0, 0, 7};
    car.Pin[1].Offset = {4, 4, 4};
    car.Spinner.Offset = {0, -20, 0};
    car.Aerial.Offset = {10, -30, -50};
    car.WeaponOffset = {0, -10, 20};

    AddCentreOfMassOffsets();

    ExpectVector(car.Body.Offset, 1, 3, 3);
    ExpectVector(car.Wheel[2].Offset1, -29, 8, -37);
    ExpectVector(car.Wheel[2].Offset2, 0, 1, 0);
    // Wheel 0 was given no offset, so it ends up at the centre-of-mass offset itself: a zero
    // offset does not exempt a part.
    ExpectVector(car.Wheel[0].Offset1, 1, -2, 3);
    ExpectVector(car.Spring[3].Offset, 21, -2, 3);
    ExpectVector(car.Axle[0].Offset, 1, -2, 10);
    ExpectVector(car.Pin[1].Offset, 5, 2, 7);
    ExpectVector(car.Spinner.Offset, 1, -22, 3);
    ExpectVector(car.Aerial.Offset, 11, -32, -47);
    ExpectVector(car.WeaponOffset, 0, -10, 20);
    // A car with no centre-of-mass offset stays where it was.
    ExpectVector(cars[0].Body.Offset, 0, 0, 0);
}

TEST_F(CarInfoTableTest, WeightComesFromTheMassAndTransmissionFromThePoweredWheels)
{
    struct Case
    {
        int powered[4];
        int32_t transmission;
    };
    // The cases fit a rule that looks at wheels 0 and 2 alone: both powered is four-wheel, wheel 0
    // without wheel 2 is front, anything else is rear. So {1, 1, 0, 1} counts as front although
    // wheel 3 is powered.
    const Case cases[] = {
        {{1, 1, 1, 1}, TRANSMISSION_FOUR_WHEEL},
        {{1, 0, 1, 0}, TRANSMISSION_FOUR_WHEEL},
        {{0, 0, 1, 1}, TRANSMISSION_REAR},
        {{0, 1, 0, 1}, TRANSMISSION_REAR},
        {{1, 1, 0, 0}, TRANSMISSION_FRONT},
        {{1, 1, 0, 1}, TRANSMISSION_FRONT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.powered[0] << c.powered[1] << c.powered[2]
                                        << c.powered[3]);
        cars[2].Body.Mass = 1.75f;
        // Weight and transmission start out wrong in each round, since the record is reused and a
        // value left by the previous case could hide a field that was not written.
        cars[2].Weight = 9.0f;
        cars[2].Trans = -1;
        for (int w = 0; w < 4; ++w)
        {
            cars[2].Wheel[w].IsPowered = c.powered[w];
        }
        DeriveCarInfoFields();
        EXPECT_EQ(cars[2].Trans, c.transmission);
        EXPECT_FLOAT_EQ(cars[2].Weight, 1.75f);
    }
}

TEST(CarInfoAlloc, TheTableIsClearedAndFreeingClearsItsPointerAndCount)
{
    // The fixture is not used here, because this test frees its table and the fixture's table is a
    // member array.
    SavedGlobals saved;
    saved.Keep(CarInfoTable);
    saved.Keep(CarInfoCount);
    CarInfoTable = AllocCarInfoTable(37);
    ASSERT_NE(CarInfoTable, nullptr);
    CarInfoCount = 37;
    // Record 36 is the last of the 37, so the clearing is checked at the far end of the block.
    EXPECT_EQ(CarInfoTable[36].Body.Mass, 0.0f);
    EXPECT_EQ(CarInfoTable[36].ModelFile[18][0], 0);
    FreeCarInfoTable();
    EXPECT_EQ(CarInfoTable, nullptr);
    EXPECT_EQ(CarInfoCount, 0);
    // A second free, and a count of none, are harmless.
    FreeCarInfoTable();
    EXPECT_EQ(AllocCarInfoTable(0), nullptr);
    EXPECT_EQ(AllocCarInfoTable(-3), nullptr);
}
