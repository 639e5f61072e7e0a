#include "frontend/FrontEnd.h"

#include "engine/Engine.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "frontend/Config.h"
#include "frontend/FrontEndServices.h"
#include "frontend/FrontEndWorldServices.h"
#include "frontend/InputActions.h"
#include "frontend/LoadScreen.h"
#include "frontend/Menu.h"
#include "frontend/Options.h"
#include "render/Video.h"
#include "script/NodeFactory.h"
#include "script/spawn/CreateCar.h"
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
kxScriptLoader g_scripts;
std::unique_ptr<kxGameScreen> g_gameScreen;
} // namespace

kxMainMenu::kxMainMenu()
{
    name = u"MainMenu";
}

std::array<kxMLP*, kxScreen_Count>& FrontEndScreens()
{
    static std::array<kxMLP*, kxScreen_Count> screens{};
    return screens;
}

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
    SetDriverControls(&g_services);
    kxLoadScreen::RegisterNetMessages();
    RegisterVehicleNetMessages();
    RegisterSpecialNetMessages();
    RegisterWeaponNetMessages();
    g_gameScreen =
        std::make_unique<kxGameScreen>(*engine, engine->GetVideo(), &g_services, &g_worldServices, &g_scripts);
}
} // namespace

void BuildFrontEnd(kxEngine* engine)
{
    std::array<kxMLP*, kxScreen_Count>& screens = FrontEndScreens();
    if (screens[kxScreen_MainMenu] != nullptr)
    {
        BuildGameScreen(engine);
        return;
    }
    kxOptions& options = GetOptions();
    kxConfig& config = GetConfig();

    // Step 6: the display-mode list comes before the settings, which look their mode up in it
    // (with no list the saved mode would fall back to the default and be saved over).
    if (kxVideo* video = GetFrontEndDevices().video)
        options.displayModeTexts = DisplayModeTexts(video->GetDisplayModes());

    // Steps 9 and 10: the settings and progress, then the binding sets of the attached devices.
    config.LoadOrDefaults();
    const int32_t devicePosition = PrepareBindingSets(config);

    // The screens stay for the whole program: the engine may point at them until it exits.
    static kxMainMenu mainMenu;
    screens[kxScreen_MainMenu] = &mainMenu;

    // Step 13: the device choice shows the bindings of the current device.
    options.controlDevice.Set(devicePosition);

    BuildGameScreen(engine);
}

void ReleaseFrontEnd()
{
    if (g_gameScreen != nullptr)
    {
        g_gameScreen->EndGame();
        g_services.ReleaseWeapons();
        g_services.ReleaseViewRay();
        g_services.afterLinkedScript = nullptr; // it names the game screen
        g_gameScreen.reset();
        SetMissionHost(nullptr);
        SetDriverControls(nullptr);
        // The descriptions hold the models of the video device that goes now.
        ReleaseCarPreviews();
        ClearVehicleCatalogue();
    }
    // The effects hold device buffers: they go before the devices do.
    g_services.ReleaseEffects();
    ReleaseMenuDeviceResources();
}

void SetLinkedScriptHook(std::function<void()> hook)
{
    g_services.afterLinkedScript = std::move(hook);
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
