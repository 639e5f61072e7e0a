/*
 * Reads a bone tree from a stream and turns the animations playing on it into one model-space
 * matrix per bone. The root pointer and the attached animations' maps point into that tree, so its
 * vectors must not be resized after reading. An animation has to be attached before it can be
 * played or posed. Update moves the playing records on, drops the covered ones, samples the rest
 * into box-form poses, blends these from the bottom of the stack up and converts the result back
 * into the matrices that drawing and the point lookups read.
 */
#include "render/Skeleton.h"

#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"
#include "render/MeshInstance.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int32_t kSkeletonVariableMatrix = 3;
// Deeper bone chains than this are taken for damage (a real skeleton is a few levels deep).
constexpr int32_t kMaxBoneDepth = 256;
// Key steps one update may take; a time step beyond it is cut rather than spun through.
constexpr int32_t kMaxKeySteps = 100000;

// The smallest bone record of a file version: name and child count, plus the version's fields.
int64_t MinBoneBytes(int32_t version)
{
    // Mirrors the reads in ReadBone and must change with them: version 2 adds two 12-byte vectors
    // and a 4-byte index, version 3 one vector, version 4 two. A version 4 bone takes at least 8 +
    // 28 + 12 + 24 = 72 bytes.
    int64_t bytes = 8;
    if (version >= 2)
        bytes += 28;
    if (version >= 3)
        bytes += 12;
    if (version >= 4)
        bytes += 24;
    return bytes;
}

int32_t CountBones(const std::vector<SkeletonBone>& bones)
{
    int32_t count = 0;
    for (const SkeletonBone& bone : bones)
        count += 1 + CountBones(bone.children);
    return count;
}

bool IndicesInside(const std::vector<SkeletonBone>& bones, int32_t total)
{
    for (const SkeletonBone& bone : bones)
        if (bone.index < 0 || bone.index >= total || !IndicesInside(bone.children, total))
            return false;
    return true;
}

kxMatrix4 MatrixOf(const kxQuaternion& rotation, const kxVector3& position)
{
    kxMatrix4 m;
    MatrixFromQuaternionAndPosition(m, rotation, position);
    return m;
}

kxQuaternion QuaternionOf(const kxMatrix4& m)
{
    kxQuaternion q;
    q.FromMatrix(m);
    return q;
}

// The rotation of a bone's box frame and the box centre in it.
void BoxFrame(const SkeletonBone& bone, kxMatrix4& frame, kxVector3& centre)
{
    // The frame holds only a rotation, built from the head-to-tail direction. A box of zero size
    // puts the centre halfway along the bone: head (0, 0, 0) and tail (0, 2, 0) give (0, 1, 0).
    // Otherwise boxPoint is measured along the frame's axes and is turned out of them.
    const kxVector3 direction = (bone.tail - bone.head).Normalized();
    frame = kxMatrix4();
    BasisFromDirectionWorldUp(direction, frame);
    if (bone.boxSize != kxVector3::Zero)
        centre = bone.boxPoint.Transform(frame);
    else
        centre = (bone.head + bone.tail) * 0.5f;
}

template <class Visit>
void VisitPreOrder(std::vector<SkeletonBone>& bones, const Visit& visit)
{
    for (SkeletonBone& bone : bones)
    {
        visit(bone);
        VisitPreOrder(bone.children, visit);
    }
}

SkeletonBone* FindInSubtree(SkeletonBone& bone, const kxString& upperName)
{
    // upperName must already be in upper case, since only the bone's name is converted here. A
    // bone is tested before its children, so of two equal names the first in pre-order wins.
    if (bone.name.Upper() == upperName)
        return &bone;
    for (SkeletonBone& child : bone.children)
        if (SkeletonBone* found = FindInSubtree(child, upperName))
            return found;
    return nullptr;
}

int32_t MapIndex(const AnimPlay& record, const SkeletonBone* bone)
{
    // Gives the animation's own number for a skeleton bone, compared by address, or -1 when the
    // animation has no such bone.
    const std::vector<SkeletonBone*>& map = record.animation->boneMap;
    for (size_t k = 0; k < map.size(); ++k)
        if (map[k] == bone)
            return static_cast<int32_t>(k);
    return -1;
}

} // namespace

// --- Reading ---------------------------------------------------------------------------

kxSkeleton::kxSkeleton(const kxString& fileName, kxMeshInstance* mesh) : m_mesh(mesh)
{
    std::fill(std::begin(m_boneVariables), std::end(m_boneVariables), -1);
    if (mesh)
        BindBoneVariables(mesh);
    // A read can fail halfway with bones already stored. Clearing the tree, the root and the
    // matrices together leaves an empty skeleton: lookups find nothing and Update stops before
    // sampling.
    if (!Read(fileName))
    {
        m_bones.clear();
        m_root = nullptr;
        m_boneMatrices.clear();
    }
}

kxSkeleton::~kxSkeleton() = default;

bool kxSkeleton::Read(const kxString& fileName)
{
    std::unique_ptr<kxStream> stream = OpenStream(fileName);
    if (stream->GetSize() < 10 || !ReadKX2Magic(*stream))
    {
        kxLog::Warning("%s is not a valid skeleton", fileName);
        return false;
    }
    stream->ReadInt32();
    if (stream->ReadInt32() != 4)
    {
        kxLog::Warning("%s is not a skeleton", fileName);
        return false;
    }
    const int32_t version = stream->ReadInt32();
    m_runningIndex = 0;
    if (version >= 2)
        stream->ReadInt32();

    const int32_t count = stream->ReadInt32();
    if (!stream->CheckCount(count, MinBoneBytes(version)))
        return false;
    // Siblings are sized in one go before the first is read, because children use their parent's
    // address while reading and later pointers into the tree rely on nothing moving.
    m_bones.resize(static_cast<size_t>(count));
    for (SkeletonBone& bone : m_bones)
        if (!ReadBone(*stream, bone, nullptr, version, 0))
            return false;

    // Every bone index sizes nothing but indexes the matrices and the samples, so it must
    // name one of the bones.
    const int32_t total = CountBones(m_bones);
    if (!IndicesInside(m_bones, total))
    {
        stream->Fail();
        return false;
    }
    // The skeleton root is the first child of the last top-level bone (none when that bone
    // has no children).
    m_root = !m_bones.empty() && !m_bones.back().children.empty() ? &m_bones.back().children.front() : nullptr;
    m_boneMatrices.assign(static_cast<size_t>(total), kxMatrix4::Identity);
    rootMotion = true;
    return true;
}

bool kxSkeleton::ReadBone(kxStream& stream, SkeletonBone& bone, const SkeletonBone* parent, int32_t version,
                          int32_t depth)
{
    if (depth > kMaxBoneDepth)
    {
        stream.Fail();
        return false;
    }
    bone.name = stream.ReadString();
    if (version < 2)
    {
        // This version stores no index, so bones are numbered as they are read, parent first: a
        // root with children A and B, where A has one child, gives root 0, A 1, A's child 2 and B
        // 3.
        bone.index = m_runningIndex++;
        kxLog::Print("Update your QJ exporter");
    }
    else
    {
        bone.head = ReadVector(stream);
        bone.tail = ReadVector(stream);
        if (version >= 3)
            bone.third = ReadVector(stream);
        bone.index = stream.ReadInt32();
        if (version >= 4)
        {
            bone.boxPoint = ReadVector(stream);
            bone.boxSize = ReadVector(stream);
        }
        // One line for each part the exporter left out: the third vector and the box.
        if (version < 3)
            kxLog::Print("Update your QJ exporter");
        if (version < 4)
            kxLog::Print("Update your QJ exporter");
    }
    bone.offset = parent ? bone.head - parent->tail : kxVector3();

    const int32_t childCount = stream.ReadInt32();
    if (!stream.CheckCount(childCount, MinBoneBytes(version)))
        return false;
    bone.children.resize(static_cast<size_t>(childCount));
    for (SkeletonBone& child : bone.children)
        if (!ReadBone(stream, child, &bone, version, depth + 1))
            return false;
    return !stream.Failed();
}

// --- Drawing and lookups ---------------------------------------------------------------

void kxSkeleton::BindBoneVariables(kxShaderParams* params)
{
    // Null leaves the earlier block and its handles in place. Otherwise all handles are fetched
    // anew, since they belong to the block on which Draw sets them.
    if (!params)
        return;
    m_boneBlock = params;
    for (int32_t i = 0; i < kMaxBoneMatrices; ++i)
        m_boneVariables[i] = params->GetShaderVariable(FormatWide("WorldArray[%d]", i), kSkeletonVariableMatrix, true);
}

void kxSkeleton::SetMesh(kxMeshInstance* mesh)
{
    m_mesh = mesh;
    BindBoneVariables(mesh);
}

void kxSkeleton::Draw(const kxMatrix4& world, int32_t pass, int32_t style)
{
    // One array for every skeleton: the mesh instance reads it within this call.
    static kxMatrix4 s_boneArray[kMaxBoneMatrices];

    if (!m_mesh || !(m_mesh->GetPassMask(style) & (1 << (pass & 31))))
        return;
    const int32_t count = std::min(GetBoneCount(), kMaxBoneMatrices);
    const bool transpose = !m_mesh->UsesSoftwareSkinning();
    for (int32_t i = 0; i < count; ++i)
    {
        // The bone matrix applies first and the world second. The transpose has to come last, on
        // the finished product; software skinning skips it because it transforms vertices with the
        // matrix as it stands.
        s_boneArray[i] = m_boneMatrices[static_cast<size_t>(i)].Multiplied(world);
        if (transpose)
            s_boneArray[i] = TransposeMatrix(s_boneArray[i]);
        if (m_boneBlock)
            m_boneBlock->SetMatrix(m_boneVariables[i], &s_boneArray[i].m[0][0]);
    }
    m_mesh->Draw(s_boneArray, count, pass, style);
}

SkeletonBone* kxSkeleton::FindBone(const kxString& name)
{
    return m_root ? FindInSubtree(*m_root, name.Upper()) : nullptr;
}

void kxSkeleton::TransformByBone(const SkeletonBone* bone, kxVector3& point, kxVector3& direction) const
{
    if (!bone || bone->index < 0 || bone->index >= GetBoneCount())
        return;
    const kxMatrix4& matrix = m_boneMatrices[static_cast<size_t>(bone->index)];
    point = point.Transform(matrix);
    direction = direction.Rotated(matrix);
}

void kxSkeleton::TransformPointByBone(const SkeletonBone* bone, kxVector3& point) const
{
    if (!bone || bone->index < 0 || bone->index >= GetBoneCount())
        return;
    point = point.Transform(m_boneMatrices[static_cast<size_t>(bone->index)]);
}

void kxSkeleton::BoneToBox(const SkeletonBone& bone, const kxMatrix4& matrix, kxVector3& position,
                           kxQuaternion& rotation) const
{
    // The box centre goes through the bone matrix, and the frame's rotation is followed by the
    // bone's. BoxToBone undoes these two steps, so a change here needs its counterpart there.
    kxMatrix4 frame;
    kxVector3 centre;
    BoxFrame(bone, frame, centre);
    position = centre.Transform(matrix);
    rotation = QuaternionOf(frame.Multiplied(matrix));
}

kxMatrix4 kxSkeleton::BoxToBone(const SkeletonBone& bone, const kxVector3& position, const kxQuaternion& rotation) const
{
    kxMatrix4 frame;
    kxVector3 centre;
    BoxFrame(bone, frame, centre);
    // The given rotation is frame, then bone, so putting the frame's conjugate in front leaves the
    // bone's own. The position is the turned centre plus the bone's translation, so subtracting
    // the turned centre gives the translation back: centre (0, 1, 0), no turn and position (0, 4,
    // 0) give (0, 3, 0).
    const kxQuaternion q = MultiplyQuaternions(QuaternionOf(frame).Conjugate(), rotation);
    kxMatrix4 result;
    MatrixFromQuaternion(result, q);
    result.SetRow(3, position - centre.Rotated(result));
    return result;
}

// --- Animations and playing records ----------------------------------------------------

void kxSkeleton::AttachAnimation(kxAnimation* animation)
{
    if (!animation)
        return;
    // Playing records keep a pointer to this object, which stays put on the heap while the list
    // grows. Animation bones the skeleton lacks stay null in the map; if several skeleton bones
    // resolve to the same k, the last in pre-order keeps the slot.
    auto attached = std::make_unique<AttachedAnimation>();
    attached->animation = animation;
    attached->boneMap.assign(static_cast<size_t>(animation->GetBoneCount()), nullptr);
    VisitPreOrder(m_bones, [&](SkeletonBone& bone) {
        const int32_t k = animation->FindBone(bone.name);
        if (k >= 0)
            attached->boneMap[static_cast<size_t>(k)] = &bone;
    });
    m_attached.push_back(std::move(attached));
}

AttachedAnimation* kxSkeleton::FindAttached(const kxAnimation* animation) const
{
    for (const std::unique_ptr<AttachedAnimation>& attached : m_attached)
        if (attached->animation == animation)
            return attached.get();
    return nullptr;
}

AnimPlay kxSkeleton::NewRecord(AttachedAnimation* attached) const
{
    AnimPlay record;
    record.animation = attached;
    record.samples.assign(m_boneMatrices.size(), BoneSample());
    return record;
}

void kxSkeleton::SetRootFields(AnimPlay& record) const
{
    // cycleRootOffset is the distance one full cycle moves the root. previousRoot is taken at the
    // start of key 0, so the first root motion is a distance from there and not the root's
    // absolute position. If the animation lacks the root, both keep their defaults.
    const int32_t k = m_root ? MapIndex(record, m_root) : -1;
    if (k < 0)
        return;
    const kxAnimation* animation = record.animation->animation;
    kxVector3 first, last;
    animation->GetFirstLastPosition(k, first, last);
    record.cycleRootOffset = last - first;
    kxQuaternion ignored;
    animation->SampleBone(k, 0, 0.0f, record.previousRoot, ignored, false);
}

void kxSkeleton::PlayAnimation(kxAnimation* animation, float startTime, int32_t loops, float fadeInTime, float speed)
{
    AttachedAnimation* attached = FindAttached(animation);
    if (!attached)
        return;
    AnimPlay record = NewRecord(attached);
    record.time = startTime;
    // time counts over the whole cycle, keyTime within the current key. A start time longer than
    // the first key is worked off by Advance in the next Update.
    record.keyTime = startTime;
    record.loopsLeft = loops;
    record.fadeInLeft = fadeInTime;
    record.fadeInTime = fadeInTime;
    record.weight = 0.0f;
    record.speed = speed;
    SetRootFields(record);
    m_playing.push_back(std::move(record));
}

void kxSkeleton::PlayOnce(kxAnimation* animation, float fadeInTime, float fadeOutTime, float speed)
{
    AttachedAnimation* attached = FindAttached(animation);
    if (!attached)
        return;
    AnimPlay record = NewRecord(attached);
    record.loopsLeft = 1;
    // selfFade also keeps this record from covering those below it, so they are still there to
    // show through when it fades out.
    record.selfFade = true;
    record.fadeInLeft = fadeInTime;
    record.fadeInTime = fadeInTime;
    record.fadeOutLeft = fadeOutTime;
    record.fadeOutTime = fadeOutTime;
    record.speed = speed;
    m_playing.push_back(std::move(record));
}

void kxSkeleton::SetPose(const std::vector<PoseEntry>& entries)
{
    m_playing.clear();
    for (const PoseEntry& entry : entries)
    {
        AttachedAnimation* attached = FindAttached(entry.animation);
        if (!attached)
            continue;
        // With speed 0 no time passes, but the one loop left lets Advance step from the first key
        // to the one the entry's time falls in. held keeps the weight as given and stops the
        // record from removing the entries beneath it.
        AnimPlay record = NewRecord(attached);
        record.time = entry.time;
        record.keyTime = entry.time;
        record.loopsLeft = 1;
        record.held = true;
        record.speed = 0.0f;
        record.weight = entry.weight;
        SetRootFields(record);
        m_playing.push_back(std::move(record));
    }
}

kxVector3 kxSkeleton::TakeRootMotion()
{
    // Update measures movement from previousRoot, so moving it up here starts the next distance at
    // this point; several updates without a call add up. The vertical part is not handed out.
    for (AnimPlay& record : m_playing)
        record.previousRoot = record.currentRoot;
    return {m_rootMotion.x, 0.0f, m_rootMotion.z};
}

kxAnimation* kxSkeleton::GetCurrentAnimation() const
{
    return m_playing.empty() ? nullptr : m_playing.back().animation->animation;
}

float kxSkeleton::GetCurrentTime() const
{
    return m_playing.empty() ? 0.0f : m_playing.back().time;
}

// --- Update ----------------------------------------------------------------------------

void kxSkeleton::Advance(AnimPlay& record, float dt) const
{
    const kxAnimation* animation = record.animation->animation;
    const int32_t keyCount = animation->GetKeyCount();
    // A cycle without length would never consume the key time: such an animation (and one of
    // fewer than two keys) is not advanced.
    if (keyCount >= 2 && record.loopsLeft != 0 && animation->GetLength(true) > 0.0f)
    {
        for (int32_t step = 0; step < kMaxKeySteps && std::isfinite(record.keyTime) &&
                               record.keyTime >= animation->GetKey(record.key).duration;
             ++step)
        {
            // With three keys of 0.5 seconds each and a key time of 1.2, two steps leave 0.2 and
            // reach the last key. That key only ends the cycle, so a looping record returns to key
            // 0 with the 0.2 kept and one more cycle counted.
            record.keyTime -= animation->GetKey(record.key).duration;
            record.key += 1;
            if (record.key < keyCount - 1)
                continue;
            // -1 is not counted down and so loops for ever. Once loopsLeft is 0, the outer test
            // keeps later updates from stepping the keys.
            if (record.loopsLeft != -1 && --record.loopsLeft == 0)
                break; // played out: stays on the last key
            record.cyclesDone += 1.0f;
            record.key = 0;
            record.time = 0.0f;
        }
    }

    record.time += dt * record.speed;
    record.keyTime += dt * record.speed;

    if (record.held)
        return;
    // Fades run on the unscaled frame time.
    if (!record.selfFade || record.fadeInLeft > 0.0f)
    {
        // With a fade-in of 0.5 seconds and 0.4 still to go, the weight is 1 - 0.4 / 0.5 = 0.2. A
        // fade-in of zero gives full weight at once and avoids the division.
        record.fadeInLeft = std::max(record.fadeInLeft - dt, 0.0f);
        record.weight = record.fadeInTime == 0.0f ? 1.0f : 1.0f - record.fadeInLeft / record.fadeInTime;
        return;
    }
    // The time left in the animation decides when the fade-out begins: with length 2 and fade-out
    // 0.5, full weight holds up to time 1.5.
    if (animation->GetLength(false) - record.time >= record.fadeOutTime)
    {
        record.weight = 1.0f;
        return;
    }
    record.fadeOutLeft = std::max(record.fadeOutLeft - dt, 0.0f);
    record.weight = record.fadeOutTime == 0.0f ? 1.0f : record.fadeOutLeft / record.fadeOutTime;
}

void kxSkeleton::ReplaceCoveredRecords()
{
    // A record that has finished its fade-in hides everything beneath it. With A, B and C stacked
    // and only B fully faded in, A is erased, B becomes the bottom and the scan resumes at C. Held
    // and self-fading records do not count as cover.
    for (size_t i = 1; i < m_playing.size(); ++i)
    {
        const AnimPlay& record = m_playing[i];
        if (record.held || record.selfFade || record.fadeInLeft > 0.0f)
            continue;
        m_playing.erase(m_playing.begin(), m_playing.begin() + static_cast<std::ptrdiff_t>(i));
        i = 0;
    }
}

void kxSkeleton::SampleBone(AnimPlay& record, const SkeletonBone& bone, const BoneSample& parent) const
{
    kxVector3 position;
    kxQuaternion rotation;
    // A bone the animation lacks keeps the default position and rotation relative to its parent.
    // The parent's matrix must be finished first, because the local one is multiplied by it; hence
    // the walk from the top down.
    const int32_t k = MapIndex(record, &bone);
    if (k >= 0)
        record.animation->animation->SampleBone(k, record.key, record.keyTime, position, rotation,
                                                record.loopsLeft != 0);
    BoneSample& sample = record.samples[static_cast<size_t>(bone.index)];
    sample.matrix = MatrixOf(rotation, position).Multiplied(parent.matrix);
    BoneToBox(bone, sample.matrix, sample.position, sample.rotation);
    for (const SkeletonBone& child : bone.children)
        SampleBone(record, child, sample);
}

void kxSkeleton::SampleRootWithMovement(AnimPlay& record)
{
    const SkeletonBone& root = *m_root;
    BoneSample& sample = record.samples[static_cast<size_t>(root.index)];
    const int32_t k = MapIndex(record, &root);
    // Reset first, because the sample still holds the box rotation of the previous update, which a
    // root missing from the animation would otherwise keep.
    sample.rotation = kxQuaternion();
    if (k >= 0)
        record.animation->animation->SampleBone(k, record.key, record.keyTime, record.currentRoot, sample.rotation,
                                                false);
    // The root's movement leaves the pose (it is handed out as root motion), so the root is
    // placed without translation every update; building on the box position of the previous
    // update would carry the root further away each frame.
    sample.matrix = MatrixOf(sample.rotation, kxVector3());
    BoneToBox(root, sample.matrix, sample.position, sample.rotation);
    // Key samples start over with each cycle, so the finished cycles are added: 2 units per cycle,
    // 3 cycles and a sample of 0.5 give 6.5. Without this, each wrap would read as a jump
    // backwards.
    record.currentRoot += record.cycleRootOffset * record.cyclesDone;
    for (const SkeletonBone& child : root.children)
        SampleBone(record, child, sample);
}

void kxSkeleton::Blend()
{
    // The stack must not be empty. The bottom record is taken whole, whatever its weight, and each
    // higher one pulls the result towards itself: 0 under a 10 of weight 0.25 gives 2.5.
    // Afterwards the matrices hold box centres and box rotations, not yet bone transforms.
    const AnimPlay& bottom = m_playing.front();
    for (size_t j = 0; j < m_boneMatrices.size(); ++j)
    {
        kxVector3 position = bottom.samples[j].position;
        kxQuaternion rotation = bottom.samples[j].rotation;
        for (size_t r = 1; r < m_playing.size(); ++r)
        {
            const AnimPlay& record = m_playing[r];
            position = LerpVector3(position, record.samples[j].position, record.weight);
            rotation = InterpolateQuaternion(rotation, record.samples[j].rotation, record.weight);
        }
        m_boneMatrices[j] = MatrixOf(rotation, position);
    }
}

void kxSkeleton::Update(float dt)
{
    for (AnimPlay& record : m_playing)
        Advance(record, dt);
    // Runs after the fades have moved, so a record completing its fade-in now already replaces
    // those below it and they are not sampled.
    ReplaceCoveredRecords();
    if (m_playing.empty() || !m_root)
        return;

    const BoneSample identity;
    for (AnimPlay& record : m_playing)
    {
        if (rootMotion)
            SampleRootWithMovement(record);
        else
            SampleBone(record, *m_root, identity);
    }

    m_rootMotion = kxVector3();
    for (const AnimPlay& record : m_playing)
        m_rootMotion += (record.currentRoot - record.previousRoot) * Clamp(record.weight, 0.0f, 1.0f);

    Blend();

    // Back from the box form to bone matrices over the skeleton root's subtree.
    std::vector<const SkeletonBone*> pending{m_root};
    // The blended box poses are already in model space, so no bone needs its parent's matrix and
    // the order of the walk does not matter.
    while (!pending.empty())
    {
        const SkeletonBone* bone = pending.back();
        pending.pop_back();
        kxMatrix4& matrix = m_boneMatrices[static_cast<size_t>(bone->index)];
        matrix = BoxToBone(*bone, matrix.GetTranslation(), QuaternionOf(matrix));
        for (const SkeletonBone& child : bone->children)
            pending.push_back(&child);
    }
}
