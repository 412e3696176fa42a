/*
 * Turns the bytes of a BMP picture into 0x00RRGGBB pixels, top row first, and turns such a picture
 * back into bytes. LoadBitmapFile reads the bytes from disk and hands them to DecodeBitmap, which
 * checks the header, then the palette, then the room left for the rows before it allocates the
 * pixels. The result is built in a local vector and moved to the caller's image only at the end,
 * so a refusal at a late row still changes nothing. EncodeBitmap works alone and writes the
 * shortest header the decoder takes.
 */
#include "render/bitmap_file.h"

#include "shell/byte_reader.h"
#include "shell/log.h"

#include <cstdio>
#include <unordered_map>

namespace
{
constexpr uint16_t BITMAP_MAGIC = 0x4D42; // "BM"
constexpr uint32_t BITMAP_FILE_HEADER_SIZE = 14;
// The plain information header and its later, longer versions; fields past the first 40 bytes
// (colour masks, colour space) mean nothing to an uncompressed picture.
constexpr uint32_t BITMAP_INFO_MIN_SIZE = 40;
constexpr uint32_t BITMAP_INFO_MAX_SIZE = 124;
constexpr uint32_t BITMAP_UNCOMPRESSED = 0;
constexpr int BITMAP_PALETTE_MAX = 256;
// The largest picture the reader takes, with its headers and palette.
constexpr long BITMAP_MAX_FILE_BYTES =
    BITMAP_FILE_HEADER_SIZE + BITMAP_INFO_MAX_SIZE + BITMAP_PALETTE_MAX * 4 +
    static_cast<long>(BITMAP_MAX_SIDE) * (BITMAP_MAX_SIDE * 3 + 3);

struct BitmapHeader
{
    uint16_t magic;
    uint32_t pixelOffset;
    uint32_t infoSize;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t coloursUsed;
};

// Reads the fields in file order: 14 bytes of file header and the first 36 of the information
// header. No single read is tested, only the reader's state at the end, so the fields hold good
// only when this returns non-zero.
int ReadHeader(ByteReader* r, BitmapHeader* h)
{
    uint32_t ignored;
    uint16_t reserved;
    r->U16(&h->magic);
    r->U32(&ignored); // the stated file size: writers disagree on it, and the bytes decide
    r->U16(&reserved);
    r->U16(&reserved);
    r->U32(&h->pixelOffset);
    r->U32(&h->infoSize);
    r->I32(&h->width);
    r->I32(&h->height);
    r->U16(&h->planes);
    r->U16(&h->bitCount);
    r->U32(&h->compression);
    r->U32(&ignored); // image size
    r->U32(&ignored); // resolution
    r->U32(&ignored);
    r->U32(&h->coloursUsed);
    return r->Ok();
}
} // namespace

int DecodeBitmap(const uint8_t* data, size_t size, BitmapImage* image)
{
    ByteReader r(data, size);
    BitmapHeader h;
    // ReadHeader has to come first: the other tests look at fields it fills.
    if (!ReadHeader(&r, &h) || h.magic != BITMAP_MAGIC || h.infoSize < BITMAP_INFO_MIN_SIZE ||
        h.infoSize > BITMAP_INFO_MAX_SIZE || h.planes != 1 ||
        h.compression != BITMAP_UNCOMPRESSED || (h.bitCount != 8 && h.bitCount != 24))
    {
        return 0;
    }
    // A negative height stores the rows top-down.
    int64_t rows = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
    // The height was widened to 64 bits before it was negated, so even the most negative 32-bit
    // value becomes a plain large number that fails here. From here on both sides are 1 to 4096,
    // and their product cannot overflow.
    if (h.width <= 0 || h.width > BITMAP_MAX_SIDE || rows <= 0 || rows > BITMAP_MAX_SIDE)
    {
        return 0;
    }
    bool topDown = h.height < 0;
    int width = h.width;
    int height = static_cast<int>(rows);

    uint32_t palette[BITMAP_PALETTE_MAX] = {};
    int paletteCount = 0;
    if (h.bitCount == 8)
    {
        paletteCount = h.coloursUsed == 0 ? BITMAP_PALETTE_MAX : static_cast<int>(h.coloursUsed);
        // Tested on the unsigned count: a huge one may have turned negative in the cast above, and
        // it must not reach the sums below.
        if (h.coloursUsed > BITMAP_PALETTE_MAX)
        {
            return 0;
        }
        // With a 40-byte information header and 256 colours this is 14 + 40 + 1024 = 1078, the
        // lowest pixel offset accepted.
        uint64_t paletteEnd =
            BITMAP_FILE_HEADER_SIZE + static_cast<uint64_t>(h.infoSize) + paletteCount * 4ull;
        if (paletteEnd > h.pixelOffset || !r.Seek(BITMAP_FILE_HEADER_SIZE + h.infoSize))
        {
            return 0;
        }
        for (int i = 0; i < paletteCount; ++i)
        {
            const uint8_t* q = r.Take(4); // blue, green, red, unused
            if (!q)
            {
                return 0;
            }
            palette[i] = (static_cast<uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
        }
    }
    else if (h.pixelOffset < BITMAP_FILE_HEADER_SIZE + h.infoSize)
    {
        return 0;
    }

    // Rows are padded to whole 32-bit words.
    size_t stride = ((static_cast<size_t>(width) * h.bitCount + 31) / 32) * 4;
    // Three 24-bit pixels give a stride of (72 + 31) / 32 * 4 = 12 bytes, nine of colour and three
    // of padding. The stride is never zero, because the width is at least 1, and the last row must
    // be padded in full like the others.
    if (!r.Seek(h.pixelOffset) || r.Remaining() / stride < static_cast<size_t>(height))
    {
        return 0;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* src = r.Take(stride);
        int y = topDown ? row : height - 1 - row;
        uint32_t* dst = &pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
        for (int x = 0; x < width; ++x)
        {
            if (h.bitCount == 24)
            {
                const uint8_t* p = src + x * 3;
                dst[x] = (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
            }
            else
            {
                // An index past the palette names no colour: the file is damaged.
                if (src[x] >= paletteCount)
                {
                    return 0;
                }
                dst[x] = palette[src[x]];
            }
        }
    }
    image->width = width;
    image->height = height;
    image->pixels = std::move(pixels);
    return 1;
}

int LoadBitmapFile(const char* path, size_t offset, BitmapImage* image)
{
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        return 0;
    }
    std::vector<uint8_t> bytes;
    bool ok = fseek(file, 0, SEEK_END) == 0;
    long length = ok ? ftell(file) : -1;
    // The sign is tested before the cast, since a failed ftell gives -1, and the offset before the
    // subtraction. The size limit counts only the bytes after the offset.
    ok = length >= 0 && static_cast<unsigned long>(length) >= offset &&
         length - static_cast<long>(offset) <= BITMAP_MAX_FILE_BYTES &&
         fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(length) - offset);
        // An offset at the very end leaves nothing to read; that passes here and is refused by
        // DecodeBitmap for want of a header.
        ok = bytes.empty() || fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    fclose(file);
    return ok && DecodeBitmap(bytes.data(), bytes.size(), image);
}

namespace
{
// Low byte first, whatever the machine's own order; bits above the lowest 16 are dropped. 0x4D42
// goes out as 0x42, 0x4D.
void PutU16(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>* out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
} // namespace

std::vector<uint8_t> EncodeBitmap(const BitmapImage& image, int bitCount, int topDown)
{
    std::vector<uint8_t> out;
    if ((bitCount != 8 && bitCount != 24) || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height)
    {
        return out;
    }
    std::vector<uint32_t> palette;
    std::vector<uint8_t> indices;
    if (bitCount == 8)
    {
        std::unordered_map<uint32_t, uint8_t> slots;
        indices.reserve(image.pixels.size());
        for (uint32_t c : image.pixels)
        {
            auto found = slots.find(c);
            if (found == slots.end())
            {
                // Tested before adding, so slot numbers stop at 255 and fit a byte; the 257th
                // colour gives up with the output still empty.
                if (palette.size() == BITMAP_PALETTE_MAX)
                {
                    return out;
                }
                found = slots.emplace(c, static_cast<uint8_t>(palette.size())).first;
                palette.push_back(c);
            }
            indices.push_back(found->second);
        }
    }
    uint32_t stride = ((static_cast<uint32_t>(image.width) * bitCount + 31) / 32) * 4;
    // The palette is empty at 24 bits, giving 54; three colours at 8 bits give 54 + 12 = 66.
    uint32_t pixelOffset =
        BITMAP_FILE_HEADER_SIZE + BITMAP_INFO_MIN_SIZE + static_cast<uint32_t>(palette.size()) * 4;
    uint32_t imageBytes = stride * static_cast<uint32_t>(image.height);
    PutU16(&out, BITMAP_MAGIC);
    PutU32(&out, pixelOffset + imageBytes);
    PutU32(&out, 0);
    PutU32(&out, pixelOffset);
    PutU32(&out, BITMAP_INFO_MIN_SIZE);
    PutU32(&out, static_cast<uint32_t>(image.width));
    PutU32(&out, static_cast<uint32_t>(topDown ? -image.height : image.height));
    PutU16(&out, 1);
    PutU16(&out, static_cast<uint32_t>(bitCount));
    PutU32(&out, BITMAP_UNCOMPRESSED);
    PutU32(&out, imageBytes);
    PutU32(&out, 2835); // 72 dots per inch
    PutU32(&out, 2835);
    PutU32(&out, static_cast<uint32_t>(palette.size()));
    PutU32(&out, 0);
    for (uint32_t c : palette)
    {
        // Low byte first puts out blue, green, red and a zero, the order the decoder reads.
        PutU32(&out, c & 0xFFFFFF);
    }
    for (int row = 0; row < image.height; ++row)
    {
        int y = topDown ? row : image.height - 1 - row;
        size_t start = out.size();
        for (int x = 0; x < image.width; ++x)
        {
            size_t i = static_cast<size_t>(y) * image.width + x;
            if (bitCount == 8)
            {
                out.push_back(indices[i]);
            }
            else
            {
                uint32_t c = image.pixels[i];
                out.push_back(static_cast<uint8_t>(c));
                out.push_back(static_cast<uint8_t>(c >> 8));
                out.push_back(static_cast<uint8_t>(c >> 16));
            }
        }
        // Pads the row with zeros to its stride, measured from where this row began.
        out.resize(start + stride, 0);
    }
    return out;
}
