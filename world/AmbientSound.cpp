/*
 * Plays the recordings found for a name at one position, as a loop or as spaced one-shots. One
 * timer steers the one-shots: OnUpdate counts it down, parks it at a huge value while a recording
 * plays, and the end notice replaces that with the wait drawn earlier. Position and radii must be
 * set before Setup, which hands them to the loop once.
 */
#include "world/AmbientSound.h"

#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/math/Camera.h"
#include "engine/scene/FrameMessages.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/VolumeGroup.h"
#include "world/WorldServices.h"

kxAmbientSound::kxAmbientSound(kxWorldServices& services) : m_services(services) {}

kxAmbientSound::~kxAmbientSound()
{
    if (!m_audio)
        return;
    // The handle is a member of this object, so a later end notice would write into freed memory.
    m_audio->ForgetHandle(&m_oneShotEnd);
    if (loop)
    {
        loop->Stop();
        m_audio->ReleaseChannel(loop);
    }
}

void kxAmbientSound::Setup(const kxString& soundName)
{
    name = soundName;
    const kxString folder("Audio\\Ambient\\");
    // The name is only a prefix: "RIVER" would also match RIVERSIDE.WAV, and that second file
    // would turn a loop into one-shots.
    const kxArray<kxString> files = ListFiles(folder + soundName + kxString("*.WAV"));
    recordings.clear();
    for (int32_t i = 0; i < files.Count(); ++i)
        recordings.push_back(folder + files[i]);

    m_audio = m_services.GetAudio();
    if (recordings.size() == 1 && m_audio)
    {
        loop = m_audio->CreateSound(recordings[0], true, false, false);
        if (loop)
        {
            loop->SetRange(radius, outerRadius);
            loop->SetPosition(position);
            if (kxVolumeGroup* group = m_services.GetInGameVolumeGroup())
                group->AddChild(loop);
            loop->Play(true);
        }
    }
    timer = 0.0f;
}

void kxAmbientSound::OnUpdate(float dt)
{
    // A single recording whose loop could not be created gets past this test and is played as
    // one-shots.
    if (recordings.empty() || loop)
        return;
    timer -= dt;
    // Out of range the timer just keeps falling below zero, so a one-shot can start on the first
    // tick the camera is inside.
    if (timer >= 0.0f)
        return;
    const kxCamera* camera = m_services.GetGameCamera();
    if (!camera || !m_audio)
        return;
    if (!(VectorLengthSquared(camera->GetPosition() - position) < outerRadius * outerRadius))
        return;
    // Set before the sound starts, so it cannot overwrite an end notice. A float of this size
    // moves in steps of 1, so subtracting a normal dt leaves it unchanged.
    timer = kWaitingForEnd;
    const kxString& recording = recordings[static_cast<size_t>(kxRand()) % recordings.size()];
    // The wait after it is drawn now, on a tick: the end notice comes when the mixer has played
    // the recording out, at a wall-clock moment, and a draw there would shift the game's one
    // random sequence by the machine's pace.
    m_waitAfterOneShot = RandomRange(5.0f, 10.0f);
    kxVolumeGroup* group = m_services.GetInGameVolumeGroup();
    const float volume = group ? group->GetVolume() : 1.0f;
    m_audio->PlaySound3D(recording, position, radius, outerRadius, volume, &m_oneShotEnd);
}

void kxAmbientSound::OneShotEnd::OnFinished()
{
    m_sound.timer = m_sound.m_waitAfterOneShot;
}

void kxAmbientSound::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
}
