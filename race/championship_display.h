// The championship part of the end-of-race display: the standings while the points are counted,
// or the words of a failed try, sliding across the screen. Parts of the display's update.
#pragma once

struct Player;

// Horizontal offset of the championship texts; -640 while none shows.
extern float ChampionshipSlide;

// The standings and heading boxes, or the not-qualified box, with the display's first boxes.
void AddChampionshipBoxes(const Player* local);
// The standings or the failed-try words after the lap times, each with its slide.
void UpdateChampionshipDisplay(const Player* local);
void DrawChampionshipTable();
void DrawQualifyFailed();
