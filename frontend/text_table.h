// The game's texts, by text id, and the language they are in.
#pragma once
#include <cstdint>

constexpr int TEXT_TABLE_SIZE = 490;
// Ids 480 to 484 name the five languages, 485 to 489 their files.
constexpr int TEXT_LANGUAGE_NAMES = 480;
constexpr int TEXT_LANGUAGE_FILES = 485;

extern const char* TextTable[TEXT_TABLE_SIZE];
// 0 English; nothing changes it.
extern int32_t CurrentLanguage;

// The text of an id; an empty text for an id outside the table.
const char* TextOrEmpty(int id);

// The built-in English table stays in force: 1 at once.
int LoadLanguage(int language);
int GetCurrentLanguage();
