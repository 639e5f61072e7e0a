// kxCreateSound: the mission node that plays a random sound of a file pattern, once or as a
// kept looping channel that can follow an entity.
//
// Triggered while enabled, it replicates its triggering (every peer plays the sound too), picks
// one of the files matching "Audio\<sound name>" at random and plays it at its position, taken
// in the frame of the attach node's last subject when that one answers kxOrientation. Kept, the
// channel loops in the game-sound group and follows the subject each update; otherwise it is a
// one-shot at the game-sound group's volume (or the stored effects volume setting with fixed
// volume). Either way it passes the trigger on with the sender it was given.
//
// A node keeps at most kMaxKeptSounds channels, and a kept channel counts against what one firing
// may make (FiringMayCreate); past either the node starts no looping sound, says so once (until
// it starts one again) and still passes the trigger on.
//
// A node asked with kxGetTriggerSound (a destroy-sound node) hands its newest kept channel over
// and forgets it. Channels it made earlier and never handed over stay with the node, so that
// none loops on unreachable: they stop when the node is destroyed.
//
// The one thing to know: sounds come from the game screen's world services; without a game
// screen or sound device the node plays nothing and still passes the trigger on. Main thread
// only.
#pragma once

#include "engine/sound/SoundChannelOwner.h"
#include "script/Trigger.h"

#include <cstdint>
#include <vector>

// The payload of kxGetTriggerSound: a slot the answering node moves its kept channel into.
KX_TYPE_RECORD(kxGetTriggerSound)

class kxCreateSound : public kxTrigger
{
    KX_ENTITY_CLASS(kxCreateSound, kxTrigger)
public:
    // The looping channels one node keeps at most.
    static constexpr int32_t kMaxKeptSounds = 16;

    ~kxCreateSound() override;

    void OnTriggerDestroy() override;
    virtual void OnUpdate(const float& step);
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnGetTriggerSound(kxSoundChannelPtr& slot);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // Where the sound plays: the position, in the attach subject's frame when it answers.
    kxVector3 SoundPosition() const;
    kxSoundChannel* GetKeptChannel() const { return m_kept.empty() ? nullptr : m_kept.back().get(); }

    int32_t attachNode = 0;
    kxString soundName;
    uint8_t is3D = 0;
    kxVector3 position;
    float nearRange = 100.0f;
    float farRange = 1000.0f;
    uint8_t keepChannel = 0;
    uint8_t fixedVolume = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    // Whether one more looping channel may start (kMaxKeptSounds, FiringMayCreate); a refusal is
    // logged.
    bool MayKeepOneMore();

    // Oldest first; the newest is the one handed over.
    std::vector<kxSoundChannelPtr> m_kept;
    bool m_refusalReported = false;
};
