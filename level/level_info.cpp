/*
 * Turns a level's keyword text file into a settings record. Reading starts from defaults, so a
 * file needs to name just what it changes. The file is loaded whole into a string, a cursor walks
 * it word by word, and a word found in the keyword table decides how the values behind it are read
 * and where they land. A final pass puts values back in range, so it has to run after the last
 * keyword. A level load writes the shared LevelSettings and ShadowBoxLevel, while a title lookup
 * runs the same parser on a scratch record and leaves both alone.
 */
#include "level/level_info.h"

#include "platform/files.h"
#include "scene/lights.h"
#include "shell/log.h"
#include "shell/message_boxes.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

LevelSettingsRecord LevelSettings;

namespace
{
constexpr float DEFAULT_FAR_CLIP = 6144.0f;
constexpr float DEFAULT_FOG_START = 5120.0f;
constexpr float DEFAULT_MIRROR_DISTANCE = 256.0f;
// The renderer's near plane; a far clip must lie beyond it.
constexpr float NEAR_CLIP = 30.0f;
constexpr int LEVEL_STRING_LENGTH = LEVEL_NAME_LENGTH - 1;

// A cursor over text that need not end in a zero byte. Readers test pos against size before
// touching text[pos], so pos never passes size.
struct InfoReader
{
    const char* text;
    size_t size;
    size_t pos;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void SkipBlanks(InfoReader* r)
{
    // Line ends count as blanks, so a keyword's values may continue on the next line: "STARTPOS 1"
    // followed by "2 3" below it still fills x, y and z.
    while (r->pos < r->size && IsBlank(r->text[r->pos]))
    {
        ++r->pos;
    }
}

// The next whitespace-separated word, at most LEVEL_INFO_MAX_WORD characters; 0 at the end.
size_t ReadWord(InfoReader* r, char* word)
{
    SkipBlanks(r);
    size_t length = 0;
    // The limit leaves room for the terminating zero, so word needs LEVEL_INFO_MAX_WORD + 1 bytes.
    // A run of 300 characters comes back as 255 and then 45.
    while (r->pos < r->size && !IsBlank(r->text[r->pos]) && length < LEVEL_INFO_MAX_WORD)
    {
        word[length++] = r->text[r->pos++];
    }
    word[length] = 0;
    return length;
}

void SkipLine(InfoReader* r)
{
    // The newline is consumed too. ReadWord stops in front of it, so a lone ";" at the end of a
    // line does not swallow the line below.
    while (r->pos < r->size && r->text[r->pos++] != '\n')
    {
    }
}

// The length of the number at the reader: sign, digits, and for floats a fraction and an
// exponent. 0 when no number starts there. Only plain decimal numbers are taken, so "nan",
// "inf" and hexadecimal forms are words.
size_t MatchNumber(const InfoReader* r, bool isFloat)
{
    // Works on a local position, so a failed match costs the reader no input.
    size_t p = r->pos;
    const char* t = r->text;
    if (p < r->size && (t[p] == '+' || t[p] == '-'))
    {
        ++p;
    }
    // Digits on both sides of the point count together: "5." and ".5" match as floats, while a
    // bare "-" or "." gives 0.
    size_t digits = 0;
    while (p < r->size && IsDigit(t[p]))
    {
        ++p;
        ++digits;
    }
    if (isFloat && p < r->size && t[p] == '.')
    {
        ++p;
        while (p < r->size && IsDigit(t[p]))
        {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
    {
        return 0;
    }
    // The exponent is taken only when a digit follows it. "2e3" matches three characters; "2east"
    // matches just the "2" and leaves "east" as the next word.
    if (isFloat && p < r->size && (t[p] == 'e' || t[p] == 'E'))
    {
        size_t q = p + 1;
        if (q < r->size && (t[q] == '+' || t[q] == '-'))
        {
            ++q;
        }
        if (q < r->size && IsDigit(t[q]))
        {
            while (q < r->size && IsDigit(t[q]))
            {
                ++q;
            }
            p = q;
        }
    }
    return p - r->pos;
}

// Formatted input of one value: a number that does not parse leaves the value and the input as
// they were; one out of range (or not finite) is consumed and leaves the value.
template <typename T> bool ReadNumber(InfoReader* r, T* value)
{
    SkipBlanks(r);
    size_t length = MatchNumber(r, std::is_floating_point_v<T>);
    if (length == 0)
    {
        return false;
    }
    const char* first = r->text + r->pos;
    // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    if (*first == '+')
    {
        ++first;
    }
    T parsed = 0;
    std::from_chars_result result = std::from_chars(first, r->text + r->pos + length, parsed);
    // Advances even when the conversion failed, so the fields stay in step: "REDBOOK 99999999999
    // 5" leaves RedbookFirst alone and sets RedbookLast to 5. The result true therefore means a
    // number was there, not that it was stored.
    r->pos += length;
    if (result.ec == std::errc() && std::isfinite(static_cast<double>(parsed)))
    {
        *value = parsed;
    }
    return true;
}

bool ReadFloat(InfoReader* r, float* value)
{
    return ReadNumber(r, value);
}

bool ReadInt(InfoReader* r, int32_t* value)
{
    return ReadNumber(r, value);
}

// Skips to and past the next quote, then keeps up to 63 characters before the closing quote.
// A longer string leaves its remainder in the input.
void ReadString(InfoReader* r, char* out)
{
    // With no quote left this runs to the end of the input, and out becomes an empty string.
    while (r->pos < r->size && r->text[r->pos++] != '\'')
    {
    }
    int length = 0;
    while (r->pos < r->size && r->text[r->pos] != '\'' && length < LEVEL_STRING_LENGTH)
    {
        out[length++] = r->text[r->pos++];
    }
    out[length] = 0;
    if (r->pos < r->size && r->text[r->pos] == '\'')
    {
        ++r->pos;
    }
}

enum InfoValueType
{
    // Must stay 0: rows that list fewer than four values have the rest zero-filled, and that has
    // to mean "nothing to read".
    INFO_NONE = 0,
    INFO_FLOAT,
    INFO_INT,
};

// The type picks the reader; the offset counts bytes from the start of a LevelSettingsRecord.
struct InfoValue
{
    int type;
    size_t offset;
};

enum InfoKeywordKind
{
    INFO_VALUES,     // numbers read into fields in order
    INFO_STRING,     // one quoted string
    INFO_FOG_COLOUR, // r g b into one word
    INFO_SHADOW_BOX, // the renderer's shadow-box light
};

struct InfoKeyword
{
    const char* word;
    int kind;
    InfoValue values[4];
};

// Ties a row to a field by name, but nothing checks the type against it: INFO_INT on a float field
// would store integer bits there.
#define FIELD(type, name)                                                                          \
    {                                                                                              \
        type, offsetof(LevelSettingsRecord, name)                                                  \
    }

// Values are read in the order a row lists them. A string row must point at a buffer of
// LEVEL_NAME_LENGTH bytes, since ReadString is not told the size. A new field also needs a default
// in SetDefaultLevelSettings.
const InfoKeyword InfoKeywords[] = {
    {"NAME", INFO_STRING, {FIELD(INFO_NONE, Title)}},
    {"STARTPOS",
     INFO_VALUES,
     {FIELD(INFO_FLOAT, StartPos.x), FIELD(INFO_FLOAT, StartPos.y), FIELD(INFO_FLOAT, StartPos.z)}},
    {"STARTPOSREV",
     INFO_VALUES,
     {FIELD(INFO_FLOAT, StartPosRev.x), FIELD(INFO_FLOAT, StartPosRev.y),
      FIELD(INFO_FLOAT, StartPosRev.z)}},
    {"STARTROT", INFO_VALUES, {FIELD(INFO_FLOAT, StartRot)}},
    {"STARTROTREV", INFO_VALUES, {FIELD(INFO_FLOAT, StartRotRev)}},
    {"STARTGRID", INFO_VALUES, {FIELD(INFO_INT, StartGrid)}},
    {"STARTGRIDREV", INFO_VALUES, {FIELD(INFO_INT, StartGridRev)}},
    {"FARCLIP", INFO_VALUES, {FIELD(INFO_FLOAT, FarClip)}},
    {"FOGSTART", INFO_VALUES, {FIELD(INFO_FLOAT, FogStart)}},
    {"FOGCOLOR", INFO_FOG_COLOUR, {}},
    {"VERTFOGSTART", INFO_VALUES, {FIELD(INFO_FLOAT, VertFogStart)}},
    {"VERTFOGEND", INFO_VALUES, {FIELD(INFO_FLOAT, VertFogEnd)}},
    {"WORLDRGBPER", INFO_VALUES, {FIELD(INFO_INT, WorldRgbPer)}},
    {"MODELRGBPER", INFO_VALUES, {FIELD(INFO_INT, ModelRgbPer)}},
    {"INSTANCERGBPER", INFO_VALUES, {FIELD(INFO_INT, InstanceRgbPer)}},
    {"MIRRORS",
     INFO_VALUES,
     {FIELD(INFO_INT, MirrorType), FIELD(INFO_FLOAT, MirrorMix), FIELD(INFO_FLOAT, MirrorIntensity),
      FIELD(INFO_FLOAT, MirrorDistance)}},
    {"REDBOOK", INFO_VALUES, {FIELD(INFO_INT, RedbookFirst), FIELD(INFO_INT, RedbookLast)}},
    {"ROCK",
     INFO_VALUES,
     {FIELD(INFO_FLOAT, RockX), FIELD(INFO_FLOAT, RockZ), FIELD(INFO_FLOAT, RockPeriodX),
      FIELD(INFO_FLOAT, RockPeriodZ)}},
    {"SHADOWBOX", INFO_SHADOW_BOX, {}},
    {"ENVSTILL", INFO_STRING, {FIELD(INFO_NONE, EnvStill)}},
    {"ENVROLL", INFO_STRING, {FIELD(INFO_NONE, EnvRoll)}},
    {"MP3", INFO_STRING, {FIELD(INFO_NONE, Mp3)}},
};

#undef FIELD

// Case matters and the whole word must match, so "StartPos" is not a keyword.
const InfoKeyword* FindInfoKeyword(const char* word)
{
    for (const InfoKeyword& keyword : InfoKeywords)
    {
        if (strcmp(keyword.word, word) == 0)
        {
            return &keyword;
        }
    }
    return nullptr;
}

// The three arguments must share one type, hence 0.0f and 1.0f for floats, and low must not exceed
// high.
template <typename T> T Clamp(T value, T low, T high)
{
    return value < low ? low : (value > high ? high : value);
}

// Unpacks the current colour first, so channels the file leaves out keep their value. Starting
// from 0, "300 -5 16" clamps to 255, 0, 16 and packs to 0xFF0010. Without the clamp a channel
// would spill into its neighbours.
void ReadFogColour(InfoReader* r, LevelSettingsRecord* settings)
{
    int32_t channels[3] = {static_cast<int32_t>((settings->FogColour >> 16) & 0xFF),
                           static_cast<int32_t>((settings->FogColour >> 8) & 0xFF),
                           static_cast<int32_t>(settings->FogColour & 0xFF)};
    for (int32_t& channel : channels)
    {
        if (!ReadInt(r, &channel))
        {
            break;
        }
        channel = Clamp(channel, 0, 255);
    }
    settings->FogColour = (static_cast<uint32_t>(channels[0]) << 16) |
                          (static_cast<uint32_t>(channels[1]) << 8) |
                          static_cast<uint32_t>(channels[2]);
}

void ReadKeywordValues(InfoReader* r, const InfoKeyword& keyword, LevelSettingsRecord* settings,
                       int32_t* shadowBox)
{
    char* base = reinterpret_cast<char*>(settings);
    switch (keyword.kind)
    {
    case INFO_STRING:
        ReadString(r, base + keyword.values[0].offset);
        break;
    case INFO_FOG_COLOUR:
        ReadFogColour(r, settings);
        break;
    case INFO_SHADOW_BOX:
    {
        // Without a shadowBox the number is still read, into this local, and then dropped.
        int32_t value = shadowBox ? *shadowBox : 0;
        if (ReadInt(r, &value) && shadowBox)
        {
            *shadowBox = Clamp(value, -255, 255);
        }
        break;
    }
    default:
        // Stops at the first word that is not a number; later fields keep what they had and the
        // word is then looked up as a keyword. "MIRRORS 1 0.5 FARCLIP 3000" sets MirrorType and
        // MirrorMix, then FarClip.
        for (const InfoValue& value : keyword.values)
        {
            bool read = true;
            if (value.type == INFO_FLOAT)
            {
                read = ReadFloat(r, reinterpret_cast<float*>(base + value.offset));
            }
            else if (value.type == INFO_INT)
            {
                read = ReadInt(r, reinterpret_cast<int32_t*>(base + value.offset));
            }
            if (!read)
            {
                break;
            }
        }
        break;
    }
}

// An axis whose period cannot be divided by does not rock.
void CheckRockAxis(float* amplitude, float period)
{
    // "ROCK 5 3 2" over the defaults leaves RockPeriodZ at 0, so RockZ goes from 3 to 0 while
    // RockX keeps its 5.
    if (*amplitude != 0.0f && !(period >= LEVEL_MIN_ROCK_PERIOD))
    {
        *amplitude = 0.0f;
    }
}

// Puts back in range what the renderer and the physics divide by or shift.
void CheckLevelSettings(LevelSettingsRecord* s)
{
    // The negated comparison also catches NaN. FarClip is settled first because the fog check
    // compares with it and scales from it.
    if (!(s->FarClip > NEAR_CLIP))
    {
        s->FarClip = DEFAULT_FAR_CLIP;
    }
    if (!(s->FogStart < s->FarClip))
    {
        // Keeps the default proportion of five sixths: a FarClip of 3000 with the fog start still
        // at 5120 gives 2500.
        s->FogStart = s->FarClip * (DEFAULT_FOG_START / DEFAULT_FAR_CLIP);
    }
    s->WorldRgbPer = Clamp(s->WorldRgbPer, 0, LEVEL_MAX_RGB_PERCENT);
    s->ModelRgbPer = Clamp(s->ModelRgbPer, 0, LEVEL_MAX_RGB_PERCENT);
    s->InstanceRgbPer = Clamp(s->InstanceRgbPer, 0, LEVEL_MAX_RGB_PERCENT);
    s->MirrorMix = Clamp(s->MirrorMix, 0.0f, 1.0f);
    if (!(s->MirrorDistance > 0.0f))
    {
        s->MirrorDistance = DEFAULT_MIRROR_DISTANCE;
    }
    CheckRockAxis(&s->RockX, s->RockPeriodX);
    CheckRockAxis(&s->RockZ, s->RockPeriodZ);
}

// Missing and unreadable stay apart so that LoadLevelInfo can report which one happened.
enum InfoFileResult
{
    INFO_FILE_MISSING = 0,
    INFO_FILE_UNREADABLE,
    INFO_FILE_READ,
};

FILE* OpenInfoFile(const char* directory)
{
    char path[FILE_NAME_LENGTH];
    // The directory names both folder and file: "Hall1" gives levels\Hall1\Hall1.inf. A path that
    // does not fit counts as missing rather than being opened cut short.
    int length = snprintf(path, sizeof(path), "levels\\%s\\%s.inf", directory, directory);
    if (length < 0 || length >= static_cast<int>(sizeof(path)) || PlatformIsDirectory(path))
    {
        return nullptr;
    }
    return OpenFileLogged(path, "rb");
}

int ReadInfoFile(const char* directory, std::string* text)
{
    FILE* file = OpenInfoFile(directory);
    if (!file)
    {
        return INFO_FILE_MISSING;
    }
    text->clear();
    char chunk[4096];
    size_t got;
    int result = INFO_FILE_READ;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
    {
        // Tested before the append, so an oversized file is given up on instead of being parsed in
        // part.
        if (text->size() + got > LEVEL_INFO_MAX_FILE_SIZE)
        {
            result = INFO_FILE_UNREADABLE;
            break;
        }
        text->append(chunk, got);
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before fclose.
    if (ferror(file))
    {
        result = INFO_FILE_UNREADABLE;
    }
    fclose(file);
    return result;
}
} // namespace

// Has to assign each field but Directory and Title: ReadLevelInfoTitle passes an uninitialised
// record, and ParseLevelInfo reads current values back, such as FogColour and the percentages.
void SetDefaultLevelSettings(LevelSettingsRecord* s)
{
    s->StartPos = {0.0f, 0.0f, 0.0f};
    s->StartPosRev = {0.0f, 0.0f, 0.0f};
    s->StartRot = 0.0f;
    s->StartRotRev = 0.0f;
    s->StartGrid = 0;
    s->StartGridRev = 0;
    snprintf(s->EnvStill, sizeof(s->EnvStill), "%s", "gfx\\envstill.bmp");
    snprintf(s->EnvRoll, sizeof(s->EnvRoll), "%s", "gfx\\envroll.bmp");
    s->Mp3[0] = 0;
    s->FarClip = DEFAULT_FAR_CLIP;
    s->FogStart = DEFAULT_FOG_START;
    s->FogColour = 0;
    s->VertFogStart = 0.0f;
    s->VertFogEnd = 0.0f;
    s->WorldRgbPer = 100;
    s->ModelRgbPer = 100;
    s->InstanceRgbPer = 100;
    s->MirrorType = 0;
    s->MirrorMix = 0.75f;
    s->MirrorIntensity = 1.0f;
    s->MirrorDistance = DEFAULT_MIRROR_DISTANCE;
    s->RedbookFirst = -1;
    s->RedbookLast = -1;
    s->RockX = 0.0f;
    s->RockZ = 0.0f;
    s->RockPeriodX = 0.0f;
    s->RockPeriodZ = 0.0f;
}

void ParseLevelInfo(const char* text, size_t size, LevelSettingsRecord* settings,
                    int32_t* shadowBox)
{
    // Null text is treated as empty; the range check at the end still runs.
    InfoReader reader = {text, text ? size : 0, 0};
    char word[LEVEL_INFO_MAX_WORD + 1];
    while (ReadWord(&reader, word) > 0)
    {
        // A comment starts only where a word starts. In "FARCLIP 3000;far" the number ends at the
        // semicolon, so ";far" is a new word and skips the line; in "abc;NAME" it is part of an
        // unknown word.
        if (word[0] == ';')
        {
            SkipLine(&reader);
            continue;
        }
        // Unknown words are passed over one at a time. A repeated keyword is read again, so its
        // last values win.
        if (const InfoKeyword* keyword = FindInfoKeyword(word))
        {
            ReadKeywordValues(&reader, *keyword, settings, shadowBox);
        }
    }
    CheckLevelSettings(settings);
}

void LoadLevelInfo(const char* directory)
{
    const char* name = directory ? directory : "";
    memset(LevelSettings.Directory, 0, sizeof(LevelSettings.Directory));
    snprintf(LevelSettings.Directory, sizeof(LevelSettings.Directory), "%s", name);
    // Defaults go in before the file is tried, so both failure returns below leave a full default
    // set in place.
    SetDefaultLevelSettings(&LevelSettings);
    ShadowBoxLevel = SHADOW_BOX_LEVEL_DEFAULT;

    std::string text;
    int result = ReadInfoFile(LevelSettings.Directory, &text);
    if (result == INFO_FILE_MISSING)
    {
        ShowDebugMessage(nullptr, "Could not find level information file");
        return;
    }
    if (result == INFO_FILE_UNREADABLE)
    {
        ShowDebugMessage(nullptr, "Could not read level information file");
        return;
    }
    ParseLevelInfo(text.data(), text.size(), &LevelSettings, &ShadowBoxLevel);
}

int ReadLevelInfoTitle(const char* directory, char* title)
{
    std::string text;
    if (!directory || !title || ReadInfoFile(directory, &text) != INFO_FILE_READ)
    {
        return 0;
    }
    // The caller's title is put into the scratch record before parsing, so a file without NAME
    // hands the same title back. Title must hold LEVEL_NAME_LENGTH bytes.
    LevelSettingsRecord scratch;
    SetDefaultLevelSettings(&scratch);
    snprintf(scratch.Title, sizeof(scratch.Title), "%s", title);
    ParseLevelInfo(text.data(), text.size(), &scratch, nullptr);
    snprintf(title, LEVEL_NAME_LENGTH, "%s", scratch.Title);
    return 1;
}

int LevelInfoFileExists(const char* directory)
{
    FILE* file = directory ? OpenInfoFile(directory) : nullptr;
    if (!file)
    {
        return 0;
    }
    fclose(file);
    return 1;
}
