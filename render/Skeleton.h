// kxSkeleton: the animated bone tree of one character, pedestrian or rider, read from a
// ".KXSK" file, with the animations attached to it and the stack of animations playing on it.
//
// The skeleton keeps one model-space matrix per bone. Each frame its owner calls Update
// (advance, fade, replace, sample, blend the playing records; render/Animation.h holds the
// records), takes the root movement with TakeRootMotion and calls Draw, which binds the
// matrices as "WorldArray[0..99]" on the mesh instance and draws it. Lookups (FindBone,
// TransformByBone) serve gun positions, hit tests and attached objects.
//
// The one thing to know: skeletons are not shared (each reads its own file); the mesh instance
// and the animations belong to the owner and must outlive the skeleton's use of them. Every
// bone index in the file is checked against the number of bones, so the matrices and the
// per-record samples are always indexed inside. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"
#include "render/Animation.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxAnimation;
class kxMeshInstance;
class kxShaderParams;
class kxStream;

struct SkeletonBone
{
    kxString name;
    int32_t index = 0; // the bone's matrix index
    kxVector3 head;
    kxVector3 tail;
    kxVector3 third;  // read from version 3, not used here
    kxVector3 offset; // head - the parent's tail (zero for a top-level bone)
    std::vector<SkeletonBone> children;
    kxVector3 boxPoint; // read from version 4
    kxVector3 boxSize;
};

struct AttachedAnimation
{
    kxAnimation* animation = nullptr;
    // One entry per bone of the animation: the skeleton's bone of that name, or null.
    std::vector<SkeletonBone*> boneMap;
};

struct PoseEntry
{
    kxAnimation* animation = nullptr;
    float time = 0.0f;
    float weight = 0.0f;
};

class kxSkeleton
{
public:
    // The most bone matrices a skeleton binds ("WorldArray[0]" to "WorldArray[99]").
    static constexpr int32_t kMaxBoneMatrices = 100;

    // mesh may be null; with one, the 100 bone variables are declared in its block.
    kxSkeleton(const kxString& fileName, kxMeshInstance* mesh);
    kxSkeleton(const kxSkeleton&) = delete;
    kxSkeleton& operator=(const kxSkeleton&) = delete;
    ~kxSkeleton();

    // Declares the 100 bone variables in another block, which then receives the matrices.
    void BindBoneVariables(kxShaderParams* params);
    // Draws another mesh instance from now on, its block receiving the matrices.
    void SetMesh(kxMeshInstance* mesh);
    // Binds the bone matrices x world (transposed for a hardware-skinned static instance) and
    // draws the mesh instance with them, when the instance takes part in the pass.
    void Draw(const kxMatrix4& world, int32_t pass, int32_t style);

    // Depth-first search of the skeleton root's subtree, ignoring letter case; null when none.
    SkeletonBone* FindBone(const kxString& name);
    // point through the bone's matrix, direction rotated by it; nothing for a null bone.
    void TransformByBone(const SkeletonBone* bone, kxVector3& point, kxVector3& direction) const;
    void TransformPointByBone(const SkeletonBone* bone, kxVector3& point) const;

    void AttachAnimation(kxAnimation* animation);
    // Clears the playing stack and pushes one held record per entry whose animation is
    // attached.
    void SetPose(const std::vector<PoseEntry>& entries);
    // (root motion x, 0, root motion z); every record's previous root becomes its current one.
    kxVector3 TakeRootMotion();
    kxAnimation* GetCurrentAnimation() const;
    float GetCurrentTime() const;

    // Pushes a record: start time, loops (-1 = forever), fade-in seconds, speed. Nothing
    // happens for an animation that is not attached.
    void PlayAnimation(kxAnimation* animation, float startTime, int32_t loops, float fadeInTime, float speed);
    // Pushes a record that plays once, fading in and out by itself. Nothing happens for an
    // animation that is not attached.
    void PlayOnce(kxAnimation* animation, float fadeInTime, float fadeOutTime, float speed);
    // Advances, fades, replaces, samples and blends the playing records; dt in seconds.
    void Update(float dt);

    // The box form of a bone pose, in which poses are blended, and back.
    void BoneToBox(const SkeletonBone& bone, const kxMatrix4& matrix, kxVector3& position,
                   kxQuaternion& rotation) const;
    kxMatrix4 BoxToBone(const SkeletonBone& bone, const kxVector3& position, const kxQuaternion& rotation) const;

    int32_t GetBoneCount() const { return static_cast<int32_t>(m_boneMatrices.size()); }
    const kxMatrix4& GetBoneMatrix(int32_t index) const { return m_boneMatrices[static_cast<size_t>(index)]; }
    const std::vector<SkeletonBone>& GetTopLevelBones() const { return m_bones; }
    SkeletonBone* GetRoot() const { return m_root; }
    const std::vector<AnimPlay>& GetPlaying() const { return m_playing; }
    const std::vector<std::unique_ptr<AttachedAnimation>>& GetAttached() const { return m_attached; }
    kxVector3 GetRootMotion() const { return m_rootMotion; }
    // Set after a successful read; an owner clears it to keep the root's own movement in the
    // pose instead of handing it out as root motion.
    bool rootMotion = false;

private:
    bool Read(const kxString& fileName);
    bool ReadBone(kxStream& stream, SkeletonBone& bone, const SkeletonBone* parent, int32_t version, int32_t depth);
    AttachedAnimation* FindAttached(const kxAnimation* animation) const;
    AnimPlay NewRecord(AttachedAnimation* attached) const;
    void SetRootFields(AnimPlay& record) const;

    void Advance(AnimPlay& record, float dt) const;
    void ReplaceCoveredRecords();
    void SampleBone(AnimPlay& record, const SkeletonBone& bone, const BoneSample& parent) const;
    void SampleRootWithMovement(AnimPlay& record);
    void Blend();

    kxMeshInstance* m_mesh = nullptr;
    kxShaderParams* m_boneBlock = nullptr; // where the bone variables are declared
    int32_t m_boneVariables[kMaxBoneMatrices];
    std::vector<SkeletonBone> m_bones;
    std::vector<kxMatrix4> m_boneMatrices;
    SkeletonBone* m_root = nullptr;
    std::vector<std::unique_ptr<AttachedAnimation>> m_attached;
    std::vector<AnimPlay> m_playing; // bottom first
    kxVector3 m_rootMotion;
    int32_t m_runningIndex = 0;
};
