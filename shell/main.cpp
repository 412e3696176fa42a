#include "shell/program_entry.h"

int main(int argc, char** argv)
{
    return WinMain(argc, argv);
}
