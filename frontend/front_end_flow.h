// Main-loop states of the front end and the intro slides.
#pragma once
#include <cstdint>

void InitIntroSlides();
void ProcessIntroSlides();
void InitFrontEnd();

// The requests the front end acts on; only the podium so far.
struct FrontEndStateRecord
{
    int32_t Podium; // the scene is the championship podium instead of the menus
};
extern FrontEndStateRecord FrontEndState;
