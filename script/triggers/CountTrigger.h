// kxCountTrigger: a node that passes a triggering on while its counter meets a condition.
//
// Each triggering compares the current count with the compare value by the operator, then
// counts up by one; when the comparison held, the node passes the triggering on. So with
// start 0, "<" and 3 the first three triggerings pass. kxTriggerReset puts the count back to
// the start; the HUD link node reads the count through kxTriggerText.
//
// The one thing to know: comparisons are on signed 32-bit integers and never trap: "%" by 0,
// and INT_MIN "%" -1, do not pass, and the count wraps from INT_MAX to INT_MIN. Main thread
// only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>

class kxCountTrigger : public kxTrigger
{
    KX_ENTITY_CLASS(kxCountTrigger, kxTrigger)
public:
    enum Operator : int32_t
    {
        Equal = 0,
        NotEqual,
        Less,
        Greater,
        LessOrEqual,
        GreaterOrEqual,
        Divisible,
    };

    // The operator's text as the mission editor shows it ("==" for unknown values), and back
    // (0 for unknown texts).
    static kxString OperatorText(int32_t op);
    static int32_t ParseOperator(const kxString& text);
    // Whether count passes the test against value.
    static bool Passes(int32_t op, int32_t count, int32_t value);

    virtual void OnTriggerReset();
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnTriggerText(kxTriggerTextRequest& request);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    int32_t startCount = 0;
    int32_t compareValue = 0;
    int32_t currentCount = 0;
    int32_t op = Less;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
