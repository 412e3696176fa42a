#include "platform/x11_errors.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
// Xlib's default handler ends the process. Errors about a window another client has just
// destroyed are harmless to us, so they are reported and the game goes on.
int ReportXError(Display* display, XErrorEvent* error)
{
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof(text));
    fprintf(stderr, "X error ignored: %s (request %d.%d)\n", text, error->request_code,
            error->minor_code);
    return 0;
}
} // namespace

void PlatformInstallXErrorHandler()
{
    XSetErrorHandler(ReportXError);
}
