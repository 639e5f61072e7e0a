/*
 * Builds a short ride that ends by the clock alone, with no finish to reach. The mission node
 * fires the welcome text, the scooter and the timer side by side; the scooter then fires its
 * driver, and the timer fires the end node that pays the money.
 */
#include "tools/missionmaker/PrologueMission.h"

#include "script/StartTrigger.h"
#include "script/create/CreateTextMessage.h"
#include "script/rush/RushEndGame.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/CreateHumanDriver.h"
#include "script/triggers/TimeTrigger.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/missionmaker/RushMissions.h"
#include "tools/worldmaker/DemoCity.h"

namespace missionmaker
{

bool WritePrologueMission(const std::string& folder)
{
    const worldmaker::DemoCityOptions city;
    const float block = city.blockSize + city.roadWidth;
    MissionGraph graph;
    kxStartTrigger& mission = AddMissionNode(graph, "Prologue", "Day1");
    // The game-over mission leads into this script again, so it is not a play-once mission.
    mission.Settings().playOnce = 0;

    kxCreateTextMessage& welcome = graph.Add<kxCreateTextMessage>();
    welcome.messageKey = kPrologueWelcomeText;
    MissionGraph::Link(mission, welcome);

    // Heading +Z along the street x = block, from the south of the town.
    kxCreateCar& scooter = graph.Add<kxCreateCar>();
    scooter.carName = "Scooter1";
    scooter.position = {block, 5.0f, 1.5f * block + 60.0f};
    scooter.rotation = QuaternionFromAxisAngle(kxVector3::AxisY, 3.14159265f);
    MissionGraph::Link(mission, scooter);
    kxCreateHumanDriver& driver = graph.Add<kxCreateHumanDriver>();
    // The link below only fires the driver node; this id tells it which car to use.
    driver.sources = {scooter.GetId()};
    MissionGraph::Link(scooter, driver);

    kxTimeTrigger& ride = graph.Add<kxTimeTrigger>();
    ride.duration = kPrologueSeconds;
    // Linked to the mission, not the driver, so the seconds count from the mission's start.
    MissionGraph::Link(mission, ride);
    kxRushEndGame& end = graph.Add<kxRushEndGame>();
    end.moneyChange = kPrologueMoney;
    MissionGraph::Link(ride, end);
    return graph.SaveFile(folder + "/Scripts/Prologue.kxScript", {mission.GetId()});
}

} // namespace missionmaker
