// MP3 decoding from memory with libmpg123, whole file at once.
#include "platform/audio_clip.h"

#include <mpg123.h>

namespace
{
// Longer music is cut here rather than filling memory: about 12 minutes at 44.1 kHz.
constexpr size_t MAX_MP3_FRAMES = size_t(32) << 20;
constexpr size_t DECODE_BUFFER_BYTES = 16384;

struct Mpg123Handle
{
    mpg123_handle* handle = nullptr;
    ~Mpg123Handle()
    {
        if (handle)
        {
            mpg123_delete(handle);
        }
    }
};
} // namespace

AudioClip* PlatformDecodeMp3(const void* data, size_t size)
{
    if (!data || size == 0)
    {
        return nullptr;
    }
    static const int Initialised = mpg123_init();
    if (Initialised != MPG123_OK)
    {
        return nullptr;
    }
    Mpg123Handle mh;
    int err = MPG123_OK;
    mh.handle = mpg123_new(nullptr, &err);
    if (!mh.handle)
    {
        return nullptr;
    }
    mpg123_param(mh.handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // 16-bit signed at the stream's own rate and channel count.
    mpg123_format_none(mh.handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
    {
        mpg123_format(mh.handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open_feed(mh.handle) != MPG123_OK ||
        mpg123_feed(mh.handle, static_cast<const unsigned char*>(data), size) != MPG123_OK)
    {
        return nullptr;
    }

    std::vector<int16_t> samples;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    int16_t buffer[DECODE_BUFFER_BYTES / sizeof(int16_t)];
    for (;;)
    {
        size_t done = 0;
        int result =
            mpg123_read(mh.handle, reinterpret_cast<unsigned char*>(buffer), sizeof(buffer), &done);
        if (result == MPG123_NEW_FORMAT)
        {
            long newRate = 0;
            int newChannels = 0;
            mpg123_getformat(mh.handle, &newRate, &newChannels, &encoding);
            // A stream that changes format half way is kept only up to the change.
            if (channels != 0 && (newRate != rate || newChannels != channels))
            {
                break;
            }
            rate = newRate;
            channels = newChannels;
            if (encoding != MPG123_ENC_SIGNED_16 || (channels != 1 && channels != 2))
            {
                return nullptr;
            }
            continue;
        }
        if (channels != 0 && done > 0)
        {
            samples.insert(samples.end(), buffer, buffer + done / sizeof(int16_t));
            if (samples.size() / channels >= MAX_MP3_FRAMES)
            {
                samples.resize(MAX_MP3_FRAMES * channels);
                break;
            }
        }
        if (result != MPG123_OK)
        {
            break; // the end of the data, or a stream that cannot be decoded further
        }
    }
    if (channels == 0)
    {
        return nullptr;
    }
    return MakeAudioClip(std::move(samples), channels, static_cast<int>(rate));
}
