#include "tools/missionmaker/SampleMissions.h"

#include "script/StartTrigger.h"
#include "tools/missionmaker/MissionWriter.h"

namespace missionmaker
{

bool WriteSampleMissions(const std::string& folder)
{
    MissionGraph autoload;
    kxStartTrigger& mission = autoload.Add<kxStartTrigger>();
    kxMissionSettings& settings = mission.Settings();
    settings.allowStart = 1;
    settings.internalName = "Autoload";
    settings.playOnce = 0; // a free ride, played as often as wanted
    return autoload.SaveFile(folder + "/Scripts/Autoload.kxScript", {mission.GetId()});
}

} // namespace missionmaker
