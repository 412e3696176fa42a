/*
 * Feeds byte images of floats to ByteReader and checks how it treats NaN, infinity and truncated
 * input. FloatBytes builds each image, and a new reader is made for each case, so one case's
 * failure state cannot reach the next. The size given to the reader, not the size of the buffer,
 * decides where its input ends.
 */
#include "shell/byte_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Each float adds four bytes in the machine's own byte order, so {1.5f, 2.0f} gives 8 bytes.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;
    for (float f : values)
    {
        uint8_t b[4];
        // Copying the bits keeps the sign of -0.0f and the NaN pattern exactly as stored.
        memcpy(b, &f, sizeof(b));
        bytes.insert(bytes.end(), b, b + 4);
    }
    return bytes;
}

// A value that is not finite is refused but the reader goes on, so a loader can tell a damaged
// field from a truncated file; a short read fails the reader and leaves the value as it was.
TEST(ByteReaderTest, FiniteFloatRefusesNanAndInfinityButNotTheRestOfTheFile)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float stored;
        bool finite;
    };
    const Case cases[] = {{1.5f, true}, {-0.0f, true}, {nan, false}, {inf, false}, {-inf, false}};
    for (const Case& c : cases)
    {
        // The 2.0f behind the tested value shows that a refused float is still consumed: the
        // second read must start at byte 4.
        std::vector<uint8_t> bytes = FloatBytes({c.stored, 2.0f});
        ByteReader r(bytes.data(), bytes.size());
        float value = 0.0f;
        EXPECT_EQ(r.FiniteF32(&value), c.finite) << c.stored;
        EXPECT_TRUE(r.Ok()) << c.stored;
        float next = 0.0f;
        EXPECT_TRUE(r.FiniteF32(&next));
        EXPECT_EQ(next, 2.0f);
        if (c.finite)
        {
            EXPECT_EQ(value, c.stored);
        }
    }
    std::vector<uint8_t> bytes = FloatBytes({1.0f});
    // One byte short of a float, though the buffer really holds four.
    ByteReader r(bytes.data(), 3);
    float value = 7.0f;
    EXPECT_FALSE(r.FiniteF32(&value));
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(value, 7.0f);
}

TEST(ByteReaderTest, FiniteVectorNeedsAllThreeParts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // -1 leaves all three parts finite; 0 to 2 put the NaN in x, y or z in turn.
    for (int bad = -1; bad < 3; ++bad)
    {
        float parts[3] = {1.0f, 2.0f, 3.0f};
        if (bad >= 0)
        {
            parts[bad] = nan;
        }
        std::vector<uint8_t> bytes = FloatBytes({parts[0], parts[1], parts[2]});
        ByteReader r(bytes.data(), bytes.size());
        Vector v = {};
        EXPECT_EQ(r.FiniteVector(&v), bad < 0) << bad;
        if (bad < 0)
        {
            EXPECT_EQ(v.x, 1.0f);
            EXPECT_EQ(v.y, 2.0f);
            EXPECT_EQ(v.z, 3.0f);
        }
    }
    std::vector<uint8_t> bytes = FloatBytes({1.0f, 2.0f, 3.0f});
    // 11 of 12 bytes: x and y fit, z lacks its last byte.
    ByteReader r(bytes.data(), 11);
    Vector v = {};
    EXPECT_FALSE(r.FiniteVector(&v));
    EXPECT_FALSE(r.Ok());
}
} // namespace
