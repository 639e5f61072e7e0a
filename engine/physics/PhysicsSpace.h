// kxPhysicsSpace: a quad-tree collision sub-space that groups many objects under one entry of
// the world's space (the dynamic world objects, the pieces of a level's collision geometry).
//
// The sub-space is itself a collision object (flag 0x08, always tested): the world's pass meets
// it as one geom and collides its members against the partner. Members are added here instead
// of to the world (kxPhysicsSpace::AddObject).
//
// The one thing to know: destroying the sub-space leaves its members alive (they only leave
// it); their owners destroy them. Adding or removing members while a collision pass runs is
// applied when the pass ends.
#pragma once

#include "engine/physics/PhysicsObject.h"

class kxPhysicsSpace : public kxPhysicsObject
{
public:
    kxPhysicsSpace(const kxVector3& centre, const kxVector3& extents, int32_t depth);
    ~kxPhysicsSpace() override;

    virtual void AddObject(kxPhysicsObject* object);
    virtual void RemoveObject(kxPhysicsObject* object);
    // dSpaceClean: brings the tree up to date with moved members.
    void CleanSpace();
    int32_t GetObjectCount() const;
};
