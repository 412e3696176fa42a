#include "race/message_drum.h"

int32_t MessageDrumOn = 0;
