// kxExplosionMaker: the particle group of the explosions' fireballs, and the table of explosion
// kinds (ExplosionKind) that says which fireball flip-books and which sounds a blast uses.
//
// The world set-up makes one maker, adds it to the game scene and builds the kind table once
// (BuildKindTable); kxExplosion::Create (effects/Explosion.h) asks GetKind for its kind and takes
// a fireball particle here. Each fireball carries its own clone of one of the kind's flip-books;
// the maker advances it every update and retires the particle when its flip-book has finished.
//
// The one thing to know: GetKind always answers. An empty table gives a built-in kind with no
// flip-book and no sound, and an index not in the table gives the first entry; a kind with no
// flip-book (no "Textures\FX\Explosion*" folder) makes blasts without a fireball.
#pragma once

#include "effects/particles/ParticleGroupImpl.h"
#include "effects/projectiles/FlipBookTexture.h"
#include "engine/core/String.h"

#include <memory>
#include <vector>

class kxVideo;

struct ExplosionKind
{
    int32_t index = 0;
    // The maker's flip-books, the same for every kind (loaded once).
    std::vector<const kxFlipBookTexture*> flipBooks;
    std::vector<kxString> sounds;
    float spriteSize = 100.0f;
};

// A fireball: one particle that plays and owns its flip-book clone.
class kxExplosionParticle : public kxParticle
{
public:
    // One quad from (-50, -50) of size 100 by 100 over the whole texture.
    void Reset() override;

    std::unique_ptr<kxFlipBookTexture> flipBook;
};

class kxExplosionMaker : public kxParticleGroupImpl
{
    KX_ENTITY_CLASS(kxExplosionMaker, kxParticleGroupImpl)
public:
    static constexpr int32_t kKindCount = 5;
    // The sprite offset of every loaded flip-book, in fractions of the sprite size.
    static constexpr float kSpriteOffsetX = 0.078125f, kSpriteOffsetY = -0.1796875f;

    // video may be null (tools, headless runs): the flip-books then have no frames.
    kxExplosionMaker(kxParticleRenderer* renderer, kxVideo* video);
    ~kxExplosionMaker() override;

    // The five kinds, once: every kind shares the flip-books, one per "Textures\FX\Explosion*"
    // folder, loaded here once, and gets the sounds matching its wildcard (the wildcard itself
    // when none does).
    void BuildKindTable();
    const ExplosionKind& GetKind(int32_t index) const;
    std::vector<ExplosionKind>& GetKinds() { return m_kinds; }

    // A fireball playing a clone of the flip-book, its quad sized and shifted for the kind.
    kxExplosionParticle* AddFireball(const ExplosionKind& kind, const kxFlipBookTexture& flipBook,
                                     const kxVector3& position);

    void Update(float dt) override;

protected:
    std::unique_ptr<kxParticle> CreateParticle() override;

private:
    kxVideo* m_video;
    // Owned here; the kinds and the fireballs' clones point at their frames.
    std::vector<std::unique_ptr<kxFlipBookTexture>> m_flipBooks;
    std::vector<ExplosionKind> m_kinds;
    ExplosionKind m_defaultKind;
};
