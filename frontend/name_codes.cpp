/*
 * Defines the cheat flag array, which is all zero at start.
 */
#include "frontend/name_codes.h"

int32_t CheatFlags[CHEAT_FLAG_COUNT];
