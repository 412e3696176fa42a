// Codes typed during a race that each play the horn and switch one hidden effect.
#pragma once
#include <cstdint>

constexpr int TYPED_CODE_LENGTH = 16;
constexpr int TYPED_CODE_ENTRY_SIZE = TYPED_CODE_LENGTH + 1;
constexpr int TYPED_CODE_COUNT = 3;

// One code's characters complemented, then zero bytes.
struct TypedCodeEntry
{
    uint8_t Bytes[TYPED_CODE_ENTRY_SIZE];
};

// The complements of the last 16 typed characters, oldest first, then a zero byte; all zero at
// start and after a match.
extern uint8_t TypedCodeBuffer[TYPED_CODE_ENTRY_SIZE];
// In order: the wheel discs, every car changed, the message drum; an empty entry ends it.
extern const TypedCodeEntry TypedCodeTable[TYPED_CODE_COUNT + 1];

// Once per race frame, after the keyboard has been read.
void CheckTypedCheatCodes();
