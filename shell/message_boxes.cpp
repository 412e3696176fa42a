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
    // No flip to a GDI surface is needed: the GL window shows boxes over it.
    return PlatformShowMessageBox(title, text, style);
}
