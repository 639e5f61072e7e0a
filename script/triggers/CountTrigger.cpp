/*
 * Compares a running count with a fixed value at each triggering and passes the triggering on when
 * the comparison holds. OnTrigger tests first and counts afterwards, so the first comparison sees
 * the start count itself. Load and OnTriggerReset both set the running count from startCount, and
 * OnTriggerText only reads it. The operator is stored as a number that also indexes the table of
 * editor texts.
 */
#include "script/triggers/CountTrigger.h"

#include "engine/core/Format.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"

#include <climits>

namespace
{
// The order must match the Operator enum, since OperatorText indexes with the enum value and
// ParseOperator returns the index as the operator.
constexpr const char* kOperatorTexts[] = {"==", "!=", "<", ">", "<=", ">=", "%"};
}

kxString kxCountTrigger::OperatorText(int32_t op)
{
    if (op < 1 || op > 6)
        return kxString(kOperatorTexts[0]);
    return kxString(kOperatorTexts[op]);
}

int32_t kxCountTrigger::ParseOperator(const kxString& text)
{
    for (int32_t op = 0; op < 7; ++op)
    {
        if (text == kxString(kOperatorTexts[op]))
            return op;
    }
    return 0;
}

bool kxCountTrigger::Passes(int32_t op, int32_t count, int32_t value)
{
    switch (op)
    {
    case Equal:
        return count == value;
    case NotEqual:
        return count != value;
    case Less:
        return count < value;
    case Greater:
        return count > value;
    case LessOrEqual:
        return count <= value;
    case GreaterOrEqual:
        return count >= value;
    case Divisible:
        // Both would trap the processor; neither counts as divisible.
        if (value == 0 || (count == INT_MIN && value == -1))
            return false;
        // With value 3, counts 0, 3 and 6 pass, so a counter starting at 0 passes its first
        // triggering and then every third.
        return count % value == 0;
    default:
        return false;
    }
}

void kxCountTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnTriggerText>(kxTriggerText_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxCountTrigger::OnTriggerReset()
{
    currentCount = startCount;
}

void kxCountTrigger::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    const bool passes = Passes(op, currentCount, compareValue);
    // The count moves before the links are reached, so a link that leads back here meets the new
    // count. The unsigned addition avoids signed overflow, which is undefined. A disabled node
    // returns earlier and does not count.
    currentCount = static_cast<int32_t>(static_cast<uint32_t>(currentCount) + 1u);
    if (passes)
        PassOnLinks(senderId, 0);
}

void kxCountTrigger::OnTriggerText(kxTriggerTextRequest& request)
{
    if (!request.text)
        return;
    switch (request.mode)
    {
    case 0:
        *request.text = FormatWide("%d", currentCount);
        break;
    // Mode 1 gives what is left to the compare value: with value 3 and count 1 the text is "2",
    // and it turns negative once the count is past the value.
    case 1:
        *request.text = FormatWide(
            "%d", static_cast<int32_t>(static_cast<uint32_t>(compareValue) - static_cast<uint32_t>(currentCount)));
        break;
    case 2:
        *request.text = FormatWide("%d/%d", currentCount, compareValue);
        break;
    default:
        break;
    }
}

void kxCountTrigger::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    stream.WriteInt32(startCount);
    stream.WriteInt32(compareValue);
    stream.WriteInt32(op);
    kxTrigger::Save(writer);
}

void kxCountTrigger::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    startCount = stream.ReadInt32();
    compareValue = stream.ReadInt32();
    op = stream.ReadInt32();
    // The running count is not in the file, so a loaded node begins again from its start count.
    currentCount = startCount;
    kxTrigger::Load(reader);
}
