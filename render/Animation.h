// kxAnimation: a bone animation read from a ".KXA" file, and the records of a skeleton's
// playing stack.
//
// An animation is a list of bone names and a list of keys; each key holds a duration and one
// position and rotation per bone, relative to the bone's parent. The last key closes a cycle:
// playback wraps when it reaches it. Animations are owned by whoever loads them (characters,
// pedestrians, riders), attached to a kxSkeleton (render/Skeleton.h) and played there; they
// must outlive every skeleton they are attached to.
//
// The one thing to know: a file that is missing, short or damaged gives an empty animation
// (no bones, no keys, lengths 0), never a failure the caller has to handle. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <vector>

struct BoneKey
{
    kxVector3 position;
    kxQuaternion rotation;
};

struct AnimKey
{
    float duration = 0.0f;      // seconds
    std::vector<BoneKey> bones; // one per animation bone
};

class kxAnimation
{
public:
    // Reads "<name less its last four characters>.KXA". report: log a file too short to hold
    // an animation ("Failed loading animation %s").
    kxAnimation(const kxString& name, bool report);
    // An animation built in code (tests, tools).
    kxAnimation(std::vector<kxString> boneNames, std::vector<AnimKey> keys);
    kxAnimation(const kxAnimation&) = delete;
    kxAnimation& operator=(const kxAnimation&) = delete;
    ~kxAnimation();

    // The sum of every duration, or with withoutLast the sum of every duration but the last
    // key's (the length of one played cycle).
    float GetLength(bool withoutLast) const { return withoutLast ? m_lengthWithoutLast : m_length; }
    // The first bone named exactly so (case-sensitive), -1 when none.
    int32_t FindBone(const kxString& name) const;
    // Position and rotation of a bone at a time into key k, blended toward the next key (the
    // first again when loop is set and k is the last). A bone or key outside the animation
    // gives position 0 and the identity rotation.
    void SampleBone(int32_t bone, int32_t key, float time, kxVector3& position, kxQuaternion& rotation,
                    bool loop) const;
    // The bone's position in the first and in the last key (zero when there are no keys).
    void GetFirstLastPosition(int32_t bone, kxVector3& first, kxVector3& last) const;

    int32_t GetBoneCount() const { return static_cast<int32_t>(m_boneNames.size()); }
    int32_t GetKeyCount() const { return static_cast<int32_t>(m_keys.size()); }
    const kxString& GetBoneName(int32_t bone) const { return m_boneNames[static_cast<size_t>(bone)]; }
    const AnimKey& GetKey(int32_t key) const { return m_keys[static_cast<size_t>(key)]; }

private:
    void Read(const kxString& name, bool report);
    void ComputeLengths();

    std::vector<kxString> m_boneNames;
    float m_length = 0.0f;
    float m_lengthWithoutLast = 0.0f;
    std::vector<AnimKey> m_keys;
};

// --- Playing records (kxSkeleton keeps a stack of them) ---

struct AttachedAnimation;

struct BoneSample
{
    kxVector3 position;
    kxQuaternion rotation;
    kxMatrix4 matrix;
};

struct AnimPlay
{
    int32_t key = 0;
    float time = 0.0f;    // time played in the current cycle (scaled by speed)
    float keyTime = 0.0f; // time into the current key
    float cyclesDone = 0.0f;
    kxVector3 cycleRootOffset;
    kxVector3 currentRoot;
    kxVector3 previousRoot;
    int32_t loopsLeft = 1; // -1 = forever
    AttachedAnimation* animation = nullptr;
    std::vector<BoneSample> samples; // one per bone matrix of the skeleton
    bool selfFade = false;           // PlayOnce records
    bool held = false;               // SetPose records: no fades, the weight stays
    float fadeInLeft = 0.0f;
    float fadeInTime = 0.0f;
    float fadeOutLeft = 0.0f;
    float fadeOutTime = 0.0f;
    float weight = 0.0f;
    float speed = 1.0f;
};
