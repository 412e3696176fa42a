// Data files: game paths use backslashes and any letter case; one resolver maps them to the real
// files below the data root and never lets a path leave it.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The folder game paths resolve against; "." (the working folder) by default.
void PlatformSetDataRoot(const char* root);
const char* PlatformGetDataRoot();
// The data root as a full path, for messages to the player.
std::string PlatformDataRootFullPath();

// Writes the real path of a game path into out. Returns 0 when the path is empty, absolute,
// leaves the data root or does not fit.
int ResolveDataPath(const char* path, char* out, size_t outSize);
void PlatformClearPathCache();

// fopen through the resolver; none when the path does not resolve. Only a regular file is
// opened, and never with a wait: a FIFO, folder, device or socket in its place gives none, as a
// missing file does. refusal, when given, is set to why a file that is there was not opened
// ("a FIFO, not a regular file", "outside the data folder") and to none otherwise.
FILE* PlatformOpenFile(const char* path, const char* mode, const char** refusal = nullptr);
// The same for a path of the real file system (the settings file and its copies).
FILE* PlatformOpenRealFile(const char* realPath, const char* mode, const char** refusal = nullptr);
int PlatformFileExists(const char* path);
int PlatformIsDirectory(const char* path);
int PlatformMakeDirectory(const char* path);

struct PlatformDirEntry
{
    std::string name;
    int isDirectory;
};

// Entries of a folder (no "." or ".."), sorted by name so every run sees the same order.
int PlatformListDirectory(const char* path, std::vector<PlatformDirEntry>* entries);

// Writes a whole file atomically: a temporary file beside it, then a rename over it.
int PlatformWriteFileAtomic(const char* path, const void* data, size_t size);
// The same for a path of the real file system, outside the data root (the settings file).
int PlatformWriteRealFileAtomic(const char* realPath, const void* data, size_t size);
