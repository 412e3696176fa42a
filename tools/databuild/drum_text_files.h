// The message drum's text file: its messages, each stored with the drum's character transform.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DrumTextLine
{
    uint32_t TopColour; // 0xAARRGGBB
    uint32_t BottomColour;
    std::string Text; // at most 30 characters; a space is a blank cell
};

// The messages end to end, then their count.
std::vector<uint8_t> EncodeDrumText(const std::vector<DrumTextLine>& lines);
// The messages the game's drum shows.
const std::vector<DrumTextLine>& BuiltInDrumText();
