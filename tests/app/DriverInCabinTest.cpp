// A closed car's driver sits under its roof, and the scooter's rider on the scooter: in the quick
// start in the shipped program on the shipped data ("-F -M -TEST"), in the frame where "GO!"
// shows (the game paused there, so no vehicle moves), the game camera stands level with the top
// of each vehicle of the grid (the computer racers' hatchback, muscle car and police car, and
// the player's scooter), from its side and from behind, and films it with its driver, with the
// driver's figure folded away, and with the driver again. Looking along the plane of the roof
// (the scooter's saddle), the camera puts that plane on the picture's middle row: whatever the
// driver adds to the picture must lie below that row in a car and reach above it on the scooter.
// Pixels that differ between the two pictures with the driver (the town's walkers go on moving
// while the game is paused) are left out.
#include "app/Program.h"

#include "actors/AnimatedDriver.h"
#include "engine/Engine.h"
#include "script/rush/RushStart.h"
#include "tests/app/GrabbingProgram.h"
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
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kCabinFrameMilliseconds = 40;
// Frames between a change and the frame that is kept.
constexpr int kCabinSettleFrames = 3;
// How far from the vehicle's middle the camera stands.
constexpr float kLevelViewDistance = 70.0f;

enum class LevelView
{
    Side, // from the vehicle's +X side
    Rear, // from behind
};
constexpr LevelView kLevelViews[] = {LevelView::Side, LevelView::Rear};
constexpr const char* kLevelViewNames[] = {"side", "rear"};
// Per view: with the driver, without, with again.
constexpr size_t kGrabsPerView = 3;

struct LevelShot
{
    std::string vehicle;
    bool closed = false; // a car whose driver sits inside
    LevelView view = LevelView::Side;
    size_t grab = 0;                 // the first of its three pictures
    float topRow = 0.0f;             // the picture row of the vehicle's top, as the camera projects it
    float left = 0.0f, right = 0.0f; // the columns of its box
};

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
        const size_t perCar = std::size(kLevelViews) * kGrabsPerView;
        const size_t grab = static_cast<size_t>(step / kCabinSettleFrames);
        if (grab >= m_cars.size() * perCar)
        {
            kxEngine::Get().SetRunning(false);
            return;
        }
        auto* car = dynamic_cast<kxCar*>(screen.GetScene().Find(m_cars[grab / perCar]));
        auto* camera = dynamic_cast<kxEntityCamera*>(&screen.GetGameCamera()->GetEntity());
        auto* driver =
            car ? dynamic_cast<kxAnimatedDriver*>(screen.GetScene().Find(car->GetAttachedEntityId())) : nullptr;
        if (!car || !camera || !driver)
            return;
        const LevelView view = kLevelViews[grab % perCar / kGrabsPerView];
        const size_t take = grab % kGrabsPerView;
        if (step % kCabinSettleFrames == 0)
        {
            if (take == 0)
                Place(*camera, *car, view);
            ShowDriver(*driver, take != 1);
        }
        if (step % kCabinSettleFrames == kCabinSettleFrames - 1)
        {
            if (take == 0)
                shots.push_back(Measure(*camera, *car, view, m_grabs));
            ++m_grabs;
            g_grabbingVideo->grabNext = true;
        }
    }

    // The top of the vehicle's box in its seat frame, where its model and driver are drawn.
    static float TopOf(const kxCar& car)
    {
        const kxVehicleDesc& desc = *car.GetDesc();
        return desc.boxCentre.y + desc.boxHalfExtents.y;
    }

    // Level with the top of the vehicle, looking at it along the plane of its top.
    static void Place(kxEntityCamera& camera, const kxCar& car, LevelView view)
    {
        const kxVehicleDesc& desc = *car.GetDesc();
        const kxMatrix4 seat = car.GetSeatTransform(true, true, false);
        // In the seat frame: the front is -Z. The camera's look rotation has its view direction
        // as the third row; the game camera keeps it conjugated.
        const bool side = view == LevelView::Side;
        const kxVector3 eye = side ? kxVector3(kLevelViewDistance, TopOf(car), desc.boxCentre.z)
                                   : kxVector3(0.0f, TopOf(car), desc.boxCentre.z + kLevelViewDistance);
        const kxVector3 ahead = side ? seat.Row(0) : seat.Row(2);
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

    static LevelShot Measure(const kxEntityCamera& camera, const kxCar& car, LevelView view, size_t grab)
    {
        const kxVehicleDesc& desc = *car.GetDesc();
        const kxMatrix4 seat = car.GetSeatTransform(true, true, false);
        LevelShot shot{desc.name.ToNarrow(), desc.SeatsDriverInside(), view, grab};
        shot.topRow = camera.Project(kxVector3(0.0f, TopOf(car), desc.boxCentre.z).Transform(seat)).y;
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

    // The driver's figure drawn as posed, or folded to a point (every bone matrix zero) so that
    // nothing of it is drawn; the paused game does not pose it again.
    void ShowDriver(kxAnimatedDriver& driver, bool show)
    {
        kxSkeleton& skeleton = *driver.GetSkeleton();
        const int32_t count = skeleton.GetBoneCount();
        if (show)
        {
            if (m_kept.size() == size_t(count))
                for (int32_t i = 0; i < count; ++i)
                    skeleton.SetBoneMatrix(i, m_kept[size_t(i)]);
            m_kept.clear();
            return;
        }
        kxMatrix4 folded;
        std::fill(&folded.m[0][0], &folded.m[0][0] + 16, 0.0f);
        for (int32_t i = 0; i < count; ++i)
        {
            m_kept.push_back(skeleton.GetBoneMatrix(i));
            skeleton.SetBoneMatrix(i, folded);
        }
    }

    std::vector<int32_t> m_cars;
    std::vector<kxMatrix4> m_kept;
    int m_frame = 0;
    size_t m_grabs = 0;
};

using LevelProgram = GrabbingProgram<LevelFilmer>;

bool Differs(uint32_t p, uint32_t q)
{
    return std::abs(Red(p) - Red(q)) + std::abs(Green(p) - Green(q)) + std::abs(Blue(p) - Blue(q)) > 24;
}

// The driver's pixels in the vehicle's columns: those that differ from the picture without it
// and not between the two pictures with it.
// How many of a row's pixels the driver must change to count as showing in that row.
constexpr int32_t kDriverRowPixels = 3;

struct DriverPixels
{
    int32_t topRow = 0; // the picture's height when there are none
    int32_t count = 0;
};

DriverPixels DriverPixelsOf(const LevelShot& shot, const std::vector<Picture>& grabs)
{
    const Picture& with = grabs[shot.grab];
    const Picture& without = grabs[shot.grab + 1];
    const Picture& again = grabs[shot.grab + 2];
    DriverPixels pixels{with.height, 0};
    const int32_t x0 = std::max(0, int32_t(shot.left));
    const int32_t x1 = std::min(with.width, int32_t(shot.right) + 1);
    for (int32_t y = 0; y < with.height; ++y)
    {
        int32_t inRow = 0;
        for (int32_t x = x0; x < x1; ++x)
            if (Differs(with.At(x, y), without.At(x, y)) && !Differs(with.At(x, y), again.At(x, y)))
                ++inRow;
        pixels.count += inRow;
        // A head is several pixels across; a pixel or two is a walker's or a light's flicker
        // that happened to match again in the third picture.
        if (inRow >= kDriverRowPixels)
            pixels.topRow = std::min(pixels.topRow, y);
    }
    return pixels;
}

TEST(DriverInCabinTest, AClosedCarsDriverStaysUnderItsRoofAndTheScooterRiderSitsOnTopInTheGoFrame)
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
        const char* view = kLevelViewNames[int(shot.view)];
        SCOPED_TRACE(shot.vehicle + " from the " + view);
        // The top's row, rounded either way by a pixel.
        if (shot.closed)
        {
            EXPECT_GT(driver.topRow, int32_t(shot.topRow) + 1) << "the driver shows above the roof";
            if (shot.view == LevelView::Side)
                closed.push_back(shot.vehicle);
            continue;
        }
        EXPECT_GT(driver.count, 200) << "the rider is not drawn";
        EXPECT_LT(driver.topRow, int32_t(shot.topRow) - 40) << "the rider does not sit up on the saddle";
    }
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (std::vector<std::string>{"Hatch", "Muscle", "Police"}));
}

} // namespace
