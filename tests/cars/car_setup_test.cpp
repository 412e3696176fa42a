// A car built from a hand-made car type: set-up, placing, the grid, the wheels' suspension and
// contact forces, the body forces, the skid-mark ring, and the sound handling of bad steps.
#include "cars/car.h"
#include "cars/car_collision.h"
#include "cars/car_steps.h"
#include "cars/car_wheels.h"
#include "cars/skid_marks.h"
#include "cars/wheel_contacts.h"
#include "frontend/name_codes.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "physics/collision_polys.h"
#include "physics/contacts.h"
#include "physics/object_control.h"
#include "physics/rigid_body.h"
#include "platform/files.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "render/render_settings.h"
#include "shell/log.h"
#include "shell/settings.h"
#include "support/builder_data.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Four wheels at x = +-40 and z = +-halfLength, radius 10: with no collision file the car's box
// is the wheels', 100 wide and 2 x halfLength + 20 long.
CarInfo SmallCar(float halfLength = 50.0f)
{
    CarInfo c = {};
    SetCarInfoDefaults(&c);
    // With no model or texture names and every model number at -1, a car can be created without
    // any game files.
    for (int s = 0; s < CAR_MODEL_SLOT_COUNT; ++s)
    {
        c.ModelFile[s][0] = 0;
    }
    c.CollFile[0] = 0;
    c.TPageFile[0] = 0;
    c.Body.Mass = 1.0f;
    c.Body.Inertia = {{1000, 0, 0}, {0, 1000, 0}, {0, 0, 1000}};
    c.Body.AngRes = 0.01f;
    c.Body.ResMod = 5.0f;
    c.SteerRate = 3.0f;
    c.TopSpeed = 2000.0f;
    for (int i = 0; i < CAR_CORNER_COUNT; ++i)
    {
        WheelInfo& w = c.Wheel[i];
        // Odd wheels stand at positive x and the first two at positive z, so 0 and 1 are the front
        // pair and 0 and 2 share a side. Several tests pick wheels by this order.
        w.Offset1 = {i % 2 ? 40.0f : -40.0f, 10.0f, i < 2 ? halfLength : -halfLength};
        w.Offset2 = {0, 0, 0};
        w.Radius = 10.0f;
        w.Mass = 0.2f;
        w.MaxPos = 5.0f;
        w.StaticFriction = 1.0f;
        w.KineticFriction = 0.8f;
        // Front wheels steer and rear wheels drive, so a test can tell the two jobs apart by
        // index.
        w.SteerRatio = i < 2 ? 0.5f : 0.0f;
        w.IsPresent = 1;
        w.IsTurnable = i < 2;
        w.IsPowered = i >= 2;
        w.ModelNum = -1;
        c.Spring[i] = {-1, {0, 0, 0}, 0.0f, 100.0f, 10.0f, -0.5f};
        c.Axle[i].ModelNum = -1;
        c.Pin[i].ModelNum = -1;
    }
    c.Body.ModelNum = -1;
    c.Spinner.ModelNum = -1;
    c.Aerial.SecModelNum = c.Aerial.TopModelNum = -1;
    return c;
}

// Sets up an object pool, an empty player table and four equal car types. A test changes a type
// before it calls Create, because set-up copies the type's values into the car.
class CarSetupTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    CarInfo cars[4];

    void SetUp() override
    {
        saved.Keep(PlayerTable);
        saved.Keep(ActivePlayerList);
        saved.Keep(ActivePlayerTail);
        saved.Keep(FreePlayerList);
        saved.Keep(PlayerCount);
        saved.Keep(CarInfoTable);
        saved.Keep(CarInfoCount);
        saved.Keep(CurrentGame);
        saved.Keep(CheatFlags);
        saved.Keep(LevelStartPos);
        saved.Keep(FrameTime);
        saved.Keep(LogFileName);
        saved.Keep(CarCalls);
        saved.Keep(CarStateRestoreCount);
        saved.Keep(SkidMarkRing);
        // Keeps the pool's fill count, which one test raises to its limit.
        saved.Keep(WheelContactPool.Used);
        saved.Keep(ContactLog);
        LogFileName = nullptr;
        saved.Then([] { FreeObjectPool(); });
        // A player's car body is an object, so the pool has to exist before the first player is
        // created.
        ASSERT_EQ(InitObjects(), 1);
        InitPlayerTable();
        for (CarInfo& c : cars)
        {
            c = SmallCar();
        }
        CarInfoTable = cars;
        CarInfoCount = 4;
        CurrentGame.PlayMode = PLAY_MODE_SIMULATION;
        CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
        // Expected forces and distances below are worked out with this step of 8 milliseconds.
        FrameTime = 0.008f;
    }

    void TearDown() override
    {
        // Players are removed while the player lists are still those of the test; Restore puts the
        // old lists back.
        RemoveAllPlayers();
        saved.Restore();
    }

    static Player* Create(int32_t carType = 0, int32_t type = PLAYER_TYPE_LOCAL)
    {
        // Negative y is up, so the car starts 100 above the origin.
        Vector at = {0, -100, 0};
        Matrix m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        return CreatePlayer(type, CONTROL_METHOD_NONE, carType, &at, &m);
    }
};
} // namespace

TEST(CarGrid, SlotsStandInRowsOfFiveAndLayersOfFifty)
{
    SavedGlobals saved;
    saved.Keep(LevelStartPos);
    LevelStartPos = {{1000.0f, -20.0f, 500.0f}, 0.0f, 0};
    struct Case
    {
        // Five slots to a row, 80 apart, starting 40 to the left; ten rows, 100 apart, going back;
        // then a new layer 50 higher. Slot 299 is column 4, row 9, layer 5: x 960 + 320 = 1280, y
        // -20 - 250 = -270, z 500 - 900 = -400.
        int32_t slot;
        Vector at;
    } cases[] = {
        {0, {960, -20, 500}},  {4, {1280, -20, 500}},   {5, {960, -20, 400}},
        {49, {1280, -20, -400}}, {50, {960, -70, 500}}, {299, {1280, -270, -400}},
    };
    for (const Case& c : cases)
    {
        Vector at;
        Matrix m;
        GetStartGridPosition(c.slot, &at, &m);
        EXPECT_NEAR(at.x, c.at.x, 1e-3f) << c.slot;
        EXPECT_NEAR(at.y, c.at.y, 1e-3f) << c.slot;
        EXPECT_NEAR(at.z, c.at.z, 1e-3f) << c.slot;
    }
    // A quarter turn of the start takes the rows round with it: the slot behind the first is
    // beside it.
    LevelStartPos.Rotation = 0.25f;
    Vector first, behind;
    Matrix m;
    GetStartGridPosition(0, &first, &m);
    // Five slots on is the same column one row back.
    GetStartGridPosition(5, &behind, &m);
    const Vector d = SubtractVectors(behind, first);
    EXPECT_NEAR(std::fabs(d.x), 100.0f, 1e-2f);
    EXPECT_NEAR(d.z, 0.0f, 1e-2f);
    // The vector d points from the front slot to the one behind it and is 100 long. Scaled by
    // -0.01 it is a unit vector pointing ahead, so a product of 1 means that the car looks exactly
    // that way.
    EXPECT_NEAR(DotProduct(m.look, ScaleVector(d, -0.01f)), 1.0f, 1e-3f) << "the grid faces ahead";
}

TEST_F(CarSetupTest, SelectableCarsAreFoundRoundTheTable)
{
    struct Case
    {
        int32_t selectable[4];
        // A car with this set is passed over even when it is selectable: in the fourth case car 2
        // is skipped and the search comes back to car 1.
        int32_t foreign[4];
        int32_t from, next, previous;
    } cases[] = {
        {{1, 1, 1, 1}, {0, 0, 0, 0}, 3, 0, 2},
        {{1, 0, 1, 0}, {0, 0, 0, 0}, 0, 2, 2},
        {{0, 1, 0, 0}, {0, 0, 0, 0}, 1, 1, 1},
        {{0, 1, 1, 0}, {0, 0, 1, 0}, 1, 1, 1},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 2, 2, 2},
    };
    for (const Case& c : cases)
    {
        for (int n = 0; n < 4; ++n)
        {
            cars[n].Selectable = c.selectable[n];
            cars[n].ForeignTexture = c.foreign[n];
        }
        // The search wraps at both ends of the table and may end where it began. With no
        // selectable car at all it gives back the starting index.
        EXPECT_EQ(FindNextSelectableCar(c.from), c.next) << c.from;
        EXPECT_EQ(FindPreviousSelectableCar(c.from), c.previous) << c.from;
    }
}

TEST_F(CarSetupTest, SetUpCopiesTheCarTypeAndPlacesItAtRestOnItsWheels)
{
    // Two values differ from the other types, so a copy from the wrong record would be noticed.
    cars[2].SteerRate = 6.0f;
    cars[2].TopSpeed = 3000.0f;
    Player* p = Create(2 + 4); // taken round the table
    ASSERT_NE(p, nullptr);
    const Car& car = p->Car;
    EXPECT_EQ(car.Type, 2);
    EXPECT_EQ(car.Models, &p->CarModels);
    EXPECT_FLOAT_EQ(car.SteerRate, 6.0f);
    EXPECT_FLOAT_EQ(car.TopSpeed, 3000.0f);
    // A ratio of 0.5 radians is about 28.65 degrees, and 90 over that gives a scale of about 3.14.
    EXPECT_NEAR(car.MaxSteerAngle, 0.5f * 57.295776f, 1e-3f);
    EXPECT_NEAR(car.SteerScale, 90.0f / (0.5f * 57.295776f), 1e-3f);
    EXPECT_FLOAT_EQ(p->CarBody->Body.Mass, 1.0f);
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        const Wheel& w = car.Wheels[i];
        // The flags are compared as a whole, so a new wheel must not carry a contact flag either.
        EXPECT_EQ(w.Flags, WHEEL_PRESENT | (i < 2 ? WHEEL_TURNABLE : WHEEL_POWERED)) << i;
        // The body is at -100 and the wheel's offset is 10 downwards.
        EXPECT_FLOAT_EQ(w.Centre.y, -90.0f) << i;
        // The inertia of a solid disc, half the mass times the radius squared: 0.2 * 100 / 2 = 10.
        EXPECT_FLOAT_EQ(w.Inertia, 10.0f * 10.0f * 0.2f / 2.0f) << i;
        EXPECT_FLOAT_EQ(w.EngineTorqueFactor, 0.2f * 15000.0f * 10.0f) << i;
        EXPECT_EQ(w.SurfaceIndex, -1);
    }
    // The box is the wheels' at the placed pose.
    EXPECT_FLOAT_EQ(car.BoundingBox[0], -50.0f);
    // Entries 0 and 1 are the limits in x, wheel offset 40 plus radius 10; entries 4 and 5 are
    // those in z, 50 plus 10.
    EXPECT_FLOAT_EQ(car.BoundingBox[1], 50.0f);
    EXPECT_FLOAT_EQ(car.BoundingBox[4], -60.0f);
    EXPECT_FLOAT_EQ(car.BoundingBox[5], 60.0f);
    EXPECT_EQ(car.WheelContactCount, 0);
    EXPECT_FLOAT_EQ(car.ZappedTimer, -3.0f);
    EXPECT_EQ(car.RemoteStateOrder[2], 2);
}

TEST_F(CarSetupTest, ALongerCarThanOnePointTwoWidthsGetsTwoSimpleSpheres)
{
    // At 50 the car is 120 long and 100 wide. The ratio is exactly 1.2, which is not above the
    // limit, so one sphere of radius 84 is used. At 51 it is 122 long and gets two spheres of
    // radius 60, sized by the width.
    struct Case
    {
        float halfLength;
        int spheres;
        float radius;
    } cases[] = {
        {50.0f, 1, 1.4f * 120.0f / 2.0f}, // 120 long, 100 wide: exactly 1.2
        {51.0f, 2, 1.2f * 100.0f / 2.0f},
    };
    for (const Case& c : cases)
    {
        cars[0] = SmallCar(c.halfLength);
        Player* p = Create(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Car.SimpleSphereCount, c.spheres) << c.halfLength;
        EXPECT_FLOAT_EQ(p->Car.SimpleSpheres[0].Radius, c.radius) << c.halfLength;
        EXPECT_FLOAT_EQ(p->Car.SimpleWorldSpheres[0].Radius, c.radius) << c.halfLength;
        // A quarter of width plus length: (100 + 120) / 4 = 55 for the first case and 55.5 for the
        // second.
        EXPECT_FLOAT_EQ(p->Car.MeanHalfSize, (100.0f + 2 * c.halfLength + 20.0f) / 4.0f);
        RemovePlayer(p);
    }
}

TEST_F(CarSetupTest, JuniorRcAndSmallCarsChangeTheCarAtSetUp)
{
    CurrentGame.PlayMode = PLAY_MODE_JUNIOR_RC;
    Player* junior = Create(0);
    ASSERT_NE(junior, nullptr);
    // Junior RC halves the steering rate of 3 and takes the top speed from 2000 to 1200.
    EXPECT_FLOAT_EQ(junior->Car.SteerRate, 1.5f);
    EXPECT_FLOAT_EQ(junior->Car.BaseTopSpeed, 1200.0f);
    for (const Wheel& w : junior->Car.Wheels)
    {
        // Both frictions become 1.25 from different starting values, 1.0 and 0.8, so this is no
        // common factor.
        EXPECT_FLOAT_EQ(w.StaticFriction, 1.25f);
        EXPECT_FLOAT_EQ(w.KineticFriction, 1.25f);
        EXPECT_FLOAT_EQ(w.BaseKineticFriction, 1.25f);
    }
    // Back to simulation, so that the small car shows the effect of the cheat alone.
    CurrentGame.PlayMode = PLAY_MODE_SIMULATION;
    CheatFlags[CHEAT_SMALL_CARS] = 1;
    Player* small = Create(0);
    ASSERT_NE(small, nullptr);
    EXPECT_FLOAT_EQ(small->Car.Scale, 0.5f);
    // Lengths are halved with the scale: the radius from 10 to 5, the wheel offset from -40 to
    // -20, and the sphere from 84 to 42.
    EXPECT_FLOAT_EQ(small->Car.Wheels[0].Radius, 5.0f);
    EXPECT_FLOAT_EQ(small->Car.PartOffsets[CAR_OFFSET_WHEEL_CENTRE].x, -20.0f);
    EXPECT_FLOAT_EQ(small->Car.SimpleSpheres[0].Radius, 0.5f * 1.4f * 60.0f);
}

TEST_F(CarSetupTest, AGhostLoadsNothing)
{
    // The player is put together by hand from the free list instead of through Create, so InitCar
    // and SetupCar can be called directly.
    Player* p = FreePlayerList;
    p->Type = PLAYER_TYPE_GHOST;
    // Filled with ones first, so that the zero expected below proves set-up cleared it.
    p->CarModels.PartFlags = 0xFF;
    GameObject* body = AllocObject();
    ASSERT_NE(body, nullptr);
    p->Car.Body = body;
    p->CarBody = body;
    InitCar(&p->Car);
    SetupCar(p, 1);
    EXPECT_EQ(p->Car.Models, &p->CarModels);
    EXPECT_EQ(p->CarModels.PartFlags, 0);
    EXPECT_EQ(body->Body.Skin.HullCount, 0);
    // The player record outlives this test's body, so both pointers are cleared before the object
    // is freed.
    p->Car.Body = nullptr;
    p->CarBody = nullptr;
    FreeObject(body);
}

TEST_F(CarSetupTest, CarsOfOneTypeShareTheirModelsUntilTheLastOneGoes)
{
    ASSERT_FALSE(BuilderDataRoot().empty());
    saved.Keep(LevelSettings);
    saved.Keep(RenderSettings);
    saved.KeepDataRoot();
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    PlatformClearPathCache();
    // Brightness, mirroring and old film mode take part in deciding whether two cars can share
    // models, so they start from fixed values.
    LevelSettings.ModelRgbPer = 100;
    CurrentGame.Mirrored = 0;
    RenderSettings.OldFilmMode = 0;
    for (int type = 0; type < 2; ++type)
    {
        const char* dir = type == 0 ? "cars\\basic\\" : "cars\\buggy\\";
        snprintf(cars[type].ModelFile[0], CAR_FILE_NAME_LENGTH, "%sbody.m", dir);
        snprintf(cars[type].ModelFile[1], CAR_FILE_NAME_LENGTH, "%swheelf.m", dir);
        cars[type].Body.ModelNum = 0;
        // Just the body and wheel 0 get a model; the other wheels stay at -1.
        cars[type].Wheel[0].ModelNum = 1;
    }
    Player* a = Create(0);
    Player* b = Create(0);
    Player* c = Create(1);
    ASSERT_TRUE(a && b && c);
    const CarModels& am = a->CarModels;
    const CarModels& bm = b->CarModels;
    ASSERT_NE(am.BodyModel, nullptr);
    EXPECT_EQ(bm.BodyModel, am.BodyModel);
    EXPECT_EQ(bm.WheelModels[0], am.WheelModels[0]);
    EXPECT_NE(c->CarModels.BodyModel, am.BodyModel);
    // Three cars but two types give two sets.
    EXPECT_EQ(CarModelSetCount(), 2);
    // The polygons carry the first car's page; the second draws them as its own.
    EXPECT_EQ(am.BodyModel->polys[0].page, CAR_TEXTURE_PAGE_BASE + a->Slot);
    EXPECT_EQ(am.PolyPage, am.OwnPage);
    // The shared polygons name the page of the car that loaded them, so the second car remembers
    // that page beside its own and can tell which one to replace when it draws.
    EXPECT_EQ(bm.PolyPage, am.OwnPage);
    EXPECT_EQ(bm.OwnPage, CAR_TEXTURE_PAGE_BASE + b->Slot);

    // The same files read under another brightness, mirrored or in grey are other models.
    const struct
    {
        const char* what;
        int32_t* value;
        int32_t changed;
    } cases[] = {{"brightness", &LevelSettings.ModelRgbPer, 150},
                 {"mirrored", &CurrentGame.Mirrored, 1},
                 {"old film", &RenderSettings.OldFilmMode, 1}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        const int32_t was = *k.value;
        *k.value = k.changed;
        // The same car type as before, with one setting changed, must load a third set and not
        // join the existing one.
        Player* d = Create(0);
        ASSERT_NE(d, nullptr);
        EXPECT_NE(d->CarModels.BodyModel, am.BodyModel);
        EXPECT_EQ(CarModelSetCount(), 3);
        RemovePlayer(d);
        EXPECT_EQ(CarModelSetCount(), 2);
        *k.value = was;
    }

    // The first car's going leaves the second's models whole.
    const Model* body = am.BodyModel;
    // Noted before the first car goes, to be compared with the model afterwards.
    const int16_t polys = body->polyCount;
    RemovePlayer(a);
    EXPECT_EQ(am.BodyModel, nullptr);
    EXPECT_EQ(bm.BodyModel, body);
    EXPECT_EQ(body->polyCount, polys);
    // With its last user gone the set of this type is freed, and the count drops to the one set of
    // the other car.
    RemovePlayer(b);
    EXPECT_EQ(CarModelSetCount(), 1);
    RemovePlayer(c);
    EXPECT_EQ(CarModelSetCount(), 0);
}

TEST(CarSpring, NeverPushesTheWayOfItsDisplacement)
{
    // The force is -100 * x - 10 * v, cut to zero when it would point the same way as x. For x -1
    // and v -20 it is 100 + 200 = 300; for x -1 and v 20 it would be 100 - 200 = -100 and becomes
    // 0. At x 0 the damping acts uncut, giving -50 for v 5.
    const CarSpring s = {100.0f, 10.0f, 0.0f};
    struct Case
    {
        float x, v, force;
    } cases[] = {
        {0, 0, 0}, {-1, 0, 100}, {1, 0, -100}, {-1, -20, 300}, {-1, 20, 0}, {1, -20, 0}, {0, 5, -50},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(ComputeSpringForce(&s, c.x, c.v), c.force) << c.x << " " << c.v;
    }
}

TEST_F(CarSetupTest, WheelsSteerSpinAndStopAtTheirTravel)
{
    Player* p = Create(0);
    ASSERT_NE(p, nullptr);
    Car& car = p->Car;
    car.Steering = 1.0f;
    car.Wheels[0].SuspensionVelocity = 10000.0f; // far past the travel in one step
    car.EngineVoltage = 1.0f;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        UpdateWheel(&car, i, 0.008f);
    }
    // Full steering times the wheel's ratio of 0.5.
    EXPECT_FLOAT_EQ(car.Wheels[0].SteerAngle, 0.5f);
    // Compared byte by byte: both front wheels must have the identical matrix, not one that is
    // merely close.
    EXPECT_EQ(std::memcmp(&car.Wheels[1].SteerMatrix, &car.Wheels[0].SteerMatrix, sizeof(Matrix)), 0);
    EXPECT_FLOAT_EQ(car.Wheels[0].SuspensionPosition, 5.0f) << "clipped, not bounced";
    // In the air the powered rear wheels spin up; the front ones do not.
    EXPECT_GT(car.Wheels[2].SpinVelocity, 0.0f);
    EXPECT_FLOAT_EQ(car.Wheels[0].SpinVelocity, 0.0f);
}

TEST_F(CarSetupTest, TheReversibleCarSwapsItsRatiosOnceUpsideDown)
{
    Player* p = Create(0);
    ASSERT_NE(p, nullptr);
    Car& car = p->Car;
    car.Type = REVERSIBLE_CAR_TYPE;
    car.Wheels[0].SteerRatio = -0.5f;
    car.Wheels[2].EngineRatio = 100.0f;
    // Up in the body's frame is turned over, which marks the car as lying on its roof.
    p->CarBody->Body.Rotation.up = {0, -1, 0};
    FlipWheelRatiosIfInverted(&car);
    EXPECT_FLOAT_EQ(car.Wheels[0].SteerRatio, 0.5f);
    EXPECT_FLOAT_EQ(car.Wheels[2].EngineRatio, -100.0f);
    // The function is meant to be called repeatedly. If it swapped the signs at each call, the
    // steering would go back and forth for as long as the car lay upside down.
    FlipWheelRatiosIfInverted(&car);
    EXPECT_FLOAT_EQ(car.Wheels[0].SteerRatio, 0.5f) << "the same pose changes nothing";
}

TEST_F(CarSetupTest, TheRightingForceActsOnlyOnOneSidesWheels)
{
    Player* p = Create(0);
    ASSERT_NE(p, nullptr);
    Car& car = p->Car;
    RigidBody& b = p->CarBody->Body;
    car.DownForceMod = 1.0f;
    b.Velocity = {0, 0, 1000};
    struct Case
    {
        unsigned mask;
        bool pushed;
    } cases[] = {{5, true}, {10, true}, {15, false}, {3, false}, {0, false}};
    // Bit i of the mask stands for wheel i. 5 is wheels 0 and 2 and 10 is wheels 1 and 3, the two
    // sides; 3 is the front pair, and 15 has all four down.
    for (const Case& c : cases)
    {
        // Cleared for each case, so a push from the case before is not counted again.
        b.Impulse = {0, 0, 0};
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
        {
            car.Wheels[i].Flags = WHEEL_PRESENT | (c.mask & (1u << i) ? WHEEL_CONTACT_FLOOR : 0u);
        }
        ApplySideRightingForce(&car);
        // Level: f = min(1.5 - 1, 1) = 0.5.
        EXPECT_FLOAT_EQ(b.Impulse.y, c.pushed ? 1000.0f * 0.008f * 0.5f : 0.0f) << c.mask;
        UpdateCarAngularResistance(&car);
        // With any wheel on the floor the damping is AngRes, 0.01. In the air it is multiplied by
        // ResMod: 0.01 * 5 = 0.05.
        EXPECT_FLOAT_EQ(b.AngularDamping, c.mask ? 0.01f : 0.05f) << c.mask;
    }
}

namespace
{
// 1 when a walk from the head of ObjectList meets every colliding object before the first one
// that does not collide, as the collision pass's walk needs.
bool CollidingObjectsLead()
{
    // Turns true at the first object that does not collide; a colliding object met after that
    // breaks the order. An empty list passes.
    bool others = false;
    for (const GameObject* o = ObjectList.Head; o; o = o->NextObject)
    {
        if (o->Body.ObjectCollision && others)
        {
            return false;
        }
        others = others || !o->Body.ObjectCollision;
    }
    return true;
}
} // namespace

TEST_F(CarSetupTest, ARespawnTakesObjectCollisionAwayAndGivesItBack)
{
    // Each new car goes to the head of the list: this one stands before the other.
    Player* other = Create(1);
    ASSERT_NE(other, nullptr);
    Player* p = Create(0);
    ASSERT_NE(p, nullptr);
    GameObject* body = p->CarBody;
    GameObject* prop = AllocObject();
    ASSERT_NE(prop, nullptr);
    // Gives the list a member that does not collide, so there is an order to be broken.
    prop->Body.ObjectCollision = 0;
    ASSERT_TRUE(CollidingObjectsLead());
    ASSERT_EQ(body->Body.ObjectCollision, 1);
    StartCarReposition(p);
    EXPECT_EQ(body->Body.ObjectCollision, 0);
    // Turning off collision in place would leave this car at the head, in front of one that still
    // collides, so the car has to change its place in the list as well.
    EXPECT_TRUE(CollidingObjectsLead()) << "the respawning car stands before the other car";
    EXPECT_EQ(body->AiHandler, CarRespawnAi);
    EXPECT_FLOAT_EQ(p->Car.RepositionTimer, 2.0f);
    StartCarReposition(p);
    EXPECT_FLOAT_EQ(p->Car.RepositionTimer, 2.0f) << "one respawn at a time";
    // The timer of 2 seconds lasts 250 steps of 0.008. The limit of 300 leaves some room and ends
    // the loop if the handler does not change back.
    for (int step = 0; step < 300 && body->AiHandler == CarRespawnAi; ++step)
    {
        body->AiHandler(body);
    }
    EXPECT_EQ(body->AiHandler, CarAi);
    EXPECT_EQ(body->Body.ObjectCollision, 1);
    EXPECT_TRUE(CollidingObjectsLead()) << "the car is left behind an object that does not collide";
    EXPECT_EQ(p->Car.DrawMode, CAR_DRAW_NORMAL);
}

TEST_F(CarSetupTest, ARespawnSlowsTheCarsStepTowardsThePutBackAndLeavesTheFrameTime)
{
    Player* p = Create(0);
    ASSERT_NE(p, nullptr);
    GameObject* body = p->CarBody;
    body->Body.Velocity = {1000.0f, 0.0f, 0.0f};
    // The whole body is copied, so that the slowed step can start from exactly the same state as
    // the full one.
    const RigidBody start = body->Body;
    CarAi(body);
    const float full = body->Body.Position.x - start.Position.x;
    // Makes sure the car really moved; half of nothing would pass the comparison below.
    ASSERT_GT(full, 1.0f);
    body->Body = start;
    StartCarReposition(p);
    // Half a second from the put-back: half a step.
    p->Car.RepositionTimer = 1.5f + FrameTime;
    // The added FrameTime makes up for what this step takes off the timer, so the slowing is
    // worked out at 1.5.
    body->AiHandler(body);
    EXPECT_NEAR(body->Body.Position.x - start.Position.x, 0.5f * full, 0.01f * full);
    // The slower step belongs to this car alone; a changed FrameTime would slow everything else
    // too.
    EXPECT_FLOAT_EQ(FrameTime, 0.008f);
}

TEST_F(CarSetupTest, AStepThatComesOutNotFiniteIsPutBackAtTheLastGoodPlace)
{
    Player* p = Create(0);
    ASSERT_NE(p, nullptr);
    GameObject* body = p->CarBody;
    // One good step comes first, so that there is a last good place to return to.
    CarAi(body);
    const Vector good = body->Body.Position;
    const int32_t before = CarStateRestoreCount;
    // One bad number in a wheel is enough: it spreads through the forces into the body during the
    // step.
    p->Car.Wheels[1].SuspensionForce = NAN;
    CarAi(body);
    EXPECT_EQ(CarStateRestoreCount, before + 1);
    EXPECT_TRUE(IsCarStateFinite(&p->Car));
    EXPECT_FLOAT_EQ(body->Body.Position.y, good.y);
    // The car is put back at rest, not with the speed it had.
    EXPECT_FLOAT_EQ(body->Body.Velocity.y, 0.0f);
}

TEST_F(CarSetupTest, AnEmptyWheelPoolIsCountedAndTheStepGoesOn)
{
    Player* p = Create(0);
    ASSERT_NE(p, nullptr);
    ContactLog = {};
    // A fill count at the limit makes the pool full without creating a single contact.
    WheelContactPool.Used = WHEEL_CONTACT_POOL_SIZE;
    CollisionPoly floor = {};
    floor.FacePlane = {0, -1, 0, 0};
    EXPECT_EQ(CollideWheelWithPoly(&p->Car, 0, &floor), 0);
    EXPECT_EQ(p->Car.WheelContactCount, 0);
    // The refusal goes into the running count and into the count for the step.
    EXPECT_EQ(ContactLog.RefusedWheelContacts, 1);
    EXPECT_EQ(ContactLog.StepRefusedWheelContacts, 1);
}

TEST(SkidMarks, TheRingFadesItsOldestPastNineHundredAndOverwritesPastAThousand)
{
    SavedGlobals saved;
    saved.Keep(SkidMarkRing);
    ResetSkidMarks();
    SkidStart start = {1, 0, {0, 0, 0}, {0, 0, 1}, {0, -1, 0}, 4.0f};
    SkidStart current = start;
    // Ten units further along z, so the mark has a length and a direction.
    current.Point = {0, 0, 10};
    AddSkidMark(&start, &current, 0x020203);
    // The first mark was added above, so 899 more make 900.
    for (int k = 1; k < 900; ++k)
    {
        AddSkidMark(&start, &current, 0x808080);
    }
    EXPECT_EQ(SkidMarkRing.InUse, 900);
    EXPECT_EQ(SkidMarkRing.Marks[0].StartColourA, 0x020203u) << "nothing fades at 900";
    AddSkidMark(&start, &current, 0x808080);
    // Each colour byte loses 2 and stops at zero on its own: 02, 02, 03 become 00, 00, 01.
    // Subtracting from the number as a whole could borrow from one channel to the next.
    EXPECT_EQ(SkidMarkRing.Marks[0].StartColourA, 0x000001u);
    EXPECT_EQ(SkidMarkRing.Marks[0].EndColourB, 0x000001u);
    // One mark over the limit fades one mark; the second oldest is still untouched.
    EXPECT_EQ(SkidMarkRing.Marks[1].StartColourA, 0x808080u);
    // A hundred more bring the total to 1001, one more than the ring holds, so the last goes into
    // slot 0 and Next moves on to 1.
    for (int k = 901; k < 1001; ++k)
    {
        AddSkidMark(&start, &current, 0x404040);
    }
    EXPECT_EQ(SkidMarkRing.InUse, 1000);
    EXPECT_EQ(SkidMarkRing.Next, 1);
    EXPECT_EQ(SkidMarkRing.Marks[0].StartColourA, 0x404040u) << "the 1001st overwrote the oldest";
    // The quad spans the start edge to the current edge, across the direction of travel.
    const SkidMark& m = SkidMarkRing.Marks[0];
    // The width of 4 is measured from the middle to one edge, so the two edges are 8 apart.
    EXPECT_FLOAT_EQ(std::fabs(m.StartA.x - m.StartB.x), 8.0f);
    EXPECT_FLOAT_EQ(m.EndA.z, 10.0f);
}
