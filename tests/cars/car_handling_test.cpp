// How the built-in cars answer what a driver does to them: the flip key on a car on its roof.
#include "drive_fixture.h"

#include "cars/car_steps.h"

namespace
{
constexpr float ARENA_HALF = 40000.0f;
} // namespace

// Dropped on its roof, every car lies there until the flip key is pressed; then it is lifted and
// turned upright facing the way it faced, and drives off on four wheels. Pressed while the car
// stands on its wheels, the key does nothing.
TEST_F(DriveTest, TheFlipKeyRightsACarOnItsRoofWhereItLies)
{
    LoadArena(ARENA_HALF, 0.0f);
    Matrix roof = Identity();
    roof.right = {-1.0f, 0.0f, 0.0f};
    roof.up = {0.0f, -1.0f, 0.0f};
    for (int32_t type = 0; type < BUILT_IN_CAR_TYPE_COUNT; ++type)
    {
        SCOPED_TRACE(CarInfoTable[type].Name);
        Player* p = AddCar(PLAYER_TYPE_LOCAL, type, {0.0f, -200.0f, 0.0f}, roof);
        ASSERT_NE(p, nullptr);
        GameObject* body = p->CarBody;
        Script({KeyDown(150, Key(KEY_RESET)), KeyUp(152, Key(KEY_RESET)),
                KeyDown(272, Key(KEY_FWD))});
        for (int f = 0; f < 150; ++f)
        {
            Frame();
        }
        ASSERT_LT(body->Body.Rotation.up.y, -0.9f) << "not on its roof";
        const Vector at = body->Body.Position, look = body->Body.Rotation.look;
        Frame();
        EXPECT_EQ(body->AiHandler, CarRepositionAi) << "the key started no flip";
        float highest = at.y;
        for (int f = 0; f < 120; ++f)
        {
            Frame();
            highest = std::min(highest, body->Body.Position.y);
        }
        EXPECT_NE(body->AiHandler, CarRepositionAi) << "still righting after 2 s";
        EXPECT_GT(body->Body.Rotation.up.y, 0.99f);
        EXPECT_GT(DotProduct(body->Body.Rotation.look, look), 0.99f) << "turned about";
        EXPECT_NEAR(body->Body.Position.x, at.x, 5.0f);
        EXPECT_NEAR(body->Body.Position.z, at.z, 5.0f);
        // Lifted as it turns, so it does not grind its wheels through the floor.
        EXPECT_LT(highest, at.y - 20.0f);
        EXPECT_EQ(WheelsOnFloor(p), 4);
        for (int f = 0; f < 60; ++f)
        {
            Frame();
        }
        EXPECT_GT(ForwardSpeed(p), 300.0f) << "does not drive off";
        // On its wheels the key does nothing.
        const ScriptedInputEvent press[] = {KeyDown(0, Key(KEY_RESET)), KeyUp(1, Key(KEY_RESET))};
        PlatformAppendScriptedInput(press, 2);
        Frame();
        Frame();
        EXPECT_NE(body->AiHandler, CarRepositionAi);
        RemovePlayer(p);
    }
}
