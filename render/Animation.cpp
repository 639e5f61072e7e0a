/*
 * Loads bone animations and blends poses between their keys. Read accepts two file layouts and
 * turns both into the same position and rotation records. It parses into local lists and hands
 * them to the members only after the whole file was read without a stream failure, so a rejected
 * file leaves the animation empty. The sampling methods check the bone against the name list
 * alone, which works because both constructors give every key one record per bone name.
 */
#include "render/Animation.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"

#include <memory>

namespace
{

constexpr int32_t kMatrixVariantMark = 0x100000;
// A string field is at least its 4-byte length.
constexpr int64_t kMinStringBytes = 4;

} // namespace

kxAnimation::kxAnimation(const kxString& name, bool report)
{
    Read(name, report);
}

kxAnimation::kxAnimation(std::vector<kxString> boneNames, std::vector<AnimKey> keys)
    : m_boneNames(std::move(boneNames)), m_keys(std::move(keys))
{
    // Missing bones are filled with default records and surplus ones dropped, so a bone index
    // valid for the names is valid in every key.
    for (AnimKey& key : m_keys)
        key.bones.resize(m_boneNames.size());
    ComputeLengths();
}

kxAnimation::~kxAnimation() = default;

// Durations 0.5, 0.25 and 0.25 give a length of 1.0 and 0.75 without the last. A single key gives
// 0 for the second, and no keys give 0 for both.
void kxAnimation::ComputeLengths()
{
    m_length = 0.0f;
    m_lengthWithoutLast = 0.0f;
    for (size_t k = 0; k < m_keys.size(); ++k)
    {
        m_length += m_keys[k].duration;
        if (k + 1 < m_keys.size())
            m_lengthWithoutLast += m_keys[k].duration;
    }
}

void kxAnimation::Read(const kxString& name, bool report)
{
    // A name of four characters or fewer leaves nothing in front of the extension, so the path
    // becomes just ".KXA".
    const int32_t baseLength = name.Length() > 4 ? name.Length() - 4 : 0;
    const kxString path = name.Mid(0, baseLength) + ".KXA";
    // A missing file is passed over silently even when report is set.
    if (!FileExists(path))
        return;

    std::unique_ptr<kxStream> stream = OpenStream(path);
    if (stream->GetSize() < 10)
    {
        if (report)
            kxLog::Print("Failed loading animation %s", name);
        return;
    }
    if (!ReadKX2Magic(*stream))
    {
        kxLog::Print("%s is NOT a KXA File", name);
        return;
    }

    // The place of the mark tells the layouts apart. As the first integer it means keys made of
    // 4x4 matrices; as the second it means positions and quaternions, with a longer header.
    // Anything else is refused.
    const bool matrixVariant = stream->ReadInt32() == kMatrixVariantMark;
    float storedLength = 0.0f;
    if (!matrixVariant)
    {
        if (stream->ReadInt32() != kMatrixVariantMark)
        {
            kxLog::Print("%s is NOT a KXA File", name);
            return;
        }
        // The values not kept must still be read, or the bone count would be taken from the wrong
        // place.
        stream->ReadInt32();
        storedLength = stream->ReadFloat();
        stream->ReadFloat();
    }

    // Both counts are checked against what is left of the file before they size anything:
    // every name takes at least its length field, every key its duration and its bone entries.
    const int32_t boneCount = stream->ReadInt32();
    const int64_t bytesPerName = kMinStringBytes + (matrixVariant ? 0 : 28);
    if (!stream->CheckCount(boneCount, bytesPerName))
        return;
    std::vector<kxString> names;
    names.reserve(static_cast<size_t>(boneCount));
    for (int32_t b = 0; b < boneCount && !stream->Failed(); ++b)
    {
        names.push_back(stream->ReadString());
        if (!matrixVariant)
            stream->Skip(28);
    }

    const int32_t keyCount = stream->ReadInt32();
    // A bone takes 16 floats as a matrix or 7 as position and quaternion. With 20 bones a key
    // needs 4 + 28 * 20 = 564 bytes, or 1284 in the matrix layout. The 64-bit type keeps a large
    // bone count from overflowing the product.
    const int64_t bytesPerBone = matrixVariant ? 64 : 28;
    if (stream->Failed() || !stream->CheckCount(keyCount, 4 + bytesPerBone * boneCount))
        return;
    std::vector<AnimKey> keys(static_cast<size_t>(keyCount));
    for (AnimKey& key : keys)
    {
        key.duration = stream->ReadFloat();
        key.bones.resize(static_cast<size_t>(boneCount));
        for (BoneKey& bone : key.bones)
        {
            if (matrixVariant)
            {
                kxMatrix4 matrix;
                for (int row = 0; row < 4; ++row)
                    for (int column = 0; column < 4; ++column)
                        matrix.m[row][column] = stream->ReadFloat();
                bone.rotation.FromMatrix(matrix);
                bone.position = matrix.GetTranslation();
                continue;
            }
            bone.position = ReadVector(*stream);
            bone.rotation.x = stream->ReadFloat();
            bone.rotation.y = stream->ReadFloat();
            bone.rotation.z = stream->ReadFloat();
            bone.rotation.w = stream->ReadFloat();
        }
    }
    // The key loop does not stop on a failed read, so a file that ends early is caught here,
    // before the members change.
    if (stream->Failed())
        return;

    m_boneNames = std::move(names);
    m_keys = std::move(keys);
    // Has to run before the stored length is assigned, because it overwrites m_length.
    ComputeLengths();
    // The position-and-rotation files store their full length; the length of a played cycle
    // (without the last key) is summed from the durations as for the matrix files.
    if (!matrixVariant)
        m_length = storedLength;
}

int32_t kxAnimation::FindBone(const kxString& name) const
{
    for (size_t b = 0; b < m_boneNames.size(); ++b)
        if (m_boneNames[b] == name)
            return static_cast<int32_t>(b);
    return -1;
}

void kxAnimation::SampleBone(int32_t bone, int32_t key, float time, kxVector3& position, kxQuaternion& rotation,
                             bool loop) const
{
    const int32_t keyCount = GetKeyCount();
    if (bone < 0 || bone >= GetBoneCount() || key < 0 || key >= keyCount)
    {
        position = kxVector3();
        rotation = kxQuaternion();
        return;
    }
    // Without loop the last key blends with itself and so holds its pose. With four keys and loop
    // set, key 3 leads to (3 + 1) % 4 = 0.
    int32_t nextKey = key;
    if (loop)
        nextKey = (key + 1) % keyCount;
    else if (key + 1 < keyCount)
        nextKey = key + 1;

    const BoneKey& from = m_keys[static_cast<size_t>(key)].bones[static_cast<size_t>(bone)];
    const BoneKey& to = m_keys[static_cast<size_t>(nextKey)].bones[static_cast<size_t>(bone)];
    // A time of 0.1 into a key of 0.4 gives f = 0.25. The fraction is not limited here, so callers
    // keep time within the key's duration.
    const float duration = m_keys[static_cast<size_t>(key)].duration;
    // A key of no length stays at its own pose instead of dividing by zero.
    const float f = duration > 0.0f ? time / duration : 0.0f;
    position = LerpVector3(from.position, to.position, f);
    rotation = InterpolateQuaternion(from.rotation, to.rotation, f);
}

void kxAnimation::GetFirstLastPosition(int32_t bone, kxVector3& first, kxVector3& last) const
{
    first = kxVector3();
    last = kxVector3();
    // The check for no keys protects front and back, which are undefined on an empty vector.
    if (bone < 0 || bone >= GetBoneCount() || m_keys.empty())
        return;
    first = m_keys.front().bones[static_cast<size_t>(bone)].position;
    last = m_keys.back().bones[static_cast<size_t>(bone)].position;
}
