#include "tools/missionmaker/BossMission.h"

#include "script/StartTrigger.h"
#include "script/create/CreateTextMessage.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/CreateHumanDriver.h"
#include "script/spawn/SpawnBoss.h"
#include "script/triggers/LoadSky.h"
#include "script/triggers/TimeTrigger.h"
#include "tools/meshmaker/MeshWriter.h"
#include "tools/meshmaker/SampleModels.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/missionmaker/TownLife.h"
#include "tools/soundmaker/SoundWriters.h"
#include "tools/texturemaker/TextureWriter.h"
#include "tools/vehiclemaker/VehicleWriter.h"
#include "tools/worldmaker/DemoCity.h"
#include "vehicles/bosses/RockBoss.h"

#include <cmath>
#include <filesystem>

namespace missionmaker
{

namespace
{
// Facing +Z (vehicles face their local -Z).
kxQuaternion DownTheStreet()
{
    return QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(0.0f, -1.0f));
}

// Two colours in squares: a texture that shows the model turning.
std::vector<uint8_t> CheckerTexture(uint32_t argbA, uint32_t argbB)
{
    return MakeTextureFile(CheckerImage(64, 64, 16, argbA, argbB), TextureWriterOptions{});
}
} // namespace

float BossStreetX()
{
    // The third street of junctions from the west: two blocks in from the ring road.
    const worldmaker::DemoCityOptions city;
    return 2.0f * (city.blockSize + city.roadWidth);
}

kxVector3 BossPlayerStart()
{
    return {BossStreetX(), 0.0f, 400.0f};
}

kxVector3 BossChopperStart()
{
    return {BossStreetX() + 900.0f, 300.0f, 2200.0f};
}

kxVector3 BossBoulderDrop()
{
    // The wall's inner face stands at z = -margin + thickness; the ball's centre just inside it
    // lands it on the edge, off which it rolls into the street (+Z).
    const worldmaker::DemoCityOptions city;
    const float innerFace = -city.roadWidth + city.edgeWallThickness;
    return {BossStreetX(), city.edgeWallHeight + 4.0f * kxRockBoss::kFallbackRadius, innerFace + 12.0f};
}

std::vector<uint8_t> ChopperModelBytes()
{
    // About 14 m nose to tail; the nose points along -Z. Each rotor turns about its node, which
    // sits at the hub (the box centre).
    return meshmaker::MakeMeshFile(
        vehiclemaker::MakeBoxesMesh({{"Body", {0.0f, 0.0f, -10.0f}, {14.0f, 12.0f, 30.0f}},
                                     {"Cockpit", {0.0f, 2.0f, -42.0f}, {11.0f, 9.0f, 6.0f}},
                                     {"Tail", {0.0f, 4.0f, 45.0f}, {3.0f, 3.0f, 28.0f}},
                                     {"Fin", {0.0f, 14.0f, 70.0f}, {1.0f, 9.0f, 5.0f}},
                                     {"SkidLeft", {-13.0f, -16.0f, -10.0f}, {1.5f, 1.5f, 28.0f}},
                                     {"SkidRight", {13.0f, -16.0f, -10.0f}, {1.5f, 1.5f, 28.0f}},
                                     {"Heli blades [main]", {0.0f, 15.0f, -10.0f}, {70.0f, 0.8f, 3.5f}},
                                     {"Heli blades [back]", {3.0f, 10.0f, 72.0f}, {0.6f, 12.0f, 2.0f}}},
                                    {}, "kxMesh.KXS", "Chopper.KXT"));
}

std::vector<uint8_t> BoulderModelBytes()
{
    meshmaker::MeshFile ball = meshmaker::MakeSphereMesh(kxRockBoss::kFallbackRadius, 12, 20);
    ball.materials.front().parameters.push_back({"DiffuseMap", 1, "Boulder.KXT", {}});
    return meshmaker::MakeMeshFile(ball);
}

bool WriteBossMission(const std::string& folder)
{
    MissionGraph graph;
    kxStartTrigger& mission = graph.Add<kxStartTrigger>();
    kxMissionSettings& settings = mission.Settings();
    settings.allowStart = 1;
    settings.internalName = "Boss";
    settings.playOnce = 0;

    kxLoadSky& sky = graph.Add<kxLoadSky>();
    sky.skyName = "Day1";
    MissionGraph::Link(mission, sky);
    kxCreateTextMessage& intro = graph.Add<kxCreateTextMessage>();
    intro.messageKey = kBossIntroText;
    MissionGraph::Link(mission, intro);
    AddSubtitleBars(graph, intro);

    // The player's scooter. (The player has no fire key: the helicopter is to be outrun.)
    kxCreateCar& scooter = graph.Add<kxCreateCar>();
    scooter.carName = "Scooter1";
    scooter.position = BossPlayerStart();
    scooter.rotation = DownTheStreet();
    scooter.riderBody = "Scooter1";
    MissionGraph::Link(mission, scooter);
    kxCreateHumanDriver& driver = graph.Add<kxCreateHumanDriver>();
    MissionGraph::Link(scooter, driver);

    // The helicopter hunts the scooter.
    kxSpawnBoss& chopper = graph.Add<kxSpawnBoss>();
    chopper.bossName = "Chopper";
    chopper.position = BossChopperStart();
    chopper.targetNodes = {scooter.GetId()};
    MissionGraph::Link(mission, chopper);

    // People on the pavements, where the helicopter's rockets land. No traffic: the boulder's
    // street stays clear for its roll.
    AddWalkers(graph, mission);

    // The boulder comes a little later, behind the player.
    kxTimeTrigger& wait = graph.Add<kxTimeTrigger>();
    wait.duration = kBoulderDelay;
    MissionGraph::Link(mission, wait);
    kxSpawnBoss& boulder = graph.Add<kxSpawnBoss>();
    boulder.bossName = "Rock";
    boulder.position = BossBoulderDrop();
    MissionGraph::Link(wait, boulder);

    const std::filesystem::path root(folder);
    bool written = WriteBytes(root / "Models" / "Chopper.KXM", ChopperModelBytes()) &&
                   WriteBytes(root / "Models" / "Boulder.KXM", BoulderModelBytes()) &&
                   WriteBytes(root / "Textures" / "Chopper.KXT", CheckerTexture(0xFF3A4A2Au, 0xFF2A3420u)) &&
                   WriteBytes(root / "Textures" / "Boulder.KXT", CheckerTexture(0xFF807A70u, 0xFF5A5650u));
    for (const auto& [name, bytes] : soundmaker::BossSoundFiles())
        written = WriteBytes(root / "Audio" / name, bytes) && written;
    return graph.SaveFile(folder + "/Scripts/Boss.kxScript", {mission.GetId()}) && written;
}

} // namespace missionmaker
