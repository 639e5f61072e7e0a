#include "tools/missionmaker/SampleMissions.h"

#include "script/StartTrigger.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/CreateHumanDriver.h"
#include "script/triggers/LoadSky.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/worldmaker/DemoCity.h"

#include <cmath>

namespace missionmaker
{

namespace
{
// The demo city's first start point, with the heading from it to its aim point (vehicles face
// their local -Z).
bool FindCityStart(kxVector3& position, kxQuaternion& heading)
{
    for (const worldmaker::MissionHelperRecord& helper : worldmaker::MakeDemoCity().missionHelpers)
    {
        if (helper.name != "START_1")
            continue;
        const kxVector3 along = helper.aimPoint - helper.position;
        position = helper.position;
        heading = QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(-along.x, -along.z));
        return true;
    }
    return false;
}
} // namespace

bool WriteSampleMissions(const std::string& folder)
{
    MissionGraph autoload;
    kxStartTrigger& mission = autoload.Add<kxStartTrigger>();
    kxMissionSettings& settings = mission.Settings();
    settings.allowStart = 1;
    settings.internalName = "Autoload";
    settings.playOnce = 0; // a free ride, played as often as wanted

    // The ride is played by day: the sky, lights and fog of the day area.
    kxLoadSky& sky = autoload.Add<kxLoadSky>();
    sky.skyName = "Day1";
    MissionGraph::Link(mission, sky);

    // The local player's scooter on the road at the city's first start point, driven by the
    // player through the game camera.
    kxCreateCar& scooter = autoload.Add<kxCreateCar>();
    scooter.carName = "Scooter1";
    if (!FindCityStart(scooter.position, scooter.rotation))
        return false;
    kxCreateHumanDriver& driver = autoload.Add<kxCreateHumanDriver>();
    MissionGraph::Link(mission, scooter);
    MissionGraph::Link(scooter, driver);
    return autoload.SaveFile(folder + "/Scripts/Autoload.kxScript", {mission.GetId()});
}

} // namespace missionmaker
