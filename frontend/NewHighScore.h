// kxNewHighScore: the high-score screen shown after a race: a full-screen picture with two
// tables of the mission's best times (race times above, lap times below: rank, name, vehicle,
// time) and an OK button, a GUI panel of its own.
//
// It is no menu screen but an entity of the game scene: the front end's services make it when
// the race finish first asks for it, add it to the game scene, set the index of the mission's
// table in the settings store and Populate it. From then on it takes the scene's per-frame
// messages like any entity (kxUserInput: the panel's Update; kxUpdate: its Animate; kxRender in
// the last pass: the picture, the panel and the pointer over the game), and the OK button's
// click reaches its own receiver. The race finish reads IsDone to go on.
//
// The one thing to know: before Populate it ignores input, time and drawing; a table index that
// names no table shows empty tables; a game reset takes it out of the scene and hides it. It
// lays out on the 800 x 600 virtual screen. Main thread only.
#pragma once

#include "frontend/Config.h"
#include "frontend/gui/GuiButton.h"
#include "frontend/gui/GuiItem.h"
#include "frontend/gui/GuiMessages.h"
#include "frontend/gui/GuiTable.h"
#include "frontend/gui/NewPanel.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxTexture;
class kxVideo;
struct kxRenderPass;

class kxNewHighScore : public kxNewPanel
{
    KX_ENTITY_CLASS(kxNewHighScore, kxNewPanel)
public:
    static constexpr int32_t kPass = 31;

    // Without a video device there are no pictures; the panel still fills and answers.
    explicit kxNewHighScore(kxVideo* video);
    ~kxNewHighScore() override;

    // Fills both tables from the settings store's table at tableIndex (none when it names no
    // table) and shows the screen.
    void Populate() override;
    // Hidden again, done cleared.
    void Hide();

    bool IsShown() const { return m_shown; }
    bool IsDone() const { return m_done; }
    kxGuiButton& GetOkButton() { return m_okButton; }
    kxGuiTable& GetUpperTable() { return m_upperTable; }
    kxGuiTable& GetLowerTable() { return m_lowerTable; }

    virtual void OnItemClicked(const kxItemClickedData& item);
    virtual void OnUserInput();
    virtual void OnUpdate(const float& frameTime);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnGameReset();

    // The index of the race's table in the settings store's high-score tables; -1 none.
    int32_t tableIndex = -1;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void SetUpTable(kxGuiTable& table, float x, float y, float width, float height, int32_t timeTitle);
    void FillTable(kxGuiTable& table, const std::vector<HighScoreEntry>& entries);

    std::unique_ptr<kxTexture> m_background;
    std::unique_ptr<kxTexture> m_pointer;
    kxGuiButton m_okButton;
    kxGuiTable m_lowerTable{4};
    kxGuiTable m_upperTable{4};
    kxGuiFocusStack m_focusStack;
    bool m_shown = false;
    bool m_done = false;
};
