// kxCutSceneBars: the mission node that letterboxes the picture for a cut-scene, with the
// current game's on-screen message as its subtitle.
//
// Triggered while enabled it replicates its triggering (the peers show the bars too), turns the
// bars on and fires its links; a reset turns them off. While on, pass 30 draws two black bands
// (the top and bottom sixth of the 800 x 600 screen) and the text of the game's first message
// broken into lines of at most 770 units in the 14-high text style.
//
// The one thing to know: the node keeps no text; the subtitle is whatever message the game
// shows at the moment (text nodes put it there). Main thread only.
#pragma once

#include "engine/core/String.h"
#include "script/Trigger.h"
#include "world/WorldMessages.h"

#include <functional>
#include <vector>

// The subtitle's lines: each line is the longest run of whole words (up to a blank) that is at
// most maxWidth wide; a word wider than that on its own stands alone on its line.
std::vector<kxString> BreakSubtitle(const kxString& text, float maxWidth,
                                    const std::function<float(const kxString&)>& widthOf);

class kxCutSceneBars : public kxTrigger
{
    KX_ENTITY_CLASS(kxCutSceneBars, kxTrigger)
public:
    static constexpr int32_t kPass = 30;
    static constexpr float kLineWidth = 770.0f;

    virtual void OnTriggerReset();
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnRender(const kxRenderPass& pass);

    uint8_t active = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
