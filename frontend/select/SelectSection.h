// kxSelectSection: the right half of the mission select screen (frontend/select/NewSelectMenu.h)
// as the screen sees it: the garage with its car preview, its car and colour buttons, the
// option toggle, the player-name field and the start button. The single-player section
// (frontend/select/SinglePlayerSection.h) and the network game's lobby section derive from it
// and lay their items out themselves.
//
// Every button and field of a section names the select screen as its parent panel, so the
// screen's message handlers hear their clicks and compare the item ids with the section's
// public items. The screen calls Update, Animate and Render of the current section itself
// every frame (the section is no child of the screen).
//
// The one thing to know: the items are members of the section and are held by the panels as
// raw pointers; a section is made with new and never copied or moved. The car list is the
// preview's; an empty list (no vehicles) selects nothing. Main thread only.
#pragma once

#include "frontend/gui/GuiButton.h"
#include "frontend/gui/GuiEditField.h"
#include "frontend/gui/NewPanel.h"
#include "frontend/select/CarPreview.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxNewSelectMenu;

class kxSelectSection : public kxNewPanel
{
    KX_ENTITY_CLASS(kxSelectSection, kxNewPanel)
public:
    static constexpr float kPreviewWidth = 420.0f;
    static constexpr float kPreviewHeight = 180.0f;
    static constexpr float kColourPitch = 25.0f;
    static constexpr float kColourButtonSize = 15.0f;
    static constexpr int32_t kRankText = 50210;
    static constexpr int32_t kRankCount = 10;
    static constexpr int32_t kRespectPerRank = 300;

    // The colour buttons of one vehicle of the car list (none for a vehicle of one colour).
    struct ColourRow
    {
        kxNewPanel panel;
        std::vector<std::unique_ptr<kxGuiButton>> buttons;
    };

    // The preview is made here (over the front end's video device); the derived section lays
    // out the items and calls BuildColourRows.
    kxSelectSection(kxNewSelectMenu* screen, bool singlePlayerSection);
    ~kxSelectSection() override;

    // --- The section operations, in the order the screen knows them ---
    // The animated values start again (the screen opens).
    virtual void Reset() {}
    // Shows the car in the preview and its name under it.
    virtual void SelectCar(int32_t index, int32_t colour);
    virtual void GetSelection(int32_t& index, int32_t& colour) const;
    virtual void SetToggle(bool on);
    // The toggle again, and the garage locked to the selected mission's forced car or not.
    virtual void Refresh();

    // --- Shared operations ---
    void NextCar();
    void PreviousCar();
    // The first car of the list with exactly that name, else the first car in colour 0.
    void SelectCarByName(const kxString& name, int32_t colour);
    // False when the list is empty.
    bool GetSelectedCar(kxString& name, int32_t& colour) const;
    // The colour index of the button with the id in any row, or -1.
    int32_t FindColourButton(uint32_t id) const;
    // The item is the garage itself or one of its buttons (car, colour, toggle, start), which
    // have no use for Enter: a click on them leaves Enter to the screen. The name field is not.
    bool IsGarageItem(const kxGuiItem* item) const;
    // The garage shows the forced car, greys and disables the car buttons; or the player's car
    // comes back with the buttons.
    void LockGarage(int32_t vehicleHash, int32_t colour);
    void UnlockGarage();

    kxCarPreview& GetPreview() { return *m_preview; }
    const kxCarPreview& GetPreview() const { return *m_preview; }
    ColourRow* GetColourRow(int32_t index);
    kxNewSelectMenu* GetScreen() const { return m_screen; }

    // The language key of the rank a respect gives.
    static int32_t RankTextKey(int32_t respect);

    // --- What the screen compares and reads ---
    uint8_t singlePlayer = 1;
    kxGuiButton startButton;
    kxGuiButton nextCarButton;
    kxGuiButton previousCarButton;
    kxGuiImage descriptionLabel; // the shown vehicle's name
    kxGuiButton toggleButton;
    uint8_t toggleState = 1;
    kxGuiImage nameLabel;
    kxGuiEditField nameField;
    kxVector2 infoBoxSize; // the preview box grows from (0, 0)

protected:
    // One row per car of the preview's list.
    void BuildColourRows();
    // The name label under the preview shows the vehicle's text and is centred at x 190 + 80.
    void ShowDescription(const kxVehicleDesc* desc);
    // The profile of the select screen's copy (money, respect rank), the races won and lost, and
    // the shown vehicle's ratings, placed from the section's top-left corner.
    void RenderProfile() const;
    // The section's four frame pictures, the upper one at the top and the three lower ones at
    // y 420, each the size of its picture, added as children with the select screen as parent.
    void SetUpFrames(std::array<kxGuiImage, 4>& frames, const char16_t* const (&pictures)[4]);
    // Sets a button up as every section button is: hidden background, white caption in the
    // font with the offset, the select screen as parent panel.
    void SetUpButton(kxGuiButton& button, const kxString& caption, kxFont* font, const kxVector2& position,
                     const kxVector2& size, float captionOffset);
    // A caption and its edit field on one row at y: the label (hidden background, linked to the
    // field so that a click on it gives the field the focus) and the field, whose text starts
    // after the caption and may grow to maxTextWidth.
    static void SetUpLabelledField(kxGuiImage& label, kxGuiEditField& field, const kxString& caption, float y,
                                   float fieldWidth, float maxTextWidth, kxNewPanel* labelParent,
                                   kxNewPanel* fieldParent);

    kxNewSelectMenu* m_screen = nullptr;
    std::unique_ptr<kxCarPreview> m_preview;
    std::vector<std::unique_ptr<ColourRow>> m_colourRows;
};
