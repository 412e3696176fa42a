#include "shell/message_boxes.h"

#include "platform/message_box.h"

#include <gtest/gtest.h>

TEST(MessageBoxes, DebugMessageWritesTitleSeparatorAndText)
{
    struct Case
    {
        const char* title;
        const char* text;
        const char* output;
    };
    const Case cases[] = {
        {"ERROR", "Can't load bitmap", "ERROR -- Can't load bitmap\n"},
        {nullptr, "Zorvic is already running!", "Zorvic is already running!\n"},
        {"ERROR", nullptr, "ERROR -- \n"},
        {nullptr, nullptr, "\n"},
    };
    for (const Case& c : cases)
    {
        std::string captured;
        PlatformCaptureDebugOutput(&captured);
        int before = PlatformMessageBoxCount();
        ShowDebugMessage(c.title, c.text);
        PlatformCaptureDebugOutput(nullptr);
        EXPECT_EQ(captured, c.output);
        EXPECT_EQ(PlatformMessageBoxCount(), before + 1);
    }
}

TEST(MessageBoxes, BoxReturnsOkWithoutBlockingWhenDialogsAreOff)
{
    EXPECT_EQ(ShowMessageBox(nullptr, "Car started over finish line!", MB_OK_STYLE),
              MESSAGE_BOX_RESULT_OK);
    EXPECT_STREQ(PlatformLastMessageBoxText(), "Car started over finish line!");
}
