/*
 * Each physics step, this code turns keys, joystick, received car states or computer driving into
 * a player's PlayerControls record and hands it to the car. UpdatePlayerControls walks the active
 * list: the control method fills the record, MaskControls removes what the race state forbids, and
 * CarControl receives the result. Edges and changes are then worked out against the previous step,
 * and the flags are cleared for the next one. SetControlMethod chooses the function that does the
 * filling, and RunControlMethod calls it unless the computer has taken over the local car.
 */
#include "input/player_controls.h"

#include "ai/ai_driver.h"
#include "input/input_devices.h"
#include "objects/objects.h"
#include "platform/random.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/replay.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <cstring>

namespace
{
constexpr int RIGHT_CTRL_KEY = 157;
constexpr int CONTROL_FULL = 127;
// The masks name the flags that survive each state. None of them holds the catch-up bits, so those
// are dropped as well.
constexpr uint16_t ZAPPED_KEEPS = CONTROL_PAUSE | 0x400 | CONTROL_FIRE;
constexpr uint16_t FINISHED_KEEPS = CONTROL_PAUSE | CONTROL_HORN;
constexpr uint16_t COUNTDOWN_KEEPS = CONTROL_PAUSE | CONTROL_HORN;
constexpr float HARD_IMPACT = 400.0f;
constexpr float RANDOM_CONTROL_TIME = 3.0f;

struct BindingFlag
{
    int action;
    uint16_t flag;
};

const BindingFlag LocalBindingFlags[] = {
    {KEY_FIRE, CONTROL_FIRE},
    {KEY_RESET, CONTROL_FLIP},
    {KEY_REPOSITION, CONTROL_REPOSITION},
    {KEY_HONKA, CONTROL_HORN},
    {KEY_SEL_WEAPON, CONTROL_SEL_WEAPON},
    {KEY_PAUSE, CONTROL_PAUSE},
};

// A control byte from outside: -128 has no opposite, so it becomes -127.
int8_t ClampControl(int value)
{
    if (value > CONTROL_FULL)
    {
        return CONTROL_FULL;
    }
    if (value < -CONTROL_FULL)
    {
        return -CONTROL_FULL;
    }
    return static_cast<int8_t>(value);
}

// The direction a display car turns to: the opposite of the last, or a random one from rest.
int8_t ReverseOrPick(int8_t value)
{
    if (value != 0)
    {
        return ClampControl(-value);
    }
    return static_cast<float>(Random()) / RANDOM_MAX > 0.5f ? CONTROL_FULL : -CONTROL_FULL;
}

// The newest received state of the player's car; none when the ring order is damaged.
const RemoteCarState* NewestRemoteState(const Player* player)
{
    int32_t slot = player->Car.RemoteStateOrder[REMOTE_CAR_STATE_COUNT - 1];
    if (slot < 0 || slot >= REMOTE_CAR_STATE_COUNT)
    {
        return nullptr;
    }
    return &player->Car.RemoteStates[slot];
}

// Steering and throttle are overwritten, not added to. With no usable state the record stays as it
// is, so a player who is neither local nor computer keeps the last steering and throttle while the
// flags stay at zero.
void TakeRemoteState(Player* player)
{
    const RemoteCarState* state = NewestRemoteState(player);
    if (!state)
    {
        return;
    }
    player->Controls.Steering = ClampControl(state->Steering);
    player->Controls.Throttle = ClampControl(state->Throttle);
    player->Controls.Flags = state->Flags;
}

// How far one binding pushes its end of an axis: full for a held key or button, the deflection
// for an axis moved in the bound direction.
int BindingPush(KeyBinding binding)
{
    int32_t value = 0;
    int kind = GetBindingKind(binding);
    // The joystick is read for axis bindings alone; other kinds leave value at 0.
    if (kind == BINDING_AXIS_NEGATIVE || kind == BINDING_AXIS_POSITIVE)
    {
        value = GetJoystickAxisValue(GetChosenJoystick(), &JoystickState, GetBindingCode(binding));
    }
    switch (kind)
    {
    case BINDING_KEY:
    case BINDING_BUTTON:
        return IsBindingPressed(&binding) ? CONTROL_FULL : 0;
    case BINDING_AXIS_NEGATIVE:
        return value < 0 ? -value : 0;
    case BINDING_AXIS_POSITIVE:
        return value > 0 ? value : 0;
    default:
        return 0;
    }
}

// A local car under computer control bypasses its ControlFunction, and in a replay it gets no new
// input here at all. A computer player has already been driven by UpdatePlayerControls, so here it
// just runs its function if one is installed, such as the replay reader.
void RunControlMethod(Player* player)
{
    if (player->Type == PLAYER_TYPE_LOCAL && IsDrivenByComputer(player))
    {
        if (!WatchingReplay)
        {
            UpdateComputerControls(player);
        }
        return;
    }
    if (player->ControlFunction)
    {
        player->ControlFunction(player);
    }
}

// Zapped, paused, finished and counting-down players lose what the race state forbids.
void MaskControls(Player* player)
{
    PlayerControls& c = player->Controls;
    // Steering still works while zapped; the throttle does not.
    if (player->Car.ZappedTimer > 0.0f)
    {
        c.Throttle = 0;
        c.Flags &= ZAPPED_KEEPS;
    }
    if (CurrentGame.Paused)
    {
        c.Steering = 0;
        c.Throttle = 0;
        c.Flags = 0;
        c.NewlyPressed = 0;
        c.Accumulated = 0;
    }
    if (player->FinishTime != 0)
    {
        c.Throttle = 0;
        c.Flags = (c.Flags & FINISHED_KEEPS) | CONTROL_FINISHED;
    }
    // PreviousFlags later stores the masked flags, so a fire button held through the countdown
    // counts as newly pressed in the first step after it.
    if (CountdownTime != 0)
    {
        c.Flags &= COUNTDOWN_KEEPS;
    }
}
} // namespace

bool IsDrivenByComputer(const Player* player)
{
    if (player->Type == PLAYER_TYPE_COMPUTER)
    {
        return true;
    }
    return player->Type == PLAYER_TYPE_LOCAL && ConsumerMode == 0 && AiDriveLocal &&
           !KeyboardState[RIGHT_CTRL_KEY];
}

void UpdatePlayerControls()
{
    for (Player* player = ActivePlayerList; player; player = player->Next)
    {
        if (!WatchingReplay && player->Type == PLAYER_TYPE_COMPUTER)
        {
            UpdateComputerControls(player);
        }
        if (player->Car.Type == REVERSIBLE_CAR_TYPE)
        {
            FlipWheelRatiosIfInverted(&player->Car);
        }
        RunControlMethod(player);
        MaskControls(player);

        PlayerControls& c = player->Controls;
        // The XOR finds bits that differ and the AND keeps those now set: previous 0x80 and
        // current 0x90 give 0x10.
        c.NewlyPressed = static_cast<uint16_t>((c.Flags ^ c.PreviousFlags) & c.Flags);
        c.Accumulated |= c.Flags;
        if (player->CarControl)
        {
            player->CarControl(&c, player->CarBody);
        }
        // This comparison has to come before the Previous fields are overwritten, or nothing would
        // ever count as changed.
        c.ChangedMask = (c.Steering != c.PreviousSteering ? CONTROL_CHANGED_STEERING : 0) |
                        (c.Throttle != c.PreviousThrottle ? CONTROL_CHANGED_THROTTLE : 0) |
                        (c.Flags != c.PreviousFlags ? CONTROL_CHANGED_FLAGS : 0);
        c.PreviousSteering = c.Steering;
        c.PreviousThrottle = c.Throttle;
        c.PreviousFlags = c.Flags;
        // ReadLocalControls ORs its bits in, so without this reset a released button would stay
        // held.
        c.Flags = 0;
        // Other player types keep steering and throttle, which lets ReadRandomControls reverse the
        // last direction and TakeRemoteState skip a step.
        if (player->Type == PLAYER_TYPE_LOCAL || player->Type == PLAYER_TYPE_COMPUTER)
        {
            c.Steering = 0;
            c.Throttle = 0;
        }
    }
}

// Method 3 and numbers outside 0 to 6 leave the installed function alone, yet the controls are
// cleared in every case.
void SetControlMethod(Player* player, int32_t method)
{
    struct MethodEntry
    {
        int keeps; // the method leaves the function as it is
        ControlMethodFunction function;
    };
    // Indexed by ControlMethod, so the rows must stay in the order of that enum. The computer
    // method has no function because UpdateComputerControls is called directly.
    static const MethodEntry Methods[] = {
        {0, nullptr},            {0, ReadLocalControls},  {0, nullptr},
        {1, nullptr},            {0, ReadRemoteControls}, {0, ReadReplayControls},
        {0, ReadRandomControls},
    };
    constexpr int32_t count = sizeof(Methods) / sizeof(Methods[0]);
    if (method >= 0 && method < count && !Methods[method].keeps)
    {
        player->ControlFunction = Methods[method].function;
    }
    ClearPlayerControls(&player->Controls);
}

// The Previous fields go to zero too, so a button still held afterwards counts as newly pressed
// again.
void ClearPlayerControls(PlayerControls* controls)
{
    memset(controls, 0, sizeof(*controls));
}

// The two pairs are tested separately: 0x7 becomes 0x4, 0xF becomes 0, and 0x5 stays.
void ClearOpposingControlBits(uint16_t* flags)
{
    if ((*flags & 0x3) == 0x3)
    {
        *flags &= static_cast<uint16_t>(~0x3);
    }
    if ((*flags & 0xC) == 0xC)
    {
        *flags &= static_cast<uint16_t>(~0xC);
    }
}

// Opposite pushes cancel: both keys held give 127 - 127 = 0, while a positive key against a
// negative axis deflection of 40 gives 87.
int8_t ReadBindingAxis(KeyBinding negative, KeyBinding positive)
{
    return ClampControl(BindingPush(positive) - BindingPush(negative));
}

void ReadLocalControls(Player* player)
{
    PlayerControls& c = player->Controls;
    int steering = ReadBindingAxis(KeyBindings[KEY_LEFT], KeyBindings[KEY_RIGHT]);
    // In a mirrored game left and right change places, so the sign flips.
    c.Steering = ClampControl(CurrentGame.Mirrored ? -steering : steering);
    c.Throttle = ReadBindingAxis(KeyBindings[KEY_FWD], KeyBindings[KEY_BACK]);
    for (const BindingFlag& b : LocalBindingFlags)
    {
        if (IsBindingPressed(&KeyBindings[b.action]))
        {
            c.Flags |= b.flag;
        }
    }
}

void ReadRemoteControls(Player* player)
{
    if (player->Type == PLAYER_TYPE_NONE)
    {
        // Removing the function makes RunControlMethod pass over this player from the next step
        // on.
        player->ControlFunction = nullptr;
        return;
    }
    TakeRemoteState(player);
}

void ReadReplayControls(Player* player)
{
    TakeRemoteState(player);
}

// A hard impact reverses both axes at once and restarts the timer; otherwise they reverse when the
// timer runs out. After an impact an axis at 0 stays 0, whereas the timer branch picks a random
// direction for it, which is how a freshly cleared record starts moving.
void ReadRandomControls(Player* player)
{
    PlayerControls& c = player->Controls;
    const GameObject* body = player->CarBody;
    if (body && body->Body.ImpactStrength >= HARD_IMPACT)
    {
        c.Steering = ClampControl(-c.Steering);
        c.Throttle = ClampControl(-c.Throttle);
        player->RandomControlTimer = RANDOM_CONTROL_TIME;
    }
    else if (player->RandomControlTimer <= 0.0f)
    {
        c.Steering = ReverseOrPick(c.Steering);
        c.Throttle = ReverseOrPick(c.Throttle);
        player->RandomControlTimer = RANDOM_CONTROL_TIME;
    }
    player->RandomControlTimer -= FrameTime;
}
