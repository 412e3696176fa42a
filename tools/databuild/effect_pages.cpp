// The font, sprite and effect pages as 24-bit BMP files. The font file carries the wheel disc
// after its own picture, at the offset the embedded-image load reads from.
#include "tools/databuild/data_builder.h"

#include "render/texture_pages.h"
#include "tools/databuild/effect_pictures.h"

#include <string>
#include <vector>

namespace
{
int WritePicture(const std::string& root, const std::string& relative, const BitmapImage& image)
{
    std::vector<uint8_t> bytes = EncodeBitmap(image, 24, 0);
    return !bytes.empty() && WriteDataFile(root, relative, bytes.data(), bytes.size());
}

int WriteFont(const std::string& root)
{
    std::vector<uint8_t> font = EncodeBitmap(PaintFontPage(), 24, 0);
    std::vector<uint8_t> disc = EncodeBitmap(PaintWheelDisc(), 24, 0);
    if (font.empty() || font.size() > TEXTURE_EMBEDDED_OFFSET || disc.empty())
    {
        return 0;
    }
    font.resize(TEXTURE_EMBEDDED_OFFSET, 0);
    font.insert(font.end(), disc.begin(), disc.end());
    return WriteDataFile(root, "gfx/font.bmp", font.data(), font.size());
}
} // namespace

int BuildEffectPages(const std::string& root)
{
    if (!WriteFont(root) || !WritePicture(root, "gfx/spru.bmp", PaintSpritePage()))
    {
        return 0;
    }
    for (int i = 1; i <= 3; ++i)
    {
        if (!WritePicture(root, "gfx/fxpage" + std::to_string(i) + ".bmp", PaintEffectPage(i)))
        {
            return 0;
        }
    }
    return 1;
}
