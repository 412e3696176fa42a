// State of the race frame that other folders read: the frame counter and the camera swoop.
#pragma once
#include "maths/matrix.h"

#include <cstdint>

// Raised by 1 every race and front-end frame; triggers compare it to tell frames apart.
extern uint32_t RaceFrameCounter;

// The replay camera swoop: the timer runs below 0 between swoops (-30 is 30 s since the last one
// ended); a trigger sets the request and the axes the swoop path is built from.
extern float CameraSwoopTimer;
extern int32_t CameraSwoopRequest;
extern Matrix CameraSwoopAxes;
