#include "race/race_frame.h"

uint32_t RaceFrameCounter = 0;
// A race starts with the first swoop allowed at once.
float CameraSwoopTimer = -100.0f;
int32_t CameraSwoopRequest = 0;
Matrix CameraSwoopAxes;
