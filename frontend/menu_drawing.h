// Drawing of the menus: the box and its rows, the title, the value columns, the 8x12 menu text,
// the framed box and the bars. Positions are 640x480 units unless said otherwise.
#pragma once
#include <cstdint>

struct MenuState;
struct MenuPage;
struct MenuItem;

// Label colours of a row (0xRRGGBB).
constexpr uint32_t MENU_LABEL_COLOUR = 0xFFFFFF;
constexpr uint32_t MENU_LABEL_CURSOR_COLOUR = 0xFF7722;
constexpr uint32_t MENU_LABEL_DISABLED_COLOUR = 0x444444;
constexpr uint32_t MENU_LABEL_DISABLED_CURSOR_COLOUR = 0x803010;
constexpr uint32_t MENU_VALUE_DISABLED_COLOUR = 0x444444;

// The box, every row's label, then every row's value.
void DrawMenuItems(MenuState* state);
void DrawMenuBox(MenuState* state);
void DrawMenuItemLabel(MenuState* state, MenuPage* page, MenuItem* item, int row);
void DrawMenuTitle(MenuState* state);
// The front end's title logo fades in while the main page is current and out otherwise.
extern float TitleLogoFade;
// The main page, once built, names itself here.
extern MenuPage* MainMenuPage;
void UpdateTitleLogoFade(MenuState* state);

// Where a row's value column starts.
float MenuValueColumnX(const MenuState* state);
float MenuRowY(const MenuState* state, int row);

// Value renderers of the item records.
void DrawOnOffValue(MenuState* state, MenuPage* page, MenuItem* item, int row);
void DrawNumberValue(MenuState* state, MenuPage* page, MenuItem* item, int row);
void DrawNumberValueUnsigned(MenuState* state, MenuPage* page, MenuItem* item, int row);

// Text in 8x12 cells; colour 0xRRGGBB.
void DrawMenuText(float x, float y, uint32_t colour, const char* text);
// A framed box from the border pieces of the sprite page; position and size in pixels (callers
// scale their 640x480 layout), style 0 to 2. Variant 0 fills it with translucent dark grey,
// variant 1 with the sprite page's fill cell, and -1 leaves it unfilled.
void DrawFramedBox(float x, float y, float width, float height, int style, int variant);
// A title icon cell, in pixels: added from level page 6, darkened through page 5's mask.
void DrawMenuIcon(float x, float y, float width, float height, int style, int cell);
// The slanted strip between the icon frame and the title frame, in pixels.
void DrawTitleDecoration(float x, float y, float width, int style);
// A bar from red toward green, as long as the percentage of length.
void DrawPercentageBar(float percent, float x, float y, float length, float height);
// A wedge 50 units long filled to (value - minimum) / maximum.
void DrawSliderBar(float x, float y, int32_t value, int32_t minimum, int32_t maximum, int enabled);
