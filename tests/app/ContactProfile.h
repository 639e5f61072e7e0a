// The profile of a player who has just won every contact mission before the one chosen: the
// respect, money, won missions and homies it needs, every sample car in the garage and the one
// to drive selected, the mission's contact page open at it. The contact mission tests start
// their missions from the main menu with it.
#pragma once

#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "frontend/select/NewSelectMenu.h"
#include "tests/support/FileFixtures.h"
#include "tools/datamaker/ContactSamples.h"
#include "tools/settingsmaker/SettingsWriter.h"
#include "tools/vehiclemaker/SampleVehicles.h"

#include <string>

// Writes "Misc/Config.RVS" into the folder; false when it cannot.
inline bool WriteContactMissionProfile(const kxTempFolder& folder, int32_t index, const std::string& car)
{
    const datamaker::ContactMissionSample& mission = datamaker::kContactMissions[size_t(index)];
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    settings.respect = mission.respectNeeded;
    settings.money = mission.moneyNeeded;
    settings.missionsWon = index;
    // A contact's page opens once the one before has brought a homie.
    settings.homies = mission.contact - 1;
    settings.selectedContact = mission.contact - 1;
    // The row of the mission on its contact's page.
    settings.selectedMission = 0;
    for (int32_t i = 0; i < index; ++i)
        settings.selectedMission += datamaker::kContactMissions[size_t(i)].contact == mission.contact ? 1 : 0;
    for (const vehiclemaker::SampleVehicle& vehicle : vehiclemaker::SampleVehicles())
        settings.unlockedCars.push_back(kxString(vehicle.name.c_str()));
    settings.selectedCar = kxString(car.c_str());
    return WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings);
}

// A player starting the profile's mission from the main menu presses Enter twice: on Single Player
// once the main menu has settled (step 0), then on the select screen once its parts have slid in
// and it has been looked at for three seconds (step 1). True when the step's Enter is due; the
// seconds in the step start again while the select screen is not open.
inline bool MenuEnterDue(kxMLP* current, int step, float& stepSeconds)
{
    if (step == 0)
        return current == GetMainMenu() && current->fade >= 1.0f &&
               static_cast<kxCarouselMenu*>(current)->GetEntry(kxMainMenu_Quit).x >= -1.0f;
    if (auto* menu = dynamic_cast<kxGameMenu*>(current); menu && menu->GetSelectScreen().IsOpened())
        return stepSeconds > 3.0f;
    stepSeconds = 0.0f;
    return false;
}
