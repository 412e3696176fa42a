// Windows BMP pictures: 24-bit and 8-bit paletted, uncompressed, rows stored bottom-up or
// top-down. Every other kind is refused, as is any file whose sizes do not fit its bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Larger pictures than any texture the device takes are refused before anything is allocated.
constexpr int BITMAP_MAX_SIDE = 4096;

struct BitmapImage
{
    int32_t width;
    int32_t height;
    // 0x00RRGGBB, the top row first.
    std::vector<uint32_t> pixels;

    uint32_t Pixel(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// Decodes a whole BMP file held in memory; 1 on success, 0 (image untouched) when refused.
int DecodeBitmap(const uint8_t* data, size_t size, BitmapImage* image);
// Reads a data file through the logged open, from offset bytes into the file to its end, and
// decodes it; 0 when the file is missing, unreadable or refused.
int LoadBitmapFile(const char* path, size_t offset, BitmapImage* image);

// Encodes a picture as a BMP file of 24 bits, or of 8 bits with a palette of its own colours
// (empty when it has more than 256), rows bottom-up or top-down.
std::vector<uint8_t> EncodeBitmap(const BitmapImage& image, int bitCount, int topDown);
