/*
 * Runs a mission in two phases: loading clears the game scene, reads the script and records its
 * root node ids, and starting looks those ids up and triggers the nodes. LOADSCRIPT does both in
 * turn, while PCPATH rebuilds the global player list, loads, and leaves the start to the race
 * services. The object owns its commands, but the screen holds plain pointers to them and to the
 * game, so the destructor withdraws them.
 */
#include "world/game/ScriptGame.h"

#include "engine/core/CommandLine.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/net/ClientScene.h"
#include "engine/net/ServerScene.h"
#include "engine/physics/PhysicsObject.h"
#include "world/NodeGraphs.h"
#include "world/game/GameScreen.h"
#include "world/game/MissionScripts.h"

namespace
{
constexpr int32_t kTestRacers = 4;

kxString ScriptPathOf(const kxString& script)
{
    return FormatWide("Scripts\\%s.kxScript", script);
}

struct WeaponCommand
{
    const char* word;
    kxWeaponKind kind;
    const char* what; // what the console says was mounted
};
// One row serves a command twice: the constructor registers its word, and GiveWeapon finds the row
// again by kind for the console text. Keep each kind to one row, since the search stops at the
// first match.
const WeaponCommand kWeaponCommands[] = {
    {"AIRSTRIKE", kxWeaponKind::AirStrike, "an airstrike"}, {"MISSILE", kxWeaponKind::Missile, "a missile"},
    {"ROCKET", kxWeaponKind::Rocket, "a rocket launcher"},  {"MINE", kxWeaponKind::Mine, "a mine dropper"},
    {"FLAMER", kxWeaponKind::Flamer, "a flamer"},           {"MINIGUN", kxWeaponKind::MiniGun, "a minigun"},
    {"ROCK", kxWeaponKind::Rock, "the rock special"},
};

const WeaponCommand* FindWeaponCommand(kxWeaponKind kind)
{
    for (const WeaponCommand& command : kWeaponCommands)
        if (command.kind == kind)
            return &command;
    return nullptr;
}
} // namespace

kxScriptGame::kxScriptGame(kxGameScreen& screen, const kxString& path) : kxGame(screen)
{
    // Until the first LoadScript both names hold the full path; LoadScript then shortens
    // scriptName and leaves scriptPath alone.
    scriptName = path;
    scriptPath = path;

    if (g_kxTestMode)
    {
        m_commands.push_back(std::make_unique<Command>("LOADSCRIPT", [this](const kxString& script) {
            // A misspelt name would clear the mission and load nothing, without a word.
            const kxString path = ScriptPathOf(script);
            if (!FileExists(path))
            {
                kxLog::Print("LOADSCRIPT: ^1%s^7 not found; the mission goes on", path);
                return;
            }
            LoadScript(path);
            StartScript();
        }));
        m_commands.push_back(
            std::make_unique<Command>("PCPATH", [this](const kxString& script) { StartTestRace(script); }));
    }
    for (const WeaponCommand& weapon : kWeaponCommands)
    {
        const kxWeaponKind kind = weapon.kind;
        m_commands.push_back(
            std::make_unique<Command>(weapon.word, [this, kind](const kxString&) { GiveWeapon(kind); }));
    }
    // The screen gets plain pointers. Each command has its own heap allocation, so its address
    // does not depend on where the vector keeps its elements.
    for (auto& command : m_commands)
        screen.RegisterCommand(command.get());
}

kxScriptGame::~kxScriptGame()
{
    // This has to happen before m_commands frees the commands. One without an owner has nothing to
    // be withdrawn from.
    for (auto& command : m_commands)
        if (command->owner)
            command->owner->UnregisterCommand(command.get());
    if (GetScreen().GetCurrentGame() == this)
        GetScreen().SetCurrentGame(nullptr);
    // The network scenes hand their unaddressed frames (a client leaving, say) to the running
    // game; they outlive it, so they must not keep calling it.
    if (kxServerScene* host = GetScreen().GetHostScene(); host != nullptr && host->GetDefaultHandler() == this)
        host->SetDefaultHandler(nullptr);
    if (kxClientScene* client = GetScreen().GetClientScene(); client != nullptr && client->GetDefaultHandler() == this)
        client->SetDefaultHandler(nullptr);
}

kxString kxScriptGame::ScriptNameOf(const kxString& path)
{
    // For "Scripts\Race.kxScript" the backslash is at 7, so start is 8; the dot is at 12, which
    // gives 4 characters, "Race". In "a.b\Race" the dot at 1 lies before start 4, so it belongs to
    // the folder and the whole rest is taken.
    const int32_t start = path.ReverseFindChar(u'\\') + 1;
    const int32_t dot = path.ReverseFindChar(u'.');
    if (dot < start)
        return path.MidToEnd(start);
    return path.Mid(start, dot - start);
}

void kxScriptGame::Restart()
{
    Reload();
}

void kxScriptGame::ReloadScript()
{
    LoadScript(scriptName);
}

void kxScriptGame::LoadScript(const kxString& scriptFile)
{
    // A copy: ReloadScript passes the script name, which changes here.
    const kxString path = scriptFile;
    scriptName = ScriptNameOf(path);
    kxMissionScripts* scripts = GetScreen().GetMissionScripts();
    if (scripts)
        scripts->BuildNodeFactoryTable();

    uint8_t newMission = 1;
    // Both broadcasts come before the read, so they reach the old mission's entities and not the
    // nodes about to be created. The reset goes to the scene this game is in, which may be null;
    // the destroy goes to the screen's game scene.
    if (kxScene* scene = GetScene())
        scene->Broadcast(kxGameReset_Type().id, &newMission, sizeof(newMission), 0);
    uint8_t destroy = 0;
    kxScene& gameScene = GetScreen().GetScene();
    gameScene.Broadcast(kxTriggerDestroy_Type().id, &destroy, sizeof(destroy), 0);

    // Without the file the old root ids stay; their nodes are gone, so starting finds none.
    if (scripts && FileExists(path))
        scripts->ReadScript(gameScene, path, m_rootIds);
}

void kxScriptGame::StartScript()
{
    kxGameScreen& screen = GetScreen();
    // True for a host, with or without a client scene, and for a game with neither. A client scene
    // alone skips the block, or the mission graph would run on the participant as well as on the
    // host.
    if (screen.GetHostScene() || !screen.GetClientScene())
    {
        kxScene& scene = screen.GetScene();
        for (int32_t id : m_rootIds)
        {
            kxEntity* node = scene.Find(id);
            if (!node)
                continue;
            int32_t sender = 0;
            node->HandleMessage(kxTriggerMessage_Type().id, &sender, sizeof(sender), 0);
        }
        // Sent after the roots are triggered, and to the whole scene, not just the roots.
        uint8_t now = 0;
        scene.Broadcast(kxTriggerPreCache_Type().id, &now, sizeof(now), 0);
    }
    // A participant's own objects (in the game scene, like everything the host replicates)
    // take ids from the top half, clear of the host's.
    if (kxClientScene* client = screen.GetClientScene())
    {
        client->SetNextIdCounter(static_cast<int32_t>(kClientIdStart));
        // On a host that also has a client scene, the game scene keeps its own counter, because
        // the ids it gives out there are the host's.
        if (!screen.GetHostScene())
            screen.GetScene().SetNextIdCounter(static_cast<int32_t>(kClientIdStart));
    }
}

void kxScriptGame::RespawnCar(kxGameCar& car)
{
    const std::vector<RoadNode>& road = GetScreen().GetWorld().GetGraphs().road;
    // The result is an index into road, negative when no node qualifies; the car then stays where
    // it is.
    const int32_t node = NodeGraph::FindNearest(road, car.GetPosition(), false);
    if (node < 0)
        return;
    if (kxGameDriver* driver = car.GetDriver())
        driver->PlaceCar(road[static_cast<size_t>(node)].position, kxQuaternion());
}

void kxScriptGame::StartTestRace(const kxString& script)
{
    kxGameServices& services = GetScreen().GetServices();
    kxString carName;
    // Checked before anything is changed, so an empty catalogue leaves the running mission and the
    // player list intact.
    if (!services.GetFirstVehicleName(carName))
    {
        kxLog::Print("PCPATH: the vehicle catalogue is empty");
        return;
    }

    // A reference, so the edits below change the global list itself.
    std::vector<int32_t>& players = GlobalPlayerList();
    kxScene& scene = GetScreen().GetScene();
    // The racers described before go: the scene does not own them, and nothing else would.
    for (int32_t id : players)
        scene.DeleteEntityById(id);
    players.clear();
    for (int32_t n = 1; n <= kTestRacers; ++n)
    {
        const int32_t id =
            services.CreateRacerDescription(scene, FormatWide("Player %d", n), FormatWide("AI %d", n), carName, true);
        // An id of 0 means no racer was made; the list then simply ends up shorter than
        // kTestRacers.
        if (id != 0)
            players.push_back(id);
    }
    // The lists are emptied before the load and started after it, so nothing from the previous
    // mission is left in them. StartScript is not called on this path.
    services.ClearRaceNodeLists();
    LoadScript(ScriptPathOf(script));
    services.StartRaceNodes();
}

void kxScriptGame::GiveWeapon(kxWeaponKind kind)
{
    // The console says what happened, so that a command typed is never met with silence.
    const WeaponCommand* command = FindWeaponCommand(kind);
    const char* word = command ? command->word : "";
    kxPlayerRecord* player = GetPlayer();
    kxGameCar* car = player ? player->GetCar() : nullptr;
    if (!car || !car->GetScene())
    {
        kxLog::Print("%s: there is no car of yours to mount it on", word);
        return;
    }
    // The id comes from the car's own scene, which is why a car outside a scene was turned away
    // above.
    const int32_t id = car->GetScene()->NextId();
    kxMountedWeapon* weapon = GetScreen().GetServices().AttachCarWeapon(*car, kind, true, id);
    if (!weapon)
    {
        kxLog::Print("%s: this car cannot take it", word);
        return;
    }
    // The rock is readied by Reset; every other kind is put into state 1.
    if (kind == kxWeaponKind::Rock)
        weapon->Reset();
    else
        weapon->SetState(1);
    kxLog::Print("%s: %s mounted on your car", word, command ? command->what : "");
}

void kxGameCharacter::PlaceAt(const kxVector3& position, const kxQuaternion& orientation, int32_t)
{
    kxCharacterPlacement& state = GetPlacement();
    state.active = 1;
    kxPhysicsObject& box = GetCollisionBox();
    // Lifts the character by the box's full y size: a position at y 10 with a box size of 2 gives
    // 12. Box, placement and camera share this point, so they agree from the start.
    const kxVector3 raised(position.x, position.y + box.GetBoxSize().y, position.z);
    box.SetPosition(raised);
    box.SetOrientation(orientation);
    state.position = raised;
    state.cameraPosition = raised;
    state.orientation = orientation;
    state.shotSpread = 0.01f;
    // Clears movement left from before the placement, so the character does not arrive still
    // moving.
    for (float& value : state.movement)
        value = 0.0f;
    state.firing = 0;
}
