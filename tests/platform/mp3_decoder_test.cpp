/*
 * Checks that the MP3 decoder turns a real tune into a clip of the expected rate, length and
 * loudness, and that it returns null for missing, empty, cut or foreign input. The sound files are
 * looked up below the folder named by ZORVIC_TEST_DATA.
 */
#include "platform/audio.h"
#include "support/offline_mix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// An unset variable and a file that cannot be opened both give an empty string, so a test can
// assert on that first and tell missing data from a decoder failure.
std::string ReadTestFile(const std::string& relative)
{
    const char* root = getenv("ZORVIC_TEST_DATA");
    if (!root)
    {
        return "";
    }
    std::ifstream in(std::string(root) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Mp3Decoder, DecodesTheBuiltTune)
{
    std::string mp3 = ReadTestFile("wavs/music.mp3");
    ASSERT_FALSE(mp3.empty());
    AudioClip* clip = PlatformDecodeMp3(mp3.data(), mp3.size());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(PlatformClipRate(clip), 44100);
    EXPECT_EQ(PlatformClipChannels(clip), 2);
    // Four seconds of tune, give or take the encoder's padding.
    EXPECT_NEAR(PlatformClipFrames(clip), 4 * 44100, 4000);

    // It is not silence.
    std::vector<int16_t> out = MixClipAlone(clip, 22050);
    int loudest = 0;
    for (int16_t s : out)
    {
        loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    }
    EXPECT_GT(loudest, 3000);
    PlatformFreeClip(clip);
}

TEST(Mp3Decoder, GivesNoneForWhatIsNotMp3)
{
    std::string wav = ReadTestFile("wavs/moto.wav");
    ASSERT_FALSE(wav.empty());
    std::string mp3 = ReadTestFile("wavs/music.mp3");
    std::vector<uint8_t> noise(20000);
    uint32_t x = 1;
    for (uint8_t& b : noise)
    {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    EXPECT_EQ(PlatformDecodeMp3(nullptr, 10), nullptr);
    EXPECT_EQ(PlatformDecodeMp3(wav.data(), 0), nullptr);
    EXPECT_EQ(PlatformDecodeMp3(wav.data(), wav.size()), nullptr);
    EXPECT_EQ(PlatformDecodeMp3(mp3.data(), 20), nullptr);
    // Noise may hold bytes that look like a frame header, so neither null nor a clip is demanded
    // here. The call has to come back, and its result goes straight to PlatformFreeClip.
    PlatformFreeClip(PlatformDecodeMp3(noise.data(), noise.size()));
}
} // namespace
