#include "frontend/front_end_flow.h"

#include "render/display_device.h"
#include "render/screen_fades.h"
#include "shell/main_loop.h"
#include "shell/program_entry.h"

// Not yet built beyond the display: the intro creates it in the chosen mode and then keeps
// presenting and clearing it; the front end leaves the loop where it is.
void InitIntroSlides()
{
    if (!CreateSelectedDisplay())
    {
        QuitRequested = 1;
        return;
    }
    InitFadeQuad();
    InitRenderStates();
    MainLoopFunction = ProcessIntroSlides;
}

void ProcessIntroSlides()
{
    RestoreLostSurfaces();
    FlipDisplay();
    ClearViewport();
}

void InitFrontEnd() {}
