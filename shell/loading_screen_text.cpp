/*
 * Decides what the loading screen says, without drawing anything. GatherLoadingInfo snapshots the
 * game's globals into a LoadingInfoSource, and SelectLoadingScreenText turns that into no text,
 * one centred line or a list of rows. Row values are formatted into the row itself, while labels
 * and the centred line are pointers to literals or text table entries, which must outlive the
 * result. LoadingLabelX then tells the drawing code where a label starts.
 */
#include "shell/loading_screen_text.h"

#include "cars/car_info.h"
#include "frontend/credits.h"
#include "frontend/text_table.h"
#include "race/championship.h"
#include "race/start_data.h"
#include "shell/loading_screen.h"
#include "shell/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Indexed by GameType; a -1 comes out of Text as an empty label.
const int32_t GameModeNames[GAME_MODE_NAME_COUNT] = {
    -1, 30, 29, 36, 3, 476, 31, 34, 32, 40, -1, -1, 452, -1, -1, -1,
};

namespace
{
constexpr int TEXT_LOADING_FRONT_END = 453;
constexpr int TEXT_LOADING_CREDITS = 454;
constexpr int TEXT_CUP_NAMES = 49; // + cup number
constexpr int TEXT_MIRRORED = 243;
constexpr int TEXT_REVERSED = 244;

// Gives an empty string for an id out of range or an entry that is not set, so callers can format
// the result without a null check.
const char* Text(int id)
{
    if (id < 0 || id >= TEXT_TABLE_SIZE || !TextTable[id])
    {
        return "";
    }
    return TextTable[id];
}

// Takes the next free row and returns none once the list is full. The label pointer is kept, not
// copied, and the value starts out empty.
LoadingInfoRow* AddRow(LoadingScreenText* text, const char* label, int kind)
{
    if (text->rowCount >= LOADING_MAX_ROWS)
    {
        return nullptr;
    }
    LoadingInfoRow* row = &text->rows[text->rowCount++];
    row->label = label;
    row->labelKind = kind;
    row->value[0] = 0;
    return row;
}

// Accepts the null that AddRow returns for a full list, so the two calls can be nested. A value
// longer than 95 characters is cut to fit.
template <typename... Args> void SetValue(LoadingInfoRow* row, const char* format, Args... args)
{
    if (row)
    {
        snprintf(row->value, sizeof(row->value), format, args...);
    }
}

const char* GameModeLabel(const LoadingInfoSource& s)
{
    if (s.gameType == GAME_TYPE_CHAMPIONSHIP)
    {
        // Cups count from 1, so cup 1 reads text 49 + 1 = 50; a cup outside the range gives an
        // empty name.
        return s.cup >= 1 && s.cup <= CUP_COUNT ? Text(TEXT_CUP_NAMES + s.cup) : "";
    }
    if (s.gameType < 0 || s.gameType >= GAME_MODE_NAME_COUNT)
    {
        return "";
    }
    return Text(GameModeNames[s.gameType]);
}

// Whole metres; a length that is not a sensible number shows as 0.
long WholeMetres(float length)
{
    // The upper bound keeps the cast within a 32-bit long. The fraction is dropped: 734.9 shows as
    // 734.
    if (!std::isfinite(length) || length < 0.0f || length > 1.0e9f)
    {
        return 0;
    }
    return static_cast<long>(length);
}

int IsRaceTrack(int level)
{
    return level >= 0 && level < RACE_TRACK_COUNT;
}

// The challenge of the track variant: its progress bit and time; 0 for the reversed mirrored
// variant, which has no bit to record it.
int ChallengeOf(const LoadingInfoSource& s, uint32_t* bit, int32_t* time)
{
    // The mirrored variant is timed against the normal challenge; only the reversed one has a time
    // of its own. Without a level both are 0.
    int32_t normal = s.level ? s.level->ChallengeTime : 0;
    // Neither output is written here, so the caller may use them only when the result is 1.
    if (s.reversed && s.mirrored)
    {
        return 0;
    }
    if (s.reversed)
    {
        *bit = PROGRESS_CHALLENGE_REVERSED;
        *time = s.level ? s.level->ReversedChallengeTime : 0;
    }
    else if (s.mirrored)
    {
        *bit = PROGRESS_CHALLENGE_MIRRORED;
        *time = normal;
    }
    else
    {
        *bit = PROGRESS_CHALLENGE_NORMAL;
        *time = normal;
    }
    return 1;
}

// The name of the local grid entry's car; none when the entry or the car does not exist.
const char* LocalCarName()
{
    int entry = StartData.LocalEntry;
    // The entry is held to the array size as well as to EntryCount, so a count larger than the
    // grid cannot lead past its end.
    if (entry < 0 || entry >= StartData.EntryCount || entry >= MAX_START_GRID_ENTRIES)
    {
        return nullptr;
    }
    int car = StartData.Grid[entry].CarType;
    if (!CarInfoTable || car < 0 || car >= CarInfoCount)
    {
        return nullptr;
    }
    return CarInfoTable[car].Name;
}

// Rows appear in the order of the tests below, since each AddRow takes the next slot. The longest
// lists, for a championship or a single race, use six of the eight rows.
void SelectRows(const LoadingInfoSource& s, LoadingScreenText* text)
{
    const int type = s.gameType;
    SetValue(AddRow(text, "Game Mode:", LOADING_LABEL_TO_312), "%s", GameModeLabel(s));
    if (type == GAME_TYPE_CHAMPIONSHIP)
    {
        // cupRace counts from 0, so the first of four races reads "1 / 4".
        SetValue(AddRow(text, "Stage:", LOADING_LABEL_TO_312), "%ld / %ld",
                 static_cast<long>(s.cupRace) + 1, static_cast<long>(s.cupRaceCount));
    }
    if (type != GAME_TYPE_STUNT_ARENA)
    {
        SetValue(AddRow(text, "Track:", LOADING_LABEL_TO_312), "%s %s%s",
                 s.level ? s.level->Title : "", s.reversed ? Text(TEXT_REVERSED) : "",
                 s.mirrored ? Text(TEXT_MIRRORED) : "");
    }
    if (type != GAME_TYPE_STUNT_ARENA && type != GAME_TYPE_BATTLE_TAG)
    {
        SetValue(AddRow(text, "Length", LOADING_LABEL_TO_304_COLON), "%ldm",
                 WholeMetres(s.level ? s.level->Length : 0.0f));
    }
    if (type == GAME_TYPE_CHAMPIONSHIP || type == GAME_TYPE_SINGLE_RACE ||
        type == GAME_TYPE_CLOCKWORK || type == GAME_TYPE_MULTIPLAYER)
    {
        SetValue(AddRow(text, "Laps", LOADING_LABEL_TO_304_COLON), "%ld",
                 static_cast<long>(s.laps));
    }
    if (type != GAME_TYPE_DEMO)
    {
        SetValue(AddRow(text, "Car", LOADING_LABEL_TO_304_COLON), "%s", s.carName ? s.carName : "");
    }
    if (type == GAME_TYPE_SINGLE_RACE && IsRaceTrack(s.levelIndex))
    {
        SetValue(AddRow(text, "Won Race:", LOADING_LABEL_TO_312), "%s",
                 (s.progress & PROGRESS_RACE_WON) ? "Yes" : "No");
    }
    // No track test is needed here: GatherLoadingInfo leaves progress at 0 for a level outside the
    // race tracks, and the row then says "No".
    if (type == GAME_TYPE_PRACTICE)
    {
        SetValue(AddRow(text, "Found Star:", LOADING_LABEL_TO_312), "%s",
                 (s.progress & PROGRESS_STAR_FOUND) ? "Yes" : "No");
    }
    if (type == GAME_TYPE_STUNT_ARENA)
    {
        SetValue(AddRow(text, "Stars Collected:", LOADING_LABEL_TO_312), "%ld %s %ld",
                 static_cast<long>(s.starsCollected), "of", static_cast<long>(s.starTotal));
    }
    uint32_t bit = 0;
    int32_t time = 0;
    // ChallengeOf comes last in the test because it fills bit and time; for the reversed mirrored
    // variant it returns 0 and the row is left out.
    if (type == GAME_TYPE_TIME_TRIAL && IsRaceTrack(s.levelIndex) && ChallengeOf(s, &bit, &time))
    {
        LoadingInfoRow* row = AddRow(text, "Challenge Time:", LOADING_LABEL_TO_312);
        if (s.progress & bit)
        {
            SetValue(row, "%s", "Beaten");
        }
        else
        {
            // A negative time would put minus signs into the fields, so it becomes 0. The unit is
            // the millisecond: 83456 shows as 01:23:456.
            time = time > 0 ? time : 0;
            SetValue(row, "%02d:%02d:%03d", time / 60000, time / 1000 % 60, time % 1000);
        }
    }
}
} // namespace

// The front end is tested first, so running credits make no difference there. On its first
// showing, with screenSeen still 0, the front end gets no text at all. Only rows below rowCount
// are filled in; the others keep whatever they held.
void SelectLoadingScreenText(const LoadingInfoSource& source, LoadingScreenText* text)
{
    text->kind = LOADING_TEXT_NONE;
    text->centred = nullptr;
    text->rowCount = 0;
    if (source.gameType == GAME_TYPE_FRONTEND)
    {
        if (source.screenSeen)
        {
            text->kind = LOADING_TEXT_CENTRED;
            text->centred = Text(TEXT_LOADING_FRONT_END);
        }
        return;
    }
    if (source.creditsRunning)
    {
        text->kind = LOADING_TEXT_CENTRED;
        text->centred = Text(TEXT_LOADING_CREDITS);
        return;
    }
    text->kind = LOADING_TEXT_ROWS;
    SelectRows(source, text);
}

// Works back from the end position at 8 units a character: "Track:" starts at 312 - 48 = 264, and
// "Laps" at 304 - 32 = 272.
float LoadingLabelX(const LoadingInfoRow& row)
{
    float end = row.labelKind == LOADING_LABEL_TO_304_COLON ? 304.0f : 312.0f;
    return end - 8.0f * static_cast<float>(strlen(row.label));
}

void GatherLoadingInfo(LoadingInfoSource* s)
{
    *s = LoadingInfoSource{};
    s->gameType = CurrentGame.GameType;
    s->levelIndex = CurrentGame.LevelIndex;
    s->level = GetLevelInfo(CurrentGame.LevelIndex);
    s->reversed = CurrentGame.Reversed;
    s->mirrored = CurrentGame.Mirrored;
    s->laps = CurrentGame.Laps;
    s->screenSeen = LoadingScreenSeen;
    s->creditsRunning = CreditsState != 0;
    // Both limits apply, the race tracks and the size of the progress records. For any other level
    // progress stays 0 from the reset above.
    if (IsRaceTrack(s->levelIndex) && s->levelIndex < PROGRESS_TRACK_COUNT)
    {
        s->progress = LevelSecrets.LevelProgress[s->levelIndex];
    }
    s->cup = ChampionshipCup;
    s->cupRace = ChampionshipRaceIndex;
    // The cup number indexes CupTable directly; outside 1 to CUP_COUNT the race count stays 0.
    if (ChampionshipCup >= 1 && ChampionshipCup <= CUP_COUNT)
    {
        s->cupRaceCount = CupTable[ChampionshipCup].RaceCount;
    }
    s->carName = LocalCarName();
    s->starsCollected = StarList.StarsCollected;
    s->starTotal = StarList.StarTotal;
}
