// The log file and the logged file open every loader goes through.
#pragma once
#include <cstdio>

constexpr int FILE_NAME_LENGTH = 260;

extern const char* LogFileName;
// The last path given to OpenFileLogged; the loading screen prints it.
extern char CurrentFileName[FILE_NAME_LENGTH];

// Opens a data file through the path resolver and logs "Loading: <path>: Found|Not Found".
FILE* OpenFileLogged(const char* path, const char* mode);
void AppendToLog(const char* text);
// Recreates the log with its header.
void StartLog();
// Sets CurrentFileName under its lock (none empties it).
void SetCurrentFileName(const char* path);
// A copy of CurrentFileName taken under its lock, for the loading thread.
void CopyCurrentFileName(char* out, int outSize);
