#include "physics/object_control.h"

// Not yet built.
void CarRepositionAi(GameObject*)
{
}
