/*
 * Checks the two calls that report a failure: ShowDebugMessage writes a line to the debug output
 * and counts one box, and ShowMessageBox right after it with the same title and text adds no
 * second box. The tests watch this through the platform's box counter, its last box text and a
 * capture or writer for the debug output.
 */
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
    // The separator depends on the title alone. A null text is written as an empty one, and the
    // newline comes out in every case.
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
        // The counter is not reset between cases or tests, so only its change is compared.
        int before = PlatformMessageBoxCount();
        ShowDebugMessage(c.title, c.text);
        // The capture is ended before the string it points to goes out of scope.
        PlatformCaptureDebugOutput(nullptr);
        EXPECT_EQ(captured, c.output);
        EXPECT_EQ(PlatformMessageBoxCount(), before + 1);
    }
}

TEST(MessageBoxes, BoxReturnsOkWithoutBlockingWhenDialogsAreOff)
{
    EXPECT_EQ(ShowMessageBox(nullptr, "Car started over finish line!", MB_OK_STYLE),
              MESSAGE_BOX_RESULT_OK);
    // The text is recorded even though no dialog waits for an answer.
    EXPECT_STREQ(PlatformLastMessageBoxText(), "Car started over finish line!");
}

// The pair most failure paths show is one box for the player; any other box still shows.
TEST(MessageBoxes, APlainBoxThatRepeatsTheDebugBoxJustShownIsNotShownAgain)
{
    struct Case
    {
        const char* what;
        const char* debugTitle;
        const char* debugText;
        const char* plainTitle;
        const char* plainText;
        int boxes;
    };
    const Case cases[] = {
        {"the same words", nullptr, "Zorvic is already running!", nullptr,
         "Zorvic is already running!", 1},
        {"the same title and words", "ERROR", "Can't load model", "ERROR", "Can't load model", 1},
        {"other words", nullptr, "Can't load model a", nullptr, "Can't load model b", 2},
        {"another title", "ERROR", "Can't load model", "Warning", "Can't load model", 2},
        {"a title only on one", nullptr, "Can't load model", "ERROR", "Can't load model", 2},
    };
    std::string captured;
    PlatformCaptureDebugOutput(&captured);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int before = PlatformMessageBoxCount();
        ShowDebugMessage(c.debugTitle, c.debugText);
        // A box that is held back still returns OK, so a caller cannot tell the difference.
        EXPECT_EQ(ShowMessageBox(c.plainTitle, c.plainText, MB_OK_STYLE), MESSAGE_BOX_RESULT_OK);
        EXPECT_EQ(PlatformMessageBoxCount() - before, c.boxes);
        // Only right after the debug box: the same words again later are shown.
        before = PlatformMessageBoxCount();
        ShowMessageBox(c.plainTitle, c.plainText, MB_OK_STYLE);
        EXPECT_EQ(PlatformMessageBoxCount() - before, 1);
    }
    PlatformCaptureDebugOutput(nullptr);
}

TEST(MessageBoxes, DebugOutputGoesToTheWriterItIsRoutedTo)
{
    // Being static, the string can be used by a lambda that captures nothing. It also outlives the
    // test body, so it is cleared first.
    static std::string written;
    written.clear();
    PlatformRouteDebugOutput([](const char* text) { written += text; });
    ShowDebugMessage("ERROR", "Can't load bitmap");
    // The repeated plain box adds nothing to the debug output, which stays at one line.
    ShowMessageBox("ERROR", "Can't load bitmap", MB_OK_STYLE);
    PlatformRouteDebugOutput(nullptr);
    EXPECT_EQ(written, "ERROR -- Can't load bitmap\n");
    // Unrouted, it goes nowhere.
    ShowDebugMessage(nullptr, "Zorvic is already running!");
    EXPECT_EQ(written, "ERROR -- Can't load bitmap\n");
}
