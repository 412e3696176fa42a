#include "platform/message_box.h"

#include "platform/sdl_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
std::string* DebugSink = nullptr;
void (*DebugWriter)(const char*) = nullptr;
int BoxCount = 0;
std::string LastBoxText;
std::string LastBoxTitle;

bool IsSet(const char* name)
{
    const char* value = getenv(name);
    return value && *value;
}

// A box can be shown before the window exists (the single-instance refusal, a failed start), so
// this asks whether there is a display at all, not whether the game's video is up yet.
bool DialogsAllowed()
{
    const char* off = getenv("ZORVIC_NO_DIALOGS");
    if (off && strcmp(off, "1") == 0)
    {
        return false;
    }
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
} // namespace

int PlatformShowMessageBox(const char* title, const char* text, int style)
{
    (void)style; // every caller asks for a plain OK box
    ++BoxCount;
    LastBoxText = text ? text : "";
    LastBoxTitle = title ? title : "";
    if (DialogsAllowed())
    {
        SDL_Window* owner = PlatformSdlWindow();
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title ? title : "",
                                     text ? text : "", owner) == 0)
        {
            return MESSAGE_BOX_RESULT_OK;
        }
    }
    if (title && *title)
    {
        fprintf(stderr, "[%s] %s\n", title, text ? text : "");
    }
    else
    {
        fprintf(stderr, "%s\n", text ? text : "");
    }
    return MESSAGE_BOX_RESULT_OK;
}

void PlatformDebugOutput(const char* text)
{
    if (DebugSink)
    {
        DebugSink->append(text);
        return;
    }
    if (DebugWriter)
    {
        DebugWriter(text);
    }
}

void PlatformRouteDebugOutput(void (*write)(const char* text))
{
    DebugWriter = write;
}

void PlatformCaptureDebugOutput(std::string* sink)
{
    DebugSink = sink;
}

int PlatformMessageBoxCount()
{
    return BoxCount;
}

const char* PlatformLastMessageBoxText()
{
    return LastBoxText.c_str();
}

const char* PlatformLastMessageBoxTitle()
{
    return LastBoxTitle.c_str();
}
