// kxSinglePlayerSection: the select screen's right half in single player: the player's profile
// (name, money, respect rank, missions won and lost), the garage (the turning car, its colours
// and ratings), the option toggle and the start button.
//
// The panel slides in from the right to x = 300 every time the screen opens, and the preview
// box then opens to 420 x 180 (again for every car the player steps to).
//
// The one thing to know: the profile shown is the select screen's copy, taken every frame.
// Main thread only.
#pragma once

#include "frontend/select/SelectSection.h"

#include <array>

class kxSinglePlayerSection : public kxSelectSection
{
    KX_ENTITY_CLASS(kxSinglePlayerSection, kxSelectSection)
public:
    static constexpr float kRestX = 300.0f;
    static constexpr float kStartX = 800.0f;

    explicit kxSinglePlayerSection(kxNewSelectMenu* screen);
    ~kxSinglePlayerSection() override;

    void Reset() override;
    void Update(const kxGuiContext& context) override;
    void Animate(const kxGuiContext& context) override;
    void Render(const kxGuiContext& context) override;

    // The preview box's corners (front-end pixels).
    const kxVector2& GetBoxTopLeft() const { return m_boxTopLeft; }
    const kxVector2& GetBoxBottomRight() const { return m_boxBottomRight; }

    std::array<kxGuiImage, 4> frames; // the upper frame, then the three lower ones

private:
    kxVector2 m_boxTopLeft;
    kxVector2 m_boxBottomRight;
};
