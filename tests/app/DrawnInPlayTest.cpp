// What the shipped program draws as it is played, on the shipped data ("-F -M -TEST"): the
// loading screen's bar filling, then the quick start's race with the minigun fired at the city
// and a walker hurt, then the Guard, Boss and Showcase samples started from the console. A census
// of the render passes counts, class by class, what passed its visibility test and what the
// device drew for it: every class in view is drawn, and the device refuses no draw.
#include "actors/AmbientPed.h"
#include "app/Program.h"

#include "effects/DecalRenderer.h"
#include "effects/LensFlare.h"
#include "effects/SharedEffects.h"
#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "engine/math/Camera.h"
#include "engine/net/ServerScene.h"
#include "frontend/LoadScreen.h"
#include "script/rush/RushStart.h"
#include "tests/app/GrabbingProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/weapons/CarMiniGun.h"
#include "world/DrawCensus.h"
#include "world/EntityQueries.h"
#include "world/WorldGeometry.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{

constexpr uint32_t kDrawnFrameMilliseconds = 50;
// The quick start runs until its checks are done, or this long at most.
constexpr float kSecondsPerGame = 20.0f;
// Frames of the race for each step to come about: the bullets' holes on the city in view (they
// fly two thousand units down the street to the next building), then blood on the city.
constexpr int kFireFrames = 120;
constexpr int kSettleFrames = 30;
constexpr int kHurtFrames = 40;

class PlayWatcher : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > 4000)
            kxEngine::Get().SetRunning(false);
        Watch(frameTime);
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    // The loading screen.
    float barProgress = -1.0f; // the progress when its picture was asked for
    // The quick start.
    bool minigunMounted = false;
    int64_t cityDecalsAfterFire = 0; // ring decals the world geometry names
    int64_t ringQueuedAfterFire = 0; // ring decals queued for drawing (each frame counts)
    int64_t cityDecalsAfterBlood = 0;
    int64_t ringQueuedAfterBlood = 0;
    bool walkerHurt = false;
    kxVector3 flareDirection;
    bool flareHasBox = false;
    // Every game.
    std::vector<std::string> gamesPlayed;
    std::unique_ptr<kxDrawCensus> census;
    std::vector<std::string> refused;

private:
    void Watch(float frameTime)
    {
        if (auto* loading = dynamic_cast<kxLoadScreen*>(kxEngine::Get().GetCurrentMLP()))
        {
            // The bar shows the progress of the frame before: half way is well under way.
            if (barProgress < 0.0f && loading->GetProgress() > 0.3f && g_grabbingVideo)
            {
                barProgress = loading->GetProgress();
                g_grabbingVideo->grabNext = true;
            }
            return;
        }
        kxGameScreen* screen = PlayingGameScreen();
        if (!screen)
            return;
        if (!census)
            census = std::make_unique<kxDrawCensus>(*screen->GetVideo());
        const std::string script = screen->GetCurrentGame()->scriptPath.ToNarrow();
        if (gamesPlayed.empty() || gamesPlayed.back() != script)
        {
            gamesPlayed.push_back(script);
            m_seconds = 0.0f;
            m_step = 0;
        }
        m_seconds += frameTime;
        ++m_step;
        if (gamesPlayed.size() == 1)
            PlayQuickStart(*screen);
        if (m_seconds < kSecondsPerGame && !(gamesPlayed.size() == 1 && m_quickStartDone))
            return;
        // The next sample, or the end.
        const std::u16string command = u"EXIT";
        ConsoleCommandStep(m_commandStep++, command);
        if (m_commandStep > 4)
        {
            m_commandStep = 0;
            m_seconds = -1000.0f; // until the next game is up
            if (command == u"EXIT" && g_grabbingVideo)
                for (const kxString& line : g_grabbingVideo->GetRefusedDraws())
                    refused.push_back(line.ToNarrow());
        }
    }

    // The minigun at the city ahead once the race is on, then a walker in view hurt.
    void PlayQuickStart(kxGameScreen& screen)
    {
        kxCar* car = PlayingPlayerCar();
        const auto& starts = kxRushStart::List();
        if (!car || starts.size() != 1 || starts.front()->GetCountdown() > -0.5f)
            return;
        if (!m_raceStep)
            m_raceStep = m_step;
        const int step = m_step - m_raceStep;
        if (step <= 4)
            ConsoleCommandStep(step, u"MINIGUN");
        if (step == 6)
            Tap(kxKey::Grave); // the console closed again
        kxCarWeapon* weapon = car->GetWeapon();
        minigunMounted = minigunMounted || (weapon && weapon->GetTypeId() == kxCarMiniGun::TypeId);
        kxWorldGeometry* geometry = screen.GetWorld().GetGeometry();
        kxSharedEffects* effects = kxSharedEffects::Get();
        if (!geometry || !effects || m_quickStartDone)
            return;
        const auto cityDecals = static_cast<int64_t>(geometry->decals.size());
        const int64_t ringQueued = effects->GetDecalRenderer().RingQueuedCount();
        // The gun fires until its holes lie on the city and have been queued for drawing.
        if (step > 10 && !m_fireDoneStep)
        {
            const bool holed = cityDecals > 0 && ringQueued > 0;
            if (holed || step > 10 + kFireFrames)
            {
                if (weapon)
                    weapon->OnFireButtons(false, false, true);
                m_fireDoneStep = step;
            }
            else if (weapon)
                weapon->OnFireButtons(true, step == 11, false);
            return;
        }
        // The bullets still in flight land (a bullet flies a second at most) before the holes are
        // counted.
        if (!m_fireDoneStep || step < m_fireDoneStep + kSettleFrames)
            return;
        if (step == m_fireDoneStep + kSettleFrames)
        {
            cityDecalsAfterFire = cityDecals;
            ringQueuedAfterFire = ringQueued;
        }
        // A walker's blood lands where his blood ray meets the ground in front of him, which is
        // not the city when he faces a car or a lamp post: the next walker in view is hurt until
        // blood lies on the city, and then it is drawn.
        const int hurtStep = step - m_fireDoneStep - kSettleFrames;
        if (!m_bledStep && cityDecals > cityDecalsAfterFire)
            m_bledStep = step;
        if (!m_bledStep && hurtStep <= kHurtFrames)
            HurtAWalkerInView(screen);
        if ((m_bledStep && step > m_bledStep + 5) || hurtStep > kHurtFrames + 10)
        {
            m_quickStartDone = true;
            cityDecalsAfterBlood = static_cast<int64_t>(geometry->decals.size());
            ringQueuedAfterBlood = effects->GetDecalRenderer().RingQueuedCount();
            for (const auto& [id, entity] : screen.GetScene().GetEntities())
                if (auto* flare = dynamic_cast<kxLensFlare*>(entity))
                {
                    flareDirection = flare->GetFlareDirection();
                    flareHasBox = flare->GetUnitBox() != nullptr;
                }
        }
    }

    void HurtAWalkerInView(kxGameScreen& screen)
    {
        kxGameCamera* camera = screen.GetGameCamera();
        if (!camera)
            return;
        const kxCamera& view = camera->GetCamera();
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
        {
            auto* walker = dynamic_cast<kxAmbientPed*>(entity);
            if (!walker || std::find(m_hurt.begin(), m_hurt.end(), id) != m_hurt.end() ||
                VectorLength(walker->GetPosition() - view.GetPosition()) > 1500.0f ||
                !view.GetFrustum().TestBox({walker->GetPosition(), {5.0f, 5.0f, 5.0f}}))
                continue;
            kxDamageMessage hit = MakeDamageMessage();
            hit.amount = 1.0f;
            hit.kind = kxDamage_Bullet;
            SendDamageMessage(&screen.GetScene(), walker->GetId(), hit);
            walkerHurt = true;
            m_hurt.push_back(id);
            return;
        }
    }

    std::vector<int32_t> m_hurt; // the walkers hurt so far
    int m_fireDoneStep = 0;      // the race step the gun stopped at
    int m_bledStep = 0;          // the race step blood first lay on the city
    bool m_quickStartDone = false;
    float m_seconds = 0.0f;
    int m_step = 0;
    int m_raceStep = 0;
    int m_commandStep = 0;
};

using PlayProgram = GrabbingProgram<PlayWatcher>;

} // namespace

TEST(DrawnInPlayTest, TheQuickStartDrawsEveryClassInViewAndTheDeviceRefusesNothing)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);
    PlayProgram program;
    int result = 0;
    {
        const ScriptedClock clock(kDrawnFrameMilliseconds);
        result = RunQuickStart(program);
    }
    EXPECT_EQ(result, 0);
    ASSERT_NE(program.input, nullptr);
    PlayWatcher& watcher = *program.input;

    // The loading bar: the orange of "LoadingBar.KXT" across the bottom middle, as wide as the
    // progress.
    ASSERT_GT(watcher.barProgress, 0.0f) << "the loading screen never showed";
    ASSERT_FALSE(program.grabs.empty());
    const Picture& loading = program.grabs.front();
    const int32_t orange = loading.Count(0, loading.height * 3 / 4, loading.width, loading.height, [](uint32_t p) {
        return Red(p) > 180 && Green(p) > 110 && Green(p) < 190 && Blue(p) < 90;
    });
    EXPECT_GT(orange, 400) << "no bar at progress " << watcher.barProgress;

    // The minigun's bullets leave holes on the city, and the walker's blood splats under him;
    // the world queues both for the decal pass while they are in view.
    EXPECT_TRUE(watcher.minigunMounted);
    EXPECT_GT(watcher.cityDecalsAfterFire, 0) << "no bullet hole on the city";
    EXPECT_GT(watcher.ringQueuedAfterFire, 0) << "no bullet hole queued for drawing";
    EXPECT_TRUE(watcher.walkerHurt);
    EXPECT_GT(watcher.cityDecalsAfterBlood, watcher.cityDecalsAfterFire) << "no blood on the city";
    EXPECT_GT(watcher.ringQueuedAfterBlood, watcher.ringQueuedAfterFire);

    // The sun's flare has the area's sun and the unit box to ask about it.
    EXPECT_GT(VectorLength(watcher.flareDirection), 0.5f);
    EXPECT_TRUE(watcher.flareHasBox);

    // Every class that passed a visibility test drew, and the device took every draw.
    ASSERT_NE(watcher.census, nullptr);
    for (const std::string& name : watcher.census->NeverDrawn())
        ADD_FAILURE() << name << " was in view and never drawn";
    for (const char* name : {"kxWorldObject", "kxAmbientPed", "kxCar"})
        EXPECT_GT(watcher.census->GetCounts().count(name) ? watcher.census->GetCounts().at(name).draws : 0, 0)
            << name;
    for (const std::string& line : watcher.refused)
        ADD_FAILURE() << line;
}
