// Texture pages.
#pragma once

constexpr int TEXTURE_PAGE_COUNT = 327;

int AllocTexturePages(int count);
void FreeAllTextures();
void FreeTexturePages();
