/*
 * Each frame's display is built in two steps. GatherHudRaceState copies race values from the
 * players into HudCars and a few globals, then BuildRaceHud empties RaceHudList and appends text,
 * quads and arrows to it, which DrawRaceHud later draws. The Update helpers also advance what must
 * last between frames: HudState holds the wrong-way, rev-light and challenge values, and HudCars
 * holds the sign timers. ResetRaceHud has to run before a race so that none of this carries over.
 * Positions are in a 640-unit-wide space with y growing downwards.
 */
#include "race/race_hud.h"

#include "frontend/text_table.h"
#include "level/level_list.h"
#include "maths/matrix.h"
#include "objects/objects.h"
#include "objects/weapons.h"
#include "race/best_times.h"
#include "race/centre_message.h"
#include "race/championship_display.h"
#include "race/ghost_car.h"
#include "race/hud_list.h"
#include "race/players.h"
#include "race/position_nodes.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_results.h"
#include "render/bitmap_font.h"
#include "render/texture_pages.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int32_t AllPlayersFinished = 0;
HudCarState HudCars[HUD_CAR_STATES];
int32_t HudRecordTime = HUD_NO_RECORD_MS;
int32_t HudGhostLapTime = 0;
uint32_t HudRaceClockMs = 0;
float HudTrackLength = 0.0f;
HudStateRecord HudState;
int32_t SpeedUnits = 0;

namespace
{
constexpr uint32_t LABEL_COLOUR = 0xFF00FFFFu;
constexpr uint32_t VALUE_COLOUR = 0xFFFFFFFFu;
constexpr uint32_t TRIAL_COLOUR = 0xFFFFFF00u;
constexpr uint32_t TAG_COLOUR = 0xFFFF0000u;
constexpr uint32_t ICON_COLOUR = 0xC0FFFFFFu;
constexpr float PAGE = 256.0f;
constexpr float PI = 3.14159265f;

struct SpeedUnit
{
    const char* Label;
    float Factor;
};
// Indexed by SpeedUnits. Factor turns the length of the body's velocity into the shown number;
// entries 1 and 4 are ten times entries 0 and 3, and AddSpeed puts an extra line of text under
// those two.
const SpeedUnit SpeedUnitTable[5] = {
    {"mph", 0.01118f}, {"mph", 0.1118f}, {"fpm", 0.1016f}, {"kph", 0.018f}, {"kph", 0.18f},
};

struct SignPicture
{
    float U, V, DU, DV;
};
// Texels on a 256-texel page, indexed by the sign's icon number. A negative DU starts at the
// picture's right edge and reads leftwards, which flips it: entry 0 runs from 127 down to 65, the
// same texels entry 4 reads from 65 up to 127.
const SignPicture DirectionSignTable[11] = {
    {127, 1, -62, 62}, {63, 1, -62, 62}, {126, 65, -61, 62}, {255, 1, -62, 62},
    {65, 1, 62, 62},   {1, 1, 62, 62},   {65, 65, 62, 62},   {193, 1, 62, 62},
    {1, 65, 62, 62},   {129, 1, 62, 62}, {193, 65, 62, 62},
};

// DU and DV serve twice, as the size in texels and as the size on screen, so each light is drawn
// at one texel per unit. U and V give the dark picture; the lit one lies 25 texels below it.
struct RevLight
{
    float U, V, DU, DV, X, Y;
};
const RevLight RevLightTable[7] = {
    {143, 128, 15, 14, 492, 451}, {119, 128, 16, 16, 502, 435}, {95, 128, 19, 18, 517, 422},
    {71, 128, 19, 19, 536, 412},  {47, 128, 21, 21, 558, 405},  {23, 128, 22, 22, 581, 400},
    {0, 128, 22, 24, 606, 399},
};

// The top-left texel of each weapon's 32 by 32 picture, in weapon type order.
const float WeaponIconTable[WEAPON_TYPE_COUNT][2] = {
    {0, 224},   {64, 225},  {96, 224}, {32, 224},  {128, 224}, {224, 224},
    {192, 224}, {0, 192},   {32, 192}, {160, 224}, {96, 192},  {128, 192},
};

int32_t HudGameType()
{
    return CurrentGame.GameType;
}

bool IsPracticeOrArena()
{
    return HudGameType() == GAME_TYPE_PRACTICE || HudGameType() == GAME_TYPE_STUNT_ARENA;
}

// An id outside the table or an empty entry gives "", so callers can pass the result straight to
// strlen and AddText.
const char* Text(int id)
{
    const char* t = id >= 0 && id < TEXT_TABLE_SIZE ? TextTable[id] : nullptr;
    return t ? t : "";
}

// Text ends at x 624, with 8 units for each character: three letters start at 600.
float RightAligned(const char* text)
{
    return 624.0f - 8.0f * static_cast<float>(std::strlen(text));
}

float Centred(const char* text)
{
    return (640.0f - 8.0f * static_cast<float>(std::strlen(text))) / 2.0f;
}

void AddText(float x, float y, uint32_t colour, const char* text)
{
    AddHudText(&RaceHudList, HUD_TEXT_8X16, x, y, colour, text);
}

// A negative time is shown as zero, because the cast to unsigned would turn it into an enormous
// one.
void AddTime(float x, float y, int64_t ms)
{
    if (ms < 0)
    {
        ms = 0;
    }
    char text[32];
    PutHudTime(text, static_cast<uint64_t>(ms));
    AddText(x, y, VALUE_COLOUR, text);
}

// Takes texture values in texels and scales them to the 0 to 1 range of the page. du may be
// negative to flip the picture.
void AddIcon(int32_t page, float x, float y, float w, float h, float u, float v, float du,
             float dv, uint32_t colour)
{
    AddHudQuad(&RaceHudList, page, HUD_BLEND_ALPHA, x, y, w, h, u / PAGE, v / PAGE, du / PAGE,
               dv / PAGE, colour);
}

// The four-corner arrow of the direction pictures, turned by a about its centre.
void AddArrow(float cx, float cy, float radius, float a, float mirror, uint32_t colour)
{
    HudItem* item = AddHudItem(&RaceHudList, HUD_FAN);
    if (!item)
    {
        return;
    }
    const float us[4] = {1.0f / 128, 31.0f / 128, 31.0f / 128, 1.0f / 128};
    const float vs[4] = {33.0f / 128, 33.0f / 128, 63.0f / 128, 63.0f / 128};
    item->Page = TPAGE_FX2;
    item->Colour = colour;
    for (int k = 0; k < 4; ++k)
    {
        float t = a + static_cast<float>(k) * PI / 2.0f;
        item->FanX[k] = cx - mirror * radius * std::sin(t);
        item->FanY[k] = cy + radius * std::cos(t);
        item->FanU[k] = us[k];
        item->FanV[k] = vs[k];
    }
}

// Bit 8 of the millisecond count changes every 256 ms, so a full blink takes 512 ms. With no tick
// rate the time stays 0 and the result is 0, which also avoids dividing by zero.
uint32_t BlinkOn()
{
    uint64_t ms = TicksPerSecond ? static_cast<uint64_t>(CurrentTicks) * 1000 / TicksPerSecond : 0;
    return (ms >> 8) & 1u;
}

// A missing player or a slot outside HudCars reads as an all-zero record, so readers need no check
// of their own. Code that writes a state has to check the slot itself.
const HudCarState& CarState(const Player* player)
{
    static const HudCarState none{};
    if (!player || player->Slot < 0 || player->Slot >= HUD_CAR_STATES)
    {
        return none;
    }
    return HudCars[player->Slot];
}

// The shown state changes only after it has disagreed with the car's flag for a full second, so a
// brief spin neither raises nor clears the warning. A frame in which the two agree starts the wait
// again. The result is kept in HudState, where UpdateDirectionSign reads it.
void UpdateWrongWay(const Player* local)
{
    HudStateRecord& s = HudState;
    if (s.WrongWayShown == (CarState(local).WrongWay ? 1 : 0))
    {
        s.WrongWayTimer = 0.0f;
    }
    else
    {
        s.WrongWayTimer += FrameTime;
        if (s.WrongWayTimer >= 1.0f)
        {
            s.WrongWayShown = !s.WrongWayShown;
        }
    }
    // These tests only hide the picture. The timing above goes on while the game is paused or
    // counting down.
    if (s.WrongWayShown && BlinkOn() && !CurrentGame.Paused && !local->HasFinished &&
        CountdownTime == 0)
    {
        AddIcon(TPAGE_FX2, 288, 16, 64, 64, 129, 65, 62, 62, ICON_COLOUR);
    }
}

// Must follow UpdateWrongWay in the frame: both pictures use the same spot on screen, and the sign
// gives way to the warning. The timer keeps running while the sign is hidden, so a sign can expire
// unseen. At 720 a second, the 640 set by ShowDirectionSign lasts about 0.9 seconds.
void UpdateDirectionSign(Player* local)
{
    if (local->Slot < 0 || local->Slot >= HUD_CAR_STATES)
    {
        return;
    }
    int32_t& timer = HudCars[local->Slot].SignTimer;
    if (timer == 0 || local->HasFinished)
    {
        return;
    }
    // The icon comes from a track file; one outside the table is skipped, not read past it.
    int32_t icon = local->DirectionSign;
    if (!HudState.WrongWayShown && icon >= 0 && icon <= 10)
    {
        SignPicture p = DirectionSignTable[icon];
        // Starting at the far edge and reading back flips the picture for a mirrored track. Entry
        // 4, at 65 with width 62, becomes 127 with width -62, which is entry 0. p is a copy, so
        // the table is not changed.
        if (CurrentGame.Mirrored)
        {
            p.U += p.DU;
            p.DU = -p.DU;
        }
        // Fades in over the first 128 counts and out over the last 128. A timer of 600 gives 80,
        // anything from 128 to 512 gives 255, and 100 gives 200.
        int32_t alpha = timer > 512 ? 2 * (640 - timer) : timer >= 128 ? 255 : 2 * timer;
        alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
        AddIcon(TPAGE_FX2, 288, 16, 64, 64, p.U, p.V, p.DU, p.DV,
                (static_cast<uint32_t>(alpha) << 24) | 0xFFFFFFu);
    }
    timer -= static_cast<int32_t>(FrameTime * 720.0f);
    timer = timer < 0 ? 0 : timer;
}

// The size of EngineRevs / TopEnd is the number of lights to light: the whole part is fully lit
// and the next light takes the fraction. At 3.5, lights 0 to 2 aim for 1024, light 3 for 512 and
// the rest for 0. The levels in HudState move towards these targets from frame to frame, so the
// lights glow up and die down instead of snapping.
void UpdateRevLights(const Player* local)
{
    const HudCarState& car = CarState(local);
    // A top end of 0 leaves every light dark instead of dividing by it.
    float k = car.TopEnd != 0.0f ? std::fabs(car.EngineRevs / car.TopEnd) : 0.0f;
    int n = static_cast<int>(k);
    float f = k - static_cast<float>(n);
    // The step for a falling light, 1024 a second. A rising light moves four times as fast,
    // filling in a quarter of a second and taking a whole second to go dark.
    int32_t d = static_cast<int32_t>(std::lround(FrameTime * 1024.0f));
    for (int i = 0; i < 7; ++i)
    {
        int32_t target = i < n ? 1024 : i > n ? 0 : static_cast<int32_t>(f * 1024.0f);
        int32_t& level = HudState.RevLightLevels[i];
        if (level < target)
        {
            // The rise is capped at 1024, not at the target, so a partly lit light may go past its
            // target and drop back on a later frame.
            level = level + 4 * d > 1024 ? 1024 : level + 4 * d;
        }
        else if (level > target)
        {
            level = level - d < 0 ? 0 : level - d;
        }
        const RevLight& r = RevLightTable[i];
        if (level <= 0)
        {
            AddIcon(TPAGE_FX2, r.X, r.Y, r.DU, r.DV, r.U, r.V, r.DU, r.DV, ICON_COLOUR);
        }
        else if (level >= 1024)
        {
            AddIcon(TPAGE_FX2, r.X, r.Y, r.DU, r.DV, r.U, r.V + 25, r.DU, r.DV, ICON_COLOUR);
        }
        else
        {
            // Cross-fades the dark and lit pictures. Their alphas add up to 192, the 0xC0 alpha of
            // ICON_COLOUR, so the ends of the fade match the single-picture cases: a level of 512
            // draws both at 96.
            uint32_t lit = static_cast<uint32_t>(level * 192 / 1024);
            AddIcon(TPAGE_FX2, r.X, r.Y, r.DU, r.DV, r.U, r.V, r.DU, r.DV,
                    ((192 - lit) << 24) | 0xFFFFFFu);
            AddIcon(TPAGE_FX2, r.X, r.Y, r.DU, r.DV, r.U, r.V + 25, r.DU, r.DV,
                    (lit << 24) | 0xFFFFFFu);
        }
    }
}

// Additive blending makes the colour act as brightness, so two icons drawn on the same spot mix.
// An unknown weapon draws nothing and the table is not read.
void AddWeaponIcon(int32_t weapon, uint32_t colour)
{
    if (weapon < 0 || weapon >= WEAPON_TYPE_COUNT)
    {
        return;
    }
    AddHudQuad(&RaceHudList, TPAGE_FX2, HUD_BLEND_ADD, 32, 72, 32, 32,
               WeaponIconTable[weapon][0] / PAGE, WeaponIconTable[weapon][1] / PAGE, 0.125f,
               0.125f, 0xFF000000u | colour);
}

// The empty frame shows whenever pickups are in play. A weapon in hand takes precedence over the
// spinning choice, and with neither the frame stays empty.
void UpdateHeldWeapon(const Player* local)
{
    if (HudGameType() == GAME_TYPE_TIME_TRIAL || IsPracticeOrArena() || !CurrentGame.Pickups)
    {
        return;
    }
    AddHudQuad(&RaceHudList, TPAGE_FX2, HUD_BLEND_ALPHA, 16, 56, 64, 64, 95.0f / 128, 157.0f / 256,
               0.25f, 0.25f, 0xE0FFFFFFu);
    if (local->HeldWeaponCount > 0)
    {
        AddWeaponIcon(local->HeldWeapon, 0xFFFFFF);
        return;
    }
    if (local->PickupSpinTime == 0.0f)
    {
        return;
    }
    // The whole part of the spin value picks an icon and the fraction fades it into the next. A
    // value of 3.25 gives g = 32, so icon 3 is drawn at 0x606060 and icon 4 at 0x202020. g stays
    // below 128, so the subtraction cannot borrow from one colour channel into another, and the
    // modulo leads from the last icon back to the first.
    float spin = local->SpinDisplayValue < 0.0f ? 0.0f : local->SpinDisplayValue;
    int32_t icon = static_cast<int32_t>(spin) % WEAPON_TYPE_COUNT;
    uint32_t g = static_cast<uint32_t>((spin - std::floor(spin)) * 128.0f);
    AddWeaponIcon(icon, 0x808080u - g * 0x010101u);
    if (g != 0)
    {
        AddWeaponIcon((icon + 1) % WEAPON_TYPE_COUNT, g * 0x010101u);
    }
}

// Places a coloured dot for each active player on a ring of radius 46. A fraction of 0 is at the
// top and larger ones lie anticlockwise; since Progress counts a smaller fraction as further on,
// dots run clockwise as cars advance. 47, 312 is the corner of a 10-unit dot near the ring's
// centre.
void AddShowRing()
{
    AddIcon(TPAGE_FX1, 5, 268, 96, 96, 1, 129, 62, 62, ICON_COLOUR);
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        float a = CarState(p).LapFraction * 2.0f * PI;
        AddHudQuad(&RaceHudList, TPAGE_FX1, HUD_BLEND_ALPHA, 47.0f - 46.0f * std::sin(a),
                   312.0f - 46.0f * std::cos(a), 10, 10, 193.0f / PAGE, 49.0f / PAGE, 1.0f / 32,
                   1.0f / 32, 0xF0000000u | PlayerColour(p->Slot));
    }
}

// Stars holds the numbers of the collected stars in the order they are stored, not a flag for each
// star, so each number is looked for in the list. Both loops stop at STAR_LIST_LENGTH, whatever
// the counts say.
void AddStuntStars()
{
    int32_t total = StarList.StarTotal < 0 ? 0 : StarList.StarTotal;
    for (int32_t s = 0; s < total && s < STAR_LIST_LENGTH; ++s)
    {
        bool collected = false;
        for (int32_t i = 0; i < StarList.StarsCollected && i < STAR_LIST_LENGTH; ++i)
        {
            collected = collected || StarList.Stars[i] == s;
        }
        AddIcon(TPAGE_FX1, 16.0f + 20.0f * static_cast<float>(s), 16, 16, 16, collected ? 81 : 65,
                241, 14, 14, ICON_COLOUR);
    }
}

// A larger value means further ahead, and UpdatePosition ranks cars by it. In a race it is in
// laps: two laps done with a fraction of 0.25 gives 1.75. BeforeLine takes off one more lap so
// that the value does not jump at the first crossing: 0.02 before the line is -1.02, and 0.99 just
// after it is -0.99. A time trial ignores completed laps, and battle tag counts seconds taken off
// the tag time.
float Progress(const Player* p)
{
    const HudCarState& c = CarState(p);
    switch (HudGameType())
    {
    case GAME_TYPE_TIME_TRIAL:
        return -c.LapFraction - static_cast<float>(c.BeforeLine);
    case GAME_TYPE_BATTLE_TAG:
        return static_cast<float>(PLAYER_TAG_TIME_MS - p->TagTime) / 1000.0f;
    default:
        return static_cast<float>(c.LapsDone) - c.LapFraction - static_cast<float>(c.BeforeLine);
    }
}

// Runs through yellow between green and red. For a car ahead, green is close and red is far; for a
// car behind it is the other way round, so green is the good side in both. The scale ends at about
// 50 metres, or 40 seconds in battle tag. A car 10 metres ahead gives 102, which is 0xFF66FF00.
uint32_t GapColour(float gap, bool ahead)
{
    float scale = HudGameType() == GAME_TYPE_BATTLE_TAG ? 12.75f : 10.24f;
    int32_t v = static_cast<int32_t>(gap * scale);
    v = v < 0 ? 0 : v > 511 ? 511 : v;
    uint32_t u = static_cast<uint32_t>(v);
    if (ahead)
    {
        return v < 256 ? 0xFF00FF00u + u * 0x10000u : 0xFFFF0000u + (511 - u) * 0x100u;
    }
    return v < 256 ? 0xFFFF0000u + u * 0x100u : 0xFF00FF00u + (511 - u) * 0x10000u;
}

// gap is the positive difference of two Progress values. In laps it is turned into metres at 200
// track units each: 0.1 of a lap on a track 100000 long shows as 50. Battle tag gaps are already
// in seconds.
void AddGap(const Player* other, float gap, bool ahead, float y)
{
    bool tag = HudGameType() == GAME_TYPE_BATTLE_TAG;
    float shown = tag ? gap : gap * HudTrackLength / 200.0f;
    char text[32];
    text[0] = ahead ? '-' : '+';
    // PutHudSigned returns the position of its closing zero, which the unit letter replaces before
    // a new zero is written.
    char* end = PutHudSigned(text + 1, static_cast<long>(shown));
    end[0] = tag ? 's' : 'm';
    end[1] = 0;
    AddText(16, y, GapColour(shown, ahead), text);
    // At most 12 characters of the name are shown. The copy has no terminator of its own, so one
    // is added.
    const size_t name = strnlen(other->Name, 12);
    std::memcpy(text, other->Name, name);
    text[name] = 0;
    AddText(72, y, VALUE_COLOUR, text);
}

const char* OrdinalSuffix(int32_t position)
{
    return Text(position >= 1 && position <= 3 ? 299 + position : 303);
}

// One pass finds the nearest car on each side: the smallest progress above the local player's and
// the largest that is not above it. With 1.75 against 2.5, 1.9 and 1.2, two cars are ahead, the
// gaps are to 1.9 and 1.2, and the place is 3. A tie counts as behind, so level cars do not push
// the place down.
void UpdatePosition(const Player* local)
{
    float mine = Progress(local);
    const Player* ahead = nullptr;
    const Player* behind = nullptr;
    float aheadProgress = 0.0f;
    float behindProgress = 0.0f;
    int32_t countAhead = 0;
    // Starts from the local player and is cleared by any other active player still racing. With
    // nobody else in the list the local player decides it alone.
    AllPlayersFinished = local->HasFinished ? 1 : 0;
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p == local || p->Type == PLAYER_TYPE_NONE)
        {
            continue;
        }
        if (!p->HasFinished)
        {
            AllPlayersFinished = 0;
        }
        float q = Progress(p);
        if (mine < q)
        {
            ++countAhead;
            if (!ahead || q < aheadProgress)
            {
                ahead = p;
                aheadProgress = q;
            }
        }
        else if (!behind || q > behindProgress)
        {
            behind = p;
            behindProgress = q;
        }
    }
    // Leaves only after the loop, because AllPlayersFinished must be kept up to date in these
    // modes too.
    if (IsPracticeOrArena())
    {
        return;
    }
    // After the finish the place is fixed by the result, where Place counts from 0, and no longer
    // follows the cars still on the track.
    HudState.DisplayedPosition = local->HasFinished ? local->Place + 1 : 1 + countAhead;
    int32_t shown = HudState.DisplayedPosition;
    char text[24];
    PutHudSigned(text, shown);
    AddHudText(&RaceHudList, HUD_TEXT_12X24, 16, 392, VALUE_COLOUR, text);
    // The suffix follows the last 12-unit digit, so a field of a hundred or more keeps it clear
    // of the third digit.
    AddText(shown < 10 ? 28.0f : shown < 100 ? 40.0f : 52.0f, 392, LABEL_COLOUR,
            OrdinalSuffix(shown));
    if (ahead)
    {
        AddGap(ahead, aheadProgress - mine, true, 432);
    }
    if (behind)
    {
        AddGap(behind, mine - behindProgress, false, 448);
    }
}

// SplitTimer is in seconds and is set elsewhere; here it only runs down, stopping at zero. The
// sign is written separately from the time because PutHudTime takes an unsigned value, and a
// difference of 0 gets a minus.
void UpdateSplit(Player* local)
{
    if (local->SplitTimer == 0.0f || IsPracticeOrArena())
    {
        return;
    }
    local->SplitTimer = local->SplitTimer - FrameTime < 0.0f ? 0.0f : local->SplitTimer - FrameTime;
    AddText(320.0f - 4.0f * static_cast<float>(std::strlen(Text(316))), 128, LABEL_COLOUR,
            Text(316));
    int64_t d = local->SplitDifference;
    int64_t m = d < 1 ? -d : d;
    char text[32];
    text[0] = d < 1 ? '-' : '+';
    PutHudTime(text + 1, static_cast<uint64_t>(m));
    AddText(280, 144, VALUE_COLOUR, text);
}

// Shows the level's challenge time until it is beaten, then flashes it with a message for two
// seconds. A track both mirrored and reversed has no challenge, so time stays 0 and nothing is
// shown.
void UpdateChallenge()
{
    int32_t level = CurrentGame.LevelIndex;
    if (level < 0 || level >= PROGRESS_TRACK_COUNT || level >= BUILTIN_LEVEL_COUNT)
    {
        return;
    }
    const LevelInfo& info = LevelInfoTable[level];
    int32_t time = 0;
    uint32_t bit = 0;
    if (!CurrentGame.Mirrored && !CurrentGame.Reversed)
    {
        time = info.ChallengeTime;
        bit = PROGRESS_CHALLENGE_NORMAL;
    }
    else if (!CurrentGame.Mirrored)
    {
        time = info.ReversedChallengeTime;
        bit = PROGRESS_CHALLENGE_REVERSED;
    }
    else if (!CurrentGame.Reversed)
    {
        time = info.ChallengeTime;
        bit = PROGRESS_CHALLENGE_MIRRORED;
    }
    if (time == 0)
    {
        return;
    }
    bool beaten = (LevelSecrets.LevelProgress[level] & bit) != 0;
    // Held at 2000 while the challenge is unbeaten, so the countdown starts on the frame the
    // progress bit appears. If the challenge was beaten before the race, the value is still 0 from
    // ResetRaceHud and neither the time nor the message appears.
    int32_t& flash = HudState.ChallengeFlash;
    if (beaten)
    {
        flash -= static_cast<int32_t>(FrameTime * 1000.0f);
        flash = flash < 0 ? 0 : flash;
    }
    else
    {
        flash = 2000;
    }
    if (!beaten || (flash & 0x80))
    {
        AddText(RightAligned(Text(318)), 216, TRIAL_COLOUR, Text(318));
        AddTime(552, 232, time);
    }
    // Bit 0x80 switches every 128 ms. It is also set in 2000, so without the first test the
    // message would show all the time before the challenge is beaten.
    if (flash != 2000 && (flash & 0x80))
    {
        const char* t = Text(319);
        float n = static_cast<float>(std::strlen(t));
        AddHudBox(&RaceHudList, 312.0f - 4.0f * n, 232, 8.0f * n + 16.0f, 24);
        AddText(Centred(t), 236, VALUE_COLOUR, t);
    }
}

// Fills the right-hand column below the rows of AddLastAndBestLap. When the local player finishes,
// the current lap disappears and the total time moves up into its rows, showing the fixed
// FinishTime instead of the running clock.
void UpdateTimes(Player* local)
{
    const HudCarState& car = CarState(local);
    int32_t type = HudGameType();
    bool tag = type == GAME_TYPE_BATTLE_TAG;
    bool trial = type == GAME_TYPE_TIME_TRIAL;
    if (!local->HasFinished && !tag && !IsPracticeOrArena())
    {
        AddText(RightAligned(Text(313)), 96, LABEL_COLOUR, Text(313));
        AddTime(552, 112, car.CurrentLapTime);
    }
    if (tag)
    {
        AddText(RightAligned(Text(320)), 16, LABEL_COLOUR, Text(320));
        AddTime(552, 32, local->TagTime);
        Player* holder = BattleTagObject ? BattleTagObject->Owner : nullptr;
        if (holder)
        {
            AddText(16, 16, TAG_COLOUR, holder->Name);
            AddTime(16, 32, holder->TagTime);
        }
    }
    if (!trial && !tag && !IsPracticeOrArena())
    {
        AddText(RightAligned(Text(314)), local->HasFinished ? 96.0f : 136.0f, LABEL_COLOUR,
                Text(314));
        AddTime(552, local->HasFinished ? 112.0f : 152.0f,
                local->HasFinished ? local->FinishTime : HudRaceClockMs);
    }
    if (trial)
    {
        if (HudRecordTime != HUD_NO_RECORD_MS)
        {
            AddText(RightAligned(Text(471)), 136, TRIAL_COLOUR, Text(471));
            AddTime(552, 152, HudRecordTime);
        }
        if (GhostValid)
        {
            AddText(RightAligned(Text(317)), 176, TRIAL_COLOUR, Text(317));
            AddTime(552, 192, HudGhostLapTime);
        }
        UpdateChallenge();
    }
}

// The speed is the length of the velocity in all three directions, so falling counts too. The
// scaled value loses its fraction: 5050 in entry 3 is 90.9 and shows as 90. Without a car body it
// shows 0, and a unit outside the table falls back to entry 0.
void AddSpeed(const Player* local)
{
    int32_t units = SpeedUnits < 0 || SpeedUnits > 4 ? 0 : SpeedUnits;
    float speed = 0.0f;
    if (local->CarBody)
    {
        const Vector& v = local->CarBody->Body.Velocity;
        speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    }
    AddText(600, 448, LABEL_COLOUR, SpeedUnitTable[units].Label);
    // Right-aligned in four places.
    char digits[24], text[24];
    const int n = static_cast<int>(
        PutHudSigned(digits, static_cast<int>(speed * SpeedUnitTable[units].Factor)) - digits);
    // Two digits get two leading spaces. A number longer than four digits gets no padding and
    // extends to the right.
    const int pad = n < 4 ? 4 - n : 0;
    std::memset(text, ' ', static_cast<size_t>(pad));
    std::memcpy(text + pad, digits, static_cast<size_t>(n) + 1);
    AddText(560, 448, VALUE_COLOUR, text);
    if (units == 1 || units == 4)
    {
        AddText(RightAligned(Text(472)), 464, 0x4000FFFFu, Text(472));
    }
}

void AddLaps(const Player* local)
{
    int32_t type = HudGameType();
    if (type == GAME_TYPE_TIME_TRIAL || type == GAME_TYPE_BATTLE_TAG || IsPracticeOrArena())
    {
        return;
    }
    const HudCarState& car = CarState(local);
    AddText(16, 16, LABEL_COLOUR, Text(315));
    // The lap shown is the one being driven, one more than those completed: with 2 of 5 done it
    // reads 3/5. This test comes first so that a finished race does not read 6/5.
    if (car.LapsDone >= CurrentGame.Laps)
    {
        AddText(16, 32, VALUE_COLOUR, Text(473));
        return;
    }
    char text[48];
    char* end = PutHudSigned(text, static_cast<int64_t>(car.LapsDone) + 1);
    *end++ = '/';
    PutHudSigned(end, CurrentGame.Laps);
    AddText(16, 32, VALUE_COLOUR, text);
}

// Battle tag is left out because UpdateTimes puts the player's tag time in the same top rows.
void AddLastAndBestLap(const Player* local)
{
    if (HudGameType() == GAME_TYPE_BATTLE_TAG || IsPracticeOrArena())
    {
        return;
    }
    const HudCarState& car = CarState(local);
    AddText(RightAligned(Text(312)), 16, LABEL_COLOUR, Text(312));
    AddTime(552, 32, car.LastLapTime);
    AddText(RightAligned(Text(311)), 56, LABEL_COLOUR, Text(311));
    AddTime(552, 72, car.BestLapTime);
}
} // namespace

// The record is cleared first, because two of its fields start from values other than zero and are
// set afterwards. SpeedUnits is left alone. With ChallengeFlash and StarFoundTimer at 0, things
// achieved in an earlier race do not flash again.
void ResetRaceHud()
{
    HudState = HudStateRecord{};
    std::memset(HudCars, 0, sizeof HudCars);
    HudRecordTime = HUD_NO_RECORD_MS;
    HudState.FinishNumberSize = 300.0f;
    HudState.ResultsSlide = -480.0f;
    AllPlayersFinished = 0;
    StarFoundTimer = 0;
    ClearHudList(&RaceHudList);
}

// A parameter of 0x00020005 acts only when the player's counter is 2: it shows icon 5 and moves
// the counter to 3. Passing the same trigger again then does nothing. The counter also advances
// for icon 11 and for a player without a HUD slot, so the sequence stays in step.
void ShowDirectionSign(Player* player, int32_t parameter)
{
    if (!player || (parameter >> 16) != player->DirectionSignCounter)
    {
        return;
    }
    int32_t icon = parameter & 0xFFFF;
    if (icon != 11)
    {
        player->DirectionSign = icon;
        if (player->Slot >= 0 && player->Slot < HUD_CAR_STATES)
        {
            HudCars[player->Slot].SignTimer = 640;
        }
    }
    ++player->DirectionSignCounter;
}

// Copies only what the players own. SignTimer and NewestStateTime are not touched, so a sign's
// countdown survives from frame to frame. The record of a slot with no active player keeps its
// last values.
void GatherHudRaceState()
{
    HudRaceClockMs = RaceClockMs;
    HudTrackLength = PositionNodeTable.TrackLength;
    HudRecordTime = BestTimesTable.Records[0].Time;
    HudGhostLapTime = GhostLapTime();
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p->Slot < 0 || p->Slot >= HUD_CAR_STATES)
        {
            continue;
        }
        HudCarState& c = HudCars[p->Slot];
        c.LapsDone = p->Timing.LapsCompleted;
        c.CurrentLapTime = p->Timing.CurrentLapTime;
        c.LastLapTime = p->Timing.LastLapTime;
        c.BestLapTime = p->Timing.BestLapTime;
        c.LapFraction = p->Ai.LapFraction;
        c.BeforeLine = p->Ai.BeforeLine;
        c.ArrowAngle = p->Ai.ArrowAngle;
        c.WrongWay = p->Ai.WrongWay;
        c.EngineRevs = p->Car.EngineRevs;
        c.TopEnd = p->Car.TopEnd;
    }
}

// The state must be gathered first, or the display would show the previous frame's values. The
// star's timer is updated here and not in BuildRaceHud, which may return early.
void UpdateRaceHud()
{
    GatherHudRaceState();
    BuildRaceHud();
    UpdateStarFound();
}

// The list is emptied before the early return, so a replay, a demo or a missing local player
// leaves nothing from the frame before to be drawn.
void BuildRaceHud()
{
    ClearHudList(&RaceHudList);
    Player* local = LocalPlayer;
    int32_t type = HudGameType();
    if (!local || type == GAME_TYPE_REPLAY || type == GAME_TYPE_DEMO)
    {
        return;
    }
    if (!IsPracticeOrArena())
    {
        AddHudBox(&RaceHudList, 12, 428, 160, 40);
    }
    AddResultsBox(local);
    AddChampionshipBoxes(local);
    if (type == GAME_TYPE_STUNT_ARENA)
    {
        AddStuntStars();
    }
    if (ShowRing)
    {
        AddShowRing();
    }
    if (!IsPracticeOrArena())
    {
        UpdateWrongWay(local);
        UpdateDirectionSign(local);
        if (type != GAME_TYPE_BATTLE_TAG)
        {
            AddArrow(96, 396, 32, CarState(local).ArrowAngle, CurrentGame.Mirrored ? -1.0f : 1.0f,
                     ICON_COLOUR);
        }
    }
    Player* holder = BattleTagObject ? BattleTagObject->Owner : nullptr;
    // In battle tag an arrow points to whoever holds the tag. Both bodies are needed for a
    // direction, and there is no arrow while the local player is the holder.
    if (type == GAME_TYPE_BATTLE_TAG && holder && holder != local && !local->HasFinished &&
        holder->CarBody && local->CarBody)
    {
        const RigidBody& mine = local->CarBody->Body;
        Vector r{holder->CarBody->Body.Position.x - mine.Position.x,
                 holder->CarBody->Body.Position.y - mine.Position.y,
                 holder->CarBody->Body.Position.z - mine.Position.z};
        Vector axes;
        // The offset goes through the local car's rotation, so the angle is relative to the car
        // and not to the world. An offset straight along z gives 0, and the added 3 * PI / 4 then
        // makes AddArrow draw the picture upright.
        MulMatrixVector(&mine.Rotation, &r, &axes);
        AddArrow(320, 48, 48, std::atan2(axes.x, axes.z) + 3.0f * PI / 4.0f, 1.0f, VALUE_COLOUR);
    }
    UpdateRevLights(local);
    UpdateHeldWeapon(local);

    if (type == GAME_TYPE_STUNT_ARENA)
    {
        char text[32];
        // Each count has at least two digits, with three spaces between. The slash is drawn
        // separately in the label colour, over the middle space: 568 + 3 * 8 = 592.
        std::snprintf(text, sizeof text, "%2.2ld   %2.2ld", static_cast<long>(StarList.StarsCollected),
                      static_cast<long>(StarList.StarTotal));
        AddText(568, 16, VALUE_COLOUR, text);
        AddText(592, 16, LABEL_COLOUR, "/");
    }
    if ((local->HeldWeapon == WEAPON_FIREWORK_PACK && local->HeldWeaponCount > 0 &&
         type != GAME_TYPE_TIME_TRIAL && !IsPracticeOrArena()) ||
        local->HeldWeapon == WEAPON_WATER_BOMB)
    {
        char text[24];
        PutHudSigned(text, local->HeldWeaponCount);
        AddText(60, 102, 0xFFFFAA22u, text);
    }
    UpdateCentreMessage(FrameTime, &RaceHudList);
    UpdateSplit(local);
    UpdateTimes(local);
    AddSpeed(local);
    AddLaps(local);
    // Sets DisplayedPosition and AllPlayersFinished. The calls after it see this frame's values,
    // while AddResultsBox and AddChampionshipBoxes, called earlier, would see those of the frame
    // before.
    UpdatePosition(local);
    UpdateFinishingPlace(local);
    AddLastAndBestLap(local);
    UpdateResultsTable(local);
    UpdateChampionshipDisplay(local);
    if (RegistrySettings.ShowFPS)
    {
        AddText(144, 392, LABEL_COLOUR, "fps");
        char text[24];
        PutHudSigned(text, static_cast<int>(RaceFrameRate));
        AddText(144, 404, VALUE_COLOUR, text);
    }
}

void DrawRaceHud()
{
    DrawHudList(&RaceHudList);
}

// Not yet built.
void DrawReplayBanner()
{
}
