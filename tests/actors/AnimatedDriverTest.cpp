// The rider on a vehicle: the steering and jump poses, the ragdoll's bodies and hinges, the
// knock-off rules, and a crash on the demo city from which the rider comes to rest and climbs
// back on.
#include "actors/AnimatedDriver.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/physics/PhysicsMessages.h"
#include "render/Skeleton.h"
#include "tests/actors/RiderTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tests/world/GameTestSupport.h"
#include "tools/figuremaker/FigureSamples.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
// North along the city's ring road (+Z); vehicles face their local -Z.
kxQuaternion North()
{
    return QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(0.0f, -1.0f));
}

bool IsFinite(const kxVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The shipped sample bodies and their poses, in the data folder.
void WriteFigureSamples(kxTempFolder& folder)
{
    std::map<std::string, std::vector<uint8_t>> figures;
    figuremaker::AddFigureSamples(figures);
    for (const auto& [path, bytes] : figures)
        folder.Write(path, bytes);
}

// A scooter (or another sample vehicle) on the demo city with a rider of the small test body, or
// of a shipped sample body.
struct RiderRig
{
    explicit RiderRig(const char* sampleBody = nullptr, const char* vehicle = "Scooter1")
    {
        ridertest::WriteRider(world.folder);
        WriteFigureSamples(world.folder);
        car = world.SpawnCar(vehicle, {0, 5, 260}, North());
        const kxString body = sampleBody ? kxString(sampleBody) : kxString("Rider");
        rider = new kxAnimatedDriver(kxString("Players\\") + body, joints, *car);
        EXPECT_TRUE(world.gameScene.AddEntity(rider));
        car->SetAttachedEntityId(rider->GetId());
    }
    const kxRiderBoneEntry& Entry(const char* bone) const
    {
        for (const kxRiderBoneEntry& entry : rider->GetBoneEntries())
            if (entry.bone->name == kxString(bone))
                return entry;
        ADD_FAILURE() << "no bone " << bone;
        return rider->GetBoneEntries().front();
    }
    kxContact ContactOn(const char* bone)
    {
        kxContact contact{};
        contact.thisObject = Entry(bone).box.get();
        contact.thisBody = Entry(bone).body.get();
        contact.thisOwner = rider;
        contact.position = car->GetPosition();
        contact.normal = {0, 1, 0};
        contact.keep = contact.goOn = 1;
        return contact;
    }

    VehicleWorld world{true};
    std::vector<kxBodyJointRecord> joints;
    kxCar* car = nullptr;
    kxAnimatedDriver* rider = nullptr;
};

TEST(RiderPose, SteeringBlendWeights)
{
    struct Case
    {
        float blend, slow, steer;
    };
    for (const Case& c : {Case{0.0f, 1.0f, 0.0f}, Case{0.5f, 0.5f, 0.5f}, Case{1.0f, 0.0f, 1.0f},
                          Case{-0.5f, 1.0f, 0.0f}, Case{0.25f, 0.853553f, 0.146447f}})
    {
        SCOPED_TRACE(c.blend);
        float slow = -1.0f, steer = -1.0f;
        kxAnimatedDriver::SteeringWeights(c.blend, slow, steer);
        EXPECT_NEAR(slow, c.slow, 1e-5f);
        EXPECT_NEAR(steer, c.steer, 1e-5f);
    }
}

// The throttle turns the slow pose into the normal one; in the air the jump pose takes over
// alone.
TEST(RiderPose, ThrottleAndAirPickThePoses)
{
    RiderRig rig;
    rig.world.Run(3.0f); // dropped onto the street, settled, the jump pose faded out
    ASSERT_TRUE(rig.car->IsOnGround());
    EXPECT_FLOAT_EQ(rig.rider->GetSteeringBlend(), 0.0f);
    ASSERT_EQ(rig.rider->GetSkeleton()->GetPlaying().size(), 1u);

    // A quarter of a second of full throttle: the blend is halfway, both poses weigh half.
    for (int32_t tick = 0; tick < 19; ++tick)
    {
        rig.car->SetControls(1.0f, 0.0f, 0.0f, 0.0f);
        rig.world.Tick();
    }
    EXPECT_NEAR(rig.rider->GetSteeringBlend(), 0.5f, 0.02f);
    const std::vector<AnimPlay>& playing = rig.rider->GetSkeleton()->GetPlaying();
    ASSERT_EQ(playing.size(), 2u);
    EXPECT_NEAR(playing[0].weight, 0.5f, 0.03f);
    EXPECT_NEAR(playing[1].weight, 0.5f, 0.03f);

    // Dropped from high up, the car is in the air long enough for the jump pose alone.
    rig.car->PlaceAt({0, 400, 260}, North(), kxVector3::Zero);
    rig.world.Run(2.0f);
    ASSERT_FALSE(rig.car->IsOnGround());
    EXPECT_GT(rig.rider->GetJumpBlend(), 0.999f);
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0].animation->animation->GetLength(false), 1.0f);
}

// The extent of the figure as drawn (the corners of its bone boxes, the head's alone as well)
// in its car's seat frame, where the car's model is drawn.
struct FigureExtent
{
    float top = -1e9f, head = -1e9f, bottom = 1e9f;
};

FigureExtent ExtentOfFigure(const kxAnimatedDriver& rider, const kxCar& car)
{
    FigureExtent extent;
    const kxSkeleton& skeleton = *rider.GetSkeleton();
    for (const kxRiderBoneEntry& entry : rider.GetBoneEntries())
    {
        if (!entry.box)
            continue;
        kxVector3 centre;
        kxQuaternion rotation;
        skeleton.BoneToBox(*entry.bone, skeleton.GetBoneMatrix(entry.bone->index), centre, rotation);
        kxMatrix4 turn;
        MatrixFromQuaternion(turn, rotation);
        const kxVector3 half = entry.bone->boxSize;
        for (int32_t c = 0; c < 8; ++c)
        {
            const kxVector3 corner(c & 1 ? half.x : -half.x, c & 2 ? half.y : -half.y, c & 4 ? half.z : -half.z);
            const float y = car.GetDesc()->driverSeat.y + (centre + corner.Rotated(turn)).y;
            extent.top = std::max(extent.top, y);
            extent.bottom = std::min(extent.bottom, y);
            if (entry.bone->name.Upper() == kxString("HEAD"))
                extent.head = std::max(extent.head, y);
        }
    }
    return extent;
}

// A joint of the posed figure (the start of the bone) in the seat frame, less the seat point.
kxVector3 PosedJoint(const kxAnimatedDriver& rider, const char* bone)
{
    kxSkeleton& skeleton = *rider.GetSkeleton();
    const SkeletonBone* found = skeleton.FindBone(kxString(bone));
    EXPECT_NE(found, nullptr) << bone;
    if (!found)
        return {};
    kxVector3 point = found->head;
    skeleton.TransformPointByBone(found, point);
    return point;
}

// A sample vehicle and the sample body riding it; closed: a car, the driver inside its body.
struct RiderCase
{
    const char* vehicle;
    const char* body;
    bool closed;
};

// The rider of the body on the car, made as the create-car node makes it; owned by the scene,
// null when the scene refused it.
kxAnimatedDriver* SeatRider(VehicleWorld& world, kxCar& car, const char* body)
{
    kxAnimatedDriver* rider = MakeRider(car, body).release();
    if (!world.gameScene.AddEntity(rider))
        return nullptr;
    car.SetAttachedEntityId(rider->GetId());
    return rider;
}

// The sample bodies on the sample vehicles, made as the create-car node makes a rider and
// settled on a street. A closed car's driver sits in the car pose, the whole figure inside the
// car's body between its floor and its roof, thighs forward and shins down to the pedals; on
// the scooter the same body (and the scooter's own rider) sits astride the saddle with the
// legs down to the footboard.
TEST(RiderPose, ACarsDriverSitsInsideItsBodyAndAScooterRiderAstrideItsSaddle)
{
    for (const RiderCase& c :
         {RiderCase{"Hatch", "Hero", true}, RiderCase{"Muscle", "Hero", true}, RiderCase{"Police", "Hero", true},
          RiderCase{"Scooter1", "Hero", false}, RiderCase{"Scooter1", "Scooter1", false}})
    {
        SCOPED_TRACE(std::string(c.vehicle) + " with " + c.body);
        VehicleWorld world(true);
        WriteFigureSamples(world.folder);
        kxCar* car = world.SpawnCar(c.vehicle, {0, 5, 260}, North());
        kxAnimatedDriver* rider = SeatRider(world, *car, c.body);
        ASSERT_NE(rider, nullptr);
        world.Run(1.0f);
        ASSERT_TRUE(car->IsOnGround());

        const kxVehicleDesc& desc = *car->GetDesc();
        const float height = figuremaker::HeroLook().height;
        const FigureExtent extent = ExtentOfFigure(*rider, *car);
        const kxVector3 hip = PosedJoint(*rider, "Leg1_Up"), knee = PosedJoint(*rider, "Leg1_Down"),
                        ankle = PosedJoint(*rider, "Leg1_Foot");
        if (c.closed)
        {
            const float floor = desc.boxCentre.y - desc.boxHalfExtents.y;
            const float roof = desc.boxCentre.y + desc.boxHalfExtents.y;
            EXPECT_GT(extent.bottom, floor + 0.1f) << "the driver's legs hang through the floor";
            EXPECT_LT(extent.top, roof - 0.3f) << "the driver shows through the roof";
            EXPECT_EQ(extent.head, extent.top);
            // The front is -Z: the knee well ahead of the hip, the ankle ahead of and below it.
            EXPECT_LT(knee.z, hip.z - 0.15f * height);
            EXPECT_LT(ankle.z, knee.z - 0.1f * height);
            EXPECT_LT(ankle.y, knee.y - 0.05f * height);
        }
        else
        {
            // Astride: the feet down on the footboard, a third of the height under the saddle.
            EXPECT_LT(extent.bottom, desc.driverSeat.y - 0.3f * height);
            EXPECT_LT(ankle.y, knee.y - 0.15f * height);
        }
    }
}

// Each sample vehicle with the rider the sample race gives it (made as the create-car node
// makes it) through a crash into a building, a put-back onto the street, and a roll onto its
// side. A closed car's driver stays in the seat, held there, and the figure never rises above
// the roof nor sinks below the floor; a scooter's rider still rises for a jump and falls off in
// a crash.
TEST(RiderPose, ACarsDriverStaysInsideItsBodyThroughACrashARollAndAPutBack)
{
    for (const RiderCase& c : {RiderCase{"Hatch", "Hero", true}, RiderCase{"Muscle", "Hero", true},
                               RiderCase{"Police", "Hero", true}, RiderCase{"Scooter1", "Scooter1", false}})
    {
        SCOPED_TRACE(c.vehicle);
        VehicleWorld world(true);
        WriteFigureSamples(world.folder);
        // A street west of a block of buildings, facing them.
        const worldmaker::DemoCityOptions city;
        const float pitch = city.blockSize + city.roadWidth;
        const kxVector3 street(pitch, 5.0f, 2.5f * pitch);
        const kxQuaternion east = QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(-1.0f, 0.0f));
        kxCar* car = world.SpawnCar(c.vehicle, street, east);
        kxAnimatedDriver* rider = SeatRider(world, *car, c.body);
        ASSERT_NE(rider, nullptr);
        const kxVehicleDesc& desc = *car->GetDesc();
        ASSERT_EQ(desc.SeatsDriverInside(), c.closed);
        ASSERT_EQ(rider->IsSeatedInside(), c.closed);
        const float roof = desc.boxCentre.y + desc.boxHalfExtents.y;
        const float floor = desc.boxCentre.y - desc.boxHalfExtents.y;

        FigureExtent highest;
        bool loose = false;
        float jump = 0.0f;
        auto run = [&](float seconds, auto until) {
            for (int32_t tick = 0; tick < int32_t(seconds / kTick); ++tick)
            {
                world.Tick();
                const FigureExtent extent = ExtentOfFigure(*rider, *car);
                highest.top = std::max(highest.top, extent.top);
                highest.head = std::max(highest.head, extent.head);
                highest.bottom = std::min(highest.bottom, extent.bottom);
                loose = loose || rider->GetBoneEntries().front().body->IsEnabled();
                jump = std::max(jump, rider->GetJumpBlend());
                if (until())
                    return true;
            }
            return false;
        };
        auto fallen = [&] { return rider->IsFallen(); };
        auto back = [&] { return !rider->IsFallen(); };
        auto never = [] { return false; };

        // Dropped onto the street, then flat out into the buildings: the crash takes the car's
        // control, and once it has come to rest it is put back.
        run(1.0f, never);
        car->PlaceAt(street, east, {0.0f, 0.0f, -300.0f});
        car->GetBody().Enable();
        ASSERT_TRUE(run(2.0f, fallen)) << "the crash did not take the car's control";
        ASSERT_TRUE(run(15.0f, back)) << "the car was never put back";
        const FigureExtent crash = highest;
        // Put back onto a street node, it is placed a chassis height above the node and drops
        // onto its wheels; then it stands while its grace from hard hits runs out.
        car->PlaceAt(street - kxVector3(0.0f, 5.0f, 0.0f), east, kxVector3::Zero);
        run(4.0f, never);
        // A blow from the side at speed takes its control, as a hard hit does, and throws it over
        // past its side; it comes to rest and is put back.
        car->PlaceAt(street + kxVector3(0.0f, 5.0f, 200.0f),
                     MultiplyQuaternions(QuaternionFromAxisAngle(kxVector3::AxisZ, 1.9f), east), {-150.0f, 0.0f, 0.0f});
        car->GetBody().Enable();
        car->SetUprightControl(false);
        float lowestUp = 1.0f;
        ASSERT_FALSE(run(2.0f, [&] {
            lowestUp = std::min(lowestUp, car->GetSeatTransform(false, false, false).Row(1).y);
            return false;
        }));
        EXPECT_LT(lowestUp, 0.0f) << "the car was not turned over past its side";
        ASSERT_TRUE(rider->IsFallen());
        ASSERT_TRUE(run(15.0f, back)) << "the rolled car was never put back";
        run(1.5f, never);

        std::printf("%s: roof %.2f, top of the figure %.2f (head %.2f; %.2f in the crash), floor %.2f, bottom of "
                    "the figure %.2f, jump pose %.2f, %s\n",
                    c.vehicle, roof, highest.top, highest.head, crash.top, floor, highest.bottom, jump,
                    loose ? "fell off" : "held in the seat");
        if (c.closed)
        {
            EXPECT_LT(highest.top, roof) << "the driver showed through the roof";
            EXPECT_GT(highest.bottom, floor) << "the driver's legs hung through the floor";
            EXPECT_EQ(highest.head, highest.top);
            EXPECT_FALSE(loose) << "the driver left the seat";
            EXPECT_EQ(jump, 0.0f);
        }
        else
        {
            EXPECT_TRUE(loose) << "the rider stayed on the scooter through the crash";
            EXPECT_GT(jump, 0.5f) << "the rider did not rise for the drop";
        }
    }
}

// One body per bone, depth first; the body file's record shapes its hinge and the child's
// mass, a pair without one gets a default record appended; riding, the bodies sit on the seat.
TEST(RiderRagdoll, BodiesAndHingesFollowTheBodyDefinition)
{
    VehicleWorld world(true);
    ridertest::WriteRider(world.folder);
    kxCar* car = world.SpawnCar("Scooter1", {0, 5, 260}, North());
    std::vector<kxBodyJointRecord> joints(1);
    joints[0].parent = "Pelvis";
    joints[0].child = "Spine";
    joints[0].mass = 25.0f;
    joints[0].limits1 = {1, -30.0f, 45.0f, 0.0f, 0.0f};
    auto* rider = new kxAnimatedDriver(kxString("Players\\Rider"), joints, *car);
    ASSERT_TRUE(world.gameScene.AddEntity(rider));
    car->SetAttachedEntityId(rider->GetId());

    std::vector<std::string> order;
    for (const kxRiderBoneEntry& entry : rider->GetBoneEntries())
        order.push_back(entry.bone->name.ToNarrow());
    EXPECT_EQ(order, (std::vector<std::string>{"Pelvis", "Spine", "Head", "LegL", "LegR"}));
    EXPECT_EQ(rider->GetBoneEntries()[0].children, (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(rider->GetFallSounds(), std::vector<kxString>{kxString("Players\\Rider\\Fall.WAV")});

    // Three pairs had no record: three defaults were added under their pairs.
    ASSERT_EQ(joints.size(), 4u);
    for (size_t i = 1; i < joints.size(); ++i)
    {
        EXPECT_FALSE(joints[i].parent.IsEmpty());
        EXPECT_EQ(joints[i].mass, 10.0f);
        EXPECT_EQ(joints[i].limits1.enabled, 0);
    }
    const std::vector<kxRiderBoneEntry>& entries = rider->GetBoneEntries();
    EXPECT_FLOAT_EQ(entries[1].body->GetMass(), 25.0f);
    EXPECT_FLOAT_EQ(entries[2].body->GetMass(), 10.0f);
    EXPECT_EQ(entries[0].joint, nullptr);

    // The spine's hinge: stops in radians, the axis across the pelvis and spine (both upright,
    // so their cross product is zero and the axis falls back to Z), anchored at the spine's
    // start as the rider sits now.
    dJointID spine = entries[1].joint->GetOdeJoint();
    EXPECT_NEAR(dJointGetHingeParam(spine, dParamLoStop), -30.0 * M_PI / 180.0, 1e-5);
    EXPECT_NEAR(dJointGetHingeParam(spine, dParamHiStop), 45.0 * M_PI / 180.0, 1e-5);
    dJointID leg = entries[3].joint->GetOdeJoint();
    EXPECT_LT(dJointGetHingeParam(leg, dParamLoStop), -1e30);

    world.Run(0.3f);
    const kxMatrix4 seat = [&] {
        kxMatrix4 offset;
        offset.SetRow(3, car->GetDesc()->driverSeat);
        return offset.Multiplied(car->GetSeatTransform(true, true, false));
    }();
    dVector3 anchor;
    dJointGetHingeAnchor(spine, anchor);
    const kxVector3 spineStart = kxVector3(0, 3, 0).Transform(seat);
    EXPECT_NEAR(anchor[0], spineStart.x, 0.5);
    EXPECT_NEAR(anchor[1], spineStart.y, 0.5);
    EXPECT_NEAR(anchor[2], spineStart.z, 0.5);
    for (const kxRiderBoneEntry& entry : entries)
    {
        EXPECT_FALSE(entry.body->IsEnabled()) << entry.bone->name.ToNarrow();
        EXPECT_EQ(entry.box->GetCollideBits(), kxAnimatedDriver::kRidingCollide);
    }
    // The head's box sits at the middle of the head bone, carried by the seat.
    const kxVector3 head = kxVector3(0, 10.5f, 0).Transform(seat);
    EXPECT_LT(VectorLength(entries[2].body->GetPosition() - head), 1.5f);
}

// What a contact on a bone box does to a riding rider, offline and on a network client, on a
// scooter's saddle and inside a closed car, whose cabin takes the blows.
TEST(RiderFall, HeadContactKnocksTheRiderOffOnlyWhereCarsAreDecided)
{
    struct Case
    {
        const char* name;
        const char* bone;
        bool client;
        float graceTime;
        bool knockedOff;
        const char* vehicle = "Scooter1";
    };
    for (const Case& c :
         {Case{"head offline", "Head", false, 0.0f, true}, Case{"head on a client", "Head", true, 0.0f, false},
          Case{"spine offline", "Spine", false, 0.0f, false},
          Case{"head in the grace time", "Head", false, 1.0f, false},
          Case{"head inside a closed car", "Head", false, 0.0f, false, "Hatch"}})
    {
        SCOPED_TRACE(c.name);
        RiderRig rig(nullptr, c.vehicle);
        GameRig game;
        game.StartGame();
        kxClientScene clientScene;
        if (c.client)
            game.screen.SetNetworkClient(std::make_unique<kxNetClient>(), &clientScene);
        rig.world.Run(0.1f);
        // Respawning gives the car a grace time from hard hits.
        if (c.graceTime > 0.0f)
            rig.car->HandleMessage(kxRespawnMessage_TypeId, nullptr, 0, 0);
        ASSERT_EQ(rig.car->GetContactGraceTime() > 0.0f, c.graceTime > 0.0f);
        ASSERT_TRUE(rig.car->HasUprightControl());

        kxContact contact = rig.ContactOn(c.bone);
        rig.rider->HandleMessage(kxContact_TypeId, &contact, sizeof contact, 0);
        EXPECT_EQ(!rig.car->HasUprightControl(), c.knockedOff);
        rig.world.Tick();
        EXPECT_EQ(rig.rider->IsFallen(), c.knockedOff);
        game.screen.SetNetworkClient(nullptr, nullptr);
    }
}

// Thrown off at speed, the rider tumbles, comes to rest within a few seconds with every body
// finite, and climbs back on once it has lain still for the respawn wait.
void ThrowOffAndWait(const char* body)
{
    RiderRig rig(body);
    rig.world.Run(0.5f);
    rig.car->PlaceAt(rig.car->GetPosition(), North(), {0, 0, -300}); // 108 km/h along the street
    rig.world.Run(0.2f);
    rig.car->SetUprightControl(false); // the crash
    rig.world.Tick();
    ASSERT_TRUE(rig.rider->IsFallen());
    const kxRiderBoneEntry& root = rig.rider->GetBoneEntries().front();
    EXPECT_TRUE(root.body->IsEnabled());
    EXPECT_GT(VectorLength(root.body->GetLinearVelocity()), 200.0f) << "the rider flies off with the car's speed";

    float restedAfter = -1.0f, respawnedAfter = -1.0f;
    for (int32_t tick = 1; tick <= int32_t(12.0f / kTick) && respawnedAfter < 0.0f; ++tick)
    {
        rig.world.Tick();
        const float t = float(tick) * kTick;
        for (const kxRiderBoneEntry& entry : rig.rider->GetBoneEntries())
        {
            ASSERT_TRUE(IsFinite(entry.body->GetPosition())) << entry.bone->name.ToNarrow() << " at " << t;
            ASSERT_TRUE(IsFinite(entry.body->GetLinearVelocity())) << entry.bone->name.ToNarrow() << " at " << t;
            if (rig.rider->IsFallen())
            {
                ASSERT_GT(entry.body->GetPosition().y, -20.0f) << entry.bone->name.ToNarrow() << " fell through";
            }
        }
        if (restedAfter < 0.0f && VectorLength(root.body->GetLinearVelocity()) < kxAnimatedDriver::kRestSpeed)
            restedAfter = t;
        if (!rig.rider->IsFallen())
            respawnedAfter = t;
    }
    ASSERT_GE(restedAfter, 0.0f) << "the rider never came to rest";
    EXPECT_LT(restedAfter, 4.0f);
    ASSERT_GE(respawnedAfter, 0.0f) << "the rider never climbed back on";
    EXPECT_GE(respawnedAfter, restedAfter + kxAnimatedDriver::kRespawnWait - 0.05f);
    EXPECT_TRUE(rig.car->HasUprightControl());
    rig.world.Tick();
    EXPECT_FALSE(root.body->IsEnabled());
}

TEST(RiderFall, ThrownOffInACrashTheRiderRestsAndClimbsBackOn)
{
    for (const char* body : {static_cast<const char*>(nullptr), "Scooter1"})
    {
        SCOPED_TRACE(body ? body : "the test body");
        ThrowOffAndWait(body);
    }
}

// While fallen: a wrecked car keeps its rider lying; a sliding rider keeps the wait full.
TEST(RiderFall, NoRespawnForAWreckOrASlidingRider)
{
    RiderRig rig;
    rig.world.Run(0.3f);
    rig.car->SetUprightControl(false);
    rig.world.Tick();
    ASSERT_TRUE(rig.rider->IsFallen());
    const kxRiderBoneEntry& root = rig.rider->GetBoneEntries().front();
    for (int32_t tick = 0; tick < 75; ++tick)
    {
        root.body->SetLinearVelocity({80, 0, 0});
        rig.rider->OnUpdate(kTick);
        EXPECT_EQ(rig.rider->GetRespawnWait(), kxAnimatedDriver::kRespawnWait);
    }

    rig.car->SetHealth(0.0f);
    rig.world.Run(8.0f);
    EXPECT_TRUE(rig.rider->IsFallen());
    EXPECT_FALSE(rig.car->HasUprightControl());
}

// Fallen, the hinged limbs do not push each other apart and everything else gets the rider's
// grip.
TEST(RiderFall, FallenContactsBetweenJoinedLimbsAreDropped)
{
    RiderRig rig;
    rig.world.Run(0.1f);
    rig.car->SetUprightControl(false);
    rig.world.Tick();
    kxContact joined = rig.ContactOn("Spine");
    joined.otherObject = rig.Entry("Head").box.get();
    joined.otherBody = rig.Entry("Head").body.get();
    joined.otherOwner = rig.rider;
    rig.rider->HandleMessage(kxContact_TypeId, &joined, sizeof joined, 0);
    EXPECT_EQ(joined.keep, 0);

    kxContact ground = rig.ContactOn("LegL");
    rig.rider->HandleMessage(kxContact_TypeId, &ground, sizeof ground, 0);
    EXPECT_EQ(ground.keep, 1);
    EXPECT_EQ(ground.friction, 10.0f);
}

} // namespace
