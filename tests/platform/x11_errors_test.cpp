#include "platform/window.h"
#include "support/game_process.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>

namespace
{
int PassedOnCode = 0;

int RecordPassedOn(Display*, XErrorEvent* error)
{
    PassedOnCode = error->error_code;
    return 0;
}
} // namespace

// An X error about a window that is already gone must not end the game; any other error goes
// to the handler that was installed before the window's.
TEST(XErrors, OnlyVanishedWindowErrorsAreSwallowed)
{
    if (!HaveDisplay())
    {
        GTEST_SKIP() << "needs a display";
    }
    auto previous = XSetErrorHandler(RecordPassedOn);
    ASSERT_EQ(PlatformInit(), 1);
    ASSERT_EQ(PlatformCreateWindow("Zorvic X error test", 0, 64, 64), 1);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(display, gone);
    PassedOnCode = 0;
    testing::internal::CaptureStderr();
    XMapWindow(display, gone);
    XSync(display, False);
    std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("X error ignored"), std::string::npos) << reported;
    EXPECT_EQ(PassedOnCode, 0);

    // An atom nobody made is not about a vanished window.
    testing::internal::CaptureStderr();
    XGetAtomName(display, static_cast<Atom>(0x7FFFFFF0));
    XSync(display, False);
    reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reported.find("X error ignored"), std::string::npos) << reported;
    EXPECT_EQ(PassedOnCode, BadAtom);

    XCloseDisplay(display);
    PlatformShutdown();
    XSetErrorHandler(previous);
}
