/*
 * Plays timed camera moves, one node at a time: a file-wide id names the node in charge, and an
 * active node that finds another id there gives up by itself. OnTrigger claims the id, restarts
 * the clock and takes a step of zero length; from then on kxUpdate drives Step, which writes the
 * interpolated values to the game camera and fires the links once the moves are through. Without a
 * game camera the clock still runs, so the links still fire.
 */
#include "script/create/CreateCamera.h"

#include "engine/files/Stream.h"
#include "engine/math/Camera.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/Video.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "vehicles/EntityCamera.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// From this data version on, ease in and ease out have a flag each; before, one flag per channel
// stood for both.
constexpr int32_t kSplitEaseVersion = 35;

constexpr float kPi = 3.14159265f;

// An id rather than a pointer, so it can be compared without touching a node that may be gone.
int32_t g_currentCameraNode = 0;

// Progress is not capped: 6 seconds of a 5 second move give 1.2, which Step takes as finished and
// Ease clamps to 1. Infinity stands in for a time of 0, where 0 / 0 would give NaN.
float Progress(float elapsed, float time)
{
    return time > 0.0f ? elapsed / time : std::numeric_limits<float>::infinity();
}

kxGameCamera* GameCamera()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen ? screen->GetGameCamera() : nullptr;
}
} // namespace

float kxCreateCamera::Ease(float t, bool easeIn, bool easeOut)
{
    const float w = std::clamp(t, 0.0f, 1.0f);
    const float s = (std::sin(kPi * w + 1.5f * kPi) + 1.0f) * 0.5f;
    const float a = easeIn ? s : w;
    const float b = easeOut ? s : w;
    // Blends from the ease-in curve to the ease-out curve as the move goes on. At t = 0.25, s is
    // about 0.146: ease-in alone gives about 0.172, ease-out alone about 0.224, both 0.146 and
    // neither 0.25. The ends stay at 0 and 1 for any choice of flags.
    return a + (b - a) * w;
}

int32_t kxCreateCamera::GetCurrentCameraNode()
{
    return g_currentCameraNode;
}

kxCreateCamera::~kxCreateCamera()
{
    // A node that has been replaced must leave the newer node's id alone.
    if (g_currentCameraNode == GetId() && GetId() != 0)
        g_currentCameraNode = 0;
}

void kxCreateCamera::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnTriggerOrientation>(kxTriggerOrientation_Type());
    map.On<&ThisClass::OnTriggerRender>(kxTriggerRender_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxCreateCamera::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    // A trigger during a running move starts it again from the beginning.
    m_elapsed = 0.0f;

    std::vector<int32_t> subjects;
    if (!GetTriggerTargets(GetScene(), targetNode, subjects, 0))
        GetTriggerTargets(GetScene(), senderId, subjects, 0);

    kxGameCamera* camera = GameCamera();
    if (camera)
    {
        if (camera->GetMode() != kFreeMode)
            camera->SetMode(cameraMode);
        // Without subjects the target is set to 0, so one left by an earlier node does not linger;
        // back() may not be called on an empty list.
        if (auto* followed = dynamic_cast<kxEntityCamera*>(camera))
            followed->SetTargetId(subjects.empty() ? 0 : subjects.back());
    }

    m_active = 1;
    g_currentCameraNode = GetId();
    // Puts the camera at its start values now instead of at the next update. When no move has a
    // time above 0, this step already fires the links, which may destroy the node; after false no
    // member may be touched.
    if (!Step(0.0f))
        return;
    // Fetched again because links fired by the step may have changed the camera.
    camera = GameCamera();
    if (camera && camera->GetMode() != kMissionMode)
    {
        float none = 0.0f;
        // The camera's entity gets an update of zero length under its new mode and target. Step
        // then runs once more so that this node's values are written last; if the move is already
        // over, it returns at once.
        camera->GetEntity().HandleMessage(kxUpdate_Type().id, &none, int32_t(sizeof none), 0);
        Step(0.0f);
    }
}

void kxCreateCamera::OnUpdate(const float& step)
{
    Step(step);
}

bool kxCreateCamera::Step(float step)
{
    // True says only that the node still exists, not that a move is running.
    if (!m_active)
        return true;
    // A replaced node stops without firing its links.
    if (g_currentCameraNode != GetId())
    {
        m_active = 0;
        return true;
    }
    m_elapsed += step;
    bool done = true;
    kxGameCamera* gameCamera = GameCamera();
    kxCamera* camera = gameCamera ? &gameCamera->GetCamera() : nullptr;

    // With a target node, or with the camera in another mode, the pose is left to the camera. The
    // position and rotation times then do not hold up the links; only the field of view does.
    if (targetNode == 0 && (!gameCamera || gameCamera->GetMode() == kMissionMode))
    {
        const float tp = Progress(m_elapsed, positionTime);
        const float tr = Progress(m_elapsed, rotationTime);
        if (camera)
        {
            camera->SetPosition(LerpVector3(startPosition, endPosition, Ease(tp, easeIn[0] != 0, easeOut[0] != 0)));
            camera->SetOrientation(
                InterpolateQuaternion(startRotation, endRotation, Ease(tr, easeIn[1] != 0, easeOut[1] != 0)));
        }
        // Exactly 1 still counts as running. With a time of 5 and steps of 1, the step to 5
        // reaches the end value and the step to 6 finishes. A shorter move holds its end value
        // while a longer one runs on.
        if (tp <= 1.0f || tr <= 1.0f)
            done = false;
    }
    const float tf = Progress(m_elapsed, fieldOfViewTime);
    if (camera)
        camera->SetFieldOfView(startFieldOfView +
                               (endFieldOfView - startFieldOfView) * Ease(tf, easeIn[2] != 0, easeOut[2] != 0));
    if (tf <= 1.0f)
        done = false;

    if (!done)
        return true;
    // Cleared before the links fire: they may destroy this node, or trigger it again, and clearing
    // the flag afterwards would stop the new run.
    m_active = 0;
    return FireOwnLinks(0);
}

void kxCreateCamera::OnTriggerOrientation(kxTriggerOrientationRecord& record)
{
    record.position = startPosition;
    record.rotation = startRotation;
}

void kxCreateCamera::OnTriggerRender(const kxTriggerRenderPass&)
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxVideo* video = screen ? screen->GetVideo() : nullptr;
    if (!video)
        return;
    const VideoColour axes[3] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    for (const auto& [position, rotation] : {std::pair{startPosition, startRotation}, std::pair{endPosition, endRotation}})
    {
        kxMatrix3 turn;
        MatrixFromQuaternion(turn, rotation);
        // The rows are taken in reverse: red shows row 2, green row 1 and blue row 0, each 10
        // units long.
        for (int axis = 0; axis < 3; ++axis)
            video->DrawLine(position, position + turn.Row(2 - axis) * 10.0f, axes[axis]);
    }
    video->DrawLine(startPosition, endPosition, VideoColour{1.0f, 1.0f, 1.0f, 1.0f});
}

void kxCreateCamera::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    writer.WriteRef(targetNode);
    stream.WriteInt32(cameraMode);
    WriteVector(stream, startPosition);
    WriteQuaternion(stream, startRotation);
    stream.WriteFloat(startFieldOfView);
    WriteVector(stream, endPosition);
    WriteQuaternion(stream, endRotation);
    stream.WriteFloat(endFieldOfView);
    stream.WriteFloat(positionTime);
    stream.WriteFloat(rotationTime);
    stream.WriteFloat(fieldOfViewTime);
    for (int32_t flag : easeIn)
        stream.WriteInt32(flag);
    for (int32_t flag : easeOut)
        stream.WriteInt32(flag);
    kxTrigger::Save(writer);
}

void kxCreateCamera::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    reader.ReadRef(targetNode);
    cameraMode = stream.ReadInt32();
    startPosition = ReadVector(stream);
    startRotation = ReadQuaternion(stream);
    startFieldOfView = stream.ReadFloat();
    endPosition = ReadVector(stream);
    endRotation = ReadQuaternion(stream);
    endFieldOfView = stream.ReadFloat();
    positionTime = stream.ReadFloat();
    rotationTime = stream.ReadFloat();
    fieldOfViewTime = stream.ReadFloat();
    // Version 35 files hold six flags, older ones three. Taking the wrong number would shift the
    // base data that follows.
    if (reader.GetDataVersion() >= kSplitEaseVersion)
    {
        for (int32_t& flag : easeIn)
            flag = stream.ReadInt32();
        for (int32_t& flag : easeOut)
            flag = stream.ReadInt32();
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            easeIn[i] = easeOut[i] = stream.ReadInt32();
    }
    kxTrigger::Load(reader);
}
