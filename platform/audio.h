// Audio output, sample decoding and CD audio. Our own mixer runs on SDL's audio thread at
// 22050 Hz, 16-bit stereo, resampling every voice band-limited from its own rate; the offline
// backend runs the same mixer into a buffer on request, so tests can check what would be heard.
// Every voice change takes the device lock.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int AUDIO_OUTPUT_RATE = 22050;
constexpr int AUDIO_OUTPUT_CHANNELS = 2;
// Voices the mixer can hold at once.
constexpr int AUDIO_VOICE_COUNT = 64;
// Playback rates are kept within this range so a wild rate cannot stall or overrun the mixer.
constexpr int AUDIO_MIN_RATE = 1;
constexpr int AUDIO_MAX_RATE = 192000;
// Every voice is mixed at this master gain, the headroom that lets several loud sounds add up;
// a soft limiter above it keeps the sum from ever reaching full scale.
constexpr float AUDIO_MASTER_GAIN = 0.5f;
// A playing voice that is ended, held, given a new sound or released, or whose clip is freed,
// fades out over these frames (5 ms) instead of breaking off mid-wave, which is heard as a click.
// The voice is free (or held) at once: the fade plays on by itself.
constexpr int AUDIO_STOP_FADE_FRAMES = 110;
// Frames of one period asked of the output device: it is the least delay between a sound
// started and its being heard (23 ms at the output rate), and how often the mixer runs.
constexpr int AUDIO_DEVICE_PERIOD_FRAMES = 512;

enum AudioVoiceStatus
{
    AUDIO_STATUS_DONE = 2,
    AUDIO_STATUS_PLAYING = 4,
    AUDIO_STATUS_STOPPED = 8,
};

// Tests run the offline backend: no SDL, mixing happens in PlatformAudioMix.
void PlatformAudioUseOffline(int offline);
int PlatformAudioIsOffline();
// Starts the audio system; 1 on success.
int PlatformAudioStartup();
void PlatformAudioShutdown();
// Opens the output; at most voiceLimit voices can be allocated (clamped to the voice table).
int PlatformAudioOpenOutput(int voiceLimit);
void PlatformAudioSetVoiceLimit(int voiceLimit);
void PlatformAudioCloseOutput();
int PlatformAudioIsOpen();
// Frames of the period the output device was given; 0 without one (closed, or offline).
int PlatformAudioDevicePeriod();
// Offline backend only: mixes frames of interleaved stereo into out.
void PlatformAudioMix(int16_t* out, int frames);

// A decoded sound: 16-bit PCM, mono or stereo, at its own rate.
struct AudioClip;

// A RIFF WAVE file in memory: uncompressed PCM, 8 or 16 bit, mono or stereo. Anything else, or a
// file whose chunks do not fit its bytes, gives none.
AudioClip* PlatformDecodeWav(const void* data, size_t size);
// An MP3 file in memory, decoded whole. None when nothing decodes.
AudioClip* PlatformDecodeMp3(const void* data, size_t size);
// Clips built directly from samples (for tests and tools); frames x channels values.
AudioClip* PlatformCreateClip(const int16_t* samples, int frames, int channels, int rate);
// Detaches the clip from every voice still holding it, then frees it.
void PlatformFreeClip(AudioClip* clip);
int PlatformClipFrames(const AudioClip* clip);
int PlatformClipChannels(const AudioClip* clip);
int PlatformClipRate(const AudioClip* clip);
// The decoded samples, frames x channels interleaved; none for no clip.
const int16_t* PlatformClipSamples(const AudioClip* clip);

// Voice handles are 0 .. AUDIO_VOICE_COUNT - 1; -1 is none.
int PlatformAllocateVoice();
void PlatformReleaseVoice(int voice);
// Back to the defaults: no clip, volume 127, pan 64, loop count 1, done.
void PlatformInitVoice(int voice);
// Sets the clip and its own rate; the voice is done until started.
void PlatformSetVoiceClip(int voice, const AudioClip* clip);
void PlatformSetVoiceVolume(int voice, int volume);   // 0-127
void PlatformSetVoicePan(int voice, int pan);         // 0-127, 64 centre
void PlatformSetVoiceRate(int voice, int rate);       // Hz
void PlatformSetVoiceLoopCount(int voice, int count); // 0 loops for ever
// Plays from the start.
void PlatformStartVoice(int voice);
// Ends the sound: done.
void PlatformEndVoice(int voice);
// Holds a playing voice where it is, and lets it go on; it glides back in over the next block.
void PlatformStopVoice(int voice);
void PlatformResumeVoice(int voice);
int PlatformVoiceStatus(int voice);

struct AudioVoiceInfo
{
    int allocated;
    int status;
    int volume;
    int pan;
    int rate;
    int loopCount;
    const AudioClip* clip;
};
AudioVoiceInfo PlatformGetVoiceInfo(int voice);
int PlatformAllocatedVoiceCount();

// CD audio. There is no CD drive here: opening a drive gives none. Tests install a drive that
// plays nothing but reports tracks and status like one.
enum CdStatus
{
    CD_STATUS_ERROR = 0,
    CD_STATUS_PLAYING = 1,
    CD_STATUS_PAUSED = 2,
    CD_STATUS_STOPPED = 3,
};

struct CdTestDrive
{
    int trackCount; // as the drive reports it, data track included
    int status;
    uint32_t playStart, playEnd;
    int playCount;
    int volume;
};

void PlatformCdInstallTestDrive(CdTestDrive* drive);
// A drive handle, or 0 when there is no drive.
intptr_t PlatformCdOpen(char driveLetter);
void PlatformCdClose(intptr_t drive);
int PlatformCdTrackCount(intptr_t drive);
void PlatformCdTrackInfo(intptr_t drive, int track, uint32_t* start, uint32_t* end);
void PlatformCdPlay(intptr_t drive, uint32_t start, uint32_t end);
int PlatformCdStatus(intptr_t drive);
void PlatformCdPause(intptr_t drive);
void PlatformCdResume(intptr_t drive);
void PlatformCdStop(intptr_t drive);
void PlatformCdSetVolume(intptr_t drive, int volume);
