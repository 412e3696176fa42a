// The replay recorder and player.
#pragma once
#include <cstdint>

struct GameObject;

constexpr int REPLAY_BUFFER_SIZE = 1048576;

enum ReplayEventType : int32_t
{
    REPLAY_EVENT_NONE = 0,
    REPLAY_EVENT_STARTUP = 1,
    REPLAY_EVENT_TERMINATE = 2,
    REPLAY_EVENT_UPDATE_PLAYER_CTRL = 3,
    REPLAY_EVENT_UPDATE_PLAYER_POS = 4,
    REPLAY_EVENT_UPDATE_OBJECT_POS = 5,
    REPLAY_EVENT_CREATE_OBJECT = 6,
    REPLAY_EVENT_DESTROY_OBJECT = 7,
    REPLAY_EVENT_GOT_PICKUP = 8,
    REPLAY_EVENT_RESET_CAR = 9,
    REPLAY_EVENT_GENERATE_PICKUP = 10,
    REPLAY_EVENT_TYPE_COUNT = 11,
};
constexpr int REPLAY_EVENT_HEADER_BYTES = 8;
// Payload bytes by event type.
extern const int32_t ReplayEventPayloadBytes[REPLAY_EVENT_TYPE_COUNT];

// The ring of timed events. Positions are byte offsets from Base; fields wrap at WrapSize, the
// last 4 bytes being spare room for a field that begins just before it.
struct ReplayBufferRecord
{
    uint8_t* Base; // none: nothing is recorded or played
    int32_t Size;
    int32_t WrapSize;
    int32_t Cursor; // write position while recording, read position while playing
    int32_t Oldest;
    int32_t End; // where the terminate event begins
    int32_t BytesUsed;
    int32_t Stopped;
    // Set once an oldest event has been dropped; playback then starts mid-race.
    int32_t Wrapped;
};
extern ReplayBufferRecord ReplayBuffer;

// Set while a replay is watched.
extern int32_t WatchingReplay;

// 1 when the buffer (at least 64 bytes) was had; a new call replaces the old buffer.
int AllocReplayBuffer(int size);
void FreeReplayBuffer();
// The replay handler of a car body: records its state when it is due.
void RecordCarReplay(GameObject* body);
// The replay handler of a moving body.
void RecordObjectReplay(GameObject* body);
void RecordGotPickup(GameObject* carBody);
void RecordGeneratePickup(int32_t pickupSlot);

// The replay flags: the world stops at the end of a watched replay; recording runs while set.
extern int32_t ReplayTerminated;
extern int32_t ReplayRecorderOn;

void StartReplayRecording();
void StopReplayRecording();
// Appends an event stamped with RaceTime, dropping the oldest events while it does not fit. The
// payload holds the type's size in bytes. 0 for a type outside the table or no recording.
int WriteReplayEvent(int32_t type, const void* payload);
void StartReplayPlayback();
// One physics step of the recording.
void RecordReplayFrame();
// The recorded events of one step of a watched replay.
void PlayReplayEvents();
// Puts each replay car at the state recorded for this step, at the point of the step where the
// recorder took it, so a car being put back or turned over takes it in time too.
void ApplyReplayCarStates();
// The time of the first kept event: the startup marker's.
uint32_t ReplayOldestTime();
