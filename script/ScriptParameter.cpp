#include "script/ScriptParameter.h"

#include "world/WorldMessages.h"

void kxScriptParameterImplBase::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
}
