/*
 * Records the driver's lap as timed samples of the car, keeps a lap, stores it in a file and
 * replays it with a ghost player's car. GhostRecording fills sample by sample during a lap;
 * StoreGhostSample ends it at the line, KeepGhostLap swaps it into GhostLapRecord, and
 * StartGhostRecording must then empty it for the next lap. Playback, saving and the time queries
 * read GhostLapRecord alone. MoveGhostCar blends the two samples around the race time and sets the
 * body directly. GhostOn gates recording, loading and placing, GhostValid placing and saving.
 */
#include "race/ghost_car.h"

#include "cars/aerial.h"
#include "cars/car.h"
#include "cars/car_info.h"
#include "level/level_list.h"
#include "maths/quaternion.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "physics/object_control.h"
#include "platform/files.h"
#include "race/ghost_file.h"
#include "race/players.h"
#include "race/start_data.h"
#include "scene/lights.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/settings.h"
#include "shell/wrap_float.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

int32_t GhostCarShown = 0;

Player* GhostPlayer = nullptr;

// No lap yet: one that nothing is slower than.
GhostLap GhostLapRecord = {{0, {}, {}, 600000, 1}, {{}, {600000, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
GhostLap GhostRecording = {};
// The sample that playback last stood at; kept between frames so the search in MoveGhostCar starts
// close by.
int32_t GhostPlaybackIndex = 0;

namespace
{
Light* GhostLight = nullptr;
} // namespace

// Ghosts are not shown, so normally no light is taken.
void AddGhostLight()
{
    if (!GhostCarShown || GhostLight)
        return;
    GhostLight = AllocLight();
    if (!GhostLight)
        return;
    GhostLight->reach = 768.0f;
    GhostLight->reachSquared = 768.0f * 768.0f;
    GhostLight->type = LIGHT_TYPE_OMNI;
    GhostLight->flags = LIGHT_FLAG_WORLD | LIGHT_FLAG_OBJECTS;
}

void RemoveGhostLight()
{
    if (GhostLight)
    {
        FreeLight(GhostLight);
        GhostLight = nullptr;
    }
}

int32_t GhostOn = 0;
// While 0, PlaceGhostCar and SaveGhost do nothing. KeepGhostLap sets it, ClearGhost resets it, and
// LoadGhost leaves it alone.
int32_t GhostValid = 0;
int32_t GhostChanged = 0;

namespace
{
const char* GhostFilePath(int downloaded)
{
    return BuildTimesFilePath(CurrentGame.LevelIndex, StartData.Reversed, StartData.Mirrored,
                              downloaded ? "LapDownLoad" : "LapLocal");
}

void LogGhost(const char* path, const char* why)
{
    char line[512];
    std::snprintf(line, sizeof line, "Ghost file %s: %s\n", path, why);
    AppendToLog(line);
}

// At most one byte past the documented size, so a longer file shows as the wrong size.
bool ReadGhostFile(const char* path, std::vector<uint8_t>* bytes)
{
    FILE* f = OpenFileLogged(path, "rb");
    if (!f)
        return false;
    bytes->resize(GHOST_FILE_SIZE + 1);
    bytes->resize(std::fread(bytes->data(), 1, bytes->size(), f));
    std::fclose(f);
    return true;
}
} // namespace

int LoadGhost()
{
    if (!GhostOn)
        return 0;
    const char* path = GhostFilePath(CurrentGame.LocalGhost == 0);
    std::vector<uint8_t> bytes;
    if (!path || !ReadGhostFile(path, &bytes))
        return 0;
    std::string name = path;
    // Decoded aside and copied only after all checks, so a refused file leaves the present lap
    // untouched.
    static GhostLap lap;
    char carName[CAR_NAME_LENGTH + 1];
    int result = DecodeGhostFile(bytes.data(), bytes.size(), StartData.LevelDirectory, &lap,
                                 carName, sizeof carName);
    if (result == GHOST_FILE_BAD_CHECKSUM)
    {
        LogGhost(name.c_str(), "checksum differs");
        ShowDebugMessage("Dodgy Ghost File", "Stop Cheating or else...");
        return 0;
    }
    if (result == GHOST_FILE_OTHER_LEVEL)
    {
        LogGhost(name.c_str(), "written for another level");
        return 0;
    }
    if (result != GHOST_FILE_OK)
    {
        LogGhost(name.c_str(), "refused: wrong size, sample count or car name");
        return 0;
    }
    // The file identifies the car by name; its number is found in the present car table and
    // written into the header below.
    int32_t carType = FindCarInfoByName(carName);
    if (carType < 0 || carType >= CarInfoCount)
    {
        LogGhost(name.c_str(), "refused: no such car");
        return 0;
    }
    lap.Header.CarType = carType;
    GhostLapRecord = lap;
    return 1;
}

int SaveGhost()
{
    if (!GhostValid)
        return 0;
    const char* path = GhostFilePath(0);
    const LevelInfo* info = GetLevelInfo(CurrentGame.LevelIndex);
    if (!path || !info)
        return 0;
    std::string file = path;
    // The times folder and the variant's are made on the first save.
    std::string folder = file.substr(0, file.find_last_of('\\'));
    // Works from a path of two folders: the part before the first backslash is the outer one, and
    // it has to exist before the inner one can be made.
    PlatformMakeDirectory(folder.substr(0, folder.find_first_of('\\')).c_str());
    PlatformMakeDirectory(folder.c_str());

    const StartGridEntry& driver = StartData.Grid[0];
    int32_t carType = GhostLapRecord.Header.CarType;
    const CarInfo* car = (carType >= 0 && carType < CarInfoCount && CarInfoTable)
                             ? &CarInfoTable[carType]
                             : nullptr;
    // One longer than the field and zeroed, so a name that fills its field still ends in a zero.
    // The buffers below follow the same rule.
    char carName[CAR_NAME_LENGTH + 1] = {};
    if (car)
        std::memcpy(carName, car->Name, CAR_NAME_LENGTH);
    char driverName[START_GRID_NAME_LENGTH + 1] = {};
    std::memcpy(driverName, driver.Name, START_GRID_NAME_LENGTH);
    char title[LEVEL_NAME_LENGTH + 1] = {};
    std::memcpy(title, info->Title, LEVEL_NAME_LENGTH);
    char level[START_DATA_LEVEL_NAME_LENGTH + 1] = {};
    std::memcpy(level, StartData.LevelDirectory, START_DATA_LEVEL_NAME_LENGTH);
    GhostFileText text = {title,      StartData.Mirrored, StartData.Reversed,
                          driver.ModifiedCar || (car && (car->Modified || car->ForeignTexture)),
                          carName,    driverName,         level};
    std::vector<uint8_t> bytes(GHOST_FILE_SIZE);
    EncodeGhostFile(GhostLapRecord, text, bytes.data());
    return PlatformWriteFileAtomic(file.c_str(), bytes.data(), bytes.size()) ? 1 : 0;
}

void ClearGhost()
{
    GhostPlaybackIndex = 0;
    GhostHeader& h = GhostLapRecord.Header;
    h = {};
    // Ten minutes in ms, as in the initial record: the time that stands for no lap.
    h.LapTime = 600000;
    h.SampleCount = 1;
    GhostLapRecord.Samples[0] = {};
    // Reads back as 1.0, the quaternion of no rotation.
    GhostLapRecord.Samples[0].Qw = 100;
    GhostLapRecord.Samples[1] = {};
    GhostLapRecord.Samples[1].Time = 600000;
    if (GhostPlayer)
    {
        RemovePlayer(GhostPlayer);
        GhostPlayer = nullptr;
    }
    GhostValid = 0;
}

namespace
{
constexpr uint32_t GHOST_SAMPLE_GAP_MS = 75;
constexpr float GHOST_PREDICTION_MISS = 1000.0f; // squared units
// The dot product is the cosine of half the angle between two rotations, so 0.6 lets them differ
// by about 106 degrees.
constexpr float GHOST_PREDICTION_TURN = 0.6f;    // quaternion dot product

// Truncated towards zero, held inside the field's range.
template <typename T> T Truncated(float v)
{
    constexpr float lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    // Written as a negated test so that NaN is caught as well; converting it, or a value out of
    // range, is undefined. For int16_t, 40000 gives 32767 and -12.9 gives -12.
    if (!(v > lo))
        return std::numeric_limits<T>::min();
    if (!(v < hi))
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

void FillSample(GhostSample* s, uint32_t time, const Car* car)
{
    const RigidBody& b = car->Body->Body;
    s->Time = time;
    // Stored in steps of 0.2 radians, which MoveGhostWheels multiplies back: 0.5 becomes 2 and
    // returns as 0.4.
    s->Steering = Truncated<int8_t>(car->Wheels[0].SteerAngle * 5.0f);
    s->Unused = 0;
    s->X = Truncated<int16_t>(b.Position.x);
    s->Y = Truncated<int16_t>(b.Position.y);
    s->Z = Truncated<int16_t>(b.Position.z);
    // Hundredths: 0.707 becomes 70. Cutting off the rest changes the quaternion's length, so it is
    // normalised before it turns a car.
    s->Qx = Truncated<int8_t>(b.Orientation.x * 100.0f);
    s->Qy = Truncated<int8_t>(b.Orientation.y * 100.0f);
    s->Qz = Truncated<int8_t>(b.Orientation.z * 100.0f);
    s->Qw = Truncated<int8_t>(b.Orientation.w * 100.0f);
}

Vector SamplePosition(const GhostSample& s)
{
    return {static_cast<float>(s.X), static_cast<float>(s.Y), static_cast<float>(s.Z)};
}

Quaternion SampleOrientation(const GhostSample& s)
{
    return {s.Qx * 0.01f, s.Qy * 0.01f, s.Qz * 0.01f, s.Qw * 0.01f};
}

bool NormaliseGhostQuaternion(Quaternion* q)
{
    float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    if (!(length > 0.00001f))
        return false;
    q->x /= length;
    q->y /= length;
    q->z /= length;
    q->w /= length;
    return true;
}

// How far time t lies from a towards b (beyond 1 past b); 0 when their times coincide.
float SampleFraction(uint32_t t, const GhostSample& a, const GhostSample& b)
{
    // Converted before subtracting, because the unsigned difference would wrap if b were earlier.
    // From 1000 to 1100, time 1150 gives 1.5.
    float span = static_cast<float>(b.Time) - static_cast<float>(a.Time);
    if (span <= 0.00001f)
        return 0.0f;
    return (static_cast<float>(t) - static_cast<float>(a.Time)) / span;
}

// The motion of the last two kept samples, carried on, already tells where s is.
bool SamplePredicted(const GhostSample& a, const GhostSample& b, const GhostSample& s)
{
    // Above 1 for a sample later than b. With a at x 0 and b at x 100, 100 ms apart, s another 100
    // ms on is expected at 200: found at 220 its squared miss is 400 and it counts as predicted,
    // at 240 it is 1600 and does not.
    float t = SampleFraction(s.Time, a, b);
    Vector pa = SamplePosition(a);
    Vector predicted = AddVectors(pa, ScaleVector(SubtractVectors(SamplePosition(b), pa), t));
    Vector miss = SubtractVectors(predicted, SamplePosition(s));
    Quaternion qa = SampleOrientation(a), qb = SampleOrientation(b), q;
    LerpQuaternion(&qa, &qb, t, &q);
    NormaliseGhostQuaternion(&q);
    Quaternion actual = SampleOrientation(s);
    float dot = q.x * actual.x + q.y * actual.y + q.z * actual.z + q.w * actual.w;
    return DotProduct(miss, miss) < GHOST_PREDICTION_MISS && dot > GHOST_PREDICTION_TURN;
}

bool DriverPastLine()
{
    return PlayerTable && !PlayerTable[0].Ai.BeforeLine;
}

void GhostStartPose(Vector* position, Matrix* orientation)
{
    const GhostSample& s = GhostLapRecord.Samples[0];
    *position = SamplePosition(s);
    Quaternion q = SampleOrientation(s);
    if (!NormaliseGhostQuaternion(&q))
        q = {0.0f, 0.0f, 0.0f, 1.0f};
    QuaternionToMatrix(&q, orientation);
}

void MoveGhostWheels(Car* car, const GhostSample& a)
{
    RigidBody& b = car->Body->Body;
    // The speed along the car's nose, negative in reverse, so the wheels then turn backwards.
    float forward = DotProduct(b.Velocity, b.Rotation.look);
    float spinSum = 0.0f;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        Wheel& w = car->Wheels[i];
        w.SuspensionPosition = 0.0f;
        w.SteerAngle = i < 2 ? a.Steering * 0.2f : 0.0f;
        w.PreviousPosition = w.Position;
        w.PreviousCentre = w.Centre;
        TransformPoint(&b.Rotation, &b.Position, &car->PartOffsets[CAR_OFFSET_WHEEL_POSITION + i],
                       &w.Position);
        TransformPoint(&b.Rotation, &b.Position, &car->PartOffsets[CAR_OFFSET_WHEEL_CENTRE + i],
                       &w.Centre);
        // Rolling without slip: speed over radius. A wheel with no radius stands still rather than
        // divide by zero.
        w.SpinVelocity = w.Radius > 0.00001f ? forward / w.Radius : 0.0f;
        w.SpinAngle += FrameTime * w.SpinVelocity;
        WrapFloat(&w.SpinAngle, 0.0f, TWO_PI);
        Matrix steer, spin;
        BuildRotationYRadians(&steer, w.SteerAngle);
        MulMatrix(&steer, &b.Rotation, &w.SteerMatrix);
        BuildRotationXRadians(&spin, w.SpinAngle);
        MulMatrix(&spin, &w.SteerMatrix, &w.SpinMatrix);
        spinSum += w.SpinVelocity;
    }
    car->MeanPoweredWheelSpeed = spinSum * 22.5f;
}
} // namespace

void PlaceGhostCar()
{
    if (!GhostValid || !GhostOn)
        return;
    GhostPlaybackIndex = 0;
    Vector at;
    Matrix m;
    GhostStartPose(&at, &m);
    const GhostHeader& h = GhostLapRecord.Header;
    if (!GhostPlayer)
    {
        GhostPlayer = CreatePlayer(PLAYER_TYPE_GHOST, CONTROL_METHOD_NONE, h.CarType, &at, &m);
        if (!GhostPlayer)
            return;
        AddGhostLight();
    }
    else
    {
        // An existing ghost is reused and set up again only for another car; a new one already got
        // its pose from CreatePlayer.
        if (GhostPlayer->Car.Type != h.CarType)
            SetupCar(GhostPlayer, h.CarType);
        PlaceCar(&GhostPlayer->Car, &at, &m);
    }
    GhostPlayer->Ai.ReversedCrossing = 0;
    GhostPlayer->Timing.CurrentLapTime = 0;
    GhostPlayer->LapStartTick = CurrentTicks;
    std::memcpy(GhostPlayer->Name, h.Name, sizeof GhostPlayer->Name);
    GhostPlayer->Name[PLAYER_NAME_LENGTH - 1] = 0;
}

void StartGhostRecording(Player* player)
{
    if (!GhostOn || !player)
        return;
    GhostHeader& h = GhostRecording.Header;
    h.CarType = player->Car.Type;
    std::memcpy(h.Name, player->Name, GHOST_NAME_LENGTH);
    h.Name[GHOST_NAME_LENGTH - 1] = 0;
    // Empties the recording: old samples stay in memory and are overwritten from slot 0.
    h.SampleCount = 0;
}

void RecordGhostSample(Car* car)
{
    GhostHeader& h = GhostRecording.Header;
    if (!GhostOn || !DriverPastLine() || !car || !car->Body || h.SampleCount < 0 ||
        h.SampleCount >= GHOST_SAMPLE_COUNT)
        return;
    GhostSample* samples = GhostRecording.Samples;
    int32_t n = h.SampleCount;
    // Signed 64-bit, so a race time behind the last sample gives a negative gap and is refused
    // instead of wrapping to a huge one. After a sample at 1000 the next is taken from 1075 on.
    if (n > 0 && static_cast<int64_t>(RaceTime) - samples[n - 1].Time < GHOST_SAMPLE_GAP_MS)
        return;
    // Written in place even when dropped: the next sample takes the same slot.
    FillSample(&samples[n], RaceTime, car);
    // The first two samples are kept without this test, since it needs two to go by. Straight,
    // steady driving therefore costs few samples, and the one kept is the first that strays from
    // the prediction.
    if (n >= 2 && SamplePredicted(samples[n - 2], samples[n - 1], samples[n]))
        return;
    h.SampleCount = n + 1;
}

void StoreGhostSample(Player* player)
{
    if (!GhostOn || !player)
        return;
    GhostHeader& h = GhostRecording.Header;
    // Set before the checks, so a recording whose samples are full still carries its lap time.
    h.LapTime = player->Timing.LastLapTime;
    if (h.SampleCount < 0 || h.SampleCount >= GHOST_SAMPLE_COUNT || player->Ai.BeforeLine ||
        !player->CarBody)
        return;
    // Stamped with the lap time, so the ghost reaches the line when the lap did; the new lap's
    // start tick is already set here, so a time taken from it falls before the lap began.
    if (h.LapTime < 0)
        return;
    // Skips the time gap and the prediction test: the lap's end must be in the recording.
    FillSample(&GhostRecording.Samples[h.SampleCount], static_cast<uint32_t>(h.LapTime), &player->Car);
    ++h.SampleCount;
}

int KeepGhostLap()
{
    // Only LocalGhost 1 lets a driven lap replace the ghost; with 0, LoadGhost reads the
    // downloaded one.
    if (!GhostOn || GhostRecording.Header.SampleCount <= 0 || CurrentGame.LocalGhost != 1)
        return 0;
    // Leaves the former lap in GhostRecording with its sample count, so recording on without
    // StartGhostRecording would append to it.
    std::swap(GhostLapRecord, GhostRecording);
    const GhostHeader& h = GhostLapRecord.Header;
    if (h.SampleCount < GHOST_SAMPLE_COUNT)
        GhostLapRecord.Samples[h.SampleCount].Time = static_cast<uint32_t>(h.LapTime);
    GhostValid = 1;
    GhostChanged = 1;
    return 1;
}

void MoveGhostCar(Car* car)
{
    if (!car || !car->Body)
        return;
    const GhostHeader& h = GhostLapRecord.Header;
    const GhostSample* samples = GhostLapRecord.Samples;
    int32_t count = std::clamp(h.SampleCount, 1, GHOST_SAMPLE_COUNT);
    // Until the driver has crossed the line the ghost waits at its first sample.
    uint32_t t = DriverPastLine() ? RaceTime : 0;
    int32_t& i = GhostPlaybackIndex;
    i = std::clamp(i, 0, count - 1);
    // Steps back when the time restarts for a new lap; otherwise the index moves forward. With
    // samples at 0, 100 and 200 ms, time 150 settles on index 1 and blends halfway to index 2.
    while (i > 0 && t < samples[i].Time)
        --i;
    while (i < count - 1 && samples[i + 1].Time < t)
        ++i;
    // A lap of one sample stands still there.
    int32_t ia = std::max(std::min(i, count - 2), 0);
    int32_t ib = std::min(ia + 1, count - 1);
    if (i > count - 2)
        i = count - 1;
    const GhostSample& a = samples[ia];
    const GhostSample& b = samples[ib];
    // Past the last sample the ghost stays there instead of running on.
    float u = std::clamp(SampleFraction(t, a, b), 0.0f, 1.0f);

    RigidBody& body = car->Body->Body;
    Vector old = body.Position;
    Vector pa = SamplePosition(a);
    body.Position = AddVectors(pa, ScaleVector(SubtractVectors(SamplePosition(b), pa), u));
    // Derived from the move just made; MoveGhostWheels, called last, needs it and the new rotation
    // to spin and place the wheels.
    body.Velocity = FrameTime > 0.00001f
                        ? ScaleVector(SubtractVectors(body.Position, old), 1.0f / FrameTime)
                        : Vector{0.0f, 0.0f, 0.0f};
    Quaternion qa = SampleOrientation(a), qb = SampleOrientation(b), q;
    LerpQuaternion(&qa, &qb, u, &q);
    // Two samples that cancel out leave no direction, and the car keeps the orientation it had.
    if (NormaliseGhostQuaternion(&q))
    {
        body.Orientation = q;
        QuaternionToMatrix(&body.Orientation, &body.Rotation);
    }
    MoveGhostWheels(car, a);
}

void GhostCarAi(GameObject* object)
{
    if (!object->Owner)
        return;
    Car* car = &object->Owner->Car;
    MoveGhostCar(car);
    if (CarHasAerial(car))
        UpdateAerial(car, FrameTime);
}

int32_t GhostLapTime()
{
    return GhostLapRecord.Header.LapTime;
}

int32_t GhostSplitTime(int split)
{
    if (split < 0 || split >= GHOST_SPLIT_COUNT)
        return 0;
    return GhostLapRecord.Header.SplitTimes[split];
}
