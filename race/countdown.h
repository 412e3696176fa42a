// The start countdown's models.
#pragma once

// Sets QuitRequested when a model cannot be loaded.
void LoadCountdownModels();
void FreeCountdownModels();
