// The volume node, whose Normal links go to enter or leave events by the target's class, and the
// enter and leave event nodes.
#include "editor/nodes/VolumeNodes.h"

#include "script/events/EntityKilledEvent.h"
#include "script/triggers/VolumeTrigger.h"

using namespace kxRows;
using namespace kxFields;

bool kxRows::AcceptsNormalOnlyFromVolume(kxEntity&, int32_t sourceTypeId, LinkKind kind)
{
    return kind != LinkKind::Normal || sourceTypeId == kxVolumeTrigger::TypeId;
}

namespace
{

bool IsVolumeEvent(int32_t typeId)
{
    return typeId == kxEnterEvent::TypeId || typeId == kxLeaveEvent::TypeId;
}

// The shape radio buttons and the "Box" and "Plane" groups edit nothing; the shape keeps its
// value.
kxDialogTable<kxVolumeTrigger> VolumeDialog()
{
    using V = kxVolumeTrigger;
    auto centre = [](int id, float kxVector3::*axis) {
        return OnLine(Converted<V>(
                          kxFieldKind::Real, id, "Centre:", [axis](const V& n) { return kxFieldValue(n.position.*axis); },
                          [axis](V& n, const kxFieldValue& v) { n.position.*axis = AsFloat(v); }),
                      1);
    };
    return {"Volume Trigger",
            {Static<V>(kxFieldKind::Label, -1, "Volume Type :"), Group<V>("Sphere"),
             Static<V>(kxFieldKind::Radio, 1085, "", Names({"Radio1"})), centre(1104, &kxVector3::x),
             centre(1105, &kxVector3::y), centre(1106, &kxVector3::z), Real<V>(1107, "Radius:", &V::radius),
             Group<V>("Box"), Static<V>(kxFieldKind::Radio, 1086, "", Names({"Radio1"})), Group<V>("Plane"),
             Static<V>(kxFieldKind::Radio, 1087, "", Names({"Radio1"})), EndGroup<V>(),
             Check<V>(1033, "Auto Destroy", &V::autoDestroy)},
            {}};
}

template <typename Event>
kxEditNodeRow EventRow(const char* editClass, const char* gameClass)
{
    kxEditNodeRow row = Make<Event>(editClass, gameClass, "", 1, kxActionColours);
    SetSummary<Event>(row, [](Event& n) { return std::vector{FormatWide("Refer target = %s", BoolText(n.subjectMode != 0))}; });
    row.links = {NormalLinks()};
    row.canAcceptLink = AcceptsNormalOnlyFromVolume;
    SetDialog(row, EnterLeaveEventDialog<Event>);
    return row;
}

} // namespace

void AddVolumeNodeRows(std::vector<kxEditNodeRow>& rows)
{
    using V = kxVolumeTrigger;
    kxEditNodeRow volume = Make<V>("kxEditVolumeTrigger", "kxVolumeTrigger", "Volume Trigger", 2, kxTriggerColours);
    SetSummary<V>(volume, [](V& n) {
        return std::vector{FormatWide("Radius: %.2f", n.radius), FormatWide("Auto destroy : %s", BoolText(n.autoDestroy))};
    });
    // Normal links: enter events to the enter list, leave events to the leave list. Subject
    // links name the nodes whose subjects are watched, Target links the nodes whose subjects
    // carry the volume along.
    kxLinkBinding enter = ListLink<V>(LinkKind::Normal, &V::enterLinks);
    enter.route = [](kxEntity& node, int32_t targetTypeId) -> std::vector<int32_t>* {
        if (targetTypeId == kxEnterEvent::TypeId)
            return &As<V>(node).enterLinks;
        if (targetTypeId == kxLeaveEvent::TypeId)
            return &As<V>(node).leaveLinks;
        return nullptr;
    };
    volume.links = {enter, ListLink<V>(LinkKind::Normal, &V::leaveLinks), ListLink<V>(LinkKind::Subject, &V::watchNodes),
                    ListLink<V>(LinkKind::Target, &V::followNodes)};
    volume.canLinkTo = [](kxEntity&, int32_t targetTypeId, LinkKind kind) {
        return kind != LinkKind::Normal || IsVolumeEvent(targetTypeId);
    };
    SetDialog(volume, VolumeDialog);
    SetPlacement<V>(volume, [](V& n, const kxTriggerSendOrientation& pose) { n.position = pose.position; });
    rows.push_back(volume);

    rows.push_back(EventRow<kxEnterEvent>("kxEditEnterEvent", "kxEnterEvent"));
    rows.push_back(EventRow<kxLeaveEvent>("kxEditLeaveEvent", "kxLeaveEvent"));
}
