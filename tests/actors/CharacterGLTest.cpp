// A character on foot on the OpenGL device (SDL's offscreen driver) over the shipped sample data
// and shaders: standing in a street of the demo city, it is drawn where it stands, in its
// colours, whether the device skins it or the processor does; a character taken off the street
// is not drawn.
#include "tests/world/game/ScreenOnGL.h"

#include "actors/Character.h"
#include "tools/figuremaker/FigureSamples.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr int32_t kWidth = ScreenOnGL::kWidth, kHeight = ScreenOnGL::kHeight;

// The sample figure's blue shirt, and its face (skin, which the dark hair must not hide).
bool IsShirt(const Rgb& c)
{
    return c.b > c.r + 40 && c.b > c.g + 20;
}
bool IsSkin(const Rgb& c)
{
    return c.r > c.b + 25 && c.g > c.b + 10 && c.r > 80;
}

struct CharacterInTheStreet : ScreenOnGL
{
    void Build()
    {
        std::map<std::string, std::vector<uint8_t>> files;
        figuremaker::AddFigureSamples(files);
        ScreenOnGL::Build("Skies\\Evening1", files);
        if (testing::Test::HasFatalFailure())
            return;
        camera->camera.SetPosition({520.0f, 14.0f, -5.0f});
        camera->camera.SetOrientation(QuaternionFromAxisAngle(kxVector3::AxisY, kxPi));
        camera->camera.Update();
    }
    ~CharacterInTheStreet()
    {
        if (character)
            screen->GetScene().DeleteEntity(character);
        screen->GetScene().FlushDeletes();
    }
    // A character facing the camera, 40 units in front of it, made as the device's flags say.
    void Place()
    {
        kxCharacterServices services;
        services.physics = &screen->GetWorld().GetPhysicsWorld();
        services.video = video;
        services.worldParams = screen->GetWorldParams();
        character = new kxCharacter(kxString("Player\\Hero"), services);
        screen->GetScene().AddEntity(character);
        character->PlaceAt({520.0f, 0.0f, 20.0f}, kxQuaternion(), 0);
    }
    template <typename Test>
    int Count(const std::vector<uint32_t>& pixels, Test test, int x0, int x1, int y0, int y1) const
    {
        int count = 0;
        for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x)
                count += test(Unpack(pixels[static_cast<size_t>(y * kWidth + x)])) ? 1 : 0;
        return count;
    }

    kxCharacter* character = nullptr;
};

TEST(CharacterGL, ACharacterOnFootIsDrawnInTheStreetWithTheShippedShaders)
{
    for (bool onDevice : {true, false})
    {
        SCOPED_TRACE(onDevice ? "skinned on the device" : "skinned on the processor");
        CharacterInTheStreet street;
        street.Build();
        if (HasFatalFailure())
            return;
        const int32_t flags = street.video->GetFlags();
        street.video->SetFlags(onDevice ? flags | kxVideo_HardwareVertexProcessing
                                        : flags & ~kxVideo_HardwareVertexProcessing);
        street.Place();
        street.video->SetFlags(flags);

        // The chest (about 13 units up the 18-unit figure) is where the camera projects it.
        const kxVector2 chest = street.camera->camera.Project({520.0f, 12.5f, 20.0f});
        const int cx = int(chest.x), cy = int(chest.y);
        ASSERT_TRUE(cx > 10 && cx < kWidth - 10 && cy > 10 && cy < kHeight - 10) << cx << ", " << cy;
        const std::vector<uint32_t> frame = street.Frame();
        EXPECT_GT(street.Count(frame, IsShirt, cx - 6, cx + 6, cy - 6, cy + 6), 40);
        // Nothing of it far to the sides.
        EXPECT_EQ(street.Count(frame, IsShirt, 0, 20, 0, kHeight), 0);
        // It faces the camera: the face shows in front of the hair at the back of its head.
        const kxVector2 face = street.camera->camera.Project({520.0f, 16.0f, 20.0f});
        EXPECT_GT(street.Count(frame, IsSkin, int(face.x) - 3, int(face.x) + 3, int(face.y) - 2, int(face.y) + 2), 12);

        street.character->Deactivate();
        const std::vector<uint32_t> gone = street.Frame();
        EXPECT_EQ(street.Count(gone, IsShirt, cx - 6, cx + 6, cy - 6, cy + 6), 0);
    }
}

} // namespace
