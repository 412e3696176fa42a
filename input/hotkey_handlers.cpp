// The built-in hotkeys: the main camera's modes, the two inset windows, changing and placing the
// local car, and two debugging aids. Developer keys work only outside consumer mode or with
// their name-code flag.
#include "ai/ai_driver.h"
#include "cars/car.h"
#include "cars/car_info.h"
#include "cars/car_messages.h"
#include "frontend/name_codes.h"
#include "input/hotkeys.h"
#include "maths/matrix.h"
#include "objects/objects.h"
#include "race/cameras.h"
#include "race/ghost_car.h"
#include "race/players.h"
#include "race/replay.h"
#include "render/debug_drawing.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <cstdio>

int32_t ScreenGrabCounter = 0;
int32_t VisiFromLocalCar = 0;

namespace
{
// Inset windows in 640x480 units.
constexpr float REAR_VIEW_X = 96.0f;
constexpr float PIP_X = 396.0f;
constexpr float INSET_Y = 32.0f;
constexpr float INSET_WIDTH = 144.0f;
constexpr float INSET_HEIGHT = 108.0f;
constexpr int32_t REAR_VIEW_FOLLOW_MODE = 4;
constexpr float CAR_AHEAD_OF_CAMERA = 256.0f;

GameObject* LocalCarBody()
{
    return LocalPlayer ? LocalPlayer->CarBody : nullptr;
}

bool DevCameraKeysOn()
{
    return ConsumerMode == 0 || CheatFlags[CHEAT_DEV_CAMERA] != 0;
}

bool IsNetworkGame()
{
    return CurrentGame.GameType == GAME_TYPE_MULTIPLAYER ||
           CurrentGame.GameType == GAME_TYPE_BATTLE_TAG;
}

// Gives the local car the type find picks and sets it up again where it stands.
void ChangeLocalCar(int32_t (*find)(int32_t))
{
    if (WatchingReplay || !CheatFlags[CHEAT_CHANGE_CAR])
    {
        return;
    }
    GameObject* body = LocalCarBody();
    if (!body)
    {
        return;
    }
    Vector position = body->Body.Position;
    Matrix orientation = body->Body.Rotation;
    CurrentGame.CarType = find(CurrentGame.CarType);
    SetupCar(LocalPlayer, CurrentGame.CarType);
    PlaceCar(&LocalPlayer->Car, &position, &orientation);
    ResetAerial(&LocalPlayer->Car);
    InitPlayerAi(LocalPlayer);
    if (IsNetworkGame())
    {
        SendCarChange(CurrentGame.CarType);
    }
}

// Opens an inset window; an open one is given back first so that no camera is left orphaned.
Camera* OpenInset(Camera* open, float x)
{
    if (open)
    {
        FreeCamera(open);
    }
    return AddCamera(x, INSET_Y, INSET_WIDTH, INSET_HEIGHT, VIEW_TYPE_INSET);
}

bool IsInActiveList(const Player* player)
{
    for (const Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p == player)
        {
            return true;
        }
    }
    return false;
}

bool IsPipCandidate(const Player* p)
{
    return p->Type != PLAYER_TYPE_NONE && p->Type != PLAYER_TYPE_LOCAL && p->CarBody;
}

const Player* FindPipCandidate(const Player* from)
{
    for (const Player* p = from; p; p = p->Next)
    {
        if (IsPipCandidate(p))
        {
            return p;
        }
    }
    return nullptr;
}
} // namespace

void HotkeyMoveCarToCamera()
{
    GameObject* body = LocalCarBody();
    if (ConsumerMode || !MainCamera || !body)
    {
        return;
    }
    const Vector ahead = {0.0f, 0.0f, CAR_AHEAD_OF_CAMERA};
    Vector position;
    TransformPoint(&MainCamera->Orientation, &MainCamera->Position, &ahead, &position);
    // Upright, facing where the camera faces across the ground.
    const Vector& right = MainCamera->Orientation.right;
    Matrix orientation = {right, {0.0f, 1.0f, 0.0f}, {-right.z, 0.0f, right.x}};
    PlaceCar(&LocalPlayer->Car, &position, &orientation);
}

void HotkeyPreviousCar()
{
    ChangeLocalCar(FindPreviousSelectableCar);
}

void HotkeyNextCar()
{
    ChangeLocalCar(FindNextSelectableCar);
}

void HotkeyNextFollowCamera()
{
    GameObject* body = LocalCarBody();
    if (!StartLineCameraDone || !body || LocalPlayer->FinishTime || !MainCamera)
    {
        return;
    }
    if (MainCamera->Mode != CAMERA_MODE_FOLLOW)
    {
        SetCameraFollow(MainCamera, body, 0);
        return;
    }
    MainCamera->SubMode += 1;
    if (MainCamera->SubMode <= 1)
    {
        SetCameraFollow(MainCamera, body, MainCamera->SubMode);
    }
    else
    {
        SetCameraAttached(MainCamera, body, 0);
    }
}

void HotkeyRearViewWindow()
{
    GameObject* body = LocalCarBody();
    if (!CurrentGame.RearViewOn && !body)
    {
        return; // nothing to look back from
    }
    CurrentGame.RearViewOn = !CurrentGame.RearViewOn;
    if (CurrentGame.RearViewOn)
    {
        RearViewCamera = OpenInset(RearViewCamera, REAR_VIEW_X);
        if (!RearViewCamera)
        {
            CurrentGame.RearViewOn = 0; // no camera free: the window stays shut
            return;
        }
        SetCameraFollow(RearViewCamera, body, REAR_VIEW_FOLLOW_MODE);
    }
    else if (RearViewCamera)
    {
        FreeCamera(RearViewCamera);
        RearViewCamera = nullptr;
    }
}

void HotkeyPipWindow()
{
    if (CurrentGame.GameType == GAME_TYPE_BATTLE_TAG && !(LocalPlayer && LocalPlayer->FinishTime))
    {
        return;
    }
    GameObject* body = LocalCarBody();
    if (!CurrentGame.PipOn && !body)
    {
        return;
    }
    CurrentGame.PipOn = !CurrentGame.PipOn;
    if (CurrentGame.PipOn)
    {
        PipCamera = OpenInset(PipCamera, PIP_X);
        if (!PipCamera)
        {
            CurrentGame.PipOn = 0;
            return;
        }
        PipCamera->Target = body;
        HotkeyNextPipTarget();
    }
    else if (PipCamera)
    {
        FreeCamera(PipCamera);
        PipCamera = nullptr;
    }
}

void HotkeyNextPipTarget()
{
    if (!PipCamera)
    {
        return;
    }
    // A target whose owner has left the race gives no place to start from: start at the head.
    const Player* owner = PipCamera->Target ? PipCamera->Target->Owner : nullptr;
    const Player* from = owner && IsInActiveList(owner) ? owner->Next : ActivePlayerList;
    const Player* next = FindPipCandidate(from);
    if (!next)
    {
        next = FindPipCandidate(ActivePlayerList);
    }
    if (next && (next->Type != PLAYER_TYPE_GHOST || GhostCarShown))
    {
        SetCameraRail(PipCamera, next->CarBody, 0);
        return;
    }
    // Nobody to watch: the window goes while PipOn stays set, so the next F3 only clears it.
    FreeCamera(PipCamera);
    PipCamera = nullptr;
}

void HotkeyRailCamera()
{
    GameObject* body = LocalCarBody();
    if (!DevCameraKeysOn() || !MainCamera || !body)
    {
        return;
    }
    // Rail has sub-modes 0 and 1; the key swaps them and starts from 0 in any other mode.
    int32_t subMode = MainCamera->Mode == CAMERA_MODE_RAIL && MainCamera->SubMode == 0 ? 1 : 0;
    SetCameraRail(MainCamera, body, subMode);
}

void HotkeyFreeCamera()
{
    if (!DevCameraKeysOn() || CurrentGame.GameType == GAME_TYPE_BATTLE_TAG || !MainCamera)
    {
        return;
    }
    if (MainCamera->Mode == CAMERA_MODE_FREE && !MainCamera->Target)
    {
        SetCameraFree(MainCamera, LocalCarBody(), 0);
    }
    else
    {
        SetCameraFree(MainCamera, nullptr, 0);
    }
}

void HotkeyToggleVisiFromCar()
{
    if (ConsumerMode == 0)
    {
        VisiFromLocalCar = !VisiFromLocalCar;
    }
}

void HotkeyScreenGrab()
{
    if (ConsumerMode != 0)
    {
        return;
    }
    char name[32];
    snprintf(name, sizeof(name), "grab%4.4ld.bmp", static_cast<long>(ScreenGrabCounter));
    // Wraps instead of overflowing after the last number.
    ScreenGrabCounter = static_cast<int32_t>(static_cast<uint32_t>(ScreenGrabCounter) + 1u);
    SaveScreenGrab(name);
}
