// Pedestrians on the OpenGL device (SDL's offscreen driver) over the shipped sample data: ambient
// pedestrians of the generated kinds stand on the demo city's sidewalk nodes in front of the game
// camera, and the frame drawn as the engine draws it shows them where they stand.
#include "tests/world/game/ScreenOnGL.h"

#include "actors/AmbientPed.h"
#include "engine/math/Camera.h"
#include "engine/scene/Scene.h"
#include "tools/pedmaker/PedestrianSamples.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct PedestriansOnTheSidewalk : ScreenOnGL
{
    void Build()
    {
        std::map<std::string, std::vector<uint8_t>> files;
        pedmaker::AddPedestrianSamples(files);
        ScreenOnGL::Build("Skies\\Evening1", files);
        if (testing::Test::HasFatalFailure())
            return;
        ASSERT_EQ(LoadPedestrianKinds(video, screen->GetWorldParams()), 5);
        services.scene = &screen->GetScene();
        services.physics = &screen->GetWorld().GetPhysicsWorld();
        services.video = video;
        services.worldParams = screen->GetWorldParams();
        services.path = &screen->GetWorld().GetGraphs().path;
    }
    ~PedestriansOnTheSidewalk()
    {
        if (screen)
        {
            for (kxAmbientPed* pedestrian : pedestrians)
                screen->GetScene().DeleteEntity(pedestrian);
            screen->GetScene().FlushDeletes();
        }
        PedestrianKinds().clear();
    }

    struct Spot
    {
        int32_t node;
        kxVector3 point;
    };
    // Points of the sidewalk lines (between linked path nodes) that the camera sees from near to
    // far units ahead, near the street.
    std::vector<Spot> SpotsInView(float near = 60.0f, float far = 400.0f) const
    {
        std::vector<Spot> found;
        const std::vector<PathNode>& path = *services.path;
        const kxVector3 eye = camera->camera.GetPosition();
        for (int32_t i = 0; i < static_cast<int32_t>(path.size()); ++i)
            for (int32_t link : path[size_t(i)].links)
                for (float t = 0.25f; t < 1.0f; t += 0.25f)
                {
                    const kxVector3 p = LerpVector3(path[size_t(i)].position, path[size_t(link)].position, t);
                    const float ahead = p.z - eye.z;
                    bool apart = true;
                    for (const Spot& spot : found)
                        apart = apart && VectorLength(spot.point - p) > 40.0f;
                    if (apart && ahead > near && ahead < far && std::fabs(p.x - eye.x) < ahead * 0.5f)
                        found.push_back({i, p});
                }
        return found;
    }

    kxPedServices services;
    std::vector<kxAmbientPed*> pedestrians;
};

} // namespace

TEST(PedestrianGLTest, PedestriansShowOnTheDemoCitysSidewalks)
{
    PedestriansOnTheSidewalk street;
    street.Build();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const std::vector<PedestriansOnTheSidewalk::Spot> spots = street.SpotsInView();
    ASSERT_FALSE(spots.empty()) << "no sidewalk in front of the camera";
    const std::vector<uint32_t> empty = street.Frame();

    const char* kinds[] = {"Walker", "Shopper", "COP", "TERRORIST"};
    std::vector<kxVector2> heads;
    for (size_t i = 0; i < spots.size() && i < 4; ++i)
    {
        auto* pedestrian = new kxAmbientPed(street.services, FindPedestrianKind(kxString(kinds[i])));
        pedestrian->Spawn({street.services.path, spots[i].node}, 0.0f);
        // On the sidewalk, facing the camera.
        pedestrian->SetPosition(spots[i].point);
        pedestrian->SetRotation(QuaternionFromAxisAngle(kxVector3::AxisY, kxPi));
        street.pedestrians.push_back(pedestrian);
        heads.push_back(street.camera->camera.Project(pedestrian->GetPosition() + kxVector3(0.0f, 9.0f, 0.0f)));
    }
    const std::vector<uint32_t> shown = street.Frame();

    // Around each pedestrian's middle the picture changed: its body stands there (a far one is
    // only a few pixels wide, and a dark uniform on the dark street changes even fewer).
    int changedNear = 0;
    for (size_t i = 0; i < heads.size(); ++i)
    {
        int changed = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const int x = static_cast<int>(heads[i].x) + dx, y = static_cast<int>(heads[i].y) + dy;
                if (x < 0 || y < 0 || x >= ScreenOnGL::kWidth || y >= ScreenOnGL::kHeight)
                    continue;
                const size_t at = static_cast<size_t>(y * ScreenOnGL::kWidth + x);
                changed += Difference(empty[at], shown[at]) > 40 ? 1 : 0;
            }
        EXPECT_GE(changed, 1) << "pedestrian " << i << " at " << heads[i].x << ", " << heads[i].y;
        changedNear += changed;
    }
    EXPECT_GE(changedNear, 20);
    // And nowhere far from them: they are drawn where they stand.
    int changedFar = 0;
    for (int y = 0; y < ScreenOnGL::kHeight; ++y)
        for (int x = 0; x < ScreenOnGL::kWidth; ++x)
        {
            bool near = false;
            for (const kxVector2& head : heads)
                near = near || (std::fabs(head.x - float(x)) < 30.0f && std::fabs(head.y - float(y)) < 40.0f);
            const size_t at = static_cast<size_t>(y * ScreenOnGL::kWidth + x);
            changedFar += !near && Difference(empty[at], shown[at]) > 40 ? 1 : 0;
        }
    EXPECT_LT(changedFar, 20);
}

// Beyond 250 units a pedestrian asks an occlusion query, in pass 2, whether it can be seen; the
// figure shaders and the unit box ship with a pass there, so one in the open stays drawn frame
// after frame once the answers have come back, and the device refuses none of its draws.
TEST(PedestrianGLTest, APedestrianFourHundredUnitsAwayStaysDrawnOnceItsQueriesAnswer)
{
    PedestriansOnTheSidewalk street;
    street.Build();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const std::vector<PedestriansOnTheSidewalk::Spot> spots = street.SpotsInView(380.0f, 420.0f);
    ASSERT_FALSE(spots.empty()) << "no sidewalk 400 units in front of the camera";
    const std::vector<uint32_t> empty = street.Frame();

    auto* pedestrian = new kxAmbientPed(street.services, FindPedestrianKind(kxString("Walker")));
    pedestrian->Spawn({street.services.path, spots[0].node}, 0.0f);
    pedestrian->SetPosition(spots[0].point);
    pedestrian->SetRotation(QuaternionFromAxisAngle(kxVector3::AxisY, kxPi));
    street.pedestrians.push_back(pedestrian);
    const kxVector2 middle = street.camera->camera.Project(pedestrian->GetPosition() + kxVector3(0.0f, 9.0f, 0.0f));
    const auto changedAround = [&](const std::vector<uint32_t>& shown) {
        int changed = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const int x = static_cast<int>(middle.x) + dx, y = static_cast<int>(middle.y) + dy;
                if (x >= 0 && y >= 0 && x < ScreenOnGL::kWidth && y < ScreenOnGL::kHeight)
                    changed += Difference(empty[size_t(y * ScreenOnGL::kWidth + x)],
                                          shown[size_t(y * ScreenOnGL::kWidth + x)]) > 40;
            }
        return changed;
    };
    // Frames enough for several queries to begin, be answered and age (ten polls each).
    for (int frame = 0; frame < 40; ++frame)
        street.Frame();
    EXPECT_FALSE(pedestrian->IsOccluded()) << "its query counted nothing";
    EXPECT_GE(changedAround(street.Frame()), 1) << "not drawn at " << middle.x << ", " << middle.y;
    for (const kxString& refused : street.video->GetRefusedDraws())
        ADD_FAILURE() << refused.ToNarrow();
}
