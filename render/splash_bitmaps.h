// Full-screen splash pictures of the intro and outro slides: a BMP file kept in memory and
// stretched over the whole back buffer.
#pragma once

struct SplashBitmap;

// Loads the file into *handle and returns it; none (and *handle none) when it cannot be read.
SplashBitmap* LoadSplashBitmap(const char* fileName, SplashBitmap** handle);
void FreeSplashBitmap(SplashBitmap* bitmap);
// Draws the picture stretched over the whole display as a plain copy; non-zero only when it
// could not be drawn.
int BlitSplashBitmap(SplashBitmap* bitmap);

// The attract demo's banner and the logo over it.
void DrawDemoBanner(int blinkOn);
void DrawLogo();
