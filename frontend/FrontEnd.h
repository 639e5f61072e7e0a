// The front end as start-up reaches it: BuildFrontEnd, the screen table and its main menu,
// SetGameResumable, and the game title.
//
// For now the screen table holds only an empty main menu (entry 2), which draws nothing and
// whose first entry is the resume flag; the menus proper take their places in the table as they
// come. The one game screen is made here too.
//
// The one thing to know: the screens live for the whole program (built once by BuildFrontEnd,
// never freed while the engine may still point at them). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/MLP.h"
#include "engine/core/String.h"

class kxEngine;
class kxSoundChannel;
struct VideoMode;

// The menu music ("Intro.OGG", looping), made by start-up; null until then and in the quick start.
extern kxSoundChannel* g_kxMusicChannel;

// "Kerbside Rally", the window's title.
extern const kxString kxGameTitle;

// The main menu. Its first entry resumes a game; the flag says whether that entry is offered.
class kxMainMenu : public kxMLP
{
public:
    kxMainMenu();
    bool resumeGame = false;
};

// Entries of the front end's screen table.
enum kxFrontEndScreen : int32_t
{
    kxScreen_MainMenu = 2,
    kxScreen_Count = 16,
};

// The table of front-end screens; empty entries are screens not built yet.
std::array<kxMLP*, kxScreen_Count>& FrontEndScreens();

// Builds the front end once (later calls do nothing): the display-mode list from the video
// device, the settings (or their defaults), the binding sets of the attached devices, the
// screens, and the current device's bindings in the binding slots. Needs the engine's devices
// (UseEngineDevices) for the settings to apply to.
// With an engine it also makes the one game screen (kxGameScreen::Get) over the engine's video
// device, with the front end's services and the mission-script reader.
void BuildFrontEnd(kxEngine* engine = nullptr);
// Ends the running game and deletes the game screen and the menus' device resources; the
// program calls it before the engine shuts its devices down.
void ReleaseFrontEnd();
// The Video page's display-mode texts: "%d*%d@%d" per mode, in the device's order, each once.
std::vector<kxString> DisplayModeTexts(const std::vector<VideoMode>& modes);
// What the program does once a script linked from a running mission has started (the test
// quick start sets up its demo race again there); an empty function for nothing.
void SetLinkedScriptHook(std::function<void()> hook);
// Entry 2 of the screen table; never null after BuildFrontEnd.
kxMLP* GetMainMenu();
// Writes the flag into the main menu's resume entry. (The game screen's stay-when-covered bits
// follow once the game screen exists.)
void SetGameResumable(bool resumable);
