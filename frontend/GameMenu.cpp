/*
 * Wraps one select screen as an engine screen: the constructor clears out the previous game and
 * builds the select screen, Open fills it, and Input, Update and Render forward to it with the
 * shared focus stack and the frame time. The console commands are static objects that are
 * registered for the menu's lifetime. They call static methods that work on the settings store and
 * touch no menu instance.
 */
#include "frontend/GameMenu.h"

#include "engine/ConsoleCommand.h"
#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "frontend/Config.h"
#include "frontend/FrontEnd.h"
#include "frontend/Options.h"
#include "frontend/lobby/NetGameStart.h"
#include "frontend/select/NewSelectMenu.h"
#include "render/Overlay2D.h"
#include "script/MissionHost.h"
#include "vehicles/VehicleDesc.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
// The decimal integer the text starts with (blanks skipped), 0 when there is none; a number
// beyond the int32 range stops at its limit.
int32_t LeadingInteger(const kxString& text)
{
    // For " -12x" the blank is skipped, the minus noted and the digits read up to the x, giving
    // -12. "abc" has no digit at its start and gives 0.
    int32_t i = 0;
    const int32_t length = text.Length();
    while (i < length && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Each step is capped at 2^32, so the next multiplication by 10 stays far inside int64 however
    // many digits follow. The cap lies beyond both int32 limits, so the final clamp still lands on
    // the right one.
    int64_t value = 0;
    for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t(1) << 32);
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// a + b, stopping at the int32 limits.
int32_t SaturatingAdd(int32_t a, int32_t b)
{
    // Two int32 values always fit in an int64 sum, so nothing overflows before the clamp:
    // 2147483600 + 100 comes out as 2147483647.
    const int64_t sum = int64_t(a) + int64_t(b);
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Adapts a plain function pointer to the console's command interface. The lambdas given for CAR
// and SHOWRACES capture nothing, which lets them convert to such a pointer, and they drop the
// argument.
class kxProfileCommand : public kxConsoleCommand
{
public:
    kxProfileCommand(const char16_t* word, void (*action)(const kxString&)) : kxConsoleCommand(word), m_action(action)
    {
    }
    void Execute(const kxString& argument) override { m_action(argument); }

private:
    void (*m_action)(const kxString&);
};

// The four commands live as long as the program; a game menu registers them while it exists.
kxProfileCommand& QuidCommand()
{
    static kxProfileCommand command(u"QUID", &kxGameMenu::AddMoney);
    return command;
}
kxProfileCommand& RespeckCommand()
{
    static kxProfileCommand command(u"RESPECK", &kxGameMenu::AddRespect);
    return command;
}
kxProfileCommand& CarCommand()
{
    static kxProfileCommand command(u"CAR", [](const kxString&) { kxGameMenu::UnlockEveryCar(); });
    return command;
}
kxProfileCommand& ShowRacesCommand()
{
    static kxProfileCommand command(u"SHOWRACES", [](const kxString&) { kxGameMenu::ShowRaces(); });
    return command;
}
// The constructor registers and the destructor unregisters through this one table, so both pass
// the same addresses. Their loops count to 4 and must change together with the array.
kxConsoleCommand* const* Commands()
{
    static kxConsoleCommand* const commands[4] = {&QuidCommand(), &RespeckCommand(), &CarCommand(),
                                                  &ShowRacesCommand()};
    return commands;
}
} // namespace

kxGameMenu::kxGameMenu(int32_t network) : m_network(network)
{
    name = u"GameMenu";
    // The racers of the game that ran go now, and the select screen puts its evening sky in the
    // game screen: that game cannot be resumed any more.
    SetGameResumable(false);
    if (kxScene* scene = GetMissionHost().GetGameScene())
    {
        // The counter is reset before the select screen is built below. A network game starts from
        // the lobby's first free id instead of 3.
        scene->SetNextIdCounter(network != 0 ? kxNetLobbyFirstFreeId : kFirstEntityId);
        for (int32_t id : GlobalPlayerList())
            scene->DeleteEntityById(id);
        DeleteNetGameLobby(*scene);
    }
    // Cleared after the loop, which still needs the ids, and outside the scene test, so that no
    // old racer ids remain even without a game scene.
    GlobalPlayerList().clear();
    m_selectScreen = std::make_unique<kxNewSelectMenu>(network != 0);
    m_focusStack.push_back(m_selectScreen.get());
    m_selectScreen->SetSinglePlayer(false);
    m_selectScreen->SetHost(true);
    for (int32_t i = 0; i < 4; ++i)
        RegisterCommand(Commands()[i]);
}

kxGameMenu::~kxGameMenu()
{
    // The command objects outlive the menu, so without this the console would keep offering them
    // after the menu is gone.
    for (int32_t i = 0; i < 4; ++i)
        UnregisterCommand(Commands()[i]);
    // The stack was given a plain pointer to the select screen, so it is emptied before that
    // screen is freed.
    m_focusStack.clear();
    m_selectScreen.reset();
}

void kxGameMenu::Input()
{
    m_selectScreen->Update({&m_focusStack, FrontEndFrameTime()});
}

void kxGameMenu::Update()
{
    m_selectScreen->Animate({&m_focusStack, FrontEndFrameTime()});
}

void kxGameMenu::Render()
{
    auto* overlay = dynamic_cast<kxOverlay2D*>(GetFrontEndDevices().overlay);
    // True when the overlay has no virtual resolution yet. Only then is 800 x 600 set for this
    // draw and cleared afterwards; a resolution that someone else has set is used and left in
    // place.
    const bool ownResolution = overlay && !overlay->HasVirtualResolution();
    if (ownResolution)
        overlay->SetVirtualResolution(800.0f, 600.0f);
    m_selectScreen->Render({&m_focusStack, FrontEndFrameTime()});
    if (ownResolution)
        overlay->ClearVirtualResolution();
}

void kxGameMenu::Open()
{
    // The constructor set the screen up as not single player. For network 0 this is turned round
    // and the section created before Populate runs.
    if (m_network == 0)
    {
        m_selectScreen->SetSinglePlayer(true);
        m_selectScreen->CreateSection();
    }
    m_selectScreen->Populate();
    fade = 1.5f;
}

void kxGameMenu::Removed()
{
    delete this;
}

void kxGameMenu::AddMoney(const kxString& argument)
{
    kxConfig& config = GetConfig();
    // A negative number subtracts: with money at 500, the argument "-200" leaves 300.
    config.money = SaturatingAdd(config.money, LeadingInteger(argument));
    config.Save();
}

void kxGameMenu::AddRespect(const kxString& argument)
{
    kxConfig& config = GetConfig();
    config.respect = SaturatingAdd(config.respect, LeadingInteger(argument));
    config.Save();
}

void kxGameMenu::UnlockEveryCar()
{
    kxConfig& config = GetConfig();
    // Emptied first, so repeating the command does not pile up duplicates. Names that are not in
    // the catalogue drop out of the list as well.
    config.unlockedCars.clear();
    for (const auto& desc : GetVehicleCatalogue())
        config.unlockedCars.push_back(desc->name);
    config.Save();
}

void kxGameMenu::ShowRaces()
{
    for (const kxRaceRecord& record : GetConfig().raceRecords)
        kxLog::Print("%s: %s", record.name, kxString(record.won != 0 ? u"Won" : u"Lost"));
}

void PushGameMenu()
{
    kxEngine::Get().PushMLPFadeIn(new kxGameMenu(0), true); // deletes itself once removed
}
