// Samples and music: every generic sample and every level's ambient samples as synthesised WAV
// files, each distinct, and a short MP3 tune encoded with lame. Any sample may be played looped,
// so each joins its end to its start without a click: tones hold whole cycles, noises have their
// tail faded into their head.
#include "sound/sample_tables.h"
#include "tools/databuild/byte_writer.h"
#include "tools/databuild/data_builder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int SAMPLE_RATE = 22050;
constexpr float TWO_PI = 6.2831853f;
// The part of a noise's overrun faded into its head, so the end runs on into the start.
constexpr float LOOP_FADE_SECONDS = 0.05f;

enum SynthKind
{
    SYNTH_ENGINE,   // a hum of harmonics with a slow throb
    SYNTH_NOISE,    // filtered noise: skids, scrapes, static, hiss
    SYNTH_HORN,     // two detuned square waves
    SYNTH_CLICKS,   // a train of short decaying ticks
    SYNTH_AMBIENCE, // slow-moving filtered noise, stereo
    SYNTH_CHIRP,    // a pitch sweep: menus, pickups, birds
    SYNTH_BANG,     // a noise burst with a fast decay
    SYNTH_BUZZ,     // a rough electric buzz
};

struct SynthSpec
{
    int kind;
    float frequency;
    float seconds;
    int bits;     // 8 or 16
    int channels; // 1 or 2
};

// The generic samples in slot order.
const SynthSpec GenericSpecs[GENERIC_SAMPLE_COUNT] = {
    {SYNTH_ENGINE, 90, 1.0f, 16, 1},  {SYNTH_ENGINE, 120, 1.0f, 16, 1},
    {SYNTH_CLICKS, 12, 1.0f, 8, 1},   {SYNTH_CHIRP, 300, 1.2f, 16, 1},
    {SYNTH_HORN, 420, 0.6f, 16, 1},   {SYNTH_NOISE, 2500, 0.8f, 16, 1},
    {SYNTH_NOISE, 1800, 1.0f, 16, 1}, {SYNTH_NOISE, 1800, 1.0f, 16, 1},
    {SYNTH_NOISE, 900, 1.0f, 16, 1},  {SYNTH_CHIRP, 600, 0.4f, 16, 1},
    {SYNTH_CHIRP, 800, 0.5f, 16, 1},  {SYNTH_BUZZ, 70, 0.7f, 16, 1},
    {SYNTH_BANG, 400, 0.5f, 16, 1},   {SYNTH_BUZZ, 110, 0.8f, 16, 1},
    {SYNTH_BUZZ, 160, 0.4f, 16, 1},   {SYNTH_BANG, 700, 0.6f, 16, 1},
    {SYNTH_BANG, 250, 0.9f, 16, 1},   {SYNTH_CLICKS, 5, 0.6f, 8, 1},
    {SYNTH_CLICKS, 3, 0.3f, 16, 1},   {SYNTH_BANG, 1200, 0.25f, 16, 1},
    {SYNTH_BANG, 900, 0.3f, 16, 1},   {SYNTH_CHIRP, 200, 0.8f, 16, 1},
    {SYNTH_BANG, 500, 0.5f, 16, 1},   {SYNTH_BANG, 300, 0.7f, 16, 1},
    {SYNTH_CLICKS, 4, 0.4f, 16, 1},   {SYNTH_BANG, 180, 0.8f, 16, 1},
    {SYNTH_NOISE, 4000, 1.0f, 8, 1},  {SYNTH_CLICKS, 2, 0.3f, 16, 1},
    {SYNTH_CHIRP, 440, 0.5f, 16, 1},  {SYNTH_NOISE, 3000, 0.9f, 16, 1},
    {SYNTH_ENGINE, 260, 0.5f, 16, 1}, {SYNTH_CHIRP, 900, 0.15f, 16, 1},
    {SYNTH_CHIRP, 700, 0.15f, 16, 1}, {SYNTH_CLICKS, 30, 0.1f, 16, 1},
    {SYNTH_CLICKS, 40, 0.1f, 16, 1},  {SYNTH_CLICKS, 2, 0.5f, 16, 1},
    {SYNTH_BUZZ, 50, 0.6f, 16, 1},    {SYNTH_CHIRP, 1500, 0.3f, 16, 1},
    {SYNTH_NOISE, 600, 0.9f, 16, 1},  {SYNTH_CHIRP, 1100, 0.6f, 16, 1},
    {SYNTH_NOISE, 6000, 1.0f, 16, 2}, {SYNTH_NOISE, 1300, 0.8f, 16, 2},
    {SYNTH_HORN, 330, 0.7f, 16, 1},
};

struct NameKind
{
    const char* part;
    int kind;
};

// Level samples are given a kind by what their names say.
const NameKind LevelNameKinds[] = {
    {"horn", SYNTH_HORN},       {"alarm", SYNTH_HORN},      {"whistle", SYNTH_HORN},
    {"train", SYNTH_HORN},      {"bell", SYNTH_HORN},       {"bird", SYNTH_CHIRP},
    {"gull", SYNTH_CHIRP},      {"eagle", SYNTH_CHIRP},     {"animal", SYNTH_CHIRP},
    {"coyote", SYNTH_CHIRP},    {"bats", SYNTH_CHIRP},      {"kids", SYNTH_CHIRP},
    {"dog", SYNTH_BANG},        {"thunder", SYNTH_BANG},    {"drip", SYNTH_CLICKS},
    {"brick", SYNTH_CLICKS},    {"creak", SYNTH_CLICKS},    {"door", SYNTH_CLICKS},
    {"carton", SYNTH_CLICKS},   {"cone", SYNTH_CLICKS},     {"ball", SYNTH_CLICKS},
    {"rattler", SYNTH_BUZZ},    {"hum", SYNTH_ENGINE},      {"mower", SYNTH_ENGINE},
    {"digger", SYNTH_ENGINE},   {"plane", SYNTH_ENGINE},    {"copter", SYNTH_ENGINE},
    {"escalate", SYNTH_ENGINE}, {"rotating", SYNTH_ENGINE},
};

uint32_t HashName(const char* s)
{
    uint32_t h = 2166136261u;
    for (; *s; ++s)
    {
        h = (h ^ static_cast<uint8_t>(*s)) * 16777619u;
    }
    return h;
}

struct Noise
{
    uint32_t state;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// A frequency moved to the nearest whole number of cycles over the sound, so it loops.
float WholeCycles(float frequency, float seconds)
{
    return std::max(1.0f, std::round(frequency * seconds)) / seconds;
}

bool IsNoiseKind(int kind)
{
    return kind == SYNTH_NOISE || kind == SYNTH_AMBIENCE || kind == SYNTH_BUZZ;
}

// One channel of a sound, values in -1..1; extra frames run on past its length.
std::vector<float> SynthesizeFrames(const SynthSpec& synth, uint32_t seed, int rate, int frames,
                                    int extra)
{
    std::vector<float> out(frames + extra);
    Noise noise = {seed | 1};
    float seconds = static_cast<float>(frames) / rate;
    float f = synth.frequency;
    if (synth.kind == SYNTH_ENGINE || synth.kind == SYNTH_HORN || synth.kind == SYNTH_CLICKS ||
        synth.kind == SYNTH_BUZZ)
    {
        f = WholeCycles(f, seconds);
    }
    float horn2 = WholeCycles(f * 1.26f, seconds);
    float throb = WholeCycles(7.0f, seconds);
    float lowpass = 0.0f;
    float cutoff = std::min(0.95f, TWO_PI * f / rate);
    for (int i = 0; i < frames + extra; ++i)
    {
        float t = static_cast<float>(i) / rate;
        float x = 0.0f;
        switch (synth.kind)
        {
        case SYNTH_ENGINE:
            for (int h = 1; h <= 5; ++h)
            {
                x += std::sin(TWO_PI * f * h * t) / h;
            }
            x *= 0.5f * (0.8f + 0.2f * std::sin(TWO_PI * throb * t));
            break;
        case SYNTH_NOISE:
            lowpass += cutoff * (noise.Next() - lowpass);
            x = lowpass * (0.7f + 0.3f * std::sin(TWO_PI * 3.0f * t));
            break;
        case SYNTH_HORN:
            // A quarter cycle apart, so the two never flip together (nor at the loop point).
            x = 0.4f * ((std::sin(TWO_PI * f * t) >= 0 ? 1.0f : -1.0f) +
                        (std::cos(TWO_PI * horn2 * t) >= 0 ? 1.0f : -1.0f));
            break;
        case SYNTH_CLICKS:
        {
            float period = 1.0f / f;
            float since = std::fmod(t, period);
            float tone = 1200.0f + static_cast<float>(seed % 1500);
            x = std::exp(-since * 400.0f) * std::sin(TWO_PI * tone * since);
            break;
        }
        case SYNTH_AMBIENCE:
            lowpass += 0.05f * (noise.Next() - lowpass);
            x = 2.0f * lowpass * (0.6f + 0.4f * std::sin(TWO_PI * 0.7f * t + seed % 7));
            x += 0.1f * std::sin(TWO_PI * f * t);
            break;
        case SYNTH_CHIRP:
            x = std::sin(TWO_PI * f * t * (1.0f + t / synth.seconds)) * (1.0f - t / synth.seconds);
            break;
        case SYNTH_BANG:
            lowpass += cutoff * (noise.Next() - lowpass);
            x = 2.0f * lowpass * std::exp(-t * 8.0f / synth.seconds);
            break;
        case SYNTH_BUZZ:
            x = 0.6f * (std::fmod(f * t, 1.0f) * 2.0f - 1.0f) + 0.3f * noise.Next();
            break;
        }
        out[i] = std::max(-1.0f, std::min(1.0f, x * 0.8f));
    }
    return out;
}

std::vector<float> Synthesize(const SynthSpec& synth, uint32_t seed, int rate)
{
    int frames = static_cast<int>(synth.seconds * rate);
    if (!IsNoiseKind(synth.kind))
    {
        // Tones hold whole cycles; chirps and bangs start and end near silence.
        return SynthesizeFrames(synth, seed, rate, frames, 0);
    }
    // Noise has no cycle: what would follow the end is faded into the head instead, at equal
    // power, so the last frame runs on into the first.
    int fade = std::min(static_cast<int>(LOOP_FADE_SECONDS * rate), frames / 4);
    std::vector<float> x = SynthesizeFrames(synth, seed, rate, frames, fade);
    for (int j = 0; j < fade; ++j)
    {
        float a = 1.5707963f * static_cast<float>(j) / static_cast<float>(fade);
        x[j] = x[j] * std::sin(a) + x[frames + j] * std::cos(a);
    }
    x.resize(frames);
    return x;
}

void PutTag(std::vector<uint8_t>& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
    {
        b.push_back(static_cast<uint8_t>(tag[i]));
    }
}

// A RIFF WAVE file of PCM at the given depth; channels are interleaved from the planes given.
std::vector<uint8_t> EncodeWav(const std::vector<std::vector<float>>& planes, int rate, int bits)
{
    int channels = static_cast<int>(planes.size());
    size_t frames = planes[0].size();
    int bytesPerSample = bits / 8;
    uint32_t dataSize = static_cast<uint32_t>(frames * channels * bytesPerSample);
    std::vector<uint8_t> b;
    PutTag(b, "RIFF");
    PutU32(&b, 36 + dataSize + (dataSize & 1));
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    PutU32(&b, 16);
    PutU16(&b, 1);
    PutU16(&b, channels);
    PutU32(&b, rate);
    PutU32(&b, rate * channels * bytesPerSample);
    PutU16(&b, channels * bytesPerSample);
    PutU16(&b, bits);
    PutTag(b, "data");
    PutU32(&b, dataSize);
    for (size_t i = 0; i < frames; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            float x = planes[c][i];
            if (bits == 8)
            {
                b.push_back(static_cast<uint8_t>(std::lround(x * 127.0f) + 128));
            }
            else
            {
                PutU16(&b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(x * 32767.0f))));
            }
        }
    }
    if (dataSize & 1)
    {
        b.push_back(0);
    }
    return b;
}

// The path below the data root of a game path such as "wavs\\play\\piano.wav".
std::string RelativePath(const char* gamePath)
{
    std::string s = gamePath;
    for (char& c : s)
    {
        if (c == '\\')
        {
            c = '/';
        }
    }
    return s;
}

int WriteSample(const std::string& root, const char* gamePath, SynthSpec synth)
{
    uint32_t seed = HashName(gamePath);
    // The name moves the pitch a little, so two samples of one kind never sound the same.
    synth.frequency *= 1.0f + static_cast<float>(seed % 97) / 400.0f;
    std::vector<std::vector<float>> planes;
    for (int c = 0; c < synth.channels; ++c)
    {
        planes.push_back(Synthesize(synth, seed + 7919u * c, SAMPLE_RATE));
    }
    std::vector<uint8_t> wav = EncodeWav(planes, SAMPLE_RATE, synth.bits);
    return WriteDataFile(root, RelativePath(gamePath), wav.data(), wav.size());
}

SynthSpec LevelSampleSpec(const char* gamePath)
{
    uint32_t h = HashName(gamePath);
    SynthSpec synth = {SYNTH_AMBIENCE, 150.0f + static_cast<float>(h % 300), 0.75f, 16, 2};
    for (const NameKind& nk : LevelNameKinds)
    {
        if (strstr(gamePath, nk.part))
        {
            synth = {nk.kind, 200.0f + static_cast<float>(h % 600), 0.6f, 16, 1};
            if (nk.kind == SYNTH_CLICKS)
            {
                synth.frequency = 3.0f + static_cast<float>(h % 9);
                synth.bits = 8;
            }
            else if (nk.kind == SYNTH_ENGINE)
            {
                synth.frequency = 60.0f + static_cast<float>(h % 120);
            }
            break;
        }
    }
    return synth;
}

// A few seconds of a tune in stereo: notes of a scale over a soft bass.
std::vector<std::vector<float>> ComposeTune(int rate)
{
    static const float Notes[] = {261.6f, 329.6f, 392.0f, 523.3f, 392.0f, 329.6f, 293.7f, 349.2f};
    const float noteLength = 0.25f;
    int frames = static_cast<int>(noteLength * 8 * 2 * rate);
    std::vector<std::vector<float>> planes(2, std::vector<float>(frames));
    for (int i = 0; i < frames; ++i)
    {
        float t = static_cast<float>(i) / rate;
        int note = static_cast<int>(t / noteLength) % 8;
        float inNote = std::fmod(t, noteLength);
        float melody = std::sin(TWO_PI * Notes[note] * t) * std::exp(-inNote * 6.0f);
        float bass = std::sin(TWO_PI * 65.4f * t);
        planes[0][i] = 0.5f * melody + 0.2f * bass;
        planes[1][i] = 0.3f * melody + 0.3f * bass;
    }
    return planes;
}

int HaveLame()
{
    return system("command -v lame >/dev/null 2>&1") == 0;
}

// The tune as an MP3 file at the given rate, through a WAV file lame reads.
int WriteTune(const std::string& root, const char* gamePath, int rate)
{
    std::filesystem::path mp3 = std::filesystem::path(root) / RelativePath(gamePath);
    std::filesystem::path wav = mp3;
    wav.replace_extension(".tune.wav");
    std::vector<uint8_t> bytes = EncodeWav(ComposeTune(rate), rate, 16);
    std::string wavRelative = std::filesystem::relative(wav, root).string();
    if (!WriteDataFile(root, wavRelative, bytes.data(), bytes.size()))
    {
        return 0;
    }
    char options[64];
    snprintf(options, sizeof(options), "-b %d --resample %g", rate >= 32000 ? 128 : 64,
             rate / 1000.0);
    std::string command = std::string("lame --quiet --nohist ") + options + " '" + wav.string() +
                          "' '" + mp3.string() + "'";
    int status = system(command.c_str());
    std::error_code ec;
    std::filesystem::remove(wav, ec);
    if (status != 0)
    {
        fprintf(stderr, "lame failed to encode %s\n", mp3.string().c_str());
        return 0;
    }
    return 1;
}

int WriteMusic(const std::string& root)
{
    if (!HaveLame())
    {
        fprintf(stderr, "lame is not installed: the MP3 music cannot be encoded. Run "
                        "scripts/setup.sh (Debian package \"lame\").\n");
        return 0;
    }
    return WriteTune(root, BUILT_MUSIC_FILE, 44100) && WriteTune(root, BUILT_MUSIC_FILE_22K, 22050);
}
} // namespace

int BuildSoundFiles(const std::string& root)
{
    for (int i = 0; i < GENERIC_SAMPLE_COUNT; ++i)
    {
        // Slot 7 repeats the file of slot 6.
        if (i > 0 && strcmp(GenericSampleFiles[i], GenericSampleFiles[i - 1]) == 0)
        {
            continue;
        }
        if (!WriteSample(root, GenericSampleFiles[i], GenericSpecs[i]))
        {
            return 0;
        }
    }
    for (int l = 0; l < LevelSampleListCount; ++l)
    {
        const LevelSampleList& list = LevelSampleLists[l];
        for (int i = 0; i < list.fileCount; ++i)
        {
            if (!WriteSample(root, list.files[i], LevelSampleSpec(list.files[i])))
            {
                return 0;
            }
        }
    }
    return WriteMusic(root);
}
