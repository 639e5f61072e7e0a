/*
 * Runs the mission select screen frame by frame and turns the choice made on it into a mission
 * start. The constructor builds the contacts and the back button. SetSinglePlayer and SetHost have
 * to be settled before CreateSection, and Populate then restores the remembered contact and
 * mission. Update handles keys first, then the children, the contacts and the section, and clicks
 * come back through the message handlers. StartMission writes the choice to the settings, reads it
 * back from there, draws a script and the opponents' cars, and pushes the loading screen.
 */
#include "frontend/select/NewSelectMenu.h"

#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/net/ServerScene.h"
#include "frontend/Config.h"
#include "frontend/FrontEnd.h"
#include "frontend/LoadScreen.h"
#include "frontend/Options.h"
#include "frontend/gui/GuiEditField.h"
#include "frontend/gui/GuiKeys.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/select/SinglePlayerSection.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "script/MissionHost.h"
#include "script/ScriptParameter.h"
#include "vehicles/VehicleDesc.h"
#include "world/Environment.h"
#include "world/game/GameScreen.h"

#include <algorithm>

namespace
{
constexpr int32_t kBackText = 50000;
constexpr int32_t kEscape = 1, kEnter = 28, kKeypadEnter = 156;
constexpr int32_t kPageUp = 201, kLeft = 203, kRight = 205, kPageDown = 209;
// Share of the remaining way covered per second: a frame of 0.02 s closes 18% of the gap, so the
// first step from 900 towards 540 moves the button by about 65.
constexpr float kBackButtonRate = 9.0f;
// A refused start says why just above the start button, right-aligned to it, fading at the end.
constexpr float kRefusalRise = 22.0f;
constexpr int32_t kNoAnchor = 9;
// In seconds: the text keeps full strength until the last half second, and with 0.25 s left it is
// drawn at alpha 0.5.
constexpr float kRefusalFade = 0.5f;

// Shared by all screens and null until SetLobbySectionFactory is called; without it a network game
// gets no section.
kxNewSelectMenu::SectionFactory g_lobbySectionFactory = nullptr;

// Every catalogue vehicle that passes the test, in each of its colours.
template <typename Test>
std::vector<kxOpponentCar> EveryColourOf(Test test)
{
    std::vector<kxOpponentCar> cars;
    for (const auto& desc : GetVehicleCatalogue())
    {
        if (!test(*desc))
            continue;
        // A vehicle without skins still counts as having one colour, number 0, so it stays among
        // the candidates.
        const int32_t colours = std::max<int32_t>(1, static_cast<int32_t>(desc->skins.size()));
        for (int32_t colour = 0; colour < colours; ++colour)
            cars.push_back({desc.get(), colour});
    }
    return cars;
}
} // namespace

// --- The rules of a mission start ---

std::vector<kxOpponentCar> OpponentCandidates(int32_t aiMode, const kxVehicleDesc& playerCar, int32_t playerColour)
{
    const int32_t playerClass = playerCar.numbers.vehicleClass;
    std::vector<kxOpponentCar> cars;
    switch (aiMode)
    {
    // A case falls through only with an empty list, so the next rule starts afresh. For a class 3
    // player with no higher class in the catalogue, this mode tries the other class 3 vehicles and
    // then the player's own car in other colours.
    case kxAIMode_HigherClass:
        cars = EveryColourOf([&](const kxVehicleDesc& desc) { return desc.numbers.vehicleClass > playerClass; });
        if (!cars.empty())
            return cars;
        [[fallthrough]];
    case kxAIMode_EqualClass:
        // The player's vehicle is left out by address, not by name, so playerCar must be the
        // catalogue's own object. A copy would let the same vehicle in as an opponent.
        cars = EveryColourOf(
            [&](const kxVehicleDesc& desc) { return &desc != &playerCar && desc.numbers.vehicleClass == playerClass; });
        if (!cars.empty())
            return cars;
        [[fallthrough]];
    case kxAIMode_EqualType:
        // With four skins and player colour 2 this gives colours 0, 1 and 3. A car with no skins
        // gives an empty list, which DrawOpponentCars answers with its fall-back.
        for (int32_t colour = 0; colour < static_cast<int32_t>(playerCar.skins.size()); ++colour)
            if (colour != playerColour)
                cars.push_back({&playerCar, colour});
        return cars;
    // A single candidate is enough for several racers, as DrawOpponentCars refills its pool after
    // each draw and hands out the same pair again.
    case kxAIMode_EqualColour:
        return {{&playerCar, playerColour}};
    default:
        return {};
    }
}

std::vector<kxOpponentCar> DrawOpponentCars(const std::vector<kxOpponentCar>& candidates, int32_t count,
                                            const kxOpponentCar& fallback)
{
    std::vector<kxOpponentCar> drawn;
    std::vector<kxOpponentCar> pool = candidates;
    for (int32_t k = 0; k < count; ++k)
    {
        // An empty list (AI mode 0 for a car of one colour, or a mode without a rule) would
        // draw from nothing: the racers then take the player's car and colour.
        if (pool.empty())
        {
            drawn.push_back(fallback);
            continue;
        }
        // The check above keeps the divisor from being zero, and the unsigned remainder stays
        // below the pool's size.
        const size_t index = static_cast<size_t>(kxRand()) % pool.size();
        drawn.push_back(pool[index]);
        // The pair was copied into drawn before it is erased here. With two candidates and three
        // racers, the first two draws use both, the pool fills again, and the third racer gets
        // either one.
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(index));
        if (pool.empty())
            pool = candidates;
    }
    return drawn;
}

kxString ChooseScriptVariant(const std::vector<kxString>& files)
{
    if (files.empty())
        return kxString();
    std::vector<int32_t> plays;
    for (const kxString& file : files)
    {
        // Both names are upper-cased, so a record written in another letter case still counts as a
        // play of this file.
        const kxString upper = file.Upper();
        int32_t count = 0;
        // Won and lost races count alike, since only the name is looked at.
        for (const kxRaceRecord& record : GetConfig().raceRecords)
            if (record.name.Upper() == upper)
                ++count;
        plays.push_back(count);
    }
    // The early return for no files matters here: the minimum of an empty range could not be read.
    // Play counts of 2, 0, 1, 0 give a least of 0 and leave the second and fourth files to choose
    // from.
    const int32_t least = *std::min_element(plays.begin(), plays.end());
    std::vector<kxString> candidates;
    for (size_t i = 0; i < files.size(); ++i)
        if (plays[i] == least)
            candidates.push_back(files[i]);
    // At least one file has the least count, so the divisor is not zero.
    return candidates[static_cast<size_t>(kxRand()) % candidates.size()];
}

// --- kxNewSelectMenu ---

kxNewSelectMenu::kxNewSelectMenu(bool network)
{
    kxVideo* video = GetFrontEndDevices().video;
    // The scenery behind the menu is changed only when a game screen exists; the rest of the
    // constructor does not depend on it.
    if (kxGameScreen* screen = kxGameScreen::Get())
    {
        screen->ResetEnvironment();
        screen->GetEnvironment().LoadArea(screen->GetVideo(), u"Skies\\Evening1", screen->GetWorldParams());
    }
    LoadVehicleCatalogue(false, video);
    // The profile must hold the player's figures before the contact list receives it on the next
    // line.
    TakeProfile();
    m_contacts = std::make_unique<kxContactList>(*this, m_profile, network);

    SetPosition(0.0f, 0.0f);
    SetSize(800.0f, 600.0f);
    frameShown = false;
    look.SetTexture(u"MS_background.dct");

    backButton.caption = kxGuiText(FrontEndText(kBackText), TextStyleB20);
    backButton.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    backButton.caption.SetOffsetCentred(20.0f, 0.0f, 30.0f);
    backButton.SetSize(200.0f, 30.0f);
    backButton.look.SetVisible(false);
    // The starting x of 900 lies beyond the panel's width of 800, so the button begins out of
    // sight and Animate slides it in.
    backButton.SetPosition(kBackButtonStartX, kBackButtonY);
    backButton.SetParentPanel(this);
    AddChild(&backButton);

    // Without a video device there is no pointer picture, and Render then leaves the pointer out.
    if (video)
        m_pointer.reset(video->LoadTexture(u"Mouse.KXT"));
}

// m_section owns nothing and points into one of the two section owners, so it is cleared before
// they are released.
kxNewSelectMenu::~kxNewSelectMenu()
{
    // The sections and the contacts hold items the panel lists; they go before the panel.
    m_section = nullptr;
    m_lobbySection.reset();
    m_singlePlayerSection.reset();
    m_contacts.reset();
}

void kxNewSelectMenu::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnItemClicked>(kxItemClicked_Type());
    map.On<&ThisClass::OnItemStateChanged>(kxItemStateChanged_Type());
    map.On<&ThisClass::OnKeyDown>(kxKeyDownMessage_Type());
    map.On<&ThisClass::OnItemDoubleClicked>(kxItemDoubleClicked_Type());
}

void kxNewSelectMenu::SetLobbySectionFactory(SectionFactory factory)
{
    // Has to be set before CreateSection runs for a network game, which calls it to make the
    // section.
    g_lobbySectionFactory = factory;
}

void kxNewSelectMenu::TakeProfile()
{
    const kxConfig& config = GetConfig();
    // The values are matched by position, so this order must follow the member order of
    // kxContactProfile.
    m_profile = {config.respect, config.money, config.homies, config.missionsWon};
}

void kxNewSelectMenu::SetHost(bool on)
{
    // The screen keeps its own copy besides the contacts' one, because Update and Animate test it
    // to decide who browses and whose profile is shown.
    m_host = on ? 1 : 0;
    m_contacts->SetHost(on);
}

// Reads m_singlePlayer and m_host, so both must be set beforehand. Either kind of section ends up
// with the car, name and toggle from the settings.
void kxNewSelectMenu::CreateSection()
{
    if (m_singlePlayer)
    {
        m_singlePlayerSection = std::make_unique<kxSinglePlayerSection>(this);
        m_section = m_singlePlayerSection.get();
    }
    else
    {
        // Returning here leaves the screen without a section, which is why the other methods test
        // m_section before using it.
        if (!g_lobbySectionFactory)
        {
            kxLog::Print("kxNewSelectMenu: no lobby section for a network game");
            return;
        }
        // The factory hands over ownership of a raw pointer; m_section is just a second,
        // non-owning view of it.
        m_lobbySection.reset(g_lobbySectionFactory(*this));
        m_section = m_lobbySection.get();
        if (!m_section)
            return;
        m_section->singlePlayer = 0;
        m_contacts->host = m_host;
        m_contacts->singlePlayer = m_singlePlayer;
        if (!m_host)
            m_contacts->SetHost(false);
    }
    const kxConfig& config = GetConfig();
    m_section->SelectCarByName(config.selectedCar, config.selectedCarColour);
    m_section->nameField.SetText(config.playerName);
    m_section->SetToggle(config.optionToggle != 0);
}

void kxNewSelectMenu::Populate()
{
    const kxConfig& config = GetConfig();
    // The mission is selected before the section is refreshed below, since Refresh asks for the
    // forced car of the selected mission.
    m_contacts->SelectContact(config.selectedContact, kxContactList::kResting, config.selectedMission);
    m_contacts->ResetSlide();
    if (m_section)
    {
        m_section->Reset();
        m_section->Refresh();
    }
    // Puts the button back at its start, so that it slides in again each time the screen is
    // populated.
    m_backButtonPosition = {kBackButtonStartX, kBackButtonY};
    backButton.SetPosition(m_backButtonPosition.x, m_backButtonPosition.y);
    m_opened = 1;
}

// True means only that a mission is selected. The hash may still be 0, which
// kxSelectSection::Refresh takes as no forced car. On false the two outputs are left untouched.
bool kxNewSelectMenu::GetSelectedForcedCar(int32_t& vehicleHash, int32_t& colour) const
{
    const kxMissionRecord* mission = m_contacts->GetSelectedRecord();
    if (!mission)
        return false;
    vehicleHash = static_cast<int32_t>(mission->forcedCars[0].vehicleHash);
    colour = mission->forcedCars[0].colour;
    return true;
}

void kxNewSelectMenu::LockGarage(int32_t vehicleHash, int32_t colour)
{
    if (m_section)
        m_section->LockGarage(vehicleHash, colour);
}

void kxNewSelectMenu::UnlockGarage()
{
    if (m_section)
        m_section->UnlockGarage();
}

void kxNewSelectMenu::Animate(const kxGuiContext& context)
{
    if (m_leaving)
        return;
    // Done each frame, so the garage follows the selected mission's forced car without being told
    // of a change.
    if (m_section)
        m_section->Refresh();
    // A participant's profile comes from the host through SetProfile; copying its own settings
    // here would overwrite that on the next frame.
    if (m_singlePlayer || m_host)
        TakeProfile();
    kxNewPanel::Animate(context);
    // The hover timer is static and belongs to no single button, so the screen advances it here
    // once per frame.
    kxGuiButton::AdvanceHoverTimer(context.frameTime);
    m_contacts->Animate(context.frameTime);
    if (m_section)
        m_section->Animate(context);
    // The clamp yields exactly 0.0, which makes the equality test below reliable.
    m_refusalTime = std::max(0.0f, m_refusalTime - context.frameTime);
    if (m_refusalTime == 0.0f)
        m_refusal = kxString();
    if (m_backButtonPosition.x > kBackButtonRestX)
    {
        m_backButtonPosition.x = Lerp(m_backButtonPosition.x, kBackButtonRestX, context.frameTime * kBackButtonRate);
        backButton.SetPosition(m_backButtonPosition.x, m_backButtonPosition.y);
    }
}

bool kxNewSelectMenu::EnterStarts(const kxGuiContext& context) const
{
    // A click in the garage (a colour, the car arrows) moves the focus there; Enter still
    // starts, as no garage item takes Enter itself.
    const kxGuiItem* top = context.Top();
    const bool focus = context.Size() == 1 || top == &m_contacts->GetCurrentMissionList() ||
                       (m_section && m_section->IsGarageItem(top));
    // The null test is needed: with no section, m_section and the single-player pointer are both
    // null and would compare equal.
    return focus && m_section != nullptr && m_section == m_singlePlayerSection.get();
}

bool kxNewSelectMenu::EnterPressesLobbyStart(const kxGuiContext& context) const
{
    // The null test comes first for the same reason as in EnterStarts, and it also guards the look
    // at the start button. An inactive button ignores Enter.
    if (m_section == nullptr || m_section != m_lobbySection.get() || !m_section->startButton.IsActive())
        return false;
    // Enter in a text being typed belongs to that text (a chat line, a name).
    return !IsTypingText(context);
}

void kxNewSelectMenu::Update(const kxGuiContext& context)
{
    const bool singlePlayer = m_section != nullptr && m_section == m_singlePlayerSection.get();
    // Set each frame, as both the selection and what makes a mission available can change while
    // the screen is open.
    if (singlePlayer)
        m_section->startButton.SetRefused(!m_contacts->IsSelectedMissionAvailable());

    // Escape returns at once, so no child, contact or section reacts in a frame in which the
    // screen is being left.
    if (GuiWasPressed(kEscape))
    {
        PlayGuiSound(u"click.wav");
        Leave();
        return;
    }
    // The two branches exclude each other: EnterStarts needs the single-player section, the other
    // needs the lobby section. The start is not silent here because no button was clicked to make
    // a sound.
    if ((GuiWasPressed(kEnter) || GuiWasPressed(kKeypadEnter)) && EnterStarts(context))
        StartMission(false);
    else if ((GuiWasPressed(kEnter) || GuiWasPressed(kKeypadEnter)) && EnterPressesLobbyStart(context))
        m_section->startButton.Press(); // the host starts, a participant says it is ready

    for (kxGuiItem* child : GetChildren())
    {
        // Tested before each child, so that when one child's click leads to Leave the children
        // after it are not updated.
        if (m_leaving)
            return;
        child->Update(context);
    }
    // Covers a Leave caused by the last child, which the test inside the loop no longer sees.
    if (m_leaving)
        return;
    kxGuiWindow::Update(context);

    // A participant of a network game gets neither the contacts' update nor the browsing keys
    // below.
    const bool browses = m_singlePlayer || m_host;
    if (browses)
        m_contacts->Update(context);
    if (m_section)
        m_section->Update(context);

    // The call that turns the page stands last, so it runs only when the key was pressed, and its
    // result keeps the click silent when there is no page to turn to.
    if (browses && GuiWasPressed(kPageUp) && m_contacts->PreviousContact())
        PlayGuiSound(u"click.wav");
    if (browses && GuiWasPressed(kPageDown) && m_contacts->NextContact())
        PlayGuiSound(u"click.wav");

    // The arrow keys of a text being typed (the chat, a name) belong to it.
    const bool typing = IsTypingText(context);
    // A forced car blocks the arrow keys just as LockGarage switches off the arrow buttons;
    // otherwise the keys would get round the lock.
    if (m_section && !m_section->GetPreview().HasForcedCar() && !typing)
    {
        if (GuiWasPressed(kLeft))
        {
            PlayGuiSound(u"click.wav");
            m_section->PreviousCar();
        }
        if (GuiWasPressed(kRight))
        {
            PlayGuiSound(u"click.wav");
            m_section->NextCar();
        }
    }

    if (browses && !typing && !context.IsTop(&m_contacts->GetCurrentMissionList()))
    {
        if (GuiIsPressedRepeat(kUp, kRepeatDelay, kRepeatInterval))
            m_contacts->MoveSelectionUp();
        if (GuiIsPressedRepeat(kDown, kRepeatDelay, kRepeatInterval))
            m_contacts->MoveSelectionDown();
    }
}

void kxNewSelectMenu::Render(const kxGuiContext& context)
{
    // The contact buttons are this panel's children for their clicks, but they lie over the
    // contact page: the list draws them after the page, not the panel before it.
    m_contacts->HideButtonsWhile([&] { kxNewPanel::Render(context); });
    m_contacts->Render(context);
    if (m_section)
        m_section->Render(context);
    kxOverlay* overlay = GuiOverlay();
    if (overlay && m_section && !m_refusal.IsEmpty() && TextStyleB15)
    {
        // The text is placed by its right edge: with the button ending at x 700 and a text 150
        // wide, drawing starts at 550.
        const kxVector2 start = m_section->startButton.GetAbsolutePosition();
        const float right = start.x + m_section->startButton.GetWidth();
        const float alpha = std::min(1.0f, m_refusalTime / kRefusalFade);
        overlay->DrawStringAligned(m_refusal, TextStyleB15,
                                   {right - TextStyleB15->StringWidth(m_refusal), start.y - kRefusalRise}, kNoAnchor,
                                   kxColour(1.0f, 0.0f, 0.0f, alpha), overlay->GetAlphaShader(), false);
    }
    // Drawn last, so the pointer lies over the page, the section and the refusal text.
    if (overlay && m_pointer && !context.IsEmpty())
    {
        const kxVector2 pointer = GuiPointer();
        const float width = m_pointer->GetImageWidth(), height = m_pointer->GetImageHeight();
        overlay->DrawImageScaled(m_pointer.get(), {0.0f, 0.0f, width, height},
                                 {pointer.x, pointer.y, pointer.x + width, pointer.y + height},
                                 kxColour(1.0f, 1.0f, 1.0f, 1.0f), overlay->GetAlphaShader());
    }
}

// Senders are told apart by id alone. The contacts' buttons and the back button come first because
// they work without a section.
void kxNewSelectMenu::OnItemClicked(const kxItemClickedData& data)
{
    if (data.id == m_contacts->GetPreviousButton().GetId())
    {
        m_contacts->PreviousContact();
        return;
    }
    if (data.id == m_contacts->GetNextButton().GetId())
    {
        m_contacts->NextContact();
        return;
    }
    if (data.id == backButton.GetId())
    {
        Leave();
        return;
    }
    if (!m_section)
        return;
    // Passes the opposite of the present state, so each click flips the toggle.
    if (data.id == m_section->toggleButton.GetId())
        m_section->SetToggle(m_section->toggleState == 0);
    else if (data.id == m_section->startButton.GetId())
    {
        // In a lobby the click is left to the lobby section, which starts the network game itself.
        if (m_section == m_singlePlayerSection.get())
            StartMission(true);
    }
    else if (data.id == m_section->previousCarButton.GetId())
        m_section->PreviousCar();
    else if (data.id == m_section->nextCarButton.GetId())
        m_section->NextCar();
    else if (const int32_t colour = m_section->FindColourButton(data.id); colour >= 0)
    {
        // A colour button gives only its place in its row, so the car index is read from the
        // section and kept. The old colour is read along with it and dropped.
        int32_t index = 0, current = 0;
        m_section->GetSelection(index, current);
        m_section->SelectCar(index, colour);
    }
}

void kxNewSelectMenu::OnItemStateChanged(const kxItemStateChangedData& data)
{
    if (!m_contacts->IsMissionList(data.id))
        return;
    // What a refused start said was about the mission selected then.
    m_refusal = kxString();
    m_refusalTime = 0.0f;
    // Shows the new mission's forced car at once, without waiting for the next Animate.
    if (m_section)
        m_section->Refresh();
}

void kxNewSelectMenu::OnKeyDown(const kxKeyMessageData& data)
{
    if (data.key == kEscape && data.id == kxNewPanel::GetId())
        Leave();
}

void kxNewSelectMenu::OnItemDoubleClicked(const kxItemDoubleClickedData& data)
{
    if (m_contacts->IsMissionList(data.id) && m_singlePlayer)
        StartMission(false);
}

void kxNewSelectMenu::Leave()
{
    // Set before the next screen is pushed; Animate and the child loop in Update go by this flag.
    m_leaving = 1;
    // A network game's lobby goes back to the connect screen (its section leaves the session).
    kxMLP* next = m_section && m_section == m_lobbySection.get() ? GetMPScreen() : GetMainMenu();
    if (next)
        kxEngine::Get().PushMLPFadeIn(next, true);
}

// Needs a section, which StartMission has checked. Only the settings in memory change.
void kxNewSelectMenu::StoreChoice()
{
    kxConfig& config = GetConfig();
    config.playerName = m_section->nameField.GetText();
    kxString car;
    int32_t colour = 0;
    // If no car is selected, the car and colour stored earlier stay as they are.
    if (m_section->GetSelectedCar(car, colour))
    {
        config.selectedCar = car;
        config.selectedCarColour = colour;
    }
    config.selectedContact = m_contacts->GetCurrentContact();
    // A negative mission index is stored as 0, so Populate later gets a usable position.
    config.selectedMission = std::max(0, m_contacts->GetSelectedMission());
    config.optionToggle = m_section->toggleState;
}

void kxNewSelectMenu::AddRacer(kxScene& scene, const kxString& parameterName, const kxString& racerName,
                               const kxString& carName, int32_t colour, uint8_t firstFlag, bool computer)
{
    auto* racer = new kxRushCreatePlayerParameter(); // the scene owns it; the game menu deletes it
    racer->name = parameterName;
    racer->displayName = racerName;
    racer->carName = carName;
    racer->skinIndex = colour;
    // For the player this is the option toggle, while computer racers are passed 1.
    racer->automaticGearbox = firstFlag;
    racer->computerRacer = computer ? 1 : 0;
    // Ownership passes to the scene only on success. A refused racer is deleted here and its id
    // never reaches the player list.
    if (!scene.AddEntity(racer))
    {
        delete racer;
        return;
    }
    GlobalPlayerList().push_back(racer->GetId());
}

void kxNewSelectMenu::StartMission(bool silent)
{
    // With no section at all both sides are null and the call goes on, hence the separate test of
    // m_section below.
    if (m_section != m_singlePlayerSection.get())
        return; // the lobby section starts a network game itself
    const kxMissionRecord* mission = m_contacts->GetSelectedRecord();
    if (!m_contacts->IsSelectedMissionAvailable() || !mission || !m_section)
    {
        if (!silent)
            PlayGuiSound(u"false.wav");
        // The player is told what the mission still waits for, not left with a button that
        // does nothing.
        m_refusal = m_contacts->WhyNotAvailable();
        // With no reason to show, the timer stays at zero.
        m_refusalTime = m_refusal.IsEmpty() ? 0.0f : kRefusalSeconds;
        if (mission)
            kxLog::Print("kxNewSelectMenu: \"%s\" cannot start yet: %s", mission->title, m_refusal);
        return;
    }
    if (!silent)
        PlayGuiSound(u"Click.wav");
    // Must come before the lines below, which take the player's name, car, colour and toggle from
    // the settings and not from the section.
    StoreChoice();
    const kxConfig& config = GetConfig();

    m_startedScript = ChooseScriptVariant(mission->scriptFiles);
    // Drops the ids of an earlier start; AddRacer then appends the player first and the computer
    // racers after.
    GlobalPlayerList().clear();

    auto& catalogue = GetVehicleCatalogue();
    const int32_t playerIndex = FindVehicleByName(config.selectedCar, true);
    kxScene* scene = GetMissionHost().GetGameScene();
    // The index is cast to an unsigned type below, so a negative result must be turned away first.
    if (scene && playerIndex >= 0)
    {
        const kxVehicleDesc& playerCar = *catalogue[static_cast<size_t>(playerIndex)];
        const std::vector<kxOpponentCar> candidates =
            OpponentCandidates(mission->aiMode, playerCar, config.selectedCarColour);
        // Returns one car per racer even with no candidates, so the loop below can index it
        // without a check.
        const std::vector<kxOpponentCar> opponents =
            DrawOpponentCars(candidates, kComputerRacers, {&playerCar, config.selectedCarColour});
        AddRacer(*scene, u"Player 1", config.playerName, config.selectedCar, config.selectedCarColour,
                 config.optionToggle, false);
        // The numbers are offset by one: k = 1 makes "Player 2" named "AI 1", and k = 3 makes
        // "Player 4" named "AI 3".
        for (int32_t k = 1; k <= kComputerRacers; ++k)
        {
            const kxOpponentCar& car = opponents[static_cast<size_t>(k - 1)];
            AddRacer(*scene, FormatWide("Player %d", k + 1), FormatWide("AI %d", k), car.vehicle->name, car.colour, 1,
                     true);
        }
    }

    auto* loading = new kxLoadScreen(); // deletes itself once the game screen covers it
    loading->scriptPath = m_startedScript;
    loading->worldPath = u"Maps\\World.KXW";
    kxEngine::Get().PushMLPFadeIn(loading, true);
}
