/*
 * Turns a sound name into a path and a decoder, then hands the request to the device's virtual
 * calls. ResolveSound does the lookup for all the entry points, which differ on failure:
 * CreateSound falls back to silence, while the one-shots return without playing. The request owns
 * its decoder until TakeDecoder, so an early return frees it.
 */
#include "engine/sound/Audio.h"

#include "engine/files/ResourceFactory.h"
#include "engine/sound/SoundLoaders.h"
#include "engine/sound/SoundSource.h"

kxSoundRequest::~kxSoundRequest()
{
    delete decoder;
}

void kxSoundRequest::UseDefault()
{
    name = kxString("Default");
    stream = false;
    third = false;
    delete decoder;
    decoder = new kxSilentSource();
}

kxSoundSource* kxSoundRequest::TakeDecoder()
{
    kxSoundSource* taken = decoder;
    // Cleared so that the destructor does not delete what the caller now owns.
    decoder = nullptr;
    return taken;
}

bool kxAudio::ResolveSound(const kxString& name, kxSoundRequest& request)
{
    ResourceFactory& factory = GetSoundFactory();
    request.name = factory.FindFile(name, true);
    if (request.name.IsEmpty())
        return false;
    auto* loader = dynamic_cast<kxSoundLoader*>(factory.FindLoader(request.name));
    if (!loader)
        return false;
    // Frees the decoder of an earlier resolve; deleting null does nothing.
    delete request.decoder;
    request.decoder = loader->Load(request.name);
    return request.decoder != nullptr;
}

kxSoundChannel* kxAudio::CreateSound(const kxString& name, bool is3D, bool stream, bool third)
{
    kxSoundRequest request;
    request.is3D = is3D;
    request.stream = stream;
    request.third = third;
    if (!ResolveSound(name, request))
        request.UseDefault();
    return CreateChannel(request);
}

void kxAudio::PlaySound2D(const kxString& name, float volume, kxOneShotHandle* handle)
{
    // The negated test also turns away NaN, which volume <= 0 would let through.
    if (!(volume > 0.0f))
        return;
    kxSoundRequest request;
    if (!ResolveSound(name, request))
        return;
    request.stream = true;
    PlayOneShot2D(request, volume, handle);
}

void kxAudio::PlaySound3D(const kxString& name, const kxVector3& position, float innerRange, float outerRange,
                          float volume, kxOneShotHandle* handle)
{
    if (!(volume > 0.0f))
        return;
    kxSoundRequest request;
    request.is3D = true;
    if (!ResolveSound(name, request))
        return;
    request.stream = true;
    PlayOneShot3D(request, position, innerRange, outerRange, volume, handle);
}
