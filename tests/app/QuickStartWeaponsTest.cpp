// The weapon console commands in the test quick start: each of the six weapon commands typed
// into the console mounts its weapon on the player's car and says so in the console, and the
// fire button, pressed and held by the test, uses it; ROCK gives the car the rock special, which
// the test switches on. In the shipped program on the shipped data.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/GUIConsole.h"
#include "engine/core/CommandLine.h"
#include "engine/input/Input.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"
#include "vehicles/weapons/CarAirStrike.h"
#include "vehicles/weapons/CarFlamer.h"
#include "vehicles/weapons/CarMine.h"
#include "vehicles/weapons/CarMiniGun.h"
#include "vehicles/weapons/CarMissile.h"
#include "vehicles/weapons/CarRock.h"
#include "vehicles/weapons/CarRocket.h"
#include "vehicles/weapons/CarSpecial.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct WeaponCommand
{
    const char16_t* command;
    int32_t weaponType; // of the weapon, or of the special for a special's command
    bool special = false;
};

const std::vector<WeaponCommand>& Commands()
{
    static const std::vector<WeaponCommand> commands = {
        {u"MINIGUN", kxCarMiniGun::TypeId},     {u"FLAMER", kxCarFlamer::TypeId}, {u"MINE", kxCarMine::TypeId},
        {u"AIRSTRIKE", kxCarAirStrike::TypeId}, {u"ROCKET", kxCarRocket::TypeId}, {u"MISSILE", kxCarMissile::TypeId},
        {u"ROCK", kxCarRock::TypeId, true},
    };
    return commands;
}

class WeaponTester : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        ++updates;
        if (updates > 40000)
            kxEngine::Get().SetRunning(false);
        if (kxCar* car = QuickStartPlayerCar())
            Play(*car);
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    std::vector<int32_t> mounted;    // the weapon type found after each command
    std::vector<int32_t> firedTicks; // frames the fire button was held with the weapon on
    bool exited = false;

private:
    void Type(const std::u16string& text)
    {
        for (char16_t c : text)
            TypeChar(c);
    }

    void Play(kxCar& car)
    {
        if (++step < 30)
            return; // the car settles first
        kxGUIConsole* console = kxEngine::Get().GetConsole();
        if (step == 30)
            Tap(kxKey::Grave);
        if (!console || !console->IsOpen() || console->GetOpenFraction() < 1.0f)
            return;
        ++frame;
        if (index >= Commands().size())
        {
            if (frame == 1)
                Type(u"exit");
            if (frame == 3)
                Tap(kxKey::Enter);
            exited = true;
            return;
        }
        // Type the command, wait for its weapon, hold the trigger for 90 frames, let go.
        if (frame == 1)
            Type(Commands()[index].command);
        if (frame == 3)
            Tap(kxKey::Enter);
        const WeaponCommand& command = Commands()[index];
        kxCarWeapon* weapon = car.GetWeapon();
        kxCarSpecial* special = car.GetSpecial();
        if (mounted.size() == index)
        {
            const int32_t type =
                command.special ? (special ? special->GetTypeId() : 0) : (weapon ? weapon->GetTypeId() : 0);
            if (type != command.weaponType && frame < 300)
                return;
            mounted.push_back(type);
            firedTicks.push_back(0);
            fireFrom = frame;
            return;
        }
        const int held = frame - fireFrom;
        if (command.special)
        {
            if (held == 1 && special)
            {
                special->SendOn();
                ++firedTicks.back();
            }
            if (held > 10)
            {
                ++index;
                frame = 0;
            }
            return;
        }
        if (held <= 90 && weapon)
        {
            weapon->OnFireButtons(true, held == 1, false);
            ++firedTicks.back();
        }
        if (held == 91 && weapon)
            weapon->OnFireButtons(false, false, true);
        if (held > 100)
        {
            ++index;
            frame = 0;
        }
    }

    int frame = 0;
    size_t index = 0;
    int fireFrom = 0;
    int step = 0;
};

using WeaponProgram = kxScriptedInputProgram<WeaponTester>;

TEST(QuickStartWeaponsTest, EachWeaponCommandMountsItsWeaponAndTheFireButtonUsesIt)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);
    kxLogCapture log;

    WeaponProgram program;
    const int result = RunQuickStart(program);

    EXPECT_EQ(result, 0);
    ASSERT_NE(program.input, nullptr);
    ASSERT_EQ(program.input->mounted.size(), Commands().size()) << "the game never gave the player a car";
    for (size_t i = 0; i < Commands().size(); ++i)
    {
        const std::u16string name(Commands()[i].command);
        EXPECT_EQ(program.input->mounted[i], Commands()[i].weaponType) << std::string(name.begin(), name.end());
        EXPECT_GT(program.input->firedTicks[i], 0) << std::string(name.begin(), name.end());
        // The console says what the command did.
        EXPECT_EQ(log.CountContaining(kxString(name) + u": "), 1) << std::string(name.begin(), name.end());
        EXPECT_EQ(log.CountContaining(kxString(name) + u": " + (Commands()[i].special ? u"the rock special" : u"a")), 1)
            << std::string(name.begin(), name.end());
    }
    EXPECT_EQ(log.CountContaining(u"mounted on your car"), static_cast<int>(Commands().size()));
    EXPECT_TRUE(program.input->exited);
    EXPECT_LT(program.input->updates, 40000) << "EXIT never ended the main loop";
}

} // namespace
