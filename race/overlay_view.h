// The short-lived view the model overlays draw in: the current camera's viewport with a lens of
// 640 and an eye at the origin looking down +z, so a model at a fixed point stays at a fixed
// place on the screen whatever the race camera does.
#pragma once

void BeginOverlayView();
// The current camera's own viewport and view again.
void EndOverlayView();
