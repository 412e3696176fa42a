// The ghost lap and the file that keeps it per track variant.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int GHOST_SAMPLE_COUNT = 1000;
constexpr int GHOST_NAME_LENGTH = 16;
constexpr int GHOST_SPLIT_COUNT = 10;
constexpr int GHOST_TEXT_FIELD_COUNT = 8;
constexpr int GHOST_TEXT_FIELD_LENGTH = 32;
constexpr int GHOST_LEVEL_NAME_LENGTH = 64;
constexpr size_t GHOST_FILE_SIZE = 16392;

struct GhostSample
{
    uint32_t Time; // ms since the lap's start
    int8_t Steering; // front wheels' angle in radians x 5
    uint8_t Unused;
    int16_t X, Y, Z;
    int8_t Qx, Qy, Qz, Qw; // x 100
};
static_assert(sizeof(GhostSample) == 16);

struct GhostHeader
{
    int32_t CarType;
    char Name[GHOST_NAME_LENGTH]; // always terminated
    int32_t SplitTimes[GHOST_SPLIT_COUNT];
    int32_t LapTime; // ms
    int32_t SampleCount;
};
static_assert(sizeof(GhostHeader) == 68);

struct GhostLap
{
    GhostHeader Header;
    GhostSample Samples[GHOST_SAMPLE_COUNT];
};

// What the file says about the lap besides the samples.
struct GhostFileText
{
    const char* Title;
    int32_t Mirrored;
    int32_t Reversed;
    int32_t Modified; // the car is modified or has a foreign texture
    const char* CarName;
    const char* DriverName;
    const char* LevelDirectory;
};

enum GhostFileResult
{
    GHOST_FILE_OK = 0,
    GHOST_FILE_MALFORMED,   // wrong size, or a count or name outside its field
    GHOST_FILE_OTHER_LEVEL, // written for another level
    GHOST_FILE_BAD_CHECKSUM,
};

// The whole file, GHOST_FILE_SIZE bytes, into out.
void EncodeGhostFile(const GhostLap& lap, const GhostFileText& text, uint8_t* out);
// Reads a file's bytes. On GHOST_FILE_OK the lap is whole: the sample count is in 2..1000, the
// name terminated, zero quaternions are the identity, and carName (CAR_NAME_LENGTH bytes or
// more) holds the car name of the text header.
int DecodeGhostFile(const uint8_t* bytes, size_t size, const char* levelDirectory, GhostLap* lap,
                    char* carName, size_t carNameSize);
