// Something other than a regular file where the game reads or writes its own files: it must
// neither wait on it nor read it, and must go on as if the file were missing. Each case runs in
// a child process under a time limit, so a case that hangs fails instead of stopping the run,
// and the child's settings, log and data root never reach the other tests.
#include "platform/files.h"
#include "shell/log.h"
#include "shell/settings.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace
{
enum FileKind
{
    KIND_FIFO,
    KIND_FOLDER,
    KIND_LINK_TO_DEVICE,
    KIND_DANGLING_LINK,
    KIND_SOCKET,
};

struct KindCase
{
    const char* name;
    int kind;
    const char* logged; // what the refusal says of it
};

const KindCase Kinds[] = {
    {"FIFO", KIND_FIFO, "a FIFO"},
    {"folder", KIND_FOLDER, "a folder"},
    {"link to a device", KIND_LINK_TO_DEVICE, "a device"},
    {"dangling link", KIND_DANGLING_LINK, "a link to nowhere"},
    {"socket", KIND_SOCKET, "a socket"},
};

void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << c.name;
}

void Make(int kind, const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    switch (kind)
    {
    case KIND_FIFO:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << strerror(errno);
        break;
    case KIND_FOLDER:
        std::filesystem::create_directory(path);
        break;
    case KIND_LINK_TO_DEVICE:
        // An endless device: a reader that trusts it never finds the end.
        std::filesystem::create_symlink("/dev/zero", path);
        break;
    case KIND_DANGLING_LINK:
        std::filesystem::create_symlink(path + ".gone", path);
        break;
    case KIND_SOCKET:
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0)
            << strerror(errno);
        close(fd);
        break;
    }
    }
}

// Runs body in a child with standard error sent to errPath; the child's exit code, or -1 when
// it did not end within the limit (it is killed then).
int RunInChild(const std::function<int()>& body, const std::string& errPath)
{
    pid_t pid = fork();
    if (pid == 0)
    {
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        _exit(body());
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    {
        ++count;
    }
    return count;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A run's start in the folder: its data root, and its log begun.
void StartRunIn(const TempFolder& folder)
{
    PlatformSetDataRoot(folder.path.c_str());
    LogFileName = "zorvic.log";
    StartLog();
}

// A run's use of its settings and log, in a data folder and settings folder of its own.
int LoadAndSaveSettings(const TempFolder& folder)
{
    setenv("ZORVIC_CONFIG_DIR", (folder / "config").c_str(), 1);
    StartRunIn(folder);
    LoadSettings();
    SaveSettings();
    return 0;
}

// Opens a game path as a loader does: 0 when nothing was opened.
int OpensNothing(const TempFolder& folder, const char* path)
{
    StartRunIn(folder);
    AppendToLog("a line\n");
    return OpenFileLogged(path, "rb") ? 1 : 0;
}

class HostileFiles : public ::testing::TestWithParam<KindCase>
{
protected:
    TempFolder folder;

    std::string ErrPath()
    {
        return folder / "stderr.txt";
    }
};
} // namespace

TEST_P(HostileFiles, InPlaceOfTheSettingsFileCountAsNoFile)
{
    const KindCase& c = GetParam();
    Make(c.kind, folder / "config/settings");
    ASSERT_EQ(RunInChild([&] { return LoadAndSaveSettings(folder); }, ErrPath()), 0)
        << "the load or save did not end";
    std::string log = folder.Read("zorvic.log");
    EXPECT_EQ(Count(log, "the settings file is not read and counts as missing"), 1) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    if (c.kind == KIND_FOLDER)
    {
        // A folder cannot be replaced by a file: the run goes on without saving.
        EXPECT_NE(log.find("cannot write the settings file"), std::string::npos) << log;
        EXPECT_TRUE(std::filesystem::is_directory(folder / "config/settings"));
        return;
    }
    // The thing itself is replaced, never written through: the new file holds the run's save.
    ASSERT_TRUE(IsRegularFile(folder / "config/settings"));
    EXPECT_NE(folder.Read("config/settings").find("NCars DWORD 4 150\n"), std::string::npos);
}

TEST_P(HostileFiles, NamedLikeAStaleTemporaryAreLeftAlone)
{
    const KindCase& c = GetParam();
    folder.Write("config/settings", "[software\\Dravine\\Zorvic\\1.0]\nNLaps DWORD 4 5\n");
    Make(c.kind, folder / "config/settings.AAAAAA");
    ASSERT_EQ(RunInChild([&] { return LoadAndSaveSettings(folder); }, ErrPath()), 0)
        << "the load or save did not end";
    std::string saved = folder.Read("config/settings");
    EXPECT_NE(saved.find("NLaps DWORD 4 5\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("NCars DWORD 4 150\n"), std::string::npos) << saved;
    struct stat st;
    EXPECT_EQ(lstat((folder / "config/settings.AAAAAA").c_str(), &st), 0);
}

TEST_P(HostileFiles, InPlaceOfTheLogAreSaidOnceOnStandardError)
{
    const KindCase& c = GetParam();
    Make(c.kind, folder / "zorvic.log");
    ASSERT_EQ(RunInChild([&] { return OpensNothing(folder, "levels\\none.inf"); }, ErrPath()), 0)
        << "the log writes did not end";
    std::string said = folder.Read("stderr.txt");
    EXPECT_EQ(Count(said, "The log file zorvic.log cannot be written"), 1) << said;
    EXPECT_EQ(Count(said, "\n"), 1) << said;
}

TEST_P(HostileFiles, InPlaceOfADataFileAreLoggedAndMissing)
{
    const KindCase& c = GetParam();
    Make(c.kind, folder / "levels/TRACK/TRACK.inf");
    ASSERT_EQ(RunInChild([&] { return OpensNothing(folder, "levels\\track\\track.inf"); },
                         ErrPath()),
              0)
        << "the open did not end, or opened it";
    std::string log = folder.Read("zorvic.log");
    EXPECT_NE(log.find("Loading: levels\\track\\track.inf: Not Found\n"), std::string::npos) << log;
    // Links that lead out of the data folder are refused before their target is looked at.
    bool outside = c.kind == KIND_LINK_TO_DEVICE || c.kind == KIND_DANGLING_LINK;
    EXPECT_NE(log.find(std::string("Refused: levels\\track\\track.inf: ") +
                       (outside ? "outside the data folder" : c.logged)),
              std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HostileFiles, ::testing::ValuesIn(Kinds),
                         [](const ::testing::TestParamInfo<KindCase>& info)
                         {
                             std::string name = info.param.name;
                             for (char& ch : name)
                             {
                                 ch = isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });
