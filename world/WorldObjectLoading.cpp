// The world loading steps 7 and 8: static and dynamic world objects, and what the dynamic
// objects' names build around them (hit sounds, pickups, lamp lights, traffic signals).
#include "engine/core/Log.h"
#include "engine/files/Stream.h"
#include "engine/math/ValueChecks.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/scene/Scene.h"
#include "world/LightDecal.h"
#include "world/TrafficLight.h"
#include "world/VisibilitySet.h"
#include "world/WorldRender.h"
#include "world/WorldScene.h"
#include "world/WorldServices.h"

namespace
{
// One loading call handles at most this many objects and then hands back, so a section of 2500
// dynamic objects takes one call for its count and three more for 1000, 1000 and 500 objects.
constexpr int32_t kObjectsPerCall = 1000;
constexpr int32_t kMaxPhase = 63;

kxQuaternion ReadQuaternion(kxStream& stream)
{
    kxQuaternion q;
    q.x = stream.ReadFloat();
    q.y = stream.ReadFloat();
    q.z = stream.ReadFloat();
    q.w = stream.ReadFloat();
    return q;
}

bool Contains(const kxString& text, const kxString& part)
{
    // Relies on Find giving a position at or past the text's end when the part is absent;
    // BuildTrafficSignal tests its markers the same way.
    return text.Find(part) < text.Length();
}

// The words of the dynamic-object name rules, made once: every object is tested against all.
struct NameWords
{
    kxString novis{"NOVIS"}, bonus{"BONUS"}, bulb{"BULB"}, trafficLight{"TRAFFICLITE"};
    kxString lightDecal{"-LIGHTDECAL"}, lightFlare{"-LIGHTFLARE"}, state{"STATE"}, box{"BOX"};
};

const NameWords& Words()
{
    static const NameWords words;
    return words;
}

// The hit-sound set of a dynamic object's name, by entry.
int32_t HitSoundSetFor(const kxString& name)
{
    static const struct
    {
        kxString prefix;
        int32_t set;
    } kRules[] = {
        {kxString("DYNAMIC_BARREL_WOOD"), 0}, {kxString("PAAL_WOOD"), 0},    {kxString("DYNAMIC_PHONECELL"), 1},
        {kxString("DYNAMIC_PARKMTRA"), 3},    {kxString("PION"), 7},         {kxString("BARRICADE"), 4},
        {kxString("TRAFFICLITE"), 5},         {kxString("DYNAMIC_LEAF"), 6},
    };
    // The first matching prefix wins and a name that matches none gets set 2. The prefixes are in
    // capitals, which fits because ReadDynamicObject upper-cases the name first. The result lies
    // in 0..7 and indexes m_hitSoundSets unchecked, so that table needs an entry for each.
    for (const auto& rule : kRules)
        if (name.StartsWith(rule.prefix))
            return rule.set;
    return 2;
}
} // namespace

// --- Step 7 ---

bool kxWorldScene::ReadStaticObject(kxWorldObject& object)
{
    const kxString name = m_stream->ReadString();
    // The second string is read only to move the stream on to the position.
    m_stream->ReadString();
    const kxString upper = name.Upper();
    // The test runs on the upper-case copy, but the stored name keeps its own case: "Road_a12" is
    // stored as "a12".
    if (upper.StartsWith(kxString("ROAD_")))
        object.name = name.MidToEnd(5);
    else if (upper.StartsWith(kxString("NOVIS")))
        object.hidden = 1;
    object.position = ReadVector(*m_stream);
    object.orientation = ReadQuaternion(*m_stream);
    m_stream->Skip(12);
    const int32_t mesh = m_stream->ReadInt32();
    m_stream->Skip(8);
    // A failed stream and a mesh index outside the loaded meshes both stop here, before the index
    // is used to take an address.
    if (m_stream->Failed() || mesh < 0 || mesh >= static_cast<int32_t>(m_meshes.size()))
        return false;
    object.mesh = &m_meshes[static_cast<size_t>(mesh)];
    object.UpdateTransformAndBox();
    return true;
}

// The counter carries the progress between calls: 0 means the count is still to be read, and after
// that it is one more than the number of finished objects, so the next object is at counter - 1.
float kxWorldScene::LoadStaticObjects(int32_t& counter)
{
    if (!m_stream)
        return 1.0f;
    if (counter == 0)
    {
        const int32_t count = m_stream->ReadInt32();
        if (!CountFits(count, 60))
            return Invalid();
        // Sized once: the objects join the game scene in place.
        m_staticObjects.resize(static_cast<size_t>(count));
        m_sectionCount = count;
        ++counter;
        return 0.0f;
    }
    int32_t handled = 0;
    while (handled < kObjectsPerCall && counter - 1 < m_sectionCount)
    {
        kxWorldObject& object = m_staticObjects[static_cast<size_t>(counter - 1)];
        if (!ReadStaticObject(object))
            return Invalid();
        object.renderer = m_render.get();
        if (m_gameScene)
            m_gameScene->AddEntity(&object);
        // The counter is 1 for the first object alone, so the base is taken once per section.
        if (counter == 1)
            m_visibility->SetIdBase(object.GetId());
        ++handled;
        ++counter;
    }
    return SliceProgress(handled, counter, m_sectionCount, kObjectsPerCall);
}

// --- Step 8 ---

float kxWorldScene::LoadDynamicObjects(int32_t& counter)
{
    if (!m_stream)
        return 1.0f;
    if (counter == 0)
    {
        m_dynamicSpace = std::make_unique<kxPhysicsSpace>(m_bounds.centre, m_bounds.halfExtents, 8);
        m_dynamicSpace->SetCategoryBits(8);
        m_dynamicSpace->SetCollideBits(0x6C0);
        m_dynamicSpace->SetOwner(m_render.get());
        const int32_t count = m_stream->ReadInt32();
        if (!CountFits(count, 56))
            return Invalid();
        // The objects are held by pointer, so their addresses stay put when the vector grows. The
        // game scene, the collision boxes and the lamps all keep those addresses.
        m_dynamicObjects.reserve(static_cast<size_t>(count));
        m_sectionCount = count;
        ++counter;
        return 0.0f;
    }
    int32_t handled = 0;
    while (handled < kObjectsPerCall && counter - 1 < m_sectionCount)
    {
        // The object goes into its owning vector before it is read, because the read already
        // passes its address to the game scene and the physics space.
        m_dynamicObjects.push_back(std::make_unique<kxDynamicObject>());
        m_dynamicObjects.back()->renderer = m_render.get();
        if (!ReadDynamicObject(*m_dynamicObjects.back()))
            return Invalid();
        ++handled;
        ++counter;
    }
    // A full slice ends here. The closing steps below run in a call that handles fewer than 1000
    // objects, and ThinLamps needs that: it must see the lamps of the whole section to count
    // neighbours.
    if (handled == kObjectsPerCall)
    {
        m_dynamicSpace->CleanSpace();
        return SliceProgress(handled, counter, m_sectionCount, kObjectsPerCall);
    }
    ThinLamps(m_lamps);
    m_dynamicSpace->AddToWorld(&m_physics);
    if (m_gameScene && !m_render->GetScene())
        m_gameScene->AddEntity(m_render.get());
    return 1.0f;
}

bool kxWorldScene::ReadDynamicObject(kxDynamicObject& object)
{
    object.name = m_stream->ReadString().Upper();
    const kxString secondName = m_stream->ReadString().Upper();
    object.position = ReadVector(*m_stream);
    object.orientation = ReadQuaternion(*m_stream);
    m_stream->Skip(12);
    const int32_t mesh = m_stream->ReadInt32();
    const int32_t collisionType = m_stream->ReadInt32();
    if (m_stream->Failed() || mesh < 0 || mesh >= static_cast<int32_t>(m_meshes.size()))
        return false;
    // The placement goes into the renderer and, with a box, into the physics.
    if (!m_physics.HoldsPosition(object.position) || !IsUnitQuaternion(object.orientation))
        return false;
    object.mesh = &m_meshes[static_cast<size_t>(mesh)];
    object.UpdateTransformAndBox();
    if (m_gameScene)
        m_gameScene->AddEntity(&object);

    // Type 0 records carry no box part. Reading it for them, or leaving it out for the others,
    // would shift every later record in the stream.
    if (collisionType != 0)
    {
        m_stream->Skip(12);
        const kxVector3 halfExtents = ReadVector(*m_stream);
        object.kind = m_stream->ReadInt32();
        if (m_stream->Failed() || !IsSoundBox({kxVector3::Zero, halfExtents}, kMaxObjectExtent))
            return false;
        // Set for type 1 with kind 2 and for type 2 with kind 3; type 3 is solid but does not set
        // it.
        object.softForVehicles =
            (collisionType == 1 && object.kind == 2) || (collisionType == 2 && object.kind == 3) ? 1 : 0;
        // The box is one percent larger than the stored size: a half extent of 50 becomes 50.5.
        object.collisionBox.SetBoxSize(halfExtents * 1.01f);
        const bool solid = collisionType == 1 || collisionType == 3;
        // Types 1 and 3 carry category bits and collide with everything. Other types have no
        // category and answer only to objects with bit 8.
        object.collisionBox.SetCategoryBits(solid ? 0xCu : 0u);
        object.collisionBox.SetCollideBits(solid ? 0xFFFFFFFFu : 8u);
        object.collisionBox.SetOwner(&object);
        object.PlaceCollisionBox();
        // Reset puts the box back on the placement only when this is set.
        object.hasCollisionBox = true;
        object.Attach(m_hitSoundSets[static_cast<size_t>(HitSoundSetFor(object.name))]);
        m_dynamicSpace->AddObject(&object.collisionBox);
    }
    return BuildAroundDynamicObject(object, secondName);
}

// The first matching rule decides what is built: pickup, then lamp, then traffic signal. NOVIS
// only hides the object, so a hidden object can still become a lamp through its second name.
bool kxWorldScene::BuildAroundDynamicObject(kxDynamicObject& object, const kxString& secondName)
{
    const kxString& name = object.name;
    const NameWords& words = Words();
    if (name.StartsWith(words.novis))
        object.hidden = 1;
    const bool decalMark = Contains(secondName, words.lightDecal);
    const bool flareMark = Contains(secondName, words.lightFlare);

    if (name.StartsWith(words.bonus))
    {
        // In "BONUS_A" the letter is at index 6, hence the length test. Any other letter, or none,
        // gives a random pickup and hides the object itself.
        const char16_t letter = name.Length() > 6 ? name[6] : u'\0';
        kxPickupKind kind = kxPickupKind::Random;
        if (letter == u'A')
            kind = kxPickupKind::Respect;
        else if (letter == u'B')
            kind = kxPickupKind::Repair;
        else if (letter == u'C')
            kind = kxPickupKind::Cash;
        else
            object.hidden = 1;
        Adopt(m_services->CreatePickup(object, kind));
        return true;
    }
    if (name.StartsWith(words.bulb) || decalMark || flareMark)
    {
        BuildLamp(object, decalMark, flareMark);
        return true;
    }
    if (name.StartsWith(words.trafficLight))
        BuildTrafficSignal(object);
    return true;
}

void kxWorldScene::BuildLamp(kxDynamicObject& object, bool decalMark, bool flareMark)
{
    kxLightCallback callback;
    kxPhysicsRay ray(1000.0f);
    ray.SetCategoryBits(0x10);
    ray.SetCollideBits(1);
    ray.SetFlags(0x22);
    ray.SetOwner(&callback);

    auto lamp = std::make_unique<kxLightDecal>();
    lamp->effects = m_services->GetLightEffects();
    // A plain bulb has its light below the object's origin, a decal 20 units above it, and a flare
    // right on it. With both marks the flare's offset wins.
    kxVector3 offset(0.0f, -8.0f, -4.0f);
    if (flareMark)
        offset = kxVector3();
    else if (decalMark)
        offset = kxVector3(0.0f, 20.0f, 0.0f);
    lamp->entries.push_back({offset});
    lamp->Attach(&object, !(decalMark && !flareMark));

    // Only decal lamps look for ground. The ray starts at the light's world position and points
    // straight down, and a hit places the ground light there.
    if (decalMark && m_geometry)
        for (const kxLightDecal::Entry& entry : lamp->entries)
        {
            ray.SetRay(entry.offset.Transform(object.transform), kxVector3(0.0f, -1.0f, 0.0f));
            callback.ClearHit();
            kxPhysicsWorld::Touches(&m_physics, &ray, m_geometry.get());
            if (callback.hit)
            {
                lamp->PlaceGroundLight(callback.hitPoint, callback.GetSurfaceMatrix());
                // Makes OnVisTest use a larger box, so the object is not culled while its light on
                // the ground may still be in view.
                object.widen = 1;
            }
        }
    // The raw pointer is noted for ThinLamps first, since the move on the next line leaves the
    // local pointer empty.
    m_lamps.push_back(lamp.get());
    m_attachments.push_back(std::move(lamp));
}

// The name holds all the settings. "TRAFFICLITE001STATE2BOX15" gives group "001" (the three
// characters after the 11 of the prefix), phase 2 and road node id 15. A name without both STATE
// and BOX builds nothing.
void kxWorldScene::BuildTrafficSignal(kxDynamicObject& object)
{
    const kxString& name = object.name;
    const int statePosition = name.Find(Words().state);
    const int boxPosition = name.Find(Words().box);
    if (statePosition >= name.Length() || boxPosition >= name.Length())
        return;

    // The phase number sizes the group's phase list: a signal numbered outside 0..63 is left
    // out, the rest of the world stands.
    const int32_t phase = name.ToInt(statePosition + 5);
    if (phase < 0 || phase > kMaxPhase)
    {
        kxLog::Print("Traffic light %s: phase %d is not in 0..%d, no signal", name, phase, kMaxPhase);
        return;
    }

    const kxString groupName = name.Mid(11, 3);
    kxTLGroup* group = nullptr;
    for (kxTLGroup* candidate : m_groups)
        if (candidate->name == groupName)
            group = candidate;
    if (!group)
    {
        auto made = std::make_unique<kxTLGroup>();
        made->name = groupName;
        group = made.get();
        m_groups.push_back(group);
        Adopt(std::move(made));
    }

    // The list only grows: phase 2 makes it three entries long, and a later signal with phase 0
    // leaves it so.
    if (static_cast<int32_t>(group->phases.size()) < phase + 1)
        group->phases.resize(static_cast<size_t>(phase + 1));

    const int32_t nodeId = name.ToInt(boxPosition + 3);
    int32_t node = -1;
    for (int32_t i = 0; i < m_graphs.nodeIds.Count() && node < 0; ++i)
        if (m_graphs.nodeIds[i] == nodeId)
            node = i;
    // The id table holds road-graph ids; a position past the traffic graph names no node.
    if (node < 0 || node >= static_cast<int32_t>(m_graphs.traffic.size()))
    {
        kxLog::Print("Could not find node %d for TL %s", nodeId, name);
        // An unknown node does not drop the signal; it is built on the first node instead.
        node = 0;
    }

    auto signal = std::make_unique<kxTrafficSignal>(&object, &m_graphs.traffic, node);
    signal->effects = m_services->GetLightEffects();
    // The group keeps a plain pointer; m_attachments takes the ownership at the end.
    group->AddSignal(phase, signal.get());

    kxLightCallback callback;
    kxPhysicsRay ray(100.0f);
    ray.SetCategoryBits(0x10);
    ray.SetCollideBits(1);
    ray.SetFlags(0x22);
    ray.SetOwner(&callback);
    if (m_geometry)
        for (const kxHalo& lamp : signal->lamps)
        {
            ray.SetRay(lamp.position, kxVector3(0.0f, -1.0f, 0.0f));
            callback.ClearHit();
            kxPhysicsWorld::Touches(&m_physics, &ray, m_geometry.get());
            if (callback.hit)
            {
                signal->PlaceGroundLight(callback.hitPoint, callback.GetSurfaceMatrix());
                object.widen = 1;
            }
        }
    m_attachments.push_back(std::move(signal));
}

// Each pair of lamps closer than 75 units (5625 is 75 squared) counts for both, and a lamp with
// four or more neighbours loses its ground light. Counting ends before any is switched off, so
// five lamps close together all go dark.
void kxWorldScene::ThinLamps(const std::vector<kxLightDecal*>& lamps)
{
    std::vector<int32_t> neighbours(lamps.size(), 0);
    for (size_t i = 0; i < lamps.size(); ++i)
        for (size_t j = i + 1; j < lamps.size(); ++j)
            if (VectorLengthSquared(lamps[i]->object->GetPosition() - lamps[j]->object->GetPosition()) < 5625.0f)
            {
                ++neighbours[i];
                ++neighbours[j];
            }
    for (size_t i = 0; i < lamps.size(); ++i)
        if (neighbours[i] > 3)
            lamps[i]->groundLightOn = 0;
}
