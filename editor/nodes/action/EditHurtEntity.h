// kxEditHurtEntity: the edit node of kxHurtEntity, which damages the subjects of the nodes it
// targets. Subject links name the attacker node (a second one replaces the first), Target links
// the nodes whose subjects are hurt; an Alternate link is drawn by nothing and stores nothing.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/items/HurtEntity.h"

class kxEditHurtEntity : public kxEditNode<kxEditHurtEntity, kxHurtEntity>
{
    KX_EDIT_NODE_CLASS(kxEditHurtEntity, kxHurtEntity)
public:
    kxEditHurtEntity();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
    bool HasLinkKind(LinkKind kind) const override;
};
