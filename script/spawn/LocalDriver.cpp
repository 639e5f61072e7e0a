/*
 * Puts a human driver for an existing player record into the scene, binds it to the game camera if
 * there is one, and makes that player the running game's local one.
 */
#include "script/spawn/LocalDriver.h"

#include "engine/scene/Scene.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/HumanDriver.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <memory>

kxHumanDriver* AttachLocalHumanDriver(kxScene& scene, kxPlayer& player)
{
    auto driver = std::make_unique<kxHumanDriver>();
    kxHumanDriver* human = driver.get();
    if (!scene.AddEntity(driver.release()))
    {
        // The unique_ptr has already let go of the driver, so a refusal must delete it here.
        delete human;
        return nullptr;
    }
    kxGameScreen* screen = kxGameScreen::Get();
    kxGameCamera* gameCamera = screen ? screen->GetGameCamera() : nullptr;
    kxEntityCamera* camera = gameCamera ? dynamic_cast<kxEntityCamera*>(&gameCamera->GetEntity()) : nullptr;
    human->AttachPlayerAndCamera(&player, camera);
    if (kxScriptGame* game = screen ? screen->GetCurrentGame() : nullptr)
        game->SetLocalPlayer(player.GetId());
    if (camera)
        camera->SnapToTarget();
    return human;
}
