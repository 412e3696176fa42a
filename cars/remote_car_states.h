// The three-slot ring of car states received for a remote car, and the blend of the car towards
// them in its step.
#pragma once

struct Car;
struct GameObject;
struct RemoteCarState;

// The slot to fill next: the oldest, which then becomes the newest.
RemoteCarState* TakeRemoteCarState(Car* car);
// An empty ring whose slots hold the body as it stands, with no controls.
void ResetRemoteCarStates(Car* car);
// The remote car's control step: eases the body towards the curve through its last three states.
void InterpolateRemoteCar(GameObject* body);
// The replay car's control step: takes its newest recorded state whole when it is fresh.
void ApplyStoredCarState(GameObject* body);
