// Camera places along the demo race's ring, where the picture comparisons and the world
// benchmarks stand: six on each leg of the ring, each at street level and at chase height
// behind it, looking on along the leg (48 places on the shipped ring of four legs).
#pragma once

#include "engine/math/Camera.h"
#include "tools/missionmaker/SampleMissions.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Where a camera stands and where it looks.
struct RoutePlace
{
    kxVector3 eye, target;
};

inline std::vector<RoutePlace> RaceRoutePlaces()
{
    const std::vector<kxVector3> course = missionmaker::DemoRaceCourse();
    std::vector<RoutePlace> places;
    for (size_t k = 0; k < course.size(); ++k)
    {
        const kxVector3 from = course[(k + course.size() - 1) % course.size()], to = course[k];
        const kxVector3 along = (to - from) * (1.0f / VectorLength(to - from));
        for (int32_t step = 0; step < 6; ++step)
        {
            const kxVector3 ground = from + (to - from) * (static_cast<float>(step) / 6.0f);
            places.push_back({ground + kxVector3(0.0f, 4.0f, 0.0f), ground + along * 100.0f + kxVector3(0.0f, 4.0f, 0.0f)});
            places.push_back({ground - along * 30.0f + kxVector3(0.0f, 20.0f, 0.0f),
                              ground + along * 60.0f + kxVector3(0.0f, 4.0f, 0.0f)});
        }
    }
    return places;
}

// Turns the camera about the up axis to face the target (level: no pitch) and updates it.
inline void TurnCameraTowards(kxCamera& camera, const kxVector3& target)
{
    kxVector3 wanted = target - camera.GetPosition();
    wanted.y = 0.0f;
    wanted = wanted * (1.0f / std::max(VectorLength(wanted), 1e-6f));
    const float angle = std::atan2(wanted.x, wanted.z);
    float best = -2.0f;
    kxQuaternion chosen;
    // The view's third column is the camera's forward axis in world space.
    for (const float turn : {angle, -angle, kxPi - angle, angle - kxPi})
    {
        camera.SetOrientation(QuaternionFromAxisAngle(kxVector3::AxisY, turn));
        camera.Update();
        const float along = Dot(TransposeMatrix(camera.GetView()).Row(2), wanted);
        if (along > best)
        {
            best = along;
            chosen = camera.GetOrientation();
        }
    }
    camera.SetOrientation(chosen);
    camera.Update();
}
