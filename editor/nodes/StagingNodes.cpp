// The placed nodes that stage a scene: a camera move between two poses, a sound, and a
// pedestrian of a chosen kind.
#include "editor/nodes/PeopleNodes.h"

#include "engine/files/FileSource.h"
#include "script/create/CreateCamera.h"
#include "script/create/CreatePed.h"
#include "script/create/CreateSound.h"

using namespace kxRows;
using namespace kxFields;

namespace
{

// The list is built on first use and stays empty until RefreshPedestrianList fills it.
// EditorPedestrianList hands out a reference to this same vector, so a refresh also changes what
// earlier callers see.
std::vector<kxString>& PedestrianList()
{
    static std::vector<kxString> list;
    return list;
}

// Kept apart from the list so that a search which found nothing still counts as done; testing for
// an empty list would search the folder again on each call.
bool& PedestrianListMade()
{
    static bool made = false;
    return made;
}

// Radians are shown in degrees; the factors are the single-precision ones the files were made
// with (180 / pi and pi x (1 / 180)), so 90 degrees is stored as 1.5707964 exactly.
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453293f;

// The member stays in radians and only the dialog sees degrees: a stored 1.5707964 shows as 90,
// and typing 60 stores about 1.0472.
kxFieldRow<kxCreateCamera> FieldOfView(int controlId, const char* label, float kxCreateCamera::*member)
{
    return Converted<kxCreateCamera>(
        kxFieldKind::Real, controlId, label,
        [member](const kxCreateCamera& n) { return kxFieldValue(n.*member * kDegreesPerRadian); },
        [member](kxCreateCamera& n, const kxFieldValue& v) { n.*member = AsFloat(v) * kRadiansPerDegree; });
}

// One check box for one element of a three-element flag array; axis must be 0 to 2, as nothing
// checks it. A nonzero flag shows as ticked, and the setter writes back only 1 or 0, so a stored 5
// becomes 1 once the box is written ticked.
kxFieldRow<kxCreateCamera> Ease(int controlId, const char* caption, int32_t (kxCreateCamera::*flags)[3], int axis, int line)
{
    return OnLine(Converted<kxCreateCamera>(
                      kxFieldKind::Check, controlId, caption,
                      [flags, axis](const kxCreateCamera& n) { return kxFieldValue(int32_t((n.*flags)[axis] != 0)); },
                      [flags, axis](kxCreateCamera& n, const kxFieldValue& v) { (n.*flags)[axis] = AsInt(v) != 0 ? 1 : 0; }),
                  line);
}

kxDialogTable<kxCreateCamera> CameraDialog()
{
    using K = kxCreateCamera;
    return {"Create Camera",
            {Integer<K>(1101, "Mode", &K::cameraMode), FieldOfView(1106, "Start FOV", &K::startFieldOfView),
             FieldOfView(1108, "End FOV", &K::endFieldOfView), OnLine(Real<K>(1102, "Pos Blend", &K::positionTime), 1),
             Ease(1033, "Smooth start", &K::easeIn, 0, 1), Ease(1036, "Smooth end", &K::easeOut, 0, 1),
             OnLine(Real<K>(1107, "Rot Blend", &K::rotationTime), 2), Ease(1037, "Smooth start", &K::easeIn, 1, 2),
             Ease(1038, "Smooth end", &K::easeOut, 1, 2), OnLine(Real<K>(1109, "FOV Blend", &K::fieldOfViewTime), 3),
             Ease(1039, "Smooth start", &K::easeIn, 2, 3), Ease(1040, "Smooth end", &K::easeOut, 2, 3),
             Static<K>(kxFieldKind::Label, -1, "Static")},
            {}};
}

// The start pose with the flag clear, the end pose with it set (Insert held in the game
// window); the view's rotation is turned into the camera's by negating its axis.
void PlaceCamera(kxCreateCamera& n, const kxTriggerSendOrientation& pose)
{
    // With x, y and z negated and w kept this is the conjugate, which for a unit quaternion is the
    // opposite rotation.
    const kxQuaternion turned(-pose.orientation.x, -pose.orientation.y, -pose.orientation.z, pose.orientation.w);
    // One call writes one end and leaves the other as it was, so a full camera move takes two
    // placements.
    if (pose.place == 0)
    {
        n.startPosition = pose.position;
        n.startRotation = turned;
    }
    else
    {
        n.endPosition = pose.position;
        n.endRotation = turned;
    }
}

kxDialogTable<kxCreateSound> SoundDialog()
{
    using S = kxCreateSound;
    // A member pointer into kxCreateSound cannot name a component of its position, so each
    // coordinate gets a getter and setter that go through n.position.
    auto axis = [](int id, float kxVector3::*member) {
        return OnLine(Converted<S>(
                          kxFieldKind::Real, id, "", [member](const S& n) { return kxFieldValue(n.position.*member); },
                          [member](S& n, const kxFieldValue& v) { n.position.*member = AsFloat(v); }),
                      1);
    };
    return {"Create Sound",
            {Text<S>(1101, "", &S::soundName), Check<S>(1042, "Spatial", &S::is3D), axis(1104, &kxVector3::x),
             axis(1105, &kxVector3::y), axis(1106, &kxVector3::z), OnLine(Real<S>(1102, "", &S::nearRange), 2),
             OnLine(Real<S>(1103, "", &S::farRange), 2), Check<S>(1043, "Looped", &S::keepChannel),
             Check<S>(1044, "Special Volume", &S::fixedVolume)},
            {}};
}

// The type is kept as the name itself, but the mode as an index into PedModeNames, so reordering
// those names would change what a stored scriptMode means. EditorPedestrianList is passed as a
// function, not called here, because SetDialog builds this table once and a list taken now could
// not follow a later refresh.
kxDialogTable<kxCreatePed> PedDialog()
{
    using P = kxCreatePed;
    return {"Create Pedestrian",
            {ComboText<P>(1033, "Type", EditorPedestrianList, &P::kindName, true),
             ComboIndex<P>(1101, "Mode", PedModeNames, &P::scriptMode), Text<P>(1104, "Animation", &P::animationName),
             Real<P>(1100, "HP", &P::health), Real<P>(1102, "Max HP", &P::maxHealth),
             Real<P>(1105, "Priority", &P::targetPriority)},
            {}};
}

// The pose as sent, then a half turn about the vertical: the walker faces the camera.
void PlacePed(kxCreatePed& n, const kxTriggerSendOrientation& pose)
{
    n.position = pose.position;
    n.rotation = pose.orientation;
    // Turns n.rotation in place, so the sent orientation has to be copied in first; 3.1415927
    // radians is 180 degrees.
    QuaternionRotateAxisAngle(n.rotation, kxVector3(0.0f, 1.0f, 0.0f), 3.1415927f);
}

} // namespace

// The first call searches the folder and later calls reuse the result. Hold no reference to a
// single name across a refresh, which clears the vector.
const std::vector<kxString>& EditorPedestrianList()
{
    if (!PedestrianListMade())
        RefreshPedestrianList();
    return PedestrianList();
}

void RefreshPedestrianList()
{
    // Names from an earlier search are dropped first, so files since removed do not stay in the
    // list.
    PedestrianList().clear();
    FindFiles(PedestrianList(), kxString("Pedestrians\\*."), false, true);
    PedestrianListMade() = true;
}

// Appends the camera, sound and pedestrian rows in that order. Each row is filled in completely
// before push_back copies it; a change to the local row after that would not reach the list.
void AddStagingNodeRows(std::vector<kxEditNodeRow>& rows)
{
    using K = kxCreateCamera;
    kxEditNodeRow camera = Make<K>("kxEditCreateCameraTrigger", "kxCreateCamera", "", 3, kxActionColours);
    // The class is given explicitly because the compiler cannot deduce Game from a lambda passed
    // as a std::function.
    SetSummary<K>(camera, [](K& n) { return std::vector{FormatWide("Mode: %d", n.cameraMode)}; });
    // Normal links go to the trigger's list, while a Subject link is a single id held in
    // targetNode.
    camera.links = {NormalLinks(), FieldLink<K>(LinkKind::Subject, &K::targetNode, true)};
    // Neither kind has a binding in the links above, so this row has no list or field to keep such
    // a link in.
    camera.storesNothing = {LinkKind::Target, LinkKind::Alternate};
    SetDialog(camera, CameraDialog);
    SetPlacement<K>(camera, PlaceCamera);
    rows.push_back(camera);

    using S = kxCreateSound;
    kxEditNodeRow sound = Make<S>("kxEditCreateSound", "kxCreateSound", "Create Sound", 3, kxActionColours);
    SetSummary<S>(sound, [](S& n) {
        return std::vector{n.soundName, FormatWide("Spatial = %s", BoolText(n.is3D)),
                           FormatWide("Looped = %s", BoolText(n.keepChannel))};
    });
    sound.links = {NormalLinks(), FieldLink<S>(LinkKind::Subject, &S::attachNode, true)};
    SetDialog(sound, SoundDialog);
    // SetPlacement takes a plain function pointer, so this lambda must not capture anything. Only
    // the position is used; the sent orientation is ignored.
    SetPlacement<S>(sound, [](S& n, const kxTriggerSendOrientation& pose) { n.position = pose.position; });
    rows.push_back(sound);

    using P = kxCreatePed;
    kxEditNodeRow ped = Make<P>("kxEditCreatePed", "kxCreatePed", "", 2, kxActionColours);
    SetSummary<P>(ped, [](P& n) {
        // The mode goes through NameAt because scriptMode may lie outside the list: a value of -1
        // gives an empty name after "Mode: " rather than a read out of bounds.
        return std::vector{FormatWide("Type: %s", n.kindName),
                           FormatWide("Mode: %s", NameAt(PedModeNames, n.scriptMode))};
    });
    // Here targetNode is bound to the Target kind, whereas the camera row binds its own targetNode
    // to Subject.
    ped.links = {NormalLinks(), FieldLink<P>(LinkKind::Target, &P::targetNode, true)};
    SetDialog(ped, PedDialog);
    SetPlacement<P>(ped, PlacePed);
    rows.push_back(ped);
}
