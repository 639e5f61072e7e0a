// Host and client over loopback: a client that forges records for the host's car, for an id the
// host never gave out, or sends records only the host may send, changes nothing on the host,
// and each such frame counts against it; its own car takes its controls.
#include "script/multiplayer/MPAction.h"
#include "script/multiplayer/MPCreateCar.h"
#include "script/rush/RushEndGame.h"

#include "engine/physics/PhysicsWorld.h"
#include "script/NodeFactory.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/Car.h"
#include "vehicles/CarNetMessages.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/Driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
using namespace nettest;

// Copies the struct's bytes as they lie in memory, so the frame carries this process's own layout
// and byte order. It suits plain records without pointers.
std::vector<uint8_t> Bytes(const void* record, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    return {bytes, bytes + size};
}

// Puts itself in as the rush host for its lifetime and counts the two calls that would show a
// forged record got through: saving progress and loading a script. Both counters have to stay at
// 0.
class NeverLoads : public kxRushHost
{
public:
    NeverLoads() { SetRushHost(this); }
    ~NeverLoads() override { SetRushHost(nullptr); }
    kxRushProgress ReadProgress() override { return {}; }
    void WriteProgress(const kxRushProgress&, bool) override { ++written; }
    bool FindNewlyUnlockedMission(kxRushProgress&, int32_t, int32_t, int32_t) override { return false; }
    void LeaveForMenus() override {}
    void LoadAndStartScript(const kxString&) override { ++loaded; }
    bool IsPlayOnce() override { return false; }
    int written = 0;
    int loaded = 0;
};

TEST(ForgedRecordsTest, AClientsRecordsReachOnlyWhatItOwns)
{
    kxTempFolder folder;
    kxDataRootScope root{folder};
    LoadSampleVehicles(folder);
    BuildNodeFactoryTable();
    RegisterVehicleNetMessages();
    kxPhysicsWorld physics;
    physics.CreateSpace({-10000.0f, -1000.0f, -10000.0f}, {10000.0f, 1000.0f, 10000.0f}, 4);
    kxCarServices services;
    services.physics = &physics;
    NeverLoads rush;
    kxLogCapture log;

    Loopback net;
    RawPeer peer(net.server.Port());
    ASSERT_TRUE(net.PumpUntil([&] { return net.server.ClientCount() == 1 && net.server.GetClient(0)->connected; }));
    // The key exists once the client is connected, which the wait above makes sure of.
    const int32_t peerKey = net.server.GetClient(0)->key;

    const kxVehicleDesc* desc = GetVehicleCatalogue().front().get();
    auto hostCar = std::make_unique<kxCar>(desc, 0, services);
    auto peerCar = std::make_unique<kxCar>(desc, 0, services);
    ASSERT_TRUE(hostCar->Spawn(&net.scene, {0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {}, 0));
    ASSERT_TRUE(peerCar->Spawn(&net.scene, {500.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {}, 0));
    // This key is the one difference in ownership between the two cars: the same control record
    // has to be refused for hostCar and taken for peerCar.
    peerCar->SetOwnerClientKey(peerKey);
    kxMPCreateCar match;
    kxRushEndGame end;
    net.scene.AddEntity(&match);
    net.scene.AddEntity(&end);

    kxCarInput input;
    input.throttle = 1.0f;
    input.gear = 1;
    const kxMPActionRecord action{0, 50, 0};
    // The 5 is a value to look for: the scene's id counter must not have become 5 at the end.
    const kxDeadSequenceRecord gameOver{5, 0};
    peer.Send(FrameBytes(hostCar->GetId(), kxCarInput_TypeId, Bytes(&input, sizeof input)));
    peer.Send(FrameBytes(424242, kxCarInput_TypeId, Bytes(&input, sizeof input)));
    peer.Send(FrameBytes(match.GetId(), kxMPActionMessage_Type().id, Bytes(&action, sizeof action)));
    peer.Send(FrameBytes(end.GetId(), kxDeadSequence_Type().id, Bytes(&gameOver, sizeof gameOver)));
    // The one record that must work goes last, so waiting for its throttle gives the four before
    // it time to be handled. Without that wait the checks for unchanged values would pass even if
    // nothing had arrived yet.
    peer.Send(FrameBytes(peerCar->GetId(), kxCarInput_TypeId, Bytes(&input, sizeof input)));
    ASSERT_TRUE(net.PumpUntil([&] { return peerCar->GetThrottle() > 0.0f; }));

    EXPECT_EQ(hostCar->GetThrottle(), 0.0f) << "the host's car";
    EXPECT_EQ(match.GetScore(), 0) << "a host-only record";
    EXPECT_EQ(rush.loaded, 0);
    EXPECT_EQ(rush.written, 0);
    EXPECT_NE(net.scene.GetNextIdCounter(), 5);
    // The host-only records and the control record for the host's car count against the client.
    EXPECT_EQ(net.server.GetClient(0)->refusals, 3);
    EXPECT_EQ(log.CountContaining(kxString("for 424242 from client")), 1) << "the unknown id";

    // These two nodes live on the stack and are destroyed before the scene, so they are taken out
    // without being deleted. The cars are on the heap and are handed to the scene to delete.
    net.scene.RemoveEntity(&match);
    net.scene.RemoveEntity(&end);
    net.scene.DeleteEntity(hostCar.release());
    net.scene.DeleteEntity(peerCar.release());
    // The cars were built on a raw pointer into the catalogue, so it is emptied after they are
    // gone.
    ClearVehicleCatalogue();
}

} // namespace
