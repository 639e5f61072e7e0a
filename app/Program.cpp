#include "app/Program.h"

#include "app/MissionEditor.h"
#include "app/MovieScreen.h"
#include "engine/Engine.h"
#include "engine/Window.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/files/PackedArchive.h"
#include "engine/files/PathResolver.h"
#include "engine/input/Input.h"
#include "engine/movie/MoviePlayer.h"
#include "engine/movie/MovieSound.h"
#include "engine/net/ServerScene.h"
#include "engine/platform/Desktop.h"
#include "engine/platform/Platform.h"
#include "engine/platform/SDLAudioOutput.h"
#include "engine/sound/Audio.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundDevice.h"
#include "frontend/Config.h"
#include "frontend/FrontEnd.h"
#include "frontend/LoadScreen.h"
#include "frontend/Options.h"
#include "render/EngineVideoAdapter.h"
#include "render/FontAtlas.h"
#include "render/FontAtlasCache.h"
#include "render/FontRasteriser.h"
#include "render/Overlay2D.h"
#include "render/gl/GLVideo.h"
#include "render/gl/HlslTranslationCache.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"

#include <memory>
#include <utility>

namespace
{

constexpr int32_t kWindowWidth = 800;
constexpr int32_t kWindowHeight = 600;
constexpr int32_t kFontFaceKey = 555662;
constexpr int32_t kAllCharacterSets = 31;
// The caches of the start, beside the settings.
constexpr const char16_t* kFontAtlasCacheFile = u"Misc\\Fonts.KXC";
constexpr const char16_t* kShaderCacheFile = u"Misc\\Shaders.KXC";

// The host path to write a data path at.
std::string HostPathForWrite(const char16_t* path)
{
    return kxPathResolver(GetDataRoot()).ResolveForWrite(kxString(path).ToUtf8());
}

kxProgramArguments g_arguments;
// Set once the front end has read the settings file: before that, saving would write the
// defaults over the player's settings.
bool g_settingsRead = false;

// The display went away under the program: no frame can run and the devices cannot be released
// against it, so the process ends at once. What a quit would still write is written here.
void EndWithoutDisplay()
{
    kxLog::Print("kxWindow: The display is gone");
    kxLog::Print("Shutting down...");
    if (g_settingsRead)
        GetConfig().Save();
    kxEngine::Get().CloseLogFile();
}

// The same from the display's watch over the start, on a thread of its own beside the main
// thread: the log takes lines from any thread. The settings are left as they are: the start may
// be applying them, and the player has changed none of them before the menus run.
void EndWithoutDisplayDuringStart()
{
    kxLog::Print("kxWindow: The display is gone");
    kxLog::Print("Shutting down...");
    kxEngine::Get().CloseLogFile();
}

} // namespace

const kxProgramArguments& GetProgramArguments()
{
    return g_arguments;
}

int kxRunProgram(int argc, const char* const* argv)
{
    kxProgram program;
    return program.Run(argc, argv);
}

std::unique_ptr<kxInput> kxProgram::CreateInputDevice(kxLanguage& language)
{
    return CreateSDLInput(&language);
}

std::unique_ptr<kxAudio> kxProgram::CreateSoundDevice()
{
    return std::make_unique<kxSoundDevice>(CreateSDLAudioOutput());
}

std::unique_ptr<kxEngineVideo> kxProgram::CreateVideoDevice()
{
    // Creating the device also registers the ".KXT" texture loader.
    return std::make_unique<kxVideoAdapter>(CreateGLVideo(), [](kxVideo* video) { return CreateOverlay2D(video); });
}

int kxProgram::Run(int argc, const char* const* argv)
{
    // 1-2: the entry arguments and the switches.
    g_arguments = {argc, argv};
    m_commandLine = kxCommandLine();
    m_commandLine.Apply(kxCommandLine::JoinArguments(argc, argv));
    if (m_commandLine.testMode)
        g_kxTestMode = 1;
    // Every run draws the game's random numbers from the start of their sequence, as a new
    // process does: a run after another in the same process plays the same town.
    kxSeedRand(1);

    // 3: the mission editor runs instead of the game; nothing of the engine starts.
    if (m_commandLine.missionEditor)
        return kxRunMissionEditor(argc, argv);

    // The console's MISSIONEDITOR opens the editor inside the game.
    InstallMissionEditor();

    // SIGTERM and SIGINT end the run as a quit does; a lost display ends the process at once.
    InstallStopHandlers(&EndWithoutDisplay);

    // 4: plain files first, then the packed archive.
    AddFileSource(std::make_unique<kxFolderSource>());
    AddFileSource(std::make_unique<kxArchiveSource>(kxString(u"Data.KXP")));

    // 5: engine data.
    kxEngine& engine = kxEngine::Get();
    engine.Init(m_commandLine.logLevel);
    kxLog::Print("Kerbside Rally %s", kxVersionText());

    // 6-7: the window, the devices, the engine started with them. The shader programs are
    // translated from the HLSL only when an earlier start of this build has not kept them.
    m_shaderCache = std::make_unique<kxHlslTranslationCache>(HostPathForWrite(kShaderCacheFile),
                                                             kxString(kShaderCacheFile).ToUtf8());
    SetHlslTranslationCache(m_shaderCache.get());
    CreateWindow(engine);
    // Until the main loop's first frame has run, the start asks nothing of the display for
    // seconds at a time (the first start renders its fonts); from then on the window's event
    // pump learns of a lost display every frame.
    m_displayWatch = std::make_unique<kxDisplayWatch>(&EndWithoutDisplayDuringStart);
    m_input = CreateInputDevice(engine.GetLanguage());
    kxInput* input = m_input.get();
    std::unique_ptr<kxAudio> ownedSound = CreateSoundDevice();
    kxAudio* sound = ownedSound.get();
    engine.Start(CreateVideoDevice(), std::move(ownedSound), input, kxString(u"English"));
    UseEngineDevices(engine);

    // 8: the stored settings (the back buffer for the window among them).
    GetConfig().ApplyAudioVideoSettings();

    // 9: the HUD font file and the overlay font; from here on the fonts' atlases come from the
    // cache beside the settings when an earlier start of this build rendered them.
    m_fontAtlasCache = std::make_unique<kxFontAtlasCache>(HostPathForWrite(kFontAtlasCacheFile),
                                                          kxString(kFontAtlasCacheFile).ToUtf8());
    SetFontAtlasCache(m_fontAtlasCache.get());
    CreateOverlayFont(engine);

    // 10: the devices meet the window.
    sound->Init(engine.GetWindow());
    input->Init(engine.GetWindow(), m_commandLine.fullScreen);

    // 11: the front end, and the settings once more.
    BuildFrontEnd(&engine);
    g_settingsRead = true;
    GetConfig().ApplyAudioVideoSettings();

    // 12: the first screen.
    if (m_commandLine.quickStart)
        QuickStart(engine);
    else
        NormalStart(engine);

    // 13: one input update, then the overlay (which resets the timer). The front end draws its
    // race texts and panels through the overlay too: it learns of it now.
    input->Update(0.1f);
    engine.CreateOverlay();
    UseEngineDevices(engine);

    // 14: the main loop, then the shutdown.
    MainLoop(engine);
    m_displayWatch.reset(); // a loop that ran no frame
    // What the run made since its first frame goes into the caches before the shutdown begins.
    SaveStartCaches();
    kxLog::Print("Shutting down...");
    EndRunningGame();        // before a lobby left in front closes the session its cars use
    engine.ReleaseScreens(); // the game menu or loading screen left in front deletes itself now
    ReleaseFrontEnd();       // the game screen and the menu targets go before the devices
    engine.Shutdown();
    ReleaseMissionEditor();
    g_kxMusicChannel = nullptr; // the sound device deleted it
    GetConfig().Save();
    m_fontAtlasCache.reset();
    m_shaderCache.reset();
    engine.CloseLogFile();
    return 0;
}

void kxProgram::CreateWindow(kxEngine& engine)
{
    kxWindowRect rect{0, 0, kWindowWidth, kWindowHeight};
    if (!m_commandLine.fullScreen)
    {
        const kxWindowRect desktop = GetDesktopRect();
        rect.left = (desktop.right - kWindowWidth) / 2;
        rect.top = (desktop.bottom - kWindowHeight) / 2;
        rect.right = rect.left + kWindowWidth;
        rect.bottom = rect.top + kWindowHeight;
    }
    engine.SetWindow(CreateEngineWindow(kxGameTitle, rect, m_commandLine.fullScreen));
    if (kxWindow* window = engine.GetWindow())
        window->Show();
}

void kxProgram::CreateOverlayFont(kxEngine& engine)
{
    // The file comes from the data folder (or the archive) and is known by its family name from
    // then on; the language table names that family.
    RegisterFontFile(kxString(u"Fonts\\HUD Font.TTF"));
    kxVideo* video = engine.GetVideo();
    if (video == nullptr)
    {
        kxLog::Warning("No video device: the overlay font is not created");
        return;
    }
    const kxString face = engine.GetLanguage().GetString(kFontFaceKey);
    engine.SetFont(
        std::unique_ptr<kxFont>(CreateFont(video, kAllCharacterSets, face, 12, true, 0.25f, 2.0f,
                                           kxColour(1.0f, 1.0f, 1.0f, 1.0f), kxColour(0.0f, 0.0f, 0.0f, 1.0f))));
}

void kxProgram::QuickStart(kxEngine& engine)
{
    SetGameResumable(true);
    kxGameScreen* screen = kxGameScreen::Get();
    if (screen == nullptr)
        return;

    // Four racers with the ids 3 to 6: the player on this machine and three computer racers.
    // The script's racer slots take them by name.
    kxServerScene& scene = screen->GetScene();
    scene.SetNextIdCounter(3);
    for (int32_t i = 1; i <= 4; ++i)
    {
        const kxString name = FormatWide("Player %d", i);
        int32_t id = screen->GetServices().CreateRacerDescription(scene, name, name, u"Scooter1", i != 1);
        if (id != 0)
            GlobalPlayerList().push_back(id);
    }

    auto* loading = new kxLoadScreen(); // it deletes itself once the game screen covers it
    loading->scriptPath = u"Scripts\\Autoload.kxScript";
    loading->worldPath = u"Maps\\World.KXW";
    engine.PushMLPFadeIn(loading, true);
}

void kxProgram::NormalStart(kxEngine& engine)
{
    if (m_commandLine.movies)
        PlayIntroMovies(engine);

    engine.SwitchMLP(GetMainMenu(), true);

    kxAudio* sound = engine.GetAudio();
    if (sound == nullptr)
        return;
    g_kxMusicChannel = sound->CreateSound(kxString(u"Intro.OGG"), false, true, false);
    if (g_kxMusicChannel != nullptr)
    {
        GetSoundGroups().music.AddChild(g_kxMusicChannel);
        g_kxMusicChannel->Play(true);
    }
}

void kxProgram::PlayIntroMovies(kxEngine& engine)
{
    kxVideoMovieScreen screen(engine);
    ::PlayIntroMovies([&](const kxString& path) {
        kxMovieSoundChannel sound(engine.GetAudio(), &GetSoundGroups().music);
        kxMoviePlayer player(&screen, &sound);
        if (player.Open(path))
            player.Play(engine.GetWindow());
        player.Release();
    });
}

void kxProgram::SaveStartCaches()
{
    m_fontAtlasCache->Save();
    m_shaderCache->Save();
}

void kxProgram::MainLoop(kxEngine& engine)
{
    bool firstFrame = true;
    while (engine.IsRunning())
    {
        engine.Frame();
        // The start's fonts, the first menu's captions among them, are in the cache file for
        // the next start; what later frames make is written when the main loop ends.
        if (std::exchange(firstFrame, false))
        {
            SaveStartCaches();
            m_displayWatch.reset();
        }
        if (kxWindow* window = engine.GetWindow())
            window->PumpMessages();
        // A burst of option changes is written once, about 0.1 s after the last of them.
        GetConfig().StepSaveDelay(engine.GetFrameTime());
    }
}
