/*
 * Checks the bitmap encoder, decoder and file loader against each other and against pictures in a
 * texture fixture's folder. Numbered images are encoded to bytes in memory, then decoded either
 * untouched, to compare pixels, or after one field or the length has been damaged, to see them
 * refused. Encoding reports failure with an empty vector, decoding and loading by returning 0
 * instead of 1. The last tests load by path, so the fixture object is created before the first
 * load, and a byte offset selects a second picture in the same file.
 */
#include "render/bitmap_file.h"

#include "render/texture_pages.h"
#include "texture_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// Pixels are packed with red in bits 16 to 23 and blue in the low byte: 0x102030 has red 0x10 and
// blue 0x30.
uint32_t Red(uint32_t c)
{
    return (c >> 16) & 0xFF;
}

uint32_t Blue(uint32_t c)
{
    return c & 0xFF;
}

// Overwrites four bytes in place, lowest byte first, as the headers store numbers: 200 becomes C8
// 00 00 00. The vector is not grown, so at + 4 must not pass its end.
void PutU32At(std::vector<uint8_t>* bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        (*bytes)[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void PutU16At(std::vector<uint8_t>* bytes, size_t at, uint16_t v)
{
    (*bytes)[at] = static_cast<uint8_t>(v);
    (*bytes)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Header offsets of the file and information headers.
constexpr size_t AT_PIXEL_OFFSET = 10;
// The 14-byte file header ends here and the information header opens with its own size.
constexpr size_t AT_INFO_SIZE = 14;
constexpr size_t AT_WIDTH = 18;
constexpr size_t AT_HEIGHT = 22;
constexpr size_t AT_PLANES = 26;
constexpr size_t AT_BITS = 28;
constexpr size_t AT_COMPRESSION = 30;
constexpr size_t AT_COLOURS_USED = 46;
// 14 + 40, the first byte after the short information header: the palette in an 8-bit file, the
// pixels in a 24-bit one from the encoder.
constexpr size_t AT_PALETTE = 54;
} // namespace

// Rows are padded to a multiple of four bytes. At width 5 a 24-bit row takes 15 bytes plus 1 and
// an 8-bit row 5 plus 3; width 16 needs no padding at either depth.
TEST(BitmapFile, EncodedPicturesDecodeToTheSamePixels)
{
    struct Case
    {
        int bits;
        int topDown;
        int width;
        int height;
    };
    // Widths 1, 3 and 5 need row padding at both depths.
    const Case cases[] = {
        {24, 0, 1, 1}, {24, 0, 3, 2}, {24, 1, 5, 4}, {24, 0, 16, 9},
        {8, 0, 1, 3},  {8, 1, 3, 5},  {8, 0, 5, 7},  {8, 1, 16, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, top-down " << c.topDown << ", "
                                        << c.width << "x" << c.height);
        BitmapImage source = NumberedImage(c.width, c.height);
        std::vector<uint8_t> bytes = EncodeBitmap(source, c.bits, c.topDown);
        ASSERT_FALSE(bytes.empty());
        BitmapImage decoded;
        ASSERT_EQ(DecodeBitmap(bytes.data(), bytes.size(), &decoded), 1);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        // Decoded rows run from the top whichever order the file used, so one comparison serves
        // both values of topDown.
        EXPECT_EQ(decoded.pixels, source.pixels);
    }
}

TEST(BitmapFile, EightBitEncodingRefusesMoreThan256Colours)
{
    // The numbered pixels all differ, so 16 x 16 fills a 256-entry palette exactly, while 17 x 16
    // would need 272 entries.
    EXPECT_FALSE(EncodeBitmap(NumberedImage(16, 16), 8, 0).empty());
    EXPECT_TRUE(EncodeBitmap(NumberedImage(17, 16), 8, 0).empty());
}

TEST(BitmapFile, BrokenFilesAreRefusedAndLeaveTheImageAlone)
{
    const std::vector<uint8_t> good24 = EncodeBitmap(NumberedImage(5, 4), 24, 0);
    const std::vector<uint8_t> good8 = EncodeBitmap(NumberedImage(5, 4), 8, 0);
    const uint32_t paletteSize = 20; // one entry per pixel of the 5 x 4 picture
    struct Case
    {
        const char* what;
        const std::vector<uint8_t>* base;
        // May change the length as well as the bytes, so the size is read again after it has run.
        std::function<void(std::vector<uint8_t>*)> damage;
    };
    // Cases about the palette or its indices start from the 8-bit file. A 24-bit row here is 15
    // bytes and 1 of padding, so dropping the last byte shows that the padding counts as part of
    // the row. Width 0xFFFFFFFB is -5 when read as signed, and height 0x80000000 has no positive
    // counterpart in 32 bits, so it cannot simply be negated for a top-down picture. Width 4096
    // needs 12288 bytes a row, far more than the file has. With 19 colours declared, index 19 of
    // the 20 in use falls outside the palette.
    const Case cases[] = {
        {"empty file", &good24, [](auto* b) { b->clear(); }},
        {"header cut short", &good24, [](auto* b) { b->resize(30); }},
        {"last row short by a byte", &good24, [](auto* b) { b->pop_back(); }},
        {"palette cut short", &good8, [](auto* b) { b->resize(AT_PALETTE + 10); }},
        {"last 8-bit row short by a byte", &good8, [](auto* b) { b->pop_back(); }},
        {"wrong magic", &good24, [](auto* b) { (*b)[1] = 'A'; }},
        {"old core header", &good24, [](auto* b) { PutU32At(b, AT_INFO_SIZE, 12); }},
        {"unknown header size", &good24, [](auto* b) { PutU32At(b, AT_INFO_SIZE, 200); }},
        {"two planes", &good24, [](auto* b) { PutU16At(b, AT_PLANES, 2); }},
        {"1-bit", &good24, [](auto* b) { PutU16At(b, AT_BITS, 1); }},
        {"4-bit", &good8, [](auto* b) { PutU16At(b, AT_BITS, 4); }},
        {"16-bit", &good24, [](auto* b) { PutU16At(b, AT_BITS, 16); }},
        {"32-bit", &good24, [](auto* b) { PutU16At(b, AT_BITS, 32); }},
        {"run-length coded", &good8, [](auto* b) { PutU32At(b, AT_COMPRESSION, 1); }},
        {"colour masks", &good24, [](auto* b) { PutU32At(b, AT_COMPRESSION, 3); }},
        {"zero width", &good24, [](auto* b) { PutU32At(b, AT_WIDTH, 0); }},
        {"negative width", &good24, [](auto* b) { PutU32At(b, AT_WIDTH, 0xFFFFFFFB); }},
        {"zero height", &good24, [](auto* b) { PutU32At(b, AT_HEIGHT, 0); }},
        {"huge width", &good24, [](auto* b) { PutU32At(b, AT_WIDTH, 100000); }},
        {"huge height", &good24, [](auto* b) { PutU32At(b, AT_HEIGHT, 0x7FFFFFFF); }},
        {"most negative height", &good24, [](auto* b) { PutU32At(b, AT_HEIGHT, 0x80000000); }},
        {"one past the widest", &good24, [](auto* b) { PutU32At(b, AT_WIDTH, 4097); }},
        {"wider than the bytes", &good24, [](auto* b) { PutU32At(b, AT_WIDTH, 4096); }},
        {"pixels past the end", &good24,
         [](auto* b) { PutU32At(b, AT_PIXEL_OFFSET, static_cast<uint32_t>(b->size())); }},
        {"pixels inside the header", &good24, [](auto* b) { PutU32At(b, AT_PIXEL_OFFSET, 20); }},
        {"pixels over the palette", &good8, [](auto* b) { PutU32At(b, AT_PIXEL_OFFSET, 60); }},
        {"more than 256 colours", &good8, [](auto* b) { PutU32At(b, AT_COLOURS_USED, 257); }},
        {"index past the palette", &good8,
         [paletteSize](auto* b) { PutU32At(b, AT_COLOURS_USED, paletteSize - 1); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy each time, so that damage does not add up from case to case.
        std::vector<uint8_t> bytes = *c.base;
        c.damage(&bytes);
        BitmapImage image;
        // Marker values that do not fit together, 7 x 9 with three pixels, so they cannot pass for
        // a decoded picture. Finding them unchanged shows that the decoder writes its output only
        // once the file has been accepted.
        image.width = 7;
        image.height = 9;
        image.pixels.assign(3, 0x123456);
        EXPECT_EQ(DecodeBitmap(bytes.data(), bytes.size(), &image), 0);
        EXPECT_EQ(image.width, 7);
        EXPECT_EQ(image.height, 9);
        EXPECT_EQ(image.pixels.size(), 3u);
    }
}

TEST(BitmapFile, AcceptsLongerHeadersAndTheWidestPicture)
{
    // A version 5 header: 124 bytes, pixels after it.
    std::vector<uint8_t> v5 = EncodeBitmap(NumberedImage(3, 2), 24, 1);
    // The 84 extra header bytes go in at 54 and push the pixels to 138. The two fields patched
    // next lie before 54, so their offsets still hold.
    v5.insert(v5.begin() + AT_PALETTE, 124 - 40, 0);
    PutU32At(&v5, AT_INFO_SIZE, 124);
    PutU32At(&v5, AT_PIXEL_OFFSET, 14 + 124);
    BitmapImage image;
    ASSERT_EQ(DecodeBitmap(v5.data(), v5.size(), &image), 1);
    EXPECT_EQ(image.pixels, NumberedImage(3, 2).pixels);

    // The limit is inclusive: a side of exactly BITMAP_MAX_SIDE must decode. The image filled
    // above is reused, so its old size has to be replaced.
    BitmapImage wide;
    wide.width = BITMAP_MAX_SIDE;
    wide.height = 1;
    wide.pixels.assign(BITMAP_MAX_SIDE, 0x102030);
    std::vector<uint8_t> bytes = EncodeBitmap(wide, 24, 0);
    ASSERT_EQ(DecodeBitmap(bytes.data(), bytes.size(), &image), 1);
    EXPECT_EQ(image.width, BITMAP_MAX_SIDE);
}

TEST(BitmapFile, ReadsBuilderPicturesOfBothDepthsAndRowOrders)
{
    TextureDataFolder data(false);
    struct Case
    {
        const char* path;
        // Width and height alike, as these pictures are square. The first two paths spell the same
        // folder as street1 and Street1, and both must load.
        int size;
    };
    // Letters alternate between 24 and 8 bits; the shadow and loading pictures are top-down.
    const Case cases[] = {
        {"levels\\street1\\STREET1A.BMP", 256},
        {"levels\\Street1\\Street1a.bmq", 128},
        {"levels\\Hall_Bat\\Hall_Batb.bmp", 256},
        {"levels\\Hall_Bat\\Hall_Batb.bmq", 128},
        {"gfx\\shadow.bmp", 256},
        {"gfx\\shadow.bmq", 128},
        {"gfx\\spru.bmp", 256},
        {"levels\\frontend\\carbox3.bmp", 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        BitmapImage image;
        ASSERT_EQ(LoadBitmapFile(c.path, 0, &image), 1);
        EXPECT_EQ(image.width, c.size);
        EXPECT_EQ(image.height, c.size);
    }

    // The loading picture (top-down) has its warm title band at the top; the still environment
    // map (bottom-up) has blue sky at the top and dark ground at the bottom.
    BitmapImage loading, sky;
    ASSERT_EQ(LoadBitmapFile("gfx\\loading.bmp", 0, &loading), 1);
    // Row 0 is the top and row 255 the bottom. Had the top-down order been ignored, the warm band
    // would land in row 255 and both comparisons would fail.
    EXPECT_GT(Red(loading.Pixel(0, 0)), Blue(loading.Pixel(0, 0)));
    EXPECT_GT(Blue(loading.Pixel(128, 255)), Red(loading.Pixel(128, 255)));
    ASSERT_EQ(LoadBitmapFile("gfx\\envstill.bmp", 0, &sky), 1);
    EXPECT_GT(Blue(sky.Pixel(10, 0)), Red(sky.Pixel(10, 0)));
    EXPECT_LT(Blue(sky.Pixel(10, 255)), 0x40u);
}

TEST(BitmapFile, TheFontFileHoldsASecondPictureAtTheEmbeddedOffset)
{
    TextureDataFolder data(false);
    BitmapImage font, disc;
    ASSERT_EQ(LoadBitmapFile("gfx\\font.bmp", 0, &font), 1);
    EXPECT_EQ(font.width, 256);
    // The offset is where the second picture's own file header starts, so the same path yields a
    // picture of another size.
    ASSERT_EQ(LoadBitmapFile("gfx\\font.bmp", TEXTURE_EMBEDDED_OFFSET, &disc), 1);
    EXPECT_EQ(disc.width, 128);
    EXPECT_EQ(disc.height, 128);
    // Black outside the disc, which is see-through.
    EXPECT_EQ(disc.Pixel(0, 0), 0u);
    // Without this check a wholly black picture would pass.
    EXPECT_NE(disc.Pixel(64, 64), 0u);
}

TEST(BitmapFile, MissingFilesAndOffsetsPastTheEndAreRefused)
{
    TextureDataFolder data(true);
    data.Write("gfx/tiny.bmp", EncodeBitmap(NumberedImage(2, 2), 24, 0));
    BitmapImage image;
    // Loading it once proves that the file is there, so the later refusal comes from the offset.
    // The file is 54 bytes of headers and two rows of 8, 70 in all, well short of 1000.
    EXPECT_EQ(LoadBitmapFile("gfx\\tiny.bmp", 0, &image), 1);
    EXPECT_EQ(LoadBitmapFile("gfx\\none.bmp", 0, &image), 0);
    EXPECT_EQ(LoadBitmapFile("gfx\\tiny.bmp", 1000, &image), 0);
    EXPECT_EQ(LoadBitmapFile("", 0, &image), 0);
}
