#include "engine/Engine.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "engine/ConsoleCommand.h"
#include "engine/EngineVideo.h"
#include "engine/Font.h"
#include "engine/GUIConsole.h"
#include "engine/Overlay.h"
#include "engine/RTFConsole.h"
#include "engine/Window.h"
#include "engine/WindowHooks.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/StopSignal.h"
#include "engine/core/Thread.h"
#include "engine/files/FileSource.h"
#include "engine/files/ResourceFactory.h"
#include "engine/files/Stream.h"
#include "engine/input/Input.h"
#include "engine/sound/Audio.h"
#include "engine/sound/SoundLoaders.h"

// An engine command: a word and what it does to the engine.
class kxEngineCommand final : public kxConsoleCommand
{
public:
    using Action = void (*)(kxEngine& engine, const kxString& argument);

    kxEngineCommand(kxEngine& engine, const char16_t* word, Action action)
        : kxConsoleCommand(word), m_engine(engine), m_action(action)
    {
    }
    void Execute(const kxString& argument) override { m_action(m_engine, argument); }

private:
    kxEngine& m_engine;
    Action m_action;
};

namespace
{
constexpr int32_t kScreenshotWidthLimit = 0xFFFF;
// The TGA image descriptor: the first row is the picture's top (bit 5), and the fourth byte of
// each pixel is an 8-bit alpha (bits 0-3), always opaque. A bottom-left origin is the format's
// default, but readers that keep the rows in file order (or drop the origin) then show the
// picture upside down; top-first rows with the origin bit set read the right way up everywhere.
constexpr uint8_t kScreenshotDescriptor = 0x28;

std::string StartupDirectory()
{
    char buffer[1024];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

void AppendFolderOnce(ResourceFactory& factory, const char16_t* folder)
{
    const kxString name(folder);
    if (std::find(factory.searchFolders.begin(), factory.searchFolders.end(), name) == factory.searchFolders.end())
        factory.searchFolders.push_back(name);
}

void SetStatisticsBit(kxEngine& engine, uint32_t bit, const kxString& argument)
{
    engine.SetFlag(bit, ConsoleBooleanArgument(argument, (engine.GetFlags() & bit) != 0));
}

template <uint32_t Bit>
void StatisticsCommand(kxEngine& engine, const kxString& argument)
{
    SetStatisticsBit(engine, Bit, argument);
}

void ExitCommand(kxEngine& engine, const kxString&)
{
    engine.SetRunning(false);
}

void SetWarningLevelCommand(kxEngine&, const kxString& argument)
{
    const kxString rest = argument.TrimLeft();
    int level = 3;
    if (rest.Length() > 0 && rest[0] >= u'0' && rest[0] <= u'3')
        level = rest[0] - u'0';
    kxLog::Get().SetLevels(level);
}

void TimeScaleCommand(kxEngine& engine, const kxString& argument)
{
    engine.SetTimeScale(ConsoleNumberArgument(argument));
}

void PrintStackCommand(kxEngine& engine, const kxString&)
{
    const std::vector<kxMLP*>& stack = engine.GetMLPStack();
    const int size = static_cast<int>(stack.size());
    kxLog::Print("MLPStack has %d entries", size + 1);
    for (int i = 0; i < size; ++i)
    {
        if (stack[static_cast<size_t>(i)] != nullptr)
            kxLog::Print("%d. %s", i, stack[static_cast<size_t>(i)]->name);
        else
            kxLog::Print("%d. null", i);
    }
    if (engine.GetCurrentMLP() != nullptr)
        kxLog::Print("%d. %s", size, engine.GetCurrentMLP()->name);
    else
        kxLog::Print("%d. null", size);
}

void WireframeCommand(kxEngine& engine, const kxString& argument)
{
    if (kxEngineVideo* video = engine.GetEngineVideo())
        video->SetWireframe(ConsoleBooleanArgument(argument, video->GetWireframe()));
}

void MemReportCommand(kxEngine&, const kxString&) {}

void SleepTimeCommand(kxEngine& engine, const kxString& argument)
{
    engine.SetSleepTime(ConsoleNumberArgument(argument));
}

// "0001" .. "0999", "1000", ...: at least four digits, no upper limit.
kxString ScreenshotName(int n)
{
    const char16_t* padding = n < 10 ? u"000" : n < 100 ? u"00" : n < 1000 ? u"0" : u"";
    return FormatWide("Shot%s%d.TGA", padding, n);
}

void PutUInt16(std::vector<uint8_t>& bytes, int32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}
}

// --- Construction ---

kxEngine& kxEngine::Get()
{
    static kxEngine engine;
    return engine;
}

kxEngine::kxEngine() : kxEngine(std::make_unique<kxTimer>()) {}

kxEngine::kxEngine(std::unique_ptr<kxTimer> timer) : m_timer(std::move(timer))
{
    name = u"kxEngine";
    sleep = [](float seconds) { SleepSeconds(seconds); };
    m_startupDirectory = kxString::FromUtf8(StartupDirectory());
    m_language = kxLanguage(&m_texts);
}

kxEngine::~kxEngine()
{
    // Without a Shutdown the devices would otherwise go in member order, the video seam before
    // the font drawn with it.
    Shutdown();
    CloseLogFile();
    for (auto& command : m_commands)
        UnregisterCommand(command.get());
    for (auto& hook : m_windowHooks)
        RemoveWindowHook(hook.get());
}

void kxEngine::CloseLogFile()
{
    if (m_logFile == nullptr)
        return;
    kxLog::Get().RemoveTarget(m_logFile.get());
    m_logFile.reset();
}

void kxEngine::DestroyConsoles()
{
    if (m_console == nullptr)
        return;
    if (m_console->IsOpen() && m_input != nullptr)
        m_input->RemoveTextTarget(&m_console->GetInputLine());
    kxLog::Get().RemoveTarget(m_console.get());
    if (m_current == m_console.get())
        m_current = nullptr;
    m_console.reset();
}

// --- Start-up and shutdown ---

void kxEngine::Init(int32_t logLevel)
{
    kxLog::Get().SetLevels(logLevel);

    m_languageFiles.clear();
    const kxArray<kxString> files = ListFiles(u"Misc\\*.KXL");
    for (int32_t i = 0; i < files.Count(); ++i)
        m_languageFiles.push_back(FormatWide("Misc\\%s", files[i]));
    SelectLanguageByIndex(0);

    // Screens of an earlier run in this process are gone.
    m_current = nullptr;
    m_previous = nullptr;
    m_stack.clear();
    m_window.reset();
    m_font.reset();
    m_rawFrameTime = 0.0f;
    m_frameTime = 0.0f;
    m_frameCounter = 0;
    m_timeScale = 1.0f;
    m_flags = kxEngine_Running;
    std::fill(std::begin(m_ring), std::end(m_ring), 0.0f);
    m_ringIndex = 0;
    m_smoothingDepth = 1;

    // Start-up may run more than once in a process (tests); folders and loaders go in once.
    AppendFolderOnce(GetTextureFactory(), u"Textures");
    AppendFolderOnce(GetTextureFactory(), u"Menu");
    AppendFolderOnce(GetShaderFactory(), u"Shaders");
    AppendFolderOnce(GetSoundFactory(), u"Audio");
    if (GetSoundFactory().loaders.empty())
        kxRegisterSoundLoaders(GetSoundFactory());
    AppendFolderOnce(GetModelFactory(), u"Models");

    m_flags |= kxEngine_Transitions;
    m_frameRateSeconds = 0.0f;
    m_frameRateFrames = 0;
    m_framesPerSecond = 0.0f;

    if (m_windowHooks.empty())
        InstallWindowHooks();
}

void kxEngine::InstallWindowHooks()
{
    auto charHook = std::make_unique<kxCharHook>(m_input);
    m_charHook = charHook.get();
    m_windowHooks.push_back(std::move(charHook));
    m_windowHooks.push_back(std::make_unique<kxSizeHook>());
    m_windowHooks.push_back(std::make_unique<kxMoveHook>());
    m_windowHooks.push_back(std::make_unique<kxCloseHook>(*this));
    for (auto& hook : m_windowHooks)
        AddWindowHook(hook.get());
}

void kxEngine::Start(std::unique_ptr<kxEngineVideo> video, std::unique_ptr<kxAudio> sound, kxInput* input,
                     const kxString& languageName)
{
    SelectLanguage(languageName);
    m_video = std::move(video);
    m_sound = std::move(sound);
    m_input = input;
    if (m_charHook != nullptr)
        m_charHook->input = input;

    DestroyConsoles();
    m_console = std::make_unique<kxGUIConsole>(*this);
    kxLog::Get().AddTarget(m_console.get());

    if (m_logFile == nullptr)
    {
        m_logFile = std::make_unique<kxRTFConsole>(kxString(u"Console.RTF"));
        kxLog::Get().AddTarget(m_logFile.get());
    }

    m_flags &= ~static_cast<uint32_t>(kxEngine_StatisticsLines);
    RegisterEngineCommands();

    // A windowed client area that changes size keeps the back buffer: the video device shows
    // the picture in whatever client area there is, scaled with its shape kept (the front end
    // draws 800 x 600 in the window chosen for the game).
}

void kxEngine::RegisterEngineCommands()
{
    if (!m_commands.empty())
        return;
    const struct
    {
        const char16_t* word;
        kxEngineCommand::Action action;
    } table[] = {
        {u"EXIT", ExitCommand},
        {u"FPS", StatisticsCommand<kxEngine_ShowFps>},
        {u"POLY", StatisticsCommand<kxEngine_ShowPrimitives>},
        {u"VERTEX", StatisticsCommand<kxEngine_ShowVertices>},
        {u"RENDERCALL", StatisticsCommand<kxEngine_ShowDrawCalls>},
        {u"SHADERVAR", StatisticsCommand<kxEngine_ShowConstantUploads>},
        {u"SHADERVARIGNORE", StatisticsCommand<kxEngine_ShowSkippedUploads>},
        {u"TEXSWITCH", StatisticsCommand<kxEngine_ShowTextureSwitches>},
        {u"SETWARNINGLEVEL", SetWarningLevelCommand},
        {u"T", TimeScaleCommand},
        {u"PRINTMLPSTACK", PrintStackCommand},
        {u"WIREFRAME", WireframeCommand},
        {u"MEMREPORT", MemReportCommand},
        {u"SLEEPTIME", SleepTimeCommand},
    };
    for (const auto& entry : table)
    {
        m_commands.push_back(std::make_unique<kxEngineCommand>(*this, entry.word, entry.action));
        RegisterCommand(m_commands.back().get());
    }
}

void kxEngine::CreateOverlay()
{
    if (m_video != nullptr && m_overlay == nullptr)
        m_overlay = m_video->CreateOverlay();
    m_timer->Reset();
}

void kxEngine::SetFont(std::unique_ptr<kxFont> font)
{
    m_font = std::move(font);
}

void kxEngine::SetWindow(std::unique_ptr<kxWindow> window)
{
    m_window = std::move(window);
}

void kxEngine::Shutdown()
{
    DestroyConsoles();
    m_font.reset();
    m_sound.reset();
    // The overlay belongs to the video seam and goes with it.
    m_overlay = nullptr;
    m_video.reset();
    m_window.reset();
    m_input = nullptr;
    if (m_charHook != nullptr)
        m_charHook->input = nullptr;
}

void kxEngine::RestoreWorkingDirectory()
{
    if (!m_startupDirectory.IsEmpty() && chdir(m_startupDirectory.ToUtf8().c_str()) != 0)
        kxLog::Warning("kxEngine: cannot return to %s", m_startupDirectory);
}

kxVideo* kxEngine::GetVideo() const
{
    return m_video != nullptr ? m_video->GetVideo() : nullptr;
}

// --- Settings ---

void kxEngine::SetRunning(bool running)
{
    SetFlag(kxEngine_Running, running);
}

void kxEngine::SetFlag(uint32_t bit, bool on)
{
    if (on)
        m_flags |= bit;
    else
        m_flags &= ~bit;
}

void kxEngine::SetTimeScale(float scale)
{
    // A NaN or infinite scale would poison every frame time from now on.
    if (!std::isfinite(scale))
        return;
    m_timeScale = std::max(scale, 0.01f);
}

void kxEngine::SetSmoothingDepth(int32_t depth)
{
    m_smoothingDepth = std::clamp(depth, 1, kRingSize);
}

// --- Languages ---

void kxEngine::SelectLanguageByIndex(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(m_languageFiles.size()))
        return;
    // The map keeps the first text stored under a key, so the old language's texts must go
    // first or they would shadow the new ones.
    m_texts.clear();
    const kxString& path = m_languageFiles[static_cast<size_t>(index)];
    m_language = ReadLanguageTable(path, &m_texts);
    kxLog::Verbose("ENGINE: Language = %s", path);
}

bool kxEngine::SelectLanguage(const kxString& languageName)
{
    const kxString wanted = languageName.Upper();
    for (size_t i = 0; i < m_languageFiles.size(); ++i)
    {
        const kxString entry = m_languageFiles[i].Upper();
        // Either the whole entry ("Misc\English.KXL") or the bare language name ("English").
        const int nameStart = entry.ReverseFindChar(u'\\') + 1;
        int nameEnd = entry.ReverseFindChar(u'.');
        if (nameEnd < nameStart)
            nameEnd = entry.Length();
        if (entry == wanted || entry.Mid(nameStart, nameEnd - nameStart) == wanted)
        {
            SelectLanguageByIndex(static_cast<int32_t>(i));
            return true;
        }
    }
    return false;
}

// --- Screens ---

void kxEngine::SwitchMLP(kxMLP* mlp, bool open)
{
    TakeOffStack(mlp);
    m_previous = m_current;
    if (m_current != nullptr)
        m_current->Close();
    if (mlp != nullptr)
    {
        mlp->activeTime = 0.0f;
        if (open)
            mlp->Open();
    }
    m_current = mlp;
}

void kxEngine::PushMLP(kxMLP* mlp, bool fadeIn)
{
    m_stack.push_back(m_current);
    TakeOffStack(mlp);
    m_previous = m_current;
    if (m_current != nullptr)
        m_current->Close();
    if (mlp != nullptr)
    {
        mlp->fade = fadeIn ? 0.0f : 1.0f;
        mlp->activeTime = 0.0f;
        mlp->Open();
    }
    m_current = mlp;
}

void kxEngine::PushMLPFadeIn(kxMLP* mlp, bool open)
{
    m_stack.push_back(m_current);
    TakeOffStack(mlp);
    if (mlp != nullptr)
        mlp->fade = 0.0f;
    m_previous = m_current;
    if (m_current != nullptr)
        m_current->Close();
    if (mlp != nullptr)
    {
        mlp->activeTime = 0.0f;
        if (open)
            mlp->Open();
    }
    m_current = mlp;
}

void kxEngine::ReleaseScreens()
{
    // Taken off first and told afterwards: a screen that deletes itself in Removed is gone from
    // every list by then, and one listed twice is told once.
    std::vector<kxMLP*> leaving;
    m_stack.push_back(m_current);
    for (kxMLP* mlp : m_stack)
    {
        if (mlp != nullptr && std::find(leaving.begin(), leaving.end(), mlp) == leaving.end())
            leaving.push_back(mlp);
    }
    m_stack.clear();
    m_current = nullptr;
    m_previous = nullptr;
    m_announced = nullptr;
    for (kxMLP* mlp : leaving)
        mlp->Removed();
}

void kxEngine::RemoveStackEntry(kxMLP* mlp)
{
    auto found = std::find(m_stack.begin(), m_stack.end(), mlp);
    if (found != m_stack.end())
        m_stack.erase(found);
}

void kxEngine::TakeOffStack(kxMLP* mlp)
{
    // A screen that comes to the front again (the running game resumed over the menu that
    // covered it) is no longer covered: listed there too, it would be updated and drawn twice a
    // frame, and its clock would run twice as fast.
    if (mlp != nullptr)
        std::erase(m_stack, mlp);
}

void kxEngine::RemoveScreen(kxMLP* mlp)
{
    // A screen may delete itself in Removed (the loading screen does): nothing here keeps it.
    RemoveStackEntry(mlp);
    if (m_previous == mlp)
        m_previous = nullptr;
    mlp->Removed();
}

void kxEngine::RemoveCoveredScreens(bool keepStaying)
{
    // Chosen first and told afterwards, so a screen that changes the stack in Removed cannot
    // disturb the walk; bottom of the stack first.
    std::vector<kxMLP*> leaving;
    for (kxMLP* mlp : m_stack)
    {
        if (mlp != nullptr && !(keepStaying && (mlp->flags & kxMLP_StayWhenCovered)))
            leaving.push_back(mlp);
    }
    for (kxMLP* mlp : leaving)
        RemoveScreen(mlp);
}

// --- The frame ---

void kxEngine::PrintToConsole(const kxString& text)
{
    if (m_console == nullptr)
        return;
    kxLockGuard guard(kxLog::Get().GetLock());
    m_console->Print(text);
}

void kxEngine::Frame()
{
    kxMLP* cur = nullptr;
    bool restart = false;
    do
    {
        restart = false;

        // 1-2: the tick and the smoothed time (newest weight 1, then 1/2, 1/4 ...).
        const float raw = m_timer->Tick();
        m_ring[m_ringIndex] = raw;
        m_ringIndex = (m_ringIndex + 1) % kRingSize;
        float weighted = 0.0f;
        float weights = 0.0f;
        float weight = 1.0f;
        for (int32_t j = 0; j < m_smoothingDepth; ++j)
        {
            const int32_t slot = ((m_ringIndex - 1 - j) % kRingSize + kRingSize) % kRingSize;
            weighted += weight * m_ring[slot];
            weights += weight;
            weight *= 0.5f;
        }
        m_frameTime = m_timeScale * weighted / weights;
        m_rawFrameTime = raw * m_timeScale;

        // 3-4: sleeps.
        if (m_frameTime < 0.1f && (m_window == nullptr || !m_window->IsForeground()))
            sleep(0.05f);
        if (m_sleepTime >= 0.0f)
            sleep(m_sleepTime);

        // 5-7: the screen's clock.
        const bool hadScreen = m_current != nullptr;
        if (!hadScreen)
        {
            PrintToConsole(u"kxEngine: No MLP loaded!");
            sleep(0.1f);
        }
        else
        {
            // Once per screen that comes to the front, not every frame: at the verbose level a
            // line per frame buries everything else in the log.
            if (m_current != m_announced)
                kxLog::Verbose("kxEngine: Using %s for %.2f seconds", m_current->name, m_current->activeTime);
            m_announced = m_current;
            m_current->activeTime += m_frameTime;
        }
        activeTime += m_frameTime;
        cur = m_current;

        // 8: input.
        if (m_current == nullptr || !(m_current->flags & kxMLP_OwnInputStep))
            StepInput(m_frameTime);

        // 9: a change made in the input step.
        const bool transitions = (m_flags & kxEngine_Transitions) != 0;
        if (transitions && m_current != cur)
        {
            restart = true;
            if (m_current == nullptr || m_current->fade >= 1.0f)
                RemoveCoveredScreens(false);
            cur = m_current;
        }

        // 10: updates, covered screens first.
        if (hadScreen && m_current != nullptr)
        {
            if (transitions)
            {
                const std::vector<kxMLP*> covered = m_stack;
                for (kxMLP* mlp : covered)
                {
                    if (mlp != nullptr && (mlp->flags & kxMLP_UpdateWhenCovered))
                        mlp->Update();
                }
            }
            if (cur != nullptr)
                cur->Update();
        }

        // 11: a change made in an update.
        if (transitions && m_current != cur)
        {
            restart = true;
            if (m_current == nullptr || m_current->fade >= 1.0f)
                RemoveCoveredScreens(true);
            cur = m_current;
        }

        // 12: console and sound.
        if (m_console != nullptr)
            m_console->Update(m_frameTime);
        if (m_sound != nullptr)
            m_sound->Update(m_frameTime);
    } while (restart);

    // Render.
    if (m_video != nullptr)
        m_video->BeginScene();
    if (m_sound != nullptr)
        m_sound->AfterUpdate();
    RenderScreens(cur);
    if (m_console != nullptr)
        m_console->Render();

    m_frameRateSeconds += m_rawFrameTime;
    m_frameRateFrames += 1;
    if (m_frameRateSeconds >= 1.0f)
    {
        m_framesPerSecond = static_cast<float>(m_frameRateFrames) / m_frameRateSeconds;
        m_frameRateFrames = 0;
        m_frameRateSeconds -= 1.0f;
    }
    DrawStatisticsLines();

    if (m_video != nullptr)
    {
        m_video->EndScene();
        m_video->Present();
    }
    if (m_sound != nullptr)
        m_sound->AfterPresent();
    m_frameCounter += 1;
    kxRand();

    // Each line leaves the queue before it runs: a command may run a whole frame of its own
    // (the nested editor), which drains the queue further.
    kxString line;
    while (m_console != nullptr && m_console->TakePendingCommand(line))
        DispatchCommandLine(line);

    // The main loop stops after this frame and the program shuts down as usual.
    StopOnSignal();
}

void kxEngine::StopOnSignal()
{
    if (const int signal = StopSignalReceived(); signal != 0 && IsRunning())
    {
        kxLog::Print("kxEngine: Signal %d received, quitting", signal);
        SetRunning(false);
    }
}

void kxEngine::RenderScreens(kxMLP* cur)
{
    if (m_current == nullptr)
    {
        if (m_video != nullptr)
            m_video->Clear(7, kxColour::White, 1.0f, 0);
        return;
    }
    if (cur == nullptr)
        return;
    if (!(m_flags & kxEngine_Transitions))
    {
        cur->Render();
        return;
    }
    if (cur->fade < 1.0f)
    {
        // Screens under the topmost fully shown covered one are hidden for good.
        size_t top = 0;
        for (size_t i = m_stack.size(); i-- > 0;)
        {
            if (m_stack[i] != nullptr && m_stack[i]->fade >= 1.0f)
            {
                top = i;
                break;
            }
        }
        std::vector<kxMLP*> leaving;
        for (size_t i = 0; i < top; ++i)
        {
            kxMLP* mlp = m_stack[i];
            if (mlp != nullptr && !(mlp->flags & kxMLP_StayWhenCovered))
                leaving.push_back(mlp);
        }
        for (kxMLP* mlp : leaving)
            RemoveScreen(mlp);
        const std::vector<kxMLP*> covered = m_stack;
        for (kxMLP* mlp : covered)
        {
            if (mlp != nullptr)
                mlp->Render();
        }
        cur->Render();
        return;
    }
    RemoveCoveredScreens(true);
    cur->Render();
}

void kxEngine::DrawStatisticsLines()
{
    if (m_overlay == nullptr || m_font == nullptr || !(m_flags & kxEngine_StatisticsLines))
        return;
    const kxFrameStatistics counters = m_video != nullptr ? m_video->GetStatistics() : kxFrameStatistics{};
    kxShader* shader = m_overlay->GetAlphaShader();
    auto line = [&](uint32_t bit, const kxString& text, float y) {
        if (m_flags & bit)
            m_overlay->DrawStringAligned(text, m_font.get(), {-180.0f, y}, 0x21, kxColour::White, shader, true);
    };
    line(kxEngine_ShowFps, FormatWideW(u"%.4f", m_framesPerSecond), 20.0f);
    line(kxEngine_ShowPrimitives, FormatWideW(u"%d", counters.primitives), 40.0f);
    line(kxEngine_ShowVertices, FormatWideW(u"%d", counters.vertices), 60.0f);
    line(kxEngine_ShowDrawCalls, FormatWideW(u"%d", counters.drawCalls), 80.0f);
    line(kxEngine_ShowConstantUploads, FormatWideW(u"%d", counters.constantUploads), 100.0f);
    line(kxEngine_ShowSkippedUploads, FormatWideW(u"%d", counters.skippedConstantUploads), 120.0f);
    line(kxEngine_ShowTextureSwitches, FormatWideW(u"%d", counters.textureSwitches), 140.0f);
}

// --- Input ---

void kxEngine::StepInput(float frameTime)
{
    const float smoothed = m_frameTime;
    m_frameTime = frameTime;

    if (m_input != nullptr)
    {
        m_input->Update(frameTime);
        if (m_input->WasPressed(kxKey::PrintScreen))
            TakeScreenshot();
    }

    const bool grave = m_input != nullptr && m_input->WasPressed(kxKey::Grave);
    if (m_console != nullptr && m_console->IsOpen())
    {
        if (grave || (m_input != nullptr && m_input->WasPressed(kxKey::Escape)))
            m_console->Close();
        else
            m_console->StepInput();
    }
    else if (m_console != nullptr && grave)
    {
        m_console->Open();
    }
    else if (m_current != nullptr)
    {
        m_current->Input();
    }

    m_frameTime = smoothed;
}

void kxEngine::TakeScreenshot()
{
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    const bool grabbed = m_video != nullptr && m_video->GrabFrontBuffer(pixels, width, height);
    // The sizes come from the device; they must describe the pixels and fit the file's fields.
    if (grabbed && width > 0 && height > 0 && width <= kScreenshotWidthLimit && height <= kScreenshotWidthLimit &&
        pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height))
    {
        int n = 1;
        while (FileExists(ScreenshotName(n)))
            ++n;
        std::vector<uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0};
        PutUInt16(bytes, 0);
        PutUInt16(bytes, 0);
        PutUInt16(bytes, width);
        PutUInt16(bytes, height);
        bytes.push_back(32);
        bytes.push_back(kScreenshotDescriptor);
        bytes.reserve(bytes.size() + pixels.size() * 4);
        // Rows as the device gives them, top first, as the descriptor says; the front buffer's
        // fourth byte is whatever blending left there, so every pixel is written opaque.
        for (const uint32_t pixel : pixels)
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<uint8_t>((pixel | 0xFF000000u) >> shift));
        kxFileWriteStream file(ScreenshotName(n));
        file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (!file.Close())
            kxLog::Print("Screenshot not saved: %s could not be written", ScreenshotName(n));
    }
    // The time spent here is not a frame.
    m_timer->Reset();
}

// --- Console lines ---

void kxEngine::DispatchCommandLine(const kxString& line)
{
    const int blank = line.FindChar(u' ');
    const kxString word = line.Mid(0, blank);
    const kxString argument = blank < line.Length() ? line.MidToEnd(blank + 1) : kxString();

    bool stackedRan = false;
    const std::vector<kxMLP*> stacked = m_stack;
    for (kxMLP* mlp : stacked)
    {
        if (mlp != nullptr && mlp->ExecuteCommand(word, argument))
            stackedRan = true;
    }
    if (m_current != nullptr && m_current->ExecuteCommand(word, argument))
        return;
    if (stackedRan)
        return;
    if (ExecuteCommand(word, argument))
        return;
    if (m_console != nullptr && m_console->ExecuteCommand(word, argument))
        return;
    PrintToConsole(u"Command not recognized");
}
