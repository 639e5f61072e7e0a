// Writers of the vehicle formats: ".KXC" descriptions of any version 0 to 6, and chassis meshes
// made of named boxes (the parts: CAR*, WHEEL_n, DAMAGE_*) and named points (the markers).
//
// The sample vehicles and the vehicle tests build their files with these.
//
// The one thing to know: like the other writers, they write what they are given, so a test can
// describe a damaged file on purpose; the version decides which field groups are written.
#pragma once

#include "tools/meshmaker/MeshWriter.h"
#include "vehicles/VehicleDesc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vehiclemaker
{

// "KX2", 0, 32, the version and the number fields that version holds.
std::vector<uint8_t> MakeVehicleFile(const kxVehicleNumbers& numbers, int32_t version = kxVehicleNumbers::kVersion);

struct NamedBox
{
    std::string name;
    kxVector3 centre, halfExtents;
    // Where the part's node sits, from the box centre: a hinged part turns about its node.
    kxVector3 pivot;
};

struct NamedPoint
{
    std::string name;
    kxVector3 position, tip;
};

// One part and one node per box (the node placed at the box's centre moved by its pivot), one
// material with the shader and the texture, and one dummy per point.
meshmaker::MeshFile MakeBoxesMesh(const std::vector<NamedBox>& boxes, const std::vector<NamedPoint>& points,
                                  const std::string& shader, const std::string& texture);

} // namespace vehiclemaker
