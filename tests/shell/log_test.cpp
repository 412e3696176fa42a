/*
 * Runs the file-open log against a temporary folder of its own for each test. SetUp points the
 * data root at that folder before StartLog creates the log in it. The tests then open files
 * through OpenFileLogged or write through AppendToLog, and compare the text after the header with
 * the exact lines expected.
 */
#include "shell/log.h"

#include "platform/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
class Log : public ::testing::Test
{
protected:
    TempFolder root;

    void SetUp() override
    {
        PlatformSetDataRoot(root.path.c_str());
        LogFileName = "zorvic.log";
        StartLog();
    }

    void TearDown() override
    {
        // TearDown runs before the root member is destroyed, so the data root does not keep naming
        // the test's folder.
        PlatformSetDataRoot(".");
    }

    std::string LogText()
    {
        return root.Read("zorvic.log");
    }

    static std::string Header(const std::string& log)
    {
        // The first empty line ends the header, and both newlines belong to it. Without one the
        // whole text counts as header, so callers see an empty rest.
        size_t end = log.find("\n\n");
        return end == std::string::npos ? log : log.substr(0, end + 2);
    }
};
} // namespace

TEST_F(Log, StartsWithTheHeaderAndAnEmptyLine)
{
    std::regex header("Zorvic Error Log File\n"
                      "Compilation date \\d\\d:\\d\\d:\\d\\d, [A-Z][a-z]{2} [ 0-9]\\d \\d{4}\n\n");
    EXPECT_TRUE(std::regex_match(LogText(), header)) << LogText();
}

TEST_F(Log, RecordsEveryOpenWithItsResult)
{
    root.Write("Models/Car.m", "m");
    // The file was written as Models/Car.m, so the open must match other case and a backslash,
    // while the log keeps the path as passed.
    FILE* found = OpenFileLogged("models\\car.m", "rb");
    ASSERT_NE(found, nullptr);
    fclose(found);
    EXPECT_EQ(OpenFileLogged("models\\none.m", "rb"), nullptr);
    FILE* written = OpenFileLogged("times\\new.times", "wb");
    EXPECT_EQ(written, nullptr); // the folder does not exist

    std::string log = LogText();
    EXPECT_EQ(log.substr(Header(log).size()), "Loading: models\\car.m: Found\n"
                                              "Loading: models\\none.m: Not Found\n"
                                              "Loading: times\\new.times: Not Found\n");
    EXPECT_STREQ(CurrentFileName, "times\\new.times");
}

TEST_F(Log, DoesNotLogOpensOfTheLogItself)
{
    FILE* f = OpenFileLogged("ZORVIC.LOG", "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    AppendToLog("text\n");
    std::string log = LogText();
    EXPECT_EQ(log.substr(Header(log).size()), "text\n");
    EXPECT_STREQ(CurrentFileName, "zorvic.log");
}

TEST_F(Log, CutsLongPathsAt259Characters)
{
    std::string path(300, 'p');
    EXPECT_EQ(OpenFileLogged(path.c_str(), "rb"), nullptr);
    EXPECT_EQ(std::string(CurrentFileName), path.substr(0, 259));
    std::string log = LogText();
    std::string line = log.substr(Header(log).size());
    // "Loading: " takes 9 of the 259 characters, so 250 of the path remain and the result and the
    // newline are cut off.
    EXPECT_EQ(line.size(), 259u);
    EXPECT_EQ(line, ("Loading: " + path).substr(0, 259));
}

TEST_F(Log, LosesLinesQuietlyWhenTheLogCannotBeOpened)
{
    LogFileName = "missing-folder\\zorvic.log";
    AppendToLog("lost\n");
    StartLog();
    EXPECT_EQ(OpenFileLogged("nothing.txt", "rb"), nullptr);
    EXPECT_STREQ(CurrentFileName, "nothing.txt");
    LogFileName = "zorvic.log";
    EXPECT_EQ(LogText().find("lost"), std::string::npos);
}
