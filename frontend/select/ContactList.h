// kxContactList: the five contacts of the mission select screen, each a page with the contact's
// picture and the list of missions the contact offers, and the unlocking rules of the player's
// progress.
//
// The list is built once per select screen: for every contact k (1 to 5) it lists the mission
// scripts "Scripts\Contact<k>_C*", "_B1*" to "_B4*" and "_BCAB*" (under "Scripts\MP\" for a
// network game), reads each script's mission node for the title, description, respect and money
// needed, AI mode, play-once flag and forced cars, and fills the settings store's mission table
// (contact i's missions are list i; the table is emptied first, so it never grows with visits).
// A mission is available when the profile has the money and the respect it needs and its index
// in the list is at most the number of missions won; only the first contact and one more per
// homie can be reached. The page counts the missions that can be started ("Open jobs") and
// lists what the selected one still needs, in red what the player lacks, the missions still to
// win among them. The pages slide in from the left when the contact changes.
//
// The owner is the select screen (kxNewSelectMenu): the list's buttons, pages and mission lists
// name the screen as their parent panel and are added as its children, so the screen's message
// handlers see their clicks; the screen calls Animate, Update and Render every frame and keeps a
// kxContactProfile that the list reads (never copies).
//
// The one thing to know: a contact may have no missions; then its page has no selected mission
// and GetSelectedRecord answers null (a start from it must do nothing). Indexes from the
// settings file or the network are clamped by SelectContact. The screen holds the two buttons
// as children: it must not be updated or drawn once the list is gone. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"
#include "frontend/gui/GuiButton.h"
#include "frontend/gui/GuiItem.h"
#include "frontend/gui/GuiList.h"
#include "frontend/gui/NewPanel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class kxTexture;

// What the unlocking rules read of the player's progress (the select screen's copy of the
// settings store's values).
struct kxContactProfile
{
    int32_t respect = 0;
    int32_t money = 0;
    int32_t homies = 0;
    int32_t missionsWon = 0;
};

struct kxMissionForcedCar
{
    uint32_t vehicleHash = 0; // HashVehicleName of the car's name; 0 = none
    int32_t colour = 0;
};

// One mission of a contact, read from a script's mission node.
struct kxMissionRecord
{
    std::vector<kxString> scriptFiles; // the script it was read from
    kxString title;
    kxString description;
    int32_t respectNeeded = 0;
    int32_t moneyNeeded = 0;
    int32_t aiMode = 0;
    uint8_t won = 0; // a play-once mission the store records as won
    std::array<kxMissionForcedCar, 4> forcedCars;
};

struct kxContactPage
{
    std::vector<kxMissionRecord> missions;
    kxNewPanel page; // shows "MS_Contact_<k>.dct"
    kxGuiList missionList;
    std::unique_ptr<kxTexture> picture;
};

class kxContactList
{
public:
    static constexpr int32_t kContactCount = 5;
    // Slide states.
    static constexpr int32_t kResting = 0, kLeavingToNext = 1, kLeavingToPrevious = 2;
    static constexpr float kHiddenX = -600.0f, kTopY = 50.0f, kSwitchX = -500.0f;
    static constexpr float kTextWidth = 230.0f;

    // Builds the five pages from the mission scripts (the network flag picks "Scripts\MP\").
    // selectScreen and profile must outlive the list.
    kxContactList(kxNewPanel& selectScreen, const kxContactProfile& profile, bool network);
    ~kxContactList();
    kxContactList(const kxContactList&) = delete;
    kxContactList& operator=(const kxContactList&) = delete;

    // Makes the contact current with the slide state, selects the mission row and scrolls to
    // it. The contact is clamped to the pages, the mission to the contact's rows.
    void SelectContact(int32_t contact, int32_t slideState, int32_t mission);
    // False at the first contact; otherwise the page starts leaving towards the previous one.
    bool PreviousContact();
    // False when the current contact equals the homies value or is the last; otherwise the page
    // starts leaving towards the next one.
    bool NextContact();
    // Slide position (-600, 50), resting, availability recomputed.
    void ResetSlide();
    // The buttons' activity, every row's colour and the selected mission's availability.
    void RefreshAvailability();

    void Animate(float frameTime);
    // The current page's Update.
    void Update(const kxGuiContext& context);
    // The page, its texts, then the next and previous buttons over them.
    void Render(const kxGuiContext& context);
    // Runs `draw` with the two buttons hidden: the screen's own drawing leaves them to Render.
    void HideButtonsWhile(const std::function<void()>& draw);

    void MoveSelectionUp();
    void MoveSelectionDown();
    // Missions of the current page that can be started: money, respect and won missions met.
    int32_t CountReachable() const;
    // What keeps the selected mission from starting, as the page's needs lines say it: the
    // first that the profile falls short of (missions to win, money, respect). Empty when it
    // can start or there is none.
    kxString WhyNotAvailable() const;

    // The client of a network game cannot browse: the buttons and pages go inactive (the
    // buttons hidden too) when the flag is clear.
    void SetHost(bool host);

    // --- Read by the screen and the sections ---
    int32_t GetCurrentContact() const { return m_currentContact; }
    // The current list's selected row; -1 when the contact has no missions.
    int32_t GetSelectedMission() const;
    bool IsSelectedMissionAvailable() const { return m_selectedAvailable != 0; }
    // The current contact's selected mission; null when there is none.
    const kxMissionRecord* GetSelectedRecord() const;
    const std::vector<kxMissionRecord>& GetMissions(int32_t contact) const;
    const std::vector<kxMissionRecord>& GetCurrentMissions() const { return GetMissions(m_currentContact); }
    kxContactPage& GetPage(int32_t contact);
    kxGuiList& GetCurrentMissionList() { return GetPage(m_currentContact).missionList; }
    // True for the id of any contact's mission list.
    bool IsMissionList(uint32_t itemId) const;
    kxGuiButton& GetPreviousButton() { return m_previousButton; }
    kxGuiButton& GetNextButton() { return m_nextButton; }
    int32_t GetSlideState() const { return m_slideState; }
    const kxVector2& GetSlidePosition() const { return m_slidePosition; }

    // --- The rules, for the page and the tests ---
    // Money and respect met, and the list index at most the won-mission count.
    static bool IsAvailable(const kxContactProfile& profile, const kxMissionRecord& mission, int32_t index);
    // How many more missions must be won before the mission at the list index can start.
    static int32_t WinsShort(const kxContactProfile& profile, int32_t index);
    // The needs line of missions still to win ("Win one more job first"); empty for none.
    static kxString WinsShortText(int32_t wins);
    // The language key of the respect line: 50200 when the respect suffices, else by how much
    // it falls short: 50201 up to 50, 50202 up to 100, 50203 up to 250, 50204 above.
    static int32_t RespectTextKey(int32_t respectNeeded, int32_t respect);

    uint8_t host = 1;
    uint8_t singlePlayer = 1;

private:
    void AddMissions(int32_t contact, const kxString& pattern);
    void PlaceItems();

    kxVector2 m_slidePosition{kHiddenX, kTopY};
    kxNewPanel& m_selectScreen;
    const kxContactProfile& m_profile;
    std::array<kxContactPage, kContactCount> m_pages;
    int32_t m_currentContact = 0;
    uint8_t m_selectedAvailable = 0;
    int32_t m_slideState = kResting;
    kxGuiButton m_nextButton;
    kxGuiButton m_previousButton;
};
