// Capturing new bindings: the actions bound in turn on the Configure Controller page, the inputs
// that cannot be bound, and the state of one visit of the page.
#pragma once
#include <cstdint>

#include "input/key_bindings.h"

constexpr int CAPTURE_ORDER_SIZE = 10;
constexpr int CAPTURE_LABEL_COUNT = 9;

// The actions captured in turn, ended by -1.
extern const int32_t CaptureOrder[CAPTURE_ORDER_SIZE];
// Text ids of the row labels, one per captured action.
extern const int32_t CaptureLabels[CAPTURE_LABEL_COUNT];
// Actions captured so far on this visit.
extern int32_t CaptureCount;
// The input taken last; its kind byte is 0xFF once every input was released.
extern KeyBinding LastCapturedInput;

enum CaptureResult
{
    CAPTURE_NOTHING = 0, // nothing pressed
    CAPTURE_TAKEN = 1,   // an input was captured
    CAPTURE_REFUSED = 2, // only keys that cannot be bound are down
};

// The first input held now: a key, else a button or a deflected axis of the chosen joystick.
// Function keys, lock keys, the number pad and Pause are refused; with only such keys down the
// binding holds the first of them and the result is CAPTURE_REFUSED.
int CaptureInput(KeyBinding* binding);
// 0 for Escape and for inputs already captured on this visit, else 1.
int IsBindingFree(const KeyBinding* binding);

// What one frame of capture did.
enum BindingCaptureStep
{
    BINDING_CAPTURE_WAITING = 0, // nothing new
    BINDING_CAPTURE_BOUND,       // the next action got the input
    BINDING_CAPTURE_REFUSED,     // a refused key went down: the page sounds its refusal
    BINDING_CAPTURE_FINISHED,    // every action is bound: the page leaves
};

// Starts a visit: nothing captured, the Enter that opened the page is taken as held, and axes of
// the chosen joystick that rest off-centre are ignored for the visit.
void StartBindingCapture();
// One frame of capture, after the keyboard and joystick were read.
int UpdateBindingCapture();
