/*
 * Keeps the garage side of the select screen and draws the profile and car figures. The preview
 * holds the car list, the current choice and a forced car, and a change of car goes through
 * SelectCar, which tells the preview and then renews the description from the car it shows.
 * Refresh asks the screen for the selected mission's forced car and locks or unlocks the garage to
 * match. The set-up helpers make the select screen the parent panel of the controls, which is
 * where their clicks are handled.
 */
#include "frontend/select/SelectSection.h"

#include "engine/Font.h"
#include "engine/core/Format.h"
#include "frontend/Config.h"
#include "frontend/Options.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/select/NewSelectMenu.h"
#include "vehicles/VehicleDesc.h"
#include "world/game/GameScreen.h"

#include <algorithm>

namespace
{
constexpr int32_t kToggleOnText = 50013;
constexpr int32_t kToggleOffText = 50014;
constexpr int32_t kToggleSecondLine = 50015;
constexpr int32_t kProfileTitle = 50050;
constexpr int32_t kMoneyText = 50051;
constexpr int32_t kRespectText = 50052;
constexpr int32_t kWonText = 50053;
constexpr int32_t kLostText = 50054;
constexpr int32_t kRatingTexts = 50060; // four ratings, then the class
const kxColour kGrey(0.5f, 0.5f, 0.5f, 1.0f);

void DrawSectionText(const kxString& text, kxFont* font, float x, float y, const kxColour& colour)
{
    kxGuiText line(text, font);
    line.SetColour(colour.r, colour.g, colour.b, colour.a);
    line.Render({x, y});
}
} // namespace

// The section owns its preview but not the screen, whose pointer is tested for null before it is
// asked for anything.
kxSelectSection::kxSelectSection(kxNewSelectMenu* screen, bool singlePlayerSection)
    : singlePlayer(singlePlayerSection ? 1 : 0), m_screen(screen),
      m_preview(std::make_unique<kxCarPreview>(GetFrontEndDevices().video, kPreviewWidth, kPreviewHeight))
{
    look.SetVisible(false);
    frameShown = false;
}

kxSelectSection::~kxSelectSection() = default;

int32_t kxSelectSection::RankTextKey(int32_t respect)
{
    // Whole-number division gives the rank; the clamp keeps negative respect at the first rank and
    // very high respect at the last, so the key stays within the rank texts.
    return kRankText + std::clamp(respect / kRespectPerRank, 0, kRankCount - 1);
}

void kxSelectSection::RenderProfile() const
{
    const kxVector2 at = GetAbsolutePosition();
    const float x = at.x, y = at.y;
    const kxColour white(1.0f, 1.0f, 1.0f, 1.0f);
    kxFont* font = TextStyleB15;
    // Comes from the screen and not from the settings, as a participant of a network game is shown
    // the host's figures.
    const kxContactProfile profile = m_screen ? m_screen->GetProfile() : kxContactProfile();
    DrawSectionText(FrontEndText(kProfileTitle), font, x + 160.0f, y + 80.0f, white);
    DrawSectionText(FormatWideW(FrontEndText(kMoneyText), profile.money), font, x + 10.0f, y + 130.0f, white);
    // Two texts make up this line: a label, and the rank's own text, which takes the respect value
    // as its argument.
    DrawSectionText(FrontEndText(kRespectText) + u" " + FormatWideW(FrontEndText(RankTextKey(profile.respect)), profile.respect),
             font, x + 10.0f, y + 145.0f, white);
    // Counted from this player's own race records on each draw; a record that is not won counts as
    // lost.
    int32_t won = 0, lost = 0;
    for (const kxRaceRecord& record : GetConfig().raceRecords)
        (record.won != 0 ? won : lost) += 1;
    DrawSectionText(FormatWideW(FrontEndText(kWonText), won), font, x + 280.0f, y + 130.0f, white);
    DrawSectionText(FormatWideW(FrontEndText(kLostText), lost), font, x + 280.0f, y + 145.0f, white);

    // The figures follow the car on show, which is the mission's car while one is forced. With no
    // car the profile lines above are still drawn.
    const kxVehicleDesc* desc = m_preview->GetShownDesc();
    if (!desc)
        return;
    const kxVehicleNumbers& n = desc->numbers;
    const kxString ratings[5] = {
        FormatWideW(FrontEndText(kRatingTexts), n.accelTime100),
        FormatWideW(FrontEndText(kRatingTexts + 1), n.accelTime160),
        FormatWideW(FrontEndText(kRatingTexts + 2), n.topSpeed),
        FormatWideW(FrontEndText(kRatingTexts + 3), static_cast<int32_t>(n.weight)),
        FormatWideW(FrontEndText(kRatingTexts + 4), n.vehicleClass),
    };
    // Five lines, 15 apart, from 430 to 490 below the section's top.
    for (int32_t i = 0; i < 5; ++i)
        DrawSectionText(ratings[i], font, x + 10.0f, y + 430.0f + 15.0f * float(i), white);
}

void kxSelectSection::SetUpFrames(std::array<kxGuiImage, 4>& frames, const char16_t* const (&pictures)[4])
{
    for (size_t i = 0; i < frames.size(); ++i)
    {
        frames[i].look.SetTexture(pictures[i]);
        // The first frame sits at the top; the other three share one place at 420.
        frames[i].SetPosition(0.0f, i == 0 ? 0.0f : 420.0f);
        // The picture's own size (the placeholder's when the file is missing).
        kxTexture* texture = frames[i].look.GetTexture();
        if (texture != nullptr)
            frames[i].SetSize(texture->GetImageWidth(), texture->GetImageHeight());
        else
            frames[i].SetSize(0.0f, 0.0f);
        frames[i].SetParentPanel(m_screen);
        AddChild(&frames[i]);
    }
}

// Unlike SetUpFrames, this does not add the control to the section's children, so that is left to
// the caller.
void kxSelectSection::SetUpButton(kxGuiButton& button, const kxString& caption, kxFont* font,
                                  const kxVector2& position, const kxVector2& size, float captionOffset)
{
    button.caption = kxGuiText(caption, font);
    button.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    button.caption.SetOffsetCentred(captionOffset, 0.0f, size.y);
    button.look.SetVisible(false);
    button.SetPosition(position.x, position.y);
    button.SetSize(size.x, size.y);
    button.SetParentPanel(m_screen);
}

void kxSelectSection::SetUpLabelledField(kxGuiImage& label, kxGuiEditField& field, const kxString& caption, float y,
                                         float fieldWidth, float maxTextWidth, kxNewPanel* labelParent,
                                         kxNewPanel* fieldParent)
{
    label.caption = kxGuiText(caption, TextStyleB15);
    label.look.SetVisible(false);
    label.SetPosition(10.0f, y);
    label.SetSize(120.0f, 30.0f);
    label.SetParentPanel(labelParent);
    label.AddLinkedItem(&field);
    field.label.SetFont(TextStyleB15);
    // The field begins at the left edge of the row, so its text is pushed past the caption: a
    // caption 60 wide puts the typed text at 78.
    field.label.SetOffset(label.caption.GetWidth() + 18.0f, 0.0f);
    field.maxWidth = maxTextWidth;
    field.look.SetVisible(false);
    field.SetPosition(0.0f, y);
    field.SetSize(fieldWidth, 30.0f);
    field.SetParentPanel(fieldParent);
}

// Makes one row per car in the preview's order, so a car's index is also its row's index. Cars
// with a single colour get an empty row to keep the two in step.
void kxSelectSection::BuildColourRows()
{
    m_colourRows.clear();
    for (const kxVehicleDesc* desc : m_preview->GetCarList())
    {
        // Rows and buttons live on the heap, so the pointers given to the panels stay valid while
        // the vectors grow.
        auto row = std::make_unique<ColourRow>();
        const int32_t colours = static_cast<int32_t>(desc->skins.size());
        row->panel.look.SetVisible(false);
        row->panel.frameShown = false;
        // The last button needs no gap of 10 after it. For a car without skins the sum would be
        // -10, which the limit turns into 0.
        row->panel.SetSize(std::max(0.0f, float(colours) * kColourPitch - 10.0f), kColourButtonSize);
        // With one colour there is nothing to choose, so no swatch is made.
        if (colours > 1)
        {
            for (int32_t j = 0; j < colours; ++j)
            {
                auto button = std::make_unique<kxGuiButton>();
                // The swatch is the skin itself.
                button->look.SetTexture(FormatWide("Vehicles\\%s\\%s", desc->name, desc->skins[size_t(j)].fileName));
                button->SetPosition(kColourPitch * float(j), 0.0f);
                button->SetSize(kColourButtonSize, kColourButtonSize);
                button->SetParentPanel(m_screen);
                row->panel.AddChild(button.get());
                row->buttons.push_back(std::move(button));
            }
        }
        m_colourRows.push_back(std::move(row));
    }
}

kxSelectSection::ColourRow* kxSelectSection::GetColourRow(int32_t index)
{
    // An index outside the rows gives null, which the caller has to test for.
    if (index < 0 || index >= static_cast<int32_t>(m_colourRows.size()))
        return nullptr;
    return m_colourRows[static_cast<size_t>(index)].get();
}

// Searches every row but returns only the place within the row, which is the colour number. The
// caller has to supply the car, and -1 means the id is no colour button.
int32_t kxSelectSection::FindColourButton(uint32_t id) const
{
    for (const auto& row : m_colourRows)
        for (size_t j = 0; j < row->buttons.size(); ++j)
            if (row->buttons[j]->GetId() == id)
                return static_cast<int32_t>(j);
    return -1;
}

// Decides for the screen's EnterStarts whether Enter may start a mission with this item focused.
// The name field is not among the items, so typing a name does not count as being in the garage.
bool kxSelectSection::IsGarageItem(const kxGuiItem* item) const
{
    if (item == nullptr)
        return false;
    if (item == this || item == &startButton || item == &nextCarButton || item == &previousCarButton ||
        item == &toggleButton)
        return true;
    for (const auto& row : m_colourRows)
    {
        if (item == &row->panel)
            return true;
        for (const auto& button : row->buttons)
            if (item == button.get())
                return true;
    }
    return false;
}

void kxSelectSection::ShowDescription(const kxVehicleDesc* desc)
{
    descriptionLabel.caption.SetText(desc ? FrontEndText(desc->numbers.textKey) : kxString());
    const float width = descriptionLabel.caption.GetWidth();
    const float y = singlePlayer ? 405.0f : 205.0f;
    // Centres the text on x 270 and drops the fraction: a width of 100 gives 220, and a width of
    // 101 gives 219.
    descriptionLabel.SetPosition(190.0f + float(static_cast<int32_t>(80.0f - width * 0.5f)), y);
}

void kxSelectSection::SelectCar(int32_t index, int32_t colour)
{
    m_preview->SelectCar(index, colour);
    // The description is read back from the preview rather than looked up by index, so text and
    // shown car agree.
    ShowDescription(m_preview->GetShownDesc());
}

void kxSelectSection::GetSelection(int32_t& index, int32_t& colour) const
{
    index = m_preview->GetCurrentIndex();
    colour = m_preview->GetCurrentColour();
}

// Also called by Refresh with the unchanged state, so it must stay harmless to repeat every frame.
void kxSelectSection::SetToggle(bool on)
{
    toggleState = on ? 1 : 0;
    toggleButton.lineColour = kxColour(1.0f, 1.0f, 1.0f, 1.0f);
    toggleButton.SetActive(true);
    toggleButton.SetLine(0, FrontEndText(on ? kToggleOnText : kToggleOffText));
    toggleButton.SetLine(1, FrontEndText(kToggleSecondLine));
    for (kxGuiText& line : toggleButton.lines)
        line.SetFont(TextStyleB15);
}

void kxSelectSection::Refresh()
{
    SetToggle(toggleState != 0);
    int32_t hash = 0, colour = 0;
    // The call fills hash before it is tested. A hash of 0 marks a mission without a forced car,
    // and the garage is then unlocked as it is with no mission selected.
    if (m_screen && m_screen->GetSelectedForcedCar(hash, colour) && hash != 0)
        LockGarage(hash, colour);
    else
        UnlockGarage();
}

// UnlockGarage undoes each step taken here, so a change to one method needs its match in the
// other.
void kxSelectSection::LockGarage(int32_t vehicleHash, int32_t colour)
{
    m_preview->ForceCar(vehicleHash, colour);
    for (kxGuiButton* button : {&previousCarButton, &nextCarButton})
    {
        button->caption.SetColour(kGrey.r, kGrey.g, kGrey.b, kGrey.a);
        button->SetActive(false);
    }
    ShowDescription(m_preview->GetShownDesc());
}

void kxSelectSection::UnlockGarage()
{
    m_preview->ReleaseForcedCar();
    for (kxGuiButton* button : {&previousCarButton, &nextCarButton})
    {
        button->caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
        button->SetActive(true);
    }
    ShowDescription(m_preview->GetShownDesc());
}

void kxSelectSection::NextCar()
{
    const int32_t count = m_preview->GetCarCount();
    if (count == 0)
        return;
    // Wraps past the end: with five cars, index 4 gives 10 % 5 = 0. The added count does not alter
    // the result. Colour 0 is chosen since the old colour may not exist on the new car.
    const int32_t index = (m_preview->GetCurrentIndex() + 1 + count) % count;
    SelectCar(index, 0);
    infoBoxSize = {};
}

void kxSelectSection::PreviousCar()
{
    const int32_t count = m_preview->GetCarCount();
    if (count == 0)
        return;
    int32_t index = m_preview->GetCurrentIndex() - 1;
    // Stepping back from the first car gives -1, which becomes the last car, index 4 of five.
    if (index < 0)
        index = count - 1;
    SelectCar(index % count, 0);
    infoBoxSize = {};
}

// Names must match exactly, letter case included. An unknown name selects the first car in colour
// 0, and an empty list changes nothing.
void kxSelectSection::SelectCarByName(const kxString& name, int32_t colour)
{
    const std::vector<kxVehicleDesc*>& cars = m_preview->GetCarList();
    for (size_t i = 0; i < cars.size(); ++i)
    {
        if (cars[i]->name == name)
        {
            SelectCar(static_cast<int32_t>(i), colour);
            return;
        }
    }
    if (!cars.empty())
        SelectCar(0, 0);
}

bool kxSelectSection::GetSelectedCar(kxString& name, int32_t& colour) const
{
    int32_t index = -1;
    GetSelection(index, colour);
    const std::vector<kxVehicleDesc*>& cars = m_preview->GetCarList();
    // An empty car list or an index outside it leaves name untouched, though colour has already
    // been written, so callers should use neither output on false.
    if (index < 0 || index >= static_cast<int32_t>(cars.size()))
        return false;
    name = cars[static_cast<size_t>(index)]->name;
    return true;
}
