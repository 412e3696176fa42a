// Main-loop states of the front end and the intro slides.
#pragma once

void InitIntroSlides();
void ProcessIntroSlides();
void InitFrontEnd();
