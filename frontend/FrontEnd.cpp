#include "frontend/FrontEnd.h"

#include "engine/core/Log.h"
#include "frontend/Config.h"

kxSoundChannel* g_kxMusicChannel = nullptr;

const kxString kxGameTitle = u"Kerbside Rally";

kxMainMenu::kxMainMenu()
{
    name = u"MainMenu";
}

std::array<kxMLP*, kxScreen_Count>& FrontEndScreens()
{
    static std::array<kxMLP*, kxScreen_Count> screens{};
    return screens;
}

void BuildFrontEnd()
{
    std::array<kxMLP*, kxScreen_Count>& screens = FrontEndScreens();
    if (screens[kxScreen_MainMenu] != nullptr)
        return;
    GetConfig().LoadOrDefaults();
    // The screens stay for the whole program: the engine may point at them until it exits.
    static kxMainMenu mainMenu;
    screens[kxScreen_MainMenu] = &mainMenu;
    kxLog::Info("Front end: only the main menu exists so far; no game screen is created");
}

kxMLP* GetMainMenu()
{
    return FrontEndScreens()[kxScreen_MainMenu];
}

void SetGameResumable(bool resumable)
{
    if (kxMainMenu* menu = static_cast<kxMainMenu*>(GetMainMenu()))
        menu->resumeGame = resumable;
}
