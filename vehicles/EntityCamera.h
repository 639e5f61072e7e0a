// kxEntityCamera: the game camera, a camera that is also an entity of the game scene, and the
// records with which it asks its target where to stand.
//
// The camera follows one target by id (a player record, a car, a character, a mission camera
// node). Once per fixed tick, after all updates (kxFinalUpdate), it asks the target for its pose
// (kxCamOrientation), lets it force another mode (kxCamModeOverride), asks for the setup of the
// mode (kxCamMode, vehicles/CameraFile.h) and places itself: fixed to the target (rigid setups)
// or as a chase camera that lags behind and is pulled in front of world geometry by a ray.
// Behind a car the chase swings at most 25 degrees round from straight behind the car's heading
// (seen from above) and looks at most as far round from it, so that the player always sees where
// the car points; it keeps out of every other vehicle, and keeps its target in the picture.
// The front end's services make it for the game screen; drivers and mission nodes bind it.
//
// Modes: 0 to 3 the target's setups; 9 look at the target from where the camera stands (wrecked
// cars force it); 10 and 11 the camera's own setup; 13 a mission camera; 15 the game screen's
// map view and 16 the free camera: the game screen moves the camera in both, so the follow step
// leaves its pose alone. A mode the target gives no setup for (a car has none for 13, so a
// mission camera given a target) chases the target from behind and above, looking at it.
//
// The one thing to know: the camera keeps the orientation it computes as its view rotation
// (the conjugate), as kxCamera expects; a target that does not answer kxCamOrientation leaves
// the camera where it is. Main thread only.
#pragma once

#include "engine/math/Camera.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"
#include "vehicles/CameraFile.h"
#include "world/game/GameServices.h"

#include <cstddef>
#include <cstdint>

class kxAudioListener;
class kxCar;
class kxPhysicsWorld;
class kxVideo;
struct kxContact;

KX_TYPE_RECORD(kxCamOrientation)
KX_TYPE_RECORD(kxCamModeOverride)

// The target's pose as the camera sees it (76 bytes).
struct kxCamOrientation
{
    int32_t mode = 0; // the camera's mode
    kxVector3 position;
    kxQuaternion orientation;
    kxQuaternion cameraFrame; // the frame in which a setup's offset and look-at apply
    kxVector3 velocity;
    kxQuaternion viewRotation; // multiplied onto the orientation the camera computes
};
static_assert(sizeof(kxCamOrientation) == 76 && offsetof(kxCamOrientation, viewRotation) == 60,
              "kxCamOrientation is the 76-byte pose record");

// The mode the camera is about to use; the target may change it.
struct kxCamModeOverride
{
    int32_t mode = 0;
};
static_assert(sizeof(kxCamModeOverride) == 4, "kxCamModeOverride is 4 bytes");

// What the camera works with, all optional: the physics world and the world geometry its chase
// ray is tested against, the video device whose viewport a main camera fills, and the sound
// listener a main camera carries.
struct kxCameraServices
{
    kxPhysicsWorld* physics = nullptr;
    kxPhysicsObject* worldGeometry = nullptr;
    // The world's movable objects (lamp posts, traffic lights, street furniture): the chase
    // camera keeps in front of them as of the city's walls.
    kxPhysicsObject* movableObjects = nullptr;
    kxVideo* video = nullptr;
    kxAudioListener* listener = nullptr;
};

class kxEntityCamera : public kxCamera, public kxEntity, public kxGameCamera
{
    KX_ENTITY_CLASS(kxEntityCamera, kxEntity)
public:
    static constexpr int32_t kLookAtMode = 9;
    static constexpr int32_t kOwnSetupModeA = 10;
    static constexpr int32_t kOwnSetupModeB = 11;
    static constexpr int32_t kMissionMode = 13;
    static constexpr int32_t kDebugMode = 15;
    static constexpr int32_t kFreeMode = 16;
    static constexpr float kFarPlane = 12000.0f;

    explicit kxEntityCamera(const kxCameraServices& services = {});
    // Copies every field (off-screen renders); the copy starts outside any scene.
    kxEntityCamera(const kxEntityCamera& other);
    kxEntityCamera& operator=(const kxEntityCamera&) = delete;
    ~kxEntityCamera() override;

    // The per-tick follow step.
    virtual void OnFinalUpdate(float dt);
    // The follow step without smoothing, used when a target is bound.
    void SnapToTarget();
    // The collision pull: the drawn camera moves 5 units short of a hit nearer than it, but
    // never past the point it looks at.
    virtual void OnContact(const kxContact& contact);
    // Test-mode keys of the main camera: X held gives the free camera, O and R held the debug view.
    virtual void OnUserInput();
    // Builds the view from the current pose, or from the free pose in mode 16.
    void UpdateView();

    // Binds the camera to a target; the mode goes back to 0 unless it is 16.
    void BindTarget(int32_t targetId);

    // --- kxGameCamera ---
    kxCamera& GetCamera() override { return *this; }
    kxEntity& GetEntity() override { return *this; }
    void SetMainCamera(bool on) override { m_primary = on ? 1 : 0; }
    void Update() override { UpdateView(); }
    void SetSetupViewCar(bool viewCar) override;
    void SetSetupAttached(bool attached) override;
    // The car's four setups to "Vehicles\<name>\1.CAM" .. "4.CAM"; on foot nothing is written.
    void SaveSetups() override;
    bool GetSetupPose(kxCameraSetupPose& pose) override;
    void SetSetupPose(const kxCameraSetupPose& pose) override;
    // The setup the camera works with now: its own in modes 10 and 11, else the setup of the
    // mode (0 to 3) of the car its target drives; none on foot or in other modes.
    kxCamMode* CurrentSetup();

    int32_t GetMode() const override { return m_mode; }
    void SetMode(int32_t mode) override { m_mode = mode; }
    int32_t GetTargetId() const { return m_targetId; }
    void SetTargetId(int32_t id) { m_targetId = id; }
    bool IsPrimary() const { return m_primary != 0; }
    bool ShowsTarget() const { return m_showTarget != 0; }
    void SetLookBack(bool on) { m_lookBack = on ? 1 : 0; }
    bool IsLookingBack() const { return m_lookBack != 0; }
    kxCamMode& OwnSetup() { return m_ownSetup; }
    const kxVector3& GetChasePosition() const { return m_chasePosition; }
    const kxVector3& GetLagVector() const { return m_lag; }
    const kxVector3& GetFreePosition() const { return m_freePosition; }
    void SetFreePose(const kxVector3& position, const kxQuaternion& viewRotation) override
    {
        m_freePosition = position;
        m_freeRotation = viewRotation;
    }
    // The orientation the camera looks with (the view rotation's conjugate).
    kxQuaternion GetLookOrientation() const { return m_orientation.Conjugate(); }
    void SetServices(const kxCameraServices& services) { m_services = services; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // The car the camera's target drives (the target itself, or a player record's car).
    kxCar* TargetCar() const;
    // Steps 2 to 7 of the follow step; false when the target gave no pose.
    bool Follow(float dt, bool snap);
    // The collision ray from the start to the camera (extra units longer), against the world's
    // geometry and its movable objects.
    void TestCollision(const kxVector3& rayStart, float extra);
    // A chase camera that ended inside its own car (or the room of its rider above it) moves out
    // along the ray's line, or above the car where a wall stands there.
    void KeepOutOfTargetCar(const kxVector3& rayStart);
    // A chase camera behind a car swings at most a limited angle round it from straight behind
    // its heading (seen from above), however the car turns or slides.
    void KeepBehindHeading(const kxCamOrientation& pose, const kxVector3& offset);
    // The look-at point turned round a car towards straight ahead of it, as far as needed for
    // the view to point at most the swing's limit away from the car's heading (seen from above).
    kxVector3 KeepHeadingInView(const kxCamOrientation& pose, const kxVector3& lookAt) const;
    // The look-at point drawn towards the target as far as needed for the target to stay well
    // inside the picture.
    kxVector3 KeepTargetInView(const kxVector3& target, const kxVector3& lookAt) const;
    // A camera inside another vehicle (a pile-up, a car alongside) rises over its roof.
    void KeepOutOfOtherCars();
    void KeepFreePose();

    kxCameraServices m_services;
    kxPhysicsRay m_ray;
    int32_t m_mode = 0;
    int32_t m_targetId = 0;
    kxVector3 m_lag;
    kxVector3 m_smoothedLookAt;
    kxCamMode m_ownSetup;
    uint8_t m_primary = 0;
    uint8_t m_showTarget = 1;
    uint8_t m_lookBack = 0;
    kxVector3 m_freePosition;
    kxQuaternion m_freeRotation;
    kxVector3 m_chasePosition;
    // The nearest ray hit of the last collision test, from the ray's start (none: a large value).
    float m_hitDistance = 0.0f;
};
