// The marks one mission leaves on the town do not outlast it: in the quick start in the shipped
// program on the shipped data ("-F -M -TEST"), the minigun typed in at the console fires at the
// street until its bullet holes lie on the town's walls and are drawn; a misspelt "LOADSCRIPT
// Gaurd" says in the console and the log that there is no such script and leaves the race
// running; then "LOADSCRIPT Guard" at the console plays the Guard sample on the same town, and
// none of the race's holes is left on the walls or drawn there.
#include "app/Program.h"

#include "effects/DecalRenderer.h"
#include "effects/SharedEffects.h"
#include "engine/Engine.h"
#include "engine/GUIConsole.h"
#include "engine/input/KeyCodes.h"
#include "script/rush/RushStart.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"
#include "vehicles/weapons/CarMiniGun.h"
#include "world/WorldGeometry.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace
{

constexpr uint32_t kDecalFrameMilliseconds = 50;
constexpr int kMostFireFrames = 200;
// Frames of the next mission before its walls are looked at.
constexpr int kNextMissionFrames = 40;

class MissionSwitcher : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > 6000)
            kxEngine::Get().SetRunning(false);
        if (kxGameScreen* screen = PlayingGameScreen())
            Step(*screen);
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    int64_t holesAfterFire = 0; // live ring decals on the town once the gun stopped
    int64_t drawnAfterFire = 0; // ring decals queued for drawing by then
    bool guardLoaded = false;
    int64_t holesInGuard = -1; // live ring decals on the town in the Guard sample
    int64_t drawnInGuard = -1; // ring decals queued for drawing there
    bool consoleSaidNotFound = false; // after the misspelt LOADSCRIPT
    bool raceWentOn = false;

private:
    static int64_t LiveHoles(kxGameScreen& screen)
    {
        kxWorldGeometry* geometry = screen.GetWorld().GetGeometry();
        kxSharedEffects* effects = kxSharedEffects::Get();
        if (!geometry || !effects)
            return 0;
        int64_t live = 0;
        for (int64_t index : geometry->decals)
        {
            kxVector3 corner;
            live += effects->GetDecalRenderer().FindRingDecal(index, corner) ? 1 : 0;
        }
        return live;
    }

    void Step(kxGameScreen& screen)
    {
        // The game names its script by path when the loading screen made it, and by the name
        // typed (the console's capitals) once a script was loaded into it.
        const kxScriptGame& game = *screen.GetCurrentGame();
        std::string script = game.scriptPath.ToNarrow() + " " + game.scriptName.ToNarrow();
        std::transform(script.begin(), script.end(), script.begin(), [](unsigned char c) { return std::toupper(c); });
        kxSharedEffects* effects = kxSharedEffects::Get();
        const int64_t queued = effects ? effects->GetDecalRenderer().RingQueuedCount() : 0;
        if (script.find("GUARD") != std::string::npos)
        {
            guardLoaded = true;
            if (++m_guardFrame == kNextMissionFrames)
            {
                holesInGuard = LiveHoles(screen);
                m_queuedBefore = queued;
            }
            if (m_guardFrame == kNextMissionFrames + 20)
            {
                drawnInGuard = queued - m_queuedBefore;
                kxEngine::Get().SetRunning(false);
            }
            return;
        }
        kxCar* car = PlayingPlayerCar();
        const auto& starts = kxRushStart::List();
        if (!car || starts.size() != 1 || starts.front()->GetCountdown() > -0.5f)
            return;
        kxCarWeapon* weapon = car->GetWeapon();
        if (!m_armed)
        {
            m_armed = Command(u"MINIGUN") && weapon;
            return;
        }
        const int step = m_step++;
        if (!m_fired)
        {
            const bool holed = LiveHoles(screen) > 0 && queued > 0;
            if (weapon && weapon->GetTypeId() == kxCarMiniGun::TypeId && !holed && step < kMostFireFrames)
            {
                weapon->OnFireButtons(true, step == 0, false);
                return;
            }
            if (weapon)
                weapon->OnFireButtons(false, false, true);
            m_fired = std::max(step, 1);
            return;
        }
        // The bullets in flight land, the holes are counted, and the next mission is typed in.
        if (!m_fired || step < m_fired + 30)
            return;
        if (step == m_fired + 30)
        {
            holesAfterFire = LiveHoles(screen);
            m_queuedBefore = queued;
        }
        if (step == m_fired + 50)
            drawnAfterFire = queued - m_queuedBefore;
        if (step >= m_fired + 60 && !m_misspelt)
        {
            m_misspelt = Command(u"LOADSCRIPT Gaurd");
            if (!m_misspelt)
                return;
            const std::vector<kxString>& lines = kxEngine::Get().GetConsole()->GetLines();
            consoleSaidNotFound = std::any_of(lines.begin(), lines.end(), [](const kxString& line) {
                const kxString upper = line.Upper();
                return upper.Find(u"NOT FOUND") < upper.Length() && upper.Find(u"GAURD.KXSCRIPT") < upper.Length();
            });
            raceWentOn = kxRushStart::List().size() == 1 && PlayingPlayerCar() != nullptr;
            return;
        }
        if (m_misspelt)
            Command(u"LOADSCRIPT Guard");
    }

    // Types the command into the console once it is open, and closes it after: true once done.
    bool Command(const std::u16string& command)
    {
        kxGUIConsole* console = kxEngine::Get().GetConsole();
        if (!console)
            return false;
        ++m_commandFrame;
        if (m_commandFrame == 1 && !console->IsOpen())
            Tap(kxKey::Grave);
        if (m_typedAt == 0 && console->IsOpen() && console->GetOpenFraction() >= 1.0f)
        {
            for (char16_t c : command)
                TypeChar(c);
            m_typedAt = m_commandFrame;
        }
        if (m_typedAt != 0 && m_commandFrame == m_typedAt + 2)
            Tap(kxKey::Enter);
        if (m_typedAt != 0 && m_commandFrame == m_typedAt + 4)
            Tap(kxKey::Grave);
        if (m_typedAt == 0 || m_commandFrame < m_typedAt + 6)
            return false;
        m_commandFrame = m_typedAt = 0;
        return true;
    }

    int m_step = 0;
    bool m_armed = false;
    int m_commandFrame = 0;
    int m_typedAt = 0;
    int m_fired = 0;
    int m_guardFrame = 0;
    bool m_misspelt = false;
    int64_t m_queuedBefore = 0;
};

using SwitchProgram = kxScriptedInputProgram<MissionSwitcher>;

TEST(LoadScriptDecalsTest, TheRacesBulletHolesAreGoneFromTheWallsOfTheNextMission)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    SwitchProgram program;
    int result = 0;
    {
        const ScriptedClock clock(kDecalFrameMilliseconds);
        result = RunQuickStart(program);
    }
    EXPECT_EQ(result, 0);
    ASSERT_NE(program.input, nullptr);
    const MissionSwitcher& switcher = *program.input;
    ASSERT_GT(switcher.holesAfterFire, 0) << "the minigun left no hole on the town";
    EXPECT_GT(switcher.drawnAfterFire, 0) << "its holes were not drawn";
    EXPECT_TRUE(switcher.consoleSaidNotFound) << "the misspelt LOADSCRIPT said nothing in the console";
    EXPECT_TRUE(switcher.raceWentOn) << "the misspelt LOADSCRIPT ended the race";
    const std::vector<uint8_t> logBytes = folder.Read("Console.RTF");
    std::string logFile(logBytes.begin(), logBytes.end());
    std::transform(logFile.begin(), logFile.end(), logFile.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_NE(logFile.find("GAURD.KXSCRIPT"), std::string::npos)
        << "the log file does not name the missing script";
    ASSERT_TRUE(switcher.guardLoaded) << "LOADSCRIPT Guard did not play the Guard sample";
    EXPECT_EQ(switcher.holesInGuard, 0) << "the race's holes are still on the walls";
    EXPECT_EQ(switcher.drawnInGuard, 0) << "the race's holes are still drawn";
}

} // namespace
