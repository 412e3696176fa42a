// The in-race menu: the pause page with the items the game type and the race's state allow,
// its confirmations through the message dialog, and the in-race options page.
#pragma once
#include <cstdint>

struct MenuState;
struct MenuPage;
struct MenuItem;

extern MenuPage PausePage;
extern MenuPage PauseOptionsPage;

enum PauseDialogPurposeType
{
    PAUSE_DIALOG_QUIT = 0,
    PAUSE_DIALOG_RESTART = 1,
};
// What the confirmation dialog was opened for.
extern int32_t PauseDialogPurpose;

// The menus reset and the pause page asked for, as the first page.
void OpenPauseMenu(MenuState* state);
void CreatePauseMenu(MenuState* state, MenuPage* page);
void CreatePauseOptionsMenu(MenuState* state, MenuPage* page);

// Select slots of the pause page's items.
void ResumeRace(MenuState* state, MenuPage* page, MenuItem* item);
void ContinueChampionship(MenuState* state, MenuPage* page, MenuItem* item);
void EndChampionship(MenuState* state, MenuPage* page, MenuItem* item);
void OpenGiveUpPage(MenuState* state, MenuPage* page, MenuItem* item);
void AskRestartRace(MenuState* state, MenuPage* page, MenuItem* item);
void AskQuitRace(MenuState* state, MenuPage* page, MenuItem* item);
void RestartRace(MenuState* state, MenuPage* page, MenuItem* item);
void RestartReplay(MenuState* state, MenuPage* page, MenuItem* item);
void ViewReplay(MenuState* state, MenuPage* page, MenuItem* item);
void QuitRace(MenuState* state, MenuPage* page, MenuItem* item);
// The network host's track for the next race, stepped through the selectable built-in tracks.
void PreviousNetworkTrack(MenuState* state, MenuPage* page, MenuItem* item);
void NextNetworkTrack(MenuState* state, MenuPage* page, MenuItem* item);
void DrawNetworkTrack(MenuState* state, MenuPage* page, MenuItem* item, int row);
