/*
 * Exercises a small store of named keys and typed values, from single sets and lookups up to the
 * settings file on disk. Values are held as raw bytes with a type; FormatSettingsText turns a
 * store into text and ParseSettingsText reads it back, keeping the sound lines when others are
 * bad. The file tests reach the disk through a path worked out from environment variables, so they
 * set those, mostly by way of ConfigFolder, before they read or write.
 */
#include "platform/settings_store.h"

#include "support/config_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
// The terminating zero is not included, so a test that expects a whole string buffer has to pad
// the result itself.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Gives the four bytes of a DWORD lowest first, as the store holds them: 640 is 0x280 and becomes
// 80 02 00 00.
std::vector<uint8_t> Word(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// Compares in order, so two stores with the same values in another order count as different. The
// sizes are ASSERTs because the loops index both sides by the count of the first; such a failure
// leaves this function but not the test that called it.
void ExpectSameStore(const SettingsStore& a, const SettingsStore& b)
{
    ASSERT_EQ(a.keys.size(), b.keys.size());
    for (size_t k = 0; k < a.keys.size(); ++k)
    {
        EXPECT_EQ(a.keys[k].path, b.keys[k].path);
        ASSERT_EQ(a.keys[k].values.size(), b.keys[k].values.size()) << a.keys[k].path;
        for (size_t v = 0; v < a.keys[k].values.size(); ++v)
        {
            const SettingsValue& x = a.keys[k].values[v];
            const SettingsValue& y = b.keys[k].values[v];
            EXPECT_EQ(x.name, y.name);
            EXPECT_EQ(x.type, y.type) << x.name;
            EXPECT_EQ(x.data, y.data) << x.name;
        }
    }
}

// Builds a store from values that are hard to write as text. Several tests call it again to get
// the expected content instead of keeping a copy, so it has to give the same result on every call.
SettingsStore SampleStore()
{
    SettingsStore store;
    SettingsKey* key = CreateSettingsKey(&store, "software\\Test\\Game\\1.0");
    SetSettingsDword(key, "Zero", 0);
    SetSettingsDword(key, "MinusOne", 0xFFFFFFFF);
    SetSettingsDword(key, "Lowest", 0x80000000);
    SetSettingsDword(key, "Highest", 0x7FFFFFFF);
    // Quotes, percent signs, control bytes and a byte above 0x7F cannot all stand as they are in a
    // quoted line, so this string needs the escapes to work in both directions. The 64 is the size
    // of its buffer, not the length of the text.
    SetSettingsString(key, "Awkward", "a \"quoted\" 100% \\path\\ \t\x01\x7F\xE9 end", 64);
    SetSettingsString(key, "Empty", "", 33);
    std::vector<uint8_t> everyByte(256);
    for (int i = 0; i < 256; ++i)
    {
        // Counting down from 255 puts each byte value in once and ends with a zero, which binary
        // data must keep although a string would stop there.
        everyByte[i] = static_cast<uint8_t>(255 - i);
    }
    SetSettingsBinary(key, "EveryByte", everyByte.data(), everyByte.size());
    // The first key is complete before this one is created, so its pointer is not used after the
    // store has grown. The repeated name shows that values belong to their key: Zero is 0 there
    // and 7 here.
    SettingsKey* other = CreateSettingsKey(&store, "other key");
    SetSettingsDword(other, "Zero", 7);
    return store;
}
} // namespace

TEST(SettingsStore, FormattedTextParsesBackToTheSameStore)
{
    SettingsStore store = SampleStore();
    std::string text = FormatSettingsText(store);
    SettingsStore parsed;
    std::string error;
    ASSERT_EQ(ParseSettingsText(text.data(), text.size(), &parsed, &error), 1) << error;
    ExpectSameStore(store, parsed);
    // DWORDs are written as signed decimals, so 0xFFFFFFFF appears as -1. A string line carries
    // the size of its buffer, which is how an empty string comes back as 33 zero bytes and not as
    // none.
    EXPECT_NE(text.find("Highest DWORD 4 2147483647\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MinusOne DWORD 4 -1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Empty string 33 \"\"\n"), std::string::npos) << text;
}

TEST(SettingsStore, StringsKeepNothingAfterTheirTerminator)
{
    SettingsStore store;
    SettingsKey* key = CreateSettingsKey(&store, "k");
    char buffer[16] = "Bob";
    // Bob and its terminator fill bytes 0 to 3, so the leftover text starts just behind them at
    // byte 4. The stored value must be Bob and 13 zeros: old buffer contents would otherwise end
    // up in the settings file.
    memcpy(buffer + 4, "leftover", 8);
    ASSERT_EQ(SetSettingsString(key, "Name", buffer, sizeof(buffer)), 1);
    std::vector<uint8_t> expected = Bytes("Bob");
    expected.resize(16, 0);
    EXPECT_EQ(FindSettingsValue(key, "Name")->data, expected);
    EXPECT_EQ(FormatSettingsText(store).find("leftover"), std::string::npos);

    // Text that fills its buffer is cut so that the terminator fits.
    ASSERT_EQ(SetSettingsString(key, "Full", "0123456789", 4), 1);
    EXPECT_EQ(FindSettingsValue(key, "Full")->data, (std::vector<uint8_t>{'0', '1', '2', 0}));
}

TEST(SettingsStore, SetReplacesAValueOfTheSameNameInAnyCase)
{
    SettingsStore store;
    SettingsKey* key = CreateSettingsKey(&store, "Software\\Key");
    // Asking for a path that exists, in whatever case, returns the key already there, so callers
    // can create without looking first.
    EXPECT_EQ(CreateSettingsKey(&store, "SOFTWARE\\KEY"), key);
    SetSettingsDword(key, "EnvFlag", 1);
    // The new value takes over the entry together with its type, so a DWORD can become a string
    // and the name still occurs once.
    SetSettingsString(key, "ENVFLAG", "text", 8);
    ASSERT_EQ(key->values.size(), 1u);
    EXPECT_EQ(key->values[0].type, SETTINGS_TYPE_STRING);
    EXPECT_EQ(FindSettingsValue(key, "envflag"), &key->values[0]);
    EXPECT_EQ(FindSettingsValue(key, "Missing"), nullptr);
}

TEST(SettingsStore, RefusesNamesAndSizesOutsideItsLimits)
{
    SettingsStore store;
    EXPECT_EQ(CreateSettingsKey(&store, ""), nullptr);
    // A closing bracket in a path would end the [section] line too early when the text is read
    // back. A blank in a value name, tried below, would likewise split the name into two words.
    EXPECT_EQ(CreateSettingsKey(&store, "bad]path"), nullptr);
    SettingsKey* key = CreateSettingsKey(&store, "k");
    uint8_t big[SETTINGS_VALUE_MAX + 1] = {};
    EXPECT_EQ(SetSettingsDword(key, "", 1), 0);
    EXPECT_EQ(SetSettingsDword(key, "two words", 1), 0);
    EXPECT_EQ(SetSettingsDword(key, std::string(SETTINGS_NAME_MAX + 1, 'n').c_str(), 1), 0);
    EXPECT_EQ(SetSettingsBinary(key, "Big", big, sizeof(big)), 0);
    EXPECT_EQ(SetSettingsBinary(key, "Nothing", big, 0), 0);
    EXPECT_EQ(SetSettingsString(key, "Big", "x", SETTINGS_VALUE_MAX + 1), 0);
    // A refused set must leave nothing behind, not even an empty entry. The key itself remains,
    // and a store with a key but no values still has to format to text that parses.
    EXPECT_TRUE(key->values.empty());
    std::string text = FormatSettingsText(store);
    SettingsStore parsed;
    EXPECT_EQ(ParseSettingsText(text.data(), text.size(), &parsed, nullptr), 1);
}

TEST(SettingsStore, AcceptsTheFormsPeopleWrite)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* name;
        int type;
        std::vector<uint8_t> data;
    };
    // Type words are matched in any case, and a DWORD may be signed, unsigned or hexadecimal: -7
    // is stored as 0xFFFFFFF9. In the escaped string %25 is a percent sign and %22 a quote, which
    // makes four characters, and the size of 6 pads them with two zeros.
    const Case cases[] = {
        {"plain", "[k]\nA DWORD 4 640\n", "A", SETTINGS_TYPE_DWORD, Word(640)},
        {"CRLF line ends", "[k]\r\nA DWORD 4 5\r\n", "A", SETTINGS_TYPE_DWORD, Word(5)},
        {"comments and blank lines", "# top\n\n[k]\n  # inside\n\nA DWORD 4 5\n", "A",
         SETTINGS_TYPE_DWORD, Word(5)},
        {"blanks around the words", "  [k]  \n\tA \t dword  4   -7 \t\n", "A", SETTINGS_TYPE_DWORD,
         Word(0xFFFFFFF9)},
        {"hexadecimal word", "[k]\nA DWORD 4 0xFFFFFFFF\n", "A", SETTINGS_TYPE_DWORD,
         Word(0xFFFFFFFF)},
        {"largest unsigned word", "[k]\nA DWORD 4 4294967295\n", "A", SETTINGS_TYPE_DWORD,
         Word(0xFFFFFFFF)},
        {"lowest signed word", "[k]\nA DWORD 4 -2147483648\n", "A", SETTINGS_TYPE_DWORD,
         Word(0x80000000)},
        {"name in another case", "[k]\nenvFLAG DWORD 4 1\n", "EnvFlag", SETTINGS_TYPE_DWORD,
         Word(1)},
        {"escaped string",
         "[k]\nS STRING 6 \"a%25%22b\"\n",
         "S",
         SETTINGS_TYPE_STRING,
         {'a', '%', '"', 'b', 0, 0}},
        {"upper-case hexadecimal bytes",
         "[k]\nB Binary 3 0aFf10\n",
         "B",
         SETTINGS_TYPE_BINARY,
         {0x0A, 0xFF, 0x10}},
    };
    for (const Case& c : cases)
    {
        SettingsStore store;
        std::string error;
        ASSERT_EQ(ParseSettingsText(c.text.data(), c.text.size(), &store, &error), 1)
            << c.what << ": " << error;
        ASSERT_EQ(store.keys.size(), 1u) << c.what;
        EXPECT_EQ(store.keys[0].path, "k") << c.what;
        const SettingsValue* value = FindSettingsValue(&store.keys[0], c.name);
        ASSERT_NE(value, nullptr) << c.what;
        EXPECT_EQ(value->type, c.type) << c.what;
        EXPECT_EQ(value->data, c.data) << c.what;
    }
    // Text of no length is valid and gives a store without keys; the null error pointer shows that
    // a caller may leave the message out.
    SettingsStore empty;
    EXPECT_EQ(ParseSettingsText("", 0, &empty, nullptr), 1);
    EXPECT_TRUE(empty.keys.empty());
}

TEST(SettingsStore, ReadsEverySoundLineAndLeavesOutTheBadOnes)
{
    // Each bad line stands between two sound ones, which must both be read.
    struct Case
    {
        const char* what;
        std::string bad;
        // Sound values expected in the first key: 2 when the bad line costs itself alone, 1 when
        // it is a section line and takes B with it.
        int valuesKept;
    };
    // Several cases sit one step past a limit: 4294967296 is 2^32, and "four" needs five bytes
    // with its terminator but has a size of 4. The zero byte case passes a length of 12 because
    // the literal would otherwise end at that zero, after 11 characters. In the repeated value the
    // lower-case a is the same name as A, so its 2 must not replace the 1.
    const Case cases[] = {
        {"unknown type", "C QWORD 8 1", 2},
        {"missing value", "C DWORD 4", 2},
        {"DWORD of another size", "C DWORD 2 1", 2},
        {"DWORD too large", "C DWORD 4 4294967296", 2},
        {"DWORD too small", "C DWORD 4 -2147483649", 2},
        {"DWORD with a letter for a digit", "C DWORD 4 9O", 2},
        {"DWORD with two numbers", "C DWORD 4 1 2", 2},
        {"hexadecimal DWORD too long", "C DWORD 4 0x100000000", 2},
        {"size zero", "C binary 0 ", 2},
        {"size above the limit", "C string 257 \"x\"", 2},
        {"size not a number", "C string ten \"x\"", 2},
        {"string without quotes", "C string 8 text", 2},
        {"string without its closing quote", "C string 8 \"text", 2},
        {"text after a string", "C string 8 \"a\" b", 2},
        {"string longer than its size", "C string 4 \"four\"", 2},
        {"string with a raw control byte", "C string 8 \"a\tb\"", 2},
        {"string with a broken escape", "C string 8 \"a%4\"", 2},
        {"string with a zero byte", "C string 8 \"a%00b\"", 2},
        {"binary shorter than its size", "C binary 3 0a0b", 2},
        {"binary with a bad digit", "C binary 2 0a0g", 2},
        {"name with a bad character", "C-D DWORD 4 1", 2},
        {"name too long", std::string(64, 'n') + " DWORD 4 1", 2},
        {"value twice (the first is kept)", "a DWORD 4 2", 2},
        {"zero byte", std::string("C DWORD 4 1\0", 12), 2},
        {"value line too long", "C string 8 \"" + std::string(SETTINGS_LINE_MAX, 'x') + "\"", 2},
        // Values after a section line that cannot be read belong to no section we know.
        {"section without its bracket", "[k2", 1},
        {"empty section name", "[]", 1},
    };
    for (const Case& c : cases)
    {
        std::string text = "[k]\nA DWORD 4 1\n" + c.bad + "\nB DWORD 4 3\n";
        SettingsStore store;
        std::string error;
        EXPECT_EQ(ParseSettingsText(text.data(), text.size(), &store, &error), 0) << c.what;
        // The bad text is put in as the third line, after the section and A. Searching with rfind
        // from position 0 can match at the start alone, which makes it a test for a prefix.
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << c.what << ": " << error;
        ASSERT_FALSE(store.keys.empty()) << c.what;
        const SettingsKey& key = store.keys[0];
        EXPECT_EQ(key.values.size(), static_cast<size_t>(c.valuesKept)) << c.what;
        ASSERT_NE(FindSettingsValue(&key, "A"), nullptr) << c.what;
        EXPECT_EQ(FindSettingsValue(&key, "A")->data, Word(1)) << c.what;
        EXPECT_EQ(FindSettingsValue(&key, "C"), nullptr) << c.what;
        if (c.valuesKept == 2)
        {
            ASSERT_NE(FindSettingsValue(&key, "B"), nullptr) << c.what;
            EXPECT_EQ(FindSettingsValue(&key, "B")->data, Word(3)) << c.what;
        }
    }
}

TEST(SettingsStore, CountsTheBadLinesAndNamesTheFirst)
{
    const std::string text = "A DWORD 4 1\n[k]\nB DWORD 4 x\nC DWORD 4 2\n[k2\nD DWORD 4 3\n"
                             "[k]\nE DWORD 4 4\n";
    SettingsStore store;
    std::string error;
    EXPECT_EQ(ParseSettingsText(text.data(), text.size(), &store, &error), 0);
    EXPECT_EQ(error, "line 1: a value before the first [section] (and 3 more bad lines)");
    // A section written twice goes on where it stopped.
    ASSERT_EQ(store.keys.size(), 1u);
    ASSERT_EQ(store.keys[0].values.size(), 2u);
    EXPECT_EQ(store.keys[0].values[0].name, "C");
    EXPECT_EQ(store.keys[0].values[1].name, "E");
}

TEST(SettingsStore, HandEditedFilesReadWhole)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    // The limit on line length does not apply to comments, and the text as a whole may pass 64
    // KiB. The section written twice differs in case and must still give one key, with the value
    // after the second heading in it.
    const Case cases[] = {
        {"no newline after the last line", "[k]\nA DWORD 4 5"},
        {"a long comment line", "# " + std::string(3 * SETTINGS_LINE_MAX, '-') + "\n[k]\nA DWORD 4 5\n"},
        {"a section written twice", "[k]\n[K]\nA DWORD 4 5\n"},
        {"more than 64 KiB of comments", std::string(70000, '#') + "\n" +
                                             std::string(70000, '\n') + "[k]\nA DWORD 4 5\n"},
    };
    for (const Case& c : cases)
    {
        SettingsStore store;
        std::string error;
        ASSERT_EQ(ParseSettingsText(c.text.data(), c.text.size(), &store, &error), 1)
            << c.what << ": " << error;
        ASSERT_EQ(store.keys.size(), 1u) << c.what;
        ASSERT_NE(FindSettingsValue(&store.keys[0], "A"), nullptr) << c.what;
        EXPECT_EQ(FindSettingsValue(&store.keys[0], "A")->data, Word(5)) << c.what;
    }

}

TEST(SettingsStore, FindsItsFileFromTheEnvironment)
{
    struct Case
    {
        const char* configDir;
        const char* configHome;
        const char* home;
        const char* path;
    };
    // ZORVIC_CONFIG_DIR comes first and is used as it stands, while the other two get a zorvic
    // folder added. An empty variable counts as unset, and a relative XDG_CONFIG_HOME is passed
    // over for HOME. With none of them there is no path and the call returns 0.
    const Case cases[] = {
        {"/tmp/cfg", "/xdg", "/home/u", "/tmp/cfg/settings"},
        {nullptr, "/xdg", "/home/u", "/xdg/zorvic/settings"},
        {"", "/xdg", "/home/u", "/xdg/zorvic/settings"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/zorvic/settings"},
        {nullptr, "relative/xdg", "/home/u", "/home/u/.config/zorvic/settings"},
        {nullptr, nullptr, nullptr, nullptr},
    };
    // A null removes the variable and does not set it to an empty text, so that the cases can tell
    // the two apart.
    auto set = [](const char* name, const char* value)
    {
        if (value)
        {
            setenv(name, value, 1);
        }
        else
        {
            unsetenv(name);
        }
    };
    for (const Case& c : cases)
    {
        set("ZORVIC_CONFIG_DIR", c.configDir);
        set("XDG_CONFIG_HOME", c.configHome);
        set("HOME", c.home);
        std::string path;
        EXPECT_EQ(PlatformGetSettingsPath(&path), c.path ? 1 : 0) << (c.path ? c.path : "none");
        if (c.path)
        {
            EXPECT_EQ(path, c.path);
        }
    }
}

TEST(SettingsStore, WritesAtomicallyIntoANewFolderAndReadsBack)
{
    ConfigFolder folder;
    // Neither folder of this path exists yet, so the first read has to report a missing file and
    // the write has to create both levels.
    std::string nested = folder / "one/two";
    setenv("ZORVIC_CONFIG_DIR", nested.c_str(), 1);

    SettingsStore store;
    std::string error;
    EXPECT_EQ(PlatformReadSettingsStore(&store, &error), SETTINGS_READ_MISSING);
    EXPECT_TRUE(store.keys.empty());

    ASSERT_EQ(PlatformWriteSettingsStore(SampleStore()), 1);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(nested))
    {
        names.push_back(entry.path().filename().string());
    }
    // Finding the settings file alone in the folder shows that the write left no temporary file
    // beside it.
    EXPECT_EQ(names, std::vector<std::string>{"settings"});

    ASSERT_EQ(PlatformReadSettingsStore(&store, &error), SETTINGS_READ_OK) << error;
    ExpectSameStore(SampleStore(), store);

    // A second write replaces the file whole.
    SettingsStore small;
    SetSettingsDword(CreateSettingsKey(&small, "k"), "A", 1);
    ASSERT_EQ(PlatformWriteSettingsStore(small), 1);
    // The store still holds the sample from the read before, so it can match the small one only if
    // reading replaces the old content instead of adding to it.
    ASSERT_EQ(PlatformReadSettingsStore(&store, &error), SETTINGS_READ_OK) << error;
    ExpectSameStore(small, store);
}

TEST(SettingsStore, TellsADamagedFileFromOneThatCannotBeRead)
{
    ConfigFolder folder;
    SettingsStore store;
    std::string error;

    folder.Write("settings", "[k]\nA DWORD 4 x\nB DWORD 4 2\n");
    // Damaged still delivers what could be read: the bad A is named by file and line in the error,
    // and B is in the store.
    EXPECT_EQ(PlatformReadSettingsStore(&store, &error), SETTINGS_READ_DAMAGED);
    EXPECT_NE(error.find(folder / "settings"), std::string::npos) << error;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    ASSERT_EQ(store.keys.size(), 1u);
    EXPECT_NE(FindSettingsValue(&store.keys[0], "B"), nullptr);

    // Past its size limit a file is read up to its last whole line there, and is damaged.
    folder.Write("settings", "[k]\nA DWORD 4 1\n" + std::string(SETTINGS_FILE_MAX, '\n') +
                                 "B DWORD 4 2\n");
    // The blank lines alone use up the whole size limit, so B lies beyond it and is lost, while A
    // near the start is kept.
    EXPECT_EQ(PlatformReadSettingsStore(&store, &error), SETTINGS_READ_DAMAGED);
    EXPECT_NE(error.find("longer than"), std::string::npos) << error;
    ASSERT_EQ(store.keys.size(), 1u);
    EXPECT_NE(FindSettingsValue(&store.keys[0], "A"), nullptr);
    EXPECT_EQ(FindSettingsValue(&store.keys[0], "B"), nullptr);

    std::filesystem::remove(folder / "settings");
    // A folder now stands where the file should be. Reading reports it as missing, with an error
    // that says why, and writing fails because there is no file to replace.
    std::filesystem::create_directory(folder / "settings");
    EXPECT_EQ(PlatformReadSettingsStore(&store, &error), SETTINGS_READ_MISSING);
    EXPECT_NE(error.find("a folder"), std::string::npos) << error;
    EXPECT_EQ(PlatformWriteSettingsStore(SampleStore()), 0);

    // Without these three variables no path can be worked out, which is a failed read and not a
    // missing file.
    unsetenv("ZORVIC_CONFIG_DIR");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(PlatformReadSettingsStore(&store, &error), SETTINGS_READ_FAILED);
    EXPECT_EQ(PlatformWriteSettingsStore(SampleStore()), 0);
}

TEST(SettingsStore, KeepsAFileAsideWithItsBytesUnderANewName)
{
    ConfigFolder folder;
    const std::string damaged = "[k]\nA DWORD 4 9O\nB binary 2 00ff\n";
    folder.Write("settings", damaged);
    std::string first;
    std::string second;
    ASSERT_EQ(PlatformKeepSettingsAside(&first), 1);
    // The second call still finds the settings file, so keeping aside copies it and does not move
    // it. Both calls may fall within the same second, so the time in the name is not enough to
    // keep the two copies apart.
    ASSERT_EQ(PlatformKeepSettingsAside(&second), 1);
    EXPECT_NE(first, second);
    for (const std::string& aside : {first, second})
    {
        EXPECT_EQ(aside.rfind(folder / "settings.damaged-", 0), 0u) << aside;
        std::ifstream in(aside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged) << aside;
    }
    // Replacing the file leaves what was kept aside as it was.
    ASSERT_EQ(PlatformWriteSettingsStore(SampleStore()), 1);
    std::ifstream in(first, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
    // The file on disk holds exactly the formatted text, with nothing added by the write.
    EXPECT_EQ(folder.Read("settings"), FormatSettingsText(SampleStore()));

    // With no settings file there is nothing to copy, and the call returns 0.
    std::filesystem::remove(folder / "settings");
    EXPECT_EQ(PlatformKeepSettingsAside(&first), 0);
}

TEST(SettingsStore, KeepsOnlyTheNewestCopiesAside)
{
    ConfigFolder folder;
    folder.Write("settings", "[k]\nA DWORD 4 9O\n");
    // Copies of earlier starts, the newest last; a tenth copy of one second is newer than its
    // ninth although its name sorts before it.
    const char* const older[] = {
        "settings.damaged-20190101-000000",   "settings.damaged-20200101-120000",
        "settings.damaged-20200101-120000-9", "settings.damaged-20200101-120000-10",
        "settings.damaged-20210101-000000",   "settings.damaged-20210101-000001",
    };
    for (const char* name : older)
    {
        folder.Write(name, "old");
    }
    // Begins like a copy but has no date after the prefix, so it must be neither counted nor
    // deleted.
    folder.Write("settings.damaged-notes", "not a copy");
    std::string kept;
    // The clearing out happens inside this call. Six old copies and the new one make seven, so the
    // two oldest have to go: the one of 2019 and the first of 20200101-120000.
    ASSERT_EQ(PlatformKeepSettingsAside(&kept), 1);

    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
    {
        std::string name = entry.path().filename().string();
        if (name.rfind("settings.damaged-", 0) == 0)
        {
            copies.push_back(name);
        }
    }
    // Directory entries come in no fixed order, and the name of the new copy depends on the clock,
    // so both lists are sorted before they are compared. This plain sort puts -10 before -9, which
    // does not matter here because age was settled when the copies were removed.
    std::sort(copies.begin(), copies.end());
    // The new copy and the four newest of the old ones are kept, and what is no copy.
    static_assert(SETTINGS_DAMAGED_KEPT == 5);
    // Written out for a limit of five, which the assertion above ties to the constant: changing
    // the limit stops the build until this list is adapted.
    std::vector<std::string> expected = {std::filesystem::path(kept).filename().string(),
                "settings.damaged-20200101-120000-10", "settings.damaged-20200101-120000-9",
                "settings.damaged-20210101-000000", "settings.damaged-20210101-000001",
                "settings.damaged-notes"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(copies, expected);
}
