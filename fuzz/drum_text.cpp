// Arbitrary bytes as the message drum's text: the check accepts only whole files, and every
// message of an accepted one is written into a drum's bands without reading past the block.
// Seeds: models mt.bin
#include "race/message_drum.h"
#include "scene/models.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!CheckDrumText(data, size, nullptr))
    {
        return 0;
    }
    // A copy of the block alone, so a read past it is caught.
    std::vector<uint8_t> block(data, data + size - 4);
    static std::vector<ModelPoly> polys(DRUM_BANDS * DRUM_CELLS);
    static std::vector<PolyColours> colours(DRUM_BANDS * DRUM_CELLS);
    Model drum{};
    drum.polyCount = static_cast<int16_t>(polys.size());
    drum.polys = polys.data();
    drum.colours = colours.data();
    size_t at = 0;
    int32_t band = 0;
    while (at < block.size())
    {
        DrumMessage m = DrumMessageAt(block.data(), at);
        WriteDrumBand(&drum, band, m);
        band = (band + 1) % DRUM_BANDS;
        at += DRUM_MESSAGE_HEADER_SIZE + static_cast<size_t>(m.Length);
    }
    return 0;
}
