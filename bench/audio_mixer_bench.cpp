// Cost of the offline mixer per second of output: the share of SDL's audio thread a race takes.
// Voices play a looping clip at the output rate (copied), pitched by a little Doppler (resampled
// at about one step per frame) or at 44.1 kHz like the music (low-passed to half its rate).
#include "platform/audio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void MixOneSecond(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int rate = static_cast<int>(state.range(1));
    std::vector<int16_t> samples(22050 * 2);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        samples[i] = static_cast<int16_t>(8000.0 * std::sin(0.05 * static_cast<double>(i)));
    }
    PlatformAudioUseOffline(1);
    PlatformAudioStartup();
    PlatformAudioOpenOutput(AUDIO_VOICE_COUNT);
    AudioClip* clip = PlatformCreateClip(samples.data(), 22050, 2, 22050);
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
BENCHMARK(MixOneSecond)
    ->ArgNames({"voices", "rate"})
    ->Args({9, 22050})
    ->Args({9, 22300})
    ->Args({1, 44100})
    ->Args({16, 22300})
    ->Args({64, 44100})
    ->Unit(benchmark::kMillisecond);
} // namespace
