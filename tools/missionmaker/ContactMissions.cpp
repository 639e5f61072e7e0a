#include "tools/missionmaker/ContactMissions.h"

#include "script/StartTrigger.h"
#include "script/create/CreateTextMessage.h"
#include "script/events/EntityKilledEvent.h"
#include "script/presentation/ShowModel.h"
#include "script/rush/RushEndGame.h"
#include "script/rush/RushStart.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/CreateHumanDriver.h"
#include "script/triggers/TimeTrigger.h"
#include "script/triggers/VolumeTrigger.h"
#include "tools/datamaker/ContactSamples.h"
#include "tools/missionmaker/RaceMissions.h"
#include "tools/missionmaker/RushMissions.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/missionmaker/ShowcaseMission.h"
#include "tools/soundmaker/SoundWriters.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>

namespace missionmaker
{
namespace
{

// The grid behind the demo race's line, facing the first checkpoint (+Z; vehicles face their
// local -Z): the human at the back, the computer racers ahead, one to a row and the rows two car
// lengths apart, so that they do not run into each other as they pull out for the racing line
// and none of them starts behind the human to run into the player's car.
struct GridOffset
{
    float across, back;
};
constexpr GridOffset kContactGrid[] = {{25.0f, 240.0f}, {-25.0f, 0.0f}, {25.0f, 80.0f}, {-25.0f, 160.0f}};
// With the racers behind, the human in front and their rows three times as far apart: a racer
// that follows another within its avoidance sensor's reach (its speed and 30 units) swerves and
// runs into the kerb beside the first corner. The first racer starts two rows behind the human:
// quicker off the line than the player's car, from one row back it drew level with it just as
// the player boosted past and crossed its line for the first corner, and the racer, swerving from
// the player's car, ran into the kerb and stood there against the building's wall.
constexpr GridOffset kRacersBehindGrid[] = {{25.0f, 0.0f}, {-25.0f, 160.0f}, {25.0f, 400.0f}, {-25.0f, 640.0f}};
// Round the other way, how much nearer the first gate the grid's front row stands (the human keeps
// its place, this much further back from the racers).
constexpr float kReversedGridNearer = 200.0f;

// The script goes to folder + "/" + scripts + "/Contact<k>_<name>.kxScript".
bool WriteContactMission(const std::string& folder, const datamaker::ContactMissionSample& sample,
                         const std::string& scripts = "Scripts")
{
    const std::string name = "Contact" + std::to_string(sample.contact) + "_" + sample.name;
    MissionGraph graph;
    kxStartTrigger& mission = AddMissionNode(graph, name.c_str(), sample.sky);
    kxMissionSettings& settings = mission.Settings();
    settings.name = datamaker::MissionTitleKey(sample);
    settings.description = datamaker::MissionDescriptionKey(sample);
    settings.respect = sample.respectNeeded;
    settings.money = sample.moneyNeeded;
    settings.aiMode = sample.aiMode;
    settings.playOnce = sample.playOnce;
    if (sample.forcedCar)
        settings.forcedCars[0] = {kxString(sample.forcedCar), sample.forcedColour};

    // Round the other way, the grid stands where the clockwise one would, mirrored along its
    // street and facing the other way, and the gates come in the opposite order: the first gate
    // lies straight ahead, not behind the grid.
    kxVector3 front = DemoRaceGridFront();
    const std::vector<kxVector3> clockwise = DemoRaceCourse();
    // Round the other way the first gate is a left turn into a junction the racers reach at full
    // speed: the grid stands a little nearer it, so they come to it slower, and the human a row
    // further back, so that the racers are through it before the player gets there. With the
    // racers behind, the human stands that much nearer the gate than them instead: a van that
    // starts a row behind the player catches it up as it slows for the corner, and the two meet
    // in the junction.
    const float nearer = sample.reversed ? kReversedGridNearer : 0.0f;
    if (sample.reversed)
        front.z = clockwise.back().z + clockwise.front().z - front.z - nearer;
    const kxQuaternion heading =
        QuaternionFromAxisAngle(kxVector3::AxisY, sample.reversed ? 0.0f : std::atan2(0.0f, -1.0f));
    const float behind = sample.reversed ? 1.0f : -1.0f; // along +Z
    // A mission driven alone has the human's place only; its network copy races the other players.
    const size_t places = sample.alone && scripts == "Scripts" ? 1 : 1 + size_t(sample.computerRacers);
    std::vector<RushGridPlace> grid;
    for (const GridOffset& offset : std::span(sample.racersBehind ? kRacersBehindGrid : kContactGrid).first(places))
    {
        const bool human = grid.empty();
        RushGridPlace place;
        const float back = offset.back + (human != sample.racersBehind ? nearer : 0.0f);
        place.position = front + kxVector3{-behind * offset.across, 0.0f, behind * back};
        place.rotation = heading;
        // The human drives the forced car when there is one, the computer racers the mission's
        // car when it names one; every other slot takes its racer's.
        const char* fixedCar = human ? sample.forcedCar : sample.racersCar;
        place.usesRacersCar = fixedCar == nullptr;
        place.vehicle = fixedCar ? fixedCar : "Hatch";
        place.skin = human ? 0 : static_cast<int32_t>(grid.size() - 1) % 2;
        // The computer racers start with an empty boost meter: the player's full one is a new
        // player's head start, and the race's catch-up fills the meters of whoever falls behind.
        place.boostLevel = human ? 1.0f : 0.0f;
        place.nameTextKey = human ? 0 : kRacerNameText + static_cast<int32_t>(grid.size()) - 1;
        place.rider = "Hero";
        grid.push_back(place);
    }
    const RushRacers rush = AddRushRacers(graph, mission, grid, false);

    std::vector<kxVector3> course = clockwise;
    if (sample.reversed)
        std::reverse(course.begin(), course.end());
    const RaceCourse race = AddCheckpointRace(graph, std::vector<kxTrigger*>(rush.cars.begin(), rush.cars.end()),
                                              RaceGates(course), sample.laps);
    MissionGraph::Link(*rush.start, *race.finish);
    // The winner's cup on the result screen, as in the demo race.
    race.finish->bonusModelName = "Models\\Bonus.KXM";
    race.finish->bonusText = kDemoPrizeText;

    kxRushEndGame& won = graph.Add<kxRushEndGame>();
    won.respectChange = sample.respectReward;
    won.moneyChange = sample.moneyReward;
    won.homiesChange = sample.homiesReward;
    kxRushEndGame& lost = graph.Add<kxRushEndGame>();
    MissionGraph::Link(*race.finish, won);
    race.finish->lostLinks.push_back(lost.GetId());
    return graph.SaveFile(folder + "/" + scripts + "/" + name + ".kxScript", {mission.GetId()});
}

// The prologue: Big Al's garage is at the end of the street the scooter stands in (the demo
// race's first junction), where a large arrow floats over the crossing from the start; the
// player rides there, is paid the first money and counts as known from then on.
bool WritePrologue(const std::string& folder)
{
    const kxVector3 garage = DemoRaceCourse().front();
    constexpr float kArrowScale = 4.0f;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder) / "Models", error);
    if (!soundmaker::WriteFileBytes(folder + "/Models/GarageArrow.KXM", ShowcaseArrowBytes(kArrowScale)))
        return false;

    MissionGraph graph;
    kxStartTrigger& mission = AddMissionNode(graph, "Prologue", "Day1");
    mission.Settings().name = datamaker::kPrologueTitleText;
    mission.Settings().playOnce = 0;
    kxCreateTextMessage& welcome = graph.Add<kxCreateTextMessage>();
    welcome.messageKey = datamaker::kPrologueWelcomeText;
    MissionGraph::Link(mission, welcome);
    AddSubtitleBars(graph, welcome);

    kxCreateCar& scooter = graph.Add<kxCreateCar>();
    scooter.carName = "Scooter1";
    scooter.position = DemoRaceGridFront();
    scooter.rotation = QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(0.0f, -1.0f));
    scooter.riderBody = "Scooter1";
    MissionGraph::Link(mission, scooter);
    kxCreateHumanDriver& driver = graph.Add<kxCreateHumanDriver>();
    driver.sources = {scooter.GetId()};
    MissionGraph::Link(scooter, driver);
    kxShowModel& arrow = graph.Add<kxShowModel>();
    arrow.modelName = "Models\\GarageArrow.KXM";
    arrow.position = garage + kxVector3(0.0f, 40.0f, 0.0f);
    MissionGraph::Link(mission, arrow);

    kxVolumeTrigger& gate = graph.Add<kxVolumeTrigger>();
    gate.position = garage;
    gate.radius = 80.0f;
    gate.watchNodes = {scooter.GetId()};
    mission.Links().push_back(gate.GetId());
    kxEnterEvent& arrived = graph.Add<kxEnterEvent>();
    gate.enterLinks = {arrived.GetId()};
    kxCreateTextMessage& paid = graph.Add<kxCreateTextMessage>();
    paid.messageKey = datamaker::kProloguePaidText;
    MissionGraph::Link(arrived, paid);
    AddSubtitleBars(graph, paid);
    kxTimeTrigger& wait = graph.Add<kxTimeTrigger>();
    wait.duration = 3.0f;
    MissionGraph::Link(paid, wait);
    kxRushEndGame& end = graph.Add<kxRushEndGame>();
    end.respectChange = 20;
    end.moneyChange = 1000;
    MissionGraph::Link(wait, end);
    return graph.SaveFile(folder + "/Scripts/Prologue.kxScript", {mission.GetId()});
}

} // namespace

bool WriteContactMissions(const std::string& folder)
{
    bool written = WritePrologue(folder);
    for (const datamaker::ContactMissionSample& sample : datamaker::kContactMissions)
        written = WriteContactMission(folder, sample) && written;
    return written;
}

bool WriteNetworkContactMissions(const std::string& folder)
{
    bool written = true;
    for (const datamaker::ContactMissionSample& sample : datamaker::kContactMissions)
        if (sample.contact == 1 && !sample.forcedCar && sample.respectNeeded == 0 && sample.moneyNeeded == 0)
            written = WriteContactMission(folder, sample, "Scripts/MP") && written;
    return written;
}

} // namespace missionmaker
