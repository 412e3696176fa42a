#include "shell/log.h"

#include "platform/files.h"

#include <cstring>
#include <mutex>
#include <strings.h>

const char* LogFileName = "zorvic.log";
char CurrentFileName[FILE_NAME_LENGTH];

namespace
{
std::mutex CurrentFileNameMutex;
} // namespace

void SetCurrentFileName(const char* path)
{
    std::lock_guard<std::mutex> lock(CurrentFileNameMutex);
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
    FILE* file = PlatformOpenFile(path, mode);
    if (!LogFileName || strcasecmp(path, LogFileName) != 0)
    {
        char line[FILE_NAME_LENGTH];
        snprintf(line, sizeof(line), "Loading: %s: %s\n", path, file ? "Found" : "Not Found");
        AppendToLog(line);
    }
    SetCurrentFileName(path);
    return file;
}

void AppendToLog(const char* text)
{
    if (!LogFileName)
    {
        return;
    }
    FILE* log = OpenFileLogged(LogFileName, "a");
    if (log)
    {
        fprintf(log, "%s", text);
        fclose(log);
    }
}

void StartLog()
{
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
