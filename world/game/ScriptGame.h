// kxScriptGame: the game-rules object of every game the program plays, a kxGame that runs a
// mission script.
//
// LoadScript resets the game scene for a new mission and reads a ".kxScript" into it through
// the mission-script reader (world/MissionScripts.h); StartScript triggers the script's root
// nodes; Restart reloads the vehicle catalogue and the script. The game also puts a stuck car
// back on the road and registers the console commands that load a script (LOADSCRIPT), start a
// four-racer test race (PCPATH), both in test mode, and hand weapons to the player's car
// (AIRSTRIKE, MISSILE, ROCKET, MINE, FLAMER, MINIGUN, ROCK), in every mode.
//
// The one thing to know: on a network client the host runs the mission graph; StartScript
// there only moves the client scene's ids into the top half of the id space. Main thread only.
#pragma once

#include "engine/ConsoleCommand.h"
#include "world/game/Game.h"
#include "world/game/GameServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class kxScriptGame : public kxGame
{
    KX_ENTITY_CLASS(kxScriptGame, kxGame)
public:
    // Ids the client gives out once the game has started there.
    static constexpr uint32_t kClientIdStart = 0x80000000u;

    kxScriptGame(kxGameScreen& screen, const kxString& scriptPath);
    ~kxScriptGame() override;

    // kxGame::Reload.
    void Restart() override;
    void StartScript() override;
    // LoadScript with the script name (the path given to the constructor before the first load).
    void ReloadScript() override;
    // Puts the car at the nearest road node that has links, when one exists and the car has a
    // driver.
    void RespawnCar(kxGameCar& car) override;

    void LoadScript(const kxString& path);
    // The four-racer test race of a script (PCPATH).
    void StartTestRace(const kxString& script);
    // The weapon commands: a new weapon of the kind on the player's car; nothing without a car.
    void GiveWeapon(kxWeaponKind kind);

    // The mission's name: the part of the path after its last "\" and before its last "."
    // (the whole rest when no "." follows the last "\").
    static kxString ScriptNameOf(const kxString& path);

    const std::vector<int32_t>& GetRootIds() const { return m_rootIds; }

private:
    class Command : public kxConsoleCommand
    {
    public:
        Command(const char* word, std::function<void(const kxString&)> run)
            : kxConsoleCommand(word), m_run(std::move(run))
        {
        }
        void Execute(const kxString& argument) override { m_run(argument); }

    private:
        std::function<void(const kxString&)> m_run;
    };

    std::vector<int32_t> m_rootIds;
    std::vector<std::unique_ptr<Command>> m_commands; // registered, in registration order
};
