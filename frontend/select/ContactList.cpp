/*
 * Builds one page per contact from the mission scripts on disk, then slides, colours and draws
 * those pages for the select screen. The constructor loads each script into the game scene just
 * long enough to copy its settings, filling both the page's records and the settings store's table
 * in the same order. A mission's position in that order is its row, its key into both lists and
 * the number of wins it waits for, so the three must stay in step. Changing contact only sets a
 * slide state; Animate makes the switch once the old page is far enough left, then refreshes what
 * the profile allows.
 */
#include "frontend/select/ContactList.h"

#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/core/Format.h"
#include "engine/files/FileSource.h"
#include "engine/scene/Scene.h"
#include "frontend/Config.h"
#include "frontend/Options.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/gui/GuiText.h"
#include "render/Texture.h"
#include "script/MissionHost.h"
#include "script/NodeFactory.h"
#include "script/StartTrigger.h"
#include "vehicles/VehicleDesc.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr int32_t kAlignTopLeft = 9;
const kxColour kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const kxColour kRed(1.0f, 0.0f, 0.0f, 1.0f);
// Measured from the slide position's y, so with kTopY at 50 the buttons sit at y 515.
constexpr float kButtonTop = 465.0f;
constexpr float kLineHeight = 12.0f;
// The needs line of missions still to win: one, or a number of them.
constexpr int32_t kWinOneMoreText = 50045, kWinMoreText = 50046;
// A page without a picture (no video device) still has a place for its list.
constexpr float kPageWidth = 250.0f, kPageHeight = 480.0f;

// The mission patterns of one contact, in the order their missions are listed.
constexpr const char* kPatterns[] = {"Contact%d_C*.kxScript",  "Contact%d_B1*.kxScript", "Contact%d_B2*.kxScript",
                                     "Contact%d_B3*.kxScript", "Contact%d_B4*.kxScript", "Contact%d_BCAB*.kxScript"};

// Naming the screen as parent does not make the button its child; the constructor adds the buttons
// separately.
void SetUpButton(kxGuiButton& button, int32_t captionKey, kxNewPanel& screen)
{
    button.caption = kxGuiText(FrontEndText(captionKey), TextStyleB15);
    button.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    button.caption.SetOffsetCentred(10.0f, 0.0f, 30.0f);
    button.look.SetVisible(false);
    button.SetSize(100.0f, 30.0f);
    button.SetParentPanel(&screen);
}

// At 18 pixels a row, eight whole rows fit into the 150 pixel height; further ones need scrolling.
void SetUpMissionList(kxGuiList& list, kxNewPanel& screen)
{
    list.SetPosition(10.0f, 80.0f);
    list.SetSize(230.0f, 150.0f);
    list.SetContentHeight(150.0f);
    list.SetRowHeight(18.0f);
    list.look.SetVisible(false);
    list.frameShown = false;
    list.selectionLook.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    list.selectionLook.SetTexture(u"listselected.dct");
    list.thumb.normal.SetColour(0.0f, 0.0f, 0.0f, 0.7f);
    list.thumb.hover.SetColour(0.0f, 0.0f, 0.0f, 0.8f);
    list.track.normal.SetColour(1.0f, 1.0f, 1.0f, 0.3f);
    list.track.hover.SetColour(1.0f, 1.0f, 1.0f, 0.5f);
    for (kxGuiScrollPart* arrow : {&list.upButton, &list.downButton})
    {
        arrow->normal.SetColour(0.0f, 0.0f, 0.0f, 0.8f);
        arrow->hover.SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    }
    list.SetParentPanel(&screen);
}

// Draws nothing without an overlay or a font, so callers need not test for either.
void DrawText(const kxString& text, kxFont* font, float x, float y, const kxColour& colour)
{
    kxOverlay* overlay = GuiOverlay();
    if (overlay && font)
        overlay->DrawStringAligned(text, font, {x, y}, kAlignTopLeft, colour, overlay->GetAlphaShader(), false);
}

// The text ends at x.
void DrawTextRightAligned(const kxString& text, kxFont* font, float x, float y, const kxColour& colour)
{
    if (font)
        DrawText(text, font, x - font->StringWidth(text), y, colour);
}

// Word-wrapped lines from y on, one every 12 pixels; the y after the last line.
float DrawWrapped(const kxString& text, float x, float y, const kxColour& colour)
{
    // The returned y lets a caller stack a second text below one of unknown length: two lines
    // starting at 425 return 449.
    for (const kxString& line : kxGuiWordWrap(text, kxContactList::kTextWidth, TextStyleB10))
    {
        DrawText(line, TextStyleB10, x, y, colour);
        y += kLineHeight;
    }
    return y;
}
} // namespace

// Each contact's table slot and missions must exist before its rows are made, and its rows before
// one is selected. PlaceItems comes last and overrides the positions given to the pages and
// buttons earlier.
kxContactList::kxContactList(kxNewPanel& selectScreen, const kxContactProfile& profile, bool network)
    : m_selectScreen(selectScreen), m_profile(profile)
{
    SetUpButton(m_previousButton, 50004, selectScreen);
    SetUpButton(m_nextButton, 50005, selectScreen);
    m_previousButton.SetPosition(0.0f, kButtonTop);
    m_nextButton.SetPosition(165.0f, kButtonTop);

    // The store's table holds exactly this list's missions: list i is contact i's.
    std::vector<std::vector<kxContactMission>>& table = GetConfig().contactMissions;
    table.clear();
    const kxString folder = network ? kxString(u"Scripts\\MP\\") : kxString(u"Scripts\\");
    for (int32_t k = 0; k < kContactCount; ++k)
    {
        kxContactPage& page = m_pages[size_t(k)];
        page.page.SetPosition(kHiddenX, kTopY);
        // File names and script patterns count contacts from 1 while the code counts from 0, hence
        // k + 1 here and below. The page owns the texture; its look is only handed the raw
        // pointer.
        page.picture.reset(LoadGuiTexture(FormatWide("MS_Contact_%d.dct", k + 1)));
        if (page.picture)
        {
            page.page.look.SetTexture(page.picture.get(), false);
            page.page.SetSize(page.picture->GetWidth(), page.picture->GetHeight());
            page.page.SetContentSize(page.picture->GetWidth(), page.picture->GetHeight());
        }
        else
        {
            page.page.SetSize(kPageWidth, kPageHeight);
        }
        page.page.frameShown = false;
        SetUpMissionList(page.missionList, selectScreen);

        // AddMissions indexes the table by contact, so the slot has to be there first. A contact
        // without scripts keeps an empty slot, which keeps later contacts at their own index.
        table.emplace_back();
        // The order of the patterns decides each mission's index and so how many wins it needs:
        // moving a pattern changes what is unlocked when. For k = 0 the first one becomes
        // "Scripts\Contact1_C*.kxScript", or the same under "Scripts\MP\" in a network game.
        for (const char* pattern : kPatterns)
            AddMissions(k, folder + FormatWide(pattern, k + 1));

        // Row k must stand for mission k, because the selected row is later used directly as an
        // index into the missions.
        for (const kxMissionRecord& mission : page.missions)
        {
            kxGuiListRow row(mission.title, TextStyleB15, true);
            page.missionList.InsertRow(row, -1);
        }
        // -1 stands for no selection, which GetSelectedMission passes on for an empty page.
        page.missionList.SetSelected(page.missions.empty() ? -1 : 0, false);
        page.page.AddChild(&page.missionList);
        // The pages are the list's to draw (only the current one shows), so only the buttons
        // become the screen's children.
        page.page.SetParentPanel(&selectScreen);
    }
    selectScreen.AddChild(&m_nextButton);
    selectScreen.AddChild(&m_previousButton);
    PlaceItems();
}

kxContactList::~kxContactList() = default;

// Appends one record and one table entry for every file found, even when the file yields no start
// trigger; such a mission keeps its default needs of 0 and an empty title. Appending both together
// keeps the page and the store's table aligned. Called once per pattern, so it adds to what
// earlier patterns left.
void kxContactList::AddMissions(int32_t contact, const kxString& pattern)
{
    std::vector<kxString> files;
    // Sorted, so that every machine lists the same missions in the same order.
    if (!FindFiles(files, pattern, true, true))
        return;
    kxContactPage& page = m_pages[size_t(contact)];
    std::vector<kxContactMission>& entries = GetConfig().contactMissions[size_t(contact)];
    kxScene* scene = GetMissionHost().GetGameScene();
    for (const kxString& file : files)
    {
        // Taken afresh for each file, since the next emplace_back may move the elements and leave
        // older references dangling.
        kxMissionRecord& record = page.missions.emplace_back();
        kxContactMission& entry = entries.emplace_back();
        entry.scriptPath = file;

        // The settings can only be read from a live entity, so the script is loaded into the game
        // scene and its roots are deleted again below.
        const std::vector<int32_t> roots = LoadScriptIntoGame(file);
        for (int32_t id : roots)
        {
            // Roots of other kinds are skipped; the first start trigger found supplies the whole
            // record, and the break below ends the search.
            auto* mission = scene ? dynamic_cast<kxStartTrigger*>(scene->Find(id)) : nullptr;
            if (!mission)
                continue;
            const kxMissionSettings& settings = mission->GetSettings();
            record.title = FrontEndText(settings.name);
            record.description = FrontEndText(settings.description);
            record.respectNeeded = settings.respect;
            record.moneyNeeded = settings.money;
            record.aiMode = settings.aiMode;
            // Only play-once missions can be marked won; a repeatable one stays 0 even if the
            // store has it as won.
            record.won = settings.playOnce && GetConfig().IsRaceWon(file) ? 1 : 0;
            for (size_t i = 0; i < record.forcedCars.size(); ++i)
                record.forcedCars[i] = {uint32_t(HashVehicleName(settings.forcedCars[i].carName)),
                                        settings.forcedCars[i].colour};
            entry.playOnce = settings.playOnce;
            entry.moneyNeeded = settings.money;
            entry.respectNeeded = settings.respect;
            break;
        }
        // Has to come after the values are copied out. Every root goes, not just the trigger, or
        // the listed missions would stay behind in the running game.
        if (scene)
            for (int32_t id : roots)
                scene->DeleteEntityById(id);
        record.scriptFiles.push_back(file);
    }
}

// The contact is clamped to the five pages only, not to the homies count. The stored availability
// of the selection is not updated here; it follows with the next RefreshAvailability, which
// Animate calls.
void kxContactList::SelectContact(int32_t contact, int32_t slideState, int32_t mission)
{
    m_currentContact = std::clamp(contact, 0, kContactCount - 1);
    m_slideState = slideState;
    kxGuiList& list = GetCurrentMissionList();
    // With no rows the upper bound below would be -1, less than the lower bound 0, which
    // std::clamp does not allow.
    if (list.GetRowCount() == 0)
        return;
    // A mission index of 9 in a list of four rows selects row 3.
    const int32_t row = std::clamp(mission, 0, list.GetRowCount() - 1);
    list.SetSelected(row, false);
    list.EnsureVisible(row);
}

// Only starts the slide: the current contact stays the same until Animate has moved the page past
// kSwitchX.
bool kxContactList::PreviousContact()
{
    if (m_currentContact == 0)
        return false;
    m_slideState = kLeavingToPrevious;
    return true;
}

// With homies at 2, contacts 0, 1 and 2 can be reached, and contact 2 answers false.
bool kxContactList::NextContact()
{
    if (m_currentContact == m_profile.homies || m_currentContact >= kContactCount - 1)
        return false;
    m_slideState = kLeavingToNext;
    return true;
}

// Keeps the current contact and its selection; the next Animate calls slide the page in again from
// the left.
void kxContactList::ResetSlide()
{
    m_slidePosition = {kHiddenX, kTopY};
    m_slideState = kResting;
    RefreshAvailability();
}

// With two missions won, indexes 0 to 2 pass the last test, so the first mission needs no win.
// Whether the mission itself is already won plays no part.
bool kxContactList::IsAvailable(const kxContactProfile& profile, const kxMissionRecord& mission, int32_t index)
{
    return profile.money >= mission.moneyNeeded && profile.respect >= mission.respectNeeded &&
           index <= profile.missionsWon;
}

// Index 5 with three wins gives 2; an index already reached gives 0. The subtraction is done in 64
// bits because a very negative win count would overflow 32.
int32_t kxContactList::WinsShort(const kxContactProfile& profile, int32_t index)
{
    // The count comes from the settings file: any value gives a count in range.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(index) - int64_t(profile.missionsWon), 0, INT32_MAX));
}

// One missing win has a sentence of its own without a number; from two on the number is formatted
// into the text.
kxString kxContactList::WinsShortText(int32_t wins)
{
    if (wins <= 0)
        return kxString();
    return wins == 1 ? FrontEndText(kWinOneMoreText) : FormatWideW(FrontEndText(kWinMoreText), wins);
}

// The limits are inclusive: needing 300 with 180 in hand is 120 short and gives 50203, while
// exactly 100 short still gives 50202. The 64-bit difference cannot overflow for extreme inputs.
int32_t kxContactList::RespectTextKey(int32_t respectNeeded, int32_t respect)
{
    const int64_t shortBy = int64_t(respectNeeded) - int64_t(respect);
    if (shortBy <= 0)
        return 50200;
    if (shortBy <= 50)
        return 50201;
    if (shortBy <= 100)
        return 50202;
    if (shortBy <= 250)
        return 50203;
    return 50204;
}

// Recomputes everything that depends on the profile, the current contact or the selection. Nothing
// notifies the list when the profile changes, so Animate runs this every frame.
void kxContactList::RefreshAvailability()
{
    m_previousButton.SetActive(m_currentContact > 0);
    m_nextButton.SetActive(m_currentContact < m_profile.homies && m_currentContact < kContactCount - 1);

    for (kxContactPage& page : m_pages)
    {
        for (int32_t k = 0; k < int32_t(page.missions.size()); ++k)
        {
            const kxMissionRecord& mission = page.missions[size_t(k)];
            kxGuiListRow* row = page.missionList.GetRow(k);
            if (!row)
                continue;
            // A won play-once mission is greyed like a locked one, although IsAvailable may still
            // accept it; the row colour alone does not tell whether the needs are met.
            if (IsAvailable(m_profile, mission, k) && !mission.won)
                row->enabledColour = kWhite;
            else
                row->enabledColour = row->disabledColour;
        }
    }
    // The test for -1 must come first, as it keeps an empty page from being indexed.
    const int32_t selected = GetSelectedMission();
    m_selectedAvailable =
        selected >= 0 && IsAvailable(m_profile, GetCurrentMissions()[size_t(selected)], selected) ? 1 : 0;
}

// All pages move together, though only the current one is drawn. The next button is placed by its
// caption's width so that the caption's width ends 230 pixels from the page's left: a width of 60
// puts it at x + 170.
void kxContactList::PlaceItems()
{
    for (kxContactPage& page : m_pages)
        page.page.SetPosition(m_slidePosition.x, m_slidePosition.y);
    m_previousButton.SetPosition(m_slidePosition.x, m_slidePosition.y + kButtonTop);
    m_nextButton.SetPosition(m_slidePosition.x + 230.0f - m_nextButton.caption.GetWidth(),
                             m_slidePosition.y + kButtonTop);
}

// One step per frame: move, switch contact if the old page is gone, then place the items and
// refresh, so both see the new position and contact.
void kxContactList::Animate(float frameTime)
{
    if (m_slideState == kResting)
    {
        // Aiming at 10 but stopping at 0 lets the page arrive instead of creeping ever closer. The
        // cap also catches long frames: at 0.2 s the factor is 2, which would carry the page from
        // -600 to 620.
        m_slidePosition.x = std::min(Lerp(m_slidePosition.x, 10.0f, frameTime * 10.0f), 0.0f);
    }
    else
    {
        // Each step covers a share of the remaining way, so the page slows down near kHiddenX:
        // with t = 0.1 it goes from 0 to -60, then to -114. The switch therefore waits for
        // kSwitchX at -500, not for the end.
        const float t = std::clamp(frameTime * 7.0f, 0.0f, 1.0f);
        m_slidePosition.x = std::max(m_slidePosition.x + t * (kHiddenX - m_slidePosition.x), kHiddenX);
        if (m_slidePosition.x < kSwitchX)
        {
            const int32_t step = m_slideState == kLeavingToNext ? 1 : -1;
            // The homies value is brought into the page range first: 9 gives 4 and a negative one
            // gives 0, so the clamp below has valid bounds. Resting then slides the new contact in
            // from where the old one left.
            const int32_t highest = std::clamp(m_profile.homies, 0, kContactCount - 1);
            m_currentContact = std::clamp(m_currentContact + step, 0, highest);
            m_slideState = kResting;
        }
    }
    PlaceItems();
    RefreshAvailability();
}

void kxContactList::Update(const kxGuiContext& context)
{
    GetPage(m_currentContact).page.Update(context);
}

void kxContactList::Render(const kxGuiContext& context)
{
    const float x = m_slidePosition.x, y = m_slidePosition.y;
    GetPage(m_currentContact).page.Render(context);

    // Contact names have consecutive text keys from 50100, so contact index 2 shows text 50102.
    const kxString title = FormatWide("%s %s", FrontEndText(50010), FrontEndText(50100 + m_currentContact));
    DrawTextRightAligned(title, TextStyleB20, x + 240.0f, y + 20.0f, kWhite);
    DrawTextRightAligned(FormatWideW(FrontEndText(50011), CountReachable()), TextStyleB20, x + 240.0f, y + 45.0f,
                         kWhite);
    DrawText(FrontEndText(50012), TextStyleB15, x + 10.0f, y + 240.0f, kWhite);

    // Without a selected mission only the title, the count and the heading above are drawn.
    if (const kxMissionRecord* mission = GetSelectedRecord())
    {
        // A won mission shows a fixed red notice in place of its description, and its needs are
        // left out.
        if (mission->won)
            DrawWrapped(FrontEndText(50044), x + 10.0f, y + 260.0f, kRed);
        else
            DrawWrapped(mission->description, x + 10.0f, y + 260.0f, kWhite);

        if (!mission->won)
        {
            DrawText(FrontEndText(50040), TextStyleB15, x + 10.0f, y + 375.0f, kWhite);
            if (mission->moneyNeeded != 0)
                DrawText(FormatWideW(FrontEndText(50042), mission->moneyNeeded), TextStyleB10, x + 10.0f, y + 395.0f,
                         m_profile.money < mission->moneyNeeded ? kRed : kWhite);
            else
                DrawText(FrontEndText(50041), TextStyleB10, x + 10.0f, y + 395.0f, kWhite);
            const int32_t key = RespectTextKey(mission->respectNeeded, m_profile.respect);
            // The respect line may wrap, so the wins line starts at the y it returns rather than
            // at a fixed height.
            const float below = DrawWrapped(FrontEndText(key), x + 10.0f, y + 425.0f, key == 50200 ? kWhite : kRed);
            // A mission further down the list waits for more won missions, whatever the rest.
            const kxString wins = WinsShortText(WinsShort(m_profile, GetSelectedMission()));
            if (!wins.IsEmpty())
                DrawWrapped(wins, x + 10.0f, below, kRed);
        }
    }
    for (kxGuiButton* button : {&m_nextButton, &m_previousButton})
        if (button->IsVisible())
            button->Render(context);
}

// The former visibility is restored rather than simply switched on, so buttons hidden by SetHost
// stay hidden. Any change `draw` makes to the visibility of these two is overwritten.
void kxContactList::HideButtonsWhile(const std::function<void()>& draw)
{
    const bool nextVisible = m_nextButton.IsVisible(), previousVisible = m_previousButton.IsVisible();
    m_nextButton.SetVisible(false);
    m_previousButton.SetVisible(false);
    draw();
    m_nextButton.SetVisible(nextVisible);
    m_previousButton.SetVisible(previousVisible);
}

// Like MoveSelectionDown, changes only the list's row; IsSelectedMissionAvailable follows at the
// next refresh.
void kxContactList::MoveSelectionUp()
{
    GetCurrentMissionList().SelectPrevious();
}

void kxContactList::MoveSelectionDown()
{
    GetCurrentMissionList().SelectNext();
}

// Won missions are counted too, as IsAvailable does not look at that flag.
int32_t kxContactList::CountReachable() const
{
    // Only what a start would take: a mission that waits for more won missions is not open.
    const std::vector<kxMissionRecord>& missions = GetCurrentMissions();
    int32_t count = 0;
    for (int32_t k = 0; k < int32_t(missions.size()); ++k)
        if (IsAvailable(m_profile, missions[size_t(k)], k))
            ++count;
    return count;
}

kxString kxContactList::WhyNotAvailable() const
{
    const kxMissionRecord* mission = GetSelectedRecord();
    const int32_t selected = GetSelectedMission();
    if (!mission || IsAvailable(m_profile, *mission, selected))
        return kxString();
    // Tested in the order missions, money, respect. Once wins and money suffice, only respect can
    // have failed IsAvailable, so the last line cannot return the text for sufficient respect.
    if (const int32_t wins = WinsShort(m_profile, selected); wins > 0)
        return WinsShortText(wins);
    if (m_profile.money < mission->moneyNeeded)
        return FormatWideW(FrontEndText(50042), mission->moneyNeeded);
    return FrontEndText(RespectTextKey(mission->respectNeeded, m_profile.respect));
}

// Switching on activates both buttons regardless of the contact; the next RefreshAvailability
// turns off the one that leads nowhere.
void kxContactList::SetHost(bool on)
{
    host = on ? 1 : 0;
    for (kxGuiButton* button : {&m_previousButton, &m_nextButton})
    {
        button->SetActive(on);
        button->SetVisible(on);
    }
    for (kxContactPage& page : m_pages)
        page.page.SetActive(on);
}

// Indexing without a clamp relies on every write to m_currentContact being clamped, as in
// SelectContact and Animate. The row is checked against the records, so the result can index them
// directly.
int32_t kxContactList::GetSelectedMission() const
{
    const kxContactPage& page = m_pages[size_t(m_currentContact)];
    const int32_t selected = page.missionList.GetSelected();
    return selected >= 0 && selected < int32_t(page.missions.size()) ? selected : -1;
}

// Points at the page's own record, not a copy, so it is valid only as long as the list and its
// missions.
const kxMissionRecord* kxContactList::GetSelectedRecord() const
{
    const int32_t selected = GetSelectedMission();
    return selected >= 0 ? &GetCurrentMissions()[size_t(selected)] : nullptr;
}

// An index out of range answers with the nearest contact, so 7 gives the missions of contact 4;
// GetPage does the same.
const std::vector<kxMissionRecord>& kxContactList::GetMissions(int32_t contact) const
{
    return m_pages[size_t(std::clamp(contact, 0, kContactCount - 1))].missions;
}

kxContactPage& kxContactList::GetPage(int32_t contact)
{
    return m_pages[size_t(std::clamp(contact, 0, kContactCount - 1))];
}

bool kxContactList::IsMissionList(uint32_t itemId) const
{
    for (const kxContactPage& page : m_pages)
        if (page.missionList.GetId() == itemId)
            return true;
    return false;
}
