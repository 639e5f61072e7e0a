// The front end as start-up reaches it: BuildFrontEnd, the screen table, SetGameResumable, and
// the game title.
//
// BuildFrontEnd makes every screen that lives for the program's run: the one game screen, the
// main menu and the options menu (frontend/CarouselMenu.h), the Video, Audio and Controls pages
// (frontend/OptionPages.h) and the credits screen; it loads the settings between the pages that
// show them and prepares the binding sets of the attached devices. The table's accessors reach
// the screens from the rest of the program: the game screen pushes the main menu on Escape, the
// end-of-game nodes push the credits.
//
// The one thing to know: the screens live from BuildFrontEnd to ReleaseFrontEnd, which the
// program calls before the engine shuts its devices down (the screens hold device resources);
// the engine's screen stack must not point at them afterwards. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/MLP.h"
#include "engine/core/String.h"

class kxEngine;
class kxMenu;
class kxSoundChannel;
struct VideoMode;

// The menu music ("Intro.OGG", looping), made by start-up; null until then and in the quick start.
extern kxSoundChannel* g_kxMusicChannel;

// "Kerbside Rally", the window's title.
extern const kxString kxGameTitle;

// Builds the front end once (until ReleaseFrontEnd; later calls do nothing). Needs the front
// end's devices (UseEngineDevices, which it runs itself when given the engine) for the settings
// to apply to. With an engine it also makes the one game screen (kxGameScreen::Get) over the
// engine's video device, with the front end's services and the mission-script reader. The main
// menu's single-player choice starts set, as it does in a new process.
void BuildFrontEnd(kxEngine* engine = nullptr);
// Ends the running game, if any: its entities go while the menus, and the network session
// whose scenes its cars may still use, stand. The program calls it before the screens go.
void EndRunningGame();
// Ends the running game and deletes the screens (the game screen among them) and the menus'
// device resources.
void ReleaseFrontEnd();
// The Video page's display-mode texts: "%d*%d@%d" per mode, in the device's order, each once.
std::vector<kxString> DisplayModeTexts(const std::vector<VideoMode>& modes);
// What the program does once a script linked from a running mission has started (the test
// quick start sets up its demo race again there); an empty function for nothing.
void SetLinkedScriptHook(std::function<void()> hook);

// The screen table; each is null before BuildFrontEnd and after ReleaseFrontEnd.
kxMLP* GetMainMenu();
kxMLP* GetOptionsMenu();
kxMenu* GetVideoPage();
kxMenu* GetAudioPage();
kxMenu* GetControlsPage();
kxMLP* GetCreditsScreen();
// Shows or hides the main menu's resume entry. With a game loaded and the flag set, the game
// screen keeps running and stays on the screen stack under the menus; otherwise it does neither.
void SetGameResumable(bool resumable);
