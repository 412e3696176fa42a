#include "platform/x11_errors.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
using XErrorHandlerFunction = int (*)(Display*, XErrorEvent*);
XErrorHandlerFunction PreviousHandler = nullptr;

// A window another client has just destroyed (a desktop's decoration, a closed box) is harmless
// to us: that error is reported and the game goes on. Every other error goes to the handler
// that was there before, Xlib's own by default, which ends the process.
int ReportXError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
    {
        char text[128];
        XGetErrorText(display, error->error_code, text, sizeof(text));
        fprintf(stderr, "X error ignored: %s (request %d.%d)\n", text, error->request_code,
                error->minor_code);
        return 0;
    }
    return PreviousHandler ? PreviousHandler(display, error) : 0;
}
} // namespace

void PlatformInstallXErrorHandler()
{
    XErrorHandlerFunction previous = XSetErrorHandler(ReportXError);
    // Installed again (a second window): keep the first handler found.
    if (previous != ReportXError)
    {
        PreviousHandler = previous;
    }
}
