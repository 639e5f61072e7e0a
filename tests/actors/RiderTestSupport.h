// A small rider for the rider tests and the benchmark: five bones (a pelvis with a spine and
// head above it and two legs reaching forward), each with a box, and two-key steering
// animations, written into a data folder as "Players\<name>\..." with the meshmaker writers.
#pragma once

#include "actors/AnimatedDriver.h"
#include "tests/support/FileFixtures.h"
#include "tools/meshmaker/MeshWriter.h"

#include <string>
#include <vector>

namespace ridertest
{
namespace mm = meshmaker;

// A bone whose box (of these half extents) sits at the bone's midpoint: the skeleton stores the
// box point in the bone's upright basis.
inline mm::SkeletonBone Bone(const char* name, int32_t index, const kxVector3& head, const kxVector3& tail,
                             const kxVector3& halfExtents)
{
    mm::SkeletonBone bone;
    bone.name = name;
    bone.index = index;
    bone.head = head;
    bone.tail = tail;
    kxMatrix4 frame;
    BasisFromDirectionWorldUp((tail - head).Normalized(), frame);
    const kxVector3 middle = (head + tail) * 0.5f;
    bone.boxPoint = {Dot(middle, frame.Row(0)), Dot(middle, frame.Row(1)), Dot(middle, frame.Row(2))};
    bone.boxSize = halfExtents;
    return bone;
}

// "Scene" over "Pelvis" (the root) over "Spine" over "Head", and "LegL" and "LegR" under the
// pelvis. Seat coordinates: +Y up, forward -Z, 10 units a metre.
inline mm::SkeletonFile RiderSkeleton()
{
    mm::SkeletonBone spine = Bone("Spine", 2, {0, 3, 0}, {0, 9, 0}, {1.6f, 1.0f, 3.0f});
    spine.children.push_back(Bone("Head", 3, {0, 9, 0}, {0, 12, 0}, {1.2f, 1.2f, 1.5f}));
    mm::SkeletonBone pelvis = Bone("Pelvis", 1, {0, 0, 0}, {0, 3, 0}, {2.0f, 1.5f, 1.5f});
    pelvis.children.push_back(spine);
    pelvis.children.push_back(Bone("LegL", 4, {-1.5f, 0, 0}, {-1.5f, -3, -7}, {0.8f, 0.8f, 3.8f}));
    pelvis.children.push_back(Bone("LegR", 5, {1.5f, 0, 0}, {1.5f, -3, -7}, {0.8f, 0.8f, 3.8f}));
    mm::SkeletonBone scene;
    scene.name = "Scene";
    scene.children.push_back(pelvis);
    mm::SkeletonFile file;
    file.bones.push_back(scene);
    return file;
}

// Two keys of 0.5 s that lean the spine about its start by the angle (radians) about the
// forward axis, one way and then the other. Keys move bones away from the rest pose: the
// identity leaves a bone where the skeleton has it.
inline std::vector<uint8_t> LeanAnimation(float lean)
{
    mm::AnimationFile file;
    file.bones = {"Pelvis", "Spine"};
    const kxVector3 spineStart{0, 3, 0};
    for (int32_t k = 0; k < 2; ++k)
    {
        const kxQuaternion turn = QuaternionFromAxisAngle(kxVector3::AxisZ, lean * float(k * 2 - 1));
        kxMatrix4 rotation;
        MatrixFromQuaternion(rotation, turn);
        mm::AnimationKey key;
        key.duration = 0.5f;
        key.positions = {{0, 0, 0}, spineStart - spineStart.Rotated(rotation)};
        key.rotations = {kxQuaternion(), turn};
        file.keys.push_back(key);
    }
    return mm::MakeAnimationFile(file);
}

// The rider's files under "Players\<name>" in the folder.
inline void WriteRider(const kxTempFolder& folder, const std::string& name = "Rider")
{
    const std::string base = "Players/" + name + "/";
    folder.Write(base + "Body.KXSK", mm::MakeSkeletonFile(RiderSkeleton()));
    folder.Write(base + "SlowSteer.KXA", LeanAnimation(0.2f));
    folder.Write(base + "Steer.KXA", LeanAnimation(0.4f));
    folder.Write(base + "JumpSteer.KXA", LeanAnimation(0.1f));
}

} // namespace ridertest
