/*
 * Opens files for the loaders, notes each result in the log and remembers the last path for the
 * loading screen. OpenFileLogged writes its note through AppendToLog, which opens the log through
 * OpenFileLogged again; the test for the log's own name ends that circle. CurrentFileName is
 * written and copied under a mutex, as two threads use it.
 */
#include "shell/log.h"

#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <strings.h>

const char* LogFileName = "zorvic.log";
char CurrentFileName[FILE_NAME_LENGTH];

namespace
{
std::mutex CurrentFileNameMutex;
// The log cannot record its own failure: standard error says it, once for each started log.
int LogFailureReported = 0;

// Ignores case. Without this test, logging the opening of the log would call itself without end.
bool IsLogFile(const char* path)
{
    return LogFileName && strcasecmp(path, LogFileName) == 0;
}

void ReportUnwritableLog(const char* refusal)
{
    if (LogFailureReported)
    {
        return;
    }
    LogFailureReported = 1;
    // With no refusal given, the reason comes from errno, so this has to follow the failed open
    // directly.
    fprintf(stderr, "The log file %s cannot be written (%s): the game keeps no log.\n", LogFileName,
            refusal ? refusal : strerror(errno));
}
} // namespace

void SetCurrentFileName(const char* path)
{
    std::lock_guard<std::mutex> lock(CurrentFileNameMutex);
    // strncpy adds no terminator when the path fills the buffer, so the last byte is set by hand.
    strncpy(CurrentFileName, path ? path : "", FILE_NAME_LENGTH - 1);
    CurrentFileName[FILE_NAME_LENGTH - 1] = 0;
}

void CopyCurrentFileName(char* out, int outSize)
{
    if (!out || outSize <= 0)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(CurrentFileNameMutex);
    strncpy(out, CurrentFileName, static_cast<size_t>(outSize) - 1);
    out[outSize - 1] = 0;
}

FILE* OpenFileLogged(const char* path, const char* mode)
{
    if (!path)
    {
        return nullptr;
    }
    // Set when the open was turned down for a stated reason, which then gets a log line of its
    // own.
    const char* refusal = nullptr;
    FILE* file = PlatformOpenFile(path, mode, &refusal);
    if (!IsLogFile(path))
    {
        char line[FILE_NAME_LENGTH];
        snprintf(line, sizeof(line), "Loading: %s: %s\n", path, file ? "Found" : "Not Found");
        AppendToLog(line);
        if (refusal)
        {
            snprintf(line, sizeof(line), "Refused: %s: %s\n", path, refusal);
            AppendToLog(line);
        }
    }
    else if (!file && mode && mode[0] != 'r')
    {
        ReportUnwritableLog(refusal);
    }
    // Must come after the logging: each AppendToLog above opens the log and so makes the log the
    // current file name. This puts the caller's path back.
    SetCurrentFileName(path);
    return file;
}

void AppendToLog(const char* text)
{
    if (!LogFileName)
    {
        return;
    }
    // The log is opened and closed for each text, so what was written before a crash is already in
    // the file.
    FILE* log = OpenFileLogged(LogFileName, "a");
    if (log)
    {
        fprintf(log, "%s", text);
        fclose(log);
    }
}

void StartLog()
{
    LogFailureReported = 0;
    if (!LogFileName)
    {
        return;
    }
    FILE* log = OpenFileLogged(LogFileName, "w");
    if (log)
    {
        fprintf(log, "Zorvic Error Log File\n");
        fprintf(log, "Compilation date %s, %s\n\n", __TIME__, __DATE__);
        fclose(log);
    }
}
