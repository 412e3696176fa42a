#include "shell/message_boxes.h"

#include "platform/message_box.h"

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
    return PlatformShowMessageBox(title, text, MESSAGE_BOX_OK);
}

int ShowMessageBox(const char* title, const char* text, int style)
{
    // The box is a window of its own above the game's, full screen or not.
    return PlatformShowMessageBox(title, text, style);
}
