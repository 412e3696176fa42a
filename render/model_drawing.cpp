#include "render/model_drawing.h"

ModelDrawStateRecord ModelDrawState;
