// Player controls: the record through which every car is driven, the control methods that fill
// it once per physics step, and the masking of it by the race state.
#pragma once
#include <cstdint>

#include "input/key_bindings.h"

struct Player;
struct GameObject;

struct PlayerControls
{
    uint32_t ChangedMask; // CONTROL_CHANGED_* against the previous step
    int8_t Steering;      // -127 full left .. 127 full right
    int8_t PreviousSteering;
    int8_t Throttle; // -127 full forward .. 127 full reverse
    int8_t PreviousThrottle;
    uint16_t Flags;        // ControlFlag bits held in this step
    uint16_t NewlyPressed; // held now and not in the previous step
    uint16_t Accumulated;  // held since the network sender last cleared it
    uint16_t PreviousFlags;
};
static_assert(sizeof(PlayerControls) == 16);

enum ControlFlag : uint16_t
{
    CONTROL_FIRE = 0x10,
    CONTROL_FLIP = 0x20,
    CONTROL_REPOSITION = 0x40,
    CONTROL_HORN = 0x80,
    CONTROL_SEL_WEAPON = 0x200,
    CONTROL_FINISHED = 0x800,
    CONTROL_PAUSE = 0x1000,
    CONTROL_CATCHUP_MASK = 0xE000,
};

// The catch-up level of the computer drivers and the battle-tag holder, in bits 13-15.
constexpr int CONTROL_CATCHUP_SHIFT = 13;

enum ControlChanged
{
    CONTROL_CHANGED_STEERING = 0x1,
    CONTROL_CHANGED_THROTTLE = 0x2,
    CONTROL_CHANGED_FLAGS = 0x4,
};

enum ControlMethod
{
    CONTROL_METHOD_NONE = 0,
    CONTROL_METHOD_LOCAL,
    CONTROL_METHOD_COMPUTER,
    CONTROL_METHOD_KEEP,
    CONTROL_METHOD_REMOTE,
    CONTROL_METHOD_REPLAY,
    CONTROL_METHOD_RANDOM,
};

// Fills the player's controls once per physics step.
typedef void (*ControlMethodFunction)(Player* player);
// Turns the controls into car inputs.
typedef void (*CarControlFunction)(PlayerControls* controls, GameObject* body);

// A computer car, or the local car while the developer switch hands it to the computer driver
// (Right Ctrl held gives it back to the keys).
bool IsDrivenByComputer(const Player* player);
// One physics step of controls for every player of the active list.
void UpdatePlayerControls();
// Installs the control-method function of the method and clears the player's controls.
void SetControlMethod(Player* player, int32_t method);
void ClearPlayerControls(PlayerControls* controls);
// Clears bits 0 and 1 when both are set, and bits 2 and 3 when both are set.
void ClearOpposingControlBits(uint16_t* flags);
// -127 .. 127 from a pair of bindings: keys and buttons count full, axes by their deflection.
int8_t ReadBindingAxis(KeyBinding negative, KeyBinding positive);

// Control-method functions.
void ReadLocalControls(Player* player);
void ReadRemoteControls(Player* player);
void ReadReplayControls(Player* player);
// Front-end display cars: drive one way for a while, then turn the other way.
void ReadRandomControls(Player* player);
