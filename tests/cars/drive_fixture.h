// Cars of the data builder's car table driven headless on a builder level or on a flat arena:
// scripted keys reach the car through the game's own controls (ReadLocalControls,
// ApplyCarControls), and every 8 ms step runs the object control, collision and move passes.
#pragma once
#include "../input/scripted_input.h"
#include "../physics/contact_fixture.h"
#include "scripted_keys.h"
#include "cars/car.h"
#include "cars/car_info.h"
#include "frontend/name_codes.h"
#include "input/key_bindings.h"
#include "level/level_info.h"
#include "level/level_list.h"
#include "level/level_load.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "support/builder_data.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

class DriveTest : public ContactTest
{
protected:
    // The keys HoldKey holds.
    static inline ScriptedKeys Keys;

    void SetUp() override
    {
        ContactTest::SetUp();
        saved.Keep(CarInfoTable);
        saved.Keep(CarInfoCount);
        saved.Keep(PlayerTable);
        saved.Keep(ActivePlayerList);
        saved.Keep(ActivePlayerTail);
        saved.Keep(FreePlayerList);
        saved.Keep(PlayerCount);
        saved.Keep(LocalPlayer);
        saved.Keep(LevelSettings);
        saved.Keep(LevelStartPos);
        saved.Keep(CheatFlags);
        saved.Keep(CountdownTime);
        saved.Keep(RegistrySettings);
        saved.Keep(KeyBindings);
        saved.Keep(CurrentGame);
        KeepInputState(&saved);
        saved.Then(
            []
            {
                ReleaseInput();
                PlatformUseSdlInput();
                PlatformUseVirtualClock(0);
            });
        saved.KeepDataRoot();
        PlatformSetDataRoot(BuilderDataRoot().c_str());
        PlatformClearPathCache();
        PlatformSetVirtualClock(0);
        PlatformUseVirtualClock(1);
        CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
        CurrentGame.Paused = 0;
        CountdownTime = 0;
        RegistrySettings.Joystick = 0;
        ASSERT_EQ(LoadAllCarInfo(), 1);
        AddCentreOfMassOffsets();
        DeriveCarInfoFields();
        InitPlayerTable();
        AddGravity();
        Script({});
    }

    void TearDown() override
    {
        RemoveAllPlayers();
        FreeCarInfoTable();
        ContactTest::TearDown();
    }

    // Level 0's world collision and start position.
    void LoadStartLevel()
    {
        const std::string dir = LevelInfoTable[0].Directory;
        std::ifstream in(BuilderDataRoot() / "levels" / dir / (dir + ".ncp"), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        ASSERT_EQ(ReadWorldCollision(bytes.data(), bytes.size()), COLLISION_FILE_OK);
        LoadLevelInfo(dir.c_str());
        LevelStartPos = {LevelSettings.StartPos, LevelSettings.StartRot, LevelSettings.StartGrid};
    }

    static void Script(const std::vector<ScriptedInputEvent>& events)
    {
        Keys.Clear();
        ReleaseInput();
        StartScriptedInput({}, events);
        SetDefaultBindings();
    }

    static int Key(int action)
    {
        return ScriptedKeys::Key(action);
    }

    // Presses or lets go of a key from the next frame on, as a driver reacting to the car does.
    static void HoldKey(int action, bool down)
    {
        Keys.Hold(action, down);
    }

    // One frame of a driver aiming at a point at a speed, with the keys.
    static void DriveTowards(const Player* p, const Vector& point, float speed)
    {
        Keys.DriveTowards(p, point, speed);
        Frame();
    }

    static Player* AddCar(int32_t type, int32_t carType, const Vector& at, const Matrix& m)
    {
        const int32_t method = type == PLAYER_TYPE_LOCAL ? CONTROL_METHOD_LOCAL : CONTROL_METHOD_NONE;
        return CreatePlayer(type, method, carType, &at, &m);
    }

    static Player* AddGridCar(int32_t carType, int32_t slot)
    {
        Vector at;
        Matrix m;
        GetStartGridPosition(slot, &at, &m);
        return AddCar(PLAYER_TYPE_LOCAL, carType, at, m);
    }

    // One sixtieth of a second of input, then the steps that fit in it (two of 8 ms).
    static void Frame()
    {
        PlatformAdvanceVirtualClock(PLATFORM_COUNTER_FREQUENCY / 60);
        RunInputFrame();
        for (int i = 0; i < 2; ++i)
        {
            Step();
        }
    }

    static void Step()
    {
        FrameTime = STEP_TIME;
        UpdatePlayerControls();
        ProcessObjectAi();
        ProcessObjectMoves();
        RaceTime += STEP_MS;
    }

    static const Matrix& Identity()
    {
        static const Matrix m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        return m;
    }

    // How far below its centre of mass a car's wheels reach.
    static float WheelReach(int32_t carType)
    {
        float lowest = -1.0e9f;
        for (const WheelInfo& w : CarInfoTable[carType].Wheel)
        {
            lowest = std::max(lowest, w.Offset1.y + w.Offset2.y + w.Radius);
        }
        return lowest;
    }

    // Standing on a floor at y = 0, looking along +z, the wheels just touching.
    static Vector StandingAt(int32_t carType, float x, float z)
    {
        return {x, -WheelReach(carType) - 1.0f, z};
    }

    static float Speed(const Player* p)
    {
        const Vector& v = p->CarBody->Body.Velocity;
        return VectorLength(&v);
    }

    static float ForwardSpeed(const Player* p)
    {
        return ScriptedKeys::ForwardSpeed(p);
    }

    static int WheelsOnFloor(const Player* p)
    {
        int n = 0;
        for (const Wheel& w : p->Car.Wheels)
        {
            n += (w.Flags & WHEEL_PRESENT) && (w.Flags & WHEEL_CONTACT_FLOOR) ? 1 : 0;
        }
        return n;
    }
};
