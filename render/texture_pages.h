// Texture pages.
#pragma once

#include <cstddef>

constexpr int TEXTURE_PAGE_COUNT = 327;

// Where the second image stored inside a bitmap file starts (a whole BMP file of its own).
constexpr size_t TEXTURE_EMBEDDED_OFFSET = 196664;

int AllocTexturePages(int count);
void FreeAllTextures();
void FreeTexturePages();
