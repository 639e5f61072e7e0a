// The nodes that steer a running mission: a full-screen picture, slow motion, clearing the
// mission, another script, a named parameter, a comparison of subjects, kills and a cache of
// subjects.
#include "editor/nodes/RowHelpers.h"

#include "script/ScriptParameter.h"
#include "script/events/EntityKilledEvent.h"
#include "script/multiplayer/EntityCache.h"
#include "script/presentation/ScreenImage.h"
#include "script/triggers/CompareTrigger.h"
#include "script/triggers/ScriptClean.h"
#include "script/triggers/TimeScalar.h"

using namespace kxRows;
using namespace kxFields;

namespace
{

// A colour component is shown from 0 to 255 and stored from 0 to 1.
kxFieldRow<kxScreenImage> ColourPart(int controlId, float kxColour::*part)
{
    // The member pointer is captured by value, so one function serves all four components. The
    // factor is 1/255 rounded: a stored 0.5 shows as 127.5, and an entered 128 is stored as about
    // 0.502. OnLine gives the four fields the same line number, so the dialog puts them in one row
    // with a single "Color:" caption.
    return OnLine(Converted<kxScreenImage>(
                      kxFieldKind::Real, controlId, "Color:",
                      [part](const kxScreenImage& n) { return kxFieldValue(n.colour.*part * 255.0f); },
                      [part](kxScreenImage& n, const kxFieldValue& v) { n.colour.*part = AsFloat(v) * 0.003921569f; }),
                  1);
}

kxDialogTable<kxScreenImage> ScreenImageDialog()
{
    using S = kxScreenImage;
    // The four colour parts must stay next to each other: a field without their line number in
    // between would break them into two rows.
    return {"Screen Image",
            {Real<S>(1100, "Fade in:", &S::fadeIn), Real<S>(1101, "Wait:", &S::hold), Real<S>(1102, "Fade out:", &S::fadeOut),
             ColourPart(1103, &kxColour::r), ColourPart(1104, &kxColour::g), ColourPart(1105, &kxColour::b),
             ColourPart(1106, &kxColour::a), Text<S>(1111, "Image", &S::imageName), Text<S>(1112, "Shader", &S::shaderName),
             Check<S>(1033, "Link FX Volume", &S::linkEffectsVolume)},
            {}};
}

kxDialogTable<kxTimeScalar> TimeScalarDialog()
{
    using T = kxTimeScalar;
    // The order here is the order on screen, so the scalar comes first although its control id is
    // the highest.
    return {"Time Scalar",
            {Real<T>(1103, "Scalar", &T::targetScale), Real<T>(1100, "Fade in:", &T::fadeIn), Real<T>(1101, "Wait:", &T::wait),
             Real<T>(1102, "Fade out:", &T::fadeOut)},
            {}};
}

kxDialogTable<kxScriptClean> ScriptCleanDialog()
{
    return {"Script Clean", {Check<kxScriptClean>(1042, "Clean World", &kxScriptClean::cleanWorld)}, {}};
}

kxDialogTable<kxScriptLink> ScriptLinkDialog()
{
    return {"Script Link", {Text<kxScriptLink>(1100, "", &kxScriptLink::scriptName)}, {}};
}

kxDialogTable<kxScriptParameter> ScriptParameterDialog()
{
    return {"Script Parameter", {Text<kxScriptParameter>(1097, "", &kxScriptParameter::name)}, {}};
}

kxDialogTable<kxCompareTrigger> CompareDialog()
{
    using C = kxCompareTrigger;
    // The comparison is edited as free text. Read accepts any text, so what an unknown operator
    // turns into is decided by ParseOperator alone. OperatorText also supplies the node's summary,
    // which keeps the two displays alike.
    return {"Compare Trigger",
            {Group<C>("Compare Trigger Settings"),
             Converted<C>(
                 kxFieldKind::Text, 1081, "Mode", [](const C& n) { return kxFieldValue(C::OperatorText(n.op)); },
                 [](C& n, const kxFieldValue& v) { n.op = C::ParseOperator(AsText(v)); })},
            {}};
}

kxDialogTable<kxEntityKilledEvent> KilledDialog()
{
    using K = kxEntityKilledEvent;
    // Both modes are edited as check boxes, which come back from Read as 0 or 1 only; a stored 2
    // would show as checked and return as 1.
    return {"Entity Killed Event",
            {Check<K>(1110, "Refer to Killer", &K::subjectMode), Check<K>(1101, "Check for all entities", &K::fireMode)},
            {}};
}

// Only OK and Cancel.
kxDialogTable<kxEntityCache> EntityCacheDialog()
{
    // With no fields the dialog makes no rows and accept has nothing to refuse, so OK closes it at
    // once.
    return {"Dialog", {}, {}};
}

// Gives a row what the flow nodes share: the action colours and the normal links. Callers add to
// the result or override it before they store it. actsOnAny goes straight into noAcceptCheck.
template <typename Game>
kxEditNodeRow FlowRow(const char* editClass, const char* gameClass, const char* title, int lineCount, bool actsOnAny)
{
    kxEditNodeRow row = Make<Game>(editClass, gameClass, title, lineCount, kxActionColours);
    row.noAcceptCheck = actsOnAny;
    row.links = {NormalLinks()};
    return row;
}

} // namespace

// Appends eight rows in a fixed order. As push_back stores a copy, all settings on a row must come
// before it.
void AddFlowNodeRows(std::vector<kxEditNodeRow>& rows)
{
    using S = kxScreenImage;
    kxEditNodeRow image = FlowRow<S>("kxEditScreenImage", "kxScreenImage", "", 2, false);
    // The summary takes its values from the node it is given and shows numbers with two decimals:
    // a wait of 1.257 reads 1.26, while the dialog shows up to six digits.
    SetSummary<S>(image, [](S& n) {
        return std::vector{FormatWide("Image: %s", n.imageName), FormatWide("Wait: %.2f", n.hold)};
    });
    SetDialog(image, ScreenImageDialog);
    rows.push_back(image);

    using T = kxTimeScalar;
    kxEditNodeRow scalar = FlowRow<T>("kxEditTimeScalar", "kxTimeScalar", "", 2, true);
    SetSummary<T>(scalar, [](T& n) {
        return std::vector{FormatWide("Scalar = %.2f", n.targetScale), FormatWide("Wait = %.2f", n.wait)};
    });
    SetDialog(scalar, TimeScalarDialog);
    rows.push_back(scalar);

    using C = kxScriptClean;
    kxEditNodeRow clean = FlowRow<C>("kxEditScriptClean", "kxScriptClean", "Reset Trigger", 1, true);
    SetSummary<C>(clean, [](C& n) { return std::vector{FormatWide("CleanWorld = %s", BoolText(n.cleanWorld))}; });
    SetDialog(clean, ScriptCleanDialog);
    rows.push_back(clean);

    using L = kxScriptLink;
    kxEditNodeRow link = FlowRow<L>("kxEditScriptLink", "kxScriptLink", "", 1, true);
    // The name is returned as it is and does not pass through FormatWide, so a percent sign in it
    // is plain text. The parameter row below does the same.
    SetSummary<L>(link, [](L& n) { return std::vector{n.scriptName}; });
    SetDialog(link, ScriptLinkDialog);
    rows.push_back(link);

    using P = kxScriptParameter;
    kxEditNodeRow parameter = FlowRow<P>("kxEditScriptParameter", "kxScriptParameter", "", 1, false);
    SetSummary<P>(parameter, [](P& n) { return std::vector{n.name}; });
    SetDialog(parameter, ScriptParameterDialog);
    rows.push_back(parameter);

    using K = kxCompareTrigger;
    kxEditNodeRow compare = FlowRow<K>("kxEditCompareTrigger", "kxCompareTrigger", "Compare Trigger", 3, false);
    // Replaces the action colours that FlowRow has set; this is the only row here that does so.
    compare.colours = kxTriggerColours;
    SetSummary<K>(compare, [](K& n) { return std::vector{FormatWide("Operation: %s", K::OperatorText(n.op))}; });
    // FlowRow has already put the normal links first, so these are appended: the two sides of the
    // comparison, then the links for the else case. Assigning a new list instead would drop the
    // normal links.
    compare.links.push_back(ListLink<K>(LinkKind::Subject, &K::firstNodes));
    compare.links.push_back(ListLink<K>(LinkKind::Target, &K::secondNodes));
    compare.links.push_back(ListLink<K>(LinkKind::Alternate, &K::elseLinks));
    SetDialog(compare, CompareDialog);
    rows.push_back(compare);

    using E = kxEntityKilledEvent;
    kxEditNodeRow killed = FlowRow<E>("kxEditEntityKilledEvent", "kxEntityKilledEvent", "", 1, false);
    // subjectMode is a number, so it is compared with zero first; any other value reads as yes, in
    // line with the check box in KilledDialog.
    SetSummary<E>(killed, [](E& n) { return std::vector{FormatWide("Refer killer = %s", BoolText(n.subjectMode != 0))}; });
    SetDialog(killed, KilledDialog);
    rows.push_back(killed);

    using Y = kxEntityCache;
    kxEditNodeRow cache = FlowRow<Y>("kxEditEntityCache", "kxEntityCache", "", 2, true);
    // The only row here that sets loadRefresh. It also sets no summary, and its dialog has no
    // fields to edit.
    cache.loadRefresh = kxLoadRefresh::ColoursOnly;
    SetDialog(cache, EntityCacheDialog);
    rows.push_back(cache);
}
