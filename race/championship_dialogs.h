// The two small menu pages of a championship, which the in-race menu shares: the message dialog
// (a question with up to two answers) and the give-up page.
#pragma once
#include <cstdint>

struct MenuState;
struct MenuPage;
struct MenuItem;

constexpr int MESSAGE_DIALOG_TEXT_LENGTH = 64;
constexpr int MESSAGE_DIALOG_ANSWER_LENGTH = 32;

enum MessageDialogAnswerType
{
    DIALOG_ANSWER_NONE = 0,
    DIALOG_ANSWER_FIRST = 1,
    DIALOG_ANSWER_SECOND = 2,
    DIALOG_ANSWER_BACK = 3,
};

struct MessageDialogRecord
{
    char Message[MESSAGE_DIALOG_TEXT_LENGTH + 1];
    char Answers[2][MESSAGE_DIALOG_ANSWER_LENGTH + 1];
    int32_t DefaultAnswer;
};
extern MessageDialogRecord MessageDialog;
// Kept from the dialog until the page after it has been created.
extern int32_t MessageDialogAnswer;
extern MenuPage MessageDialogPage;
extern MenuItem MessageDialogItem;

// Texts longer than the fields are cut.
void SetMessageDialogText(const char* message, const char* answer1, const char* answer2,
                          int32_t defaultAnswer);
// The page's create function: its one item, as wide as the texts, and the parent's title.
void CreateMessageDialogPage(MenuState* state, MenuPage* page);
// Left and right choose, back answers 3 and select keeps the answer; both leave the dialog.
int MessageDialogKey(int key, MenuState* state, MenuPage* page, MenuItem* item);
// The message and its answers in the item's value column.
void DrawMessageDialog(MenuState* state, MenuPage* page, MenuItem* item, int row);

extern MenuPage GiveUpPage;
extern MenuItem GiveUpItem;
// 1 "Yes", 0 "No".
extern int32_t GiveUpAnswer;

void CreateGiveUpPage(MenuState* state, MenuPage* page);
void DrawGiveUpPage(MenuState* state, MenuPage* page, MenuItem* item, int row);
// Left chooses "Yes", right "No", back leaves, select acts on the answer.
int GiveUpPageKey(int key, MenuState* state, MenuPage* page, MenuItem* item);
// "Yes" gives the try up and closes the menus; "No" goes back.
void SelectGiveUp(MenuState* state, MenuPage* page, MenuItem* item);
