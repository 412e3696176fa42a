#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A hand-made WAV file, field by field, so each case can break one field.
struct WavBytes
{
    uint16_t tag = 1, channels = 1, bits = 16;
    uint32_t rate = 22050;
    int blockAlignDelta = 0;
    int dataSizeDelta = 0;
    bool dataFirst = false;
    std::vector<uint8_t> pcm = {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0xFF, 0xFF};

    static void U16(std::string& s, uint32_t v)
    {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    static void U32(std::string& s, uint32_t v)
    {
        U16(s, v & 0xFFFF);
        U16(s, v >> 16);
    }

    std::string Build() const
    {
        std::string fmt = "fmt ";
        U32(fmt, 16);
        U16(fmt, tag);
        U16(fmt, channels);
        U32(fmt, rate);
        U32(fmt, rate * channels * bits / 8);
        U16(fmt, channels * bits / 8 + blockAlignDelta);
        U16(fmt, bits);
        std::string data = "data";
        U32(data, static_cast<uint32_t>(pcm.size() + dataSizeDelta));
        data.append(pcm.begin(), pcm.end());
        std::string body = "WAVE" + (dataFirst ? data + fmt : fmt + data);
        std::string file = "RIFF";
        U32(file, static_cast<uint32_t>(body.size()));
        return file + body;
    }
};

AudioClip* Decode(const std::string& bytes)
{
    return PlatformDecodeWav(bytes.data(), bytes.size());
}

TEST(WavReader, ReadsPcmOfEachDepthAndLayout)
{
    const struct
    {
        uint16_t channels, bits;
        int frames;
        std::vector<int16_t> first; // the first samples, as decoded
    } cases[] = {
        {1, 16, 4, {-32768, 32767, 1, -1}},
        {2, 16, 2, {-32768, 32767, 1, -1}},
        {1, 8, 8, {-32768, 0, 32512, -256}},
        {2, 8, 4, {-32768, 0, 32512, -256}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        WavBytes w;
        w.channels = c.channels;
        w.bits = c.bits;
        AudioClip* clip = Decode(w.Build());
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(PlatformClipFrames(clip), c.frames);
        EXPECT_EQ(PlatformClipChannels(clip), c.channels);
        EXPECT_EQ(PlatformClipRate(clip), 22050);
        const int16_t* samples = PlatformClipSamples(clip);
        for (size_t i = 0; i < c.first.size(); ++i)
        {
            EXPECT_EQ(samples[i], c.first[i]) << "sample " << i;
        }
        PlatformFreeClip(clip);
    }
}

TEST(WavReader, RefusesWhatItCannotPlay)
{
    struct BrokenCase
    {
        const char* name;
        void (*breakIt)(WavBytes&);
    } cases[] = {
        {"compressed format", [](WavBytes& w) { w.tag = 2; }},
        {"float format", [](WavBytes& w) { w.tag = 3; }},
        {"24-bit",
         [](WavBytes& w)
         {
             w.bits = 24;
             w.pcm.resize(6);
         }},
        {"three channels",
         [](WavBytes& w)
         {
             w.channels = 3;
             w.pcm.resize(6);
         }},
        {"no channels", [](WavBytes& w) { w.channels = 0; }},
        {"rate 0", [](WavBytes& w) { w.rate = 0; }},
        {"huge rate", [](WavBytes& w) { w.rate = 4000000000u; }},
        {"block alignment", [](WavBytes& w) { w.blockAlignDelta = 1; }},
        {"data before format", [](WavBytes& w) { w.dataFirst = true; }},
        {"data past the end", [](WavBytes& w) { w.dataSizeDelta = 100; }},
        {"data size wraps",
         [](WavBytes& w) { w.dataSizeDelta = -1 - static_cast<int>(w.pcm.size()); }},
        {"no whole frame", [](WavBytes& w) { w.pcm.resize(1); }},
        {"empty data", [](WavBytes& w) { w.pcm.clear(); }},
    };
    for (const BrokenCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        WavBytes w;
        c.breakIt(w);
        EXPECT_EQ(Decode(w.Build()), nullptr);
    }
}

TEST(WavReader, RefusesBrokenContainers)
{
    std::string good = WavBytes().Build();
    AudioClip* clip = Decode(good);
    ASSERT_NE(clip, nullptr);
    PlatformFreeClip(clip);

    std::string noRiff = good;
    noRiff[0] = 'X';
    std::string noWave = good;
    noWave[8] = 'X';
    std::string noData = good.substr(0, 12 + 24);
    const std::string cases[] = {"", "RIFF", noRiff, noWave, noData, good.substr(0, 40)};
    for (const std::string& bytes : cases)
    {
        EXPECT_EQ(Decode(bytes), nullptr) << bytes.size() << " bytes";
    }
    // Every cut of a good file is refused or read, never read beyond its bytes.
    for (size_t n = 0; n < good.size(); ++n)
    {
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        PlatformFreeClip(PlatformDecodeWav(cut.data(), cut.size()));
    }
    EXPECT_EQ(PlatformDecodeWav(nullptr, 100), nullptr);
}

TEST(WavReader, SkipsOtherChunksAndTheirPadding)
{
    WavBytes w;
    std::string file = w.Build();
    // An odd-sized chunk with its pad byte, between the header and the format chunk.
    std::string extra = std::string("LIST") + std::string("\x03\x00\x00\x00", 4) + "abc" + '\0';
    file.insert(12, extra);
    uint32_t riff = static_cast<uint32_t>(file.size() - 8);
    memcpy(&file[4], &riff, 4);
    AudioClip* clip = Decode(file);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(PlatformClipFrames(clip), 4);
    PlatformFreeClip(clip);
}
} // namespace
