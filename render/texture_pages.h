// Texture pages.
#pragma once
#include "platform/draw_device.h"

#include <cstddef>

constexpr int TEXTURE_PAGE_COUNT = 327;

// Where the second image stored inside a bitmap file starts (a whole BMP file of its own).
constexpr size_t TEXTURE_EMBEDDED_OFFSET = 196664;

int AllocTexturePages(int count);
void FreeAllTextures();
void FreeTexturePages();
// The device texture a page holds; 0 for an empty page or a number outside the table.
DrawTexture GetTexturePageTexture(int page);
// Reloads every loaded page whose texture reports a loss.
void ReloadLostTexturePages();
