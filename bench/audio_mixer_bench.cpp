// Cost of the offline mixer per second of output: the share of SDL's audio thread a race takes.
// Voices play a looping clip at the output rate (copied), pitched by a little Doppler (resampled
// at about one step per frame) or at 44.1 kHz like the music (low-passed to half its rate).
// And the cost of cutting voices off, which the game pays with the device lock held.
// The sweeping case mixes in device periods, with every voice's rate changed between them.
#include "platform/audio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// The offline output opened for every voice, and a second of stereo tone to play on them.
AudioClip* OpenWithStereoClip()
{
    std::vector<int16_t> samples(22050 * 2);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        samples[i] = static_cast<int16_t>(8000.0 * std::sin(0.05 * static_cast<double>(i)));
    }
    PlatformAudioUseOffline(1);
    PlatformAudioStartup();
    PlatformAudioOpenOutput(AUDIO_VOICE_COUNT);
    return PlatformCreateClip(samples.data(), 22050, 2, 22050);
}

void MixOneSecond(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int rate = static_cast<int>(state.range(1));
    AudioClip* clip = OpenWithStereoClip();
    for (int i = 0; i < voices; ++i)
    {
        int v = PlatformAllocateVoice();
        PlatformSetVoiceClip(v, clip);
        PlatformSetVoiceRate(v, rate);
        PlatformSetVoiceLoopCount(v, 0);
        PlatformStartVoice(v);
    }
    std::vector<int16_t> out(2 * AUDIO_OUTPUT_RATE);
    for (auto _ : state)
    {
        PlatformAudioMix(out.data(), AUDIO_OUTPUT_RATE);
        benchmark::DoNotOptimize(out.data());
    }
    PlatformFreeClip(clip);
    PlatformAudioShutdown();
    PlatformAudioUseOffline(0);
}

// Voices whose pitch changes before every device period, as engines do under the throttle:
// each period takes a new rate, up and down a sweep of about an octave.
void MixOneSecondSweeping(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int period = 512;
    AudioClip* clip = OpenWithStereoClip();
    int handles[AUDIO_VOICE_COUNT];
    for (int i = 0; i < voices; ++i)
    {
        handles[i] = PlatformAllocateVoice();
        PlatformSetVoiceClip(handles[i], clip);
        PlatformSetVoiceLoopCount(handles[i], 0);
        PlatformStartVoice(handles[i]);
    }
    std::vector<int16_t> out(2 * period);
    int block = 0;
    for (auto _ : state)
    {
        for (int done = 0; done < AUDIO_OUTPUT_RATE; done += period, ++block)
        {
            double phase = static_cast<double>(block % 86) / 86.0;
            for (int i = 0; i < voices; ++i)
            {
                double sweep = std::sin(6.2831853 * (phase + 0.1 * i));
                PlatformSetVoiceRate(handles[i], static_cast<int>(22050.0 * std::pow(2.0, sweep * 0.5)));
            }
            PlatformAudioMix(out.data(), period);
        }
        benchmark::DoNotOptimize(out.data());
    }
    PlatformFreeClip(clip);
    PlatformAudioShutdown();
    PlatformAudioUseOffline(0);
}
BENCHMARK(MixOneSecondSweeping)->ArgNames({"voices"})->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// Ending every voice at once, as the race end does: each cut-off renders its fade while the
// game holds the device lock, which keeps the audio thread waiting that long.
void EndEveryVoice(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    AudioClip* clip = OpenWithStereoClip();
    int voices[AUDIO_VOICE_COUNT];
    for (int& v : voices)
    {
        v = PlatformAllocateVoice();
        PlatformSetVoiceClip(v, clip);
        PlatformSetVoiceRate(v, rate);
        PlatformSetVoiceLoopCount(v, 0);
    }
    std::vector<int16_t> out(2 * 512);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int v : voices)
        {
            PlatformStartVoice(v);
        }
        PlatformAudioMix(out.data(), 512);
        state.ResumeTiming();
        for (int v : voices)
        {
            PlatformEndVoice(v);
        }
    }
    PlatformFreeClip(clip);
    PlatformAudioShutdown();
    PlatformAudioUseOffline(0);
}
BENCHMARK(EndEveryVoice)->ArgNames({"rate"})->Arg(22050)->Arg(44100)->Unit(benchmark::kMicrosecond);

BENCHMARK(MixOneSecond)
    ->ArgNames({"voices", "rate"})
    ->Args({9, 22050})
    ->Args({9, 22300})
    ->Args({1, 44100})
    ->Args({16, 22300})
    ->Args({64, 44100})
    ->Unit(benchmark::kMillisecond);
} // namespace
