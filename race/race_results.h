// The end-of-race display: the finishing place that zooms onto the top of the screen and the
// table of finishers that slides down. Parts of the in-race display's update.
#pragma once

struct Player;

// The results box, drawn with the display's first boxes.
void AddResultsBox(const Player* local);
// The big finishing place; closes the inset windows once the local player has finished.
void UpdateFinishingPlace(const Player* local);
// The finishers in order of time; sets the displayed position to the local player's row.
void UpdateResultsTable(const Player* local);
