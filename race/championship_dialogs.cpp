#include "race/championship_dialogs.h"

#include "frontend/menus.h"
#include "frontend/text_table.h"
#include "race/championship.h"
#include "race/hud_list.h"

#include <cstdio>
#include <cstring>

MessageDialogRecord MessageDialog;
int32_t MessageDialogAnswer = DIALOG_ANSWER_NONE;
GiveUpPageRecord GiveUpPage;

namespace
{
constexpr uint32_t MESSAGE_COLOUR = 0xFFFF7722u;
constexpr uint32_t CHOSEN_COLOUR = 0xFFFFFF00u;
constexpr uint32_t OTHER_COLOUR = 0xFF888800u;
constexpr float CHAR_WIDTH = 8.0f;

float TextWidth(const char* text)
{
    return CHAR_WIDTH * static_cast<float>(std::strlen(text));
}

void LeaveMessageDialog()
{
    MessageDialog.Open = 0;
    MessageDialog.Leaving = 1;
}

// "You have 2 Tries Left." of the give-up page and the tries dialog.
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
    std::snprintf(MessageDialog.Message, sizeof MessageDialog.Message, "%s",
                  message ? message : "");
    std::snprintf(MessageDialog.Answers[0], sizeof MessageDialog.Answers[0], "%s",
                  answer1 ? answer1 : "");
    std::snprintf(MessageDialog.Answers[1], sizeof MessageDialog.Answers[1], "%s",
                  answer2 ? answer2 : "");
    MessageDialog.DefaultAnswer = defaultAnswer;
}

void CreateMessageDialogPage()
{
    size_t length = std::strlen(MessageDialog.Message) + std::strlen(MessageDialog.Answers[0]) +
                    std::strlen(MessageDialog.Answers[1]);
    if (MessageDialog.Answers[0][0] || MessageDialog.Answers[1][0])
    {
        length += 10;
    }
    MessageDialog.Width = CHAR_WIDTH * static_cast<float>(length);
    MessageDialogAnswer = MessageDialog.DefaultAnswer;
    MessageDialog.Open = 1;
    MessageDialog.Leaving = 0;
}

void MessageDialogKey(int32_t key)
{
    if (!MessageDialog.Open)
    {
        return;
    }
    switch (key)
    {
    case DIALOG_KEY_LEFT:
        MessageDialogAnswer =
            MessageDialogAnswer == DIALOG_ANSWER_SECOND ? DIALOG_ANSWER_FIRST : MessageDialogAnswer;
        break;
    case DIALOG_KEY_RIGHT:
        MessageDialogAnswer =
            MessageDialogAnswer == DIALOG_ANSWER_FIRST ? DIALOG_ANSWER_SECOND : MessageDialogAnswer;
        break;
    case DIALOG_KEY_BACK:
        MessageDialogAnswer = DIALOG_ANSWER_BACK;
        LeaveMessageDialog();
        break;
    case DIALOG_KEY_SELECT:
        LeaveMessageDialog();
        break;
    default:
        break;
    }
}

void DrawMessageDialog(HudList* list, float x, float y)
{
    AddHudText(list, HUD_TEXT_8X16, x, y, MESSAGE_COLOUR, MessageDialog.Message);
    x += TextWidth(MessageDialog.Message);
    for (int i = 0; i < 2; ++i)
    {
        x += 5 * CHAR_WIDTH;
        uint32_t colour = MessageDialogAnswer == i + 1 ? CHOSEN_COLOUR : OTHER_COLOUR;
        AddHudText(list, HUD_TEXT_8X16, x, y, colour, MessageDialog.Answers[i]);
        x += TextWidth(MessageDialog.Answers[i]);
    }
}

int TakeMessageDialogLeaving()
{
    int leaving = MessageDialog.Leaving;
    MessageDialog.Leaving = 0;
    return leaving;
}

void CreateGiveUpPage()
{
    GiveUpPage.Open = 1;
    GiveUpPage.Answer = 0;
}

void DrawGiveUpPage(HudList* list)
{
    char tries[96];
    FormatTriesLeft(tries, sizeof tries);
    float width = TextWidth(tries) + 40.0f;
    float x = (640.0f - width) / 2.0f;
    float y = 204.0f;
    AddHudBox(list, x, y, width, 72.0f);
    AddHudText(list, HUD_TEXT_8X16, x + 20.0f, y + 12.0f, 0xFFFFFFFFu, tries);
    const char* sure = TextOrEmpty(196);
    float ax = x + 20.0f;
    float ay = y + 40.0f;
    AddHudText(list, HUD_TEXT_8X16, ax, ay, MESSAGE_COLOUR, sure);
    ax += TextWidth(sure) + 5 * CHAR_WIDTH;
    AddHudText(list, HUD_TEXT_8X16, ax, ay, GiveUpPage.Answer ? CHOSEN_COLOUR : OTHER_COLOUR,
               TextOrEmpty(78));
    ax += TextWidth(TextOrEmpty(78)) + 5 * CHAR_WIDTH;
    AddHudText(list, HUD_TEXT_8X16, ax, ay, GiveUpPage.Answer ? OTHER_COLOUR : CHOSEN_COLOUR,
               TextOrEmpty(79));
}

void GiveUpPageKey(int32_t key)
{
    if (!GiveUpPage.Open)
    {
        return;
    }
    switch (key)
    {
    case DIALOG_KEY_LEFT:
        GiveUpPage.Answer = 1;
        break;
    case DIALOG_KEY_RIGHT:
        GiveUpPage.Answer = 0;
        break;
    case DIALOG_KEY_BACK:
        GiveUpPage.Open = 0;
        break;
    case DIALOG_KEY_SELECT:
        SelectGiveUp();
        break;
    default:
        break;
    }
}

void SelectGiveUp()
{
    GiveUpPage.Open = 0;
    if (GiveUpPage.Answer)
    {
        GiveUpChampionshipTry();
        InitMenuState();
    }
}
