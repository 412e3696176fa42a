// The SDL2 input backend: keyboard and mouse of the main window, raw joysticks, haptics.
#include "platform/input_backend.h"
#include "platform/sdl_window.h"

#include <cstdio>
#include <cstring>

namespace
{
// Serves the input backend's calls from SDL: key, mouse and joystick state is polled on each read,
// while wheel movement and focus gains arrive through an event watch and wait in WheelMovement and
// Refocused. SdlInit builds the two key tables and starts the subsystems, so it must run before
// the other calls. SdlOpenDevice places a joystick and its haptic side in a slot of Devices, and
// that slot's number is the handle for later device calls. Effects pass through BuildEffect, both
// when created and when started, to turn the game's units into SDL's.
constexpr int MAX_DEVICES = 16;
// One wheel step counts as 120 units of z movement.
constexpr int WHEEL_NOTCH = 120;
// The strength in the game's effect parameters that maps to SDL's full level.
constexpr int FULL_STRENGTH = 10000;
constexpr int MAX_EFFECTS = 16;

// One pair of the table from which SdlInit fills both lookup directions. Two scancodes may share a
// key code, as both backslash keys do with 43.
struct KeyMapping
{
    SDL_Scancode scancode;
    uint8_t keyCode;
};

// SDL scancodes to the classic key numbering; keys not listed have no code.
const KeyMapping KeyMappings[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_F13, 100},
    {SDL_SCANCODE_F14, 101},
    {SDL_SCANCODE_F15, 102},
    {SDL_SCANCODE_INTERNATIONAL2, 112},
    {SDL_SCANCODE_INTERNATIONAL1, 115},
    {SDL_SCANCODE_INTERNATIONAL4, 121},
    {SDL_SCANCODE_INTERNATIONAL5, 123},
    {SDL_SCANCODE_INTERNATIONAL3, 125},
    {SDL_SCANCODE_KP_EQUALS, 141},
    {SDL_SCANCODE_AUDIOPREV, 144},
    {SDL_SCANCODE_AUDIONEXT, 153},
    {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_MUTE, 160},
    {SDL_SCANCODE_CALCULATOR, 161},
    {SDL_SCANCODE_AUDIOPLAY, 162},
    {SDL_SCANCODE_AUDIOSTOP, 164},
    {SDL_SCANCODE_VOLUMEDOWN, 174},
    {SDL_SCANCODE_VOLUMEUP, 176},
    {SDL_SCANCODE_AC_HOME, 178},
    {SDL_SCANCODE_KP_COMMA, 179},
    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
    {SDL_SCANCODE_POWER, 222},
    {SDL_SCANCODE_SLEEP, 223},
    {SDL_SCANCODE_AC_SEARCH, 229},
    {SDL_SCANCODE_AC_BOOKMARKS, 230},
    {SDL_SCANCODE_AC_REFRESH, 231},
    {SDL_SCANCODE_AC_STOP, 232},
    {SDL_SCANCODE_AC_FORWARD, 233},
    {SDL_SCANCODE_AC_BACK, 234},
    {SDL_SCANCODE_COMPUTER, 235},
    {SDL_SCANCODE_MAIL, 236},
    {SDL_SCANCODE_MEDIASELECT, 237},
};

// A slot is free while joystick is null. haptic may be null on an open device, and then the effect
// calls fail.
struct SdlDevice
{
    SDL_Joystick* joystick;
    SDL_Haptic* haptic;
    unsigned int hapticFeatures;
    int effectKinds[MAX_EFFECTS]; // the kind of each effect id, -1 free
};

struct EffectMapping
{
    unsigned int sdlFeature;
    uint32_t effectBit;
};

const EffectMapping EffectMappings[] = {
    {SDL_HAPTIC_CONSTANT, EFFECT_TYPE_CONSTANT_FORCE},
    {SDL_HAPTIC_RAMP, EFFECT_TYPE_RAMP_FORCE},
    {SDL_HAPTIC_SINE, EFFECT_TYPE_SINE},
    {SDL_HAPTIC_TRIANGLE, EFFECT_TYPE_TRIANGLE},
    {SDL_HAPTIC_SAWTOOTHUP, EFFECT_TYPE_SAWTOOTH_UP},
    {SDL_HAPTIC_SAWTOOTHDOWN, EFFECT_TYPE_SAWTOOTH_DOWN},
    {SDL_HAPTIC_SPRING, EFFECT_TYPE_SPRING},
    {SDL_HAPTIC_DAMPER, EFFECT_TYPE_DAMPER},
    {SDL_HAPTIC_INERTIA, EFFECT_TYPE_INERTIA},
    {SDL_HAPTIC_FRICTION, EFFECT_TYPE_FRICTION},
    {SDL_HAPTIC_CUSTOM, EFFECT_TYPE_CUSTOM_FORCE},
};

// Filled by SdlInit. A 0 here means the scancode has no key code, which is why no mapping may use
// key code 0.
uint8_t ScancodeToKeyCode[SDL_NUM_SCANCODES];
SDL_Scancode KeyCodeToScancode[INPUT_KEY_COUNT];
SdlDevice Devices[MAX_DEVICES];
// These three flags record which subsystems SdlInit started, so that SdlShutdown quits just those.
int EventsStarted = 0;
int JoysticksStarted = 0;
int HapticsStarted = 0;
int WheelMovement = 0;
int Refocused = 0;

// SDL calls this as an event is added to its queue, so the events stay there for the game's own
// loop. SDL ignores the return value of a watch.
int SDLCALL WatchInputEvents(void*, SDL_Event* e)
{
    if (e->type == SDL_MOUSEWHEEL)
    {
        // A flipped wheel reports its movement with the sign reversed, so it is turned back to
        // keep the same physical direction. Two steps up on a normal wheel add 240.
        int notches = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
        WheelMovement += notches * WHEEL_NOTCH;
    }
    else if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
    {
        Refocused = 1;
    }
    return 0;
}

// SDL allows pumping only once video is up, and only on the thread that set the video mode, so the
// read functions belong on that thread.
void PumpEvents()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
    {
        SDL_PumpEvents();
    }
}

// True only when the game's main window holds the keyboard focus; focus on another window of the
// same program does not count.
int HasFocus()
{
    SDL_Window* window = PlatformSdlWindow();
    return window && SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetKeyboardFocus() == window;
}

// Gives null for a handle out of range and for a slot with nothing open, so callers need just one
// check.
SdlDevice* FindDevice(int device)
{
    if (device < 0 || device >= MAX_DEVICES || !Devices[device].joystick)
    {
        return nullptr;
    }
    return &Devices[device];
}

// Scales -10000..10000 to -32767..32767 and clamps what lies beyond: 5000 gives 16383 and 20000
// gives 32767. The product is made in 64 bits because a large strength would overflow 32.
Sint16 ToLevel(int32_t strength)
{
    int64_t level = static_cast<int64_t>(strength) * 32767 / FULL_STRENGTH;
    return static_cast<Sint16>(level > 32767 ? 32767 : (level < -32767 ? -32767 : level));
}

// The same scaling for values without a sign, onto 0..65535: 5000 gives 32767.
Uint16 ToUnsignedLevel(uint32_t strength)
{
    uint64_t level = static_cast<uint64_t>(strength) * 0xFFFF / FULL_STRENGTH;
    return static_cast<Uint16>(level > 0xFFFF ? 0xFFFF : level);
}

// Turns microseconds into SDL's milliseconds, rounding down, except that a short non-zero time
// becomes 1 so it does not turn into no time at all: 500 gives 1 and 2500 gives 2. The infinite
// value must be tested first, or it would be divided like a normal time.
Uint32 ToLength(uint32_t microseconds)
{
    if (microseconds == INPUT_EFFECT_INFINITE)
    {
        return SDL_HAPTIC_INFINITY;
    }
    Uint32 ms = microseconds / 1000;
    return ms == 0 && microseconds != 0 ? 1 : ms;
}

void SetDirection(SDL_HapticDirection* direction, const InputEffectParams& params)
{
    direction->type = SDL_HAPTIC_CARTESIAN;
    direction->dir[0] = params.direction[0];
    direction->dir[1] = params.direction[1];
    direction->dir[2] = 0;
    // A vector of zero length points nowhere, so the first axis is used instead: (0, 0) becomes
    // (1, 0, 0).
    if (params.direction[0] == 0 && params.direction[1] == 0)
    {
        direction->dir[0] = 1;
    }
}

// The SDL form of one of the game's effects; 0 for a kind the game does not make.
int BuildEffect(int kind, const InputEffectParams& params, SDL_HapticEffect* effect)
{
    // SDL_HapticEffect is a union, so clearing all of it leaves the fields not set below, such as
    // delay and envelope, at 0 for every kind.
    memset(effect, 0, sizeof(*effect));
    switch (kind)
    {
    case INPUT_EFFECT_CONSTANT_FORCE:
        effect->constant.type = SDL_HAPTIC_CONSTANT;
        SetDirection(&effect->constant.direction, params);
        effect->constant.length = ToLength(params.duration);
        effect->constant.level = ToLevel(params.magnitude);
        return 1;
    case INPUT_EFFECT_TRIANGLE:
    {
        effect->periodic.type = SDL_HAPTIC_TRIANGLE;
        SetDirection(&effect->periodic.direction, params);
        effect->periodic.length = ToLength(params.duration);
        uint32_t periodMs = params.period / 1000;
        // SDL holds the period in 16 bits of milliseconds, so it is kept within 1..65535: 100000
        // microseconds give 100, and 400 give 1 rather than 0.
        effect->periodic.period =
            static_cast<Uint16>(periodMs < 1 ? 1 : (periodMs > 0xFFFF ? 0xFFFF : periodMs));
        effect->periodic.magnitude = ToLevel(params.magnitude);
        effect->periodic.offset = ToLevel(params.offset);
        // The phase is in hundredths of a degree and wraps at a full turn: 45000 becomes 9000. The
        // remainder also fits the 16-bit field.
        effect->periodic.phase = static_cast<Uint16>(params.phase % 36000);
        return 1;
    }
    case INPUT_EFFECT_FRICTION:
        effect->condition.type = SDL_HAPTIC_FRICTION;
        SetDirection(&effect->condition.direction, params);
        effect->condition.length = ToLength(params.duration);
        // Both axes get the same values; SDL's third axis stays 0 from the memset.
        for (int axis = 0; axis < 2; ++axis)
        {
            effect->condition.right_sat[axis] = ToUnsignedLevel(params.positiveSaturation);
            effect->condition.left_sat[axis] = ToUnsignedLevel(params.negativeSaturation);
            effect->condition.right_coeff[axis] = ToLevel(params.positiveCoefficient);
            effect->condition.left_coeff[axis] = ToLevel(params.negativeCoefficient);
            // A negative dead band is raised to 0 before the cast; as an unsigned number it would
            // be huge and end up as the full level.
            effect->condition.deadband[axis] =
                ToUnsignedLevel(static_cast<uint32_t>(params.deadBand < 0 ? 0 : params.deadBand));
        }
        return 1;
    default:
        return 0;
    }
}

// Must list the same kinds as BuildEffect. A kind missing here gives 0, which matches no feature,
// so SdlCreateEffect refuses it.
unsigned int FeatureOf(int kind)
{
    switch (kind)
    {
    case INPUT_EFFECT_CONSTANT_FORCE:
        return SDL_HAPTIC_CONSTANT;
    case INPUT_EFFECT_TRIANGLE:
        return SDL_HAPTIC_TRIANGLE;
    case INPUT_EFFECT_FRICTION:
        return SDL_HAPTIC_FRICTION;
    default:
        return 0;
    }
}

// Angles are in hundredths of a degree, clockwise from up. The centred hat and impossible
// combinations of directions both give INPUT_POV_CENTRED.
uint32_t PovFromHat(Uint8 hat)
{
    switch (hat)
    {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return INPUT_POV_CENTRED;
    }
}

int SdlInit()
{
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
    {
        return 0;
    }
    EventsStarted = 1;
    memset(ScancodeToKeyCode, 0, sizeof(ScancodeToKeyCode));
    // SDL_SCANCODE_UNKNOWN marks a key code as unclaimed, which the loop below relies on.
    for (SDL_Scancode& s : KeyCodeToScancode)
    {
        s = SDL_SCANCODE_UNKNOWN;
    }
    for (const KeyMapping& m : KeyMappings)
    {
        ScancodeToKeyCode[m.scancode] = m.keyCode;
        // The first entry for a key code wins the reverse lookup, so table order matters: 43 leads
        // back to SDL_SCANCODE_BACKSLASH, while SDL_SCANCODE_NONUSHASH still maps forward to 43.
        if (KeyCodeToScancode[m.keyCode] == SDL_SCANCODE_UNKNOWN)
        {
            KeyCodeToScancode[m.keyCode] = m.scancode;
        }
    }
    // Missing joystick or haptic support does not fail the start; keyboard and mouse still work,
    // and SdlDeviceCount then reports -1 if joysticks are the part that failed.
    JoysticksStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    HapticsStarted = JoysticksStarted && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    // Cleared before the watch is added, so nothing left from an earlier run is reported and no
    // new event is wiped.
    WheelMovement = 0;
    Refocused = 0;
    SDL_AddEventWatch(WatchInputEvents, nullptr);
    return 1;
}

void SdlShutdown()
{
    // The watch goes first, so no event reaches it while the subsystems are closing. They are then
    // quit in the reverse of the order they were started.
    SDL_DelEventWatch(WatchInputEvents, nullptr);
    if (HapticsStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        HapticsStarted = 0;
    }
    if (JoysticksStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        JoysticksStarted = 0;
    }
    if (EventsStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        EventsStarted = 0;
    }
}

int SdlReadKeyboard(uint8_t keys[INPUT_KEY_COUNT])
{
    PumpEvents();
    if (!HasFocus())
    {
        return INPUT_READ_FAILED;
    }
    int count = 0;
    const Uint8* pressed = SDL_GetKeyboardState(&count);
    // Cleared first because the loop only sets keys that are down. Setting alone also lets two
    // scancodes share a key code without the released one erasing the pressed one.
    memset(keys, 0, INPUT_KEY_COUNT);
    for (int s = 0; s < count && s < SDL_NUM_SCANCODES; ++s)
    {
        if (pressed[s] && ScancodeToKeyCode[s])
        {
            keys[ScancodeToKeyCode[s]] = INPUT_DOWN;
        }
    }
    // Reported once, with the key array already filled. Without focus the function returns
    // earlier, so the mark waits for the first read that succeeds.
    if (Refocused)
    {
        Refocused = 0;
        return INPUT_READ_REFOCUSED;
    }
    return INPUT_READ_OK;
}

int SdlReadMouse(InputMouseState* state)
{
    PumpEvents();
    int x = 0, y = 0;
    // SDL returns the movement since the previous call and resets it, so this runs before the
    // focus check. Like the wheel count, movement made without focus is dropped instead of
    // arriving later as a jump.
    Uint32 buttons = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetRelativeMouseState(&x, &y) : 0;
    int wheel = WheelMovement;
    WheelMovement = 0;
    if (!HasFocus())
    {
        return INPUT_READ_FAILED;
    }
    state->x = x;
    state->y = y;
    state->z = wheel;
    // Buttons are stored in the order left, right, middle, first extra, which differs from SDL's
    // own left, middle, right.
    state->buttons[0] = (buttons & SDL_BUTTON_LMASK) ? INPUT_DOWN : 0;
    state->buttons[1] = (buttons & SDL_BUTTON_RMASK) ? INPUT_DOWN : 0;
    state->buttons[2] = (buttons & SDL_BUTTON_MMASK) ? INPUT_DOWN : 0;
    state->buttons[3] = (buttons & SDL_BUTTON_X1MASK) ? INPUT_DOWN : 0;
    return INPUT_READ_OK;
}

int SdlIsCapsLockOn()
{
    return SDL_WasInit(SDL_INIT_VIDEO) && (SDL_GetModState() & KMOD_CAPS) != 0;
}

// Only keys of the main block type characters, as on the classic layout mapping.
int SdlKeyCodeCharacter(int keyCode)
{
    // The result is -1 when the character cannot be determined, as without video, and 0 when the
    // key types none. Codes from 128 up give 0 even without video.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || keyCode >= 128)
    {
        return keyCode >= 128 ? 0 : -1;
    }
    SDL_Scancode scancode = KeyCodeToScancode[keyCode];
    if (scancode == SDL_SCANCODE_UNKNOWN)
    {
        return 0;
    }
    // Asks the current keyboard layout, so the same key code can give different characters on
    // different layouts.
    SDL_Keycode key = SDL_GetKeyFromScancode(scancode);
    switch (key)
    {
    case SDLK_UNKNOWN:
        return -1;
    case SDLK_RETURN:
        return 13;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_KP_MULTIPLY:
        return '*';
    case SDLK_KP_MINUS:
        return '-';
    case SDLK_KP_PLUS:
        return '+';
    default:
        break;
    }
    // Letters are returned as capitals: 'a', 97, becomes 65.
    if (key >= 'a' && key <= 'z')
    {
        return static_cast<int>(key - 'a' + 'A');
    }
    // Only printable ASCII passes. SDL's codes for keys without a character, such as F1, lie far
    // above 127 and give 0.
    return key >= 32 && key < 127 ? static_cast<int>(key) : 0;
}

int SdlDeviceCount()
{
    if (!JoysticksStarted)
    {
        return -1;
    }
    int n = SDL_NumJoysticks();
    return n < 0 ? -1 : n;
}

// Takes SDL's joystick index but returns the slot number, and the two can differ: opening joystick
// 3 first gives handle 0. It fails with -1 when all 16 slots are taken or SDL cannot open the
// joystick.
int SdlOpenDevice(int deviceIndex, InputDeviceInfo* info)
{
    if (!JoysticksStarted)
    {
        return -1;
    }
    for (int device = 0; device < MAX_DEVICES; ++device)
    {
        SdlDevice& d = Devices[device];
        if (d.joystick)
        {
            continue;
        }
        d.joystick = SDL_JoystickOpen(deviceIndex);
        // SDL_JoystickOpen left null in the slot, so it is still free and nothing needs undoing.
        if (!d.joystick)
        {
            return -1;
        }
        const char* name = SDL_JoystickName(d.joystick);
        snprintf(info->name, sizeof(info->name), "%s", name ? name : "");
        info->axisCount = SDL_JoystickNumAxes(d.joystick);
        info->buttonCount = SDL_JoystickNumButtons(d.joystick);
        info->povCount = SDL_JoystickNumHats(d.joystick);
        info->effects = 0;
        d.haptic = nullptr;
        d.hapticFeatures = 0;
        // Ids count as used from 0 up, so each entry must be set to -1; the zeros left by
        // SdlCloseDevice would look like existing effects.
        for (int& kind : d.effectKinds)
        {
            kind = -1;
        }
        // Haptics are optional: if they are absent or fail to open, the device still opens and
        // reports no effects.
        if (HapticsStarted && SDL_JoystickIsHaptic(d.joystick) == 1)
        {
            d.haptic = SDL_HapticOpenFromJoystick(d.joystick);
        }
        if (d.haptic)
        {
            d.hapticFeatures = SDL_HapticQuery(d.haptic);
            for (const EffectMapping& m : EffectMappings)
            {
                if (d.hapticFeatures & m.sdlFeature)
                {
                    info->effects |= m.effectBit;
                }
            }
            if (d.hapticFeatures & SDL_HAPTIC_GAIN)
            {
                // Full gain, so that strength is decided by the effect levels alone.
                SDL_HapticSetGain(d.haptic, 100);
            }
        }
        return device;
    }
    return -1;
}

void SdlCloseDevice(int device)
{
    SdlDevice* d = FindDevice(device);
    if (!d)
    {
        return;
    }
    if (d->haptic)
    {
        // The haptic side was opened from the joystick, so it is closed before it. Closing it also
        // destroys its effects, and their ids end with it.
        SDL_HapticClose(d->haptic);
    }
    SDL_JoystickClose(d->joystick);
    *d = SdlDevice{};
}

int SdlReadDevice(int device, InputRawJoystick* raw)
{
    SdlDevice* d = FindDevice(device);
    // An unplugged joystick stays in its slot until SdlCloseDevice, and reads report it as gone
    // even without focus.
    if (!d || !SDL_JoystickGetAttached(d->joystick))
    {
        return INPUT_READ_NO_DEVICE;
    }
    PumpEvents();
    if (!HasFocus())
    {
        return INPUT_READ_FAILED;
    }
    // Refreshes joystick state directly, since PumpEvents does nothing while video is down.
    SDL_JoystickUpdate();
    int axes = SDL_JoystickNumAxes(d->joystick);
    // Bounded by both the device and the array. Entries the device does not have keep the caller's
    // values, so the caller should clear raw beforehand.
    for (int i = 0; i < axes && i < INPUT_JOYSTICK_AXIS_WORDS; ++i)
    {
        raw->axes[i] = SDL_JoystickGetAxis(d->joystick, i);
    }
    int hats = SDL_JoystickNumHats(d->joystick);
    for (int i = 0; i < hats && i < INPUT_JOYSTICK_POVS; ++i)
    {
        raw->pov[i] = PovFromHat(SDL_JoystickGetHat(d->joystick, i));
    }
    int buttons = SDL_JoystickNumButtons(d->joystick);
    for (int i = 0; i < buttons && i < INPUT_JOYSTICK_BUTTONS; ++i)
    {
        raw->buttons[i] = SDL_JoystickGetButton(d->joystick, i) ? INPUT_DOWN : 0;
    }
    return INPUT_READ_OK;
}

int SdlSetAutocentre(int device, int on)
{
    SdlDevice* d = FindDevice(device);
    if (!d || !d->haptic)
    {
        return 0;
    }
    // A device without this feature has nothing to switch, which counts as success whatever was
    // asked for.
    if (!(d->hapticFeatures & SDL_HAPTIC_AUTOCENTER))
    {
        return 1;
    }
    return SDL_HapticSetAutocenter(d->haptic, on ? 100 : 0) == 0;
}

int SdlCreateEffect(int device, int kind, const InputEffectParams* params)
{
    SdlDevice* d = FindDevice(device);
    SDL_HapticEffect effect;
    // The order matters: features are checked before BuildEffect, and effect is filled only if the
    // whole test passes.
    if (!d || !d->haptic || !(d->hapticFeatures & FeatureOf(kind)) ||
        !BuildEffect(kind, *params, &effect))
    {
        return -1;
    }
    int id = SDL_HapticNewEffect(d->haptic, &effect);
    if (id < 0)
    {
        return -1;
    }
    // Ids index effectKinds, so one beyond the array could not be tracked; the effect is destroyed
    // at once so it does not hold device memory.
    if (id >= MAX_EFFECTS)
    {
        SDL_HapticDestroyEffect(d->haptic, id);
        return -1;
    }
    d->effectKinds[id] = kind;
    return id;
}

int SdlStartEffect(int device, int effect, const InputEffectParams* params)
{
    SdlDevice* d = FindDevice(device);
    SDL_HapticEffect built;
    // The kind comes from effectKinds, not from the caller, because SDL cannot change an effect's
    // type when updating it.
    if (!d || !d->haptic || effect < 0 || effect >= MAX_EFFECTS || d->effectKinds[effect] < 0 ||
        !BuildEffect(d->effectKinds[effect], *params, &built))
    {
        return 0;
    }
    // The new parameters replace those given at creation, so one effect can be started again with
    // different strength or length.
    if (SDL_HapticUpdateEffect(d->haptic, effect, &built) != 0)
    {
        return 0;
    }
    // A start with no duration stops the effect if it is running; otherwise it is run once for its
    // length.
    if (params->duration == 0)
    {
        return SDL_HapticStopEffect(d->haptic, effect) == 0;
    }
    return SDL_HapticRunEffect(d->haptic, effect, 1) == 0;
}

void SdlReleaseEffect(int device, int effect)
{
    SdlDevice* d = FindDevice(device);
    // A second release of the same id does nothing, because the first one set its entry to -1.
    if (d && d->haptic && effect >= 0 && effect < MAX_EFFECTS && d->effectKinds[effect] >= 0)
    {
        SDL_HapticDestroyEffect(d->haptic, effect);
        d->effectKinds[effect] = -1;
    }
}
} // namespace

// The entries are positional, so their order must match the members of InputBackend.
const InputBackend SdlInputBackend = {
    SdlInit,         SdlShutdown,         SdlReadKeyboard,  SdlReadMouse,
    SdlIsCapsLockOn, SdlKeyCodeCharacter, SdlDeviceCount,   SdlOpenDevice,
    SdlCloseDevice,  SdlReadDevice,       SdlSetAutocentre, SdlCreateEffect,
    SdlStartEffect,  SdlReleaseEffect,
};
