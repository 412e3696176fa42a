// Trigger boxes: oriented boxes of the level's .tri file. Once per race frame every car is tested
// against the boxes, and for each car inside one the box's handler runs with the car's player:
// split times and direction signs, camera nodes and zoom, an object thrower, the replay camera
// swoop, a forced reposition and a playable piano keyboard.
#pragma once
#include "maths/plane.h"
#include "maths/vector.h"

#include <cstddef>
#include <cstdint>

struct Player;

enum TriggerType
{
    TRIGGER_PIANO = 0,
    TRIGGER_SPLIT_TIME = 1,
    TRIGGER_DIRECTION_SIGN = 2,
    TRIGGER_CAMERA_NODE = 3,
    TRIGGER_POINT = 4,
    TRIGGER_CAMERA_ZOOM = 5,
    TRIGGER_OBJECT_THROWER = 6,
    TRIGGER_CAMERA = 7,
    TRIGGER_REPOSITION = 8,
    TRIGGER_TYPE_COUNT = 9,
};

// Bits of the flags a handler gets.
enum TriggerFiredFlags
{
    TRIGGER_FIRST_EVER = 1,       // the trigger's first firing since it was loaded
    TRIGGER_FIRST_THIS_FRAME = 2, // its first firing in the current frame
};

constexpr size_t TRIGGER_RECORD_SIZE = 68;
// The frame counter is 32 bits wide; this lies outside its range.
constexpr int64_t TRIGGER_NEVER_FIRED = -1;

// planes: the box's three axis rows with d = -(row . centre).
typedef void (*TriggerHandler)(Player* player, int32_t flags, int32_t parameter,
                               const Plane* planes);

struct TriggerHandlerRow
{
    TriggerHandler Handler;
    int32_t LocalOnly; // only local players fire it
};

extern const TriggerHandlerRow TriggerHandlerTable[TRIGGER_TYPE_COUNT];

struct Trigger
{
    int32_t FirstTime; // 1 after loading, 0 once it has fired
    int64_t LastFrame; // RaceFrameCounter of its last firing, TRIGGER_NEVER_FIRED after loading
    int32_t Type;
    int32_t Parameter;
    int32_t LocalOnly;
    float HalfSize[3];
    Plane Planes[3];
    TriggerHandler Handler; // none for a type outside the table: it never fires
};

struct TriggerGrid;

struct TriggerTableRecord
{
    Trigger* Triggers;
    int32_t Count;
    TriggerGrid* Grid; // the boxes near each place; none means every box is tested
};

extern TriggerTableRecord TriggerTable;

// Reads the level's triggers; a missing file means none. A damaged file is reported and gives
// none. 1 when the triggers (possibly none) were read.
int LoadTriggers(const char* path);
int LoadTriggersFromMemory(const void* data, size_t size, const char* path);
void FreeTriggers();
// Once per race frame, after the physics steps and the race timing. Boxes in table order, and
// for each box the cars inside it in player-list order. No handler may move a car or change the
// player list: every car is tested before the first handler runs.
void ProcessTriggers();
// The box test; a point on a face is inside.
inline bool IsInsideTrigger(const Trigger& t, const Vector& p)
{
    for (int i = 0; i < 3; ++i)
    {
        const Plane& q = t.Planes[i];
        float s = q.a * p.x + q.b * p.y + q.c * p.z + q.d;
        if (!(s >= -t.HalfSize[i] && s <= t.HalfSize[i]))
        {
            return false;
        }
    }
    return true;
}

// The handlers of this folder.
void PianoKeysTrigger(Player* player, int32_t flags, int32_t parameter, const Plane* planes);
void ObjectThrowerTrigger(Player* player, int32_t flags, int32_t parameter, const Plane* planes);
void CameraTrigger(Player* player, int32_t flags, int32_t parameter, const Plane* planes);
void RepositionTrigger(Player* player, int32_t flags, int32_t parameter, const Plane* planes);

// The piano keyboard, fixed in world space: 32 white keys from x = 1040 along +x, black keys at
// the white-key boundaries of PianoBlackKeys, all at height y = -342.5 between z = -6525 and
// z = -6275.
constexpr int PIANO_WHITE_KEYS = 32;
constexpr int PIANO_BLACK_KEYS = 23;
constexpr float PIANO_LEFT_X = 1040.0f;
constexpr float PIANO_FRONT_Z = -6525.0f;
constexpr float PIANO_BACK_Z = -6275.0f;
constexpr float PIANO_Y = -342.5f;
constexpr float PIANO_KEY_WIDTH = 71.40625f;
constexpr float PIANO_WIDTH = 2285.0f;
constexpr float PIANO_DEPTH = 250.0f;
constexpr int PIANO_NOTE_SAMPLE = 43;
// The black keys take the back of the keyboard, from this z to PIANO_BACK_Z.
constexpr float PIANO_BLACK_FRONT_Z = -6412.5f;

// The lit keys are drawn with the key faces painted on level page PIANO_PAGE: white key k's face
// (with the notches where black keys cut into it) spans u from PianoWhiteKeyFaceU(k) over
// PIANO_WHITE_FACE_WIDTH and v from PIANO_WHITE_FACE_V0 at the front edge to _V1 at the back; a
// black key's face is the PIANO_BLACK_FACE rectangle. The level's road paints its keys with the
// same faces, so a lit key lies over its painted one.
constexpr int PIANO_PAGE = 5;
constexpr float PIANO_WHITE_FACE_WIDTH = 0.03125f;
constexpr float PIANO_WHITE_FACE_V0 = 0.8203125f;
constexpr float PIANO_WHITE_FACE_V1 = 0.91796875f;
constexpr float PIANO_BLACK_FACE_U0 = 0.66796875f;
constexpr float PIANO_BLACK_FACE_U1 = 0.68359375f;
constexpr float PIANO_BLACK_FACE_V0 = 0.84375f;
constexpr float PIANO_BLACK_FACE_V1 = 0.90234375f;
float PianoWhiteKeyFaceU(int k);

extern const int PianoBlackKeys[PIANO_BLACK_KEYS];
// Seconds-ish of light left per key, 0 dark; a struck key is lit at 16.
extern float PianoWhiteTimers[PIANO_WHITE_KEYS];
extern float PianoBlackTimers[PIANO_BLACK_KEYS];

// The semitone of key n (a black key at boundary n when black) above white key 0.
int PianoSemitone(int n, int black);
// The note's rate in Hz.
int PianoNoteRate(int n, int black);
void PlayPianoNote(const Vector* position, int n, int black);
