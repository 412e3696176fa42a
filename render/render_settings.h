// Render settings.
#pragma once
#include <cstdint>

// The old-film picture mode (sepia, scratches, 20% fast).
extern int32_t OldFilmMode;
