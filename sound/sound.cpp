#include "sound/sound.h"

// Not yet built.
void InitSound(int)
{
}

void ShutdownSound()
{
}

void PauseSound()
{
}

void ResumeSound()
{
}
