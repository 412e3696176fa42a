// The start countdown's models.
#pragma once

// Sets QuitRequested when a model cannot be loaded.
void LoadCountdownModels();
void FreeCountdownModels();

// The countdown over the main view.
void DrawCountdown();
