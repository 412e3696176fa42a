#include "frontend/front_end_flow.h"

// Not yet built: both states leave the loop where it is.
void InitIntroSlides()
{
}

void InitFrontEnd()
{
}
