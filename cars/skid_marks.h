// Skid marks left on the track.
#pragma once

void ResetSkidMarks();

void DrawSkidMarks();
