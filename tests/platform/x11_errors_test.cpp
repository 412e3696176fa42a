#include "platform/window.h"
#include "support/game_process.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>

// An X error about a window that is already gone must not end the game.
TEST(XErrors, AnErrorAboutAVanishedWindowIsReportedNotFatal)
{
    if (!HaveDisplay())
    {
        GTEST_SKIP() << "needs a display";
    }
    ASSERT_EQ(PlatformInit(), 1);
    ASSERT_EQ(PlatformCreateWindow("Zorvic X error test", 0, 64, 64), 1);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(display, gone);
    testing::internal::CaptureStderr();
    XMapWindow(display, gone);
    XSync(display, False);
    std::string reported = testing::internal::GetCapturedStderr();
    XCloseDisplay(display);

    EXPECT_NE(reported.find("X error ignored"), std::string::npos) << reported;
    PlatformShutdown();
}
