/*
 * Builds the in-race pause page from the game type, the network role, the replay state and the
 * championship results, and carries out a restart or quit once it is confirmed. Rows that end the
 * race store a RaceEndAction, start a fade-out and leave no next page; others open a further page.
 * Restart and quit first pass through the message dialog: AskToConfirm records the question, and
 * CreatePauseMenu acts on the answer when it runs again. The track row keeps no state of its own,
 * since stepping and drawing both work on StartData.LevelDirectory.
 */
#include "frontend/pause_menu.h"

#include "frontend/audio_menu.h"
#include "frontend/best_times_page.h"
#include "frontend/front_end_flow.h"
#include "frontend/menu_drawing.h"
#include "frontend/menus.h"
#include "frontend/render_settings_pages.h"
#include "frontend/text_table.h"
#include "input/controller_settings_menu.h"
#include "level/level_list.h"
#include "net/net_players.h"
#include "race/championship.h"
#include "race/championship_dialogs.h"
#include "race/players.h"
#include "race/race_frame.h"
#include "race/replay.h"
#include "race/start_data.h"
#include "render/screen_fades.h"
#include "shell/settings.h"

#include <cstdio>

// Needed because the dialog's answer does not say which question was asked; AskToConfirm sets it
// before the dialog opens.
int32_t PauseDialogPurpose = PAUSE_DIALOG_QUIT;

namespace
{
// Both centre flags are set, so the 100 and 150 in the page records below place nothing while this
// value is used.
constexpr uint32_t CENTRED = MENU_ENTER_LEFT | MENU_LEAVE_BOTTOM | MENU_CENTRE_X | MENU_CENTRE_Y;
constexpr uint32_t TRACK_COLOUR = 0xFFFFFF;

// An item whose only slots besides up, down and back are the ones given.
constexpr MenuItem PauseItem(int16_t text, MenuSlotFunction select, MenuSlotFunction left = nullptr,
                             MenuSlotFunction right = nullptr)
{
    // Slots follow MenuKey order: up, down, left, right, back, select. The select function is
    // therefore the first function argument but the last slot. Data stays null, which RestartRace
    // relies on to close the menus.
    return MenuItem{text,
                    0.0f,
                    nullptr,
                    nullptr,
                    nullptr,
                    0,
                    {SelectPreviousMenuItem, SelectNextMenuItem, left, right, GoToParentMenu, select}};
}

MenuItem ResumeItem = PauseItem(145, ResumeRace);
MenuItem ContinueChampionshipItem = PauseItem(146, ContinueChampionship);
MenuItem EndChampionshipItem = PauseItem(147, EndChampionship);
MenuItem GiveUpTryItem = PauseItem(148, OpenGiveUpPage);
MenuItem RestartRaceItem = PauseItem(149, AskRestartRace);
// The only pause row with left and right slots; it has no select action. The width of 144 reserves
// room for the title that DrawNetworkTrack prints.
MenuItem NextTrackItem = {
    137, 144.0f, nullptr, DrawNetworkTrack, nullptr, 0,
    {SelectPreviousMenuItem, SelectNextMenuItem, PreviousNetworkTrack, NextNetworkTrack,
     GoToParentMenu, nullptr}};
MenuItem RestartReplayItem = PauseItem(150, RestartReplay);
MenuItem ViewReplayItem = PauseItem(152, ViewReplay);
// The slot list can be empty because a key handler is set and takes the keys instead.
MenuItem BestTrialTimesItem = {25, 0.0f, &BestTimesPage, nullptr, DefaultMenuKeyHandler, 0, {}};
MenuItem OptionsItem = {5, 0.0f, &PauseOptionsPage, nullptr, nullptr, 0,
                        {SelectPreviousMenuItem, SelectNextMenuItem, nullptr, nullptr,
                         GoToParentMenu, GoToItemMenu}};
MenuItem QuitItem = PauseItem(151, AskQuitRace);

constexpr MenuItem OptionsPageItem(int16_t text, MenuPage* page)
{
    return MenuItem{text, 0.0f, page, nullptr, nullptr, 0,
                    {SelectPreviousMenuItem, SelectNextMenuItem, nullptr, nullptr, GoToParentMenu,
                     GoToItemMenu}};
}
MenuItem RenderSettingsItem = OptionsPageItem(18, &InRaceRenderPage);
MenuItem AudioSettingsItem = OptionsPageItem(60, &AudioMenu);
// Texts 22 and 61 read the same, but only a change to 22 shows on this row.
MenuItem ControllerSettingsItem = OptionsPageItem(22, &ControllerSettingsMenu);

bool IsNetworkGameType(int32_t type)
{
    return type == GAME_TYPE_MULTIPLAYER || type == GAME_TYPE_BATTLE_TAG;
}

bool ReplayOf(int32_t type)
{
    // The replay flag comes first because the recorded game type only counts while a replay is
    // being watched.
    return WatchingReplay && ReplayStartData.GameType == type;
}

bool ChampionshipResultsDone()
{
    // The results state alone is not enough: QuitRace writes it whatever the game type is.
    return CurrentGame.GameType == GAME_TYPE_CHAMPIONSHIP &&
           Championship.ResultsState == RESULTS_DONE;
}

void FadeOut()
{
    SetFadeType(FADE_OUT);
}

// The championship's next step or its end, recorded afresh from the race that follows.
void LeaveChampionshipRace(MenuState* state, int32_t action)
{
    RaceEndAction = action;
    FadeOut();
    // These rows are also offered over a championship replay, so playback is switched off and
    // recording on before the next step.
    WatchingReplay = 0;
    ReplayRecorderOn = 1;
    StartReplayRecording();
    state->NextPage = nullptr;
}

void AskToConfirm(MenuState* state, int textId, int32_t purpose)
{
    // Texts 78 and 79 are "Yes" and "No". "Yes" is passed first, and CreatePauseMenu acts on the
    // first answer only.
    SetMessageDialogText(TextOrEmpty(textId), TextOrEmpty(78), TextOrEmpty(79),
                         DIALOG_ANSWER_SECOND);
    PauseDialogPurpose = purpose;
    state->NextPage = &MessageDialogPage;
}

// The selectable built-in track after (or before) the start data's, round the list.
void StepNetworkTrack(int direction)
{
    int current = FindLevelIndex(StartData.LevelDirectory);
    // A directory that is unknown or lies beyond the built-in levels counts as level 0. Stepping
    // forward from it tries level 1 first, and level 0 comes last.
    int level = current >= 0 && current < BUILTIN_LEVEL_COUNT ? current : 0;
    // The final try is the starting level itself, so the loop ends even when no level qualifies,
    // and the start data is then left as it was.
    for (int tried = 0; tried < BUILTIN_LEVEL_COUNT; ++tried)
    {
        // Adding the count keeps the left side from going negative, where % would give a negative
        // index. With ten levels, stepping back from 0 gives (0 - 1 + 10) % 10 = 9.
        level = (level + direction + BUILTIN_LEVEL_COUNT) % BUILTIN_LEVEL_COUNT;
        if (IsLevelSelectable(level) && IsLevelUnlocked(level) && LevelHasInfoFile(level))
        {
            std::snprintf(StartData.LevelDirectory, sizeof StartData.LevelDirectory, "%s",
                          LevelInfoTable[level].Directory);
            return;
        }
    }
}
} // namespace

MenuPage PausePage = {0, -1, 1, CENTRED, MENU_FRAME_RANDOM, CreatePauseMenu, 100.0f, 150.0f, 0,
                      nullptr};
MenuPage PauseOptionsPage = {5, -1, -1, CENTRED, MENU_FRAME_RANDOM, CreatePauseOptionsMenu,
                             100.0f, 150.0f, 0, nullptr};

void OpenPauseMenu(MenuState* state)
{
    InitMenuState(state);
    // The page record is static, so a parent from an earlier visit would otherwise survive; as the
    // first page it has none.
    PausePage.Parent = nullptr;
    SetNextMenuPage(state, &PausePage);
}

void CreatePauseMenu(MenuState* state, MenuPage* page)
{
    // The rows differ from one opening to the next, so a remembered index could point at another
    // row or past the end.
    page->CurrentItem = 0;
    const int32_t type = CurrentGame.GameType;
    const bool network = IsNetworkGameType(type);
    const bool host = CurrentGame.NetRole == NET_ROLE_HOST;
    const bool championship = type == GAME_TYPE_CHAMPIONSHIP;
    const bool resultsDone = ChampionshipResultsDone();
    const bool championshipStep = resultsDone || ReplayOf(GAME_TYPE_CHAMPIONSHIP);
    // Resume is left out when there is nothing to go back to: the championship results are done,
    // or the replay being watched has ended.
    if (!resultsDone && !(WatchingReplay && ReplayTerminated))
    {
        AddMenuItem(state, page, &ResumeItem);
    }
    // This test and the next are opposites on RaceResult, so a championship step shows exactly one
    // of the two rows.
    if (championshipStep && Championship.RaceResult != CHAMPIONSHIP_OUT)
    {
        AddMenuItem(state, page, &ContinueChampionshipItem);
    }
    if (championshipStep && Championship.RaceResult == CHAMPIONSHIP_OUT)
    {
        AddMenuItem(state, page, &EndChampionshipItem);
    }
    // PlayerTable is tested before entry 0 is read, as it may be null.
    if (championship && Championship.ResultsState == RESULTS_RACING && PlayerTable &&
        !PlayerTable[0].HasFinished)
    {
        AddMenuItem(state, page, &GiveUpTryItem);
    }
    // A network race can be restarted by the host alone, and not while a replay is watched. For a
    // host racing battle tag the network term is false || false, so the row appears; for a client
    // !host is true and it does not.
    const bool restartable = !championship && !ReplayOf(GAME_TYPE_CHAMPIONSHIP) &&
                             type != GAME_TYPE_PRACTICE && type != GAME_TYPE_STUNT_ARENA &&
                             !(network && (!host || WatchingReplay)) &&
                             !(WatchingReplay && IsNetworkGameType(ReplayStartData.GameType));
    if (restartable)
    {
        AddMenuItem(state, page, &RestartRaceItem);
    }
    if (network && host && !CurrentGame.RandomTracks)
    {
        AddMenuItem(state, page, &NextTrackItem);
    }
    if (WatchingReplay)
    {
        AddMenuItem(state, page, &RestartReplayItem);
    }
    // LocalPlayer is tested for null before its finish flag is read.
    if (ReplayRecorderOn && !WatchingReplay && !network && LocalPlayer && LocalPlayer->HasFinished)
    {
        AddMenuItem(state, page, &ViewReplayItem);
    }
    if (type == GAME_TYPE_TIME_TRIAL)
    {
        AddMenuItem(state, page, &BestTrialTimesItem);
    }
    // These two rows are added unconditionally, so the page is never empty. Even all eleven rows
    // together would stay under MENU_ITEM_LIMIT.
    AddMenuItem(state, page, &OptionsItem);
    AddMenuItem(state, page, &QuitItem);

    // The answer is looked at after the rows are in place, so with any answer but the first the
    // page simply stays open as built.
    if (MessageDialogAnswer != DIALOG_ANSWER_FIRST)
    {
        return;
    }
    if (PauseDialogPurpose == PAUSE_DIALOG_QUIT)
    {
        QuitRace(state, page, nullptr);
        // The reset must follow QuitRace, which still works on the menu state.
        InitMenuState(state);
    }
    else if (PauseDialogPurpose == PAUSE_DIALOG_RESTART)
    {
        // The real item is passed because RestartRace takes the next page from its Data.
        RestartRace(state, page, &RestartRaceItem);
        InitMenuState(state);
    }
}

void CreatePauseOptionsMenu(MenuState* state, MenuPage* page)
{
    // Unlike the pause page, CurrentItem is not reset: the rows are fixed, so the remembered row
    // stays valid.
    AddMenuItem(state, page, &RenderSettingsItem);
    AddMenuItem(state, page, &AudioSettingsItem);
    AddMenuItem(state, page, &ControllerSettingsItem);
}

void ResumeRace(MenuState* state, MenuPage*, MenuItem*)
{
    // No RaceEndAction and no fade, so closing the menu lets the race carry on.
    state->NextPage = nullptr;
}

void ContinueChampionship(MenuState* state, MenuPage*, MenuItem*)
{
    LeaveChampionshipRace(state, RACE_END_NEXT_CUP_RACE);
}

void EndChampionship(MenuState* state, MenuPage*, MenuItem*)
{
    LeaveChampionshipRace(state, RACE_END_FRONTEND);
}

void OpenGiveUpPage(MenuState* state, MenuPage*, MenuItem*)
{
    state->NextPage = &GiveUpPage;
}

void AskRestartRace(MenuState* state, MenuPage*, MenuItem*)
{
    AskToConfirm(state, 324, PAUSE_DIALOG_RESTART);
}

void AskQuitRace(MenuState* state, MenuPage*, MenuItem*)
{
    AskToConfirm(state, 323, PAUSE_DIALOG_QUIT);
}

void RestartRace(MenuState* state, MenuPage*, MenuItem* item)
{
    RaceEndAction = RACE_END_RESTART;
    FadeOut();
    // Works with or without an item: a null item or null Data closes the menus, while a page in
    // Data would be opened next.
    state->NextPage = item ? static_cast<MenuPage*>(item->Data) : nullptr;
}

void RestartReplay(MenuState* state, MenuPage*, MenuItem*)
{
    RaceEndAction = RACE_END_RESTART_REPLAY;
    state->NextPage = nullptr;
    FadeOut();
}

void ViewReplay(MenuState* state, MenuPage*, MenuItem*)
{
    FadeOut();
    RaceEndAction = RACE_END_VIEW_REPLAY;
    state->NextPage = nullptr;
}

void QuitRace(MenuState* state, MenuPage*, MenuItem*)
{
    SetNextMenuPage(state, nullptr);
    RaceEndAction = RACE_END_FRONTEND;
    FrontEndState.Podium = 0;
    // From here on ChampionshipResultsDone is false, so a later pause page does not offer the
    // championship step on old results.
    Championship.ResultsState = RESULTS_WAIT_KEY;
    FadeOut();
}

void PreviousNetworkTrack(MenuState*, MenuPage*, MenuItem*)
{
    StepNetworkTrack(-1);
}

void NextNetworkTrack(MenuState*, MenuPage*, MenuItem*)
{
    StepNetworkTrack(1);
}

void DrawNetworkTrack(MenuState* state, MenuPage*, MenuItem*, int row)
{
    int level = FindLevelIndex(StartData.LevelDirectory);
    const LevelInfo* info = GetLevelInfo(level);
    // The level is looked up at each draw, so a step shows without further work. A directory with
    // no level record is printed by its own name.
    DrawMenuText(MenuValueColumnX(state), MenuRowY(state, row), TRACK_COLOUR,
                 info ? info->Title : StartData.LevelDirectory);
}
