// The cut-scene bars and the screen image as the game screen draws them on the OpenGL device
// (SDL's offscreen driver), with the shipped shaders, text style and showcase picture, read
// back: black bands with the subtitle in the lower one, and the picture fading in over the town.
#include "script/presentation/CutSceneBars.h"
#include "script/presentation/ScreenImage.h"
#include "script/presentation/ShowModel.h"
#include "tests/world/game/ScreenOnGL.h"
#include "tools/missionmaker/ShowcaseMission.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

namespace
{
constexpr int32_t kWidth = ScreenOnGL::kWidth, kHeight = ScreenOnGL::kHeight;

uint32_t At(const std::vector<uint32_t>& frame, int32_t x, int32_t y)
{
    return frame[static_cast<size_t>(y * kWidth + x)];
}

// The brightest pixel of rows y0 .. y1 - 1 (sum of the channels).
int Brightest(const std::vector<uint32_t>& frame, int32_t y0, int32_t y1)
{
    int best = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            best = std::max(best, Unpack(At(frame, x, y)).Sum());
    return best;
}

// The game that holds the subtitle; it brings a camera of its own, which stands where the
// fixture's stood.
void StartGame(ScreenOnGL& gl)
{
    auto* game = new kxScriptGame(*gl.screen, u"Scripts\\Showcase.kxScript");
    gl.screen->GetScene().AddEntity(game);
    gl.screen->SetCurrentGame(game);
    auto* camera = dynamic_cast<TestCamera*>(gl.screen->GetGameCamera());
    ASSERT_NE(camera, nullptr);
    gl.camera = camera;
    camera->camera.SetViewport({0, 0, kWidth, kHeight});
    camera->camera.SetPosition({520.0f, 15.0f, -40.0f});
    camera->camera.SetOrientation(QuaternionFromAxisAngle(kxVector3::AxisY, kxPi));
    camera->camera.SetFarPlane(4000.0f);
    camera->camera.Update();
}

TEST(PresentationGL, BarsWithTheSubtitleThenThePictureFadingIn)
{
    ScreenOnGL gl;
    gl.Build("Skies\\Evening1", {{"Textures/Showcase.KXT", missionmaker::ShowcaseImageBytes()}});
    if (HasFatalFailure())
        return;
    StartGame(gl);
    if (HasFatalFailure())
        return;
    const std::vector<uint32_t> town = gl.Frame();
    ASSERT_EQ(town.size(), static_cast<size_t>(kWidth * kHeight));
    // The bands' rows: a sixth of the height at the top and at the bottom.
    const int32_t band = kHeight / 6;
    ASSERT_GT(Brightest(town, 0, band), 60) << "the town shows where the top band goes";

    kxCutSceneBars* bars = new kxCutSceneBars();
    gl.screen->GetScene().AddEntity(bars);
    int32_t sender = 0;
    bars->HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    const std::vector<uint32_t> barsOnly = gl.Frame();
    gl.screen->GetCurrentGame()->ShowMessage(0, kxString(u"WWWW MMMM WWWW"));
    const std::vector<uint32_t> subtitled = gl.Frame();

    EXPECT_LE(Brightest(barsOnly, 0, band - 1), 3);
    EXPECT_LE(Brightest(barsOnly, kHeight - band + 1, kHeight), 3);
    EXPECT_EQ(At(barsOnly, kWidth / 2, kHeight / 2), At(town, kWidth / 2, kHeight / 2));
    // The subtitle, white, in the lower band from x 15 of 800, nothing in the upper band.
    EXPECT_GT(Brightest(subtitled, kHeight - band + 1, kHeight), 600);
    EXPECT_LE(Brightest(subtitled, 0, band - 1), 3);
    int32_t leftmost = kWidth;
    for (int32_t y = kHeight - band + 1; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (Unpack(At(subtitled, x, y)).Sum() > 300)
                leftmost = std::min(leftmost, x);
    EXPECT_GE(leftmost, 15 * kWidth / 800 - 1);
    EXPECT_LT(leftmost, 15 * kWidth / 800 + 4);

    uint8_t zero = 0;
    bars->HandleMessage(kxTriggerReset_Type().id, &zero, sizeof(zero), 0);
    EXPECT_EQ(gl.Frame(), town);

    // The picture over the whole screen: its yellow disc in the middle, fading in over 0.5 s.
    kxScreenImage* image = new kxScreenImage();
    image->imageName = "Showcase.KXT";
    image->linkEffectsVolume = 0;
    gl.screen->GetScene().AddEntity(image);
    image->HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    ASSERT_NE(image->GetTexture(), nullptr);
    const auto advance = [&](float dt) { image->HandleMessage(kxUpdate_Type().id, &dt, sizeof(dt), 0); };
    const Rgb disc = Unpack(missionmaker::kShowcaseDisc);
    const auto fromDisc = [&](uint32_t pixel) {
        const Rgb p = Unpack(pixel);
        return std::abs(p.r - disc.r) + std::abs(p.g - disc.g) + std::abs(p.b - disc.b);
    };
    const int32_t cx = kWidth / 2, cy = kHeight / 2;
    EXPECT_LE(Difference(At(gl.Frame(), cx, cy), At(town, cx, cy)), 3); // f = 0: not yet
    advance(0.25f);
    const uint32_t half = At(gl.Frame(), cx, cy);
    advance(0.5f);
    const std::vector<uint32_t> shown = gl.Frame();
    EXPECT_LE(fromDisc(At(shown, cx, cy)), 30);
    // Half way the town still shows through.
    EXPECT_GT(fromDisc(half), 60);
    EXPECT_GT(Difference(half, At(town, cx, cy)), 60);
    EXPECT_LT(fromDisc(half), fromDisc(At(town, cx, cy)));
    // The corner holds the picture's dark gradient, not the town.
    EXPECT_LE(Unpack(At(shown, 2, 2)).Sum(), 120);
}

} // namespace

namespace
{
// The model stands in the view at the node's pose, or on a listed node's subject, and goes with
// a reset.
TEST(PresentationGL, TheModelStandsAtItsPoseInTheWorldView)
{
    ScreenOnGL gl;
    gl.Build("Skies\\Evening1", {{"Models/ShowcaseArrow.KXM", missionmaker::ShowcaseArrowBytes()}});
    if (HasFatalFailure())
        return;
    const std::vector<uint32_t> town = gl.Frame();

    kxShowModel* model = new kxShowModel();
    model->modelName = "Models\\ShowcaseArrow.KXM";
    model->position = {520.0f, 5.0f, 0.0f}; // 40 units ahead of the camera
    gl.screen->GetScene().AddEntity(model);
    int32_t sender = 0;
    model->HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    ASSERT_NE(model->GetModel(), nullptr);
    const std::vector<uint32_t> shown = gl.Frame();
    int changed = 0;
    for (size_t i = 0; i < town.size(); ++i)
        changed += Difference(town[i], shown[i]) > 40 ? 1 : 0;
    EXPECT_GT(changed, 100) << "the arrow covers part of the view";

    uint8_t zero = 0;
    model->HandleMessage(kxTriggerReset_Type().id, &zero, sizeof(zero), 0);
    EXPECT_EQ(model->GetModel(), nullptr);
    EXPECT_EQ(gl.Frame(), town);
}
} // namespace
