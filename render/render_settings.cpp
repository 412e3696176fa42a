#include "render/render_settings.h"

int32_t OldFilmMode;
