/*
 * Ties file extensions to decoders: each loader lists its extension when constructed and makes a
 * new source per Load call, and registration puts both loaders in a factory.
 */
#include "engine/sound/SoundLoaders.h"

#include "engine/sound/OggSource.h"
#include "engine/sound/WavSource.h"

#include <algorithm>

kxWavLoader::kxWavLoader()
{
    extensions.Append(kxString(".WAV"));
}

kxSoundSource* kxWavLoader::Load(const kxString& path)
{
    return new kxWavSource(path);
}

kxOggLoader::kxOggLoader()
{
    extensions.Append(kxString(".OGG"));
}

kxSoundSource* kxOggLoader::Load(const kxString& path)
{
    return new kxOggSource(path);
}

void kxRegisterSoundLoaders(ResourceFactory& factory)
{
    // Static, so the addresses stay the same between calls; the search below compares addresses to
    // skip a loader that is already registered.
    static kxWavLoader wavLoader;
    static kxOggLoader oggLoader;
    for (kxResourceLoader* loader :
         {static_cast<kxResourceLoader*>(&wavLoader), static_cast<kxResourceLoader*>(&oggLoader)})
    {
        if (std::find(factory.loaders.begin(), factory.loaders.end(), loader) == factory.loaders.end())
            factory.loaders.push_back(loader);
    }
}
