#include "frontend/NewHighScore.h"

#include "engine/Font.h"
#include "engine/core/Format.h"
#include "engine/files/Language.h"
#include "engine/input/Input.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "frontend/Config.h"
#include "frontend/Options.h"
#include "render/Overlay2D.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "script/race/RaceMessages.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"

namespace
{
constexpr float kScreenWidth = 800.0f, kScreenHeight = 600.0f;
constexpr int32_t kLeftMouseButton = 255;
constexpr float kRowHeight = 14.0f;
// The two tables: where they start and their column offsets.
const kxVector2 kUpperTable{15.0f, 190.0f};
const kxVector2 kLowerTable{410.0f, 335.0f};
constexpr float kColumns[4] = {0.0f, 15.0f, 115.0f, 215.0f};
constexpr size_t kUpperRows = 15; // 210 high
constexpr size_t kLowerRows = 10; // 150 high
const kxColour kWhite(1.0f, 1.0f, 1.0f, 1.0f);

kxString Text(int32_t key)
{
    kxLanguage* language = GetFrontEndDevices().language;
    return language ? language->GetString(key) : kxString();
}

std::vector<kxNewHighScore::Row> RowsOf(const std::vector<HighScoreEntry>& entries)
{
    std::vector<kxNewHighScore::Row> rows;
    for (size_t j = 0; j < entries.size(); ++j)
        rows.push_back({FormatWide("%d", int32_t(j + 1)), entries[j].name, entries[j].text,
                        FormatMinutesSeconds(entries[j].time)});
    return rows;
}
} // namespace

kxNewHighScore::kxNewHighScore(kxVideo* video)
{
    if (video)
    {
        m_background.reset(video->LoadTexture(u"HighScore.KXT"));
        m_pointer.reset(video->LoadTexture(u"Mouse.KXT"));
    }
}

kxNewHighScore::~kxNewHighScore()
{
    if (kxScene* scene = GetScene())
        scene->RemoveEntity(this);
}

void kxNewHighScore::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxUserInput_Type(), [](ThisClass& self) { self.OnUserInput(); });
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On(kxGameReset_Type(), [](ThisClass& self) { self.OnGameReset(); });
}

void kxNewHighScore::Populate(const kxHighScoreTable& table)
{
    m_shown = true;
    m_upperTitles = {kxString(), Text(60200), Text(60201), Text(60202)};
    m_lowerTitles = {kxString(), Text(60200), Text(60201), Text(60203)};
    m_okCaption = Text(50000);
    m_upper = RowsOf(table.entries);
    m_lower = RowsOf(table.secondEntries);
    if (m_upper.size() > kUpperRows)
        m_upper.resize(kUpperRows);
    if (m_lower.size() > kLowerRows)
        m_lower.resize(kLowerRows);
}

void kxNewHighScore::Hide()
{
    m_shown = false;
    m_done = false;
}

kxFloatRect kxNewHighScore::GetButtonRect() const
{
    const float caption = TextStyleB15 ? TextStyleB15->StringWidth(m_okCaption) : 0.0f;
    const float left = kButtonRight - caption;
    return {left, kButtonTop, left + kButtonWidth, kButtonTop + kButtonHeight};
}

void kxNewHighScore::OnClick(float x, float y)
{
    const kxFloatRect button = GetButtonRect();
    if (m_shown && x >= button.x0 && x < button.x1 && y >= button.y0 && y < button.y1)
        m_done = true;
}

void kxNewHighScore::OnUserInput()
{
    kxInput* input = GetFrontEndDevices().input;
    kxVideo* video = GetFrontEndDevices().video;
    if (!m_shown || !input || !video || !input->WasPressed(kLeftMouseButton))
        return;
    // The pointer is in window pixels; the panel lays out on the virtual screen.
    const int32_t* pointer = input->GetMousePosition();
    const float scaleX = kScreenWidth / float(std::max(1, video->GetViewportWidth()));
    const float scaleY = kScreenHeight / float(std::max(1, video->GetViewportHeight()));
    OnClick(float(pointer[0]) * scaleX, float(pointer[1]) * scaleY);
}

void kxNewHighScore::OnGameReset()
{
    Hide();
    if (kxScene* scene = GetScene())
        scene->RemoveEntity(this);
}

void kxNewHighScore::OnRender(const kxRenderPass& pass)
{
    auto* overlay = dynamic_cast<kxOverlay2D*>(GetFrontEndDevices().overlay);
    if (!m_shown || pass.pass != kPass || !overlay)
        return;
    kxShader* alpha = overlay->GetAlphaShader();
    const bool ownResolution = !overlay->HasVirtualResolution();
    if (ownResolution)
        overlay->SetVirtualResolution(kScreenWidth, kScreenHeight);
    if (m_background)
        overlay->DrawImage(m_background.get(), {0.0f, 0.0f, m_background->GetWidth(), m_background->GetHeight()},
                           {0.0f, 0.0f}, kWhite, alpha);
    const auto drawTable = [&](const kxVector2& at, const std::array<kxString, 4>& titles,
                               const std::vector<Row>& rows) {
        for (size_t c = 0; c < 4; ++c)
        {
            if (TextStyleB12 && !titles[c].IsEmpty())
                overlay->DrawString(titles[c], TextStyleB12, {at.x + kColumns[c], at.y}, kWhite, alpha, false);
            for (size_t r = 0; r < rows.size() && TextStyleB10; ++r)
                overlay->DrawString(rows[r][c], TextStyleB10, {at.x + kColumns[c], at.y + kRowHeight * float(r + 1)},
                                    kWhite, alpha, false);
        }
    };
    drawTable(kUpperTable, m_upperTitles, m_upper);
    drawTable(kLowerTable, m_lowerTitles, m_lower);
    if (TextStyleB15)
    {
        const kxFloatRect button = GetButtonRect();
        overlay->DrawString(
            m_okCaption, TextStyleB15,
            {button.x0 + 20.0f, button.y0 + (kButtonHeight - float(TextStyleB15->GetPointSize())) * 0.5f}, kWhite,
            alpha, false);
    }
    if (m_pointer)
    {
        if (kxInput* input = GetFrontEndDevices().input)
        {
            kxVideo* video = GetFrontEndDevices().video;
            const int32_t* pointer = input->GetMousePosition();
            const float scaleX = video ? kScreenWidth / float(std::max(1, video->GetViewportWidth())) : 1.0f;
            const float scaleY = video ? kScreenHeight / float(std::max(1, video->GetViewportHeight())) : 1.0f;
            overlay->DrawImage(m_pointer.get(), {0.0f, 0.0f, m_pointer->GetWidth(), m_pointer->GetHeight()},
                               {float(pointer[0]) * scaleX, float(pointer[1]) * scaleY}, kWhite, alpha);
        }
    }
    if (ownResolution)
        overlay->ClearVirtualResolution();
}
