/*
 * Lays out a full-screen panel with two tables and an OK button, fills the tables from one
 * high-score table of the settings store and draws the panel over the game. Populate does the
 * set-up and raises m_shown, which the input, update and render handlers test before doing their
 * work. A click on the OK button raises m_done, which stays up until Hide lowers both flags. The
 * panel's Update, Animate and Render calls all share m_focusStack, which Populate starts afresh
 * with this panel as its first entry.
 */
#include "frontend/NewHighScore.h"

#include "engine/Overlay.h"
#include "engine/core/Format.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "frontend/Options.h"
#include "frontend/gui/GuiServices.h"
#include "render/Overlay2D.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "script/race/RaceMessages.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"

namespace
{
constexpr float kScreenWidth = 800.0f, kScreenHeight = 600.0f;
const kxColour kWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr float kColumnWidths[4] = {15.0f, 100.0f, 100.0f, 80.0f};

// The source rectangle spans the whole texture. The texture is dereferenced for its size, so
// callers test it for null first.
void DrawWholeImage(kxOverlay2D& overlay, kxTexture* texture, const kxVector2& at)
{
    overlay.DrawImage(texture, {0.0f, 0.0f, texture->GetWidth(), texture->GetHeight()}, at, kWhite,
                      overlay.GetAlphaShader());
}
} // namespace

kxNewHighScore::kxNewHighScore(kxVideo* video)
{
    // Without a video device both pointers stay null, and OnRender tests each one before drawing
    // it.
    if (video)
    {
        m_background.reset(video->LoadTexture(u"HighScore.KXT"));
        m_pointer.reset(video->LoadTexture(u"Mouse.KXT"));
    }
}

kxNewHighScore::~kxNewHighScore()
{
    // Leaves the scene before the object dies, so that the scene does not go on sending messages
    // to it.
    if (kxScene* scene = GetScene())
        scene->RemoveEntity(this);
}

void kxNewHighScore::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnItemClicked>(kxItemClicked_Type());
    // The lambda drops the message's data, because OnUserInput takes no argument; OnGameReset is
    // bound the same way.
    map.On(kxUserInput_Type(), [](ThisClass& self) { self.OnUserInput(); });
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On(kxGameReset_Type(), [](ThisClass& self) { self.OnGameReset(); });
}

void kxNewHighScore::SetUpTable(kxGuiTable& table, float x, float y, float width, float height, int32_t timeTitle)
{
    // Populate may run again on the same tables, so old rows go first; FillTable only appends.
    table.Clear();
    table.SetPosition(x, y);
    table.SetSize(width, height);
    table.SetContentHeight(height);
    table.selectionLook.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    table.headerLook.SetVisible(false);
    table.frameLook.SetVisible(false);
    table.look.SetColour(0.0f, 0.0f, 0.0f, 0.4f);
    table.look.SetVisible(false);
    table.thumb.normal.SetColour(0.0f, 0.0f, 0.0f, 0.7f);
    table.thumb.hover.SetColour(0.0f, 0.0f, 0.0f, 0.8f);
    table.track.normal.SetColour(1.0f, 1.0f, 1.0f, 0.3f);
    table.track.hover.SetColour(1.0f, 1.0f, 1.0f, 0.5f);
    for (kxGuiScrollPart* arrow : {&table.upButton, &table.downButton})
    {
        arrow->normal.SetColour(0.0f, 0.0f, 0.0f, 0.8f);
        arrow->hover.SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    }
    table.SetRowHeight(14.0f);
    // Titles, kColumnWidths and the texts built in FillTable share one column order: rank, name,
    // text, time. The rank column has no title, and only the time column's title differs between
    // the two tables.
    const kxString titles[4] = {kxString(), FrontEndText(60200), FrontEndText(60201), FrontEndText(timeTitle)};
    for (int32_t c = 0; c < 4; ++c)
    {
        kxGuiTableColumn& column = *table.GetColumn(c);
        column.look.SetVisible(false);
        column.label = kxGuiText(titles[c], TextStyleB12);
        column.width = kColumnWidths[c];
    }
    table.SetParentPanel(this);
}

void kxNewHighScore::FillTable(kxGuiTable& table, const std::vector<HighScoreEntry>& entries)
{
    for (size_t j = 0; j < entries.size(); ++j)
    {
        const HighScoreEntry& entry = entries[j];
        // The shown rank counts from 1 while the number passed with the row counts from 0: the
        // first entry reads "1" and carries 0.
        table.AddRow(kxGuiTableRow::FromTexts({FormatWide("%d", int32_t(j + 1)), entry.name, entry.text,
                                               FormatMinutesSeconds(entry.time)},
                                              int32_t(j), TextStyleB10));
    }
}

void kxNewHighScore::Populate()
{
    // 1.
    m_shown = true;
    // 2. and 3.
    SetUpTable(m_upperTable, 15.0f, 190.0f, 360.0f, 210.0f, 60202);
    SetUpTable(m_lowerTable, 410.0f, 335.0f, 380.0f, 150.0f, 60203);
    // 4.
    m_okButton.caption = kxGuiText(FrontEndText(50000), TextStyleB15);
    m_okButton.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    m_okButton.look.SetColour(0.0f, 0.0f, 0.0f, 0.0f);
    // The x position depends on the caption's width, so the caption must be set before this: a
    // caption 40 wide puts the button at x 710.
    m_okButton.SetPosition(750.0f - m_okButton.caption.GetWidth(), 70.0f);
    m_okButton.SetSize(200.0f, 30.0f);
    m_okButton.caption.SetOffsetCentred(20.0f, 0.0f, 30.0f);
    m_okButton.SetParentPanel(this);
    // 5.
    SetPosition(0.0f, 0.0f);
    SetSize(kScreenWidth, kScreenHeight);
    // The children are members and stay attached between calls, so a second Populate must not add
    // them again.
    if (GetChildren().empty())
    {
        AddChild(&m_okButton);
        AddChild(&m_lowerTable);
        AddChild(&m_upperTable);
    }
    m_focusStack.clear();
    m_focusStack.push_back(this);
    look.SetVisible(false);
    frameShown = false;
    // 6. A stale or unset index shows empty tables.
    const std::vector<kxHighScoreTable>& tables = GetConfig().highScoreTables;
    // With three tables, 0 to 2 pass. Leaving here keeps both tables empty, since SetUpTable has
    // already cleared them, and the OK button still works.
    if (tableIndex < 0 || tableIndex >= int32_t(tables.size()))
        return;
    FillTable(m_upperTable, tables[size_t(tableIndex)].entries);
    FillTable(m_lowerTable, tables[size_t(tableIndex)].secondEntries);
}

void kxNewHighScore::Hide()
{
    // Clearing m_done matters for the next showing: Populate does not touch it, so the screen
    // would otherwise count as done at once.
    m_shown = false;
    m_done = false;
}

void kxNewHighScore::OnItemClicked(const kxItemClickedData& item)
{
    if (item.id == m_okButton.GetId())
        m_done = true;
}

void kxNewHighScore::OnUserInput()
{
    // Input is handled with a frame time of 0; the real frame time goes only to Animate, in
    // OnUpdate.
    if (m_shown)
        Update({&m_focusStack, 0.0f});
}

void kxNewHighScore::OnUpdate(const float& frameTime)
{
    if (m_shown)
        Animate({&m_focusStack, frameTime});
}

void kxNewHighScore::OnGameReset()
{
    Hide();
    if (kxScene* scene = GetScene())
        scene->RemoveEntity(this);
}

void kxNewHighScore::OnRender(const kxRenderPass& pass)
{
    // The cast gives null both for a missing overlay and for one of another type, and either way
    // nothing is drawn.
    auto* overlay = dynamic_cast<kxOverlay2D*>(GetFrontEndDevices().overlay);
    if (!m_shown || pass.pass != kPass || !overlay)
        return;
    // Drawn inside a pass that may already lay out on the virtual screen.
    const bool ownResolution = !overlay->HasVirtualResolution();
    if (ownResolution)
        overlay->SetVirtualResolution(kScreenWidth, kScreenHeight);
    if (m_background)
        DrawWholeImage(*overlay, m_background.get(), {0.0f, 0.0f});
    Render({&m_focusStack, 0.0f});
    // Drawn last so that the pointer lies over the picture and the panel.
    if (m_pointer)
        DrawWholeImage(*overlay, m_pointer.get(), GuiPointer());
    // Cleared only when it was set here; otherwise the surrounding pass would lose the layout it
    // is still using.
    if (ownResolution)
        overlay->ClearVirtualResolution();
}
