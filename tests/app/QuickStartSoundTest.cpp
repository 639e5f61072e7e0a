// The quick start heard through SDL's disk audio driver: the shipped program on the shipped data,
// the player's scooter put on the street beside the city's traffic rumble (an ambient source)
// and a computer racer in front of it firing its rocket launcher at it. What the sound device
// mixed lands in a file; at the stored effects volume it holds sound, at an effects volume of 0
// it is silent, so no game sound plays outside the game-sound group.
#include "app/Program.h"

#include "effects/projectiles/Explosion.h"
#include "effects/projectiles/Projectile.h"
#include "engine/Engine.h"
#include "engine/core/CommandLine.h"
#include "engine/math/Camera.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "engine/sound/SoundChannel.h"
#include "frontend/Options.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"
#include "vehicles/weapons/CarWeapon.h"
#include "world/AmbientSound.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace
{

// A street beside the traffic rumble at the middle of the demo city (radii 300 and 600), and
// where the computer racer stands, 60 units up that street, to fire across it at the houses.
const kxVector3 kPlayerSpot(1040.0f, 8.0f, 1300.0f);
const kxVector3 kRacerSpot(1040.0f, 8.0f, 1360.0f);

// What the tester saw of the game while it played.
struct Seen
{
    bool fired = false;
    bool rocket = false;
    bool explosion = false;
    bool ambientLoopInGameGroup = false;
    float gameGroupVolume = -1.0f;
};

class ListeningTester : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        // The player's effects volume, set as the Audio page sets it, before the game opens.
        if (updates == 0)
            GetOptions().effectsVolume.Set(effectsVolume);
        ++updates;
        if (updates > 20000)
            kxEngine::Get().SetRunning(false);
        if (kxGameScreen* screen = PlayingGameScreen())
            Play(*screen, frameTime);
        kxScriptedInput::Update(frameTime);
    }

    float effectsVolume = kxOptions::kDefaultVolume;
    int updates = 0;
    Seen seen;

private:
    static kxCar* ArmedComputerRacer(kxGameScreen& screen)
    {
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
            if (auto* car = dynamic_cast<kxCar*>(entity); car && car->IsComputerDriven() && car->GetWeapon())
                return car;
        return nullptr;
    }

    void Play(kxGameScreen& screen, float frameTime)
    {
        kxCar* player = QuickStartPlayerCar();
        if (!player)
            return;
        ++step;
        clock += frameTime;
        if (step < 30)
            return; // the cars settle on the grid
        const kxQuaternion alongTheStreet;
        const kxQuaternion acrossTheStreet = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707963f);
        if (step == 30)
        {
            player->PlaceAt(kPlayerSpot, alongTheStreet, {});
            NoteGameSounds(screen);
        }
        if (step == 60 && !seen.fired)
        {
            if (kxCar* racer = ArmedComputerRacer(screen))
            {
                racer->PlaceAt(kRacerSpot, acrossTheStreet, {});
                racer->GetWeapon()->OnFireButtons(true, true, false);
                racer->GetWeapon()->OnFireButtons(false, false, true);
                seen.fired = true;
                firedAt = clock;
            }
        }
        if (seen.fired)
            Watch(screen);
        // A second and a half after the blast (or eight seconds without one) is enough to
        // hear it all.
        if (seen.explosion && explodedAt < 0.0f)
            explodedAt = clock;
        if ((explodedAt >= 0.0f && clock - explodedAt > 1.5f) || clock - firedAt > 8.0f)
            kxEngine::Get().SetRunning(false);
    }

    void NoteGameSounds(kxGameScreen& screen)
    {
        kxVolumeGroup& gameSounds = GetSoundGroups().gameSounds;
        seen.gameGroupVolume = gameSounds.GetVolume();
        for (kxAmbientSound* sound : screen.GetWorld().GetAmbientSounds())
            if (sound->loop && sound->loop->IsPlaying() && sound->loop->GetParent() == &gameSounds &&
                VectorLength(sound->position - kPlayerSpot) < sound->radius)
                seen.ambientLoopInGameGroup = true;
    }

    void Watch(kxGameScreen& screen)
    {
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
        {
            seen.rocket = seen.rocket || entity->GetTypeId() == kxRocket::TypeId;
            seen.explosion = seen.explosion || entity->GetTypeId() == kxExplosion::TypeId;
        }
    }

    int step = 0;
    float clock = 0.0f;
    float firedAt = 0.0f;
    float explodedAt = -1.0f;
};

// The program with the listening tester, which it hands the effects volume to set.
class ListeningProgram : public kxScriptedInputProgram<ListeningTester>
{
public:
    float effectsVolume = kxOptions::kDefaultVolume;

protected:
    std::unique_ptr<kxInput> CreateInputDevice(kxLanguage& language) override
    {
        std::unique_ptr<kxInput> device = kxScriptedInputProgram<ListeningTester>::CreateInputDevice(language);
        input->effectsVolume = effectsVolume;
        return device;
    }
};

// Sets an environment variable for the scope; the test binaries run with the dummy driver.
class EnvironmentScope
{
public:
    EnvironmentScope(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentScope()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

struct Heard
{
    Seen seen;
    double rms = 0.0;
    size_t samples = 0;
};

// The root mean square of the 16-bit samples the disk driver wrote.
double SampleRms(const std::string& path, size_t& count)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    count = bytes.size() / 2;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + 2 * i, 2);
        sum += double(sample) * double(sample);
    }
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

Heard PlayAndListen(float effectsVolume)
{
    kxTempFolder folder;
    EXPECT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    const std::string output = folder.HostPath("heard.raw");
    EnvironmentScope driver("SDL_AUDIODRIVER", "disk");
    EnvironmentScope file("SDL_DISKAUDIOFILE", output);

    Heard heard;
    {
        ListeningProgram program;
        program.effectsVolume = effectsVolume;
        EXPECT_EQ(RunQuickStart(program), 0);
        if (program.input)
            heard.seen = program.input->seen;
    }
    GetOptions().effectsVolume.value = kxOptions::kDefaultVolume; // as the next test expects it
    heard.rms = SampleRms(output, heard.samples);
    return heard;
}

TEST(QuickStartSoundTest, ARacersRocketAndTheTrafficRumbleAreHeardAtTheEffectsVolumeAndNotAtZero)
{
    const Heard loud = PlayAndListen(0.6f);
    EXPECT_TRUE(loud.seen.fired) << "no computer racer with a launcher";
    EXPECT_TRUE(loud.seen.rocket);
    EXPECT_TRUE(loud.seen.explosion) << "the rocket never exploded";
    EXPECT_TRUE(loud.seen.ambientLoopInGameGroup) << "the traffic rumble does not play in the game-sound group";
    EXPECT_FLOAT_EQ(loud.seen.gameGroupVolume, 0.6f) << "the game-sound group is not at the effects volume";
    // Seconds of 44.1 kHz stereo were captured, well above the dither of a silent mix.
    EXPECT_GT(loud.samples, 44100u);
    EXPECT_GT(loud.rms, 100.0);

    const Heard quiet = PlayAndListen(0.0f);
    EXPECT_TRUE(quiet.seen.fired);
    EXPECT_EQ(quiet.seen.gameGroupVolume, 0.0f);
    EXPECT_GT(quiet.samples, 44100u);
    EXPECT_LT(quiet.rms, 1.0) << "a game sound plays outside the game-sound group";
}

} // namespace
