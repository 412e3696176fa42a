#include "platform/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

FILE* PlatformOpenFile(const char* path, const char* mode)
{
    char real[4096];
    if (!ResolveDataPath(path, real, sizeof(real)))
    {
        return nullptr;
    }
    return fopen(real, mode);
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
    // A temporary name of its own, so two running copies never write into the same file.
    std::string temp = std::string(realPath) + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
    {
        return 0;
    }
    FILE* f = fdopen(fd, "wb");
    if (!f)
    {
        close(fd);
        unlink(temp.c_str());
        return 0;
    }
    bool ok = fchmod(fd, 0644) == 0;
    ok = (size == 0 || fwrite(data, 1, size, f) == size) && ok;
    ok = fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp.c_str(), realPath) != 0)
    {
        unlink(temp.c_str());
        return 0;
    }
    return 1;
}
