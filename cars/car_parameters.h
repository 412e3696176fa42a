// The reader of the car parameter language: tokens, numbers, lists, strings, the car block and its
// sub-blocks. It reads a text held in memory and stores each value into every car of
// CurrentCarList.
#pragma once
#include "cars/car_info.h"

#include <cstddef>
#include <cstdint>

// A text being read; reading stops at its end or at a byte 0xFF.
struct CarTextStream
{
    const char* data;
    size_t size;
    size_t at;
};

// The token buffer holds this many characters with its terminator; a longer token is an error.
constexpr int CAR_TOKEN_LENGTH = 256;
constexpr int CAR_TOKEN_TOO_LONG = -1;

// The car types every value read is stored into.
struct CarTypeList
{
    int32_t* types;
    int32_t count;
    int32_t capacity;
};
extern CarTypeList CurrentCarList;

// 1 with the next token in buffer, 0 at the end of the text, CAR_TOKEN_TOO_LONG for a token
// that does not fit (the text is then read to its end).
int ReadToken(char* buffer, CarTextStream* file);
int KeywordEquals(const char* token, const char* keyword);
// 1 when read; otherwise the target keeps its value.
int ReadInteger(int32_t* value, CarTextStream* file);
int ReadReal(float* value, CarTextStream* file);
int ReadVector(Vector* value, CarTextStream* file);
int ReadMatrix(Matrix* value, CarTextStream* file);
int ReadBoolean(int32_t* value, CarTextStream* file);
// A file name or text into buffer (CAR_TOKEN_LENGTH); 1 when read.
int ReadFileName(char* buffer, CarTextStream* file);
// The count read, -1 when invalid, 0 when its first integer could not be read.
int ReadNumberList(int32_t* values, int maximum, CarTextStream* file);

// One car block into the records of CurrentCarList: 1 on its closing brace or at the end of the
// text, 0 on a failure (its box is shown; the records keep what was read so far).
int ReadCarBlock(CarTextStream* file);
int ReadBodyBlock(CarTextStream* file);
int ReadWheelBlock(CarTextStream* file);
int ReadSpringBlock(CarTextStream* file);
int ReadAxleBlock(CarTextStream* file);
int ReadPinBlock(CarTextStream* file);
int ReadSpinnerBlock(CarTextStream* file);
int ReadAerialBlock(CarTextStream* file);
int ReadAiBlock(CarTextStream* file);

// The boxes of the reader, under "Initialisation Error" or "Unrecognised word:".
void ShowInitError(const char* text);
void ShowNumberListError(const char* partName);
void ShowUnknownWordBox(const char* word);

// 1 when a data path stays below the data root: not absolute, no drive, no "..".
int IsDataRelativePath(const char* path);
