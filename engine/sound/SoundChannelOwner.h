// kxSoundChannelPtr: a sound channel owned by a game object (cars, projectiles, weapons), given back to its audio service
// (which deletes it) when the owner lets it go.
#pragma once

#include "engine/sound/Audio.h"
#include "engine/sound/SoundChannel.h"

#include <memory>

struct kxSoundChannelRelease
{
    kxAudio* audio = nullptr;
    void operator()(kxSoundChannel* channel) const
    {
        if (audio)
            audio->ReleaseChannel(channel);
        else
            delete channel;
    }
};

using kxSoundChannelPtr = std::unique_ptr<kxSoundChannel, kxSoundChannelRelease>;

// A 3-D channel of the sound (a silent one when it does not resolve; none without audio),
// with its distances, in the volume group when one is given.
kxSoundChannelPtr CreateOwnedSound(kxAudio* audio, const kxString& name, float nearRange, float farRange,
                                   kxVolumeGroup* group);
