/*
 * Builds the chase as a graph of trigger nodes and saves it as a script, along with the two alarm
 * sounds it plays. Control runs along the links: the start node sets off the sky, intro text,
 * fly-in, cars, countdown and hideout volume, and later nodes hang from whichever of these must
 * come first. Where a node acts on another rather than following it, it names that node by id, so
 * the target has to be added to the graph first. Three branches end the game: time running out,
 * the muscle car reaching the hideout, and the muscle car being killed.
 */
#include "tools/missionmaker/ChaseMission.h"

#include "script/StartTrigger.h"
#include "script/actions/DestroyEntity.h"
#include "script/actions/EndGame.h"
#include "script/create/CreateCamera.h"
#include "script/create/CreateSound.h"
#include "script/create/CreateTextMessage.h"
#include "script/events/EntityKilledEvent.h"
#include "script/items/ControlItem.h"
#include "script/items/GiveItem.h"
#include "script/spawn/CreateAIDriver.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/CreateHumanDriver.h"
#include "script/triggers/CompareTrigger.h"
#include "script/triggers/LoadSky.h"
#include "script/triggers/TimeTrigger.h"
#include "script/triggers/TriggerTarget.h"
#include "script/triggers/VolumeTrigger.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/soundmaker/SoundWriters.h"
#include "tools/worldmaker/DemoCity.h"

#include <filesystem>

namespace missionmaker
{

namespace
{
using Graph = MissionGraph;

constexpr float kPiF = 3.14159265f;

// The camera looks along its local -Z; its rotation is the view rotation, the conjugate of the
// way it looks. Yaw pi looks along +Z, 1.5 pi along +X; a negative pitch looks down.
kxQuaternion ViewRotation(float yaw, float pitch)
{
    // Swapping the factors would give a different view whenever both angles are nonzero, as they
    // are at both ends of the fly-in.
    const kxQuaternion look = MultiplyQuaternions(QuaternionFromAxisAngle(kxVector3::AxisX, pitch),
                                                  QuaternionFromAxisAngle(kxVector3::AxisY, yaw));
    return look.Conjugate();
}

// Hangs a message with its subtitle bars on from as an ordinary follow-up. The node is returned so
// that a branch can continue from its text.
kxCreateTextMessage& Text(Graph& graph, kxTrigger& from, int32_t key)
{
    kxCreateTextMessage& text = graph.Add<kxCreateTextMessage>();
    text.messageKey = key;
    Graph::Link(from, text);
    AddSubtitleBars(graph, text);
    return text;
}

// The delay leaves the branch's text time to be read. Only the end of the game waits for it: other
// links of from are not held up.
kxEndGame& EndAfter(Graph& graph, kxTrigger& from, float seconds)
{
    kxTimeTrigger& wait = graph.Add<kxTimeTrigger>();
    wait.duration = seconds;
    Graph::Link(from, wait);
    kxEndGame& end = graph.Add<kxEndGame>();
    Graph::Link(wait, end);
    return end;
}

kxCreateCar& Car(Graph& graph, kxTrigger& from, const char* vehicle, const kxVector3& at, const kxQuaternion& heading)
{
    kxCreateCar& car = graph.Add<kxCreateCar>();
    car.carName = vehicle;
    car.position = at;
    car.rotation = heading;
    Graph::Link(from, car);
    return car;
}

// The files are numbered in list order: 620 Hz becomes Alarm1.WAV and 880 Hz Alarm2.WAV. The
// mission names both through a wildcard and the first one directly, so the numbering has to stay.
bool WriteAlarms(const std::string& folder)
{
    std::error_code error;
    // A failure here is not checked; it shows when the files cannot be written.
    std::filesystem::create_directories(folder + "/Audio/Mission", error);
    bool ok = true;
    int index = 1;
    for (const float frequency : {620.0f, 880.0f})
    {
        const std::vector<int16_t> samples = soundmaker::SineTone(1, 22050, 0.6f, frequency, 0.2f);
        // The write stands before ok in the condition, so the second file is still tried when the
        // first fails. Channel count and sample rate must match those given to SineTone.
        ok = soundmaker::WriteFileBytes(folder + "/Audio/Mission/Alarm" + std::to_string(index++) + ".WAV",
                                        soundmaker::WavFileBytes(1, 22050, 16, soundmaker::PcmBytes(samples))) &&
             ok;
    }
    return ok;
}
} // namespace

std::vector<std::string> ChaseMissionNames()
{
    return {"Chase"};
}

bool WriteChaseMission(const std::string& folder)
{
    const worldmaker::DemoCityOptions city;
    // The distance from one junction to the next, so whole multiples of it are junctions. The
    // hideout lies at the junction (3, 3); the player starts on street 1, 60 units past the middle
    // of a block.
    const float block = city.blockSize + city.roadWidth;
    // Heading +Z along the street x = block, from the south of the town.
    const kxQuaternion north = QuaternionFromAxisAngle(kxVector3::AxisY, kPiF);
    const kxVector3 playerAt{block, 5.0f, 1.5f * block + 60.0f};
    const kxVector3 hideoutAt{3.0f * block, 0.0f, 3.0f * block};

    // References to nodes are held while more nodes are added, so the graph must not move its
    // nodes as it grows.
    Graph graph;
    kxStartTrigger& mission = graph.Add<kxStartTrigger>();
    mission.Settings().allowStart = 1;
    mission.Settings().internalName = "Chase";
    mission.Settings().playOnce = 0;
    kxLoadSky& sky = graph.Add<kxLoadSky>();
    sky.skyName = "Day1";
    Graph::Link(mission, sky);
    Text(graph, mission, kChaseIntroText);

    // The fly-in: from high over the town's south-west down to behind the scooter; then the
    // player takes the scooter, and the game camera with it.
    kxCreateCamera& flyIn = graph.Add<kxCreateCamera>();
    flyIn.startPosition = {0.0f, 900.0f, 0.0f};
    flyIn.startRotation = ViewRotation(kPiF * 1.25f, -0.7f); // towards +X and +Z, into the town
    flyIn.endPosition = playerAt + kxVector3{0.0f, 40.0f, -90.0f};
    flyIn.endRotation = ViewRotation(kPiF, -0.15f);
    flyIn.startFieldOfView = 1.2f;
    // One length for all three, so that movement, turn and zoom finish together.
    flyIn.positionTime = flyIn.rotationTime = flyIn.fieldOfViewTime = kChaseFlyInTime;
    for (int channel = 0; channel < 3; ++channel)
        flyIn.easeIn[channel] = flyIn.easeOut[channel] = 1;
    Graph::Link(mission, flyIn);

    kxCreateCar& player = Car(graph, mission, "Scooter1", playerAt, north);
    player.spotLightAllowed = 1;
    player.riderBody = "Scooter1";
    kxCreateHumanDriver& driver = graph.Add<kxCreateHumanDriver>();
    // The driver is set off by the fly-in, not by the car, so the car has to be named here. The AI
    // drivers below hang directly from their cars and need no such entry.
    driver.sources = {player.GetId()};
    Graph::Link(flyIn, driver);
    kxGiveItem& rockets = graph.Add<kxGiveItem>();
    rockets.itemKind = kxGiveItem::Rocket;
    rockets.targets = {player.GetId()};
    Graph::Link(driver, rockets);

    // The hideout and the muscle car racing for it, boosting.
    kxTriggerTarget& hideout = graph.Add<kxTriggerTarget>();
    hideout.position = hideoutAt;
    // The muscle car starts 400 units ahead of the player and the police car 250, which puts the
    // police 150 behind its quarry. Neither waits for the fly-in.
    kxCreateCar& muscle = Car(graph, mission, "Muscle", playerAt + kxVector3{0.0f, 0.0f, 400.0f}, north);
    kxCreateAIDriver& getaway = graph.Add<kxCreateAIDriver>();
    getaway.targets = {hideout.GetId()};
    getaway.usesWeapons = 0;
    Graph::Link(muscle, getaway);
    kxControlItem& boost = graph.Add<kxControlItem>();
    boost.control = kxControlItem::Boost;
    boost.value = 1;
    Graph::Link(getaway, boost);

    // The police on its tail, siren on, its alarm following it.
    kxCreateCar& police = Car(graph, mission, "Police", playerAt + kxVector3{-50.0f, 0.0f, 250.0f}, north);
    kxCreateAIDriver& chaser = graph.Add<kxCreateAIDriver>();
    chaser.targets = {muscle.GetId()};
    chaser.specialOn = 1;
    Graph::Link(police, chaser);
    kxCreateSound& alarm = graph.Add<kxCreateSound>();
    alarm.soundName = "Mission\\Alarm*.WAV";
    alarm.attachNode = police.GetId();
    alarm.is3D = 1;
    alarm.keepChannel = 1;
    alarm.nearRange = 200.0f;
    alarm.farRange = 2000.0f;
    Graph::Link(chaser, alarm);
    // Its links name the sound to stop, not what comes next. Two endings share this node: the
    // getaway and the kill.
    kxDestroySound& silence = graph.Add<kxDestroySound>();
    silence.Links() = {alarm.GetId()};

    // Out of time.
    kxTimeTrigger& countdown = graph.Add<kxTimeTrigger>();
    countdown.duration = kChaseTimeLimit;
    // The clock hangs from the mission's start, so the fly-in counts: of the 120 seconds the
    // player drives for about 116.
    Graph::Link(mission, countdown);
    Text(graph, countdown, 60014);
    EndAfter(graph, countdown, 3.0f);

    // Who reaches the hideout: the muscle car gets away; the player stops the clock and waits.
    kxVolumeTrigger& gate = graph.Add<kxVolumeTrigger>();
    gate.position = hideoutAt;
    gate.radius = 80.0f;
    // The police car is left out, so its arrival sets nothing off. The comparison below relies on
    // there being just these two: a third watched node would be treated as the player.
    gate.watchNodes = {muscle.GetId(), player.GetId()};
    mission.Links().push_back(gate.GetId());
    kxEnterEvent& arrived = graph.Add<kxEnterEvent>();
    gate.enterLinks = {arrived.GetId()};
    kxCompareTrigger& whoArrived = graph.Add<kxCompareTrigger>();
    whoArrived.secondNodes = {muscle.GetId()};
    Graph::Link(arrived, whoArrived);
    kxCreateTextMessage& gotAway = Text(graph, whoArrived, kChaseGotAwayText);
    kxDestroyEntity& vanish = graph.Add<kxDestroyEntity>();
    vanish.Links() = {muscle.GetId()};
    Graph::Link(gotAway, vanish);
    Graph::Link(gotAway, silence);
    EndAfter(graph, gotAway, 3.0f);
    // Whoever drives off from the hideout sets its alarm off once.
    kxLeaveEvent& left = graph.Add<kxLeaveEvent>();
    gate.leaveLinks = {left.GetId()};
    kxCreateSound& hideoutAlarm = graph.Add<kxCreateSound>();
    hideoutAlarm.soundName = "Mission\\Alarm1.WAV";
    hideoutAlarm.is3D = 1;
    hideoutAlarm.position = hideoutAt;
    Graph::Link(left, hideoutAlarm);
    // Built by hand because Text would link it as an ordinary follow-up, while this message
    // belongs on the else branch, taken when the arrival is not the muscle car.
    kxCreateTextMessage& wait = graph.Add<kxCreateTextMessage>();
    wait.messageKey = kChaseHideoutText;
    AddSubtitleBars(graph, wait);
    whoArrived.elseLinks = {wait.GetId()};
    kxResetTrigger& stopClock = graph.Add<kxResetTrigger>();
    stopClock.Links() = {countdown.GetId()};
    Graph::Link(wait, stopClock);

    // The muscle car killed: the police stand down, their car stays; the game ends.
    kxEntityKilledEvent& caught = graph.Add<kxEntityKilledEvent>();
    caught.subjectMode = kxEntityKilledEvent::Killer;
    Graph::Link(muscle, caught);
    kxCreateTextMessage& gotHim = Text(graph, caught, kChaseCaughtText);
    kxDestroyAIDriver& standDown = graph.Add<kxDestroyAIDriver>();
    standDown.keepCar = 1;
    standDown.Links() = {police.GetId()};
    Graph::Link(gotHim, standDown);
    Graph::Link(gotHim, silence);
    // Without this, a kill at 118 seconds would be followed at 120 by the time-out text, in the
    // middle of the five-second ending.
    Graph::Link(gotHim, stopClock);
    EndAfter(graph, gotHim, 5.0f);

    // The script is written only once both alarms are, and saved with the start node as its entry.
    return WriteAlarms(folder) && graph.SaveFile(folder + "/Scripts/Chase.kxScript", {mission.GetId()});
}

} // namespace missionmaker
