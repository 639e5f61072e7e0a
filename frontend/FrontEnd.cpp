#include "frontend/FrontEnd.h"

#include "actors/PedestrianKind.h"

#include "engine/Engine.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/ConsoleCommand.h"
#include "engine/core/CommandLine.h"
#include "frontend/CarouselMenu.h"
#include "frontend/Config.h"
#include "frontend/FrontEndServices.h"
#include "frontend/FrontEndWorldServices.h"
#include "frontend/InputActions.h"
#include "frontend/LoadScreen.h"
#include "frontend/Menu.h"
#include "frontend/MenuWidgets.h"
#include "frontend/OptionPages.h"
#include "frontend/RushProgressHost.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NetGameStart.h"
#include "frontend/lobby/NewCarMPSection.h"
#include "frontend/lobby/LobbyMessages.h"
#include "frontend/lobby/NetSettings.h"
#include "frontend/Options.h"
#include "render/Video.h"
#include "script/NodeFactory.h"
#include "script/create/CreatePed.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/SpawnerServices.h"
#include "vehicles/CarNetMessages.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/weapons/CarSpecial.h"
#include "vehicles/weapons/CarWeapon.h"
#include "world/game/GameScreen.h"

#include <algorithm>

kxSoundChannel* g_kxMusicChannel = nullptr;

const kxString kxGameTitle = u"Kerbside Rally";

namespace
{
// What the game screen and the mission nodes ask of the layers above them.
kxFrontEndServices g_services;
kxFrontEndWorldServices g_worldServices;
kxRushProgressHost g_rushHost;
kxScriptLoader g_scripts;
std::unique_ptr<kxGameScreen> g_gameScreen;

// The screen table.
struct FrontEndScreens
{
    std::unique_ptr<kxMainMenu> mainMenu;
    std::unique_ptr<kxOptionsMenu> optionsMenu;
    std::unique_ptr<kxMenu> videoPage;
    std::unique_ptr<kxMenu> audioPage;
    std::unique_ptr<kxMenu> controlsPage;
    std::unique_ptr<kxCreditsScreen> credits;
};
FrontEndScreens g_screens;

// LOADSCRIPT name (test mode): the demo world with "Scripts\name.kxScript" behind a loading
// screen.
class kxLoadScriptCommand : public kxConsoleCommand
{
public:
    kxLoadScriptCommand() : kxConsoleCommand(u"LOADSCRIPT") {}
    void Execute(const kxString& argument) override
    {
        auto* loading = new kxLoadScreen(); // deletes itself once the game screen covers it
        loading->worldPath = u"Maps\\World.KXW";
        loading->scriptPath = FormatWide("Scripts\\%s.kxScript", argument);
        kxEngine::Get().PushMLPFadeIn(loading, true);
    }
};
kxLoadScriptCommand g_loadScriptCommand;
} // namespace

std::vector<kxString> DisplayModeTexts(const std::vector<VideoMode>& modes)
{
    std::vector<kxString> texts;
    for (const VideoMode& mode : modes)
    {
        kxString text = FormatWide("%d*%d@%d", mode.width, mode.height, mode.bitsPerPixel);
        if (std::find(texts.begin(), texts.end(), text) == texts.end())
            texts.push_back(std::move(text));
    }
    return texts;
}

namespace
{
// The game screen goes with every program run (ReleaseFrontEnd), so a later run in the same
// process makes it again although the menus stay.
void BuildGameScreen(kxEngine* engine)
{
    if (engine == nullptr || g_gameScreen != nullptr)
        return;
    SetMissionHost(&g_services);
    SetRushHost(&g_rushHost);
    SetDriverControls(&g_services);
    SetScriptPedServices([] { return GamePedestrianServices(true); }); // mission pedestrians are armed
    // The spawners' walkers are unarmed: they take the game's weapons only when they exist.
    SetSpawnedPedestrianServices([] { return GamePedestrianServices(false); });
    kxLoadScreen::RegisterNetMessages();
    RegisterLobbyNetMessages();
    InstallLobbySection();
    ReadNetSettingsFromEnvironment();
    RegisterNetSettingsCommands(*engine);
    RegisterVehicleNetMessages();
    RegisterSpecialNetMessages();
    RegisterWeaponNetMessages();
    g_gameScreen =
        std::make_unique<kxGameScreen>(*engine, engine->GetVideo(), &g_services, &g_worldServices, &g_scripts);
}
} // namespace

void BuildFrontEnd(kxEngine* engine)
{
    if (engine != nullptr)
        UseEngineDevices(*engine); // also puts the GUI sound group under the front-end group
    if (g_screens.mainMenu != nullptr)
    {
        BuildGameScreen(engine);
        return;
    }
    kxOptions& options = GetOptions();
    kxConfig& config = GetConfig();

    BuildGameScreen(engine);

    g_screens.mainMenu = std::make_unique<kxMainMenu>();
    if (g_kxTestMode)
        g_screens.mainMenu->RegisterCommand(&g_loadScriptCommand);
    g_screens.optionsMenu = std::make_unique<kxOptionsMenu>();

    // The display-mode list comes before the settings, which look their mode up in it (with no
    // list the saved mode would fall back to the default and be saved over).
    if (kxVideo* video = GetFrontEndDevices().video)
        options.displayModeTexts = DisplayModeTexts(video->GetDisplayModes());
    const kxOptionLists lists = MakeOptionLists();

    g_screens.videoPage = std::make_unique<kxMenu>(u"Video", u"Options.KXT");
    BuildVideoPage(*g_screens.videoPage, lists);
    g_screens.audioPage = std::make_unique<kxMenu>(u"Audio", u"Options.KXT");
    BuildAudioPage(*g_screens.audioPage);

    // The settings write every value through its option, whose reaction may reach its item.
    config.LoadOrDefaults();
    const int32_t devicePosition = PrepareBindingSets(config);

    g_screens.controlsPage = std::make_unique<kxMenu>(u"Controls", u"Options.KXT");
    BuildControlsPage(*g_screens.controlsPage, lists);
    g_screens.credits = std::make_unique<kxCreditsScreen>();

    // The Controls page shows the bindings of the current device.
    options.controlDevice.Set(devicePosition);
    SetGameResumable(false);
    // Nothing chosen yet in this run: a Rush race ended before the main menu is used returns to
    // the game menu, as in a new process, whatever an earlier run in this process chose.
    g_kxSinglePlayerChosen = 1;
    if (engine != nullptr)
        g_services.LoadVehicleCatalogue();
    UpdateVideoItemStates();
}

void EndRunningGame()
{
    if (g_gameScreen != nullptr)
        g_gameScreen->EndGame();
}

void ReleaseFrontEnd()
{
    ReleaseMPScreen();
    if (g_gameScreen != nullptr)
    {
        g_gameScreen->EndGame();
        ReleaseNetGame(); // the last network game's scenes, which its cars used until now
        g_services.ReleaseWeapons();
        g_services.ReleaseViewRay();
        g_services.afterLinkedScript = nullptr; // it names the game screen
        g_gameScreen.reset();
        SetMissionHost(nullptr);
        SetRushHost(nullptr);
        SetDriverControls(nullptr);
        // The descriptions hold the models of the video device that goes now.
        ReleaseCarPreviews();
        ClearVehicleCatalogue();
        PedestrianKinds().clear();
        SetSpawnedPedestrianServices(nullptr);
    }
    // The effects hold device buffers: they go before the devices do.
    g_services.ReleaseEffects();
    if (g_screens.mainMenu != nullptr)
        g_screens.mainMenu->UnregisterCommand(&g_loadScriptCommand);
    g_screens = FrontEndScreens();
    ReleaseMenuWidgetResources();
    ReleaseMenuDeviceResources();
}

void SetLinkedScriptHook(std::function<void()> hook)
{
    g_services.afterLinkedScript = std::move(hook);
}

kxMLP* GetMainMenu()
{
    return g_screens.mainMenu.get();
}

kxMLP* GetOptionsMenu()
{
    return g_screens.optionsMenu.get();
}

kxMenu* GetVideoPage()
{
    return g_screens.videoPage.get();
}

kxMenu* GetAudioPage()
{
    return g_screens.audioPage.get();
}

kxMenu* GetControlsPage()
{
    return g_screens.controlsPage.get();
}

kxMLP* GetCreditsScreen()
{
    return g_screens.credits.get();
}

void SetGameResumable(bool resumable)
{
    if (g_screens.mainMenu != nullptr)
        g_screens.mainMenu->GetEntry(kxMainMenu_Resume).enabled = resumable;
    if (g_gameScreen == nullptr)
        return;
    constexpr uint32_t kKeepRunning = kxMLP_UpdateWhenCovered | kxMLP_StayWhenCovered;
    if (resumable && g_gameScreen->IsLoaded())
        g_gameScreen->flags |= kKeepRunning;
    else
        g_gameScreen->flags &= ~kKeepRunning;
}
