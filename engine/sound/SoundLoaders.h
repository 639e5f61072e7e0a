// The sound loaders of the "SoundFactory": ".WAV" gives a kxWavSource, ".OGG" a kxOggSource.
//
// kxEngine::Init appends them to the sound factory through kxRegisterSoundLoaders (WAV first,
// then OGG). The loaders are process-wide statics; the factory does not own them.
#pragma once

#include "engine/files/ResourceFactory.h"

class kxSoundSource;

class kxSoundLoader : public kxResourceLoader
{
public:
    // A new source over the path; the caller owns it. Never null: a bad file reads as silence.
    virtual kxSoundSource* Load(const kxString& path) = 0;
};

class kxWavLoader : public kxSoundLoader
{
public:
    kxWavLoader();
    kxSoundSource* Load(const kxString& path) override;
};

class kxOggLoader : public kxSoundLoader
{
public:
    kxOggLoader();
    kxSoundSource* Load(const kxString& path) override;
};

// Appends the WAV and the OGG loader to the factory (the sound factory by default), once.
void kxRegisterSoundLoaders(ResourceFactory& factory = GetSoundFactory());
