// Keys typed at the real window through the X server arrive in the keyboard state.
#include "input/input_devices.h"
#include "input/typed_characters.h"
#include "platform/window.h"
#include "scripted_input.h"
#include "support/game_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
int RunCommand(const std::string& command)
{
    return std::system(command.c_str());
}

class KeyboardWindowTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    std::string window;
    // Set when the window gained or lost the keyboard since the last Focus(). On a shared X
    // server without a window manager every window another program shows takes the focus, and
    // keys typed then go to that window.
    bool focusMoved = false;

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        KeepInputState(&saved);
        if (RunCommand("command -v xdotool >/dev/null 2>&1") != 0)
        {
            GTEST_SKIP() << "xdotool is not installed";
        }
        ASSERT_EQ(PlatformInit(), 1);
        std::string title = "Zorvic keyboard " + std::to_string(getpid());
        ASSERT_EQ(PlatformCreateWindow(title.c_str(), 0, 320, 240), 1);
        ASSERT_EQ(InitInput(), 1);
        unsigned long id = WaitForGameWindow(getpid(), title.c_str(), 20000);
        ASSERT_NE(id, 0u);
        window = std::to_string(id);
    }

    void TearDown() override
    {
        ReleaseInput();
        PlatformShutdown();
    }

    // Drains the window's messages; true when one of them says the window lost the keyboard.
    bool PumpWindow()
    {
        bool lost = false;
        WindowMessage msg;
        while (PlatformPeekMessage(&msg, 0))
        {
            if (msg.type == WINDOW_MSG_ACTIVATEAPP)
            {
                focusMoved = true;
                lost = lost || msg.wParam == 0;
            }
        }
        return lost;
    }

    // Reads frames until the predicate holds, for at most ten seconds; false at once when the
    // focus moves.
    template <typename Done> bool ReadUntil(Done done)
    {
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            PumpWindow();
            if (focusMoved)
            {
                return false;
            }
            if (done())
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Gives the window the focus (another program's window may have taken it) and waits until
    // the keyboard can be read again.
    bool Focus()
    {
        if (RunCommand("timeout 10 xdotool windowfocus --sync " + window) != 0)
        {
            return false;
        }
        focusMoved = false;
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            uint8_t keys[INPUT_KEY_COUNT];
            if (PlatformReadKeyboard(keys) != INPUT_READ_FAILED)
            {
                ReadKeyboard();
                // Only a move after this gain counts.
                PumpWindow();
                focusMoved = false;
                return true;
            }
            if (PumpWindow())
            {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Holds the key until it shows in the keyboard state, then lets it go until it is released.
    // Only a press during which the focus moved is made again.
    bool PressAndRelease(const char* keysym, int code, int* typed)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (!Focus())
            {
                continue;
            }
            RunCommand(std::string("xdotool keydown ") + keysym);
            bool down = ReadUntil(
                [code]
                {
                    ReadKeyboard();
                    return KeyboardState[code] != 0;
                });
            *typed = down ? GetTypedCharacter() : 0;
            RunCommand(std::string("xdotool keyup ") + keysym);
            bool up = down && ReadUntil(
                                  [code]
                                  {
                                      ReadKeyboard();
                                      return KeyboardState[code] == 0;
                                  });
            PumpWindow();
            if (!focusMoved)
            {
                return down && up;
            }
        }
        return false;
    }
};
} // namespace

TEST_F(KeyboardWindowTest, KeysArriveUnderTheirClassicCodes)
{
    struct Case
    {
        const char* keysym;
        int code;
        int typed;
    };
    const Case cases[] = {
        {"Escape", 1, 27},     {"a", 30, 'a'},       {"q", 16, 'q'},        {"2", 3, '2'},
        {"Return", 28, 13},    {"Control_L", 29, 0}, {"Shift_L", 42, 0},    {"slash", 53, '/'},
        {"space", 57, ' '},    {"F1", 59, 0},        {"KP_Enter", 156, 13}, {"Control_R", 157, 0},
        {"KP_Divide", 181, 0}, {"Home", 199, 0},     {"Up", 200, 0},        {"Left", 203, 0},
        {"Delete", 211, 0},
    };
    for (const Case& c : cases)
    {
        int typed = -1;
        EXPECT_TRUE(PressAndRelease(c.keysym, c.code, &typed)) << c.keysym;
        EXPECT_EQ(typed, c.typed) << c.keysym;
    }
}
