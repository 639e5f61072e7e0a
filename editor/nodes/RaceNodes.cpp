// The nodes of multiplayer games and races: the players' cars, score actions, the score table
// and the checkpoints.
#include "editor/nodes/RowHelpers.h"

#include "script/multiplayer/MPAction.h"
#include "script/multiplayer/MPCreateCar.h"
#include "script/multiplayer/MPScoreMenu.h"
#include "script/race/Checkpoint.h"

using namespace kxRows;
using namespace kxFields;

// The position is the stored action value, used by both the combo box and the summary: 0 is "Add
// score", 6 "End game". Reordering the names would change what existing nodes show.
std::vector<kxString> MPActionNames()
{
    return {"Add score", "Del score", "Add death", "Del death", "Add kill", "Del kill", "End game"};
}

namespace
{

kxDialogTable<kxMPCreateCar> MPCreateCarDialog()
{
    using M = kxMPCreateCar;
    // Velocity shows only the z part of startVelocity, but writing replaces the whole vector: 20
    // becomes (0, 0, 20), and any x or y the node had is lost. Some labels differ from their
    // fields: "Turn on horn" edits specialOn and "Driver" edits bodyModel.
    return {"MP Create Car",
            {Converted<M>(
                 kxFieldKind::Real, 1097, "Velocity ", [](const M& n) { return kxFieldValue(n.startVelocity.z); },
                 [](M& n, const kxFieldValue& v) { n.startVelocity = kxVector3(0.0f, 0.0f, AsFloat(v)); }),
             Real<M>(1100, "HP", &M::health), Real<M>(1102, "Max HP", &M::maxHealth),
             Check<M>(1036, "Turn on horn", &M::specialOn), Check<M>(1038, "Turn on lights", &M::headlightsOn),
             Text<M>(1103, "Driver", &M::bodyModel), Real<M>(1104, "Priority", &M::targetPriority),
             Check<M>(1039, "Random Locations", &M::randomStart)},
            {}};
}

kxDialogTable<kxMPAction> MPActionDialog()
{
    return {"MP Action",
            {ComboIndex<kxMPAction>(1033, "", MPActionNames, &kxMPAction::action),
             Integer<kxMPAction>(1101, "", &kxMPAction::value)},
            {}};
}

kxDialogTable<kxCheckpoint> CheckpointDialog()
{
    using C = kxCheckpoint;
    // "HUD" is the label of markerName, and "Mesh" that of modelName.
    return {"Checkpoint",
            {Text<C>(1101, "Mesh", &C::modelName), Text<C>(1103, "Sound", &C::soundName), Text<C>(1102, "HUD", &C::markerName),
             Check<C>(1033, "Always Visible", &C::alwaysVisible), Real<C>(1120, "Time", &C::time),
             Check<C>(1034, "Hidden", &C::hidden), Check<C>(1035, "Silent", &C::silent)},
            {}};
}

} // namespace

void AddRaceNodeRows(std::vector<kxEditNodeRow>& rows)
{
    using M = kxMPCreateCar;
    kxEditNodeRow car = Make<M>("kxEditMPCreateCar", "kxMPCreateCar", "", 1, kxActionColours);
    SetSummary<M>(car, [](M& n) { return std::vector{FormatWide("RandomLocations = %s", BoolText(n.randomStart))}; });
    // The Subject links fill startNodes. The summary shows just the randomStart flag, not how many
    // start nodes are linked.
    car.links = {NormalLinks(), ListLink<M>(LinkKind::Subject, &M::startNodes)};
    SetDialog(car, MPCreateCarDialog);
    rows.push_back(car);

    using A = kxMPAction;
    kxEditNodeRow action = Make<A>("kxEditMPAction", "kxMPAction", "", 1, kxActionColours);
    SetSummary<A>(action, [](A& n) { return std::vector{NameAt(MPActionNames, n.action)}; });
    action.noAcceptCheck = true;
    // Link kinds and field names cross over here: Subject links go to the targets list, and the
    // Target link is the single id in subjectNode. Swapping them to match the names would put
    // links in the wrong storage.
    action.links = {NormalLinks(), ListLink<A>(LinkKind::Subject, &A::targets),
                    FieldLink<A>(LinkKind::Target, &A::subjectNode, true)};
    SetDialog(action, MPActionDialog);
    rows.push_back(action);

    using S = kxMPScoreMenu;
    // Sets no summary and no dialog; what it holds is edited by links alone, with the Subject kind
    // filling listedNodes.
    kxEditNodeRow menu = Make<S>("kxEditMPScoreMenu", "kxMPScoreMenu", "", 1, kxActionColours);
    menu.links = {NormalLinks(), ListLink<S>(LinkKind::Subject, &S::listedNodes)};
    rows.push_back(menu);

    using C = kxCheckpoint;
    kxEditNodeRow checkpoint = Make<C>("kxEditCheckpoint", "kxCheckpoint", "", 2, kxActionColours);
    // Two lines for the line count of 2: a time of 12.5 gives "Time = 12.50", followed by the
    // hidden flag as text.
    SetSummary<C>(checkpoint, [](C& n) {
        return std::vector{FormatWide("Time = %.2f", n.time), FormatWide("Hidden = %s", BoolText(n.hidden))};
    });
    checkpoint.noAcceptCheck = true;
    // Alternate links are stored here, in a list of their own, whereas Modify Ped offers that kind
    // without keeping it.
    checkpoint.links = {NormalLinks(), ListLink<C>(LinkKind::Alternate, &C::alternateLinks)};
    SetDialog(checkpoint, CheckpointDialog);
    SetPlacement<C>(checkpoint, PlacePose<C>);
    rows.push_back(checkpoint);
}
