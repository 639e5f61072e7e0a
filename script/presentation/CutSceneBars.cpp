/*
 * Draws the cut-scene bands and breaks the current message into subtitle lines. OnTrigger and
 * OnTriggerReset merely switch the active flag; the drawing happens in OnRender, which reads the
 * message afresh each time. BreakSubtitle gets its measure as a function, so it depends on no font
 * and can be used with any width rule.
 */
#include "script/presentation/CutSceneBars.h"

#include "engine/Font.h"
#include "render/Overlay2D.h"
#include "script/presentation/VirtualScreen.h"
#include "world/game/Game.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

namespace
{
const kxColour kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const kxColour kWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr float kFirstLineY = 533.333f;
constexpr float kLineSpacing = 32.0f;
constexpr float kLineX = 15.0f;
} // namespace

std::vector<kxString> BreakSubtitle(const kxString& text, float maxWidth,
                                    const std::function<float(const kxString&)>& widthOf)
{
    std::vector<kxString> lines;
    kxString rest = text;
    while (!rest.IsEmpty())
    {
        if (widthOf(rest) <= maxWidth)
        {
            lines.push_back(rest);
            break;
        }
        // The last blank before which the text still fits; the first blank when none does, so
        // that every line takes at least one word.
        int32_t cut = -1;
        // With 10 units a letter or blank and a limit of 70, "one two three" is cut at index 7:
        // "one two" is exactly 70 and still fits. The rest, "three", then fits whole and ends the
        // outer loop.
        for (int32_t i = 0; i < rest.Length(); ++i)
        {
            if (rest[i] != u' ')
                continue;
            // The first blank is taken unmeasured, because cut is still -1. Without that test a
            // too wide first word would leave no cut, and the whole rest would land on one line.
            if (cut >= 0 && widthOf(rest.Mid(0, i)) > maxWidth)
                break;
            cut = i;
        }
        if (cut < 0)
        {
            lines.push_back(rest); // one word, too wide: it stands alone
            break;
        }
        lines.push_back(rest.Mid(0, cut));
        // The blank at the cut is dropped along with the line, so the rest gets shorter in every
        // round and the loop must end.
        rest = rest.MidToEnd(cut + 1);
    }
    return lines;
}

void kxCutSceneBars::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
}

void kxCutSceneBars::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    // The triggering is passed on before the links fire, and a disabled node does neither.
    ReplicateTrigger(GetId(), senderId);
    active = 1;
    FireOwnLinks(0);
}

void kxCutSceneBars::OnTriggerReset()
{
    active = 0;
}

void kxCutSceneBars::OnRender(const kxRenderPass& pass)
{
    if (pass.pass != kPass || !active)
        return;
    const kxVirtualScreen screen;
    kxOverlay2D* overlay = screen.GetOverlay();
    if (!overlay)
        return;
    overlay->FillRect({0.0f, 0.0f, 800.0f, 100.0f}, kBlack, kxOverlay2D::SolidShader);
    overlay->FillRect({0.0f, 500.0f, 800.0f, 600.0f}, kBlack, kxOverlay2D::SolidShader);

    kxScriptGame* game = screen.GetScreen()->GetCurrentGame();
    kxFont* font = TextStyleB14;
    // The bands are already drawn at this point, so a cut-scene without a message or a font still
    // gets its letterbox.
    if (!game || game->messages.empty() || !font)
        return;
    const std::vector<kxString> lines = BreakSubtitle(game->messages.front().text, kLineWidth,
                                                      [font](const kxString& line) { return font->StringWidth(line); });
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // The first line starts at y 533.333, a third of the way down the lower band, and the
        // second at 565.333.
        const kxVector2 at{kLineX, kFirstLineY + kLineSpacing * static_cast<float>(i)};
        overlay->DrawStringAligned(lines[i], font, at, kxPlace_TopLeft, kWhite, kxOverlay2D::AlphaShader, false);
    }
}
