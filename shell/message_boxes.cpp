#include "shell/message_boxes.h"

#include "platform/message_box.h"

#include <string>

namespace
{
// Most failure paths show their words with ShowDebugMessage and then again with ShowMessageBox.
// The player sees them once: the box that repeats the one just shown is not shown again.
bool DebugBoxPending = false;
std::string DebugBoxTitle;
std::string DebugBoxText;
} // namespace

int ShowDebugMessage(const char* title, const char* text)
{
    if (title)
    {
        PlatformDebugOutput(title);
        PlatformDebugOutput(" -- ");
    }
    if (text)
    {
        PlatformDebugOutput(text);
    }
    PlatformDebugOutput("\n");
    int result = PlatformShowMessageBox(title, text, MESSAGE_BOX_OK);
    DebugBoxPending = true;
    DebugBoxTitle = title ? title : "";
    DebugBoxText = text ? text : "";
    return result;
}

int ShowMessageBox(const char* title, const char* text, int style)
{
    bool repeat = DebugBoxPending && DebugBoxTitle == (title ? title : "") &&
                  DebugBoxText == (text ? text : "");
    DebugBoxPending = false;
    if (repeat)
    {
        return MESSAGE_BOX_RESULT_OK;
    }
    // The box is a window of its own above the game's, full screen or not.
    return PlatformShowMessageBox(title, text, style);
}
