// kxNewHighScore: the high-score panel shown after a race: a full-screen picture with the
// mission's race times above and lap times below (rank, name, vehicle, time) and an OK button.
//
// The front end's services make it when the race finish first asks for it, add it to the game
// scene and fill it from the mission's table in the settings store; from then on it takes the
// scene's per-frame messages like any entity and draws itself over the game in the last pass.
// The race finish reads IsDone to go on once the OK button was clicked.
//
// The one thing to know: before Populate it ignores input, time and drawing; a game reset
// takes it out of the scene and hides it again. It lays out on the 800 x 600 virtual screen.
// Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"
#include "engine/scene/Entity.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class kxFont;
class kxInput;
class kxTexture;
class kxVideo;
struct kxHighScoreTable;
struct kxRenderPass;

class kxNewHighScore : public kxEntity
{
    KX_ENTITY_CLASS(kxNewHighScore, kxEntity)
public:
    static constexpr int32_t kPass = 31;
    // Where the OK button sits on the virtual screen (its left edge follows the caption).
    static constexpr float kButtonRight = 750.0f, kButtonTop = 70.0f, kButtonWidth = 200.0f, kButtonHeight = 30.0f;

    // One line of a table: rank, name, vehicle text, time.
    using Row = std::array<kxString, 4>;

    // Without a video device there are no pictures; the panel still fills and answers.
    explicit kxNewHighScore(kxVideo* video);
    ~kxNewHighScore() override;

    // Fills both tables from the store's table (race times above, lap times below) and shows
    // the panel.
    void Populate(const kxHighScoreTable& table);
    // Hidden again, done cleared.
    void Hide();

    bool IsShown() const { return m_shown; }
    bool IsDone() const { return m_done; }
    const std::vector<Row>& GetUpperRows() const { return m_upper; }
    const std::vector<Row>& GetLowerRows() const { return m_lower; }
    // The OK button on the virtual screen, for the pointer test.
    kxFloatRect GetButtonRect() const;

    // A click with the pointer at (x, y) of the virtual screen: on the OK button it is done.
    void OnClick(float x, float y);

    virtual void OnUserInput();
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnGameReset();

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    std::unique_ptr<kxTexture> m_background;
    std::unique_ptr<kxTexture> m_pointer;
    std::vector<Row> m_upper;
    std::vector<Row> m_lower;
    kxString m_okCaption;
    std::array<kxString, 4> m_upperTitles;
    std::array<kxString, 4> m_lowerTitles;
    bool m_shown = false;
    bool m_done = false;
};
