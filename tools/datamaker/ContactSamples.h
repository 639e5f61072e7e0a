// The five contacts of the sample data and the missions they offer, in one table that both the
// mission writer (tools/missionmaker/ContactMissions.h, the scripts) and the sample data set
// (the contacts' pictures and the language texts) read.
//
// Contact k's missions are the scripts "Scripts\Contact<k>_<name>.kxScript"; the select screen
// lists them by the pattern of their name ("C*" first, then "B1*" to "B4*", then "BCAB*") and
// a mission's place in that list is the number of won missions it needs. The needs climb from
// contact to contact, and winning a contact's second mission brings a homie, so the next contact
// can be reached.
//
// The one thing to know: the language keys of the titles and descriptions follow from a
// mission's place in kContactMissions (MissionTitleKey, MissionDescriptionKey).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace datamaker
{

struct LanguageEntry;
struct SampleDataSet;

struct ContactMissionSample
{
    int32_t contact;      // 1 to 5
    const char* name;     // the script is "Scripts\Contact<contact>_<name>.kxScript"
    const char* title;
    const char* description;
    int32_t respectNeeded;
    int32_t moneyNeeded;
    int32_t aiMode;       // 0 the player's car in its other colours, 1 the player's car, 2 its class, 3 above
    uint8_t playOnce;
    const char* forcedCar; // null: the player's own car
    int32_t forcedColour;
    // The race: laps around the demo town's four inner blocks, against or with the clock's hand.
    int32_t laps;
    bool reversed;
    const char* sky;
    // What a win pays.
    int32_t respectReward;
    int32_t moneyReward;
    int32_t homiesReward;
    // Driven alone against the checkpoints' clock, with no computer racers: the first mission, so
    // that a new player learns the course and the car before racing anyone. The network copy of
    // the mission keeps its grid for the other players.
    bool alone = false;
    // The computer racers' car, whatever the player drives (their colours take turns); null: the
    // car the mission's AI mode draws for each of them.
    const char* racersCar = nullptr;
    // How many computer racers start (the grid has places for three).
    int32_t computerRacers = 3;
    // The player starts in front of the computer racers, with their rows further apart: for racers
    // slower than any car the player may choose, which would otherwise be passed in the first corner
    // and bunch up behind each other.
    bool racersBehind = false;
};

inline constexpr int32_t kContactCount = 5;
inline constexpr int32_t kContactNameText = 50100; // + contact index (0 to 4)
inline constexpr int32_t kMissionTitleText = 51000;
inline constexpr int32_t kMissionDescriptionText = 51100;
// The prologue's title and its two messages.
inline constexpr int32_t kPrologueTitleText = 51200;
inline constexpr int32_t kPrologueWelcomeText = 51201;
inline constexpr int32_t kProloguePaidText = 51202;
// What the game-over mission tells a player who ran out of money.
inline constexpr int32_t kGameOverText = 51203;
// The network match's title and description in the lobby's mission list.
inline constexpr int32_t kDeathmatchTitleText = 51210;
inline constexpr int32_t kDeathmatchDescriptionText = 51211;

inline constexpr ContactMissionSample kContactMissions[] = {
    {1, "C1", "Warm-up lap",
     "Big Al wants to see whether you can hold a line. One lap round the blocks on your own, each gate before its "
     "clock runs out.",
     0, 0, 1, 0, nullptr, 0, 1, false, "Day1", 40, 300, 0, true},
    {1, "C2", "Round the other way",
     "Two laps against the traffic's habits. Win it and Al puts in a word for you with Rosa.", 30, 0, 0, 1, nullptr,
     0, 2, true, "Day1", 60, 400, 1, false, "Van", 2, true},
    {1, "B1", "Muscle test", "Al's muscle car needs a run. Bring it back first and in one piece.", 80, 200, 2, 1,
     "Muscle", 1, 1, false, "Day1", 80, 500, 0, false, "Van", 2, true},
    {2, "C1", "Evening run",
     "Rosa races the night's taxis when the lights come on. Show her you can see the corners.", 60, 0, 2, 0, nullptr,
     0, 1, false, "Evening1", 60, 300, 0, false, "Taxi", 3, true},
    {2, "C2", "Delivery", "A parcel, two laps, and three delivery vans that want it first. Rosa will remember it.",
     100, 300, 3, 1, nullptr, 0, 2, true, "Day1", 80, 500, 1, false, "Van", 3, true},
    {3, "C1", "Twin trouble", "The twins race as one, in matching pickups. Beat them both.", 150, 0, 1, 0, nullptr, 0,
     2, false, "Day1", 80, 400, 0, false, "Pickup", 2, true},
    {3, "B1", "Blue lights", "Borrow the police car for a lap of honour. Nobody will ask questions if you win.",
     250, 800, 3, 1, "Police", 0, 1, true, "Evening1", 120, 800, 1, false, "Taxi", 3, true},
    {4, "C1", "Doctor's round", "Doc and his partners do house calls at top speed, in pickups. Get there first.", 300,
     0, 2, 0, nullptr, 0, 2, true, "Day1", 100, 600, 0, false, "Pickup", 3, true},
    {4, "B2", "Night shift", "Three laps in the dark against Doc's friends and their vans.", 450, 1500, 3, 1, nullptr,
     0, 3, false, "Evening1", 150, 1200, 1, false, "Van", 3, true},
    {5, "C1", "The audition", "Mr. Kane only watches winners. Give him something to watch.", 600, 0, 2, 0, nullptr, 0,
     2, false, "Day1", 150, 1000, 0, false, "Taxi", 3, true},
    {5, "BCAB1", "Kane's cab",
     "Drive the boss's own car against his taxis in the race of the year. First place or nothing.", 900, 3000, 3, 1,
     "Police", 3, 3, true, "Evening1", 300, 5000, 0, false, "Taxi", 3, true},
};

inline int32_t MissionTitleKey(const ContactMissionSample& mission)
{
    return kMissionTitleText + static_cast<int32_t>(&mission - kContactMissions);
}
inline int32_t MissionDescriptionKey(const ContactMissionSample& mission)
{
    return kMissionDescriptionText + static_cast<int32_t>(&mission - kContactMissions);
}

// The select screen's texts for the contacts: their names, the page's captions, the needs and
// the respect lines, every sample mission's title and description, and the prologue's texts.
void AddContactTexts(std::vector<LanguageEntry>& entries);
// The contacts' pictures "Menu/MS_Contact_<k>.dct" and the list's selection "listselected.dct".
void AddContactSamples(SampleDataSet& set);

} // namespace datamaker
