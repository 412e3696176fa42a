// The two small pages of a championship: the message dialog (a question with up to two answers)
// and the give-up page of the in-race menu. Until the menu framework exists the pages keep their
// own open flag and take their keys through the key functions below.
#pragma once
#include <cstdint>

struct HudList;

constexpr int MESSAGE_DIALOG_TEXT_LENGTH = 64;
constexpr int MESSAGE_DIALOG_ANSWER_LENGTH = 32;

enum MessageDialogAnswerType
{
    DIALOG_ANSWER_NONE = 0,
    DIALOG_ANSWER_FIRST = 1,
    DIALOG_ANSWER_SECOND = 2,
    DIALOG_ANSWER_BACK = 3,
};

enum DialogKey
{
    DIALOG_KEY_LEFT = 0,
    DIALOG_KEY_RIGHT,
    DIALOG_KEY_BACK,
    DIALOG_KEY_SELECT,
};

struct MessageDialogRecord
{
    char Message[MESSAGE_DIALOG_TEXT_LENGTH + 1];
    char Answers[2][MESSAGE_DIALOG_ANSWER_LENGTH + 1];
    int32_t DefaultAnswer;
    float Width; // of the item, 640x480 units
    int32_t Open;
    // Set when the page is being left; the championship results take it.
    int32_t Leaving;
};
extern MessageDialogRecord MessageDialog;
extern int32_t MessageDialogAnswer;

// Texts longer than the fields are cut.
void SetMessageDialogText(const char* message, const char* answer1, const char* answer2,
                          int32_t defaultAnswer);
void CreateMessageDialogPage();
// A key on the open dialog: left and right choose, back answers 3, select keeps the answer.
void MessageDialogKey(int32_t key);
// The message and answers from (x, y), as the page's item shows them.
void DrawMessageDialog(HudList* list, float x, float y);
// 1 once, after the dialog was left; the flag is then cleared.
int TakeMessageDialogLeaving();

struct GiveUpPageRecord
{
    int32_t Open;
    int32_t Answer; // 1 "Yes", 0 "No"
};
extern GiveUpPageRecord GiveUpPage;

void CreateGiveUpPage();
void DrawGiveUpPage(HudList* list);
// Left chooses "Yes", right "No", back leaves, select acts on the answer.
void GiveUpPageKey(int32_t key);
// Select on the page: "Yes" gives the try up and closes the menus.
void SelectGiveUp();
