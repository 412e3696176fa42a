// zorvic_databuild <data folder>: builds the game's data.
#include "tools/databuild/data_builder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    for (int i = 0; i < DataBuildStepCount; ++i)
    {
        if (!DataBuildSteps[i].build(argv[1]))
        {
            fprintf(stderr, "data build failed: %s\n", DataBuildSteps[i].name);
            return 1;
        }
    }
    // Written last: a folder whose stamp is older than the builder holds another builder's data.
    static const char stamp[] = "zorvic data builder output\n";
    if (!WriteDataFile(argv[1], DATA_BUILD_STAMP, stamp, sizeof(stamp) - 1))
    {
        fprintf(stderr, "data build failed: %s\n", DATA_BUILD_STAMP);
        return 1;
    }
    return 0;
}
