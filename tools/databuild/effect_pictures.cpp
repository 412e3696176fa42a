#include "tools/databuild/effect_pictures.h"

#include "tools/databuild/font_glyphs.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace
{
constexpr int PAGE_SIZE = 256;
constexpr int DISC_SIZE = 128;
constexpr int FONT_PAGE_GLYPHS = 255;
// The name-entry wheel's end and delete marks (codes 0x80 and 0x81) and the message drum's
// blank cell.
constexpr int END_MARK_GLYPH = 95;
constexpr int DELETE_MARK_GLYPH = 96;
constexpr int BLANK_GLYPH = 100;
constexpr uint32_t MISSING_GLYPH_GREY = 0x909090;
constexpr int PROGRESS_ICON_NOT_WON_X = 231;
constexpr int PROGRESS_ICON_WON_X = 244;
constexpr int PROGRESS_ICON_Y = 244;
constexpr int PROGRESS_ICON_SIZE = 11;
// The shadow's flat middle, light but not white, so the white patch inside it stands out.
constexpr uint32_t SHADOW_MIDDLE = 0xE0E0E0;

BitmapImage Blank(int width, int height)
{
    BitmapImage p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<size_t>(width) * height, 0);
    return p;
}

void Put(BitmapImage* p, int x, int y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < p->width && y < p->height)
    {
        p->pixels[static_cast<size_t>(y) * p->width + x] = colour & 0xFFFFFF;
    }
}

uint32_t Rgb(float r, float g, float b)
{
    auto channel = [](float c)
    {
        c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
        return static_cast<uint32_t>(std::lround(c * 255.0f));
    };
    return (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

uint32_t Scale(uint32_t colour, float k)
{
    return Rgb(((colour >> 16) & 0xFF) / 255.0f * k, ((colour >> 8) & 0xFF) / 255.0f * k,
               (colour & 0xFF) / 255.0f * k);
}

typedef std::function<uint32_t(float, float)> Shader;

// Fills a rectangle from a function of the position inside it, x and y running -1..1 over it
// through texel centres; where the function gives 0 the texel stays black.
void Paint(BitmapImage* p, int x0, int y0, int w, int h, const Shader& shade)
{
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            float u = (x + 0.5f) / w * 2.0f - 1.0f;
            float v = (y + 0.5f) / h * 2.0f - 1.0f;
            Put(p, x0 + x, y0 + y, shade(u, v));
        }
    }
}

// A soft round glow of the colour, bright in the middle and black at the rim.
Shader Glow(uint32_t colour, float power)
{
    return [colour, power](float u, float v)
    {
        float d = std::sqrt(u * u + v * v);
        return d >= 1.0f ? 0u : Scale(colour, std::pow(1.0f - d, power));
    };
}

Shader Ring(uint32_t colour, float inner, float outer)
{
    return [=](float u, float v)
    {
        float d = std::sqrt(u * u + v * v);
        return d >= inner && d <= outer ? colour : 0u;
    };
}

// Flat in the middle out to radius, then fading to black at the rim.
Shader Plateau(uint32_t colour, float radius)
{
    return [colour, radius](float u, float v)
    {
        float d = std::sqrt(u * u + v * v);
        if (d >= 1.0f)
        {
            return 0u;
        }
        return d <= radius ? colour : Scale(colour, (1.0f - d) / (1.0f - radius));
    };
}

// A four-pointed sparkle over a small glow.
Shader Star(uint32_t colour)
{
    return [colour](float u, float v)
    {
        float d = std::sqrt(u * u + v * v);
        if (d >= 1.0f)
        {
            return 0u;
        }
        float arms = std::fmax(1.0f - std::fabs(u) * 4.0f, 1.0f - std::fabs(v) * 4.0f);
        float k = std::fmax(arms, 0.0f) * (1.0f - d) + std::pow(1.0f - d, 2.0f) * 0.6f;
        return Scale(colour, std::fmin(k * 1.6f, 1.0f));
    };
}

Shader Solid(uint32_t colour)
{
    return [colour](float, float) { return colour; };
}

// Draws glyph rows (FONT_GLYPH_COLUMNS wide) scaled by sx, sy with their top-left at (x, y).
void PutRows(BitmapImage* p, int x, int y, const char* const* rows, int sx, int sy, uint32_t colour)
{
    for (int r = 0; r < FONT_GLYPH_ROWS * sy; ++r)
    {
        for (int c = 0; c < FONT_GLYPH_COLUMNS * sx; ++c)
        {
            if (rows[r / sy][c / sx] == '#')
            {
                Put(p, x + c, y + r, colour);
            }
        }
    }
}

// The font glyph of a printable character, its top row at y.
void PutGlyph(BitmapImage* p, int x, int y, int character, int sx, int sy, uint32_t colour)
{
    if (character >= 33 && character < 33 + FONT_GLYPH_COUNT)
    {
        PutRows(p, x, y, FontGlyphs[character - 33].rows, sx, sy, colour);
    }
}

// A cup in an 11 x 11 icon cell: a bowl on a stem and foot; a won cup is filled.
void PaintCup(BitmapImage* p, int x0, int y0, uint32_t colour, bool filled)
{
    for (int y = 0; y < PROGRESS_ICON_SIZE; ++y)
    {
        for (int x = 0; x < PROGRESS_ICON_SIZE; ++x)
        {
            int dx = x - 5;
            bool bowlRim = y < 6 && (std::abs(dx) >= 4 - y / 3 || y == 0);
            bool bowlInside = y > 0 && y < 6 && std::abs(dx) < 4 - y / 3;
            bool stem = y >= 6 && y < 9 && std::abs(dx) <= 1;
            bool foot = y >= 9 && std::abs(dx) <= 3;
            if ((bowlRim && std::abs(dx) <= 5) || stem || foot || (filled && bowlInside))
            {
                Put(p, x0 + x, y0 + y, colour);
            }
        }
    }
}

void PaintFirstEffectPage(BitmapImage* p)
{
    struct Region
    {
        int x, y, w, h;
        Shader shade;
    };
    const Region regions[] = {
        {0, 0, 64, 64, Glow(0xB0B0B0, 1.2f)},           // smoke
        {64, 0, 64, 64, Glow(0xFF8020, 0.8f)},          // fire
        {128, 0, 64, 64, Glow(0xFFF0C0, 1.5f)},         // glow
        {192, 0, 16, 16, Glow(0x907050, 0.5f)},         // gravel
        {208, 0, 16, 16, Glow(0xFFFF80, 0.5f)},         // popcorn and grass
        {224, 0, 16, 16, Glow(0xFFFFFF, 0.7f)},         // snow
        {240, 0, 16, 16, Glow(0xFFE060, 0.3f)},         // spark
        {192, 16, 16, 16, Glow(0x4060FF, 0.5f)},        // water
        {208, 16, 16, 16, Glow(0x604020, 0.5f)},        // dirt
        {224, 16, 16, 16, Glow(0xA0C0FF, 0.3f)},        // electric spark
        {192, 48, 10, 10, Glow(0xFFFFFF, 0.2f)},        // position dot
        {130, 66, 60, 60, Ring(0x806040, 0.3f, 0.9f)},  // scorch
        {1, 129, 62, 62, Ring(0xFFFFFF, 0.85f, 0.97f)}, // position ring
        {193, 129, 62, 62, Plateau(SHADOW_MIDDLE, 0.4f)}, // round shadow
        // Plain white for untextured polygons, in the shadow's middle but whiter than it.
        {218, 154, 12, 12, Solid(0xFFFFFF)},
        {192, 32, 16, 16, Glow(0xFF9020, 0.6f)},            // small orange firework spark
        {240, 32, 16, 16, Star(0xFF3030)},                  // small red spark and star
        {224, 48, 16, 16, Glow(0xFFD0E0, 0.5f)},            // firework trail head
        {240, 48, 16, 16, Glow(0xA070C0, 0.9f)},            // firework trail end
    };
    for (const Region& r : regions)
    {
        Paint(p, r.x, r.y, r.w, r.h, r.shade);
    }
    // Bands read across their rows: bright along the middle row, fading to the edges above
    // and below. The curved arc's second style, the electric arc, and the laser.
    const struct
    {
        int x, w;
        float r, g, b;
    } bands[] = {{209, 7, 0.85f, 0.4f, 1.0f}, {216, 8, 0.55f, 0.7f, 1.0f}, {225, 15, 1.0f, 0.35f, 0.3f}};
    for (const auto& band : bands)
    {
        Paint(p, band.x, 33, band.w, 15,
              [band](float, float v)
              {
                  float k = 1.0f - std::fabs(v);
                  return Rgb(band.r * k, band.g * k, band.b * k);
              });
    }
    // Flare: a four-pointed star.
    Paint(p, 192, 64, 64, 64,
          [](float u, float v)
          {
              float d = std::sqrt(u * u + v * v);
              float arms = std::fmax(1.0f - std::fabs(u) * 8.0f, 1.0f - std::fabs(v) * 8.0f);
              float k = std::fmax(arms * (1.0f - d), std::pow(std::fmax(0.0f, 1.0f - d), 3.0f));
              return d >= 1.0f ? 0u : Rgb(k, k * 0.9f, k * 0.5f);
          });
    // Target marker: a ring with four ticks.
    Paint(p, 32, 224, 32, 32,
          [](float u, float v)
          {
              float d = std::sqrt(u * u + v * v);
              bool tick = (std::fabs(u) < 0.08f || std::fabs(v) < 0.08f) && d > 0.55f && d < 1.0f;
              return (d > 0.7f && d < 0.86f) || tick ? 0xE0FFE0u : 0u;
          });
    // Splash frames, growing left to right.
    for (int k = 0; k < 5; ++k)
    {
        float r = 0.45f + 0.12f * k;
        Paint(p, 144 + 16 * k, 240, 16, 16, Ring(Rgb(0.6f, 0.9f, 1.0f), r - 0.25f, r));
    }
}

void PaintSecondEffectPage(BitmapImage* p)
{
    // Direction signs: eight 64 x 64 arrows, a colour each, pointing left so that a mirrored
    // sign points right.
    for (int cell = 0; cell < 8; ++cell)
    {
        uint32_t colour = Rgb(0.3f + 0.1f * cell, 1.0f - 0.1f * cell, 0.2f + 0.09f * cell);
        Paint(p, (cell % 4) * 64 + 1, (cell / 4) * 64 + 1, 62, 62,
              [colour](float u, float v)
              {
                  bool head = u < 0.0f && std::fabs(v) < (u + 1.0f) * 0.9f;
                  bool shaft = u >= 0.0f && u < 0.9f && std::fabs(v) < 0.3f;
                  return head || shaft ? colour : 0u;
              });
    }
    // Rev lights: unlit in the row at 128, lit 25 texels lower.
    const int revU[7] = {143, 119, 95, 71, 47, 23, 0};
    const int revSize[7] = {15, 16, 19, 19, 21, 22, 22};
    for (int i = 0; i < 7; ++i)
    {
        uint32_t lit = i < 4 ? 0x40FF40u : (i < 6 ? 0xFFE020u : 0xFF3020u);
        Paint(p, revU[i], 128, revSize[i], revSize[i], Glow(Scale(lit, 0.3f), 0.1f));
        Paint(p, revU[i], 153, revSize[i], revSize[i], Glow(lit, 0.1f));
    }
    // Weapon icons: 32 x 32 cells in the two bottom rows, each a numbered shape.
    for (int cell = 0; cell < 16; ++cell)
    {
        int x = (cell % 8) * 32;
        int y = 192 + (cell / 8) * 32;
        uint32_t colour =
            Rgb(0.4f + (cell % 3) * 0.3f, 0.4f + (cell % 5) * 0.15f, 1.0f - (cell % 4) * 0.2f);
        Paint(p, x + 1, y + 1, 30, 30,
              [colour, cell](float u, float v)
              {
                  float edge = std::fmax(std::fabs(u), std::fabs(v));
                  bool half = cell & 1 ? u > v : u + v > 0.0f;
                  return edge > 0.85f || half ? colour : 0u;
              });
        PutGlyph(p, x + 13, y + 10, '0' + cell % 10, 1, 1, 0xFFFFFF);
    }
    // The held weapon's holder, over the two icon cells the weapon icons never use: a dark
    // square the icon is added onto, in a light rim.
    Paint(p, 190, 157, 64, 64,
          [](float u, float v)
          {
              float edge = std::fmax(std::fabs(u), std::fabs(v));
              return edge > 0.9f   ? Rgb(0.85f, 0.85f, 0.9f)
                     : edge > 0.8f ? Rgb(0.3f, 0.3f, 0.35f)
                                   : Rgb(0.08f, 0.08f, 0.12f);
          });
}

void PaintThirdEffectPage(BitmapImage* p)
{
    // Rain drops: 16 frames of 16 texels side by side in the top row.
    for (int f = 0; f < 16; ++f)
    {
        float r = 0.35f + 0.04f * f;
        Paint(p, 16 * f + 1, 1, 14, 30, Ring(Rgb(0.5f, 0.7f, 1.0f), r - 0.2f, r));
    }
    // Explosion puffs: 16 frames of 30 x 30 in two rows from row 33, cooling as they go.
    for (int k = 0; k < 16; ++k)
    {
        float heat = 1.0f - k / 16.0f;
        Paint(p, (k % 8) * 32 + 1, (k / 8) * 32 + 33, 30, 30,
              Glow(Rgb(1.0f, 0.3f + 0.6f * heat, 0.1f + 0.4f * heat), 0.5f + k * 0.1f));
    }
    // Scorch marks: a 4 x 4 grid of 31-texel cells from (2, 130).
    for (int j = 0; j < 4; ++j)
    {
        for (int i = 0; i < 4; ++i)
        {
            uint32_t colour = Rgb(0.3f + 0.1f * i, 0.25f + 0.05f * j, 0.15f);
            Paint(p, 2 + 31 * i, 130 + 31 * j, 31, 31, Glow(colour, 0.4f));
        }
    }
}
} // namespace

BitmapImage PaintFontPage()
{
    BitmapImage p = Blank(PAGE_SIZE, PAGE_SIZE);
    // Glyph g sits at column g mod 32, row g div 32 of the top half: the characters 33 to 126,
    // then the cells only the scene text reaches (codes 127 up, and below 32).
    for (int g = 0; g < FONT_PAGE_GLYPHS; ++g)
    {
        int x = (g % 32) * 8 + FONT_GLYPH_LEFT;
        int y = (g / 32) * 16 + FONT_GLYPH_TOP;
        if (g < FONT_GLYPH_COUNT)
        {
            PutRows(&p, x, y, FontGlyphs[g].rows, 1, 1, 0xFFFFFF);
        }
        else if (g == END_MARK_GLYPH)
        {
            PutRows(&p, x, y, FontEndMark, 1, 1, 0xFFFFFF);
        }
        else if (g == DELETE_MARK_GLYPH)
        {
            PutRows(&p, x, y, FontDeleteMark, 1, 1, 0xFFFFFF);
        }
        else if (g != BLANK_GLYPH)
        {
            // Grey, so that it stands apart from text of any colour.
            PutRows(&p, x, y, FontMissingGlyph, 1, 1, MISSING_GLYPH_GREY);
        }
    }
    // Large digits: digit d in a 30 x 62 cell at ((d mod 8) x 32 + 1, (d div 8) x 64 + 129),
    // the glyph drawn five times across and six down.
    for (int d = 0; d < 10; ++d)
    {
        // The glyph's own first column is blank.
        PutGlyph(&p, (d % 8) * 32 + 1 - 5, (d / 8) * 64 + 129 + 1, '0' + d, 5, 6, 0xFFFFFF);
    }
    // Ordinal suffixes in 32 x 32 cells, two letters drawn twice their size.
    struct Suffix
    {
        int x, y;
        const char* text;
    };
    const Suffix suffixes[] = {{64, 192, "st"}, {64, 224, "nd"}, {96, 192, "rd"}, {96, 224, "th"}};
    for (const Suffix& s : suffixes)
    {
        PutGlyph(&p, s.x + 1, s.y + 4, s.text[0], 2, 2, 0xFFFFFF);
        PutGlyph(&p, s.x + 15, s.y + 4, s.text[1], 2, 2, 0xFFFFFF);
    }
    // The progress table's icons, 11 texels square: a cup not yet won, dim and hollow, and a
    // won one in gold.
    PaintCup(&p, PROGRESS_ICON_NOT_WON_X, PROGRESS_ICON_Y, 0x707880, false);
    PaintCup(&p, PROGRESS_ICON_WON_X, PROGRESS_ICON_Y, 0xFFD040, true);
    return p;
}

BitmapImage PaintWheelDisc()
{
    BitmapImage p = Blank(DISC_SIZE, DISC_SIZE);
    Paint(&p, 0, 0, DISC_SIZE, DISC_SIZE,
          [](float u, float v)
          {
              float d = std::sqrt(u * u + v * v);
              if (d > 0.96f)
              {
                  return 0u;
              }
              if (d > 0.72f)
              {
                  return Rgb(0.2f, 0.2f, 0.22f); // tyre
              }
              float turn = std::atan2(v, u) / 6.2831853f + 1.0f;
              float spoke = turn * 5.0f - std::floor(turn * 5.0f);
              if (spoke < 0.12f)
              {
                  // One spoke is red so the disc's turn shows.
                  return turn - std::floor(turn) < 0.1f ? Rgb(0.9f, 0.1f, 0.1f)
                                                        : Rgb(0.85f, 0.85f, 0.9f);
              }
              return Rgb(0.35f + 0.3f * d, 0.4f + 0.3f * d, 0.5f);
          });
    return p;
}

BitmapImage PaintSpritePage()
{
    BitmapImage p = Blank(PAGE_SIZE, PAGE_SIZE);
    const uint32_t frame[3] = {0x40A0FF, 0xFFB030, 0x60E060};
    for (int style = 0; style < 3; ++style)
    {
        int top = 66 * style;
        for (int variant = 0; variant < 2; ++variant)
        {
            // A 66 x 66 frame: 32-texel corners round a 2-texel middle that the edges stretch.
            // Drawn 16 x 15 units, 4 of them outside the box: the rim and its shade are 9 texels
            // deep, so they meet the box's fill. The first variant's middle is black, so the
            // box's translucent fill shows through it; the second lies over its own fill.
            uint32_t colour = frame[style];
            Paint(&p, 65 * variant, top, 66, 66,
                  [colour, variant](float u, float v)
                  {
                      float depth = (1.0f - std::fmax(std::fabs(u), std::fabs(v))) * 33.0f;
                      if (depth < 4.0f)
                      {
                          return colour;
                      }
                      if (depth < 9.0f)
                      {
                          return Scale(colour, 0.5f);
                      }
                      return variant ? Scale(colour, 0.3f) : 0u;
                  });
        }
        // The fill cell of the second variant.
        uint32_t colour = frame[style];
        Paint(&p, 85, top + 20, 26, 31,
              [colour](float, float v) { return Scale(colour, 0.35f + 0.1f * v); });
    }
    return p;
}

BitmapImage PaintEffectPage(int number)
{
    BitmapImage p = Blank(PAGE_SIZE, PAGE_SIZE);
    if (number == 1)
    {
        PaintFirstEffectPage(&p);
    }
    else if (number == 2)
    {
        PaintSecondEffectPage(&p);
    }
    else
    {
        PaintThirdEffectPage(&p);
    }
    return p;
}
