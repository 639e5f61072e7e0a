// A stand-in car for the race node tests: it answers where it is and writes the checkpoint
// records it receives ("<name> add <id> <time>", "<name> del <id>") into a journal.
#pragma once

#include "tests/support/SceneFixtures.h"
#include "vehicles/CarCheckpoints.h"
#include "world/EntityQueries.h"

#include <string>
#include <vector>

class FakeRaceCar : public kxEntity
{
    KX_ENTITY_CLASS(FakeRaceCar, kxEntity)
public:
    // The journal must not be null, since the checkpoint handlers write to it without a check, and
    // it must outlive the car.
    FakeRaceCar(Journal* journal, std::string name) : journal(journal), name(std::move(name)) {}

    Journal* journal;
    std::string name;
    kxVector3 position;
    std::vector<int32_t> checkpoints;
    int32_t passed = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // The answer goes into the message itself, so the sender finds the position in its own
        // struct after the call.
        map.On(kxOrientation_Type(), [](ThisClass& self, kxOrientation& query) { query.position = self.position; });
        map.On(kxAddCheckpoint_Type(), [](ThisClass& self, const kxAddCheckpoint& add) {
            self.checkpoints.push_back(add.checkpointId);
            // The cast drops the fraction of the time, so 12.9 is written as 12 and expected
            // journals hold whole numbers.
            self.journal->push_back(self.name + " add " + std::to_string(add.checkpointId) + " " +
                                    std::to_string(static_cast<int>(add.time)));
        });
        // This erases each entry with that id and counts one passed checkpoint per message, even
        // if the id was not in the list.
        map.On(kxDelCheckpoint_Type(), [](ThisClass& self, const kxDelCheckpoint& del) {
            std::erase(self.checkpoints, del.checkpointId);
            ++self.passed;
            self.journal->push_back(self.name + " del " + std::to_string(del.checkpointId));
        });
        map.On(kxGetCheckpoint_Type(), [](ThisClass& self, kxGetCheckpoint& answer) { answer.count = self.passed; });
    }
};

#include "world/game/GameServices.h"

// A racing car of the race finish tests: a kxGameCar whose race state the test sets, and which
// writes what the race does to it into its journal.
class FakeRacer : public kxEntity, public kxGameCar
{
    KX_ENTITY_CLASS(FakeRacer, kxEntity)
public:
    // Unlike the car above, this one accepts a null journal, for tests that look at the fields
    // alone.
    FakeRacer(Journal* journal, std::string name, bool computer)
        : journal(journal), name(std::move(name)), computer(computer)
    {
    }

    kxGameDriver* GetDriver() override { return nullptr; }
    kxVector3 GetPosition() const override { return position; }
    // Both base classes have a claim on this name, so the call is sent to the entity's version
    // explicitly.
    kxScene* GetScene() override { return kxEntity::GetScene(); }
    int32_t GetCarId() const override { return GetId(); }
    bool IsComputerDriven() const override { return computer; }
    float GetCarHealth() const override { return health; }
    int32_t GetGearInput() const override { return gear; }
    int32_t GetPassedCheckpoints() const override { return passed; }
    std::vector<int32_t> GetNextCheckpoints() const override { return next; }
    void ClearNextCheckpoints() override { next.clear(); }
    float GetCheckpointTimeLeft() const override { return timeLeft; }
    void StopRacing() override { Write("stopped"); }
    void DestroyDriver(bool unassignFirst) override { Write(unassignFirst ? "driver unassigned" : "driver gone"); }
    void SetRacePosition(float value) override { racePosition = value; }
    void AddBoost(float amount) override { boost += amount; }
    int32_t GetRaceDriverPlace() const override { return driverPlace; }
    // A place sticks to a computer driver only: setting 3 gives 3 for a computer car and -1 for a
    // player's car.
    void SetRaceDriverPlace(int32_t place) override { driverPlace = computer ? place : -1; }
    void EndRaceDriverCountdown() override { countdownEnded = true; }
    void SignalOvertaken() override { Write("overtaken"); }
    kxString GetRacerName() const override { return kxString(name.c_str()); }
    // A fixed key lets a test tell a name taken from the language table from the one GetRacerName
    // gives.
    int32_t GetDisplayNameKey() const override { return 77; }

    // The fields are public so that a test can set the race state directly and read back what the
    // race changed.
    Journal* journal;
    std::string name;
    bool computer;
    kxVector3 position;
    float health = 100.0f;
    int32_t gear = 0;
    int32_t passed = 0;
    std::vector<int32_t> next;
    float timeLeft = 60.0f;
    // The value stays at -1 until the race calls SetRacePosition, so a test can see whether that
    // happened.
    float racePosition = -1.0f;
    float boost = 0.0f;
    int32_t driverPlace = -1;
    bool countdownEnded = false;

private:
    void Write(const std::string& what)
    {
        if (journal)
            journal->push_back(name + " " + what);
    }
    // Checkpoint messages change the state that the getters above report, without a journal entry.
    // An added checkpoint with time 15 raises the time left from 60 to 75, and a deleted one
    // leaves the time alone and raises the passed count.
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxOrientation_Type(), [](ThisClass& self, kxOrientation& query) { query.position = self.position; });
        map.On(kxAddCheckpoint_Type(), [](ThisClass& self, const kxAddCheckpoint& add) {
            self.next.push_back(add.checkpointId);
            self.timeLeft += add.time;
        });
        map.On(kxDelCheckpoint_Type(), [](ThisClass& self, const kxDelCheckpoint& del) {
            std::erase(self.next, del.checkpointId);
            ++self.passed;
        });
    }
};
