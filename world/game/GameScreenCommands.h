// kxGameScreenCommands: the testers' console commands of the game screen.
//
// The game screen makes one and registers the commands with itself: in test mode the lighting,
// fog and flare editors with their savers, the camera-setup commands, the camera and scene
// inspectors, the step rate, gravity and motion blur; BOOST in every mode. They act on the
// game screen's environment, game camera, world scene and current player, and on the global
// debug flags (world/GameDebugFlags.h).
//
// The one thing to know: a command that needs something the game does not have at the moment
// (an environment area, a player, a car) does nothing; a light number outside the environment's
// light table is refused, so no later edit writes past it. Main thread only.
#pragma once

#include "engine/ConsoleCommand.h"
#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <functional>
#include <memory>
#include <vector>

class kxGameScreen;
class kxCamera;
struct kxLight;

class kxGameScreenCommands
{
public:
    explicit kxGameScreenCommands(kxGameScreen& screen);
    ~kxGameScreenCommands();
    kxGameScreenCommands(const kxGameScreenCommands&) = delete;
    kxGameScreenCommands& operator=(const kxGameScreenCommands&) = delete;

    // Registers the commands with the screen in their order; testMode adds all but BOOST.
    void Register(bool testMode);
    void Unregister();
    // The names in registration order.
    std::vector<kxString> Names() const;

    // CAMFIX's rotation: the viewing direction of q kept, its roll removed.
    static kxQuaternion RemoveRoll(const kxQuaternion& q);

private:
    class Command;
    using Action = std::function<void(const kxString& argument)>;
    void Add(const char* name, Action action);
    void AddTestCommands();
    // The selected light of the environment's table, or none when the selection lies outside it.
    kxLight* SelectedLight();
    void SetLight(const kxString& argument);
    void Teleport();
    void FixCamera();

    kxGameScreen& m_screen;
    std::vector<std::unique_ptr<Command>> m_commands;
};
