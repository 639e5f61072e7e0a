// The nodes that put vehicles into a mission: a car of a vehicle type at a placed pose, a
// computer driver and a player's driver for the cars of their subject nodes.
#include "editor/nodes/RowHelpers.h"

#include "engine/files/FileSource.h"
#include "script/spawn/CreateAIDriver.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/CreateHumanDriver.h"

using namespace kxRows;
using namespace kxFields;

// Turns the vehicle files found into type names by dropping the last four characters, the length
// of ".KXC": "Taxi.KXC" becomes "Taxi". The order is the one FindFiles delivers.
std::vector<kxString> VehicleTypeNames()
{
    std::vector<kxString> files;
    FindFiles(files, kxString("Vehicles\\*.KXC"), false, false);
    std::vector<kxString> names;
    // A name shorter than four characters gives an empty string instead of a negative length for
    // Mid.
    for (const kxString& file : files)
        names.push_back(file.Mid(0, file.Length() >= 4 ? file.Length() - 4 : 0));
    return names;
}

namespace
{

// The velocity is edited as its third component alone; OK stores (0, 0, value).
template <typename Node>
kxFieldRow<Node> ForwardVelocity(int controlId)
{
    // The setter builds a whole new vector: a start velocity of (1, 2, 30) is shown as 30, and
    // storing that gives (0, 0, 30).
    return Converted<Node>(
        kxFieldKind::Real, controlId, "Velocity ", [](const Node& n) { return kxFieldValue(n.startVelocity.z); },
        [](Node& n, const kxFieldValue& v) { n.startVelocity = kxVector3(0.0f, 0.0f, AsFloat(v)); });
}

kxDialogTable<kxCreateCar> CreateCarDialog()
{
    using C = kxCreateCar;
    // VehicleTypeNames is passed as a function, not as a finished list. For the colour, a stored 0
    // shows as 1 and an entered 3 is stored as 2. Control ids need to be unique within this table
    // only; CreateAIDriverDialog uses some of them again for other fields.
    return {"Create Car",
            {ForwardVelocity<C>(1097), ComboText<C>(1099, "Type", VehicleTypeNames, &C::carName, true),
             Real<C>(1100, "HP", &C::health), Real<C>(1102, "Max HP", &C::maxHealth),
             Check<C>(1036, "Turn on horn", &C::specialOn), Check<C>(1038, "Turn on lights", &C::headlightsOn),
             Text<C>(1103, "Driver", &C::riderBody), Real<C>(1104, "Priority", &C::targetPriority),
             // The colour is shown counted from 1 and stored counted from 0.
             Converted<C>(
                 kxFieldKind::Integer, 1137, "Color", [](const C& n) { return kxFieldValue(n.skinIndex + 1); },
                 [](C& n, const kxFieldValue& v) { n.skinIndex = AsInt(v) - 1; }),
             Check<C>(1039, "Allow spot", &C::spotLightAllowed), Real<C>(1139, "Boost", &C::boostLevel)},
            {}};
}

// The game node's field names are those of its file format; the dialog's labels say what the
// editor uses them for.
kxDialogTable<kxCreateAIDriver> CreateAIDriverDialog()
{
    using A = kxCreateAIDriver;
    // Rows appear in the order written here, not by control id. The second Group closes the first
    // box and opens another, so the velocity and the rows after it stand in their own box. Check
    // the member, not the label, before changing a row: "Spawn near target" edits optionB, which
    // the node's summary calls "Random spawn".
    return {"Create AI Driver",
            {Group<A>(""), Integer<A>(1100, "Weapon Level", &A::number), Text<A>(1101, "First Path Node", &A::name),
             Check<A>(1035, "Follow Path", &A::optionA), Check<A>(1033, "Spawn near target", &A::optionB),
             Check<A>(1037, "Respawn near target", &A::optionC), Check<A>(1034, "Spawn Rockets", &A::optionD),
             Check<A>(1036, "Turn on horn", &A::specialOn), Check<A>(1038, "Turn on lights", &A::headlightsOn),
             Check<A>(1039, "Non agressive", &A::optionE), Group<A>(""), Real<A>(1102, "Max Velocity", &A::topSpeed),
             Real<A>(1103, "Max Acceleration", &A::throttle), Check<A>(1040, "Allow weapon control", &A::usesWeapons),
             Check<A>(1041, "Allow boost control", &A::optionF), Check<A>(1042, "Crush Traffic", &A::optionG),
             Text<A>(1105, "Driver", &A::bodyModel), Real<A>(1104, "Priority", &A::targetPriority)},
            {}};
}

} // namespace

// Appends three rows and leaves those already in the list alone. Each row is completed before
// push_back, which stores a copy; a later change to the local variable would not reach the list.
void AddCarNodeRows(std::vector<kxEditNodeRow>& rows)
{
    using C = kxCreateCar;
    kxEditNodeRow car = Make<C>("kxEditCreateCarTrigger", "kxCreateCar", "", 1, kxActionColours);
    SetSummary<C>(car, [](C& n) { return std::vector{FormatWide("Type: %s", n.carName)}; });
    car.links = {NormalLinks()};
    // The function itself is handed over, so the table is not built at this point.
    SetDialog(car, CreateCarDialog);
    // The car is the only one of the three with a placement; the two drivers get their cars
    // through Subject links.
    SetPlacement<C>(car, PlacePose<C>);
    rows.push_back(car);

    using A = kxCreateAIDriver;
    kxEditNodeRow ai = Make<A>("kxEditCreateAIDriverTrigger", "kxCreateAIDriver", "", 3, kxActionColours);
    // The summary reads the same three options that the dialog edits as "Spawn near target",
    // "Respawn near target" and "Follow Path", so a change of meaning must be made in both places.
    SetSummary<A>(ai, [](A& n) {
        return std::vector{FormatWide("Random spawn: %s", BoolText(n.optionB)),
                           FormatWide("Random respawn: %s", BoolText(n.optionC)),
                           FormatWide("Follow path: %s", BoolText(n.optionA))};
    });
    ai.links = {NormalLinks(), ListLink<A>(LinkKind::Subject, &A::sources), ListLink<A>(LinkKind::Target, &A::targets)};
    // Alternate has no list among the links above; it is named here as a kind that stores nothing.
    ai.storesNothing = {LinkKind::Alternate};
    SetDialog(ai, CreateAIDriverDialog);
    rows.push_back(ai);

    using H = kxCreateHumanDriver;
    // This row sets neither a summary nor a dialog; its Subject links are the only data it adds to
    // the normal ones.
    kxEditNodeRow human = Make<H>("kxEditCreateDriverTrigger", "kxCreateHumanDriver", "Create Driver Trigger", 1,
                                  kxActionColours);
    human.links = {NormalLinks(), ListLink<H>(LinkKind::Subject, &H::sources)};
    rows.push_back(human);
}
