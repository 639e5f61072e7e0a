// The nodes that act on people, vehicles and points in the world: pedestrian changes, a
// character, items and controls of vehicles, a boss, and a target point.
#include "editor/nodes/PeopleNodes.h"

#include "script/actions/ModifyPed.h"
#include "script/create/CreateCharacter.h"
#include "script/items/ControlItem.h"
#include "script/items/GiveItem.h"
#include "script/spawn/SpawnBoss.h"
#include "script/triggers/TriggerTarget.h"

using namespace kxRows;
using namespace kxFields;

namespace
{

std::vector<kxString> List(std::initializer_list<const char*> names)
{
    return std::vector<kxString>(names.begin(), names.end());
}

} // namespace

// The position of a name is the stored scriptMode, so 3 is "Dead". A name inserted before it would
// make existing nodes with 3 show another mode; new names belong at the end. The same holds for
// the three lists below.
std::vector<kxString> PedModeNames()
{
    return List({"Idle", "Walk", "Run", "Dead", "Stand Fire", "Walk Fire", "Run Fire", "Fire", "Launch", "Pray",
                 "AI Terrorist 1"});
}

std::vector<kxString> GiveItemNames()
{
    return List({"Nothing", "No special", "No weapon", "Boost", "Rock", "Airstrike", "Flamer", "Mines", "Minigun",
                 "Missile", "Rocket"});
}

std::vector<kxString> ControlKindNames()
{
    return List({"Boost", "Special", "Weapon", "Horn"});
}

std::vector<kxString> ControlActionNames()
{
    return List({"Stop", "Start"});
}

namespace
{

// Each value stands to the right of the check box that makes the game apply it.
kxDialogTable<kxModifyPed> ModifyPedDialog()
{
    using M = kxModifyPed;
    // OnLine gives a check box and its value the same line number, 1 to 5. The values have empty
    // labels because the check box already carries the caption.
    return {"Modify Ped",
            {OnLine(Check<M>(1033, "Mode", &M::setMode), 1), OnLine(ComboIndex<M>(1101, "", PedModeNames, &M::scriptMode), 1),
             OnLine(Check<M>(1034, "Animation", &M::setAnimation), 2), OnLine(Text<M>(1104, "", &M::animationName), 2),
             OnLine(Check<M>(1035, "HP", &M::setHealth), 3), OnLine(Real<M>(1100, "", &M::health), 3),
             OnLine(Check<M>(1036, "MaxHP", &M::setMaxHealth), 4), OnLine(Real<M>(1102, "", &M::maxHealth), 4),
             OnLine(Check<M>(1037, "Priority", &M::setPriority), 5), OnLine(Real<M>(1105, "", &M::targetPriority), 5)},
            {}};
}

kxDialogTable<kxCreateCharacter> CreateCharacterDialog()
{
    using C = kxCreateCharacter;
    // The weapon type is stored as an index in number: 0 "None", 1 "Rifle-Sniper", 2
    // "Rifle-Grenade". "Spawn" is the label of placeAtPose.
    return {"Create Character",
            {Text<C>(1097, "Name", &C::characterName),
             ComboIndex<C>(1111, "Weapon type", Names({"None", "Rifle-Sniper", "Rifle-Grenade"}), &C::number),
             Real<C>(1100, "HP", &C::health), Real<C>(1102, "Max HP", &C::maxHealth),
             Check<C>(1112, "Spawn", &C::placeAtPose)},
            {}};
}

kxDialogTable<kxGiveItem> GiveItemDialog()
{
    return {"Give Item", {ComboIndex<kxGiveItem>(1083, "", GiveItemNames, &kxGiveItem::itemKind)}, {}};
}

kxDialogTable<kxControlItem> ControlItemDialog()
{
    return {"Control Item",
            {ComboIndex<kxControlItem>(1083, "", ControlKindNames, &kxControlItem::control),
             ComboIndex<kxControlItem>(1084, "", ControlActionNames, &kxControlItem::value)},
            {}};
}

kxDialogTable<kxSpawnBoss> SpawnBossDialog()
{
    return {"Dialog", {Text<kxSpawnBoss>(1097, "", &kxSpawnBoss::bossName)}, {}};
}

// The empty title makes kxRowEditNode skip SetTitle. The normal links are already bound on return,
// so callers add further kinds with push_back; assigning links anew would drop them.
template <typename Game>
kxEditNodeRow PeopleRow(const char* editClass, const char* gameClass, int lineCount)
{
    kxEditNodeRow row = Make<Game>(editClass, gameClass, "", lineCount, kxActionColours);
    row.links = {NormalLinks()};
    return row;
}

} // namespace

void AddPeopleNodeRows(std::vector<kxEditNodeRow>& rows)
{
    using M = kxModifyPed;
    kxEditNodeRow modify = PeopleRow<M>("kxEditModifyPed", "kxModifyPed", 1);
    // Shows scriptMode whether or not setMode is on, so the box can name a mode that is not
    // switched on in the dialog.
    SetSummary<M>(modify, [](M& n) { return std::vector{FormatWide("Mode: %s", NameAt(PedModeNames, n.scriptMode))}; });
    modify.noAcceptCheck = true;
    modify.links.push_back(ListLink<M>(LinkKind::Subject, &M::pedestrianNodes));
    modify.links.push_back(FieldLink<M>(LinkKind::Target, &M::targetNode, false));
    // Alternate links are offered but kept nowhere: RowHasLinkKind answers true, and RowAddLink
    // finds no slot and writes nothing. A filled storesNothing also makes kxRowEditNode send this
    // node's link operations of every kind through the Row functions instead of the box's own.
    modify.storesNothing = {LinkKind::Alternate};
    SetDialog(modify, ModifyPedDialog);
    rows.push_back(modify);

    using C = kxCreateCharacter;
    kxEditNodeRow character = PeopleRow<C>("kxEditCreateCharacter", "kxCreateCharacter", 1);
    SetSummary<C>(character, [](C& n) { return std::vector{n.characterName}; });
    character.noAcceptCheck = true;
    SetDialog(character, CreateCharacterDialog);
    // Fills the row's place function; without it kxRowEditNode::SetPlacement ignores a pose sent
    // from the game window.
    SetPlacement<C>(character, PlacePose<C>);
    rows.push_back(character);

    using G = kxGiveItem;
    kxEditNodeRow give = PeopleRow<G>("kxEditGiveItem", "kxGiveItem", 1);
    SetSummary<G>(give, [](G& n) { return std::vector{NameAt(GiveItemNames, n.itemKind)}; });
    give.noAcceptCheck = true;
    give.links.push_back(ListLink<G>(LinkKind::Subject, &G::targets));
    SetDialog(give, GiveItemDialog);
    rows.push_back(give);

    using I = kxControlItem;
    kxEditNodeRow control = PeopleRow<I>("kxEditControlItem", "kxControlItem", 2);
    // One line for each index: control 3 with value 1 reads "Horn", then "Start". Both go through
    // the lists the dialog's combo boxes use, so box and dialog agree.
    SetSummary<I>(control, [](I& n) {
        return std::vector{NameAt(ControlKindNames, n.control), NameAt(ControlActionNames, n.value)};
    });
    control.noAcceptCheck = true;
    control.links.push_back(ListLink<I>(LinkKind::Subject, &I::targets));
    control.links.push_back(FieldLink<I>(LinkKind::Target, &I::aimNode, true));
    SetDialog(control, ControlItemDialog);
    rows.push_back(control);

    using B = kxSpawnBoss;
    // Here noAcceptCheck stays false, unlike the rows above, so link targets are asked. The
    // storage is also the reverse of Modify Ped: Subject is a single id in spareNode, while Target
    // is a list.
    kxEditNodeRow boss = PeopleRow<B>("kxEditSpawnBoss", "kxSpawnBoss", 1);
    SetSummary<B>(boss, [](B& n) { return std::vector{n.bossName}; });
    boss.links.push_back(FieldLink<B>(LinkKind::Subject, &B::spareNode, false));
    boss.links.push_back(ListLink<B>(LinkKind::Target, &B::targetNodes));
    SetDialog(boss, SpawnBossDialog);
    SetPlacement<B>(boss, PlacePose<B>);
    rows.push_back(boss);

    using T = kxTriggerTarget;
    // Has a pose and links but sets no summary or dialog, so its one line stays empty.
    kxEditNodeRow target = PeopleRow<T>("kxEditTriggerTarget", "kxTriggerTarget", 1);
    target.links.push_back(FieldLink<T>(LinkKind::Subject, &T::attachNode, true));
    SetPlacement<T>(target, PlacePose<T>);
    rows.push_back(target);
}
