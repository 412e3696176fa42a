// The three force-feedback effects of a joystick: vibration, steady pull and friction.
#pragma once

#include "input/input_devices.h"

// Creates the effects the joystick can make; 0 when it has no force feedback.
int CreateForceFeedbackEffects(JoystickInfo* joystick);
void ReleaseForceFeedbackEffects(JoystickInfo* joystick);
void ResetAllForceFeedback();
void ResetForceFeedback(JoystickInfo* joystick);
// Starts the vibration: magnitude 0..10000, offset -1..1, duration in whole seconds. The period
// stays the one the effect was made with. 0 when the joystick has no vibration effect.
int SetJoystickVibration(JoystickInfo* joystick, int magnitude, float offset, int period,
                         int duration);
// A pull of magnitude -1..1 (the sign gives the direction) for duration seconds.
void SetJoystickConstantForce(JoystickInfo* joystick, float magnitude, float duration);
void SetJoystickFriction(JoystickInfo* joystick, float coefficient);
