/*
 * Encodes a three-sample ghost lap, damages the bytes in known ways and checks what the decoder
 * gives back, first in memory and then through SaveGhost and LoadGhost on disk. The in-memory
 * tests go through Encode and Decode; a change that has to get past the checksum is followed by
 * Reseal. The disk test works on globals such as StartData, CurrentGame and GhostLapRecord, which
 * the fixture must fill before a ghost is saved or loaded.
 */
#include "race/ghost_file.h"

#include "cars/car_info.h"
#include "level/level_fixture.h"
#include "platform/message_box.h"
#include "race/ghost_car.h"
#include "race/start_data.h"
#include "shell/checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Eight text fields of 32 bytes come first, then the 68-byte header, the samples, 64 bytes for the
// level name and a 4-byte checksum: 256 + 68 + 16000 + 64 + 4 = 16392 bytes.
constexpr size_t HEADER_AT = 256;
constexpr size_t SAMPLES_AT = HEADER_AT + 68;
constexpr size_t LEVEL_AT = SAMPLES_AT + 16000;
constexpr size_t CRC_AT = LEVEL_AT + 64;

// The values mix signs and go near the 16-bit limits, so a wrong width or a lost sign shows when
// samples are compared. The last sample's time equals the lap time.
GhostLap ThreeSampleLap()
{
    GhostLap lap = {};
    lap.Header.CarType = 2;
    std::strcpy(lap.Header.Name, "Driver");
    lap.Header.LapTime = 83456;
    lap.Header.SplitTimes[3] = 40000;
    lap.Header.SampleCount = 3;
    lap.Samples[0] = {0, -3, 0, -1200, 40, 32000, 0, 0, 0, 100};
    lap.Samples[1] = {75, 4, 0, -1100, 41, -32000, 0, 70, 0, 70};
    lap.Samples[2] = {83456, 0, 0, 5, -6, 7, 0, 0, 0, 0}; // zero quaternion
    return lap;
}

// Of the three numbers after the title only the first is set, which is what puts "Mir:" in text
// field 2. The level defaults to the one Decode asks for, so an unchanged file is accepted.
std::vector<uint8_t> Encode(const GhostLap& lap, const char* title = "Quiet Street 1",
                            const char* level = "Street1")
{
    GhostFileText text = {title, 1, 0, 0, "Buggy", "Driver", level};
    std::vector<uint8_t> bytes(GHOST_FILE_SIZE);
    EncodeGhostFile(lap, text, bytes.data());
    return bytes;
}

// The checksum covers the level name too, as it runs over the bytes up to CRC_AT. Without this
// step an edited file would be refused for its checksum and the check under test would not be
// seen.
void Reseal(std::vector<uint8_t>* bytes)
{
    uint32_t crc = ComputeCrc32(bytes->data(), CRC_AT);
    std::memcpy(bytes->data() + CRC_AT, &crc, 4);
}

// Returns the whole 32 bytes with their padding, so a comparison also fixes where the ';' stands.
// Valid for k from 0 to 7; beyond that the binary header begins.
std::string Field(const std::vector<uint8_t>& bytes, int k)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()) + 32 * k, 32);
}

int Decode(const std::vector<uint8_t>& bytes, GhostLap* lap, std::string* carName = nullptr)
{
    char name[CAR_NAME_LENGTH + 1] = {};
    int r = DecodeGhostFile(bytes.data(), bytes.size(), "Street1", lap, name, sizeof name);
    if (carName)
        *carName = name;
    return r;
}

TEST(GhostFile, ALapComesBackWholeWithItsTextHeader)
{
    GhostLap lap = ThreeSampleLap();
    std::vector<uint8_t> bytes = Encode(lap, "A Title Much Longer Than Its Field Allows");
    ASSERT_EQ(bytes.size(), 16392u);
    EXPECT_EQ(Field(bytes, 0), "Zorvic Ghost File   1.01;       ");
    // The title is cut to 31 characters, which leaves the last byte of the field for the ';'.
    EXPECT_EQ(Field(bytes, 1), "A Title Much Longer Than Its Fi;");
    EXPECT_EQ(Field(bytes, 2), "Mir:;" + std::string(27, ' '));
    EXPECT_EQ(Field(bytes, 3), "Buggy;" + std::string(26, ' '));
    // 83456 ms is 1 minute (60000), 23 seconds (23000) and 456 ms; a one-digit minute is padded
    // with a space, not a zero.
    EXPECT_EQ(Field(bytes, 5), " 1:23:456;" + std::string(22, ' '));
    EXPECT_EQ(Field(bytes, 7), ";" + std::string(31, ' '));

    GhostLap back = {};
    std::string car;
    ASSERT_EQ(Decode(bytes, &back, &car), GHOST_FILE_OK);
    EXPECT_EQ(car, "Buggy");
    EXPECT_EQ(back.Header.LapTime, 83456);
    EXPECT_EQ(back.Header.SplitTimes[3], 40000);
    EXPECT_STREQ(back.Header.Name, "Driver");
    EXPECT_EQ(back.Header.SampleCount, 3);
    // The third sample is left out of the byte comparison because decoding changes its quaternion.
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(std::memcmp(&back.Samples[k], &lap.Samples[k], sizeof(GhostSample)), 0) << k;
    // A sample with no orientation at all is the identity.
    EXPECT_EQ(back.Samples[2].Qw, 100);
    EXPECT_EQ(back.Samples[2].Z, 7);
}

TEST(GhostFile, BrokenFilesAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>*)> change;
        int result;
    };
    // The count is the last four bytes of the 68-byte header. The cases below fix its range: 2 and
    // 1000 are accepted, 1 and 1001 are not.
    auto count = [](int32_t n) {
        return [n](std::vector<uint8_t>* b) {
            std::memcpy(b->data() + HEADER_AT + 64, &n, 4);
            Reseal(b);
        };
    };
    const Case cases[] = {
        {"one byte short", [](std::vector<uint8_t>* b) { b->pop_back(); }, GHOST_FILE_MALFORMED},
        {"one byte long", [](std::vector<uint8_t>* b) { b->push_back(0); }, GHOST_FILE_MALFORMED},
        {"empty", [](std::vector<uint8_t>* b) { b->clear(); }, GHOST_FILE_MALFORMED},
        {"no samples", count(0), GHOST_FILE_MALFORMED},
        {"one sample", count(1), GHOST_FILE_MALFORMED},
        {"1001 samples", count(1001), GHOST_FILE_MALFORMED},
        {"negative count", count(-5), GHOST_FILE_MALFORMED},
        {"two samples", count(2), GHOST_FILE_OK},
        {"1000 samples", count(1000), GHOST_FILE_OK},
        {"a sample byte changed", [](std::vector<uint8_t>* b) { (*b)[SAMPLES_AT + 20] ^= 1; },
         GHOST_FILE_BAD_CHECKSUM},
        {"a text byte changed", [](std::vector<uint8_t>* b) { (*b)[3] ^= 0x40; },
         GHOST_FILE_BAD_CHECKSUM},
        {"the checksum changed", [](std::vector<uint8_t>* b) { (*b)[CRC_AT + 3] ^= 0x80; },
         GHOST_FILE_BAD_CHECKSUM},
        {"another level",
         [](std::vector<uint8_t>* b) {
             // Eight bytes take in the terminator. The case after this one leaves the old checksum
             // in place and still expects the other-level result, so the level has to be compared
             // before the checksum.
             std::memcpy(b->data() + LEVEL_AT, "Street2", 8);
             Reseal(b);
         },
         GHOST_FILE_OTHER_LEVEL},
        {"another level, unsealed", [](std::vector<uint8_t>* b) { (*b)[LEVEL_AT + 6] = '9'; },
         GHOST_FILE_OTHER_LEVEL},
        {"car name without its end",
         [](std::vector<uint8_t>* b) {
             // Offset 96 is text field 3, the car name. Filling it from edge to edge leaves no ';'
             // to end the name.
             std::memset(b->data() + 96, 'x', 32);
             Reseal(b);
         },
         GHOST_FILE_MALFORMED},
        {"car name longer than any car's",
         [](std::vector<uint8_t>* b) {
             std::memset(b->data() + 96, 'x', 31);
             Reseal(b);
         },
         GHOST_FILE_MALFORMED},
        {"driver name unterminated",
         [](std::vector<uint8_t>* b) {
             // The 16 bytes after CarType hold the driver's name. A name with no terminator is
             // still accepted, so the decoder has to end it itself, which the length check below
             // confirms.
             std::memset(b->data() + HEADER_AT + 4, 'n', 16);
             Reseal(b);
         },
         GHOST_FILE_OK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh encoding, so changes don't add up.
        std::vector<uint8_t> bytes = Encode(ThreeSampleLap());
        c.change(&bytes);
        GhostLap lap = {};
        EXPECT_EQ(Decode(bytes, &lap), c.result);
        if (c.result == GHOST_FILE_OK)
        {
            EXPECT_LT(std::strlen(lap.Header.Name), static_cast<size_t>(GHOST_NAME_LENGTH));
        }
        else
        {
            // The lap went in zeroed, so this fails if the decoder copies the header across before
            // it refuses the file.
            EXPECT_EQ(lap.Header.SampleCount, 0);
        }
    }
}

// The driver's ghost is saved into the variant's folder and read back for the same level; a
// changed byte shows the refusal and gives no ghost; another level's file gives none quietly.
class GhostFileOnDisk : public ::testing::Test
{
protected:
    LevelDataFolder data{true};
    CarInfo cars[3] = {};

    void SetUp() override
    {
        // Globals are kept here before the lines below overwrite them.
        data.saved.Keep(StartData);
        data.saved.Keep(GhostOn);
        data.saved.Keep(GhostValid);
        data.saved.Keep(GhostLapRecord);
        data.saved.Keep(CarInfoTable);
        data.saved.Keep(CarInfoCount);
        FindLevels();
        std::strcpy(cars[0].Name, "Truck");
        // The sample lap has CarType 2, so this entry is its car. Entry 1 stays unnamed.
        std::strcpy(cars[2].Name, "Buggy");
        CarInfoTable = cars;
        CarInfoCount = 3;
        CurrentGame.LevelIndex = 1;
        CurrentGame.LocalGhost = 1;
        std::memset(&StartData, 0, sizeof StartData);
        // Needs the FindLevels call above, since the directory is looked up in the level list.
        std::strcpy(StartData.LevelDirectory, GetLevelInfo(1)->Directory);
        StartData.Reversed = 1;
        std::strcpy(StartData.Grid[0].Name, "Driver");
        GhostOn = 1;
        GhostValid = 1;
        GhostLapRecord = ThreeSampleLap();
    }

    std::string Path() const
    {
        // The folder follows from Reversed being 1 and the ending from LocalGhost being 1, both
        // set in SetUp.
        return data.root / "times/Reverse/Corner Shop 2.LapLocal";
    }
};

TEST_F(GhostFileOnDisk, ASavedGhostLoadsBackAndABrokenOneDoesNot)
{
    ASSERT_EQ(SaveGhost(), 1);
    ASSERT_TRUE(std::filesystem::exists(Path()));
    // Cleared so that the values checked next can only have come from the file.
    GhostLapRecord = {};
    ASSERT_EQ(LoadGhost(), 1);
    EXPECT_EQ(GhostLapRecord.Header.CarType, 2);
    EXPECT_EQ(GhostLapRecord.Header.SampleCount, 3);
    EXPECT_EQ(GhostLapRecord.Samples[1].X, -1100);

    std::string bytes;
    {
        // The inner block closes the stream before the cases write to the same file.
        std::ifstream in(Path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(bytes.size(), GHOST_FILE_SIZE);
    struct Case
    {
        const char* what;
        size_t at;
        int messages;
    };
    // Neither change is resealed. The sample byte fails the checksum and brings up the message;
    // the level name is judged first, so that file is passed over without one.
    const Case cases[] = {
        {"a sample byte", SAMPLES_AT + 17, 1},
        {"the level name", LEVEL_AT, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string broken = bytes;
        broken[c.at] ^= 0x21;
        data.Write("times/Reverse/Corner Shop 2.LapLocal", broken);
        // The platform's count keeps running, so each case compares with the count just before its
        // load.
        int boxes = PlatformMessageBoxCount();
        EXPECT_EQ(LoadGhost(), 0);
        EXPECT_EQ(PlatformMessageBoxCount(), boxes + c.messages);
        if (c.messages)
        {
            EXPECT_STREQ(PlatformLastMessageBoxTitle(), "Dodgy Ghost File");
            EXPECT_STREQ(PlatformLastMessageBoxText(), "Stop Cheating or else...");
        }
    }

    // The downloaded ghost is another file; there is none.
    CurrentGame.LocalGhost = 0;
    EXPECT_EQ(LoadGhost(), 0);
}
} // namespace
