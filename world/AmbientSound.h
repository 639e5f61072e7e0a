// kxAmbientSound: a sound source the world file places in the city ("SOUND..." mission
// helpers), playing "Audio\Ambient\<name>*.WAV".
//
// The world loading makes one per helper, sets its position and radii, calls Setup and adds it
// to the game scene. With exactly one recording it loops that one for ever (the sound device
// fades it with distance); with several it plays one of them at random as a one-shot whenever
// the game camera comes strictly inside the outer radius, waiting 5 to 10 seconds after each
// one-shot has ended. Without recordings it stays silent.
//
// The one thing to know: the sound device tells the end of a one-shot from its frame update on
// the main thread, never from the mixer's threads, so the timer needs no lock; but that notice
// comes when the mixer has played the recording out, in wall-clock time, so the wait after it is
// drawn from the random sequence as the one-shot starts, never at the notice. The destructor
// stops and releases the loop and makes the device forget a one-shot still playing for it.
#pragma once

#include "engine/scene/Entity.h"
#include "engine/sound/Audio.h"

#include <vector>

class kxVolumeGroup;
class kxWorldServices;

class kxAmbientSound : public kxEntity
{
    KX_ENTITY_CLASS(kxAmbientSound, kxEntity)
public:
    // The timer's value while a one-shot plays: it waits for the end notice.
    static constexpr float kWaitingForEnd = 10000000.0f;

    // The services give the sound device, the in-game volume group and the game camera; they
    // outlive the sound.
    explicit kxAmbientSound(kxWorldServices& services);
    ~kxAmbientSound() override;

    // Finds the recordings and, with exactly one, starts the loop.
    void Setup(const kxString& soundName);
    virtual void OnUpdate(float dt);

    kxString name; // the recordings' common start
    kxVector3 position;
    float radius = 0.0f;
    float outerRadius = 0.0f;
    std::vector<kxString> recordings; // paths
    kxSoundChannel* loop = nullptr;
    float timer = 0.0f;

private:
    class OneShotEnd : public kxOneShotHandle
    {
    public:
        explicit OneShotEnd(kxAmbientSound& sound) : m_sound(sound) {}
        void OnFinished() override;

    private:
        kxAmbientSound& m_sound;
    };

    kxWorldServices& m_services;
    kxAudio* m_audio = nullptr; // the device Setup played on
    OneShotEnd m_oneShotEnd{*this};
    float m_waitAfterOneShot = 0.0f; // drawn as the one-shot starts

    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
