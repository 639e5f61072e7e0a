#include "editor/nodes/action/EditHurtEntity.h"

#include "editor/dialogs/FieldTable.h"
#include "engine/core/Format.h"

namespace
{

const kxDialogTable<kxEditHurtEntity>& EditHurtEntityDialog()
{
    using namespace kxFields;
    // The damage kinds in the order of their codes.
    static const kxDialogTable<kxEditHurtEntity> table{
        kxString("Hurt Entity"),
        {
            Real<kxEditHurtEntity>(1100, "Damage", &kxHurtEntity::damageAmount),
            ComboIndex<kxEditHurtEntity>(
                1033, "Type",
                [] { return std::vector<kxString>{kxString("Fire"), kxString("Explosion"), kxString("Bullet"), kxString("Hit")}; },
                &kxHurtEntity::damageKind),
        }};
    return table;
}

} // namespace

kxEditHurtEntity::kxEditHurtEntity()
{
    Summary().SetLineCount(1);
    RefreshSummary();
    BindLinkId(attackerNode, Subject);
    BindLinkList(targets, Target);
    SetNoAcceptCheck(true);
}

void kxEditHurtEntity::RefreshSummary()
{
    Summary().SetLine(FormatWide("Damage = %.2f", damageAmount), 0);
    UseActionColours();
}

bool kxEditHurtEntity::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, EditHurtEntityDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}

bool kxEditHurtEntity::HasLinkKind(LinkKind) const
{
    // An alternate link may be drawn from the box; nothing binds it, so it stores nothing.
    return true;
}
