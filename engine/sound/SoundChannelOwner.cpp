/*
 * Creates a channel for a game object and wraps it so that the same audio service takes it back;
 * without audio the pointer is empty.
 */
#include "engine/sound/SoundChannelOwner.h"

#include "engine/sound/VolumeGroup.h"

kxSoundChannelPtr CreateOwnedSound(kxAudio* audio, const kxString& name, float nearRange, float farRange,
                                   kxVolumeGroup* group)
{
    if (!audio)
        return kxSoundChannelPtr(nullptr, {audio});
    kxSoundChannelPtr channel(audio->CreateSound(name, true, false, false), {audio});
    if (!channel)
        return channel;
    channel->SetRange(nearRange, farRange);
    if (group)
        group->AddChild(channel.get());
    return channel;
}
