// One physics tick (collision pass and step of 1/75 s) with 500 boxes and spheres resting
// on a 20 000-triangle ground mesh, the load of a busy level.
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/PhysicsTriMesh.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// A gently rolling grid of 100 x 100 squares (20 000 triangles), 2 units per square.
void FillGround(kxPhysicsTriMesh& mesh)
{
    const int cells = 100;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            mesh.Vertices().push_back(
                {float(x * 2 - cells), 0.3f * std::sin(x * 0.4f) * std::cos(z * 0.3f), float(z * 2 - cells)});
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
        {
            const int32_t i = z * (cells + 1) + x;
            mesh.Triangles().push_back({i, i + cells + 1, i + 1, 0});
            mesh.Triangles().push_back({i + 1, i + cells + 1, i + cells + 2, 0});
        }
    mesh.BuildData();
}
} // namespace

static void BM_PhysicsTick500BodiesOnMesh(benchmark::State& state)
{
    const float tick = 1.0f / 75.0f;
    kxPhysicsWorld world;
    world.SetGravity({0.0f, -9.81f, 0.0f});
    world.CreateSpace({0.0f, 0.0f, 0.0f}, {220.0f, 220.0f, 220.0f}, 6);
    kxPhysicsTriMesh ground;
    FillGround(ground);
    ground.AddToWorld(&world);

    std::vector<std::unique_ptr<kxPhysicsObject>> shapes;
    std::vector<std::unique_ptr<kxRigidBody>> bodies;
    for (int i = 0; i < 500; ++i)
    {
        if (i % 2)
            shapes.push_back(std::make_unique<kxPhysicsBox>(kxVector3(0.5f, 0.5f, 0.5f)));
        else
            shapes.push_back(std::make_unique<kxPhysicsSphere>(0.5f));
        auto body = std::make_unique<kxRigidBody>(&world);
        body->SetMass(1.0f);
        body->SetSphereInertia(0.5f);
        body->SetListener(shapes.back().get());
        body->SetPosition({float(i % 25) * 6.0f - 72.0f, 1.0f, float(i / 25) * 6.0f - 57.0f});
        body->SetTracked(true);
        body->Enable();
        shapes.back()->AddToWorld(&world);
        bodies.push_back(std::move(body));
    }
    // Settle them so the measured ticks are the steady state, with every body kept awake.
    for (int i = 0; i < 30; ++i)
    {
        world.Collide();
        world.Step(tick);
    }
    for (auto _ : state)
    {
        for (auto& body : bodies)
            body->Enable();
        world.Collide();
        world.Step(tick);
    }
    state.counters["contacts"] = world.GetStats().pointsMixed;
    bodies.clear();
    shapes.clear();
}
BENCHMARK(BM_PhysicsTick500BodiesOnMesh)->Unit(benchmark::kMillisecond);
