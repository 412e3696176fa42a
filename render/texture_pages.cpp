#include "render/texture_pages.h"

// Not yet built.
int AllocTexturePages(int)
{
    return 1;
}

void FreeAllTextures() {}

void FreeTexturePages() {}

DrawTexture GetTexturePageTexture(int)
{
    return 0;
}

void ReloadLostTexturePages() {}
