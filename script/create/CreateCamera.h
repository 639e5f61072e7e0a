// kxCreateCamera: the mission node that moves the game camera from a start pose to an end pose
// (a fly-in, a cut-scene shot) and gives it a mode and a target.
//
// Triggered while enabled, it replicates its triggering, sets the game camera's mode (unless
// the camera is the free camera, mode 16) and target (the last subject of its target node, or
// of the sender when the target node gives none), and becomes the current camera node. Each
// update then eases the camera's field of view, and, in mode 13 without a target node, its
// position (straight line) and rotation (spherical), each over its own time; when all three
// are through it fires its links. A newer camera node stops an older one at its next update;
// kxTriggerReset stops it at once.
//
// Ease: S(t) = (sin(pi t + 1.5 pi) + 1) / 2 is slow at both ends; an ease-in flag makes the
// start slow, an ease-out flag the end; with neither the move is linear.
//
// The one thing to know: the rotations are the camera's own (kxCamera::SetOrientation, the view
// rotation). A move time of 0 or less is through at once (the end value). Main thread only.
#pragma once

#include "script/Trigger.h"
#include "world/WorldMessages.h"

#include <cstdint>

class kxCreateCamera : public kxTrigger
{
    KX_ENTITY_CLASS(kxCreateCamera, kxTrigger)
public:
    static constexpr int32_t kMissionMode = 13;
    static constexpr int32_t kFreeMode = 16;
    // 75 degrees, in radians.
    static constexpr float kDefaultFieldOfView = 3.14159265f * (1.0f / 180.0f) * 75.0f;

    // The eased progress for t (clamped to 0..1 first) and the two flags.
    static float Ease(float t, bool easeIn, bool easeOut);
    // The camera node that runs now (0 for none).
    static int32_t GetCurrentCameraNode();

    ~kxCreateCamera() override;

    virtual void OnTriggerReset() { m_active = 0; }
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnUpdate(const float& step);
    virtual void OnRender() {}
    virtual void OnTriggerOrientation(kxTriggerOrientationRecord& record);
    virtual void OnTriggerRender(const kxTriggerRenderPass& pass);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    bool IsActive() const { return m_active != 0; }
    float GetElapsed() const { return m_elapsed; }

    int32_t targetNode = 0;
    int32_t cameraMode = kMissionMode;
    kxVector3 startPosition;
    kxQuaternion startRotation;
    float startFieldOfView = kDefaultFieldOfView;
    kxVector3 endPosition;
    kxQuaternion endRotation;
    float endFieldOfView = kDefaultFieldOfView;
    float positionTime = 5.0f;
    float rotationTime = 5.0f;
    float fieldOfViewTime = 5.0f;
    // Position, rotation, field of view.
    int32_t easeIn[3] = {0, 0, 0};
    int32_t easeOut[3] = {0, 0, 0};

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    // One update; false when the links it fired destroyed the node.
    bool Step(float step);

    uint8_t m_active = 0;
    float m_elapsed = 0.0f;
};
