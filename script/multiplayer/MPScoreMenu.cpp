/*
 * Ends a network match when a score action arrives and draws the players' scores. OnAction sets
 * the match-over flag and starts a countdown; OnUpdate runs it down and asks the rush host for the
 * menus. The same flag lets OnRender show the table without the key. Names and scores are read
 * from the listed nodes at each draw, so this node holds no copy of them that could go stale.
 */
#include "script/multiplayer/MPScoreMenu.h"

#include "engine/core/Format.h"
#include "engine/input/Input.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/multiplayer/MPAction.h"
#include "script/multiplayer/MPCreateCar.h"
#include "script/rush/RushEndGame.h"
#include "world/WorldMessages.h"

namespace
{
constexpr int32_t kScorePass = 31;
constexpr int32_t kTextHeight = 12;
constexpr int32_t kFromTopLeft = 9;
} // namespace

void kxMPScoreMenu::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxMPActionMessage_Type(), [](ThisClass& self, void* record) { self.OnAction(record); });
    map.On(kxTriggerMessage_Type(), [](ThisClass&) {});
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxMPScoreMenu::OnAction(const void*)
{
    // A further action during the countdown starts it again at the full time. Once m_left is set
    // it has no effect on leaving, because OnUpdate returns before it looks at the timer.
    m_matchOver = 1;
    m_timer = kMatchOverSeconds;
}

void kxMPScoreMenu::OnUpdate(const float& tick)
{
    if (!m_matchOver || m_left)
        return;
    m_timer -= tick;
    if (m_timer >= 0.0f)
        return;
    m_left = true; // the menus come once
    // m_left is already set here, so a missing host is not asked for again on later ticks.
    if (kxRushHost* host = GetRushHost())
        host->LeaveForMenus();
}

void kxMPScoreMenu::OnRender(const kxRenderPass& pass)
{
    if (pass.pass != kScorePass || listedNodes.size() < 2)
        return;
    kxMissionHost& host = GetMissionHost();
    kxInput* input = host.GetInput();
    if (!m_matchOver && !(input && input->IsDown(kTabKey)))
        return;
    const kxColour white(1.0f, 1.0f, 1.0f, 1.0f);
    for (size_t i = 0; i < listedNodes.size(); ++i)
    {
        // The id is looked up at each draw, so a node that has left the scene gives no stale
        // pointer. Its cell stays empty, since positions come from the index i.
        const auto* node = dynamic_cast<kxMPCreateCar*>(FindEntityInScene(GetScene(), listedNodes[i]));
        if (!node)
            continue;
        // Even indexes go left and odd ones right, with a new row after every two. Index 3 gives
        // column 400 and y 400, so the name stands at x 480 and the score at x 680.
        const float column = static_cast<float>(i % 2) * 400.0f;
        const float y = static_cast<float>(i / 2) * 300.0f + 100.0f;
        host.DrawRaceText(node->GetLobbyName(), kTextHeight, column + 80.0f, y, kFromTopLeft, white);
        host.DrawRaceText(FormatWide("%d", node->GetScore()), kTextHeight, column + 280.0f, y, kFromTopLeft, white);
    }
}

void kxMPScoreMenu::Save(kxSerializeSave& writer)
{
    writer.WriteRefList(listedNodes);
    kxTrigger::Save(writer);
}

void kxMPScoreMenu::Load(kxSerializeLoad& reader)
{
    listedNodes.clear();
    reader.ReadRefList(listedNodes);
    kxTrigger::Load(reader);
}
