/*
 * Keeps a table with one row per racer and runs the race on it from the start to the result
 * screen. OnTriggerReset fills the table, OnLapCrossing books laps and finishes, and OnUpdate
 * advances the clock and has RankRacers sort out places and drop-outs. DecideIfOver turns the rows
 * into m_result: 0 while open, 1 won, -1 lost. OnRender reads the same table for the standings or
 * the result, and OnUserInput waits for a decided result before it fires the winning or losing
 * links. Link calls can reset the table or remove the node, so code after them must check first.
 */
#include "script/race/Finish.h"

#include "engine/Engine.h"
#include "engine/core/Format.h"
#include "engine/input/Input.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/race/Checkpoint.h"
#include "script/race/MinimapProjection.h"
#include "script/race/RaceMessages.h"
#include "world/EntityQueries.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"
#include "world/game/ScriptGame.h"

#include <algorithm>
#include <cmath>

namespace
{
// A reset starts the clock here, so it reaches 0 after three seconds of ticks.
constexpr float kLeadIn = -3.0f;
// Stands for a racer with no gate to measure to, and ranks it behind others with the same
// progress. Its square, 1e22, is still well within a float's range.
constexpr float kUnknownDistance = 1e11f;
constexpr int32_t kFinalLapKey = 60051;
constexpr int32_t kLapRecordKey = 60052;
constexpr int32_t kResultPass = 31;
constexpr float kSpectateDelay = 5.0f;
constexpr int32_t kClearDepthAndStencil = 6;
constexpr float kPrizeFieldOfView = 0.349066f; // 20 degrees
// The prize turns in the band between the player's numbers (down to y -26 from the middle of the
// result screen) and its caption (from y 165), clear of every line of the result: it keeps its
// size and distance, and only stands lower than the middle of the view.
const kxVector3 kPrizePlace{0.0f, -1.9f, -50.0f};
// Overlay anchoring: 9 from the top-left corner, 18 from the middle, 12 from the bottom-left,
// 36 from the bottom-right.
constexpr int32_t kFromTopLeft = 9;
constexpr int32_t kFromMiddle = 18;
constexpr int32_t kFromBottomLeft = 12;
constexpr int32_t kFromBottomRight = 36;
const kxColour kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const kxColour kGreen(0.0f, 1.0f, 0.0f, 1.0f);
// The rows ahead of the player: a light red, which the small standings font keeps readable on
// the dark panel (full red with its dark outline read as a dim dark red there).
const kxColour kRed(1.0f, 0.42f, 0.36f, 1.0f);

float Sum(const std::vector<float>& values)
{
    float total = 0.0f;
    for (float v : values)
        total += v;
    return total;
}

// One flag is enough to end a racer's race, and the flags go away only when a reset rebuilds the
// rows.
bool IsRacing(const kxFinish::RacerRecord& row)
{
    return !row.finished && !row.outOfTime && !row.wrecked;
}
} // namespace

// Holds plain pointers and owns none of them. Being a local static, the list is created on first
// use, so it exists before the first constructor adds itself.
std::vector<kxFinish*>& kxFinish::List()
{
    static std::vector<kxFinish*> list;
    return list;
}

void kxFinish::RegisterNetMessages()
{
    RegisterNetMessage(kxTriggerFinish_Type().id, sizeof(kxTriggerFinishRecord), KX_NET_FROM_HOST);
    RegisterNetMessage(kxEnterHighScores_Type().id, 1, KX_NET_FROM_HOST);
}

kxFinish::kxFinish()
{
    List().push_back(this);
    m_prizeCamera.SetFieldOfView(kPrizeFieldOfView);
    // The result screen's 800 x 600 (an aspect of 4/3): the prize and the texts stretch alike.
    m_prizeCamera.SetViewport(kxRect{0, 0, 800, 600});
    m_prizeCamera.Update();
    kxGameScreen* screen = kxGameScreen::Get();
    // Without a video device the three textures stay empty, and the race itself runs on.
    if (kxVideo* video = screen ? screen->GetVideo() : nullptr)
    {
        m_hudTexture.reset(video->LoadTexture(u"HUD_Race.KXT"));
        m_finishTop.reset(video->LoadTexture(u"FinishTop.KXT"));
        m_finishBottom.reset(video->LoadTexture(u"FinishBottom.KXT"));
    }
}

kxFinish::~kxFinish()
{
    // A node that goes leaves the list, so that nobody restarts a race through it.
    std::erase(List(), this);
}

// Leaves the list here as well as in the destructor; the second erase simply finds nothing. The
// panel belongs to the mission host and would stay open after this node, so it is closed first.
void kxFinish::OnTriggerDestroy()
{
    std::erase(List(), this);
    if (m_panelOpen)
        GetMissionHost().CloseHighScorePanel();
    m_panelOpen = false;
    kxTrigger::OnTriggerDestroy();
}

void kxFinish::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGetTargets>(kxGetTriggerTarget_Type());
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnUserInput>(kxUserInput_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnLapCrossing>(kxTriggerFinish_Type());
    map.On<&ThisClass::OnEnterHighScores>(kxEnterHighScores_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

// Null when the id has no entity or the entity is no game car. Cars can leave during a race, so
// callers look them up again each time and test the result instead of keeping the pointer.
kxGameCar* kxFinish::CarOf(int32_t entityId) const
{
    return dynamic_cast<kxGameCar*>(FindEntityInScene(GetScene(), entityId));
}

kxFinish::RacerRecord* kxFinish::RowOf(int32_t entityId)
{
    for (RacerRecord& row : m_racers)
    {
        if (row.entityId == entityId)
            return &row;
    }
    return nullptr;
}

void kxFinish::RestartRace()
{
    // The reset must come first: it puts the clock at -3, which the next line replaces with 0 to
    // skip the lead-in.
    OnTriggerReset();
    m_raceClock = 0.0f;
}

void kxFinish::OnTriggerReset()
{
    // 1.
    m_raceClock = kLeadIn;
    m_finishedCount = 0;
    m_racers.clear();
    // 2. One row per car among the sources' subjects.
    for (int32_t source : std::vector<int32_t>(racerSources))
    {
        std::vector<int32_t> subjects;
        GetTriggerTargets(GetScene(), source, subjects, 0);
        for (int32_t id : subjects)
        {
            const kxGameCar* car = CarOf(id);
            // A source may have subjects that are not cars; they get no row.
            if (!car)
                continue;
            RacerRecord row;
            row.entityId = id;
            row.name = car->GetRacerName();
            row.human = car->IsComputerDriven() ? 0 : 1;
            m_racers.push_back(std::move(row));
        }
    }
    // 3.
    m_raceRunning = 1;
    m_playerFinished = 0;
    m_result = 0;
    m_stopAll = 0;
    m_panelOpen = false;
    m_spectateDelay = kSpectateDelay;
    m_spectated = -1;
    // 4. and 5. The mission's record table.
    kxMissionHost& host = GetMissionHost();
    host.EnsureRecordTable(host.GetMissionName());
}

// Each subject of the sender has crossed the line. The host sends the crossing to its peers and
// then handles it through the same method their frame arrives at, so both book the lap alike.
void kxFinish::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    std::vector<int32_t> racers;
    GetTriggerTargets(GetScene(), senderId, racers, 0);
    for (int32_t racer : racers)
    {
        kxTriggerFinishRecord record;
        record.racerId = racer;
        record.senderId = senderId;
        if (kxServerScene* server = GetMissionHost().GetNetServerScene())
            server->SendFrame(GetId(), kxTriggerFinish_Type().id, &record, sizeof(record), 0);
        OnLapCrossing(record);
    }
}

// Does nothing when the sender is not a checkpoint. It works because the checkpoint fires its
// links before it decides about its own sound.
void kxFinish::ClearSoundFlag(int32_t senderId)
{
    if (auto* checkpoint = dynamic_cast<kxCheckpoint*>(FindEntityInScene(GetScene(), senderId)))
        checkpoint->soundFlag = 0;
}

void kxFinish::ShowMessage(int32_t key)
{
    m_message = GetMissionHost().GetText(key);
    m_messageTimer = 1.0f;
}

void kxFinish::TakeOutOfRace(kxGameCar& car, bool unassignFirst)
{
    car.DestroyDriver(unassignFirst);
    car.StopRacing();
    car.SetRacePosition(0.0f);
}

// Leaves m_result alone while a human is still racing. After that the row in place 0 decides: a
// human there gives 1, whichever human it is; a computer racer there, or no finisher at all, gives
// -1. A caller that has just finished a racer must set its flag and place first.
void kxFinish::DecideIfOver()
{
    if (std::any_of(m_racers.begin(), m_racers.end(),
                    [](const RacerRecord& row) { return row.human && IsRacing(row); }))
        return;
    m_result = -1;
    for (const RacerRecord& row : m_racers)
    {
        if (row.finished && row.place == 0)
            m_result = row.human ? 1 : -1;
    }
}

void kxFinish::OnLapCrossing(const kxTriggerFinishRecord& record)
{
    kxMissionHost& host = GetMissionHost();
    const int32_t localCar = host.GetLocalPlayerCarId();
    // Goes by index and fetches the row anew after each step, because a lap link can reset the
    // table and leave a reference dangling.
    for (size_t i = 0; i < m_racers.size(); ++i)
    {
        if (m_racers[i].entityId != record.racerId)
            continue;
        // A racer whose race is over (finished, out of time or wrecked) and is taken across the
        // line again (pushed over it, or moved by the test mode's checkpoint jump) keeps its race
        // and lap times as they were: a race lost stays lost.
        if (!IsRacing(m_racers[i]))
            continue;
        // 1.
        {
            RacerRecord& row = m_racers[i];
            // The lap is the time since the last crossing: with lapStart 40 and the clock at 65
            // the lap took 25, and the next one starts at 65.
            row.lapTimes.push_back(m_raceClock - row.lapStart);
            row.lapStart = m_raceClock;
            row.lapsCompleted += 1;
        }
        const bool isLocal = record.racerId != 0 && record.racerId == localCar;
        bool trackRecord = false;
        // With three laps the third crossing ends the race. A finished row is turned away by the
        // test above, so the count cannot run past lapCount.
        if (m_racers[i].lapsCompleted == lapCount)
        {
            // 2. The racer has finished.
            ClearSoundFlag(record.senderId);
            RacerRecord& row = m_racers[i];
            row.finished = 1;
            // Places count from 0 in order of arrival: the first gets 0 and the second 1. The
            // count is also where RankRacers starts placing the others.
            row.place = m_finishedCount++;
            if (kxGameCar* car = CarOf(row.entityId))
            {
                car->ClearNextCheckpoints();
                TakeOutOfRace(*car, !isLocal);
            }
            if (isLocal)
            {
                kxGameCar* car = CarOf(row.entityId);
                const kxRecordPlace place =
                    host.AddRecordTime(host.GetMissionName(), false, car ? car->GetRacerName() : kxString(),
                                       car ? host.GetText(car->GetDisplayNameKey()) : kxString(), Sum(row.lapTimes));
                // Index 0 is the top of the record list. The flag is passed on so that a lap
                // record in the same crossing does not replace this sound and message without
                // need.
                if (place.index == 0)
                {
                    host.PlaySound2D(u"TrackRecord.WAV");
                    ClearSoundFlag(record.senderId);
                    trackRecord = true;
                }
                m_playerFinished = 1;
                host.ShowFinishCamera();
                // The result takes the middle of the screen: no checkpoint's message over it.
                if (kxScene* scene = GetScene())
                    for (const auto& [id, entity] : scene->GetEntities())
                        if (auto* checkpoint = dynamic_cast<kxCheckpoint*>(entity))
                            checkpoint->messageTimer = 0.0f;
            }
            // Comes after the flag and the place are set; otherwise this racer would still count
            // as racing and the result would stay open.
            DecideIfOver();
        }
        else
        {
            // 3. The lap links see the racer that crossed.
            m_currentRacer = record.racerId;
            if (!FireLinkList(lapLinks, 0))
                return; // a lap link took the race away
            m_currentRacer = 0;
            if (i >= m_racers.size())
                return; // a lap link reset the race
        }
        // 4. The local player's final lap and lap record.
        if (isLocal)
            RecordPlayerTimes(m_racers[i], trackRecord, record.senderId);
    }
}

// Handles the local player's crossing after the lap has been booked. There is one message slot, so
// a lap record set on the same crossing as the final lap notice replaces it.
void kxFinish::RecordPlayerTimes(RacerRecord& row, bool trackRecord, int32_t senderId)
{
    kxMissionHost& host = GetMissionHost();
    // The finished laps plus the one now starting: in a race of three it holds after the second
    // crossing. A race of one lap never meets it, as its first crossing gives 1 + 1.
    if (row.lapsCompleted + 1 == lapCount)
    {
        ShowMessage(kFinalLapKey);
        host.PlaySound2D(u"FinalLap.WAV");
        ClearSoundFlag(senderId);
    }
    if (row.lapTimes.empty())
        return;
    kxGameCar* car = CarOf(row.entityId);
    const kxRecordPlace place =
        host.AddRecordTime(host.GetMissionName(), true, car ? car->GetRacerName() : kxString(),
                           car ? host.GetText(car->GetDisplayNameKey()) : kxString(), row.lapTimes.back());
    // Only the best lap on the list goes further. After a race record the lap record is left out,
    // unless the lap list was empty before this lap.
    if (place.index != 0 || (trackRecord && !place.listWasEmpty))
        return;
    // The first lap record of the mission shows whatever the result; a new one only while
    // the race is open.
    if (place.listWasEmpty || m_result == 0)
        ShowMessage(kLapRecordKey);
    host.PlaySound2D(u"LapRecord.WAV");
    ClearSoundFlag(senderId);
}

void kxFinish::OnUpdate(const float& tick)
{
    // 1. The message lasts 3 seconds.
    if (m_messageTimer > 0.0f)
        m_messageTimer -= tick * 0.33333334f;
    // 2.
    Spectate(tick);
    // 3.
    if (!m_raceRunning)
        return;
    m_raceClock += tick;
    RankRacers(tick);
}

// Lets a client whose own race is over watch the others while the result is open. After five
// seconds the camera goes to the first human still racing, and from then on the confirm key moves
// it to the next.
void kxFinish::Spectate(float tick)
{
    kxMissionHost& host = GetMissionHost();
    if (!host.HasNetClient() || !m_playerFinished || m_result != 0)
        return;
    m_spectateDelay -= tick;
    if (m_spectateDelay >= 0.0f)
        return;
    const int32_t rows = static_cast<int32_t>(m_racers.size());
    // The first human racer still on the track after the one watched, round the table.
    const auto nextRacing = [this, rows](int32_t after) {
        for (int32_t step = 1; step <= rows; ++step)
        {
            // Wraps round the table: with four rows and row 3 watched, the first step gives (3 +
            // 1) % 4 = 0. Starting from -1 it begins at row 0. An empty table skips the loop, so
            // there is no division by zero.
            const int32_t i = ((after + step) % rows + rows) % rows;
            if (m_racers[size_t(i)].human && IsRacing(m_racers[size_t(i)]))
                return i;
        }
        return int32_t(-1);
    };
    int32_t row = -1;
    if (m_spectated < 0)
        row = nextRacing(-1);
    else if (kxInput* input = host.GetInput(); input && IsConfirmKeyDown(*input))
        row = nextRacing(m_spectated);
    // The search ends at the watched row itself, so with no other human racing it returns that row
    // and the camera is left alone.
    if (row < 0 || row == m_spectated)
        return;
    m_spectated = row;
    host.FollowWithGameCamera(m_racers[size_t(row)].entityId);
}

// The steps build on each other. Step c measures the racers and marks them unplaced with -1, step
// d fills in the places, step e compares those with the places of the last tick, and step f
// records the positions measured in c.
void kxFinish::RankRacers(float tick)
{
    kxMissionHost& host = GetMissionHost();
    const int32_t localCar = host.GetLocalPlayerCarId();
    const bool offline = host.GetNetServerScene() == nullptr && !host.HasNetClient();

    // b. A human racer in gear starts the computer racers.
    for (const RacerRecord& row : m_racers)
    {
        const kxGameCar* car = CarOf(row.entityId);
        if (!row.human || !car || car->GetGearInput() == 0)
            continue;
        for (const RacerRecord& other : m_racers)
        {
            if (kxGameCar* computer = other.human ? nullptr : CarOf(other.entityId))
                computer->EndRaceDriverCountdown();
        }
        // One human in gear is enough, as the inner loop has already released all the computer
        // racers.
        break;
    }

    // c. Where each racer is, and who drops out. A wreck may leave the game: the table keeps
    // the name its car had.
    for (RacerRecord& row : m_racers)
    {
        if (const kxGameCar* car = CarOf(row.entityId))
            row.name = car->GetRacerName();
        // A finished row keeps its place and its last progress and distance; only its name is
        // still brought up to date.
        if (row.finished)
            continue;
        kxGameCar* car = CarOf(row.entityId);
        if (!car)
        {
            row.place = -1;
            continue;
        }
        kxOrientation pose;
        SendOrientation(GetScene(), row.entityId, pose);
        // Compares squared distances and takes the root once at the end. At a fork the car has
        // several next gates, and the nearest counts.
        float nearest = kUnknownDistance * kUnknownDistance;
        bool any = false;
        for (int32_t checkpoint : car->GetNextCheckpoints())
        {
            kxOrientation gate;
            if (!SendOrientation(GetScene(), checkpoint, gate))
                continue;
            nearest = std::min(nearest, (gate.position - pose.position).LengthSquared());
            any = true;
        }
        const float distance = any ? std::sqrt(nearest) : kUnknownDistance;
        const bool isLocal = row.entityId == localCar;
        if (car->GetCarHealth() == 0.0f)
        {
            TakeOutOfRace(*car, false);
            if (isLocal)
            {
                m_playerFinished = 1;
                if (offline)
                    m_result = -1;
            }
            else
            {
                DecideIfOver();
            }
            row.wrecked = 1;
        }
        if (car->GetCheckpointTimeLeft() <= 0.0f)
        {
            // A computer racer that runs out of time drives on until a human has run out too. The
            // flag then holds until the next reset, so a computer racer earlier in the table than
            // that human is dropped on the next tick.
            if (row.human)
                m_stopAll = 1;
            if (m_stopAll)
            {
                TakeOutOfRace(*car, false);
                if (isLocal)
                {
                    m_playerFinished = 1;
                    if (offline)
                        m_result = -1;
                    else
                        DecideIfOver();
                }
                else
                {
                    DecideIfOver();
                }
                row.outOfTime = 1;
            }
        }
        row.progress = car->GetPassedCheckpoints();
        row.distance = distance;
        row.place = -1;
        car->SetRacePosition(0.0f);
    }

    // d. Places after those who finished: most checkpoints first, then nearest.
    const int32_t rows = static_cast<int32_t>(m_racers.size());
    // Picks the best unplaced row for each place. With one finisher and three rows at progress 5
    // and distance 40, progress 5 and 90, and progress 4 and 10, they get places 1, 2 and 3:
    // progress goes before distance.
    for (int32_t p = m_finishedCount; p < rows; ++p)
    {
        RacerRecord* best = nullptr;
        for (RacerRecord& row : m_racers)
        {
            if (row.finished || row.place != -1)
                continue;
            if (!best || row.progress > best->progress ||
                (row.progress == best->progress && row.distance < best->distance))
                best = &row;
        }
        if (!best)
            break;
        best->place = p;
        // Place 0 of four gives 1, place 1 gives 0.75 and place 3 gives 0.25, so a car still in
        // the race stays above the 0 that means out of it.
        if (kxGameCar* car = CarOf(best->entityId))
            car->SetRacePosition(car->GetCarHealth() == 0.0f ? 0.0f : 1.0f - float(p) / float(rows));
    }

    // e. Catch-up for those behind, and the race drivers' places.
    for (RacerRecord& row : m_racers)
    {
        kxGameCar* car = CarOf(row.entityId);
        if (!car)
            continue;
        const int32_t p = row.place;
        // The rate doubles with each place: places 1, 2 and 3 get 1, 2 and 4 times the base amount
        // per second. The leader and unplaced rows get none.
        if (p > 0)
            car->AddBoost(std::ldexp(1.0f, p - 1) * tick * 0.0010416667f);
        if (row.human)
            continue;
        const int32_t oldPlace = car->GetRaceDriverPlace();
        car->SetRaceDriverPlace(p);
        // Tells the computer driver when a human has taken its place: it drops from 1 to 2 and a
        // human row now holds 1. All places must be final by now, which is why this waits for step
        // d.
        if (p > 0 && oldPlace >= 0 && oldPlace < p)
        {
            const auto now = std::find_if(m_racers.begin(), m_racers.end(),
                                          [oldPlace](const RacerRecord& r) { return r.place == oldPlace; });
            if (now != m_racers.end() && now->human)
                car->SignalOvertaken();
        }
    }

    // f. Where each racer was when: the history the time gaps are read from.
    for (RacerRecord& row : m_racers)
    {
        const auto ahead = [&row](const HistoryEntry& e) {
            return e.progress > row.progress || (e.progress == row.progress && e.distance < row.distance);
        };
        // Drops entries further along than the racer is now, as when it turns back: one made at 50
        // from the gate goes when the car is at 70 again. The history so stays sorted by progress
        // and then by falling distance.
        while (!row.history.empty() && ahead(row.history.back()))
            row.history.pop_back();
        // A new entry needs another checkpoint count or at least 10 units of movement, so a
        // standing car does not fill the history.
        if (row.history.empty() || row.history.back().progress != row.progress ||
            std::abs(row.history.back().distance - row.distance) >= 10.0f)
            row.history.push_back({m_raceClock, row.progress, row.distance});
    }
}

// Acts only once the player is done and the result is decided. If the mission has records, the
// first confirmation opens the high scores and returns; a later one, by key or by the panel's own
// request, fires the links. Without records the first confirmation fires them at once.
void kxFinish::OnUserInput()
{
    if (!m_raceRunning || !m_playerFinished || m_result == 0)
        return;
    kxMissionHost& host = GetMissionHost();
    kxInput* input = host.GetInput();
    const bool confirmed = input && IsConfirmKeyDown(*input);
    if (!confirmed && !(m_panelOpen && host.HasPanelAskedToContinue()))
        return;
    const kxString mission = host.GetMissionName();
    if (!m_panelOpen && host.HasRecords(mission))
    {
        kxServerScene* server = host.GetNetServerScene();
        if (server)
        {
            uint8_t payload = 0;
            server->SendFrame(GetId(), kxEnterHighScores_Type().id, &payload, 1, 0);
        }
        // A pure client waits for the host's word.
        if (server || !host.HasNetClient())
        {
            host.OpenHighScorePanel(mission);
            m_panelOpen = true;
        }
        // Returns on a pure client too, so its links wait at least until the host's frame has
        // opened the panel here.
        return;
    }
    if (m_result == 1)
        FireOwnLinks(0);
    else
        FireLinkList(lostLinks, 0);
}

// Marking the panel open is what lets the next confirmation in OnUserInput reach the links; it
// also stops OnRender from drawing the result.
void kxFinish::OnEnterHighScores()
{
    kxMissionHost& host = GetMissionHost();
    host.OpenHighScorePanel(host.GetMissionName());
    m_panelOpen = true;
}

// Names a racer only while the lap links fire. Otherwise the field is 0 and the list is left as it
// came.
void kxFinish::OnGetTargets(void* list)
{
    if (m_currentRacer != 0)
        static_cast<std::vector<int32_t>*>(list)->push_back(m_currentRacer);
}

// Finds the entry with the same checkpoint count whose distance is closest, and tells how long ago
// it was made: clock 62 and entry 58.5 give 3.5 seconds. False when the history has no entry for
// that count.
bool kxFinish::TimeSincePassed(const std::vector<HistoryEntry>& history, int32_t progress, float distance, float now,
                               float& seconds)
{
    const HistoryEntry* nearest = nullptr;
    for (const HistoryEntry& entry : history)
    {
        if (entry.progress != progress)
            continue;
        if (!nearest || std::abs(entry.distance - distance) < std::abs(nearest->distance - distance))
            nearest = &entry;
    }
    if (!nearest)
        return false;
    // Lead-in times count as 0: at clock 2, an entry made at -1 is 2 seconds old, not 3.
    seconds = std::max(now, 0.0f) - std::max(nearest->time, 0.0f);
    return true;
}

// The gap is how long ago the one in front was where the one behind is now. For a row behind, the
// player's history is searched at that row's position and the result gets a plus; for a row ahead,
// its own history is searched at the player's position and the result gets a minus. The text is
// empty when nothing matches.
kxString kxFinish::GapText(const RacerRecord& row, const RacerRecord& player) const
{
    // Compares addresses, so the player must be the element of m_racers itself and not a copy;
    // OnRender passes it that way.
    if (&row == &player)
        return kxString();
    float seconds = 0.0f;
    if (row.place > player.place)
    {
        if (TimeSincePassed(player.history, row.progress, row.distance, m_raceClock, seconds))
            return kxString("+") + FormatRaceTime(seconds);
    }
    else if (TimeSincePassed(row.history, player.progress, player.distance, m_raceClock, seconds))
    {
        return kxString("-") + FormatRaceTime(seconds);
    }
    return kxString();
}

// Shows one of two screens, standings while the player drives and the result afterwards, and
// neither while the high score panel is open or the local player has no row. Hiding the HUD
// removes the standings but not the result.
void kxFinish::OnRender(const kxRenderPass& pass)
{
    kxMissionHost& host = GetMissionHost();
    if (pass.pass != kResultPass || m_panelOpen)
        return;
    const RacerRecord* player = nullptr;
    for (const RacerRecord& row : m_racers)
    {
        if (row.entityId != 0 && row.entityId == host.GetLocalPlayerCarId())
            player = &row;
    }
    // 1. The centre message, where the result's place would cover it: once the player is over
    // the line (a lap record on the last lap) it is a line of the result under the place.
    if (host.IsHudVisible() && m_messageTimer > 0.0f && !(player && m_playerFinished))
        host.DrawCentredMessage(m_message, RaceMessageAlpha(m_messageTimer));
    if (!player)
        return;
    // 2. The race HUD while racing.
    if (m_raceRunning && !m_playerFinished && host.IsHudVisible())
        DrawStandings(*player);
    // 3. The result.
    else if (m_playerFinished)
        DrawResults(*player);
}

void kxFinish::DrawStandings(const RacerRecord& player)
{
    kxMissionHost& host = GetMissionHost();
    const auto centredAt = [&host](const kxString& text, int32_t style, float x) {
        // Half the width goes to the left of x: a text 40 wide centred at 156 starts at 136.
        return x - host.RaceTextWidth(text, style) * 0.5f;
    };
    host.DrawRaceImage(m_hudTexture.get(), 0.0f, 0.0f, kFromTopLeft);
    // The time left to the next checkpoint.
    if (const kxGameCar* car = CarOf(player.entityId))
    {
        const kxString left = FormatMinutesSeconds(car->GetCheckpointTimeLeft());
        host.DrawRaceText(left, 27, centredAt(left, 27, 156.0f), 45.0f - 27.0f, kFromTopLeft, kWhite);
    }
    const kxString lapLabel = host.GetText(60005);
    host.DrawRaceText(lapLabel, 9, centredAt(lapLabel, 9, 50.0f), 20.0f, kFromTopLeft, kWhite);
    // Shows the lap being driven, not those done: after one crossing of three it reads 2/3.
    const kxString lap = FormatWide("%d/%d", player.lapsCompleted + 1, lapCount);
    host.DrawRaceText(lap, 19, centredAt(lap, 19, 50.0f), 30.0f, kFromTopLeft, kWhite);
    // The place, and its suffix after the number.
    const kxString place = FormatWide("%d", player.place + 1);
    host.DrawRaceText(place, 22, -189.0f, -55.0f, kFromBottomRight, kWhite);
    // The suffix key follows the place counted from 0, so the leader uses 60042 and the next racer
    // 60043.
    host.DrawRaceText(host.GetText(60042 + player.place), 10, -189.0f + 1.25f * host.RaceTextWidth(place, 22), -55.0f,
                      kFromBottomRight, kWhite);
    // The standings, last row first: behind the player green, ahead red, with the gaps.
    for (auto row = m_racers.rbegin(); row != m_racers.rend(); ++row)
    {
        const kxGameCar* car = CarOf(row->entityId);
        // Rows go by place, not by their order in the table: place 0 stands at 85 and place 3 at
        // 115.
        const float y = float(row->place) * 10.0f + 85.0f;
        const kxColour& colour = &*row == &player ? kWhite : (row->place > player.place ? kGreen : kRed);
        host.DrawRaceText(FormatWide("%d. %s", row->place + 1, car ? car->GetRacerName() : row->name), 9, 23.0f, y,
                          kFromTopLeft, colour);
        const kxString gap = GapText(*row, player);
        if (!gap.IsEmpty())
            host.DrawRaceText(gap, 9, 145.0f, y, kFromTopLeft, colour);
    }
}

void kxFinish::DrawResults(const RacerRecord& player)
{
    kxMissionHost& host = GetMissionHost();
    const auto centred = [&host](const kxString& text, int32_t style) {
        // Here x counts from the middle of the screen, so a text 120 wide starts at -60.
        return -host.RaceTextWidth(text, style) * 0.5f;
    };
    host.DrawRaceImage(m_finishTop.get(), 0.0f, 0.0f, kFromTopLeft);
    host.DrawRaceImage(m_finishBottom.get(), 0.0f, 0.0f, kFromBottomLeft);
    if (kxGameScreen* screen = kxGameScreen::Get(); screen && screen->GetCurrentGame())
        screen->GetCurrentGame()->resultDrawn = true;
    const int32_t rows = static_cast<int32_t>(m_racers.size());
    // The tests below go from strongest to weakest: time run out, then a wreck, then last place.
    // In a race of two the second gets the last-place text, 60013, instead of 60011.
    int32_t placeKey = 60010 + player.place;
    if (player.outOfTime)
        placeKey = 60014;
    else if (player.wrecked)
        placeKey = 60015;
    else if (rows > 1 && player.place == rows - 1) // a racer alone has won, not come last
        placeKey = 60013;
    const kxString placeText = host.GetText(placeKey);
    host.DrawRaceText(placeText, 45, centred(placeText, 45), -200.0f, kFromMiddle, kWhite);
    const kxString decided = host.GetText(m_result != 0 ? 60020 : 60021);
    // The line stands 1.6 times the size of the place text below its top: 72 - 200 = -128.
    host.DrawRaceText(decided, 9, centred(decided, 9), 1.6f * 45.0f - 200.0f, kFromMiddle, kWhite);
    // A message of the last lap (a lap record) under the place, above the player's numbers.
    if (m_messageTimer > 0.0f)
        host.DrawRaceText(m_message, 19, centred(m_message, 19), -112.0f, kFromMiddle,
                          kxColour(1.0f, 1.0f, 1.0f, RaceMessageAlpha(m_messageTimer)));
    // Emptied on every draw, so no rectangle of an earlier prize remains when this result shows
    // none.
    m_prizeRect = {};
    if (m_result == 1)
    {
        DrawPrize();
        // Key 0 is "no caption" (and what every finish saved before the prize had one holds).
        if (bonusText != 0)
        {
            const kxString caption = host.GetText(bonusText);
            host.DrawRaceText(caption, 19, centred(caption, 19), 165.0f, kFromMiddle, kWhite);
        }
    }
    // The player's numbers.
    if (const kxGameCar* car = CarOf(player.entityId))
    {
        const kxString speed =
            FillLanguageFormat(host.GetText(60022), FormatWide("%.0f", double(car->GetTopSpeed() * 0.36f)));
        host.DrawRaceText(speed, 19, 5.0f + centred(speed, 19), -89.0f, kFromMiddle, kWhite);
    }
    if (!player.lapTimes.empty())
    {
        // The list must not be empty here, as the minimum of an empty range has no element to
        // read; the test above sees to it.
        const float best = *std::min_element(player.lapTimes.begin(), player.lapTimes.end());
        const kxString bestLap = host.GetText(60023) + kxString(" ") + FormatRaceTime(best);
        const kxString raceTime = host.GetText(60024) + kxString(" ") + FormatRaceTime(Sum(player.lapTimes));
        host.DrawRaceText(bestLap, 19, 5.0f + centred(bestLap, 19), -67.0f, kFromMiddle, kWhite);
        host.DrawRaceText(raceTime, 19, 5.0f + centred(raceTime, 19), -45.0f, kFromMiddle, kWhite);
    }
    // The table of every racer.
    host.DrawRaceText(host.GetText(60024), 9, 155.0f, 5.0f, kFromTopLeft, kWhite);
    host.DrawRaceText(host.GetText(60023), 9, 280.0f, 5.0f, kFromTopLeft, kWhite);
    for (const RacerRecord& row : m_racers)
    {
        const kxGameCar* car = CarOf(row.entityId);
        const float y = float(row.place) * 10.0f + 15.0f;
        host.DrawRaceText(FormatWide("%d. %s", row.place + 1, car ? car->GetRacerName() : row.name), 9, 23.0f, y,
                          kFromTopLeft, kWhite);
        // A finisher shows the sum of its laps and a drop-out the reason. One still driving behind
        // the player shows its gap, and one still driving ahead shows nothing.
        kxString time;
        if (row.finished)
            time = FormatRaceTime(Sum(row.lapTimes));
        else if (row.outOfTime)
            time = host.GetText(60030);
        else if (row.wrecked)
            time = host.GetText(60031);
        else if (row.place > player.place)
            time = FillLanguageFormat(host.GetText(60032), GapText(row, player));
        if (!time.IsEmpty())
            host.DrawRaceText(time, 9, 155.0f, y, kFromTopLeft, kWhite);
        if (!row.lapTimes.empty())
            host.DrawRaceText(FormatRaceTime(*std::min_element(row.lapTimes.begin(), row.lapTimes.end())), 9, 280.0f, y,
                              kFromTopLeft, kWhite);
    }
}

// Draws the turning model into the middle of the 2-D result. The angle grows here and not in
// OnUpdate, so the prize turns only while it is being drawn.
void kxFinish::DrawPrize()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxVideo* video = screen ? screen->GetVideo() : nullptr;
    if (!video || !m_bonusModel)
        return;
    // Over everything drawn so far, with the prize camera's view.
    video->Clear(kClearDepthAndStencil, VideoColour{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
    screen->SetViewProjection(m_prizeCamera);
    m_bonusAngle += screen->GetEngine().GetFrameTime();
    kxMatrix4 placement;
    MatrixFromQuaternionAndPosition(placement, QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, m_bonusAngle), kPrizePlace);
    // Runs through the model's passes in one go, since this is called from a single late pass of
    // the frame.
    for (int32_t p = 1; p <= 15; ++p)
        m_bonusModel->DrawAt(placement, p, 0);
    m_prizeRect = PrizeRect();
    // Gives the game camera's view back, as whatever is drawn next would otherwise use the
    // prize's.
    if (kxGameCamera* camera = screen->GetGameCamera())
        screen->SetViewProjection(camera->GetCamera());
}

// Needs m_bonusModel, which DrawPrize has tested. The box it builds does not depend on the angle,
// so the rectangle stays still while the prize turns.
kxFloatRect kxFinish::PrizeRect() const
{
    // Whatever way the prize has turned, it stays within the upright square prism round the
    // axis it turns about that holds the boxes of its shown parts.
    float radius = 0.0f, bottom = 0.0f, top = 0.0f;
    bool any = false;
    for (const MeshNode& node : m_bonusModel->GetNodes())
    {
        if (node.hidden)
            continue;
        const kxVector3& c = node.box.centre;
        const kxVector3& h = node.box.halfExtents;
        // The farthest corner from the turning axis: centre 1 and half extent 2 along x give 3,
        // centre 0 and 4 along z give 4, so the radius is 5.
        const float x = std::abs(c.x) + h.x, z = std::abs(c.z) + h.z;
        radius = std::max(radius, std::sqrt(x * x + z * z));
        // The first shown part sets both limits. Starting from 0 instead would stretch the box of
        // a model that stands wholly above or below its origin.
        bottom = any ? std::min(bottom, c.y - h.y) : c.y - h.y;
        top = any ? std::max(top, c.y + h.y) : c.y + h.y;
        any = true;
    }
    if (!any)
        return {};
    // The height runs from bottom to top: with 1 and 3 the middle lies 2 above the prize's place
    // and the half height is 1.
    const kxBox prism{kPrizePlace + kxVector3{0.0f, 0.5f * (bottom + top), 0.0f},
                      kxVector3{radius, 0.5f * (top - bottom), radius}};
    return m_prizeCamera.GetScreenRect(prism);
}

// The values carry no tags, so Load depends on exactly this order, with the base class's data
// last.
void kxFinish::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    stream.WriteInt32(lapCount);
    writer.WriteRefList(lostLinks);
    writer.WriteRefList(lapLinks);
    writer.WriteRefList(racerSources);
    writer.WriteString(bonusModelName);
    stream.WriteInt32(bonusText);
    kxTrigger::Save(writer);
}

void kxFinish::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    lapCount = stream.ReadInt32();
    reader.ReadRefList(lostLinks);
    reader.ReadRefList(lapLinks);
    reader.ReadRefList(racerSources);
    if (reader.GetDataVersion() >= kBonusGate)
    {
        reader.ReadString(bonusModelName);
        bonusText = stream.ReadInt32();
    }
    else
    {
        // Data from before the prize had its own name gets this fixed model, and bonusText keeps
        // the value it had.
        bonusModelName = "Models\\Bonus.KXM";
    }
    kxTrigger::Load(reader);
    // A race without a prize names no model; there is nothing to look up then.
    kxGameScreen* screen = kxGameScreen::Get();
    kxVideo* video = screen ? screen->GetVideo() : nullptr;
    // The model can only be made with a video device; DrawPrize copes with its absence by drawing
    // nothing.
    if (video && !bonusModelName.IsEmpty())
    {
        m_bonusModel = std::make_unique<kxStaticMeshInstance>(video, bonusModelName, kxString());
        m_bonusModel->SetParent(&screen->GetWorld());
    }
}
