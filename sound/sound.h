// Samples, positioned sounds and music.
#pragma once

void InitSound(int channels);
void ShutdownSound();
void PauseSound();
void ResumeSound();
