/*
 * Assembles a player figure's definition from its skeleton, a binary body file and XML move files.
 * The skeleton comes first: it supplies the default joint records that the body file then
 * overwrites or extends, and the bone names that damage bones are looked up in. The body file also
 * names the move files, and expat reports their elements to OnMoveElement, which passes each
 * attribute to ApplyAttribute. A combo attribute leads back into LoadMoveFile, so one parse can
 * run inside another. Load appends to the lists without clearing them, so it expects a fresh
 * object.
 */
#include "actors/PlayerBody.h"

#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"
#include "vehicles/VehicleDesc.h"

#include <expat.h>

#include <cstdlib>

namespace
{

// The smallest joint entry of each version: two empty names and the numbers.
int64_t MinEntryBytes(int32_t version)
{
    // The 8 bytes are two length fields. From version 1 on, the mass, the second value and two
    // limits of five values make 12 numbers, so 8 + 48 = 56 bytes; version 0 lacks the two enabled
    // values and needs 48.
    return 8 + 4 * (version > 0 ? 12 : 10);
}

void ReadLimits(kxStream& stream, kxBodyJointLimits& limits, int32_t version)
{
    // Version 0 has no such field, so the record keeps the value it had, 0 by default.
    if (version > 0)
        limits.enabled = stream.ReadInt32();
    limits.low = stream.ReadFloat();
    limits.high = stream.ReadFloat();
    limits.further1 = stream.ReadFloat();
    limits.further2 = stream.ReadFloat();
}

} // namespace

int32_t KeyNameToCode(const kxString& name)
{
    static const std::pair<const char*, int32_t> kKeys[] = {
        {"AK_HIPUNCH", kxKey_HiPunch}, {"AK_LOPUNCH", kxKey_LoPunch}, {"AK_HIKICK", kxKey_HiKick},
        {"AK_LOKICK", kxKey_LoKick},   {"AK_WALK", kxKey_Walk},       {"AK_RUN", kxKey_Run},
        {"AK_JUMP", kxKey_Jump},
    };
    for (const auto& [text, code] : kKeys)
        if (EqualsIgnoreCase(name, kxString(text)))
            return code;
    // Being 0, an unknown name changes nothing when it is ORed into keyModifier.
    return 0;
}

bool EqualsIgnoreCase(const kxString& a, const kxString& b)
{
    return a.Length() == b.Length() && a.Upper() == b.Upper();
}

// What the expat handlers work on: the body and the list whose last move the attributes fill.
struct kxPlayerBody::ParseState
{
    kxPlayerBody* body;
    std::vector<kxMeleeMove*>* moves;
};

kxPlayerBody::kxPlayerBody() = default;
kxPlayerBody::~kxPlayerBody() = default;

void kxPlayerBody::Load(const kxString& fileName)
{
    // The last four characters are cut without being looked at, so the extension must be there:
    // "Hero.KXC" gives "Hero".
    const kxString name = fileName.Mid(0, fileName.Length() - 4);
    m_skeleton = std::make_unique<kxSkeleton>(FormatWide("Players\\%s\\Body.KXSK", name), nullptr);
    if (const SkeletonBone* root = m_skeleton->GetRoot())
        AddDefaultJoints(*root, 0);
    m_name = name;
    m_folder = FormatWide("Players\\%s", name);
    m_nameHash = HashVehicleName(name);
    ReadBodyFile(FormatWide("Players\\%s", fileName));
}

void kxPlayerBody::AddDefaultJoints(const SkeletonBone& bone, int32_t depth)
{
    // Names are stored parent before child, and the root adds a name but no record. Pelvis > Spine
    // > Head gives PELVIS, SPINE, HEAD, with the records Pelvis-Spine at depth 0 and Spine-Head at
    // depth 1. Records keep the original letter case, which FindJoint compares.
    m_boneNames.push_back(bone.name.Upper());
    for (const SkeletonBone& child : bone.children)
    {
        kxBodyJointRecord record;
        record.parent = bone.name;
        record.child = child.name;
        record.depth = depth;
        m_joints.push_back(record);
        AddDefaultJoints(child, depth + 1);
    }
}

kxBodyJointRecord* kxPlayerBody::FindJoint(const kxString& parent, const kxString& child)
{
    // The pointer returned goes into m_joints, so it is good only until a record is added.
    for (kxBodyJointRecord& record : m_joints)
        if (record.parent == parent && record.child == child)
            return &record;
    return nullptr;
}

void kxPlayerBody::ReadBodyFile(const kxString& path)
{
    std::unique_ptr<kxStream> stream = OpenStream(path);
    if (stream->GetSize() <= 9 || !ReadKX2Magic(*stream))
        return;
    // These two values are read only to move the stream on to the version.
    stream->ReadInt32();
    stream->ReadInt32();
    const int32_t version = stream->ReadInt32();
    const int32_t count = stream->ReadInt32();
    // Checked before the loop so that a false count cannot drive it: 100 entries of version 1 need
    // at least 5600 bytes. On failure the move list is not read either.
    if (!stream->CheckCount(count, MinEntryBytes(version)))
        return;
    for (int32_t i = 0; i < count && !stream->Failed(); ++i)
    {
        const kxString parent = stream->ReadString();
        const kxString child = stream->ReadString();
        kxBodyJointRecord* record = FindJoint(parent, child);
        if (!record)
        {
            m_joints.push_back({});
            // Taken after the push_back, which may move the whole vector. The new record keeps
            // depth 0, as the file carries none.
            record = &m_joints.back();
            record->parent = parent;
            record->child = child;
        }
        record->mass = stream->ReadFloat();
        record->second = stream->ReadInt32();
        ReadLimits(*stream, record->limits1, version);
        ReadLimits(*stream, record->limits2, version);
    }
    // Versions 0 and 1 end after the joints. Joint records already changed stay changed when the
    // stream has failed.
    if (version <= 1 || stream->Failed())
        return;
    const int32_t moveCount = stream->ReadInt32();
    // Each name takes at least its length field.
    if (!stream->CheckCount(moveCount, 4))
        return;
    for (int32_t i = 0; i < moveCount && !stream->Failed(); ++i)
        m_moveFileNames.push_back(stream->ReadString());
    for (const kxString& file : m_moveFileNames)
        LoadMoveFile(file, m_moves);
}

void kxPlayerBody::LoadMoveFile(const kxString& fileName, std::vector<kxMeleeMove*>& moves)
{
    // Takes care of rings: if A names B as a combo and B names A, B finds A here and stores its
    // pointer, although A is still being filled. A file named twice in one list appears there
    // twice as the same move.
    if (auto cached = m_moveCache.find(fileName); cached != m_moveCache.end())
    {
        moves.push_back(cached->second.get());
        return;
    }
    if (!FileExists(fileName))
        return;
    // Listed before parsing, so that a combo naming this file finds it in the cache.
    auto move = std::make_unique<kxMeleeMove>();
    // The bare pointer stays valid after the next line, because ownership passes to the cache
    // while the move itself stays put.
    moves.push_back(move.get());
    m_moveCache[fileName] = std::move(move);

    std::unique_ptr<kxStream> stream = OpenStream(fileName);
    std::vector<char> text(size_t(std::max(0, stream->GetSize())));
    stream->ReadBytes(text.data(), int32_t(text.size()));

    // The handlers run inside XML_Parse, so this local state lives long enough for them.
    ParseState state{this, &moves};
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, &kxPlayerBody::OnMoveElement, [](void*, const char*) {});
    // The whole text goes in as one final piece. An empty file counts as an error too, since XML
    // requires a root element.
    const bool parsed = XML_Parse(parser, text.data(), int(text.size()), 1) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    if (!parsed)
        kxLog::Warning("%s contains errors", fileName);
}

void kxPlayerBody::OnMoveElement(void* userData, const char*, const char** attributes)
{
    auto* state = static_cast<ParseState*>(userData);
    // expat passes names and values in turn and ends the array with a null pointer, hence the
    // steps of two.
    for (const char** attribute = attributes; attribute[0] && attribute[1]; attribute += 2)
    {
        // Each attribute goes to the move last in the list, which a combo read before it may
        // have changed.
        if (state->moves->empty())
            return;
        state->body->ApplyAttribute(*state->moves->back(), kxString::FromUtf8(attribute[0]),
                                    kxString::FromUtf8(attribute[1]));
    }
}

void kxPlayerBody::ApplyAttribute(kxMeleeMove& move, const kxString& name, const kxString& value)
{
    // Attribute names match in any letter case, and unknown ones are ignored. Repeats across
    // elements differ by kind: Combo and DamageBone append, KeyModifier gathers bits (AK_RUN and
    // AK_JUMP give 64 | 128 = 192), and the others replace the earlier value.
    const auto is = [&name](const char* attribute) { return EqualsIgnoreCase(name, kxString(attribute)); };
    // strtod gives 0 for text without a leading number and stops at the first character that does
    // not fit, so "12.5x" reads as 12.5.
    const auto number = [&value]() { return float(std::strtod(value.ToNarrow().c_str(), nullptr)); };
    if (is("Key"))
        move.key = KeyNameToCode(value);
    else if (is("KeyModifier"))
        move.keyModifier |= KeyNameToCode(value);
    else if (is("Begin"))
        move.begin = std::make_unique<kxAnimation>(value, true);
    else if (is("End"))
        move.end = std::make_unique<kxAnimation>(value, true);
    else if (is("Combo"))
        LoadMoveFile(value, move.combos);
    else if (is("Damage"))
        move.damage = number();
    else if (is("Force"))
        move.force = number();
    else if (is("RagdollTime"))
        move.ragdollTime = number();
    else if (is("BeginSound"))
        move.beginSound = value;
    else if (is("HitSound"))
        move.hitSound = value;
    else if (is("EndSound"))
        move.endSound = value;
    else if (is("DamageBone"))
    {
        // Upper case matches the way m_boneNames is stored. With PELVIS, SPINE, HEAD the value
        // "Spine" adds index 1; an unknown bone adds nothing, and the first of equal names wins.
        const kxString bone = value.Upper();
        for (size_t i = 0; i < m_boneNames.size(); ++i)
        {
            if (m_boneNames[i] == bone)
            {
                move.damageBones.push_back(int32_t(i));
                break;
            }
        }
    }
}
