// Texture bitmaps: the ten pages of every built-in level (painted as its theme's materials) and
// the shared pages (but the font, sprite and effect pages, which have a step of their own).
// Pure black is the transparent colour; pages that need holes have it.
// Mipmapped pages get their half-size ".bmq" file, the same picture drawn at 128 x 128.
#include "tools/databuild/data_builder.h"

#include "level/level_list.h"
#include "render/bitmap_file.h"
#include "tools/databuild/font_glyphs.h"
#include "tools/databuild/level_pages.h"
#include "tools/databuild/shadow_page.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
constexpr int PAGE_SIZE = 256;
constexpr int MIP_SIZE = 128;
constexpr int LEVEL_PAGE_LETTERS = 10;
// Shades per gradient: with two or three base colours a picture stays within an 8-bit palette.
constexpr int SHADES = 15;
// Regions of the loading picture: the logo's rows, and the demo and replay banners.
constexpr int LOGO_ROWS = 75;
constexpr int DEMO_BANNER_TOP = 230;
constexpr int DEMO_BANNER_RIGHT = 182;
constexpr int REPLAY_BANNER_TOP = 235;
constexpr int REPLAY_BANNER_LEFT = 186;
constexpr int REPLAY_BANNER_RIGHT = 246;

// Everything a picture is drawn from.
struct Style
{
    int kind;
    uint32_t a, b, c;
    int cells;
    int holes; // black (transparent) round holes on a grid
};

// u and v run 0..1 over the picture, v downwards.
typedef uint32_t (*PaintFunction)(const Style& s, float u, float v);

// A saturated colour of the given hue (0..1) and brightness, never pure black.
uint32_t HueColour(float hue, float brightness)
{
    float h = (hue - std::floor(hue)) * 6.0f;
    int sector = static_cast<int>(h) % 6;
    float f = h - std::floor(h);
    float rgb[3];
    const float up = f, down = 1.0f - f;
    const float table[6][3] = {{1, up, 0},   {down, 1, 0}, {0, 1, up},
                               {0, down, 1}, {up, 0, 1},   {1, 0, down}};
    for (int i = 0; i < 3; ++i)
    {
        rgb[i] = 40.0f + table[sector][i] * 215.0f * brightness;
    }
    return (static_cast<uint32_t>(rgb[0]) << 16) | (static_cast<uint32_t>(rgb[1]) << 8) |
           static_cast<uint32_t>(rgb[2]);
}

// Mixes two colours in SHADES steps; t is clamped to 0..1.
uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    int step = static_cast<int>(t * (SHADES - 1) + 0.5f);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>(ca + (cb - ca) * step / (SHADES - 1)) << shift;
    }
    return out ? out : 0x010101;
}

float Fraction(float x)
{
    return x - std::floor(x);
}

// Sky above a horizon band and a darker ground.
uint32_t PaintEnvStill(const Style&, float u, float v)
{
    if (v < 0.55f)
    {
        return Mix(0x2050C0, 0xE0F0FF, v / 0.55f + 0.1f * std::sin(u * 12.566f));
    }
    return Mix(0x708060, 0x202818, (v - 0.55f) / 0.45f);
}

// Soft bands that roll over car bodies.
uint32_t PaintEnvRoll(const Style&, float u, float v)
{
    float band = Fraction(v * 4.0f + u * 0.5f);
    return Mix(0x404860, 0xF8F8FF, band < 0.5f ? band * 2.0f : 2.0f - band * 2.0f);
}

uint32_t PaintShadowPage(const Style&, float u, float v)
{
    return ShadowPageTexel(u, v);
}

// Boxes with a frame and a label band.
uint32_t PaintBoxes(const Style& s, float u, float v)
{
    float edge =
        std::fabs(u - 0.5f) > std::fabs(v - 0.5f) ? std::fabs(u - 0.5f) : std::fabs(v - 0.5f);
    if (edge > 0.46f)
    {
        return s.c;
    }
    return v > 0.7f && v < 0.85f ? s.b : Mix(s.a, s.b, v);
}

// Whether text drawn with the font's glyphs, each texel sx by sy and letters pitch apart from
// (x0, y0), covers the texel (x, y).
bool TextInk(const char* text, int x0, int y0, int sx, int sy, int pitch, int x, int y)
{
    if (x < x0 || y < y0 || y >= y0 + FONT_GLYPH_ROWS * sy)
    {
        return false;
    }
    int letter = (x - x0) / pitch;
    int column = (x - x0 - letter * pitch) / sx;
    if (letter >= static_cast<int>(strlen(text)) || column >= FONT_GLYPH_COLUMNS)
    {
        return false;
    }
    int c = static_cast<unsigned char>(text[letter]);
    if (c < 33 || c >= 33 + FONT_GLYPH_COUNT)
    {
        return false;
    }
    return FontGlyphs[c - 33].rows[(y - y0) / sy][column] == '#';
}

// The loading picture: the title logo on a warm striped band at the top (the loading screen
// shows its first 70 rows, the logo 75), a diagonal sweep below, and at the bottom the demo
// banner and, beside it, the replay banner, each lettered on a bar of its own colour.
uint32_t PaintLoading(const Style&, float u, float v)
{
    int x = static_cast<int>(u * PAGE_SIZE), y = static_cast<int>(v * PAGE_SIZE);
    if (y < LOGO_ROWS)
    {
        // Letters 35 texels apart, each texel of a glyph five across and five down.
        if (TextInk("ZORVIC", 23, 12, 5, 5, 35, x, y))
        {
            return 0xFFF8E0;
        }
        if (TextInk("ZORVIC", 25, 14, 5, 5, 35, x, y))
        {
            return 0x401008; // a drop shadow
        }
        return Fraction(u * 8.0f) < 0.5f ? 0xF0C020 : 0xD04010;
    }
    if (y >= DEMO_BANNER_TOP && x < DEMO_BANNER_RIGHT)
    {
        // Drawn twice as wide as its texels are tall, so the letters are twice as wide too.
        if (TextInk("DEMO", 35, DEMO_BANNER_TOP + 1, 4, 2, 28, x, y))
        {
            return 0xFFFFFF;
        }
        return Mix(0x2040C0, 0x1830A0, static_cast<float>(y - DEMO_BANNER_TOP) / 26.0f);
    }
    if (y >= REPLAY_BANNER_TOP && x >= REPLAY_BANNER_LEFT && x < REPLAY_BANNER_RIGHT)
    {
        if (TextInk("REPLAY", REPLAY_BANNER_LEFT + 6, REPLAY_BANNER_TOP + 3, 1, 1, 8, x, y))
        {
            return 0xFFFFFF;
        }
        return Mix(0xC02020, 0x901818, static_cast<float>(y - REPLAY_BANNER_TOP) / 21.0f);
    }
    if (y >= DEMO_BANNER_TOP - 1)
    {
        return 0; // nothing beside or above the banners, so an edge that is off shows
    }
    return Mix(0x102060, 0x60A0E0, Fraction(u + v));
}

BitmapImage Draw(PaintFunction paint, const Style& style, int size)
{
    BitmapImage image;
    image.width = size;
    image.height = size;
    image.pixels.resize(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            image.pixels[static_cast<size_t>(y) * size + x] = paint(style, u, v);
        }
    }
    return image;
}

int WriteBitmap(const std::string& root, const std::string& relative, const BitmapImage& image,
                int bitCount, int topDown)
{
    std::vector<uint8_t> bytes = EncodeBitmap(image, bitCount, topDown);
    return !bytes.empty() && WriteDataFile(root, relative, bytes.data(), bytes.size());
}

// One page file, and with mips its half-size companion (".bmp" becomes ".bmq").
int WritePage(const std::string& root, const std::string& relative, PaintFunction paint,
              const Style& style, int bitCount, int topDown, int mips)
{
    if (!WriteBitmap(root, relative, Draw(paint, style, PAGE_SIZE), bitCount, topDown))
    {
        return 0;
    }
    if (!mips)
    {
        return 1;
    }
    std::string mip = relative;
    mip.back() = 'q';
    return WriteBitmap(root, mip, Draw(paint, style, MIP_SIZE), bitCount, topDown);
}

// Each level's ten pages as its theme's materials, with the half-size companions.
int WriteLevelPages(const std::string& root)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        std::string dir = LevelInfoTable[level].Directory;
        for (int k = 0; k < LEVEL_PAGE_LETTERS; ++k)
        {
            char letter = static_cast<char>('a' + k);
            std::string path = "levels/" + dir + "/" + dir + letter + ".bmp";
            std::string mip = path;
            mip.back() = 'q';
            // Letters alternate between the two depths.
            int bits = k % 2 ? 8 : 24;
            if (!WriteBitmap(root, path, PaintLevelPage(level, k, PAGE_SIZE, bits == 8), bits, 0) ||
                !WriteBitmap(root, mip, PaintLevelPage(level, k, MIP_SIZE, bits == 8), bits, 0))
            {
                return 0;
            }
        }
    }
    return 1;
}

int WriteSharedPages(const std::string& root)
{
    Style none = {};
    if (!WritePage(root, "gfx/envstill.bmp", PaintEnvStill, none, 24, 0, 1) ||
        !WritePage(root, "gfx/envroll.bmp", PaintEnvRoll, none, 8, 0, 1) ||
        !WritePage(root, "gfx/shadow.bmp", PaintShadowPage, none, 8, 1, 1) ||
        !WritePage(root, "gfx/loading.bmp", PaintLoading, none, 24, 1, 0))
    {
        return 0;
    }
    for (int i = 1; i <= 3; ++i)
    {
        Style box = {0,
                     HueColour(i * 0.25f + 0.1f, 1.0f),
                     HueColour(i * 0.25f + 0.4f, 0.5f),
                     HueColour(i * 0.25f + 0.7f, 0.2f),
                     0,
                     0};
        std::string n = std::to_string(i);
        if (!WritePage(root, "levels/frontend/carbox" + n + ".bmp", PaintBoxes, box, 8, 0, 0))
        {
            return 0;
        }
    }
    return 1;
}
} // namespace

int BuildTextureBitmaps(const std::string& root)
{
    return WriteLevelPages(root) && WriteSharedPages(root);
}
