/*
 * Paints a car's texture page texel by texel and gives out the rectangles of its areas in texture
 * coordinates. PaintCarPage finds the area that holds a texel's centre, turns the position into
 * fractions of that area and takes the colour from the matching painter. The painters work in
 * fractions alone, so both page sizes show the same picture. Painting and the CarPage functions
 * read the same area constants, so moving an area moves both together.
 */
#include "tools/databuild/car_pages.h"

#include "tools/databuild/car_models.h"

#include <cmath>

namespace
{
// Each area's rectangle on the page, in fractions of its side.
struct Area
{
    float u0, v0, u1, v1;
};
constexpr Area SIDE = {0.0f, 0.0f, 1.0f, 0.5f};
constexpr Area PAINT = {0.0f, 0.5f, 0.25f, 0.75f};
constexpr Area GLASS = {0.25f, 0.5f, 0.5f, 0.75f};
constexpr Area TYRE = {0.5f, 0.5f, 0.75f, 0.75f};
constexpr Area RIM = {0.75f, 0.5f, 1.0f, 0.75f};
constexpr Area MESH = {0.0f, 0.75f, 0.25f, 1.0f};
// The inset is 1.5 texels at size 256 and 0.75 at 128. Both exceed half a texel, so a bilinear
// sample at a rectangle's edge does not blend in the neighbouring area.
constexpr float INSET = 1.5f / 256.0f;

PageRect Inside(const Area& a)
{
    return {a.u0 + INSET, a.v0 + INSET, a.u1 - INSET, a.v1 - INSET};
}

// Scales the three low bytes separately and clamps each, so a bright factor cannot carry into the
// next channel: 200 x 1.6 gives 320, kept as 255. The top byte is dropped.
uint32_t Shade(uint32_t colour, float k)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        float c = static_cast<float>((colour >> shift) & 0xFF) * k;
        c = c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c);
        out |= static_cast<uint32_t>(c) << shift;
    }
    // Pure black is the transparent colour.
    return out ? out : 0x010101;
}

// Rounding down keeps the result from going negative: -1.25 gives 0.75. PaintRim needs this for
// the negative angles of atan2.
float Fraction(float x)
{
    return x - std::floor(x);
}

// Seven segments of a digit: top, top right, bottom right, bottom, bottom left, top left, middle.
bool DigitInk(int digit, float x, float y)
{
    static const unsigned Masks[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    unsigned mask = Masks[digit % 10];
    const float t = 0.16f;
    bool left = x < t, right = x > 1.0f - t, top = y < t, bottom = y > 1.0f - t;
    bool middle = std::fabs(y - 0.5f) < t / 2;
    bool upper = y < 0.5f;
    return ((mask & 0x01) && top) || ((mask & 0x02) && right && upper) ||
           ((mask & 0x04) && right && !upper) || ((mask & 0x08) && bottom) ||
           ((mask & 0x10) && left && !upper) || ((mask & 0x20) && left && upper) ||
           ((mask & 0x40) && middle);
}

// The side of the car: z runs along u (front at the right), height up the picture.
uint32_t PaintSide(const CarDesign& d, const CarLayout& layout, float z, float h)
{
    float length = layout.bodyFront - layout.bodyBack;
    float height = layout.sill - layout.roof;
    CarWindowBand band = CarWindows(d.shape);
    // The tests run from the topmost layer down and the first match returns, so glass and lamps
    // cover the number disc, and the disc covers the livery and the door seam.
    if (band.present && h > band.belt + 0.06f && h < band.top && z > band.z0 + 0.03f &&
        z < band.z1 - 0.03f)
    {
        if (std::fabs(z - (band.z0 + band.z1) / 2) < 0.015f)
        {
            return Shade(d.trim, 0.5f);
        }
        float shine = Fraction(z * 3.0f + h * 1.5f) < 0.15f ? 1.6f : 1.0f;
        return Shade(0x304868, shine * (0.7f + 0.5f * h));
    }
    if (z > 0.975f && h > 0.18f && h < 0.34f)
    {
        return 0xF8F0C0;
    }
    if (z < 0.025f && h > 0.2f && h < 0.36f)
    {
        return 0xE01818;
    }
    // The number disc on the door.
    float dz = (z - 0.5f) * length, dh = (h - 0.3f) * height;
    // The offsets are in body units, not picture fractions, so the disc is round on the car even
    // where the picture is stretched.
    float disc = 0.2f * height;
    if (d.number && dz * dz + dh * dh < disc * disc)
    {
        // The digit's box reaches 0.3 radii sideways and 0.67 up and down, so its corners lie
        // about 0.73 radii out, inside the trim ring that starts near 0.89. The minus turns height
        // into DigitInk's downward y.
        float x = (dz / disc + 0.5f) / 1.0f, y = 0.5f - dh / disc * 0.6f;
        if (x > 0.2f && x < 0.8f && y > 0.1f && y < 0.9f &&
            DigitInk(d.number, (x - 0.2f) / 0.6f, (y - 0.1f) / 0.8f))
        {
            return 0x181818;
        }
        return dz * dz + dh * dh > 0.8f * disc * disc ? d.trim : 0xF8F8F8;
    }
    bool trim = false;
    switch (d.livery)
    {
    case CAR_LIVERY_STRIPE:
        trim = h > 0.36f && h < 0.46f;
        break;
    case CAR_LIVERY_TWIN:
        trim = (h > 0.52f && h < 0.56f) || (h > 0.6f && h < 0.64f);
        break;
    case CAR_LIVERY_CHECKS:
        // Columns are 1/24 of the length, rows 0.02 of the height, and an odd sum gets trim: z =
        // 0.5 and h = 0.45 give 12 + 1 = 13, so trim.
        trim = h > 0.42f && h < 0.56f &&
               ((static_cast<int>(z * 24.0f) + static_cast<int>((h - 0.42f) * 14.0f / 0.14f * 0.5f)) %
                2);
        break;
    case CAR_LIVERY_FLAMES:
        trim = z > 0.45f && h < 0.12f + 0.22f * std::fabs(std::sin(z * 30.0f)) * (z - 0.45f) * 2.0f;
        break;
    case CAR_LIVERY_SPOTS:
    {
        float sz = Fraction(z * 6.0f) - 0.5f, sh = Fraction(h * 3.0f) - 0.5f;
        trim = sz * sz + sh * sh < 0.09f;
        break;
    }
    case CAR_LIVERY_PLAIN:
        break;
    }
    // A door seam and a darker sill.
    if (band.present && h < band.belt && std::fabs(z - band.z1 + 0.02f) < 0.006f)
    {
        return Shade(d.paint, 0.55f);
    }
    float light = 0.75f + 0.35f * h;
    return Shade(trim ? d.trim : d.paint, light);
}

uint32_t PaintTyre(float u, float v)
{
    // The shift by distance from the middle bends the grooves into chevrons. Ten whole periods
    // span u, so the pattern meets itself where the tyre wraps round.
    float tread = Fraction(u * 10.0f + std::fabs(v - 0.5f) * 1.5f);
    return tread < 0.3f ? 0x4A4A4A : 0x222222;
}

uint32_t PaintRim(const CarDesign& d, float u, float v)
{
    float x = u * 2.0f - 1.0f, y = v * 2.0f - 1.0f;
    float r = std::sqrt(x * x + y * y);
    if (r > 0.72f)
    {
        return r > 0.78f ? 0x262626 : 0x3A3A3A;
    }
    if (r < 0.16f)
    {
        return Shade(d.trim, 1.0f);
    }
    // The angle is counted in fifths of a turn, and the first 0.22 of each fifth is a spoke. Both
    // -pi and pi come out at 0.5, so no seam shows where the angle wraps.
    float a = std::atan2(y, x);
    bool spoke = Fraction(a / (2.0f * 3.14159265f) * 5.0f) < 0.22f;
    return spoke || r > 0.64f ? 0xC8C8D0 : 0x686870;
}

uint32_t PaintMesh(float u, float v)
{
    bool wire = Fraction(u * 8.0f) < 0.18f || Fraction(v * 8.0f) < 0.18f;
    // The holes return pure black directly, since Shade would lift it to 0x010101 and make them
    // opaque.
    return wire ? 0xB8BCC0 : 0x000000;
}

bool In(const Area& a, float u, float v)
{
    // The far edges are excluded, so a point on a shared border belongs to one area only.
    return u >= a.u0 && u < a.u1 && v >= a.v0 && v < a.v1;
}

float Across(const Area& a, float u)
{
    return (u - a.u0) / (a.u1 - a.u0);
}

float Down(const Area& a, float v)
{
    return (v - a.v0) / (a.v1 - a.v0);
}
} // namespace

PageRect CarPageSide()
{
    return Inside(SIDE);
}

PageRect CarPagePaint()
{
    return Inside(PAINT);
}

PageRect CarPageGlass()
{
    return Inside(GLASS);
}

PageRect CarPageTyre()
{
    return Inside(TYRE);
}

PageRect CarPageRim()
{
    return Inside(RIM);
}

PageRect CarPageMesh()
{
    return Inside(MESH);
}

BitmapImage PaintCarPage(const CarDesign& design, int size)
{
    CarLayout layout = LayOutCar(design);
    BitmapImage image;
    image.width = image.height = size;
    image.pixels.resize(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            float u = (static_cast<float>(x) + 0.5f) / size, v = (static_cast<float>(y) + 0.5f) / size;
            uint32_t c;
            if (In(SIDE, u, v))
            {
                c = PaintSide(design, layout, Across(SIDE, u), 1.0f - Down(SIDE, v));
            }
            else if (In(PAINT, u, v))
            {
                c = Shade(design.paint, 0.95f + 0.1f * Down(PAINT, v));
            }
            else if (In(GLASS, u, v))
            {
                float t = Down(GLASS, v);
                c = Shade(0x3A5878, Fraction(Across(GLASS, u) + t) < 0.2f ? 1.5f : 0.8f + 0.3f * t);
            }
            else if (In(TYRE, u, v))
            {
                c = PaintTyre(Across(TYRE, u), Down(TYRE, v));
            }
            else if (In(RIM, u, v))
            {
                c = PaintRim(design, Across(RIM, u), Down(RIM, v));
            }
            else if (In(MESH, u, v))
            {
                c = PaintMesh(Across(MESH, u), Down(MESH, v));
            }
            else
            {
                // What is left is the bottom quarter of the page to the right of the wire mesh.
                c = Shade(design.trim, 1.0f);
            }
            image.pixels[static_cast<size_t>(y) * size + x] = c;
        }
    }
    return image;
}
