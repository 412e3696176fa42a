// RIFF WAVE reading: uncompressed PCM only, every chunk checked against the bytes that remain.
#include "platform/audio_clip.h"

#include <cstring>

namespace
{
constexpr int WAVE_FORMAT_PCM = 1;
constexpr uint32_t MIN_WAV_RATE = 1000;

struct ByteReader
{
    const uint8_t* data;
    size_t size;
    size_t at;

    bool Has(size_t n) const
    {
        // Holds as long as at never passes size; written as a subtraction because at + n could
        // overflow with a huge n.
        return n <= size - at;
    }

    bool Tag(const char* tag)
    {
        if (!Has(4) || memcmp(data + at, tag, 4) != 0)
        {
            return false;
        }
        at += 4;
        return true;
    }

    bool U16(uint32_t* out)
    {
        if (!Has(2))
        {
            return false;
        }
        *out = data[at] | (data[at + 1] << 8);
        at += 2;
        return true;
    }

    bool U32(uint32_t* out)
    {
        if (!Has(4))
        {
            return false;
        }
        *out = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
               (static_cast<uint32_t>(data[at + 3]) << 24);
        at += 4;
        return true;
    }
};

struct WavFormat
{
    uint32_t tag, channels, rate, byteRate, blockAlign, bits;
};

// The reader comes by value, so the caller's position stays put. A chunk under 16 bytes fails;
// extra bytes after the six fields are ignored.
bool ReadFormat(ByteReader chunk, WavFormat* f)
{
    return chunk.U16(&f->tag) && chunk.U16(&f->channels) && chunk.U32(&f->rate) &&
           chunk.U32(&f->byteRate) && chunk.U16(&f->blockAlign) && chunk.U16(&f->bits);
}

bool FormatSupported(const WavFormat& f)
{
    if (f.tag != WAVE_FORMAT_PCM || (f.channels != 1 && f.channels != 2) ||
        (f.bits != 8 && f.bits != 16))
    {
        return false;
    }
    if (f.rate < MIN_WAV_RATE || f.rate > static_cast<uint32_t>(AUDIO_MAX_RATE))
    {
        return false;
    }
    // Only tightly packed frames pass: 16-bit stereo needs 2 * (16 / 8) = 4. This also keeps
    // blockAlign above zero for the division in PlatformDecodeWav.
    return f.blockAlign == f.channels * (f.bits / 8);
}
} // namespace

AudioClip* PlatformDecodeWav(const void* data, size_t size)
{
    if (!data)
    {
        return nullptr;
    }
    ByteReader file = {static_cast<const uint8_t*>(data), size, 0};
    uint32_t riffSize = 0;
    if (!file.Tag("RIFF") || !file.U32(&riffSize) || !file.Tag("WAVE"))
    {
        return nullptr;
    }
    // Chunks after the RIFF size are not part of the file; a short RIFF size only narrows it.
    if (riffSize >= 4 && static_cast<size_t>(riffSize) - 4 < file.size - file.at)
    {
        // The RIFF size counts from the WAVE tag, whose 4 bytes are already read. With riffSize 40
        // and at 12, the file ends at 12 + 40 - 4 = 48.
        file.size = file.at + riffSize - 4;
    }

    WavFormat format = {};
    bool haveFormat = false;
    const uint8_t* pcm = nullptr;
    size_t pcmSize = 0;
    // Stops at the first data chunk or when fewer than 8 bytes, a chunk header, remain. Chunks
    // with other ids are skipped by their size.
    while (file.Has(8) && !pcm)
    {
        char id[4];
        memcpy(id, file.data + file.at, 4);
        file.at += 4;
        uint32_t chunkSize = 0;
        file.U32(&chunkSize);
        // A chunk that claims more bytes than remain rejects the whole clip; it is not cut short.
        if (!file.Has(chunkSize))
        {
            return nullptr;
        }
        ByteReader chunk = {file.data + file.at, chunkSize, 0};
        if (memcmp(id, "fmt ", 4) == 0)
        {
            if (!ReadFormat(chunk, &format) || !FormatSupported(format))
            {
                return nullptr;
            }
            haveFormat = true;
        }
        else if (memcmp(id, "data", 4) == 0)
        {
            // The format must come before the data, since the samples cannot be measured or
            // decoded without it.
            if (!haveFormat)
            {
                return nullptr;
            }
            pcm = chunk.data;
            pcmSize = chunkSize;
        }
        file.at += chunkSize;
        // Chunks are padded to an even size; the pad of the last chunk may be missing.
        if ((chunkSize & 1) && file.Has(1))
        {
            ++file.at;
        }
    }
    if (!pcm)
    {
        return nullptr;
    }

    // An incomplete last frame is dropped: 10 bytes of 16-bit stereo give 10 / 4 = 2 frames, so 4
    // samples. This keeps the loops below inside the chunk.
    size_t frames = pcmSize / format.blockAlign;
    size_t count = frames * format.channels;
    std::vector<int16_t> samples(count);
    if (format.bits == 8)
    {
        for (size_t i = 0; i < count; ++i)
        {
            // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            samples[i] = static_cast<int16_t>((pcm[i] - 128) * 256);
        }
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
        {
            // 16-bit samples are signed, low byte first: the bytes 00 80 make 0x8000, which the
            // cast turns into -32768.
            samples[i] = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
        }
    }
    return MakeAudioClip(std::move(samples), static_cast<int>(format.channels),
                         static_cast<int>(format.rate));
}
