// The data builder's samples: every file the sample tables name is a real, distinct sound.
#include "platform/audio.h"
#include "platform/files.h"
#include "sound/sample_tables.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> ReadGameFile(const char* path)
{
    std::vector<uint8_t> bytes;
    FILE* f = PlatformOpenFile(path, "rb");
    if (!f)
    {
        return bytes;
    }
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
    {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    fclose(f);
    return bytes;
}

TEST(SampleFiles, EveryNamedSampleIsADistinctSound)
{
    SavedGlobals saved;
    saved.KeepDataRoot();
    PlatformSetDataRoot(getenv("ZORVIC_TEST_DATA"));
    std::vector<const char*> files(GenericSampleFiles, GenericSampleFiles + GENERIC_SAMPLE_COUNT);
    for (int l = 0; l < LevelSampleListCount; ++l)
    {
        files.insert(files.end(), LevelSampleLists[l].files,
                     LevelSampleLists[l].files + LevelSampleLists[l].fileCount);
    }
    std::map<std::vector<uint8_t>, std::string> seen;
    for (const char* file : files)
    {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes = ReadGameFile(file);
        AudioClip* clip = PlatformDecodeWav(bytes.data(), bytes.size());
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(PlatformClipRate(clip), 22050);
        EXPECT_GE(PlatformClipFrames(clip), 22050 / 20);

        // Loud enough to hear somewhere in it, measured on the decoded samples (8-bit files are
        // widened by the decoder, not read as pairs of bytes).
        const int16_t* samples = PlatformClipSamples(clip);
        int peak = 0;
        for (int i = 0; i < PlatformClipFrames(clip) * PlatformClipChannels(clip); ++i)
        {
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        }
        EXPECT_GT(peak, 8000);

        // Any sample may be looped: the step from its last frame back to its first is no larger
        // than the largest step inside it, on every side.
        int frames = PlatformClipFrames(clip), channels = PlatformClipChannels(clip);
        for (int c = 0; c < channels; ++c)
        {
            int inside = 0;
            for (int i = 0; i + 1 < frames; ++i)
            {
                inside = std::max(inside, std::abs(samples[(i + 1) * channels + c] -
                                                   samples[i * channels + c]));
            }
            int seam = std::abs(samples[c] - samples[(frames - 1) * channels + c]);
            EXPECT_LE(seam, inside) << "side " << c;
        }
        PlatformFreeClip(clip);

        auto [at, added] = seen.emplace(bytes, file);
        // Only the two skid slots share a file.
        if (!added)
        {
            EXPECT_EQ(at->second, file);
        }
    }
    EXPECT_EQ(seen.size(), files.size() - 1);
}
} // namespace
