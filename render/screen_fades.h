// Full-screen overlays drawn over the finished picture: the fade to and from black, the blue
// flash, and the old-film veil with its scratches.
#pragma once
#include "render/render_states.h"

#include <cstdint>

enum FadeType
{
    FADE_NONE = 0,
    FADE_IN = 1,
    FADE_UP = 2,
    FADE_OUT = 3,
    FADE_DOWN = 4,
    FADE_IN_DONE = 5,
    FADE_OUT_DONE = 6,
};

struct FilmScratch
{
    float wait; // seconds before it shows; negative while shown
    float life; // seconds left to show it
    float x;    // fraction of the display width
    float drift;
    int32_t spare;
    uint32_t colour; // black with alpha 32..95
};

constexpr int FILM_SCRATCH_COUNT = 8;

// The fade state, a FadeType.
extern int32_t CurrentFadeType;
// 0 black, 1 clear; runs past both ends so each is held briefly before the state changes.
extern float FadeLevel;
extern TLColourVertex FadeQuad[4];
extern float FlashTimer;
extern float FilmFlickerLevel;
extern float FilmFlickerTimer;
extern FilmScratch FilmScratches[FILM_SCRATCH_COUNT];

// Places the quad over the whole display; called after every display-mode change.
void InitFadeQuad();
// FADE_IN starts from black and FADE_OUT from clear; any other state keeps the level.
int SetFadeType(int type);
int GetFadeType();
// Moves the fade on by the frame time; the state changes only here, never while drawing.
void UpdateFade();
// Draws the fade at its level; a fade just done still shows black in that frame.
void DrawFade();
void DrawFlash();
void DrawOldFilmEffect();
void ResetFilmScratches();
// Moves one scratch on by seconds and queues its quad while it shows.
void UpdateFilmScratch(FilmScratch* scratch, float seconds);
void DrawFilmScratches();
