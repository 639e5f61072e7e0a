/*
 * Builds the table of blast kinds and plays the fireballs as particles. BuildKindTable has to run
 * before GetKind can offer flip-books or sounds. A blast then passes a kind and one of its
 * flip-books to AddFireball, which gives a particle its own clone. Update advances the clones and
 * retires particles by flip-book state.
 */
#include "effects/projectiles/ExplosionMaker.h"

#include "engine/core/Format.h"
#include "engine/files/FileSource.h"

namespace
{
// The sound wildcards of the kinds 0 to 4: wrecked vehicles and traps, rockets, mines and
// grenades, missiles, airstrikes.
constexpr const char* kKindSounds[kxExplosionMaker::kKindCount] = {
    "Audio\\Explosion*.WAV",         "Audio\\Rocket_Explosion*.WAV",    "Audio\\Mine_Explosion*.WAV",
    "Audio\\Missile_Explosion*.WAV", "Audio\\Airstrike_Explosion*.WAV",
};
} // namespace

void kxExplosionParticle::Reset()
{
    kxParticle::Reset();
    quads.assign(1, kxParticleQuad{0.0f, 0.0f, 1.0f, 1.0f, -50.0f, -50.0f, 100.0f, 100.0f});
    flipBook.reset();
    // The texture is a plain pointer to the clone that was just freed, so the two must be cleared
    // together.
    texture = nullptr;
}

kxExplosionMaker::kxExplosionMaker(kxParticleRenderer* renderer, kxVideo* video)
    : kxParticleGroupImpl(renderer, nullptr, kxParticleShader_Additive), m_video(video)
{
}

// The fireballs' clones only point at the table's frames, so the order in which the table and
// the particles go does not matter.
kxExplosionMaker::~kxExplosionMaker() = default;

void kxExplosionMaker::BuildKindTable()
{
    // A filled table is left as it is, so references from GetKind and the flip-books that
    // fireballs depend on survive a second call.
    if (!m_kinds.empty())
        return;
    std::vector<kxString> folders;
    FindFiles(folders, kxString("Textures\\FX\\Explosion*."), true, true);
    for (const kxString& folder : folders)
    {
        auto flipBook = std::make_unique<kxFlipBookTexture>(m_video, folder);
        flipBook->offsetX = kSpriteOffsetX;
        flipBook->offsetY = kSpriteOffsetY;
        m_flipBooks.push_back(std::move(flipBook));
    }
    for (int32_t index = 0; index < kKindCount; ++index)
    {
        ExplosionKind kind;
        kind.index = index;
        // The kinds hold plain pointers to textures owned through m_flipBooks; these stay valid as
        // that vector grows, because only the owning pointers move.
        for (const auto& flipBook : m_flipBooks)
            kind.flipBooks.push_back(flipBook.get());
        kind.spriteSize = 100.0f;
        const kxString wildcard(kKindSounds[index]);
        std::vector<kxString> sounds;
        FindFiles(sounds, wildcard, true, true);
        // Each kind built here thus has at least one sound name to pick from.
        if (sounds.empty())
            sounds.push_back(wildcard);
        kind.sounds = std::move(sounds);
        m_kinds.push_back(std::move(kind));
    }
}

// Matches the stored index, not the position in the table. With the five built kinds, index 7
// gives kind 0. The reference points into the table and lasts only while that is unchanged.
const ExplosionKind& kxExplosionMaker::GetKind(int32_t index) const
{
    for (const ExplosionKind& kind : m_kinds)
        if (kind.index == index)
            return kind;
    return m_kinds.empty() ? m_defaultKind : m_kinds.front();
}

kxExplosionParticle* kxExplosionMaker::AddFireball(const ExplosionKind& kind, const kxFlipBookTexture& flipBook,
                                                   const kxVector3& position)
{
    auto* particle = static_cast<kxExplosionParticle*>(AddParticle(kxAdd_Grow));
    if (!particle)
        return nullptr;
    particle->flipBook = flipBook.CloneFlipBook();
    particle->texture = particle->flipBook.get();
    const float size = kind.spriteSize;
    // Centres the quad on the particle and then shifts it by the flip-book's offset. At size 100
    // with the loaded offsets, the corner is at -50 + 7.8125 = -42.1875 and -50 - 17.96875 =
    // -67.96875.
    particle->quads.assign(1, kxParticleQuad{0.0f, 0.0f, 1.0f, 1.0f, -size / 2 + flipBook.offsetX * size,
                                             -size / 2 + flipBook.offsetY * size, size, size});
    particle->UpdateRadius();
    particle->position = position;
    return particle;
}

void kxExplosionMaker::Update(float dt)
{
    kxParticleGroupImpl::Update(dt);
    for (kxParticle* particle : GetActive())
    {
        auto* fireball = static_cast<kxExplosionParticle*>(particle);
        if (fireball->flipBook)
            fireball->flipBook->Advance(dt);
    }
    // Retiring waits until the walk over the active particles is done, so the list does not change
    // under the loop. A particle without a flip-book goes too, as nothing else here would end it.
    RetireWhere([](kxParticle& particle) {
        auto& fireball = static_cast<kxExplosionParticle&>(particle);
        return !fireball.flipBook || fireball.flipBook->IsFinished();
    });
}

// The casts in AddFireball and Update depend on this group's particles being of this type.
std::unique_ptr<kxParticle> kxExplosionMaker::CreateParticle()
{
    auto particle = std::make_unique<kxExplosionParticle>();
    particle->Reset();
    return particle;
}
