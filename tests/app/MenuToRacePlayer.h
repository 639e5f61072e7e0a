// A scripted player that starts the selected mission the way a person does: Enter on the main
// menu's Single Player once the menu has settled (phase 0), Enter on the select screen once it
// has been looked at (phase 1), then the race (phase 2). Later phases are the player's own.
#pragma once

#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "script/rush/RushStart.h"
#include "tests/app/ContactProfile.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/ScriptedInput.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <vector>

class kxMenuToRacePlayer : public kxScriptedInput
{
public:
    // The player plays, then the keys it posted are read.
    void Update(float frameTime) override
    {
        Play(frameTime);
        kxScriptedInput::Update(frameTime);
    }

    int phase = 0;

protected:
    virtual void Play(float dt) = 0;

    // Counts the phase's seconds and takes the menus' steps; true when the race is the phase
    // (not on the update whose Enter starts it).
    bool StepToTheRace(kxMLP* current, float dt)
    {
        m_phaseSeconds += dt;
        if (phase < 2 && MenuEnterDue(current, phase, m_phaseSeconds))
        {
            Next(kxKey::Enter);
            return false;
        }
        return phase == 2;
    }

    void Next(int32_t key)
    {
        Tap(key);
        ++phase;
        m_phaseSeconds = 0.0f;
    }

    // The mission's start hold, which any key ends: true while it holds, and a Space tapped
    // twice a second.
    bool EndTheStartHold(const kxGameScreen& screen)
    {
        if (!screen.holding)
            return false;
        if (int(m_phaseSeconds * 10.0f) % 5 == 0)
            Tap(kxKey::Space);
        return true;
    }

    // Every start's countdown is over.
    static bool CountdownsOver()
    {
        const std::vector<kxRushStart*>& starts = kxRushStart::List();
        return std::all_of(starts.begin(), starts.end(),
                           [](const kxRushStart* start) { return start->GetCountdown() <= 0.0f; });
    }

    float m_phaseSeconds = 0.0f;
};
