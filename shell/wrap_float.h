// Bringing an angle or a phase back into a range by whole periods.
#pragma once

// Moves *value into lo..hi by whole periods of hi - lo and returns it; a value inside stays as
// it is. A non-finite value or bound, or a period that is not above 0, leaves it unchanged.
float WrapFloat(float* value, float lo, float hi);
