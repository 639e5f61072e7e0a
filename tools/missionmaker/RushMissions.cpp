#include "tools/missionmaker/RushMissions.h"

#include "engine/core/Format.h"
#include "script/StartTrigger.h"
#include "script/create/CreateTextMessage.h"
#include "script/items/GiveItem.h"
#include "script/multiplayer/MPCreateCar.h"
#include "script/multiplayer/MPScoreMenu.h"
#include "script/race/Checkpoint.h"
#include "script/rush/RushCreatePlayer.h"
#include "script/rush/RushEndGame.h"
#include "script/rush/RushStart.h"
#include "script/spawn/CreateCar.h"
#include "script/triggers/LoadSky.h"
#include "script/triggers/ScriptClean.h"
#include "script/triggers/TimeTrigger.h"
#include "tools/missionmaker/RaceMissions.h"
#include "tools/datamaker/ContactSamples.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/worldmaker/DemoCity.h"

#include <algorithm>
#include <cmath>

namespace missionmaker
{

RushRacers AddRushRacers(MissionGraph& graph, kxTrigger& mission, const std::vector<RushGridPlace>& grid, bool armed)
{
    RushRacers racers;
    int32_t slot = 0;
    for (const RushGridPlace& place : grid)
    {
        kxCreateCar& car = graph.Add<kxCreateCar>();
        car.carName = kxString(place.vehicle.c_str());
        car.position = place.position;
        car.rotation = place.rotation;
        car.riderBody = kxString(place.rider.c_str());
        car.skinIndex = place.skin;
        car.boostLevel = place.boostLevel;
        if (armed)
        {
            kxGiveItem& launcher = graph.Add<kxGiveItem>();
            launcher.itemKind = kxGiveItem::Rocket;
            launcher.targets = {car.GetId()};
            MissionGraph::Link(car, launcher);
        }
        kxRushCreatePlayer& player = graph.Add<kxRushCreatePlayer>();
        player.name = FormatWide("Player %d", ++slot);
        player.useRacersCar = place.usesRacersCar ? 1 : 0;
        player.nameTextKey = place.nameTextKey;
        MissionGraph::Link(player, car);
        MissionGraph::Link(mission, player);
        racers.cars.push_back(&car);
        racers.slots.push_back(&player);
    }
    racers.start = &graph.Add<kxRushStart>();
    for (const kxCreateCar* car : racers.cars)
        racers.start->racerNodes.push_back(car->GetId());
    MissionGraph::Link(mission, *racers.start);
    return racers;
}

kxStartTrigger& AddMissionNode(MissionGraph& graph, const char* name, const char* sky)
{
    kxStartTrigger& mission = graph.Add<kxStartTrigger>();
    mission.Settings().allowStart = 1;
    mission.Settings().internalName = name;
    kxLoadSky& load = graph.Add<kxLoadSky>();
    load.skyName = sky;
    MissionGraph::Link(mission, load);
    return mission;
}

namespace
{
// Facing along the street towards +Z (vehicles face their local -Z).
kxQuaternion AlongTheStreet()
{
    return QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(0.0f, -1.0f));
}

// Three racers the other way round the demo race's blocks, two laps; the winner is paid, a
// loser pays.
bool WriteRushDemo(const std::string& folder)
{
    MissionGraph graph;
    kxStartTrigger& mission = AddMissionNode(graph, "RushDemo", "Day1");
    const kxVector3 front = DemoRaceGridFront();
    const kxQuaternion heading = AlongTheStreet();
    const std::vector<RushGridPlace> grid = {
        {"Scooter1", front + kxVector3{0.0f, 0.0f, -80.0f}, heading, true, 0, "Scooter1"},
        // The computer racers start with empty boost meters, as in the contact missions: boosted
        // from the line they rear up on their tails; the race's catch-up fills them soon enough.
        // They drive the racers' taxi and van, which take every corner at their top speed: in the
        // hatch and the muscle car they came to the corners too fast for brakes a player can dose
        // and ran into the buildings on the far side.
        {"Taxi", front + kxVector3{-25.0f, 0.0f, 0.0f}, heading, false, kRacerNameText, "Hero", 0, 0.0f},
        {"Van", front + kxVector3{25.0f, 0.0f, -40.0f}, heading, false, kRacerNameText + 1, "Hero", 0, 0.0f},
    };
    const RushRacers rush = AddRushRacers(graph, mission, grid, false);
    std::vector<kxVector3> course = DemoRaceCourse();
    std::reverse(course.begin() + 1, course.end());
    const RaceCourse race =
        AddCheckpointRace(graph, std::vector<kxTrigger*>(rush.cars.begin(), rush.cars.end()), course, 2);
    MissionGraph::Link(*rush.start, *race.finish);

    kxRushEndGame& won = graph.Add<kxRushEndGame>();
    won.respectChange = 10;
    won.moneyChange = 250;
    won.unlockList = {u"1", u"2", u"3"}; // every sample vehicle's class
    kxRushEndGame& lost = graph.Add<kxRushEndGame>();
    lost.moneyChange = -100;
    MissionGraph::Link(*race.finish, won);
    race.finish->lostLinks.push_back(lost.GetId());
    return graph.SaveFile(folder + "/Scripts/RushDemo.kxScript", {mission.GetId()});
}

// A network match on the town's four inner junctions: every player's car, wrecks back after
// four seconds, the score table on Tab. The network game's lobby starts the match node. The
// lobby lists it as the first contact's second network mission.
bool WriteDeathmatch(const std::string& folder)
{
    MissionGraph graph;
    kxStartTrigger& mission = AddMissionNode(graph, "Deathmatch", "Day1");
    mission.Settings().name = datamaker::kDeathmatchTitleText;
    mission.Settings().description = datamaker::kDeathmatchDescriptionText;
    mission.Settings().playOnce = 0;
    kxMPCreateCar& match = graph.Add<kxMPCreateCar>();
    match.headlightsOn = 1;
    // Start points: checkpoints that are never triggered, so they are never shown; only where
    // they stand is asked.
    for (const kxVector3& junction : DemoRaceCourse())
    {
        kxCheckpoint& point = graph.Add<kxCheckpoint>();
        point.position = junction + kxVector3{0.0f, 10.0f, 0.0f};
        match.startNodes.push_back(point.GetId());
    }
    kxMPScoreMenu& scores = graph.Add<kxMPScoreMenu>();
    scores.listedNodes = {match.GetId()};
    const std::vector<int32_t> roots = {mission.GetId(), match.GetId(), scores.GetId()};
    return graph.SaveFile(folder + "/Scripts/Deathmatch.kxScript", roots) &&
           graph.SaveFile(folder + "/Scripts/MP/Contact1_CDeathmatch.kxScript", roots);
}

// Where a player who ran out of money ends up: the town, where the player is told so, and then
// the prologue, which the game over has made the player's next mission again (the progress is
// a new player's) and which ends in the game menu. The town alone left the player on an empty
// street with nothing to do and no word of what had happened.
bool WriteGameOver(const std::string& folder)
{
    MissionGraph graph;
    kxStartTrigger& mission = AddMissionNode(graph, "GameOver", "Day1");
    kxCreateTextMessage& over = graph.Add<kxCreateTextMessage>();
    over.messageKey = datamaker::kGameOverText;
    MissionGraph::Link(mission, over);
    AddSubtitleBars(graph, over);
    kxTimeTrigger& wait = graph.Add<kxTimeTrigger>();
    wait.duration = kGameOverSeconds;
    MissionGraph::Link(over, wait);
    kxScriptClean& clean = graph.Add<kxScriptClean>();
    kxScriptLink& prologue = graph.Add<kxScriptLink>();
    prologue.scriptName = "Prologue";
    MissionGraph::Link(wait, clean);
    MissionGraph::Link(clean, prologue);
    return graph.SaveFile(folder + "/Scripts/GameOver.kxScript", {mission.GetId()});
}
} // namespace

bool WriteRushMissions(const std::string& folder)
{
    return WriteRushDemo(folder) && WriteDeathmatch(folder) && WriteGameOver(folder);
}

} // namespace missionmaker
