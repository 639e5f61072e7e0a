// kxCreateCar: the mission node that puts a car of a named vehicle into the game at its placed
// pose, and tells the network peers to build the same car under the same ids.
//
// Triggered (offline or on the host), it looks the vehicle up in the catalogue (an unknown name
// takes a random entry), takes two ids from the game scene (the car's, then a rider's), sends
// kxCreateCarMessage to the peers when hosting, spawns the car with the node's settings and
// fires its own links, so that the next nodes (drivers) can ask it for its subjects: the cars it
// made that are still in the game. A peer builds the car from the message alone.
//
// However a mission links its nodes, it cannot pile cars up: a car is not made where its chassis
// would stand inside another car's, nor while the game holds kMaxMissionCars cars that missions
// made, nor past what one firing may make (FiringMayCreate). Each refusal is a log line (one per
// node until it makes a car again), and the node fires its links all the same, as it does past a
// car that could not be built.
//
// The one thing to know: the cars are built with the game screen's physics world, video and
// sound (GetGameCarServices); tests set their own with SetGameCarServices. Main thread only.
#pragma once

#include "script/Trigger.h"
#include "vehicles/Car.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxPhysicsBox;
class kxStaticMeshInstance;
class kxShaderParams;
class kxVideo;
class kxVehicleDesc;
struct kxCollisionCull;
struct kxTriggerRenderPass;

KX_TYPE_RECORD(kxCreateCarMessage)

// Host to peers: build the node's car under these ids.
struct kxCreateCarMessage
{
    int32_t senderId = 0;
    int32_t carId = 0;
    int32_t riderId = 0;
};
static_assert(sizeof(kxCreateCarMessage) == 12, "kxCreateCarMessage is 12 bytes on the wire");

// What new cars of the mission nodes are built with: the override when one is set, else the
// running game screen's physics world, video, sound and network server scene.
kxCarServices GetGameCarServices();
void SetGameCarServices(const kxCarServices* services);

// The shared answer of the creator nodes to kxGetTriggerTarget: drops the ids no longer in the
// scene from created (keeping the order) and makes the query list an exact copy of it.
void AnswerCreatedSubjects(kxScene* scene, std::vector<int32_t>& created, std::vector<int32_t>& query);

// The preview models of the create-car nodes, one per {catalogue entry, skin}, shared by every
// node and kept until released here (before the video device or the catalogue goes). The model
// reads its view and projection through the world's shader variables, given as its parent.
kxStaticMeshInstance* GetCarPreviewModel(int32_t catalogueIndex, int32_t skinIndex, kxVideo* video,
                                         kxShaderParams* world = nullptr);
int32_t CarPreviewModelCount();
void ReleaseCarPreviews();

class kxCreateCar : public kxTrigger
{
    KX_ENTITY_CLASS(kxCreateCar, kxTrigger)
public:
    // The most cars (not traffic or parked cars) the game holds at once that missions made.
    static constexpr int32_t kMaxMissionCars = 64;
    // A new car's chassis box is tested against the other cars' boxes at this share of its size,
    // so cars placed close side by side (a starting grid) are still made.
    static constexpr float kRoomTestScale = 0.75f;

    kxCreateCar();
    ~kxCreateCar() override;

    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnCreateCarMessage(const kxCreateCarMessage& message, int32_t flag);
    virtual void OnPreCache();
    // The vehicle's chassis at the node's pose (the editor's and the debug view).
    virtual void OnPreview(const kxTriggerRenderPass& pass);
    // Destroys every created car still in the game (its driver instead, when it has one), the
    // precache car and the node.
    virtual void DestroyNode();
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // Registers kxCreateCarMessage with the transport: host to peers, 12 bytes, both ids new.
    static void RegisterNetMessages();

    const std::vector<int32_t>& GetCreatedCars() const { return m_createdCars; }
    const kxCar* GetPrecacheCar() const { return m_precacheCar.get(); }

    kxString carName;
    kxVector3 position;
    kxQuaternion rotation;
    kxVector3 startVelocity; // in the node's own axes
    float health = 1000.0f;
    float maxHealth = 1000.0f;
    uint8_t specialOn = 0;
    uint8_t headlightsOn = 0;
    kxString riderBody;
    float targetPriority = 0.5f;
    int32_t skinIndex = 0;
    float boostLevel = 1.0f;
    uint8_t automaticGearbox = 1; // not saved; the Rush mode sets it
    uint8_t gentleContact = 1;    // not saved; the Rush mode sets it
    uint8_t spotLightAllowed = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // Steps 5 and 6 of the build: a car of the vehicle, placed at the node's pose but not yet in
    // the scene.
    std::unique_ptr<kxCar> MakeCar(const kxVehicleDesc& desc);
    // Steps 7 to 10: the car enters the scene under the ids with the node's settings.
    void SpawnCar(std::unique_ptr<kxCar> car, int32_t carId, int32_t riderId);
    // Whether the game holds fewer than kMaxMissionCars cars that missions made; the refusal is
    // logged.
    bool MayMakeCar();
    // Whether a car of the vehicle standing where the one built last stood (m_placed) would be
    // clear of every other car's chassis; the refusal is logged.
    bool HasRoomFor(const kxVehicleDesc& desc);
    void OnCollisionCull(kxCollisionCull& cull);

    std::vector<int32_t> m_createdCars;
    // Set by Load when the placed pose or the car's numbers are not usable (not finite, a
    // rotation that is not a unit quaternion): the node then creates and draws no car.
    bool m_unusable = false;
    std::unique_ptr<kxCar> m_precacheCar;
    // The box that tests a new car's place against the others; made on first use.
    std::unique_ptr<kxPhysicsBox> m_roomProbe;
    kxPhysicsBox* m_probing = nullptr; // set while the probe's test runs
    // The last car built here: its vehicle, the node's pose then and where the car's body stood
    // (raised by its chassis model's height), which the room test needs.
    struct Placement
    {
        const kxVehicleDesc* desc = nullptr;
        kxVector3 position;
        kxQuaternion rotation;
        kxVector3 bodyPosition;
        kxQuaternion bodyOrientation;
    };
    Placement m_placed;
    int32_t m_roomHits = 0;
    // A refusal was logged; the node says nothing more until it makes a car again.
    bool m_refusalReported = false;
};
