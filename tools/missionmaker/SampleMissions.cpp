#include "tools/missionmaker/SampleMissions.h"

#include "script/StartTrigger.h"
#include "script/actions/DestroyEntity.h"
#include "script/presentation/CutSceneBars.h"
#include "script/rush/RushStart.h"
#include "script/spawn/CreateCar.h"
#include "script/triggers/LoadSky.h"
#include "script/triggers/ScriptClean.h"
#include "script/triggers/TimeTrigger.h"
#include "tools/meshmaker/MeshWriter.h"
#include "tools/missionmaker/ChaseMission.h"
#include "tools/missionmaker/ContactMissions.h"
#include "tools/missionmaker/GuardMission.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/missionmaker/RaceMissions.h"
#include "tools/missionmaker/RushMissions.h"
#include "tools/missionmaker/TownLife.h"
#include "tools/vehiclemaker/VehicleWriter.h"
#include "tools/worldmaker/DemoCity.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace missionmaker
{

namespace
{
// The grid on the street between the course's line and its first checkpoint, heading for the
// checkpoint (+Z; vehicles face their local -Z).
kxQuaternion GridHeading()
{
    return QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(0.0f, -1.0f));
}

// The grid: three computer racers in front, one to a row and the fastest first, and the player's
// scooter at the back: across and back from the grid's front centre in the car's frame (+X right,
// +Z back). The racers drive the racers' own cars, which take the town's corners at their top
// speed (a racer that comes to a junction faster meets the traffic crossing it and tips over),
// and their rows stand far enough apart that none catches up with the one in front and swerves
// off the racing line for it. Every vehicle carries a rider of the sample bodies, who puts it back
// on the road after a fall.
struct GridPlace
{
    const char* vehicle;
    float across, back;
    const char* rider;
};
constexpr GridPlace kGrid[] = {
    {"Scooter1", 25.0f, 310.0f, "Scooter1"},
    {"Taxi", -25.0f, 0.0f, "Hero"},
    {"Pickup", 25.0f, 110.0f, "Hero"},
    {"Van", -25.0f, 220.0f, "Hero"},
};
// The grid's front stands this much further up the street than the demo race's, so that its last
// row is clear of the junction behind it, which the traffic crosses.
constexpr float kGridForward = 90.0f;

// How far a gate's posts stand either side of its middle; a car passes a gate within twice its
// model's extent.
constexpr float kGateHalfWidth = 35.0f;
// The line's gate spans the street: a racer through the line stops where it passed (its brake
// full on), so a gate as wide as the street stops it before the junction, in the sphere of the
// next one to come, not in the way to it.
constexpr float kLineHalfWidth = 60.0f;

// A race gate: two posts under a bar, and on the line's a banner under the bar.
std::vector<uint8_t> GateModelBytes(float halfWidth, bool banner)
{
    std::vector<vehiclemaker::NamedBox> boxes = {{"PostLeft", {-halfWidth, 20.0f, 0.0f}, {1.0f, 20.0f, 1.0f}},
                                                 {"PostRight", {halfWidth, 20.0f, 0.0f}, {1.0f, 20.0f, 1.0f}},
                                                 {"Bar", {0.0f, 41.0f, 0.0f}, {halfWidth + 1.0f, 1.5f, 1.0f}}};
    if (banner)
        boxes.push_back({"Banner", {0.0f, 36.0f, 0.0f}, {halfWidth - 10.0f, 3.5f, 0.5f}});
    return meshmaker::MakeMeshFile(vehiclemaker::MakeBoxesMesh(boxes, {}, "kxMesh.KXS", "Vehicles\\Police\\C1.KXT"));
}

} // namespace

bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

void AddSubtitleBars(MissionGraph& graph, kxTrigger& text)
{
    // Shorter than the message's own six seconds, so that the bars never stand empty.
    constexpr float kSubtitleSeconds = 5.0f;
    kxCutSceneBars& bars = graph.Add<kxCutSceneBars>();
    MissionGraph::Link(text, bars);
    kxTimeTrigger& wait = graph.Add<kxTimeTrigger>();
    wait.duration = kSubtitleSeconds;
    MissionGraph::Link(bars, wait);
    kxResetTrigger& off = graph.Add<kxResetTrigger>();
    off.Links() = {bars.GetId()};
    MissionGraph::Link(wait, off);
}

std::vector<kxVector3> DemoRaceCourse()
{
    // Junctions of the city's road graph around the four inner blocks, two blocks apart, so that
    // a racer who overshoots a corner runs on into a street, not off the town.
    const worldmaker::DemoCityOptions city;
    const float block = city.blockSize + city.roadWidth;
    const float near = block, far = 3.0f * block;
    return {{near, 0.0f, far}, {far, 0.0f, far}, {far, 0.0f, near}, {near, 0.0f, near}};
}

std::vector<kxVector3> RaceGates(const std::vector<kxVector3>& corners)
{
    const size_t count = corners.size();
    std::vector<kxVector3> gates = corners;
    if (count < 2)
        return gates;
    // The line's street is the one to the first corner: the next lap goes on there.
    for (size_t i = 0; i < count; ++i)
    {
        const kxVector3 along = corners[(i + 1) % count] - corners[i];
        const float length = VectorLength(along);
        if (length > 0.0f)
            gates[i] = corners[i] + along * (kGatePastCorner / length);
    }
    return gates;
}

kxVector3 DemoRaceGridFront()
{
    const worldmaker::DemoCityOptions city;
    const float block = city.blockSize + city.roadWidth;
    return {block, 5.0f, 1.5f * block + 60.0f};
}

std::vector<uint8_t> PrizeModelBytes()
{
    return meshmaker::MakeMeshFile(
        vehiclemaker::MakeBoxesMesh({{"Foot", {0.0f, -2.25f, 0.0f}, {1.5f, 0.25f, 1.5f}},
                                     {"Stem", {0.0f, -1.0f, 0.0f}, {0.35f, 1.0f, 0.35f}},
                                     {"Bowl", {0.0f, 1.0f, 0.0f}, {1.5f, 1.0f, 1.5f}},
                                     {"HandleLeft", {-1.9f, 1.1f, 0.0f}, {0.4f, 0.6f, 0.2f}},
                                     {"HandleRight", {1.9f, 1.1f, 0.0f}, {0.4f, 0.6f, 0.2f}}},
                                    {}, "kxMesh_Prize.KXS", "Arrow.KXT"));
}

std::vector<uint8_t> CheckpointModelBytes()
{
    return GateModelBytes(kGateHalfWidth, false);
}

bool WriteSampleMissions(const std::string& folder)
{
    MissionGraph autoload;
    kxStartTrigger& mission = autoload.Add<kxStartTrigger>();
    kxMissionSettings& settings = mission.Settings();
    settings.allowStart = 1;
    settings.internalName = "Autoload";
    settings.playOnce = 0; // a demo, played as often as wanted

    // The race is run by day: the sky, lights and fog of the day area.
    kxLoadSky& sky = autoload.Add<kxLoadSky>();
    sky.skyName = "Day1";
    MissionGraph::Link(mission, sky);

    // The racers' slots on the grid: the player (the racer "Player 1", on the racer's own car)
    // and three computer racers on the grid's cars, all with rocket launchers; the Rush start
    // gives them their drivers and counts down.
    const kxQuaternion heading = GridHeading();
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, heading);
    const kxVector3 start = DemoRaceGridFront() - kGridForward * rotation.Row(2);
    std::vector<RushGridPlace> grid;
    for (const GridPlace& place : kGrid)
    {
        const bool first = grid.empty();
        grid.push_back({place.vehicle, start + place.across * rotation.Row(0) + place.back * rotation.Row(2), heading,
                        first, first ? 0 : kRacerNameText + static_cast<int32_t>(grid.size()) - 1, place.rider});
    }
    const RushRacers rush = AddRushRacers(autoload, mission, grid, true);
    const std::vector<kxTrigger*> racers(rush.cars.begin(), rush.cars.end());
    // Walkers, traffic and parked cars around the camera, from the off.
    AddTownLife(autoload, *rush.start);

    const RaceCourse course = AddCheckpointRace(autoload, racers, RaceGates(DemoRaceCourse()), kDemoRaceLaps);
    for (kxCheckpoint* checkpoint : course.checkpoints)
        checkpoint->time = kDemoCheckpointTime;
    course.checkpoints.back()->modelName = "Finish.KXM";
    course.finish->bonusModelName = "Models\\Bonus.KXM";
    course.finish->bonusText = kDemoPrizeText;
    // The race's clock starts with the countdown.
    MissionGraph::Link(*rush.start, *course.finish);

    // Won or lost, the player's confirmation after the race clears this one away and starts the
    // mission anew: the player races again.
    kxScriptClean& clean = autoload.Add<kxScriptClean>();
    kxScriptLink& again = autoload.Add<kxScriptLink>();
    again.scriptName = "Autoload";
    MissionGraph::Link(clean, again);
    MissionGraph::Link(*course.finish, clean);
    course.finish->lostLinks.push_back(clean.GetId());

    const std::filesystem::path root(folder);
    return WriteBytes(root / "Models" / "Checkpoint.KXM", CheckpointModelBytes()) &&
           WriteBytes(root / "Models" / "Finish.KXM", GateModelBytes(kLineHalfWidth, true)) &&
           WriteBytes(root / "Models" / "Bonus.KXM", PrizeModelBytes()) &&
           autoload.SaveFile(folder + "/Scripts/Autoload.kxScript", {mission.GetId()}) && WriteChaseMission(folder) &&
           WriteRushMissions(folder) && WriteGuardMission(folder) && WriteContactMissions(folder) &&
           WriteNetworkContactMissions(folder);
}

} // namespace missionmaker
