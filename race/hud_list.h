// The in-race display as a list of items: the update half of a frame fills it from the race state
// and advances the display's timers; the drawing half only replays it.
#pragma once
#include <cstdint>

enum HudItemKind
{
    HUD_TEXT_8X16 = 0,
    HUD_TEXT_12X24,
    HUD_QUAD,     // textured quad, 640x480 units
    HUD_FAN,      // four textured points
    HUD_BOX,      // framed box, style 0
};

enum HudBlend
{
    HUD_BLEND_ALPHA = 0,
    HUD_BLEND_ADD,
};

constexpr int HUD_TEXT_LENGTH = 48;
constexpr int HUD_LIST_SIZE = 160;

struct HudItem
{
    int32_t Kind;  // HudItemKind
    int32_t Page;  // texture page
    int32_t Blend; // HudBlend
    float X, Y, W, H;
    float U, V, DU, DV;
    float FanX[4], FanY[4], FanU[4], FanV[4];
    uint32_t Colour; // ARGB
    char Text[HUD_TEXT_LENGTH];
};

struct HudList
{
    int32_t Count;
    int32_t Overflowed; // items past the end were dropped
    HudItem Items[HUD_LIST_SIZE];
};

extern HudList RaceHudList;

void ClearHudList(HudList* list);
void AddHudText(HudList* list, int32_t kind, float x, float y, uint32_t colour, const char* text);
void AddHudQuad(HudList* list, int32_t page, int32_t blend, float x, float y, float w, float h,
                float u, float v, float du, float dv, uint32_t colour);
void AddHudBox(HudList* list, float x, float y, float w, float h);
HudItem* AddHudItem(HudList* list, int32_t kind);
// The first text item equal to text, or none.
const HudItem* FindHudText(const HudList* list, const char* text);
// The first item of the kind at (x, y), or none.
const HudItem* FindHudItemAt(const HudList* list, int32_t kind, float x, float y);

// The display's numbers, written every frame without the C library's formatting, which cost the
// race frame more than the rest of the display. Each returns the end of what it wrote and leaves
// the text terminated.
// At least `digits` digits, zero padded in front (as %0Nd of a value that is not negative).
char* PutHudNumber(char* out, uint64_t v, int digits);
// As %d.
char* PutHudSigned(char* out, int64_t v);
// mm:ss:mmm (as %02d:%02d:%03d of the minutes, seconds and milliseconds).
char* PutHudTime(char* out, uint64_t ms);

// One screen quad with the page and states in force; 640x480 units scaled into the viewport.
void DrawHudQuad(float x, float y, float width, float height, float u, float v, float du, float dv,
                 uint32_t colour);
// Draws every item in order; changes no race state.
void DrawHudList(const HudList* list);
