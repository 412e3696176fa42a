// The game's texts.
#pragma once

constexpr int TEXT_TABLE_SIZE = 490;

// The built-in texts by text id; an id with no text yet holds none.
extern const char* TextTable[TEXT_TABLE_SIZE];

// The text of an id; an empty text for an id outside the table or with no text yet.
const char* TextOrEmpty(int id);

int LoadLanguage(int language);
