/*
 * Slides the section in, opens the preview box and draws the garage with the current car's colour
 * row. The constructor lays the items out once, and Reset puts the slide and the box back to their
 * start. After that the work is split per frame: Animate moves the panel and works out the box
 * corners, and Render stretches the preview's picture into those corners. The current car's colour
 * row is updated, placed and drawn by explicit calls here, and is left out while a forced car is
 * shown.
 */
#include "frontend/select/SinglePlayerSection.h"

#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/core/Format.h"
#include "frontend/Config.h"
#include "frontend/Options.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/select/NewSelectMenu.h"
#include "render/Texture.h"
#include "vehicles/VehicleDesc.h"
#include "world/game/GameScreen.h"

#include <algorithm>

namespace
{
constexpr int32_t kStartText = 50006;
constexpr int32_t kSinglePreviousCarText = 50002;
constexpr int32_t kSingleNextCarText = 50003;
constexpr int32_t kNameText = 50300;
constexpr float kSingleSlideRate = 10.0f;
constexpr float kSingleBoxRate = 8.0f;
const char16_t* const kSingleFramePictures[4] = {u"MS_Main3.dct", u"MS_Main1.dct", u"MS_Main2.dct", u"MS_Main4.dct"};
} // namespace

kxSinglePlayerSection::kxSinglePlayerSection(kxNewSelectMenu* screen) : kxSelectSection(screen, true)
{
    SetPosition(kStartX, 0.0f);
    SetSize(500.0f, 600.0f);

    SetUpFrames(frames, kSingleFramePictures);

    SetUpButton(startButton, FrontEndText(kStartText), TextStyleB20, {360.0f, 480.0f}, {100.0f, 30.0f}, 0.0f);
    // Centres the caption in the 100 wide button: a caption 60 wide starts at 50 - 30 = 20. It has
    // to follow SetUpButton, which gives the caption the text that is measured.
    startButton.caption.SetOffsetCentred(50.0f - startButton.caption.GetWidth() * 0.5f, 0.0f, 30.0f);
    SetUpButton(toggleButton, kxString(), TextStyleB15, {200.0f, 480.0f}, {150.0f, 40.0f}, 10.0f);
    SetUpButton(previousCarButton, FrontEndText(kSinglePreviousCarText), TextStyleB15, {180.0f, 400.0f}, {30.0f, 30.0f},
                10.0f);
    SetUpButton(nextCarButton, FrontEndText(kSingleNextCarText), TextStyleB15, {340.0f, 400.0f}, {30.0f, 30.0f}, 10.0f);

    descriptionLabel.caption = kxGuiText(kxString(), TextStyleB15);
    descriptionLabel.look.SetVisible(false);
    descriptionLabel.SetSize(100.0f, 30.0f);
    descriptionLabel.SetPosition(225.0f, 405.0f);
    descriptionLabel.SetParentPanel(screen);

    SetUpLabelledField(nameLabel, nameField, FrontEndText(kNameText), 105.0f, 400.0f, 110.0f, screen, screen);

    for (kxGuiItem* item : std::initializer_list<kxGuiItem*>{&startButton, &toggleButton, &previousCarButton,
                                                            &nextCarButton, &descriptionLabel, &nameLabel, &nameField})
        AddChild(item);
    BuildColourRows();
}

kxSinglePlayerSection::~kxSinglePlayerSection() = default;

void kxSinglePlayerSection::Reset()
{
    SetPosition(kStartX, 0.0f);
    // With a size of zero Render skips the preview picture until Animate has grown the box again.
    infoBoxSize = {};
}

void kxSinglePlayerSection::Update(const kxGuiContext& context)
{
    kxNewPanel::Update(context);
    if (!m_preview->HasForcedCar())
        if (ColourRow* row = GetColourRow(m_preview->GetCurrentIndex()))
            row->panel.Update(context);
    const kxVector2 pointer = GuiPointer();
    const bool over = RectContainsPoint(nameField.GetVisibleRect(), pointer) ||
                      RectContainsPoint(nameLabel.GetVisibleRect(), pointer);
    // The field pulses while the pointer is over it or its label, but not while it is the
    // context's top item.
    nameField.look.SetPulsing(over && !context.IsTop(&nameField));
}

void kxSinglePlayerSection::Animate(const kxGuiContext& context)
{
    kxNewPanel::Animate(context);
    const float dt = context.frameTime;
    // The corner used here is the one from the previous frame, as the corners are worked out
    // further down.
    m_preview->SetPlacement(m_boxTopLeft.x, m_boxTopLeft.y);
    m_preview->Render(dt);

    kxVector2 at = GetPosition();
    if (at.x > kRestX - 2.0f)
    {
        // The slide aims 2 below the resting place and is cut off at it, so it arrives instead of
        // creeping ever closer. From 800 with a step of 0.2 it goes to 800 - 502 * 0.2 = 699.6.
        at.x = std::max(Lerp(at.x, kRestX - 2.0f, dt * kSingleSlideRate), kRestX);
        SetPosition(at.x, at.y);
    }
    if (at.x < kRestX + 5.0f)
    {
        // The box opens around this fixed point of the panel once the slide is within 5 of rest.
        // At x 300 and y 0 the centre is (530, 300), so the full box spans 320 to 740 across and
        // 210 to 390 down.
        const kxVector2 centre{at.x + 20.0f + kPreviewWidth * 0.5f, at.y + 210.0f + 90.0f};
        if (infoBoxSize.x < kPreviewWidth)
            infoBoxSize = {Lerp(infoBoxSize.x, kPreviewWidth, dt * kSingleBoxRate),
                           Lerp(infoBoxSize.y, kPreviewHeight, dt * kSingleBoxRate)};
        m_boxTopLeft = {centre.x - infoBoxSize.x * 0.5f, centre.y - infoBoxSize.y * 0.5f};
        m_boxBottomRight = {centre.x + infoBoxSize.x * 0.5f, centre.y + infoBoxSize.y * 0.5f};
    }
}

void kxSinglePlayerSection::Render(const kxGuiContext& context)
{
    kxNewPanel::Render(context);
    if (context.IsEmpty())
        return;
    RenderProfile();

    kxOverlay* overlay = GuiOverlay();
    kxTexture* target = m_preview->GetRenderTarget();
    if (overlay && target && infoBoxSize.x > 0.0f && infoBoxSize.y > 0.0f)
        overlay->DrawImageScaled(target, {0.0f, 0.0f, target->GetImageWidth(), target->GetImageHeight()},
                                 {m_boxTopLeft.x, m_boxTopLeft.y, m_boxBottomRight.x, m_boxBottomRight.y},
                                 kxColour(1.0f, 1.0f, 1.0f, 1.0f), overlay->GetAlphaShader());

    if (m_preview->HasForcedCar())
        return;
    if (ColourRow* row = GetColourRow(m_preview->GetCurrentIndex()))
    {
        const kxVector2 at = GetAbsolutePosition();
        // Keeps the row's right edge 15 inside the full box whatever its width: at x 300 a row 75
        // wide starts at 650 and ends at 725. Setting it every frame makes the row follow the
        // panel.
        row->panel.SetPosition(at.x + 440.0f - 15.0f - row->panel.GetWidth(), at.y + 215.0f);
        row->panel.Render(context);
    }
}
