#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace
{
std::mutex PathMutex;
std::string DataRoot = ".";
std::unordered_map<std::string, std::string> PathCache;

bool IsDirectoryPath(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Also true for a link whose target is missing.
bool LinkOrFileExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Finds the entry of dir whose name equals name ignoring case; the first by name wins.
bool FindCaseInsensitive(const std::string& dir, const std::string& name, std::string* found)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
    {
        return false;
    }
    bool any = false;
    while (struct dirent* e = readdir(d))
    {
        if (strcasecmp(e->d_name, name.c_str()) == 0 && (!any || *found > e->d_name))
        {
            *found = e->d_name;
            any = true;
        }
    }
    closedir(d);
    return any;
}

// Splits a game path into components, resolving "." and "..". Fails on a path that leaves the root.
bool SplitGamePath(const char* path, std::vector<std::string>* parts)
{
    if (!path || !*path || path[0] == '/' || path[0] == '\\')
    {
        return false;
    }
    std::string current;
    auto flush = [&]() -> bool
    {
        if (current.empty() || current == ".")
        {
        }
        else if (current == "..")
        {
            if (parts->empty())
            {
                return false;
            }
            parts->pop_back();
        }
        else
        {
            parts->push_back(current);
        }
        current.clear();
        return true;
    };
    for (const char* p = path; *p; ++p)
    {
        if (*p == '\\' || *p == '/')
        {
            if (!flush())
            {
                return false;
            }
        }
        else
        {
            current += *p;
        }
    }
    return flush() && !parts->empty();
}
std::string ParentFolder(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The names mkstemp makes from "name.XXXXXX".
bool IsTemporaryOf(const char* entry, const std::string& base)
{
    size_t length = strlen(entry);
    if (length != base.size() + 7 || strncmp(entry, base.c_str(), base.size()) != 0 ||
        entry[base.size()] != '.')
    {
        return false;
    }
    for (size_t i = base.size() + 1; i < length; ++i)
    {
        if (!isalnum(static_cast<unsigned char>(entry[i])))
        {
            return false;
        }
    }
    return true;
}

// Temporaries of the same file that a killed or crashed writer left behind. One being written
// right now is locked by its writer and is left alone.
void RemoveStaleTemporaries(const std::string& folder, const std::string& realPath)
{
    std::string base = realPath.substr(realPath.rfind('/') == std::string::npos
                                           ? 0
                                           : realPath.rfind('/') + 1);
    DIR* d = opendir(folder.c_str());
    if (!d)
    {
        return;
    }
    std::vector<std::string> stale;
    while (struct dirent* e = readdir(d))
    {
        if (IsTemporaryOf(e->d_name, base))
        {
            stale.push_back(folder + "/" + e->d_name);
        }
    }
    closedir(d);
    for (const std::string& path : stale)
    {
        // A FIFO of that name would hold a plain open until someone writes to it.
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            continue;
        }
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            unlink(path.c_str());
        }
        close(fd);
    }
}
// open(2) flags for an fopen mode; -1 for a mode fopen would refuse.
int OpenFlagsOfMode(const char* mode)
{
    if (!mode)
    {
        return -1;
    }
    bool update = strchr(mode, '+') != nullptr;
    int flags;
    switch (mode[0])
    {
    case 'r':
        flags = update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        return -1;
    }
    if (strchr(mode, 'x') && mode[0] == 'w')
    {
        flags |= O_EXCL;
    }
    return flags;
}

const char* KindOfNonRegular(mode_t mode)
{
    if (S_ISFIFO(mode))
    {
        return "a FIFO, not a regular file";
    }
    if (S_ISDIR(mode))
    {
        return "a folder, not a regular file";
    }
    if (S_ISSOCK(mode))
    {
        return "a socket, not a regular file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode))
    {
        return "a device, not a regular file";
    }
    return "not a regular file";
}

// The file's own mode bits, so "w" opens make files as fopen would (rw for all, less umask).
constexpr mode_t NEW_FILE_MODE = 0666;
// A link inside the data (a user level's folder, say) may point anywhere: the real path of the
// deepest part that exists must still lie below the real data root.
bool StaysInsideRoot(const std::string& resolved, size_t partCount)
{
    char rootReal[PATH_MAX];
    if (!realpath(DataRoot.c_str(), rootReal))
    {
        return false;
    }
    std::string existing = resolved;
    for (size_t left = partCount; left > 0 && !LinkOrFileExists(existing); --left)
    {
        existing = ParentFolder(existing);
    }
    char real[PATH_MAX];
    if (!realpath(existing.c_str(), real))
    {
        // A link to nowhere is refused as well: its target could appear outside later.
        return false;
    }
    size_t rootLength = strlen(rootReal);
    if (strcmp(rootReal, "/") == 0)
    {
        return true;
    }
    return strncmp(real, rootReal, rootLength) == 0 &&
           (real[rootLength] == 0 || real[rootLength] == '/');
}
} // namespace

void PlatformSetDataRoot(const char* root)
{
    std::lock_guard<std::mutex> lock(PathMutex);
    DataRoot = (root && *root) ? root : ".";
    while (DataRoot.size() > 1 && DataRoot.back() == '/')
    {
        DataRoot.pop_back();
    }
    PathCache.clear();
}

const char* PlatformGetDataRoot()
{
    return DataRoot.c_str();
}

std::string PlatformDataRootFullPath()
{
    char real[PATH_MAX];
    return realpath(DataRoot.c_str(), real) ? std::string(real) : DataRoot;
}

void PlatformClearPathCache()
{
    std::lock_guard<std::mutex> lock(PathMutex);
    PathCache.clear();
}

int ResolveDataPath(const char* path, char* out, size_t outSize)
{
    std::vector<std::string> parts;
    if (!out || outSize == 0 || !SplitGamePath(path, &parts))
    {
        return 0;
    }
    std::string key;
    for (const std::string& part : parts)
    {
        key += '/';
        for (char c : part)
        {
            key += static_cast<char>(tolower(static_cast<unsigned char>(c)));
        }
    }

    std::lock_guard<std::mutex> lock(PathMutex);
    std::string resolved;
    auto cached = PathCache.find(key);
    if (cached != PathCache.end())
    {
        resolved = cached->second;
    }
    else
    {
        resolved = DataRoot;
        bool allFound = true;
        for (const std::string& part : parts)
        {
            std::string candidate = resolved + "/" + part;
            std::string match;
            if (allFound && !Exists(candidate) && FindCaseInsensitive(resolved, part, &match))
            {
                candidate = resolved + "/" + match;
            }
            allFound = allFound && Exists(candidate);
            resolved = candidate;
        }
        if (!StaysInsideRoot(resolved, parts.size()))
        {
            return 0;
        }
        if (DataRoot == "." && resolved.rfind("./", 0) == 0)
        {
            resolved.erase(0, 2);
        }
        // Only paths that exist are cached, so a file created later is still found.
        if (allFound)
        {
            PathCache[key] = resolved;
        }
    }
    if (resolved.size() + 1 > outSize)
    {
        return 0;
    }
    memcpy(out, resolved.c_str(), resolved.size() + 1);
    return 1;
}

FILE* PlatformOpenFile(const char* path, const char* mode, const char** refusal)
{
    if (refusal)
    {
        *refusal = nullptr;
    }
    char real[4096];
    if (!ResolveDataPath(path, real, sizeof(real)))
    {
        // Only a path that names something is refused; a bad or empty one is just missing.
        std::vector<std::string> parts;
        if (refusal && SplitGamePath(path, &parts))
        {
            *refusal = "outside the data folder, or a link to nowhere";
        }
        errno = ENOENT;
        return nullptr;
    }
    return PlatformOpenRealFile(real, mode, refusal);
}

FILE* PlatformOpenRealFile(const char* realPath, const char* mode, const char** refusal)
{
    if (refusal)
    {
        *refusal = nullptr;
    }
    int flags = OpenFlagsOfMode(mode);
    if (!realPath || !*realPath || flags < 0)
    {
        errno = EINVAL;
        return nullptr;
    }
    // What is there but not a regular file reads as missing, with why.
    auto refuse = [refusal](const char* why) -> FILE*
    {
        if (refusal)
        {
            *refusal = why;
        }
        errno = ENOENT;
        return nullptr;
    };
    // A device is not even opened: an open alone can rewind a tape or take a line.
    struct stat st;
    if (stat(realPath, &st) == 0 && !S_ISREG(st.st_mode))
    {
        return refuse(KindOfNonRegular(st.st_mode));
    }
    // What stands there may change after the look: without O_NONBLOCK a FIFO put in the file's
    // place would hold the open until someone opens its other end, so the open file is checked
    // again.
    int fd = open(realPath, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, NEW_FILE_MODE);
    if (fd < 0)
    {
        int saved = errno;
        if (saved != ENOENT && stat(realPath, &st) == 0 && !S_ISREG(st.st_mode))
        {
            return refuse(KindOfNonRegular(st.st_mode));
        }
        if (saved == ENOENT && lstat(realPath, &st) == 0 && S_ISLNK(st.st_mode))
        {
            return refuse("a link to nowhere");
        }
        errno = saved;
        return nullptr;
    }
    bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode))
    {
        close(fd);
        return refuse(known ? KindOfNonRegular(st.st_mode) : "not a regular file");
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, mode);
    if (!file)
    {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return file;
}

int PlatformFileExists(const char* path)
{
    char real[4096];
    return ResolveDataPath(path, real, sizeof(real)) && Exists(real);
}

int PlatformIsDirectory(const char* path)
{
    char real[4096];
    return ResolveDataPath(path, real, sizeof(real)) && IsDirectoryPath(real);
}

int PlatformMakeDirectory(const char* path)
{
    char real[4096];
    if (!ResolveDataPath(path, real, sizeof(real)))
    {
        return 0;
    }
    if (IsDirectoryPath(real))
    {
        return 1;
    }
    return mkdir(real, 0755) == 0;
}

int PlatformListDirectory(const char* path, std::vector<PlatformDirEntry>* entries)
{
    entries->clear();
    char real[4096];
    std::string dir;
    if (!path || !*path || strcmp(path, ".") == 0)
    {
        dir = DataRoot;
    }
    else if (ResolveDataPath(path, real, sizeof(real)))
    {
        dir = real;
    }
    else
    {
        return 0;
    }
    DIR* d = opendir(dir.c_str());
    if (!d)
    {
        return 0;
    }
    while (struct dirent* e = readdir(d))
    {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
        {
            continue;
        }
        entries->push_back({e->d_name, IsDirectoryPath(dir + "/" + e->d_name) ? 1 : 0});
    }
    closedir(d);
    std::sort(entries->begin(), entries->end(),
              [](const PlatformDirEntry& a, const PlatformDirEntry& b) { return a.name < b.name; });
    return 1;
}

int PlatformWriteFileAtomic(const char* path, const void* data, size_t size)
{
    char real[4096];
    if (!ResolveDataPath(path, real, sizeof(real)))
    {
        return 0;
    }
    return PlatformWriteRealFileAtomic(real, data, size);
}

int PlatformWriteRealFileAtomic(const char* realPath, const void* data, size_t size)
{
    if (!realPath || !*realPath)
    {
        return 0;
    }
    // A temporary name of its own, so two running copies never write into the same file. It is
    // locked while it is written, which tells a live temporary from one a killed copy left.
    std::string temp = std::string(realPath) + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
    {
        return 0;
    }
    flock(fd, LOCK_EX);
    FILE* f = fdopen(fd, "wb");
    if (!f)
    {
        unlink(temp.c_str());
        close(fd);
        return 0;
    }
    bool ok = fchmod(fd, 0644) == 0;
    ok = (size == 0 || fwrite(data, 1, size, f) == size) && ok;
    ok = fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    if (!ok || rename(temp.c_str(), realPath) != 0)
    {
        unlink(temp.c_str());
        fclose(f);
        return 0;
    }
    fclose(f);
    std::string folder = ParentFolder(realPath);
    // The rename itself must reach the disk, or a crash can bring back the old file.
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        fsync(dirFd);
        close(dirFd);
    }
    RemoveStaleTemporaries(folder, realPath);
    return 1;
}
