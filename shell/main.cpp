#include "shell/program_entry.h"
#include "shell/state_dump.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // Switches of the end-to-end test, which drives this binary from outside. The developer
    // mode lets "-tunbosaicar" drive the local car round a lap.
    const char* developer = getenv("ZORVIC_DEVELOPER_MODE");
    if (developer && strcmp(developer, "1") == 0)
    {
        ConsumerMode = 0;
    }
    const char* dump = getenv("ZORVIC_STATE_DUMP");
    if (dump && *dump && !StartStateDump(dump))
    {
        fprintf(stderr, "The state dump %s cannot be written.\n", dump);
    }
    int code = WinMain(argc, argv);
    StopStateDump();
    return code;
}
