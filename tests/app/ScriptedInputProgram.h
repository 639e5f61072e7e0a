// kxScriptedInputProgram: the program with a scripted input device of the test's own in place
// of the SDL one.
//
// The quick-start tests drive the real program (start-up, loading screen, game screen) through
// an input device that presses keys on a timetable and watches the game from its update; the
// program makes the device during start-up, so the test reaches it through `input` afterwards.
// ScriptedClock lets such a run go at a fixed game time per frame.
#pragma once

#include "app/Program.h"
#include "engine/Engine.h"
#include "engine/core/CommandLine.h"
#include "engine/core/Timer.h"
#include "engine/input/Input.h"
#include "vehicles/Car.h"
#include "world/game/Game.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <functional>
#include <memory>

// The local player's car once the game screen has loaded the quick start; none before.
inline kxCar* QuickStartPlayerCar()
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (!screen || !screen->IsLoaded() || !screen->GetCurrentGame())
        return nullptr;
    kxPlayerRecord* player = screen->GetCurrentGame()->GetPlayer();
    return player ? dynamic_cast<kxCar*>(player->GetCar()) : nullptr;
}

template <class ScriptedInput>
class kxScriptedInputProgram : public kxProgram
{
public:
    ScriptedInput* input = nullptr; // the program's; none before start-up made it

protected:
    std::unique_ptr<kxInput> CreateInputDevice(kxLanguage& language) override
    {
        auto device = std::make_unique<ScriptedInput>();
        device->SetLanguage(&language);
        input = device.get();
        return device;
    }
};

// The game screen while a game plays on it: loaded, with a current game, and the engine's
// current screen (keys and console lines reach it); none before and after.
inline kxGameScreen* PlayingGameScreen()
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (!screen || !screen->IsLoaded() || !screen->GetCurrentGame() || kxEngine::Get().GetCurrentMLP() != screen)
        return nullptr;
    return screen;
}

// The local player's car while its game plays on the current screen (console lines reach it);
// none before and after.
inline kxCar* PlayingPlayerCar()
{
    return PlayingGameScreen() ? QuickStartPlayerCar() : nullptr;
}

// The test quick start, windowed and without the intro movies ("-F -M -TEST"), over the data
// folder the caller made current; the program's exit code.
inline int RunQuickStart(kxProgram& program)
{
    const char* argv[] = {"kerbside", "-F", "-M", "-TEST"};
    const int result = program.Run(4, argv);
    g_kxTestMode = 0;
    return result;
}

// The engine's clock moved a fixed step per frame and its frame sleeps skipped, put back as the
// test found them however the run ends: the game ticks as in real time, without waiting for the
// wall clock, and a run replays the same way. The step may change during the run (short steps
// in the menus, long ones while a game plays).
class ScriptedClock
{
public:
    explicit ScriptedClock(uint32_t frameMilliseconds) : m_step(frameMilliseconds)
    {
        kxEngine& engine = kxEngine::Get();
        m_sleep = engine.sleep;
        engine.sleep = [](float) {};
        engine.GetTimer() = kxTimer(
            [this] {
                m_milliseconds += m_step;
                if (m_onReading)
                    m_onReading(m_milliseconds / 1000.0);
                return m_milliseconds;
            },
            [] { return int64_t(0); }, 0.0);
    }
    void SetFrameMilliseconds(uint32_t frameMilliseconds) { m_step = frameMilliseconds; }
    // Called with the clock's time in seconds at each reading: once a frame, as the engine's
    // timer starts it, and at the timer's resets.
    void OnReading(std::function<void(double seconds)> onReading) { m_onReading = std::move(onReading); }
    ~ScriptedClock()
    {
        kxEngine::Get().sleep = m_sleep;
        kxEngine::Get().GetTimer() = kxTimer();
    }
    ScriptedClock(const ScriptedClock&) = delete;
    ScriptedClock& operator=(const ScriptedClock&) = delete;

private:
    std::function<void(float)> m_sleep;
    std::function<void(double)> m_onReading;
    uint32_t m_step;
    uint32_t m_milliseconds = 0;
};
