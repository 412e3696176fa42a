/*
 * Feeds text to the level settings parser and checks the values it leaves, first from strings in
 * memory and then from files on disk. Parse runs the parser over a record filled with defaults and
 * returns the result by value, so the keyword, syntax and broken-value tests write no globals. Two
 * tables pair sample texts with defaults and expected values, and also show that one keyword
 * leaves the others alone. The file tests go through LoadLevelInfo, which writes LevelSettings and
 * ShadowBoxLevel, so their fixture registers both for restoring before a test body runs.
 */
#include "level/level_info.h"

#include "level/level_fixture.h"
#include "level/level_list.h"
#include "platform/message_box.h"
#include "scene/lights.h"
#include "tools/databuild/data_builder.h"
#include "tools/databuild/level_design.h"
#include "tools/databuild/level_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace
{
// The shadow box level sits beside the settings because the parser writes it through a pointer of
// its own; after a real load it is the separate global ShadowBoxLevel.
struct Parsed
{
    LevelSettingsRecord settings;
    int32_t shadowBox;
};

// Loads the level settings the way a race does; they and the shadow box level are put back.
class LevelInfoFile : public ::testing::Test
{
protected:
    SavedGlobals saved;

    // GoogleTest constructs a new fixture before each test body, so the values kept here predate
    // the test's first load. A test that changes further globals has to register them with saved
    // itself, before changing them.
    LevelInfoFile()
    {
        saved.Keep(LevelSettings);
        saved.Keep(ShadowBoxLevel);
    }
};

// Starts from the defaults, so whatever the text does not mention keeps its default. The length
// goes along with the pointer, which lets a text contain NUL bytes.
Parsed Parse(const std::string& text)
{
    Parsed p;
    // The defaults do not set the title. Without this clearing, Title would hold indeterminate
    // bytes and the checks for an empty title would have nothing firm to compare.
    memset(&p.settings, 0, sizeof(p.settings));
    SetDefaultLevelSettings(&p.settings);
    p.shadowBox = SHADOW_BOX_LEVEL_DEFAULT;
    ParseLevelInfo(text.data(), text.size(), &p.settings, &p.shadowBox);
    return p;
}

// What the renderer and the physics rely on, whatever the file held.
void ExpectUsable(const LevelSettingsRecord& s)
{
    // The list is written by hand, so a new float field is checked for NaN and infinity only once
    // it is added here.
    const float floats[] = {s.StartPos.x,    s.StartPos.y,      s.StartPos.z,     s.StartPosRev.x,
                            s.StartPosRev.y, s.StartPosRev.z,   s.StartRot,       s.StartRotRev,
                            s.FarClip,       s.FogStart,        s.VertFogStart,   s.VertFogEnd,
                            s.MirrorMix,     s.MirrorIntensity, s.MirrorDistance, s.RockX,
                            s.RockZ,         s.RockPeriodX,     s.RockPeriodZ};
    for (float f : floats)
    {
        EXPECT_TRUE(std::isfinite(f));
    }
    // The bound is strict: a far clip of exactly 30 is replaced by the default 6144, while 31 is
    // kept.
    EXPECT_GT(s.FarClip, 30.0f);
    // Strictly less, so the distance from fog start to far clip stays above zero and can be
    // divided by.
    EXPECT_LT(s.FogStart, s.FarClip);
    EXPECT_GT(s.MirrorDistance, 0.0f);
    EXPECT_GE(s.MirrorMix, 0.0f);
    EXPECT_LE(s.MirrorMix, 1.0f);
    // An axis either stands still, and then its period may be zero, or it rocks and needs at least
    // the minimum period. For "ROCK 5 6 0.001 3" the parser sets RockX to 0, which satisfies the
    // first half.
    EXPECT_TRUE(s.RockX == 0.0f || s.RockPeriodX >= LEVEL_MIN_ROCK_PERIOD);
    EXPECT_TRUE(s.RockZ == 0.0f || s.RockPeriodZ >= LEVEL_MIN_ROCK_PERIOD);
    for (int32_t percent : {s.WorldRgbPer, s.ModelRgbPer, s.InstanceRgbPer})
    {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, LEVEL_MAX_RGB_PERCENT);
    }
    // The three colour parts take the low 24 bits, so the top byte has to be clear.
    EXPECT_LE(s.FogColour, 0xFFFFFFu);
    // A length below the array size proves that the terminator lies inside the field, also after a
    // string was cut to fit.
    EXPECT_LT(strlen(s.EnvStill), sizeof(s.EnvStill));
    EXPECT_LT(strlen(s.EnvRoll), sizeof(s.EnvRoll));
    EXPECT_LT(strlen(s.Mp3), sizeof(s.Mp3));
}

using Getter = double (*)(const Parsed&);

// A row covers one value of one keyword. Keywords with several values have several rows sharing
// the same text, and double represents the integer, colour and float fields without loss.
struct NumberCase
{
    const char* keyword;
    const char* text;
    Getter get;
    double byDefault;
    double read;
};

// The argument is pasted after "p.", so it can name a member of settings or shadowBox itself. The
// lambda captures nothing, which is what lets it convert to the plain function pointer Getter.
#define GET(expr) [](const Parsed& p) -> double { return static_cast<double>(p.expr); }

// FOGCOLOR 255 128 0 packs to 0xFF8000: 255 is FF in the top colour byte, 128 is 80 in the middle
// and 0 the lowest. Texts here must avoid values that make the parser correct another field.
// FARCLIP 9000.5 stays above the default fog start of 5120, whereas FARCLIP 100 would pull the fog
// start down and look like an unwanted change.
const NumberCase NumberCases[] = {
    {"STARTPOS", "STARTPOS 1.5 -2 3e2", GET(settings.StartPos.x), 0, 1.5},
    {"STARTPOS", "STARTPOS 1.5 -2 3e2", GET(settings.StartPos.y), 0, -2},
    {"STARTPOS", "STARTPOS 1.5 -2 3e2", GET(settings.StartPos.z), 0, 300},
    {"STARTPOSREV", "STARTPOSREV -7 8.25 +9", GET(settings.StartPosRev.x), 0, -7},
    {"STARTPOSREV", "STARTPOSREV -7 8.25 +9", GET(settings.StartPosRev.y), 0, 8.25},
    {"STARTPOSREV", "STARTPOSREV -7 8.25 +9", GET(settings.StartPosRev.z), 0, 9},
    {"STARTROT", "STARTROT 0.25", GET(settings.StartRot), 0, 0.25},
    {"STARTROTREV", "STARTROTREV -0.5", GET(settings.StartRotRev), 0, -0.5},
    {"STARTGRID", "STARTGRID 3", GET(settings.StartGrid), 0, 3},
    {"STARTGRIDREV", "STARTGRIDREV 4", GET(settings.StartGridRev), 0, 4},
    {"FARCLIP", "FARCLIP 9000.5", GET(settings.FarClip), 6144, 9000.5},
    {"FOGSTART", "FOGSTART 100", GET(settings.FogStart), 5120, 100},
    {"FOGCOLOR", "FOGCOLOR 255 128 0", GET(settings.FogColour), 0, 0xFF8000},
    {"VERTFOGSTART", "VERTFOGSTART -300", GET(settings.VertFogStart), 0, -300},
    {"VERTFOGEND", "VERTFOGEND 250", GET(settings.VertFogEnd), 0, 250},
    {"WORLDRGBPER", "WORLDRGBPER 80", GET(settings.WorldRgbPer), 100, 80},
    {"MODELRGBPER", "MODELRGBPER 120", GET(settings.ModelRgbPer), 100, 120},
    {"INSTANCERGBPER", "INSTANCERGBPER 55", GET(settings.InstanceRgbPer), 100, 55},
    {"MIRRORS", "MIRRORS 2 0.5 0.8 512", GET(settings.MirrorType), 0, 2},
    {"MIRRORS", "MIRRORS 2 0.5 0.8 512", GET(settings.MirrorMix), 0.75, 0.5},
    {"MIRRORS", "MIRRORS 2 0.5 0.8 512", GET(settings.MirrorIntensity), 1.0, 0.8f},
    {"MIRRORS", "MIRRORS 2 0.5 0.8 512", GET(settings.MirrorDistance), 256, 512},
    {"REDBOOK", "REDBOOK 3 7", GET(settings.RedbookFirst), -1, 3},
    {"REDBOOK", "REDBOOK 3 7", GET(settings.RedbookLast), -1, 7},
    {"ROCK", "ROCK 2 3 4 5", GET(settings.RockX), 0, 2},
    {"ROCK", "ROCK 2 3 4 5", GET(settings.RockZ), 0, 3},
    {"ROCK", "ROCK 2 3 4 5", GET(settings.RockPeriodX), 0, 4},
    {"ROCK", "ROCK 2 3 4 5", GET(settings.RockPeriodZ), 0, 5},
    {"SHADOWBOX", "SHADOWBOX -64", GET(shadowBox), -96, -64},
};

#undef GET

// The string fields are arrays, possibly of different sizes, so a row stores the field's byte
// offset instead of a typed pointer to member.
struct StringCase
{
    const char* keyword;
    const char* text;
    size_t offset;
    const char* byDefault;
    const char* read;
};

// The doubled backslashes are C++ escapes; the parser sees one and takes it literally. Three of
// the texts have a blank inside the quotes, which shows that a string does not end at a blank.
const StringCase StringCases[] = {
    {"ENVSTILL", "ENVSTILL 'gfx\\still two.bmp'", offsetof(LevelSettingsRecord, EnvStill),
     "gfx\\envstill.bmp", "gfx\\still two.bmp"},
    {"ENVROLL", "ENVROLL 'gfx\\roll.bmp'", offsetof(LevelSettingsRecord, EnvRoll),
     "gfx\\envroll.bmp", "gfx\\roll.bmp"},
    {"MP3", "MP3 'music\\race one.mp3'", offsetof(LevelSettingsRecord, Mp3), "",
     "music\\race one.mp3"},
    {"NAME", "NAME 'Back Garden'", offsetof(LevelSettingsRecord, Title), "", "Back Garden"},
};

// Steps offset bytes from the start of settings, so the offset must come from offsetof on
// LevelSettingsRecord and name a terminated char array. The pointer is valid as long as p is.
const char* StringField(const Parsed& p, size_t offset)
{
    return reinterpret_cast<const char*>(&p.settings) + offset;
}

// Skips rows by keyword name, not by row. After a MIRRORS text the four MIRRORS rows are passed
// over together, while ROCK, FOGSTART and the rest must still equal their defaults exactly.
void ExpectOtherKeywordsAtDefault(const Parsed& p, const char* keyword)
{
    for (const NumberCase& other : NumberCases)
    {
        if (strcmp(other.keyword, keyword) != 0)
        {
            EXPECT_EQ(other.get(p), other.byDefault) << keyword << " changed " << other.keyword;
        }
    }
    for (const StringCase& other : StringCases)
    {
        if (strcmp(other.keyword, keyword) != 0)
        {
            EXPECT_STREQ(StringField(p, other.offset), other.byDefault)
                << keyword << " changed " << other.keyword;
        }
    }
}
} // namespace

TEST(LevelInfoKeywords, EachNumberKeywordHasItsDefaultAndReadsOnlyItsOwnValues)
{
    Parsed empty = Parse("");
    for (const NumberCase& c : NumberCases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.get(empty), c.byDefault);
        Parsed p = Parse(c.text);
        // Both sides are narrowed to float because the float fields cannot hold a value such as
        // 0.8 exactly; the comparison then allows a few units in the last place.
        EXPECT_FLOAT_EQ(static_cast<float>(c.get(p)), static_cast<float>(c.read));
        ExpectOtherKeywordsAtDefault(p, c.keyword);
    }
}

TEST(LevelInfoKeywords, EachStringKeywordHasItsDefaultAndKeepsBlanks)
{
    Parsed empty = Parse("");
    for (const StringCase& c : StringCases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(StringField(empty, c.offset), c.byDefault);
        Parsed p = Parse(c.text);
        EXPECT_STREQ(StringField(p, c.offset), c.read);
        ExpectOtherKeywordsAtDefault(p, c.keyword);
    }
}

TEST(LevelInfoSyntax, WordsCommentsAndLineEnds)
{
    struct Case
    {
        const char* text;
        float farClip;
        float fogStart;
    };
    // At 300 letters it exceeds the 255-character limit on a word, so the keyword after it is
    // reached only if the remainder is consumed as well.
    const std::string longWord(300, 'A');
    // A semicolon hides the rest of its line, even without a blank before the next word. In the
    // second row it hides FOGSTART, so the default 5120 lies beyond the far clip of 100 and is
    // scaled to 5120 * 100 / 6144, about 83.3. Keywords match whole words in capitals, and a value
    // may stand on the next line. Words such as nan and inf, hexadecimal floats and 1e39, which is
    // too large for a float, are refused, while "8000.5e" is read up to the dangling exponent.
    const Case cases[] = {
        {"; FARCLIP 100\nFOGSTART 50", 6144, 50},
        {"FARCLIP 100 ; remark FOGSTART 50\n", 100, 5120 * 100.0f / 6144},
        {";FARCLIP 100\r\nFOGSTART 50\r\n", 6144, 50},
        {"FARCLIP 100\r\nFOGSTART 50\r\n", 100, 50},
        {"FARCLIP\r\n\t 200 FOGSTART\t50", 200, 50},
        {"farclip 100 FogStart 50", 6144, 5120},
        {"XFARCLIP 100 FARCLIP100 FOGSTART 50", 6144, 50},
        {"JUNK words 'here' FARCLIP 7000", 7000, 5120},
        // A value that does not parse is left and read again as a word.
        {"FARCLIP abc FOGSTART 50", 6144, 50},
        {"FARCLIP 1e4", 10000, 5120},
        {"FARCLIP nan FOGSTART 50", 6144, 50},
        {"FARCLIP inf FOGSTART 50", 6144, 50},
        {"FARCLIP 0x1p13 FOGSTART 50", 6144, 50},
        {"FARCLIP 1e39 FOGSTART 50", 6144, 50},
        {"FARCLIP 8000.5e", 8000.5f, 5120},
        {"FOGSTART", 6144, 5120},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Parsed p = Parse(c.text);
        EXPECT_FLOAT_EQ(p.settings.FarClip, c.farClip);
        EXPECT_FLOAT_EQ(p.settings.FogStart, c.fogStart);
    }

    // A word longer than 255 characters is read in pieces; what follows it still counts.
    Parsed p = Parse(longWord + " FARCLIP 900");
    EXPECT_FLOAT_EQ(p.settings.FarClip, 900);
    // Bytes of any value, a NUL among them, are words like any other.
    const char bytes[] = "FARCLIP 800 \0\x01\xff FOGSTART 60";
    // The explicit length keeps the embedded NUL and drops just the literal's own terminator.
    // Built from the pointer alone, the string would stop at the NUL and FOGSTART 60 would be
    // lost.
    std::string withNul(bytes, sizeof(bytes) - 1);
    p = Parse(withNul);
    EXPECT_FLOAT_EQ(p.settings.FarClip, 800);
    EXPECT_FLOAT_EQ(p.settings.FogStart, 60);
}

TEST(LevelInfoSyntax, QuotedStrings)
{
    struct Case
    {
        const char* text;
        const char* title;
        float farClip;
    };
    const std::string seventy(70, 'n');
    // 63 characters is the longest title that fits together with its terminator.
    const std::string name63 = seventy.substr(0, 63);
    const std::string longName = "NAME '" + seventy + "' FARCLIP 700";
    // The 63 letters fill the title before the closing quote is met, so "FARCLIP 700'" is left
    // over and obeyed as a keyword with its value, although it was written inside the quotes.
    const std::string spillName = "NAME '" + name63 + "FARCLIP 700'";
    // The last NAME wins, and words between the keyword and the opening quote are skipped. A
    // string that is never closed runs to the end of the input, which is why the far clip there
    // stays 6144. The c_str pointers borrow from the strings above, which have to outlive this
    // table.
    const Case cases[] = {
        {"NAME 'First' NAME 'Second'", "Second", 6144},
        {"NAME ''  FARCLIP 700", "", 700},
        {"NAME first 'Skipped to' FARCLIP 700", "Skipped to", 700},
        {"NAME 'Across\nlines' FARCLIP 700", "Across\nlines", 700},
        {"NAME 'Never closed FARCLIP 700", "Never closed FARCLIP 700", 6144},
        {"NAME no quote at all", "", 6144},
        {longName.c_str(), name63.c_str(), 700},
        // What does not fit stays in the input as ordinary words.
        {spillName.c_str(), name63.c_str(), 700},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Parsed p = Parse(c.text);
        EXPECT_STREQ(p.settings.Title, c.title);
        EXPECT_FLOAT_EQ(p.settings.FarClip, c.farClip);
    }
}

// Some rows expect a fallback to the default, some a clamp to the nearest limit and some a value
// kept as read. The usability check runs on each result too, so a correction of one field may not
// upset another.
TEST(LevelInfoBroken, ValuesTheRendererOrPhysicsDivideByAreBroughtBackInRange)
{
    struct Case
    {
        const char* text;
        Getter get;
        double expected;
    };
#define GET(expr) [](const Parsed& p) -> double { return static_cast<double>(p.expr); }
    // A fog start at or beyond the far clip moves to the default proportion: 1200 * 5120 / 6144 =
    // 1000. Rock axes are judged separately, so a period of -2 stops X while Z keeps 6. A
    // percentage of 99999999 fits an int32_t and is clamped, but 99999999999 does not fit and
    // leaves the default 100. Colour parts are clamped to 0..255, so 300 -5 16 becomes FF 00 10.
    // Reading stops at the first value that fails: in "STARTPOS 1 x 3" the 3 does not slide into
    // y.
    const Case cases[] = {
        {"FARCLIP 0", GET(settings.FarClip), 6144},
        {"FARCLIP -500", GET(settings.FarClip), 6144},
        {"FARCLIP 30", GET(settings.FarClip), 6144},
        {"FARCLIP 31", GET(settings.FarClip), 31},
        {"FARCLIP 1200 FOGSTART 1200", GET(settings.FogStart), 1000},
        {"FARCLIP 1200 FOGSTART 5000", GET(settings.FogStart), 1000},
        {"FOGSTART 9000", GET(settings.FogStart), 5120},
        {"FARCLIP 1200 FOGSTART -50", GET(settings.FogStart), -50},
        {"ROCK 5 6 0 0", GET(settings.RockX), 0},
        {"ROCK 5 6 0 0", GET(settings.RockZ), 0},
        {"ROCK 5 6 -2 3", GET(settings.RockX), 0},
        {"ROCK 5 6 -2 3", GET(settings.RockZ), 6},
        {"ROCK 5 6 0.001 3", GET(settings.RockX), 0},
        {"ROCK 0 6 0 3", GET(settings.RockZ), 6},
        {"ROCK 5", GET(settings.RockX), 0},
        {"MIRRORS 1 0.5 1 0", GET(settings.MirrorDistance), 256},
        {"MIRRORS 1 0.5 1 -8", GET(settings.MirrorDistance), 256},
        {"MIRRORS 1 7 1 100", GET(settings.MirrorMix), 1},
        {"MIRRORS 1 -3 1 100", GET(settings.MirrorMix), 0},
        {"MIRRORS 2 0.5", GET(settings.MirrorType), 2},
        {"MIRRORS 2 0.5", GET(settings.MirrorDistance), 256},
        {"WORLDRGBPER -50", GET(settings.WorldRgbPer), 0},
        {"MODELRGBPER 99999999", GET(settings.ModelRgbPer), LEVEL_MAX_RGB_PERCENT},
        {"INSTANCERGBPER 99999999999", GET(settings.InstanceRgbPer), 100},
        {"FOGCOLOR 300 -5 16", GET(settings.FogColour), 0xFF0010},
        {"FOGCOLOR 1 2", GET(settings.FogColour), 0x010200},
        {"SHADOWBOX -100000", GET(shadowBox), -255},
        {"SHADOWBOX 9999", GET(shadowBox), 255},
        {"STARTPOS 1 2", GET(settings.StartPos.y), 2},
        {"STARTPOS 1 2", GET(settings.StartPos.z), 0},
        {"STARTPOS 1 x 3", GET(settings.StartPos.x), 1},
        {"STARTPOS 1 x 3", GET(settings.StartPos.y), 0},
        {"STARTPOS 1 x 3", GET(settings.StartPos.z), 0},
    };
#undef GET
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Parsed p = Parse(c.text);
        EXPECT_FLOAT_EQ(static_cast<float>(c.get(p)), static_cast<float>(c.expected));
        ExpectUsable(p.settings);
    }
}

TEST(LevelInfoBroken, ArbitraryBytesLeaveUsableSettings)
{
    std::string everyByte;
    // The counter is an int because a char-sized one could not reach 256 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i)
    {
        everyByte += static_cast<char>(i);
    }
    // The rows aim at extremes: a lone keyword, an open quote, a comment of 5000 characters,
    // negative zeros and floats near the ends of their range. Rock periods of 1e-40 are above zero
    // yet far below the minimum, so a test against zero alone would let them through.
    const std::string cases[] = {
        everyByte,
        "FARCLIP",
        "NAME '",
        "'''''''",
        "MIRRORS ROCK FOGCOLOR FARCLIP FOGSTART",
        std::string(5000, ';'),
        "FARCLIP -0 FOGSTART -0 MIRRORS 0 -0 -0 -0 ROCK -0 -0 -0 -0",
        "FARCLIP 1e-45 FOGSTART -1e38 ROCK 1e38 1e38 1e-40 1e-40",
    };
    for (const std::string& text : cases)
    {
        // The temporary returned by Parse lives until the end of this statement, so the reference
        // into it stays valid during the checks.
        ExpectUsable(Parse(text).settings);
    }
}

TEST_F(LevelInfoFile, LoadingAnotherLevelStartsFromTheDefaults)
{
    // With false the data folder starts without the builder's levels, so it holds just what the
    // test adds.
    LevelDataFolder data(false);
    data.AddLevel("Rocky", "ROCK 2 3 4 5\nSHADOWBOX -10\nMP3 'rock.mp3'\nNAME 'Rocky Road'\n");
    data.AddLevel("Calm", "FARCLIP 8000\n");

    LoadLevelInfo("Rocky");
    EXPECT_FLOAT_EQ(LevelSettings.RockX, 2);
    EXPECT_EQ(ShadowBoxLevel, -10);
    EXPECT_STREQ(LevelSettings.Directory, "Rocky");

    // The folder was added as "Calm": the lookup ignores case, while Directory keeps the spelling
    // that was passed in.
    LoadLevelInfo("calm");
    EXPECT_STREQ(LevelSettings.Directory, "calm");
    EXPECT_FLOAT_EQ(LevelSettings.FarClip, 8000);
    EXPECT_EQ(LevelSettings.RockX, 0);
    EXPECT_EQ(LevelSettings.RockZ, 0);
    EXPECT_EQ(LevelSettings.RockPeriodX, 0);
    EXPECT_EQ(LevelSettings.RockPeriodZ, 0);
    EXPECT_EQ(ShadowBoxLevel, -96);
    EXPECT_STREQ(LevelSettings.Mp3, "");
    // Only NAME writes the title.
    EXPECT_STREQ(LevelSettings.Title, "Rocky Road");
}

TEST_F(LevelInfoFile, AFileThatCannotBeReadKeepsTheDefaultsAndSaysSo)
{
    LevelDataFolder data(false);
    // The 13 characters before the padding put the file past the size limit. FARCLIP stands at the
    // start so that reading just the first part would show up as 9000.
    data.AddLevel("Huge", "FARCLIP 9000\n" + std::string(LEVEL_INFO_MAX_FILE_SIZE, ' '));
    data.MakeFolder("levels/Folder/Folder.inf");
    data.AddLevel("Good", "FARCLIP 9000 SHADOWBOX -5\n");

    struct Case
    {
        const char* directory;
        const char* message;
    };
    const Case cases[] = {
        {"Missing", "Could not find level information file"},
        {"Folder", "Could not find level information file"},
        {"Huge", "Could not read level information file"},
        {"", "Could not find level information file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.directory);
        // A successful load before each row gives both globals values other than the defaults.
        // Defaults seen afterwards must then come from the failed load and not from an earlier
        // row.
        LoadLevelInfo("Good");
        ASSERT_FLOAT_EQ(LevelSettings.FarClip, 9000);
        // Counted after the good load, so the difference of one belongs to the failing call alone.
        int boxes = PlatformMessageBoxCount();
        LoadLevelInfo(c.directory);
        EXPECT_EQ(PlatformMessageBoxCount(), boxes + 1);
        EXPECT_STREQ(PlatformLastMessageBoxText(), c.message);
        EXPECT_FLOAT_EQ(LevelSettings.FarClip, 6144);
        EXPECT_EQ(ShadowBoxLevel, -96);
    }
}

TEST_F(LevelInfoFile, ALongDirectoryIsCutToTheField)
{
    LevelDataFolder data(false);
    // No such level is added. The name is stored, cut to leave room for the terminator, even
    // though the file is not found.
    const std::string longName(80, 'd');
    LoadLevelInfo(longName.c_str());
    EXPECT_EQ(strlen(LevelSettings.Directory), static_cast<size_t>(LEVEL_NAME_LENGTH - 1));
}

TEST_F(LevelInfoFile, EveryBuiltInLevelReadsItsOwnValuesFromBuilderOutput)
{
    // The test reads what the data builder produced, and without that output none of the checks
    // below would mean anything.
    ASSERT_FALSE(BuilderDataRoot().empty());
    // Both have to be registered before the next lines change them, since the fixture keeps just
    // the settings and the shadow box level.
    saved.Keep(LogFileName);
    saved.KeepDataRoot();
    LogFileName = nullptr;
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    // Not cleared first, so its Title must not be read: the defaults do not set that field.
    LevelSettingsRecord defaults;
    SetDefaultLevelSettings(&defaults);

    std::set<float> farClips;
    std::set<uint32_t> fogColours;
    std::set<int32_t> shadowBoxes;
    int boxes = PlatformMessageBoxCount();
    // Taken by reference because the index is worked out below from the element's address within
    // the table; a copy would give a meaningless index.
    for (const LevelInfo& info : LevelInfoTable)
    {
        SCOPED_TRACE(info.Directory);
        LoadLevelInfo(info.Directory);
        const LevelSettingsRecord& s = LevelSettings;
        EXPECT_STREQ(s.Title, info.Title);
        ExpectUsable(s);
        // Every keyword was read: nothing is left at its default.
        const float read[] = {s.FarClip,   s.FogStart,        s.VertFogStart,   s.VertFogEnd,
                              s.MirrorMix, s.MirrorIntensity, s.MirrorDistance, s.RockPeriodX,
                              s.RockPeriodZ};
        const float byDefault[] = {
            defaults.FarClip,        defaults.FogStart,    defaults.VertFogStart,
            defaults.VertFogEnd,     defaults.MirrorMix,   defaults.MirrorIntensity,
            defaults.MirrorDistance, defaults.RockPeriodX, defaults.RockPeriodZ};
        // Only a ship's deck rocks.
        const int index = static_cast<int>(&info - LevelInfoTable);
        if (GetLevelDesign(index)->theme == THEME_LINER)
        {
            EXPECT_NE(s.RockX, 0.0f);
            EXPECT_NE(s.RockZ, 0.0f);
        }
        else
        {
            EXPECT_EQ(s.RockX, 0.0f);
            EXPECT_EQ(s.RockZ, 0.0f);
        }
        // The start of each direction is the one the level's geometry puts on its road.
        LevelGeometry geometry;
        ASSERT_EQ(
            BuildLevelGeometry(GetLevelDesign(static_cast<int>(&info - LevelInfoTable)), &geometry),
            1);
        // Zero is the normal direction and one the reversed, matching the argument of
        // GetLevelStart.
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            LevelStart start = GetLevelStart(geometry, reversed);
            const Vector& pos = reversed ? s.StartPosRev : s.StartPos;
            // The settings have been through decimal text while the geometry is freshly computed,
            // hence a tolerance instead of equality.
            EXPECT_NEAR(pos.x, start.position.x, 0.001f);
            EXPECT_NEAR(pos.y, start.position.y, 0.001f);
            EXPECT_NEAR(pos.z, start.position.z, 0.001f);
            EXPECT_NEAR(reversed ? s.StartRotRev : s.StartRot, start.rotation, 1e-6f);
        }
        for (size_t i = 0; i < sizeof(read) / sizeof(read[0]); ++i)
        {
            EXPECT_NE(read[i], byDefault[i]) << "float field " << i;
        }
        EXPECT_NE(s.StartGrid, defaults.StartGrid);
        EXPECT_NE(s.StartGridRev, defaults.StartGridRev);
        EXPECT_NE(s.FogColour, defaults.FogColour);
        EXPECT_NE(s.WorldRgbPer, defaults.WorldRgbPer);
        EXPECT_NE(s.ModelRgbPer, defaults.ModelRgbPer);
        EXPECT_NE(s.InstanceRgbPer, defaults.InstanceRgbPer);
        // Mirrors are added over dark floors only; over a bright one they would blow out.
        const LevelTheme& theme = GetLevelTheme(GetLevelDesign(index)->theme);
        // The material is found in two steps: the theme names the page for shiny surfaces, and the
        // page number selects the material. The mirror type has to equal the darkness result
        // itself, not merely be nonzero.
        EXPECT_EQ(s.MirrorType,
                  LevelMaterialIsDark(theme.pageMaterial[theme.kindPage[SURFACE_KIND_SHINY]]));
        EXPECT_NE(s.RedbookFirst, defaults.RedbookFirst);
        EXPECT_NE(s.RedbookLast, defaults.RedbookLast);
        EXPECT_NE(ShadowBoxLevel, SHADOW_BOX_LEVEL_DEFAULT);
        EXPECT_STREQ(s.EnvStill, "gfx\\envstill.bmp");
        EXPECT_STREQ(s.EnvRoll, "gfx\\envroll.bmp");
        EXPECT_STREQ(s.Mp3, BUILT_MUSIC_FILE);
        // The haze is the theme's; the far clip is the place's, within what the theme allows.
        EXPECT_EQ(s.FogColour, theme.fogColour);
        farClips.insert(s.FarClip);
        fogColours.insert(s.FogColour);
        shadowBoxes.insert(ShadowBoxLevel);
    }
    EXPECT_EQ(PlatformMessageBoxCount(), boxes);
    // With a single far clip per theme there could be at most THEME_COUNT different values, so
    // exceeding that number proves that places within a theme differ.
    EXPECT_GT(farClips.size(), static_cast<size_t>(THEME_COUNT));
    // Each level's fog equals its theme's, so reaching THEME_COUNT distinct colours means that the
    // themes are all used and no two share a colour.
    EXPECT_EQ(fogColours.size(), static_cast<size_t>(THEME_COUNT));
    // As many distinct values as levels means that no two built-in levels share a shadow box
    // level.
    EXPECT_EQ(shadowBoxes.size(), static_cast<size_t>(BUILTIN_LEVEL_COUNT));
}
