// A closed car's driver sits inside its body, and the scooter's rider up on the scooter: in the
// quick start in the shipped program on the shipped data ("-F -M -TEST"), in the frame where
// "GO!" shows (the game paused there), the game camera stands level with the top of each
// vehicle of the grid (the computer racers' taxi, pickup and van, and the player's scooter) and
// then level with the bottom of its body, from its side and from behind.
// Each view is drawn three times in one frame: as the program drew it, again with the driver's
// figure folded away, and again with the driver. Looking along the plane of the roof (the
// scooter's saddle) or of the floor, the camera puts that plane on the picture's middle row:
// whatever the driver adds to the picture must lie below the roof's row in a car, reach above
// the saddle's on the scooter, and lie above the floor's row on every vehicle. Pixels that
// differ between the two pictures with the driver are left out.
//
// KX_CABIN_PICTURES names a folder that takes the first picture of each view (".ppm").
#include "app/Program.h"

#include "actors/AnimatedDriver.h"
#include "engine/Engine.h"
#include "render/Skeleton.h"
#include "script/rush/RushStart.h"
#include "tests/app/GrabbingProgram.h"
#include "tests/app/ScreenPicture.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/VehicleDesc.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kCabinFrameMilliseconds = 40;
// Frames between a change and the frame that is kept.
constexpr int kCabinSettleFrames = 3;
// How far from the vehicle's middle the camera stands.
constexpr float kLevelViewDistance = 70.0f;

struct LevelView
{
    const char* name;
    bool side;  // from the vehicle's +X side, else from behind
    bool floor; // level with the bottom of its body, else with its top
};
constexpr LevelView kLevelViews[] = {
    {"side, roof", true, false},
    {"rear, roof", false, false},
    {"side, floor", true, true},
    {"rear, floor", false, true},
};
// Per view, in one frame: with the driver, without, with again.
constexpr size_t kGrabsPerView = 3;

struct LevelShot
{
    std::string vehicle;
    bool closed = false; // a car whose driver sits inside
    LevelView view{};
    size_t grab = 0;                 // the first of its three pictures
    float levelRow = 0.0f;           // the picture row of the plane, as the camera projects it
    float left = 0.0f, right = 0.0f; // the columns of the vehicle's box
};

// The height of the plane the view looks along, in the vehicle's seat frame.
float LevelOf(const kxCar& car, const LevelView& view)
{
    const kxVehicleDesc& desc = *car.GetDesc();
    return desc.boxCentre.y + (view.floor ? -desc.boxHalfExtents.y : desc.boxHalfExtents.y);
}

class LevelFilmer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > 4000)
            kxEngine::Get().SetRunning(false);
        if (kxGameScreen* screen = PlayingGameScreen(); screen && g_grabbingVideo)
            Film(*screen);
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    std::vector<LevelShot> shots;
    // The countdown when the game was paused: just past 0, while the start text says "GO!".
    float pausedAt = 0.0f;

private:
    void Film(kxGameScreen& screen)
    {
        const auto& starts = kxRushStart::List();
        if (m_cars.empty())
        {
            if (!PlayingPlayerCar() || starts.size() != 1 || starts.front()->GetCountdown() > -0.2f)
                return;
            for (const auto& [id, entity] : screen.GetScene().GetEntities())
                if (auto* car = dynamic_cast<kxCar*>(entity); car && car->GetAttachedEntityId() != 0)
                    m_cars.push_back(car->GetId());
            pausedAt = starts.front()->GetCountdown();
            screen.paused = true;
        }
        // Paused without the pause's dimming and words over the picture.
        screen.pauseFade = 0.0f;
        const int step = m_frame++;
        const size_t perCar = std::size(kLevelViews);
        const size_t view = static_cast<size_t>(step / kCabinSettleFrames);
        if (view >= m_cars.size() * perCar)
        {
            kxEngine::Get().SetRunning(false);
            return;
        }
        const int32_t carId = m_cars[view / perCar];
        auto* car = dynamic_cast<kxCar*>(screen.GetScene().Find(carId));
        auto* camera = dynamic_cast<kxEntityCamera*>(&screen.GetGameCamera()->GetEntity());
        if (!car || !camera)
            return;
        const LevelView& level = kLevelViews[view % perCar];
        if (step % kCabinSettleFrames == 0)
            Place(*camera, *car, level);
        if (step % kCabinSettleFrames == kCabinSettleFrames - 1)
        {
            shots.push_back(Measure(*camera, *car, level, g_grabbingVideo->grabs.size()));
            g_grabbingVideo->grabNext = true;
            g_grabbingVideo->afterGrab = [this, carId] { DrawAgainWithoutAndWithTheDriver(carId); };
        }
    }

    // Level with the plane of the vehicle's top or bottom, looking at it along that plane.
    static void Place(kxEntityCamera& camera, const kxCar& car, const LevelView& view)
    {
        const kxVehicleDesc& desc = *car.GetDesc();
        const kxMatrix4 seat = car.GetSeatTransform(true, true, false);
        // In the seat frame: the front is -Z. The camera's look rotation has its view direction
        // as the third row; the game camera keeps it conjugated.
        const float y = LevelOf(car, view);
        const kxVector3 eye = view.side ? kxVector3(kLevelViewDistance, y, desc.boxCentre.z)
                                        : kxVector3(0.0f, y, desc.boxCentre.z + kLevelViewDistance);
        const kxVector3 ahead = view.side ? seat.Row(0) : seat.Row(2);
        const kxVector3 up = seat.Row(1);
        kxMatrix4 look;
        look.SetRow(0, up.Cross(ahead));
        look.SetRow(1, up);
        look.SetRow(2, ahead);
        kxQuaternion orientation;
        orientation.FromMatrix(look);
        camera.SetMode(kxEntityCamera::kFreeMode);
        camera.SetFreePose(eye.Transform(seat), orientation.Conjugate());
        camera.UpdateView();
    }

    static LevelShot Measure(const kxEntityCamera& camera, const kxCar& car, const LevelView& view, size_t grab)
    {
        const kxVehicleDesc& desc = *car.GetDesc();
        const kxMatrix4 seat = car.GetSeatTransform(true, true, false);
        LevelShot shot{desc.name.ToNarrow(), desc.SeatsDriverInside(), view, grab};
        shot.levelRow = camera.Project(kxVector3(0.0f, LevelOf(car, view), desc.boxCentre.z).Transform(seat)).y;
        shot.left = 1e9f;
        shot.right = -1e9f;
        for (int c = 0; c < 8; ++c)
        {
            const kxVector3 h = desc.boxHalfExtents;
            const kxVector3 corner =
                desc.boxCentre + kxVector3(c & 1 ? h.x : -h.x, c & 2 ? h.y : -h.y, c & 4 ? h.z : -h.z);
            const float x = camera.Project(corner.Transform(seat)).x;
            shot.left = std::min(shot.left, x);
            shot.right = std::max(shot.right, x);
        }
        return shot;
    }

    // The frame just drawn, drawn again with the driver's figure folded to a point (every bone
    // matrix zero, so nothing of it is drawn) and again as it was posed; the paused game does
    // not pose it in between.
    static void DrawAgainWithoutAndWithTheDriver(int32_t carId)
    {
        kxGameScreen* screen = PlayingGameScreen();
        GrabbingVideo* video = g_grabbingVideo;
        auto* car = screen ? dynamic_cast<kxCar*>(screen->GetScene().Find(carId)) : nullptr;
        auto* driver =
            car ? dynamic_cast<kxAnimatedDriver*>(screen->GetScene().Find(car->GetAttachedEntityId())) : nullptr;
        if (!driver || !video)
            return;
        kxSkeleton& skeleton = *driver->GetSkeleton();
        std::vector<kxMatrix4> posed;
        kxMatrix4 folded;
        std::fill(&folded.m[0][0], &folded.m[0][0] + 16, 0.0f);
        for (int32_t i = 0; i < skeleton.GetBoneCount(); ++i)
        {
            posed.push_back(skeleton.GetBoneMatrix(i));
            skeleton.SetBoneMatrix(i, folded);
        }
        auto drawAndKeep = [&] {
            video->BeginScene();
            screen->Render();
            video->EndScene();
            video->Keep();
        };
        drawAndKeep();
        for (int32_t i = 0; i < skeleton.GetBoneCount(); ++i)
            skeleton.SetBoneMatrix(i, posed[size_t(i)]);
        drawAndKeep();
    }

    std::vector<int32_t> m_cars;
    int m_frame = 0;
};

using LevelProgram = GrabbingProgram<LevelFilmer>;

bool Differs(uint32_t p, uint32_t q)
{
    return std::abs(Red(p) - Red(q)) + std::abs(Green(p) - Green(q)) + std::abs(Blue(p) - Blue(q)) > 24;
}

// How many of a row's pixels the driver must change to count as showing in that row.
constexpr int32_t kDriverRowPixels = 3;

// The driver's pixels in the vehicle's columns: those that differ from the picture without it
// and not between the two pictures with it.
struct DriverPixels
{
    int32_t topRow = 0;    // the picture's height when there are none
    int32_t bottomRow = 0; // -1 when there are none
    int32_t count = 0;
};

DriverPixels DriverPixelsOf(const LevelShot& shot, const std::vector<Picture>& grabs)
{
    const Picture& with = grabs[shot.grab];
    const Picture& without = grabs[shot.grab + 1];
    const Picture& again = grabs[shot.grab + 2];
    DriverPixels pixels{with.height, -1, 0};
    const int32_t x0 = std::max(0, int32_t(shot.left));
    const int32_t x1 = std::min(with.width, int32_t(shot.right) + 1);
    for (int32_t y = 0; y < with.height; ++y)
    {
        int32_t inRow = 0;
        for (int32_t x = x0; x < x1; ++x)
            if (Differs(with.At(x, y), without.At(x, y)) && !Differs(with.At(x, y), again.At(x, y)))
                ++inRow;
        pixels.count += inRow;
        if (inRow >= kDriverRowPixels)
        {
            pixels.topRow = std::min(pixels.topRow, y);
            pixels.bottomRow = std::max(pixels.bottomRow, y);
        }
    }
    return pixels;
}

TEST(DriverInCabinTest, ACarsDriverShowsNeitherAboveTheRoofNorBelowTheFloorAndTheScooterRiderSitsUpInTheGoFrame)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    LevelProgram program;
    int result = 0;
    {
        const ScriptedClock clock(kCabinFrameMilliseconds);
        result = RunQuickStart(program);
    }
    EXPECT_EQ(result, 0);
    ASSERT_NE(program.input, nullptr);
    // "GO!" stands for a second and a half after the off.
    EXPECT_LT(program.input->pausedAt, 0.0f);
    EXPECT_GT(program.input->pausedAt, -1.0f);
    const std::vector<LevelShot>& shots = program.input->shots;
    ASSERT_EQ(shots.size(), 4 * std::size(kLevelViews)) << "the grid was not filmed";
    ASSERT_EQ(program.grabs.size(), shots.size() * kGrabsPerView);
    std::vector<std::string> closed;
    for (const LevelShot& shot : shots)
    {
        const DriverPixels driver = DriverPixelsOf(shot, program.grabs);
        SCOPED_TRACE(shot.vehicle + " from the " + shot.view.name);
        std::string name = shot.vehicle + "-" + shot.view.name;
        std::replace(name.begin(), name.end(), ' ', '-');
        name.erase(std::remove(name.begin(), name.end(), ','), name.end());
        KeepPicture("KX_CABIN_PICTURES", program.grabs[shot.grab], name);
        // The plane's row, rounded either way by a pixel.
        if (shot.view.floor)
        {
            EXPECT_LT(driver.bottomRow, int32_t(shot.levelRow) - 1) << "the driver shows below the floor";
            continue;
        }
        if (shot.closed)
        {
            EXPECT_GT(driver.topRow, int32_t(shot.levelRow) + 1) << "the driver shows above the roof";
            if (shot.view.side)
                closed.push_back(shot.vehicle);
            continue;
        }
        EXPECT_GT(driver.count, 200) << "the rider is not drawn";
        EXPECT_LT(driver.topRow, int32_t(shot.levelRow) - 40) << "the rider does not sit up on the saddle";
    }
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (std::vector<std::string>{"Pickup", "Taxi", "Van"}));
}

} // namespace
