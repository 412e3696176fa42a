// The game's texts.
#pragma once

int LoadLanguage(int language);
