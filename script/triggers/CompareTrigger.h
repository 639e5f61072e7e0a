// kxCompareTrigger: the mission node that branches on whether two groups of nodes share a
// subject.
//
// Triggered while enabled, it gathers A, the subjects of its first nodes (or of the node that
// triggered it, when it has no first nodes), and B, the subjects of its second nodes. With "=="
// it fires its own links when an id of A is also in B, with "!=" when none is; otherwise it
// fires its else links. An empty A counts as "no match": "==" takes the else links and "!="
// its own. Both branches fire with the compare node as sender; it reports no subjects itself.
//
// The one thing to know: files before data version 6 have no else links, so an old mission
// whose test fails fires nothing. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

class kxCompareTrigger : public kxTrigger
{
    KX_ENTITY_CLASS(kxCompareTrigger, kxTrigger)
public:
    enum Operator : int32_t
    {
        Equal = 0,
        NotEqual = 1,
    };

    // The editor's texts of the operator: "!=" for 1, "==" for any other value; and back, with
    // any text but "!=" read as "==".
    static kxString OperatorText(int32_t op);
    static int32_t ParseOperator(const kxString& text);

    virtual void OnTriggerReset() {}
    virtual void OnTrigger(const int32_t& senderId);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // Whether the test holds for these subject groups (A empty: it holds only for "!=").
    bool Holds(const std::vector<int32_t>& first, const std::vector<int32_t>& second) const;

    std::vector<int32_t> firstNodes;
    std::vector<int32_t> secondNodes;
    std::vector<int32_t> elseLinks;
    int32_t op = Equal;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
