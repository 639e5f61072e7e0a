// kxMPScoreMenu: the score table of a network match, and the match's end.
//
// While Tab is held, or once the match is over, it draws the lobby name and score of each
// listed multiplayer create-car node (two columns of players, at least two listed). Any
// kxMPActionMessage ends the match: ten seconds later the game goes back to the menus.
//
// The one thing to know: a listed node that is not a multiplayer create-car node is skipped.
// Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

struct kxRenderPass;

class kxMPScoreMenu : public kxTrigger
{
    KX_ENTITY_CLASS(kxMPScoreMenu, kxTrigger)
public:
    static constexpr float kMatchOverSeconds = 10.0f;
    static constexpr int32_t kTabKey = 15;

    virtual void OnAction(const void* record);
    virtual void OnUpdate(const float& tick);
    virtual void OnRender(const kxRenderPass& pass);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    bool IsMatchOver() const { return m_matchOver != 0; }

    std::vector<int32_t> listedNodes;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    float m_timer = 0.0f;
    uint8_t m_matchOver = 0;
    bool m_left = false;
};
