// kxPlayMusic: the mission node that plays a music track, streamed from its Ogg file through
// the engine's sound device, looping, in the music volume group.
//
// Triggered while enabled it replicates its triggering and, unless a track plays already,
// starts its track and remembers the sender as the node to follow; in every case it fires its
// links. Each tick the track follows the sender's last subject: heard from the subject's place
// (3-D, half volume, 100 to 1000 units) unless that subject is the local player's own body or
// has no place, and otherwise as plain music (2-D, full volume). A reset lets the track fade
// out (volume per second: 1 s for a 2-D track, 0.5 s for a 3-D one); leaving the scene stops it
// at once.
//
// The one thing to know: the node owns its channel and gives it back to the device that made
// it; a node plays at most one track, and a trigger while the last one still fades out lets
// the fading one go first. Main thread only.
#pragma once

#include "script/Trigger.h"

class kxSoundChannel;

class kxPlayMusic : public kxTrigger
{
    KX_ENTITY_CLASS(kxPlayMusic, kxTrigger)
public:
    static constexpr float kFollowVolume = 0.5f;
    static constexpr float kInnerRange = 100.0f;
    static constexpr float kOuterRange = 1000.0f;

    ~kxPlayMusic() override;

    virtual void OnUpdate(const float& tick);
    void OnTriggerDestroy() override;
    virtual void OnTriggerReset();
    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // The playing or fading track; none before the first trigger and after a fade-out.
    kxSoundChannel* GetChannel() const { return m_channel; }

    uint8_t playing = 0;
    int32_t followNode = 0;
    kxString trackName;
    float volume = 1.0f;
    // A reset stops the track at once instead of fading it out. Set in the editor only: the
    // mission file does not keep it.
    uint8_t immediateStop = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void ReleaseChannel();
    // Where the followed subject is heard from: false when the track plays as plain music.
    bool FindFollowedPlace(kxVector3& place);

    kxSoundChannel* m_channel = nullptr; // owned; given back through its device
};
