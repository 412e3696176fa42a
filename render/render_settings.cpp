#include "render/render_settings.h"

RenderSettingsRecord RenderSettings = {512.0f};
int32_t OldFilmMode;
