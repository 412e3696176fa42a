/*
 * Runs two menu pages of one item each: a message with up to two answers, and the question whether
 * to give up a try. Creating a page sets its answer to the starting value; the key function then
 * changes that global and the draw function reads it for the highlight. The message text has to be
 * set before its page is created, because the item's width is measured there. The message dialog
 * only leaves its answer behind, while the give-up page acts on it through SelectGiveUp.
 */
#include "race/championship_dialogs.h"

#include "frontend/menu_drawing.h"
#include "frontend/menus.h"
#include "frontend/text_table.h"
#include "race/championship.h"
#include "render/display_device.h"

#include <cstdio>
#include <cstring>

MessageDialogRecord MessageDialog;
int32_t MessageDialogAnswer = DIALOG_ANSWER_NONE;
int32_t GiveUpAnswer = 0;

MenuPage MessageDialogPage = {-1, -1, -1, MENU_ENTER_LEFT | MENU_LEAVE_BOTTOM | MENU_CENTRE_X |
                                              MENU_CENTRE_Y,
                              MENU_FRAME_KEEP, CreateMessageDialogPage, 100.0f, 150.0f, 0, nullptr};
MenuItem MessageDialogItem = {-1, 0.0f, nullptr, DrawMessageDialog, MessageDialogKey, 0, {}};

MenuPage GiveUpPage = {-1, -1, -1, MENU_ENTER_LEFT | MENU_LEAVE_BOTTOM | MENU_CENTRE_X | MENU_CENTRE_Y,
                       MENU_FRAME_KEEP, CreateGiveUpPage, 100.0f, 150.0f, 0, nullptr};
MenuItem GiveUpItem = {-1, 0.0f, nullptr, DrawGiveUpPage, GiveUpPageKey, 0, {}};

namespace
{
constexpr uint32_t MESSAGE_COLOUR = 0xFF7722u;
constexpr uint32_t CHOSEN_COLOUR = 0xFFFF00u;
constexpr uint32_t OTHER_COLOUR = 0x888800u;
constexpr uint32_t TRIES_COLOUR = 0xFFFFFFu;
constexpr float CHAR_WIDTH = 8.0f;

float TextWidth(const char* text)
{
    // Holds for a fixed-width font only: 12 characters measure 96 units of the 640-wide menu
    // space.
    return CHAR_WIDTH * static_cast<float>(std::strlen(text));
}

// "You have 2 Tries Left." of the give-up page.
void FormatTriesLeft(char* out, size_t size)
{
    int32_t tries = Championship.TriesLeft;
    std::snprintf(out, size, "%s %ld %s", TextOrEmpty(297), static_cast<long>(tries),
                  TextOrEmpty(tries == 1 ? 298 : 299));
}
} // namespace

void SetMessageDialogText(const char* message, const char* answer1, const char* answer2,
                          int32_t defaultAnswer)
{
    // A null text becomes an empty one, and snprintf cuts at the field's size and still ends the
    // string.
    std::snprintf(MessageDialog.Message, sizeof MessageDialog.Message, "%s",
                  message ? message : "");
    std::snprintf(MessageDialog.Answers[0], sizeof MessageDialog.Answers[0], "%s",
                  answer1 ? answer1 : "");
    std::snprintf(MessageDialog.Answers[1], sizeof MessageDialog.Answers[1], "%s",
                  answer2 ? answer2 : "");
    MessageDialog.DefaultAnswer = defaultAnswer;
}

void CreateMessageDialogPage(MenuState* state, MenuPage* page)
{
    size_t length = std::strlen(MessageDialog.Message) + std::strlen(MessageDialog.Answers[0]) +
                    std::strlen(MessageDialog.Answers[1]);
    if (MessageDialog.Answers[0][0] || MessageDialog.Answers[1][0])
    {
        // Stands for the two gaps of five characters that DrawMessageDialog leaves before the
        // answers, and counts both even when one answer is empty. A 20-character message with
        // answers of 3 and 2 gives 35 characters, so 280 units.
        length += 10;
    }
    MessageDialogItem.ValueWidth = CHAR_WIDTH * static_cast<float>(length);
    // Also wipes the answer left from the previous dialog.
    MessageDialogAnswer = MessageDialog.DefaultAnswer;
    AddMenuItem(state, page, &MessageDialogItem);
    page->Title = page->Parent ? page->Parent->Title : -1;
    page->Icon = page->Parent ? page->Parent->Icon : -1;
}

int MessageDialogKey(int key, MenuState* state, MenuPage* page, MenuItem* item)
{
    switch (key)
    {
    case MENU_KEY_LEFT:
        // Moves only from the second answer to the first, so DIALOG_ANSWER_NONE stays as it is:
        // the arrow keys choose nothing in a dialog that starts without an answer.
        MessageDialogAnswer =
            MessageDialogAnswer == DIALOG_ANSWER_SECOND ? DIALOG_ANSWER_FIRST : MessageDialogAnswer;
        break;
    case MENU_KEY_RIGHT:
        MessageDialogAnswer =
            MessageDialogAnswer == DIALOG_ANSWER_FIRST ? DIALOG_ANSWER_SECOND : MessageDialogAnswer;
        break;
    case MENU_KEY_BACK:
        MessageDialogAnswer = DIALOG_ANSWER_BACK;
        GoToParentMenu(state, page, item);
        break;
    case MENU_KEY_SELECT:
        GoToParentMenu(state, page, item);
        break;
    case MENU_KEY_UP:
        SelectPreviousMenuItem(state, page, item);
        break;
    case MENU_KEY_DOWN:
        SelectNextMenuItem(state, page, item);
        break;
    default:
        return 0;
    }
    return 1;
}

void DrawMessageDialog(MenuState* state, MenuPage*, MenuItem*, int row)
{
    float x = MenuValueColumnX(state);
    float y = MenuRowY(state, row);
    DrawMenuText(x, y, MESSAGE_COLOUR, MessageDialog.Message);
    x += TextWidth(MessageDialog.Message);
    for (int i = 0; i < 2; ++i)
    {
        x += 5 * CHAR_WIDTH;
        // Answers count from 1 but the array from 0. With DIALOG_ANSWER_NONE neither is
        // highlighted.
        uint32_t colour = MessageDialogAnswer == i + 1 ? CHOSEN_COLOUR : OTHER_COLOUR;
        DrawMenuText(x, y, colour, MessageDialog.Answers[i]);
        x += TextWidth(MessageDialog.Answers[i]);
    }
}

void CreateGiveUpPage(MenuState* state, MenuPage* page)
{
    // DrawGiveUpPage draws a frame of its own, sized to its texts.
    MenuBoxVisible = 0;
    // Starts on No, so pressing select at once gives nothing up.
    GiveUpAnswer = 0;
    AddMenuItem(state, page, &GiveUpItem);
}

void DrawGiveUpPage(MenuState* state, MenuPage*, MenuItem*, int)
{
    char tries[96];
    FormatTriesLeft(tries, sizeof tries);
    const char* sure = TextOrEmpty(196);
    // The answers' line is the wider one: the box takes it in as well as the tries.
    float answers = TextWidth(sure) + TextWidth(TextOrEmpty(78)) + TextWidth(TextOrEmpty(79)) +
                    10 * CHAR_WIDTH;
    // The 40 is a margin of 20 on each side. With a question of 14 characters and answers of 3 and
    // 2, the line is 29 characters or 232 units, the box 272 wide and x 184.
    float width = (TextWidth(tries) > answers ? TextWidth(tries) : answers) + 40.0f;
    float x = (640.0f - width) / 2.0f;
    // Centres a box 72 high on a screen of 480 units: (480 - 72) / 2.
    float y = 204.0f;
    // The page's own box, centred, slides with the menu's vertical move.
    y += state->Y - state->TargetY;
    // The box is passed in scaled screen units, the texts below in the 640-wide menu space.
    DrawFramedBox(x * ScreenScaleX, y * ScreenScaleY, width * ScreenScaleX, 72.0f * ScreenScaleY,
                  state->FrameStyle, 0);
    DrawMenuText(x + 20.0f, y + 12.0f, TRIES_COLOUR, tries);
    float ax = x + 20.0f;
    float ay = y + 40.0f;
    DrawMenuText(ax, ay, MESSAGE_COLOUR, sure);
    ax += TextWidth(sure) + 5 * CHAR_WIDTH;
    DrawMenuText(ax, ay, GiveUpAnswer ? CHOSEN_COLOUR : OTHER_COLOUR, TextOrEmpty(78));
    ax += TextWidth(TextOrEmpty(78)) + 5 * CHAR_WIDTH;
    DrawMenuText(ax, ay, GiveUpAnswer ? OTHER_COLOUR : CHOSEN_COLOUR, TextOrEmpty(79));
}

int GiveUpPageKey(int key, MenuState* state, MenuPage* page, MenuItem* item)
{
    switch (key)
    {
    case MENU_KEY_LEFT:
        GiveUpAnswer = 1;
        break;
    case MENU_KEY_RIGHT:
        GiveUpAnswer = 0;
        break;
    case MENU_KEY_BACK:
        GoToParentMenu(state, page, item);
        break;
    case MENU_KEY_SELECT:
        SelectGiveUp(state, page, item);
        break;
    default:
        return 0;
    }
    return 1;
}

void SelectGiveUp(MenuState* state, MenuPage* page, MenuItem* item)
{
    if (!GiveUpAnswer)
    {
        GoToParentMenu(state, page, item);
        return;
    }
    GiveUpChampionshipTry();
    // Leaves the menus with no page to show, so they close instead of returning to the parent as
    // No does.
    state->NextPage = nullptr;
}
