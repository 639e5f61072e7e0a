// Characters in the vehicle tests' world (tests/vehicles/VehicleTestSupport.h): the sample
// figures written into its data folder, characters of "Player\Hero" placed in its game scene,
// and without the city a flat floor of static world geometry at y = 0; and a listener that keeps
// the kill reports it hears.
#pragma once

#include "actors/Character.h"
#include "engine/physics/PhysicsShapes.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/figuremaker/FigureSamples.h"
#include "vehicles/EntityKilled.h"

#include <memory>
#include <vector>

// Keeps every kill report it hears.
class KillListener : public kxEntity
{
    KX_ENTITY_CLASS(KillListener, kxEntity)
public:
    std::vector<kxEntityKilled> reports;

private:
    void OnKilled(const kxEntityKilled& report) { reports.push_back(report); }
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnKilled>(kxEntityKilled_Type());
    }
};

class CharacterWorld : public VehicleWorld
{
public:
    explicit CharacterWorld(bool withCity = false) : VehicleWorld(withCity)
    {
        std::map<std::string, std::vector<uint8_t>> files;
        figuremaker::AddFigureSamples(files);
        for (const auto& [path, bytes] : files)
            folder.Write(path, bytes);
        if (withCity)
            return;
        floor = std::make_unique<kxPhysicsBox>(kxVector3(5000.0f, 10.0f, 5000.0f));
        floor->SetPosition({0.0f, -10.0f, 0.0f});
        floor->SetCategoryBits(1);
        floor->SetCollideBits(0);
        floor->AddToWorld(&Physics());
    }
    ~CharacterWorld()
    {
        // The characters leave before the physics world their boxes live in.
        for (kxCharacter* character : characters)
            gameScene.DeleteEntity(character);
        floor.reset();
    }

    kxCharacterServices CharacterServices()
    {
        kxCharacterServices services;
        services.physics = &Physics();
        services.video = &video;
        return services;
    }

    // A character of the sample figure in the scene, standing at feet (its box raised by half
    // its height), placed and active.
    kxCharacter* Spawn(const kxVector3& feet, const kxQuaternion& heading = kxQuaternion())
    {
        auto* character = new kxCharacter(kxString("Player\\Hero"), CharacterServices());
        gameScene.AddEntity(character);
        character->PlaceAt(feet, heading, 0);
        characters.push_back(character);
        return character;
    }

    std::unique_ptr<kxPhysicsBox> floor;
    std::vector<kxCharacter*> characters;
};
