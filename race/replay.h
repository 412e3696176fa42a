// The replay recorder and player.
#pragma once
#include <cstdint>

struct GameObject;

constexpr int REPLAY_BUFFER_SIZE = 1048576;

// Set while a replay is watched.
extern int32_t WatchingReplay;

int AllocReplayBuffer(int size);
void FreeReplayBuffer();
// The replay handler of a car body: records its state when it is due.
void RecordCarReplay(GameObject* body);

// The replay flags: the world stops at the end of a watched replay; recording runs while set.
extern int32_t ReplayTerminated;
extern int32_t ReplayRecorderOn;

void StartReplayRecording();
void StopReplayRecording();
void StartReplayPlayback();
// One physics step of the recording.
void RecordReplayFrame();
// The recorded events of one step of a watched replay.
void PlayReplayEvents();
// After a watched replay's steps: the camera swoop and the slow motion it asks for.
void UpdateReplaySwoop();

struct Camera;
// The camera director of the demo and of a watched replay.
void UpdateReplayCamera(Camera* camera);
