/*
 * Plays scripted key, button and axis events against the page that rebinds controls and checks
 * what each frame reports and which bindings end up stored. RunCapture carries most tests: it
 * loads the script, reads frame 0, opens the page and then collects one result per frame. The
 * first test goes below the page and calls CaptureInput directly after one input frame. Bindings
 * land in the global KeyBindings, with CaptureOrder giving the action that each capture belongs
 * to.
 */
#include "input/binding_capture.h"

#include "scripted_input.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using BindingCapture = ScriptedInputTest;

constexpr int ENTER = 28;
constexpr int ESCAPE = 1;
constexpr int F1 = 59;

KeyBinding KeyOf(int code)
{
    return MakeKeyBinding(BINDING_KEY, code);
}

// Plays the script with the page open from frame 0; the capture result of every frame.
std::vector<int> RunCapture(const std::vector<ScriptedInputEvent>& events, int frames,
                            const std::vector<ScriptedJoystick>& joysticks = {})
{
    StartScriptedInput(joysticks, events);
    RunInputFrame();
    // The page opens after frame 0 has been read, so keys that go down in frame 0 count as already
    // held at that moment.
    StartBindingCapture();
    std::vector<int> results;
    for (int frame = 0; frame < frames; ++frame)
    {
        // Frame 0 was read before the page opened. Reading another frame here on the first pass
        // would shift each result one frame ahead of the script.
        if (frame > 0)
        {
            RunInputFrame();
        }
        results.push_back(UpdateBindingCapture());
    }
    return results;
}
} // namespace

// The codes sit on both sides of the refused ranges: 58 is taken and 59 refused, 88 refused and 89
// taken, 197 refused and 196 taken.
TEST_F(BindingCapture, RefusesFunctionLockAndNumberPadKeysAndPause)
{
    struct Case
    {
        int code;
        int result;
    };
    const Case cases[] = {
        {58, CAPTURE_TAKEN},   {F1, CAPTURE_REFUSED},  {68, CAPTURE_REFUSED}, {69, CAPTURE_REFUSED},
        {70, CAPTURE_REFUSED}, {82, CAPTURE_REFUSED},  {87, CAPTURE_REFUSED}, {88, CAPTURE_REFUSED},
        {89, CAPTURE_TAKEN},   {197, CAPTURE_REFUSED}, {196, CAPTURE_TAKEN},  {200, CAPTURE_TAKEN},
    };
    for (const Case& c : cases)
    {
        StartScriptedInput({}, {KeyDown(0, c.code)});
        RunInputFrame();
        KeyBinding binding = KEY_BINDING_NONE;
        EXPECT_EQ(CaptureInput(&binding), c.result) << c.code;
        // The binding is filled in even when the key is refused, so a caller has to go by the
        // result and not by whether the binding changed.
        EXPECT_EQ(binding, KeyOf(c.code)) << c.code;
        ReleaseInput();
    }
    StartScriptedInput({}, {KeyDown(0, F1), KeyDown(0, 30)});
    RunInputFrame();
    KeyBinding binding = KEY_BINDING_NONE;
    EXPECT_EQ(CaptureInput(&binding), CAPTURE_TAKEN) << "a refused key does not hide another";
    EXPECT_EQ(binding, KeyOf(30));
}

TEST_F(BindingCapture, FramesOfTheConfigurePage)
{
    constexpr int W = BINDING_CAPTURE_WAITING;
    constexpr int B = BINDING_CAPTURE_BOUND;
    constexpr int R = BINDING_CAPTURE_REFUSED;
    struct Case
    {
        const char* name;
        std::vector<ScriptedInputEvent> events;
        // One result per frame; the length of this list also sets how many frames the script runs.
        std::vector<int> results;
        std::vector<KeyBinding> bound;
    };
    const Case cases[] = {
        {"a key held when the page opens is taken at once",
         {KeyDown(0, 57)},
         {B, W, W},
         {KeyOf(57)}},
        {"the Enter that opened the page is taken only when pressed again",
         {KeyDown(0, ENTER), KeyUp(2, ENTER), KeyDown(3, ENTER)},
         {W, W, W, B},
         {KeyOf(ENTER)}},
        {"a refused key sounds once per press",
         {KeyDown(0, F1), KeyUp(2, F1), KeyDown(3, F1)},
         {R, W, W, R},
         {}},
        {"the same key for a second action is refused silently",
         {KeyDown(0, 30), KeyUp(1, 30), KeyDown(2, 30), KeyUp(3, 30), KeyDown(4, 31)},
         {B, W, W, W, B},
         {KeyOf(30), KeyOf(31)}},
        {"Escape cannot be bound",
         {KeyDown(0, ESCAPE), KeyUp(1, ESCAPE), KeyDown(2, 32)},
         {W, W, B},
         {KeyOf(32)}},
    };
    for (const Case& c : cases)
    {
        // The handbrake holds key 57 beforehand, yet the first case still binds 57 to another
        // action. A key counts as a duplicate only against those captured on the page.
        KeyBindings[KEY_HANDBRAKE] = KeyOf(57);
        EXPECT_EQ(RunCapture(c.events, static_cast<int>(c.results.size())), c.results) << c.name;
        // The loop below reads CaptureOrder for each expected binding, so the number of captures
        // has to be right before it starts.
        ASSERT_EQ(CaptureCount, static_cast<int>(c.bound.size())) << c.name;
        for (size_t i = 0; i < c.bound.size(); ++i)
        {
            EXPECT_EQ(KeyBindings[CaptureOrder[i]], c.bound[i]) << c.name;
        }
        EXPECT_EQ(KeyBindings[KEY_HANDBRAKE], KeyOf(57)) << c.name << ": not captured in turn";
        ReleaseInput();
    }
}

TEST_F(BindingCapture, AllNineActionsAreCapturedInTurnThenThePageIsDone)
{
    std::vector<ScriptedInputEvent> events;
    const int keys[] = {16, 17, 18, 19, 20, 21, 22, 23, 24};
    for (int i = 0; i < 9; ++i)
    {
        // Key i goes down in frame 2i and up in frame 2i + 1. The ninth goes down in frame 16 and
        // up in frame 17, so 19 frames end with one in which nothing new happens.
        events.push_back(KeyDown(2 * i, keys[i]));
        events.push_back(KeyUp(2 * i + 1, keys[i]));
    }
    std::vector<int> results = RunCapture(events, 19);
    EXPECT_EQ(results.back(), BINDING_CAPTURE_FINISHED);
    const int actions[] = {KEY_LEFT,  KEY_RIGHT,      KEY_FWD,   KEY_BACK, KEY_FIRE,
                           KEY_RESET, KEY_REPOSITION, KEY_HONKA, KEY_PAUSE};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(KeyBindings[actions[i]], KeyOf(keys[i])) << i;
    }
}

TEST_F(BindingCapture, JoystickButtonsAndAxesAreCapturedButNotAnAxisRestingOffCentre)
{
    RegistrySettings.Joystick = 0;
    // Axis 1 rests at about -80 when the page opens.
    const std::vector<ScriptedInputEvent> events = {
        AxisMove(0, 0, 1, -24000), ButtonDown(1, 0, 5),      ButtonUp(2, 0, 5),
        AxisMove(3, 0, 1, -32768), AxisMove(4, 0, 0, 30000),
    };
    std::vector<int> results = RunCapture(events, 5, {TestPad()});
    // Frame 1 binds button 5 to the first action. In frame 3 axis 1 goes to its limit but was
    // already off centre when the page opened, so it is ignored. In frame 4 axis 0 leaves its
    // centre and is bound to the second action as a positive axis.
    const std::vector<int> expected = {BINDING_CAPTURE_WAITING, BINDING_CAPTURE_BOUND,
                                       BINDING_CAPTURE_WAITING, BINDING_CAPTURE_WAITING,
                                       BINDING_CAPTURE_BOUND};
    EXPECT_EQ(results, expected);
    EXPECT_EQ(KeyBindings[KEY_LEFT], MakeKeyBinding(BINDING_BUTTON, 5));
    EXPECT_EQ(KeyBindings[KEY_RIGHT], MakeKeyBinding(BINDING_AXIS_POSITIVE, 0));
}
