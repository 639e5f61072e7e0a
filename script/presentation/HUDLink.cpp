/*
 * Shows what other nodes have to say, as text or as minimap markers. OnTrigger gathers the nodes
 * and the marker texture, and OnRender picks a drawing method by style. The nodes are held as ids
 * and looked up or asked again at each draw, so texts and marker places follow the game without
 * any update step. The list from the file takes precedence: senders are collected just while that
 * list is empty.
 */
#include "script/presentation/HUDLink.h"

#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/files/Stream.h"
#include "engine/scene/Scene.h"
#include "render/Overlay2D.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/presentation/VirtualScreen.h"
#include "script/race/MinimapProjection.h"
#include "world/EntityQueries.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <algorithm>

namespace
{
const kxColour kLinkWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr float kEdgeGap = 10.0f;
constexpr float kTopRightY = 10.0f;
constexpr float kRightY = 60.0f;
constexpr int32_t kFromRightEdge = 0x21;
constexpr int32_t kCentred = 0x12;
} // namespace

kxHUDLink::kxHUDLink() = default;
kxHUDLink::~kxHUDLink() = default;

void kxHUDLink::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

// The texture is loaded for each style, though DrawTexts does not use it. If the screen, the video
// or the image name is missing, m_texture stays empty and DrawMarkers draws nothing, while the
// texts still work.
void kxHUDLink::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    shown = 1;
    m_texture.reset(); // a texture of an earlier trigger goes
    kxGameScreen* screen = kxGameScreen::Get();
    kxVideo* video = screen ? screen->GetVideo() : nullptr;
    if (video && !imageName.IsEmpty())
        m_texture.reset(video->LoadTexture(imageName));
    // A sender shown already would only draw the same again: a ring or a timer over the node
    // would grow the list by one at every triggering.
    if (nodeList.empty() && std::find(linkedNodes.begin(), linkedNodes.end(), senderId) == linkedNodes.end())
        linkedNodes.push_back(senderId);
    FireOwnLinks(0);
}

void kxHUDLink::OnTriggerReset()
{
    // The linked nodes and the texture stay. The next trigger shows the collected senders again
    // and loads the texture anew.
    shown = 0;
}

void kxHUDLink::OnRender(const kxRenderPass& pass)
{
    if (pass.pass != kPass || !shown)
        return;
    switch (style)
    {
    case TextTopRight:
        DrawTexts(kTopRightY);
        break;
    case TextRight:
        DrawTexts(kRightY);
        break;
    case MinimapMarkers:
        DrawMarkers();
        break;
    // Load can leave 3, 4 or a negative value in style; these end here and draw nothing.
    default:
        break;
    }
}

void kxHUDLink::DrawTexts(float y)
{
    const kxVirtualScreen screen;
    kxOverlay2D* overlay = screen.GetOverlay();
    // The 45-high style is the largest text the HUD has short of the countdown's digits.
    kxFont* font = TextStyleA45Bold;
    if (!overlay || !font)
        return;
    for (int32_t id : linkedNodes)
    {
        kxEntity* node = FindEntityInScene(GetScene(), id);
        kxString text;
        // The request carries a pointer to the local string, which the asked node fills in while
        // it handles the message. A node that does not answer is skipped, so the string is not
        // drawn unfilled.
        kxTriggerTextRequest request{&text, textMode};
        if (!node || !node->HandleMessage(kxTriggerText_Type().id, &request, sizeof(request), 0))
            continue;
        // x counts from the right edge, hence the minus sign: a text 120 units wide starts at -130
        // and ends 10 units short of the edge.
        const kxVector2 at{-font->StringWidth(text) - kEdgeGap, y};
        overlay->DrawStringAligned(text, font, at, kFromRightEdge, kLinkWhite, kxOverlay2D::AlphaShader, false);
    }
}

void kxHUDLink::DrawMarkers()
{
    const kxVirtualScreen screen;
    kxOverlay2D* overlay = screen.GetOverlay();
    kxScriptGame* game = screen.GetScreen() ? screen.GetScreen()->GetCurrentGame() : nullptr;
    // Markers belong on the minimap picture, so they wait for minimapDrawn; without it they would
    // float over a HUD that shows no map.
    if (!overlay || !m_texture || !game || !game->minimapDrawn)
        return;
    // The minimap's own shader is preferred for the markers, with the plain alpha shader standing
    // in when the game has none.
    kxShader* shader = game->minimapShader ? game->minimapShader.get() : kxOverlay2D::AlphaShader;
    const kxFloatRect source{0.0f, 0.0f, m_texture->GetImageWidth(), m_texture->GetImageHeight()};
    for (int32_t id : linkedNodes)
    {
        std::vector<int32_t> subjects;
        // A linked node is not marked itself: it is asked for its targets, and each of these may
        // get a marker. One node can thus put several markers on the map.
        GetTriggerTargets(GetScene(), id, subjects, 0);
        for (int32_t subject : subjects)
        {
            kxTargetMessage target;
            // A subject that does not answer has no position to project. The health test is for
            // exactly 0.
            if (!SendTargetMessage(GetScene(), subject, target) || target.health == 0.0f)
                continue;
            kxVector2 at;
            ProjectToMinimap(target.position, at.x, at.y);
            overlay->DrawImageAligned(m_texture.get(), source, kCentred, at, kxPlace_TopLeft, colour, shader);
        }
    }
}

void kxHUDLink::Save(kxSerializeSave& writer)
{
    // Load reads these fields in the same order, with the base class's data last; a change on one
    // side needs the same change on the other. The shown flag and the collected senders are not
    // written.
    kxWriteStream& stream = writer.GetStream();
    writer.WriteString(imageName);
    writer.WriteColour(colour);
    stream.WriteInt32(style);
    stream.WriteInt32(textMode);
    writer.WriteRefList(nodeList);
    kxTrigger::Save(writer);
}

void kxHUDLink::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    reader.ReadString(imageName);
    reader.ReadColour(colour);
    // C++'s remainder keeps the sign, as the file's readers always have.
    style = stream.ReadInt32() % 5;
    textMode = stream.ReadInt32() % 3;
    reader.ReadRefList(nodeList);
    // Replaces senders collected before the load. The copy keeps the two lists apart, so that
    // later triggers do not alter the saved one.
    linkedNodes = nodeList;
    kxTrigger::Load(reader);
}
