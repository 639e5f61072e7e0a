#include "tools/missionmaker/GuardMission.h"

#include "actors/ScriptPed.h"
#include "script/StartTrigger.h"
#include "script/actions/EndGame.h"
#include "script/actions/ModifyPed.h"
#include "script/create/CreateCharacter.h"
#include "script/create/CreatePed.h"
#include "script/create/CreateTextMessage.h"
#include "script/events/EntityKilledEvent.h"
#include "script/items/GiveItem.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/CreateHumanDriver.h"
#include "script/triggers/EnableTrigger.h"
#include "script/triggers/LoadSky.h"
#include "script/triggers/TimeTrigger.h"
#include "script/triggers/TriggerTarget.h"
#include "script/triggers/VolumeTrigger.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/worldmaker/DemoCity.h"

namespace missionmaker
{

namespace
{
using Graph = MissionGraph;

constexpr float kGuardPiF = 3.14159265f;

kxCreateTextMessage& GuardText(Graph& graph, kxTrigger& from, int32_t key)
{
    kxCreateTextMessage& text = graph.AddAfter<kxCreateTextMessage>(from);
    text.messageKey = key;
    AddSubtitleBars(graph, text);
    return text;
}

// A modify node that sends the guard off in a mode at the subject of the target node.
kxModifyPed& Order(Graph& graph, kxTrigger& from, const kxCreatePed& guard, int32_t mode, const kxTrigger& target)
{
    kxModifyPed& order = graph.AddAfter<kxModifyPed>(from);
    order.pedestrianNodes = {guard.GetId()};
    order.setMode = 1;
    order.scriptMode = mode;
    order.targetNode = target.GetId();
    return order;
}

kxTimeTrigger& Wait(Graph& graph, kxTrigger& from, float seconds)
{
    kxTimeTrigger& wait = graph.AddAfter<kxTimeTrigger>(from);
    wait.duration = seconds;
    return wait;
}
} // namespace

std::vector<std::string> GuardMissionNames()
{
    return {"Guard"};
}

bool WriteGuardMission(const std::string& folder)
{
    const worldmaker::DemoCityOptions city;
    const float block = city.blockSize + city.roadWidth;
    const kxQuaternion north = QuaternionFromAxisAngle(kxVector3::AxisY, kGuardPiF);
    const kxQuaternion south = QuaternionFromAxisAngle(kxVector3::AxisY, 0.0f);
    // The crossing at (2, 2) blocks; the player a block to the south, heading for it.
    const kxVector3 postAt{2.0f * block, 0.0f, 2.0f * block};
    const kxVector3 cornerAt = postAt + kxVector3{0.5f * block, 0.0f, 0.0f};
    const kxVector3 playerAt{2.0f * block, 5.0f, 1.0f * block};

    Graph graph;
    kxStartTrigger& mission = graph.Add<kxStartTrigger>();
    mission.Settings().allowStart = 1;
    mission.Settings().internalName = "Guard";
    mission.Settings().playOnce = 0;
    graph.AddAfter<kxLoadSky>(mission).skyName = "Day1";
    GuardText(graph, mission, kGuardIntroText);

    kxCreateCar& player = graph.AddAfter<kxCreateCar>(mission);
    player.carName = "Scooter1";
    player.position = playerAt;
    player.rotation = north;
    player.spotLightAllowed = 1;
    player.riderBody = "Scooter1";
    kxCreateHumanDriver& driver = graph.AddAfter<kxCreateHumanDriver>(player);
    driver.sources = {player.GetId()};
    kxGiveItem& rockets = graph.AddAfter<kxGiveItem>(driver);
    rockets.itemKind = kxGiveItem::Rocket;
    rockets.targets = {player.GetId()};

    // The guard at his post, facing the player's street, and the hero beside him.
    kxTriggerTarget& post = graph.Add<kxTriggerTarget>();
    post.position = postAt;
    kxTriggerTarget& corner = graph.Add<kxTriggerTarget>();
    corner.position = cornerAt;
    kxCreatePed& guard = graph.AddAfter<kxCreatePed>(mission);
    guard.kindName = "COP_Officer";
    guard.position = postAt;
    guard.rotation = south;
    guard.scriptMode = PedMode_Stand;
    guard.animationName = "Show1.KXA";
    guard.health = guard.maxHealth = 60.0f;
    guard.targetNode = post.GetId();
    guard.targetPriority = 0.8f;
    kxCreateCharacter& hero = graph.AddAfter<kxCreateCharacter>(mission);
    hero.characterName = "Hero";
    hero.position = postAt + kxVector3{-50.0f, 0.0f, 50.0f};
    hero.rotation = south;
    graph.AddAfter<kxModifyCharacter>(hero);

    // The rounds: to the corner, and after a while back to the post, again and again.
    kxTimeTrigger& outWait = Wait(graph, guard, kGuardRoundTime);
    kxModifyPed& toCorner = Order(graph, outWait, guard, PedMode_Walk, corner);
    kxTimeTrigger& backWait = Wait(graph, toCorner, kGuardRoundTime);
    kxModifyPed& toPost = Order(graph, backWait, guard, PedMode_Walk, post);
    Graph::Link(toPost, outWait);

    // The scooter within reach: he fires at it, and his rounds wait, or their next order would
    // call him off; out of reach again: back to his post, and the rounds go on from there.
    kxVolumeTrigger& reach = graph.Add<kxVolumeTrigger>();
    reach.position = postAt;
    reach.radius = kGuardReach;
    reach.autoDestroy = 0;
    reach.watchNodes = {player.GetId()};
    mission.Links().push_back(reach.GetId());
    kxEnterEvent& spotted = graph.Add<kxEnterEvent>();
    reach.enterLinks = {spotted.GetId()};
    kxDisableTrigger& holdRounds = graph.AddAfter<kxDisableTrigger>(spotted);
    Graph::Link(holdRounds, toCorner);
    Graph::Link(holdRounds, toPost);
    kxModifyPed& fire = Order(graph, spotted, guard, PedMode_StandFire, player);
    GuardText(graph, fire, kGuardAlertText);
    kxLeaveEvent& gone = graph.Add<kxLeaveEvent>();
    reach.leaveLinks = {gone.GetId()};
    kxEnableTrigger& resumeRounds = graph.AddAfter<kxEnableTrigger>(gone);
    Graph::Link(resumeRounds, toCorner);
    Graph::Link(resumeRounds, toPost);
    Graph::Link(Order(graph, gone, guard, PedMode_Walk, post), outWait);

    // The guard killed: the game ends.
    kxEntityKilledEvent& down = graph.AddAfter<kxEntityKilledEvent>(guard);
    graph.AddAfter<kxEndGame>(Wait(graph, GuardText(graph, down, kGuardDownText), 3.0f));

    return graph.SaveFile(folder + "/Scripts/Guard.kxScript", {mission.GetId()});
}

} // namespace missionmaker
