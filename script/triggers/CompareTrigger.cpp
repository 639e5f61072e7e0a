/*
 * Turns two lists of node ids into subject ids, looks for an id common to both and fires one of
 * two link lists. OnTrigger gathers the subjects anew each time, so the outcome follows the scene
 * as it is at that moment and no result is carried over. Save and Load must keep the same field
 * order.
 */
#include "script/triggers/CompareTrigger.h"

#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"

#include <algorithm>

namespace
{
// The data version from which the else links are in the file.
constexpr int32_t kElseLinksGate = 6;

// Joins the targets of each node in list order. Duplicates stay in, which does no harm because
// Holds only asks whether an id is present.
std::vector<int32_t> SubjectsOf(kxScene* scene, const std::vector<int32_t>& nodes)
{
    std::vector<int32_t> subjects;
    for (int32_t node : nodes)
    {
        std::vector<int32_t> more;
        GetTriggerTargets(scene, node, more, 0);
        subjects.insert(subjects.end(), more.begin(), more.end());
    }
    return subjects;
}
} // namespace

void kxCompareTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

kxString kxCompareTrigger::OperatorText(int32_t op)
{
    return kxString(op == NotEqual ? "!=" : "==");
}

int32_t kxCompareTrigger::ParseOperator(const kxString& text)
{
    return text == kxString("!=") ? NotEqual : Equal;
}

// With first {3, 5} and second {5, 9} the id 5 is shared, so Equal holds and NotEqual does not. An
// operator value other than NotEqual is treated as Equal.
bool kxCompareTrigger::Holds(const std::vector<int32_t>& first, const std::vector<int32_t>& second) const
{
    const bool shared = std::any_of(first.begin(), first.end(), [&](int32_t id) {
        return std::find(second.begin(), second.end(), id) != second.end();
    });
    if (op == NotEqual)
        return !shared;
    return shared;
}

void kxCompareTrigger::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();
    std::vector<int32_t> first = SubjectsOf(scene, firstNodes);
    // The fallback depends on the gathered subjects, so first nodes that are listed but yield none
    // also lead to the sender's targets.
    if (first.empty())
        GetTriggerTargets(scene, senderId, first, 0);
    const std::vector<int32_t> second = SubjectsOf(scene, secondNodes);
    if (Holds(first, second))
        FireOwnLinks(0);
    else
        FireLinkList(elseLinks, 0);
}

void kxCompareTrigger::Save(kxSerializeSave& writer)
{
    writer.GetStream().WriteInt32(op);
    writer.WriteRefList(secondNodes);
    writer.WriteRefList(firstNodes);
    writer.WriteRefList(elseLinks);
    kxTrigger::Save(writer);
}

void kxCompareTrigger::Load(kxSerializeLoad& reader)
{
    op = reader.GetStream().ReadInt32();
    reader.ReadRefList(secondNodes);
    reader.ReadRefList(firstNodes);
    // Reading this list from an older file would consume the bytes that belong to the base class's
    // fields.
    if (reader.GetDataVersion() >= kElseLinksGate)
        reader.ReadRefList(elseLinks);
    kxTrigger::Load(reader);
}
