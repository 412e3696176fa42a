// Keys typed at the real window through the X server arrive in the keyboard state.
#include "input/input_devices.h"
#include "input/typed_characters.h"
#include "platform/window.h"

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

// Pumps the window and reads the keyboard until the key is in the wanted state; a bounded wait.
bool WaitForKey(int code, bool down)
{
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        WindowMessage msg;
        while (PlatformPeekMessage(&msg, 0))
        {
        }
        ReadKeyboard();
        if ((KeyboardState[code] != 0) == down)
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Pumps the window until the keyboard can be read, that is until the window has the focus.
bool WaitForFocus()
{
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        WindowMessage msg;
        while (PlatformPeekMessage(&msg, 0))
        {
        }
        uint8_t keys[INPUT_KEY_COUNT];
        if (PlatformReadKeyboard(keys) != INPUT_READ_FAILED)
        {
            ReadKeyboard();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class KeyboardWindowTest : public ::testing::Test
{
protected:
    std::string title;

    void SetUp() override
    {
        if (!getenv("DISPLAY"))
        {
            GTEST_SKIP() << "no display";
        }
        if (RunCommand("command -v xdotool >/dev/null 2>&1") != 0)
        {
            GTEST_SKIP() << "xdotool is not installed";
        }
        ASSERT_EQ(PlatformInit(), 1);
        title = "Zorvic keyboard " + std::to_string(getpid());
        ASSERT_EQ(PlatformCreateWindow(title.c_str(), 0, 320, 240), 1);
        ASSERT_EQ(InitInput(), 1);
        ASSERT_EQ(RunCommand("timeout 30 xdotool search --sync --name '" + title +
                      "' windowfocus --sync >/dev/null"),
                  0);
        ASSERT_TRUE(WaitForFocus());
    }

    void TearDown() override
    {
        ReleaseInput();
        PlatformShutdown();
    }
};
} // namespace

TEST_F(KeyboardWindowTest, KeysArriveUnderTheirClassicCodes)
{
    struct Case
    {
        const char* keysym;
        int code;
    };
    const Case cases[] = {
        {"Escape", 1},     {"a", 30},         {"2", 3},           {"Return", 28},
        {"Control_L", 29}, {"Shift_L", 42},   {"slash", 53},      {"space", 57},
        {"F1", 59},        {"KP_Enter", 156}, {"Control_R", 157}, {"KP_Divide", 181},
        {"Home", 199},     {"Up", 200},       {"Left", 203},      {"Delete", 211},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(RunCommand(std::string("xdotool keydown ") + c.keysym), 0) << c.keysym;
        EXPECT_TRUE(WaitForKey(c.code, true)) << c.keysym;
        ASSERT_EQ(RunCommand(std::string("xdotool keyup ") + c.keysym), 0) << c.keysym;
        EXPECT_TRUE(WaitForKey(c.code, false)) << c.keysym;
    }
}

TEST_F(KeyboardWindowTest, ATypedLetterComesThroughTheLayout)
{
    ASSERT_EQ(RunCommand("xdotool keydown q"), 0);
    ASSERT_TRUE(WaitForKey(16, true));
    EXPECT_EQ(GetTypedCharacter(), 'q');
    RunCommand("xdotool keyup q");
    EXPECT_TRUE(WaitForKey(16, false));
}
