#include "shell/loading_screen_drawing.h"

#include "shell/message_boxes.h"

// Stand-in until the draw device lands.
void DrawLoadingBackground(const LoadingScreenText&, int, LoadingView* view)
{
    *view = LoadingView{1.0f, 1.0f, 640, 480};
}

void ShareDeviceWithLoadingThread(int) {}

void ShowLoadThreadError()
{
    ShowMessageBox("ErrorNameGoesHere (HR=0x00000000)", "Can't create load thread", MB_OK_STYLE);
}

void BeginLoadingThreadView(const LoadingView&) {}

void DrawLoadingBarFrame(const LoadingView&, float) {}
