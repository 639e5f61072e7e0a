/*
 * Builds and drives the small world the pedestrian tests run in. The constructor writes the sample
 * kinds to a temporary folder, adds a file source and sets up physics and video before it loads
 * the kinds. Services then hands out pointers into that world, and Tick moves its frame number on
 * and updates the scene. The destructor empties the scene first and clears the global kind list
 * last.
 */
#include "tests/actors/PedestrianTestSupport.h"

#include "engine/scene/FrameMessages.h"
#include "tools/pedmaker/PedestrianSamples.h"

#include <map>

void WritePedestrianKinds(kxTempFolder& folder, const std::vector<std::string>& names)
{
    std::map<std::string, std::vector<uint8_t>> samples;
    pedmaker::AddPedestrianSamples(samples);
    for (const std::string& name : names)
    {
        folder.MakeFolder("Pedestrians/" + name);
        // The closing slash keeps "Walker" from also taking the files of a folder such as
        // "WalkerTwo".
        const std::string prefix = "Pedestrians/" + name + "/";
        for (const auto& [path, bytes] : samples)
            if (path.compare(0, prefix.size(), prefix) == 0)
                folder.Write(path, bytes);
    }
}

PedestrianWorld::PedestrianWorld(const std::vector<std::string>& kinds)
{
    // Frame numbers of their own: the scream cooldown's stamp outlives a world.
    static int32_t s_frames = 0;
    // The first world starts at 1000000 and the second at 2000000, so their numbers meet only if
    // one runs a million ticks.
    frame = s_frames += 1000000;
    WritePedestrianKinds(folder, kinds);
    AddFileSource(std::make_unique<kxFolderSource>());
    physics.CreateSpace(kxVector3(), kxVector3(10000.0f, 10000.0f, 10000.0f), 4);
    video.SetFlags(kxVideo_HardwareVertexProcessing);
    LoadPedestrianKinds(&video, nullptr);
}

PedestrianWorld::~PedestrianWorld()
{
    scene.FlushDeletes();
    // Takes the first entity afresh each round, because destroying one changes the map and would
    // spoil a running iterator.
    while (!scene.GetEntities().empty())
        scene.GetEntities().begin()->second->Destroy();
    PedestrianKinds().clear();
}

kxPedServices PedestrianWorld::Services()
{
    kxPedServices services;
    services.scene = &scene;
    services.physics = &physics;
    services.video = &video;
    services.path = &path;
    // Captures the world itself and reads frame at each call, so neither the services nor a
    // pedestrian using them may outlive the world.
    services.frameNumber = [this] { return frame; };
    return services;
}

void PedestrianWorld::Tick()
{
    // Raised before the broadcast, so that the entities updated in this tick all see the new
    // number.
    ++frame;
    float tick = kPedTick;
    scene.Broadcast(kxUpdate_TypeId, &tick, sizeof tick, 0);
    scene.FlushDeletes();
}

std::vector<PathNode> GridPath(int columns, int rows, float spacing)
{
    std::vector<PathNode> graph(size_t(columns * rows));
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
        {
            // Nodes are stored row by row. In a 4 by 4 grid, node 5 is column 1 of row 1 and links
            // to 4, 6, 1 and 9; a corner gets only two links.
            PathNode& node = graph[size_t(row * columns + column)];
            node.position = kxVector3(float(column) * spacing, 0.0f, float(row) * spacing);
            if (column > 0)
                node.links.push_back(row * columns + column - 1);
            if (column + 1 < columns)
                node.links.push_back(row * columns + column + 1);
            if (row > 0)
                node.links.push_back((row - 1) * columns + column);
            if (row + 1 < rows)
                node.links.push_back((row + 1) * columns + column);
        }
    return graph;
}

void TargetStandIn::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    // The handlers read the fields when the question comes, so a test moves the target simply by
    // assigning its position.
    map.On(kxOrientation_Type(), [](ThisClass& self, kxOrientation& answer) { answer.position = self.position; });
    map.On(kxTargetMessage_Type(), [](ThisClass& self, kxTargetMessage& answer) {
        answer.position = self.position;
        answer.health = self.health;
        answer.maxHealth = 0.0f; // no object to sight: always a valid target
        answer.radius = self.radius;
        answer.priority = 1.0f;
    });
    map.On(kxEntityKilled_Type(), [](ThisClass& self, kxEntityKilled& report) { self.kills.push_back(report); });
}
