// kxBodyJointRecord: the mass and hinge limits of one parent-child bone pair of a player body,
// as a body definition holds them. The rider's ragdoll (actors/AnimatedDriver.h) builds one
// hinge per pair from them; a pair without a record gets a default one (mass 10, free hinge).
//
// The one thing to know: angles are in degrees, as the body files store them.
#pragma once

#include "engine/core/String.h"

#include <cstdint>

struct kxBodyJointLimits
{
    int32_t enabled = 0; // non-zero: the hinge stops at low and high
    float low = 0.0f;    // degrees
    float high = 0.0f;   // degrees
    float further[2] = {0.0f, 0.0f};
};

struct kxBodyJointRecord
{
    kxString parentBone;
    kxString childBone;
    int32_t depth = 0; // the parent bone's depth in the bone tree (root 0)
    float mass = 10.0f;
    int32_t secondValue = 2;
    kxBodyJointLimits limits[2];
};
