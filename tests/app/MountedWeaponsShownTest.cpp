// A weapon mounted on a vehicle shows on it: in the quick start in the shipped program on the
// shipped data ("-F -M -TEST"), with the game paused before the off (nothing moves), the game
// camera films each of the grid's vehicles in turn (the player's scooter and the computer
// racers' taxi, pickup and van) from its chase setup, bare and then with each
// weapon that draws a model mounted (the rocket pods, the missile and the minigun), and the
// frame changes where the weapon is.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/scene/FrameMessages.h"
#include "script/rush/RushStart.h"
#include "tests/app/GrabbingProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/weapons/CarWeapon.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kShownFrameMilliseconds = 50;
// Frames for the paused game to settle, and between a change and the frame that shows it.
constexpr int kFilmPauseFrames = 10;
constexpr int kFilmSettleFrames = 3;

struct FilmShot
{
    std::string vehicle;
    std::string weapon; // empty: bare
    size_t grab = 0;    // index into the program's pictures
};

const std::vector<std::pair<kxWeaponKind, std::string>>& ShownKinds()
{
    static const std::vector<std::pair<kxWeaponKind, std::string>> kinds = {
        {kxWeaponKind::Rocket, "rocket pods"}, {kxWeaponKind::Missile, "missile"}, {kxWeaponKind::MiniGun, "minigun"}};
    return kinds;
}

class WeaponFilmer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > 3000)
            kxEngine::Get().SetRunning(false);
        if (kxGameScreen* screen = PlayingGameScreen(); screen && g_grabbingVideo)
            Film(*screen);
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    std::vector<FilmShot> shots;
    size_t grabs = 0;

private:
    void Film(kxGameScreen& screen)
    {
        const auto& starts = kxRushStart::List();
        if (m_cars.empty())
        {
            if (!PlayingPlayerCar() || starts.size() != 1 || starts.front()->GetCountdown() <= 0.0f)
                return;
            for (const auto& [id, entity] : screen.GetScene().GetEntities())
                if (auto* car = dynamic_cast<kxCar*>(entity); car && car->GetAttachedEntityId() != 0)
                    m_cars.push_back(car->GetId());
            if (m_cars.size() < 4)
            {
                m_cars.clear();
                return;
            }
            screen.paused = true;
        }
        // Paused without the pause's dimming and words over the picture.
        screen.pauseFade = 0.0f;
        if (++m_frame < kFilmPauseFrames)
            return;
        const int step = m_frame - kFilmPauseFrames;
        const size_t perCar = 1 + ShownKinds().size();
        const size_t shot = static_cast<size_t>(step / kFilmSettleFrames);
        if (shot >= m_cars.size() * perCar)
        {
            kxEngine::Get().SetRunning(false);
            return;
        }
        auto* car = dynamic_cast<kxCar*>(screen.GetScene().Find(m_cars[shot / perCar]));
        auto* camera = dynamic_cast<kxEntityCamera*>(&screen.GetGameCamera()->GetEntity());
        if (!car || !camera)
            return;
        const size_t kind = shot % perCar;
        if (step % kFilmSettleFrames == 0)
        {
            // Film the car, bare or with the weapon.
            camera->SetMode(0);
            camera->SetTargetId(car->GetId());
            camera->SnapToTarget();
            if (kind == 0)
                car->SetWeapon(nullptr);
            else
                screen.GetServices().AttachCarWeapon(*car, ShownKinds()[kind - 1].first, true,
                                                     screen.GetScene().NextId());
            // A second of the weapon's own ticks (the game stands paused): the minigun rises out
            // of the body as it does in the second after it is mounted.
            if (kxCarWeapon* weapon = kind == 0 ? nullptr : car->GetWeapon())
                for (int tick = 0; tick < 75; ++tick)
                {
                    float dt = 1.0f / 75.0f;
                    weapon->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
                }
        }
        if (step % kFilmSettleFrames == kFilmSettleFrames - 1)
        {
            shots.push_back(
                {car->GetDesc()->name.ToNarrow(), kind == 0 ? std::string() : ShownKinds()[kind - 1].second, grabs++});
            g_grabbingVideo->grabNext = true;
        }
    }

    std::vector<int32_t> m_cars;
    int m_frame = 0;
};

using FilmingProgram = GrabbingProgram<WeaponFilmer>;

// Pixels that differ clearly between two pictures of the same size.
int32_t ChangedPixels(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int32_t changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
    {
        const uint32_t p = a.pixels[i], q = b.pixels[i];
        changed += std::abs(Red(p) - Red(q)) + std::abs(Green(p) - Green(q)) + std::abs(Blue(p) - Blue(q)) > 24 ? 1 : 0;
    }
    return changed;
}

TEST(MountedWeaponsShownTest, EachWeaponWithAModelShowsOnEveryVehicleOfTheGrid)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    FilmingProgram program;
    int result = 0;
    {
        const ScriptedClock clock(kShownFrameMilliseconds);
        result = RunQuickStart(program);
    }
    EXPECT_EQ(result, 0);
    ASSERT_NE(program.input, nullptr);
    const std::vector<FilmShot>& shots = program.input->shots;
    ASSERT_EQ(shots.size(), 4 * (1 + ShownKinds().size())) << "the grid was not filmed";
    ASSERT_EQ(program.grabs.size(), shots.size());
    std::vector<std::string> vehicles;
    const Picture* bare = nullptr;
    for (const FilmShot& shot : shots)
    {
        if (shot.weapon.empty())
        {
            bare = &program.grabs[shot.grab];
            vehicles.push_back(shot.vehicle);
            continue;
        }
        ASSERT_NE(bare, nullptr);
        // A weapon a few pixels across at the chase distance changes a few hundred of them.
        EXPECT_GT(ChangedPixels(*bare, program.grabs[shot.grab]), 150) << shot.weapon << " on the " << shot.vehicle;
    }
    std::sort(vehicles.begin(), vehicles.end());
    EXPECT_EQ(vehicles, (std::vector<std::string>{"Pickup", "Scooter1", "Taxi", "Van"}));
}

} // namespace
