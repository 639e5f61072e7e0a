#include "engine/physics/PhysicsTriMesh.h"

#include "engine/core/Log.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsOde.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Entity.h"

#include <memory>

namespace
{
// Each triangle ODE meets is offered to the mesh's owner, then to the other object's owner.
int TriangleCallback(dGeomID meshGeom, dGeomID otherGeom, int triangleIndex)
{
    if (kxPhysicsObject::s_silentQueries > 0)
        return 1;
    auto* mesh = static_cast<kxPhysicsObject*>(dGeomGetData(meshGeom));
    auto* other = static_cast<kxPhysicsObject*>(dGeomGetData(otherGeom));
    // An object destroyed by an earlier handler of this query is out of the game.
    if (!mesh || !other)
        return 0;
    if (kxEntity* owner = mesh->GetOwner())
    {
        kxTriangleContact message{mesh, other, triangleIndex, 1};
        owner->HandleMessage(kxTriangleContact_TypeId, &message, sizeof message, 0);
        if (message.keep == 0)
            return 0;
        if (dGeomGetData(meshGeom) != mesh || dGeomGetData(otherGeom) != other)
            return 0;
    }
    if (kxEntity* owner = other->GetOwner())
    {
        kxTriangleContact message{other, mesh, triangleIndex, 1};
        owner->HandleMessage(kxTriangleContact_TypeId, &message, sizeof message, 0);
        if (message.keep == 0)
            return 0;
    }
    return 1;
}

void TriangleArrayCallback(dGeomID, dGeomID, const int*, int) {}

int RayTriangleCallback(dGeomID, dGeomID, int, dReal, dReal)
{
    return 1;
}

struct DeferredMeshData
{
    dTriMeshDataID data;
    std::vector<kxPhysicsTriMesh::Vertex> vertices;
    std::vector<kxPhysicsTriMesh::Triangle> triangles;
};
} // namespace

kxPhysicsTriMesh::kxPhysicsTriMesh()
{
    kxOde::EnsureInitialised();
    RegisterTypeName(kxTriangleContact_Type());
    m_data = dGeomTriMeshDataCreate();
    SetGeom(dCreateTriMesh(nullptr, m_data, &TriangleCallback, &TriangleArrayCallback, &RayTriangleCallback));
}

kxPhysicsTriMesh::~kxPhysicsTriMesh()
{
    kxPhysicsWorld* deferredTo = ReleaseGeom();
    if (!m_data)
        return;
    if (deferredTo)
    {
        // The geom lives until the pass ends and ODE may still read the lists: they go with it.
        auto holder =
            std::make_shared<DeferredMeshData>(DeferredMeshData{m_data, std::move(m_vertices), std::move(m_triangles)});
        deferredTo->DeferRelease([holder] { dGeomTriMeshDataDestroy(holder->data); });
    }
    else
    {
        dGeomTriMeshDataDestroy(m_data);
    }
    m_data = nullptr;
}

void kxPhysicsTriMesh::BuildData()
{
    if (!m_data)
        return;
    const size_t vertexCount = m_vertices.size();
    bool valid = vertexCount <= 0x7FFFFFFF && m_triangles.size() * 3 <= 0x7FFFFFFF;
    for (size_t i = 0; valid && i < m_triangles.size(); ++i)
    {
        const Triangle& t = m_triangles[i];
        for (int32_t index : {t.index0, t.index1, t.index2})
            if (index < 0 || static_cast<size_t>(index) >= vertexCount)
                valid = false;
    }
    if (!valid)
    {
        // ODE would read past the vertex list; an empty mesh collides with nothing.
        kxLog::Warning("kxPhysicsTriMesh: a triangle names a vertex outside the list; the mesh is left empty");
        m_triangles.clear();
    }
    // ODE cannot build a mesh without triangles: such a mesh keeps no data, and the world's
    // queries skip it (it has nothing to collide with anyway).
    if (m_vertices.empty() || m_triangles.empty())
    {
        m_triangles.clear();
        return;
    }
    dGeomTriMeshDataBuildSingle(m_data, m_vertices.data(), 12, static_cast<int>(vertexCount), m_triangles.data(),
                                static_cast<int>(3 * m_triangles.size()), 16);
    if (GetShapeGeom())
        dGeomTriMeshSetData(GetShapeGeom(), m_data);
}
