// kxDecalRing: the decal ring as the world sees it.
//
// The bullet holes and blood stuck on the city live in the effects' decal ring
// (effects/DecalRenderer.h), above the world; the world geometry keeps their ring indices and,
// in the pass that draws decals, queues the ones its camera sees. The program hands the world
// the one ring through kxWorldServices::GetDecalRing.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>

// What the world's decal list needs of the decal ring, which lives with the effects above the
// world: whether a ring decal is still alive and where its first corner lies, and queuing it
// for the pass that draws decals.
class kxDecalRing
{
public:
    virtual ~kxDecalRing() = default;
    // False once the decal has expired (the ring has moved on or was cleared).
    virtual bool FindRingDecal(int64_t index, kxVector3& firstCorner) = 0;
    virtual void QueueRingDecal(int64_t index) = 0;
    // Whether the render pass draws what was queued.
    virtual bool DrawsInPass(int32_t pass) const = 0;
};
