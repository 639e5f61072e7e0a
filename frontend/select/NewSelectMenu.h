// kxNewSelectMenu: the mission select screen, where the player picks a contact, a mission, a
// vehicle and its colour, and starts the mission; and the rules of a mission start that tests
// reach on their own (the script variant, the computer racers' cars).
//
// The screen is a full-screen panel held and driven by the game menu (frontend/GameMenu.h),
// which hands it its focus stack, the frame time and the draw calls. It holds a back button
// at the top right, the contact pages with their mission lists on the left
// (frontend/select/ContactList.h) and one section on the right: the single-player section
// (frontend/select/SinglePlayerSection.h) or, in a network game, the lobby section; both are
// kxSelectSections. Its message map hears every button, list and field of the three parts.
//
// A single-player start stores the choice in the settings store (unsaved), makes one racer
// description for the player and three for computer racers in the game scene (their ids in the
// game's player list) and pushes the loading screen.
//
// The one thing to know: Leave sets the leaving flag and pushes the next screen; from then on
// the screen neither animates nor updates its children, and the game menu deletes it with
// itself once it has been taken off the engine's stack. Main thread only.
#pragma once

#include "frontend/gui/GuiButton.h"
#include "frontend/gui/GuiMessages.h"
#include "frontend/gui/NewPanel.h"
#include "frontend/select/ContactList.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxScene;
class kxSelectSection;
class kxTexture;
class kxVehicleDesc;

// A computer racer's car: a catalogue vehicle and one of its colours.
struct kxOpponentCar
{
    const kxVehicleDesc* vehicle = nullptr;
    int32_t colour = 0;

    bool operator==(const kxOpponentCar&) const = default;
};

// The AI modes of a mission's header.
enum kxAIMode : int32_t
{
    kxAIMode_EqualType = 0,   // the player's car in its other colours
    kxAIMode_EqualColour = 1, // the player's car in the player's colour
    kxAIMode_EqualClass = 2,  // the other vehicles of the player's class
    kxAIMode_HigherClass = 3,
};

// The candidate cars of the computer racers for the player's car and colour, by AI mode (with
// the fall-backs: a higher class to the same class, the same class to the player's car in its
// other colours); empty for other modes, and for mode 0 with a car of one colour.
std::vector<kxOpponentCar> OpponentCandidates(int32_t aiMode, const kxVehicleDesc& playerCar, int32_t playerColour);
// The cars of count racers drawn from the candidates with kxRand(): each drawn pair leaves the
// pool, and an emptied pool fills again, so no pair repeats before every pair was used. With no
// candidates every racer takes the fall-back car.
std::vector<kxOpponentCar> DrawOpponentCars(const std::vector<kxOpponentCar>& candidates, int32_t count,
                                            const kxOpponentCar& fallback);
// The script to start of a mission's files: among those played least often (race records of
// the same name, compared upper-cased) the one at kxRand() % their count; empty for no files.
kxString ChooseScriptVariant(const std::vector<kxString>& files);

class kxNewSelectMenu : public kxNewPanel
{
    KX_ENTITY_CLASS(kxNewSelectMenu, kxNewPanel)
public:
    static constexpr float kBackButtonStartX = 900.0f;
    static constexpr float kBackButtonRestX = 540.0f;
    static constexpr float kBackButtonY = 10.0f;
    static constexpr int32_t kComputerRacers = 3;

    // The network flag chooses the single-player or the network missions of the contacts.
    explicit kxNewSelectMenu(bool network);
    ~kxNewSelectMenu() override;

    void SetSinglePlayer(bool on) { m_singlePlayer = on ? 1 : 0; }
    // A client of a network game cannot browse the contacts.
    void SetHost(bool on);
    // The single-player section, or the lobby section (made by the lobby's factory).
    void CreateSection();
    void StartMission(bool silent);
    void Leave();

    void Update(const kxGuiContext& context) override;
    void Animate(const kxGuiContext& context) override;
    void Render(const kxGuiContext& context) override;
    void Populate() override;

    virtual void OnItemClicked(const kxItemClickedData& data);
    virtual void OnItemStateChanged(const kxItemStateChangedData& data);
    virtual void OnKeyDown(const kxKeyMessageData& data);
    virtual void OnItemDoubleClicked(const kxItemDoubleClickedData& data);

    // The garage shows the selected mission's forced car, or the player's again.
    void LockGarage(int32_t vehicleHash, int32_t colour);
    void UnlockGarage();
    // The selected mission's first forced car; false without a selected mission.
    bool GetSelectedForcedCar(int32_t& vehicleHash, int32_t& colour) const;

    // The game menu's network flag made the lobby section: the lobby's layer supplies it.
    using SectionFactory = kxSelectSection* (*)(kxNewSelectMenu& screen);
    static void SetLobbySectionFactory(SectionFactory factory);

    const kxContactProfile& GetProfile() const { return m_profile; }
    // Takes the profile copy from the settings store.
    void TakeProfile();
    // A participant of a network game takes the host's profile instead: it browses the host's
    // contacts and missions, and its section shows the host's money and rank.
    void SetProfile(const kxContactProfile& profile) { m_profile = profile; }
    kxContactList& GetContacts() { return *m_contacts; }
    kxSelectSection* GetSection() const { return m_section; }
    kxSelectSection* GetSinglePlayerSection() const { return m_singlePlayerSection.get(); }
    kxSelectSection* GetLobbySection() const { return m_lobbySection.get(); }
    bool IsSinglePlayer() const { return m_singlePlayer != 0; }
    bool IsHost() const { return m_host != 0; }
    bool IsLeaving() const { return m_leaving != 0; }
    bool IsOpened() const { return m_opened != 0; }
    // The script the last StartMission started; empty before.
    const kxString& GetStartedScript() const { return m_startedScript; }
    // Why the last start was refused, shown above the start button for a while; empty when
    // nothing is shown.
    const kxString& GetRefusal() const { return m_refusal; }
    static constexpr float kRefusalSeconds = 4.0f;

    kxGuiButton backButton;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    // True when Enter may start the mission: the focus stack holds only the screen, or its top
    // is the current mission list or the section's start button.
    bool EnterStarts(const kxGuiContext& context) const;
    // In a network lobby Enter presses the start button (its click or refused sound with it),
    // unless a text is being typed.
    bool EnterPressesLobbyStart(const kxGuiContext& context) const;
    void StoreChoice();
    // One racer description in the game scene, its id appended to the player list.
    void AddRacer(kxScene& scene, const kxString& parameterName, const kxString& racerName, const kxString& carName,
                  int32_t colour, uint8_t firstFlag, bool computer);

    kxVector2 m_backButtonPosition{kBackButtonStartX, kBackButtonY};
    uint8_t m_singlePlayer = 1;
    uint8_t m_host = 1;
    uint8_t m_leaving = 0;
    kxContactProfile m_profile; // before the contacts, which read it
    std::unique_ptr<kxContactList> m_contacts;
    std::unique_ptr<kxSelectSection> m_singlePlayerSection;
    std::unique_ptr<kxSelectSection> m_lobbySection;
    kxSelectSection* m_section = nullptr;
    std::unique_ptr<kxTexture> m_pointer;
    int32_t m_opened = 0;
    kxString m_startedScript;
    kxString m_refusal;
    float m_refusalTime = 0.0f;
};
