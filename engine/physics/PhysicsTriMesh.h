// kxPhysicsTriMesh: a collision object made of triangles (level geometry, large static props).
//
// The owner fills Vertices() and Triangles(), calls BuildData() and then adds the mesh to the
// world. Each triangle ODE meets is offered to both owners as kxTriangleContact (mesh owner
// first), either of whom may reject it; rays accept every triangle.
//
// The one thing to know: ODE reads both lists in place, so they must stay unchanged (and not
// grow) after BuildData while the mesh is in use; refill them and call BuildData again instead.
#pragma once

#include "engine/physics/PhysicsObject.h"

#include <vector>

struct dxTriMeshData;

class kxPhysicsTriMesh : public kxPhysicsObject
{
public:
    struct Vertex
    {
        float x, y, z;
    };
    struct Triangle
    {
        int32_t index0, index1, index2;
        int32_t unused;
    };

    kxPhysicsTriMesh();
    ~kxPhysicsTriMesh() override;

    std::vector<Vertex>& Vertices() { return m_vertices; }
    std::vector<Triangle>& Triangles() { return m_triangles; }
    // Hands both lists to ODE (vertex stride 12, triangle stride 16).
    void BuildData();

private:
    dxTriMeshData* m_data = nullptr;
    std::vector<Vertex> m_vertices;
    std::vector<Triangle> m_triangles;
};

static_assert(sizeof(kxPhysicsTriMesh::Vertex) == 12, "ODE reads vertices with stride 12");
static_assert(sizeof(kxPhysicsTriMesh::Triangle) == 16, "ODE reads triangles with stride 16");
