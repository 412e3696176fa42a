// The camera director of the attract demo and of a watched replay, and the replay's camera
// swoop with the slow motion it brings.
#pragma once

struct Camera;

// A new race's director: the first change of view comes after ten seconds.
void ResetReplayCamera();
// Once a frame in the demo and while a replay is watched: the demo moves to a random car now and
// then; a replay changes its view of the car every few seconds, and Page Up and Page Down move
// it to the next or previous car.
void UpdateReplayCamera(Camera* camera);
// After a watched replay's steps: W asks for a swoop, which slows the replay, sweeps the main
// camera round the local car in a second and a half and hands it back to the rail camera.
void UpdateReplaySwoop();
// The three points of a swoop round the camera's target, across the swoop axes.
void StartCameraSwoop(Camera* camera);
// The camera along the swoop's curve at the swoop timer, looking at its target.
void UpdateCameraSwoop(Camera* camera);
