// kxEngine: the one engine object, and the engine frame.
//
// It owns the devices (video through kxEngineVideo, sound, the window; the input device is only
// borrowed), the overlay font, the consoles, the language tables and the frame timer; it keeps the current screen
// (MLP) and the stack of covered ones, and runs one engine frame per pass of the main loop:
// timing, input, updates, screen transitions, rendering, statistics lines, and the console lines
// typed during the frame. It is itself an MLP named "kxEngine" so that it has a command map (the
// engine commands); it is never on the stack.
//
// The program's engine is kxEngine::Get() (built on first use, lives until exit). Tests build
// their own, with an injected timer and sleep.
//
// The one thing to know: Frame may be entered again from inside a console command (the mission
// editor runs nested in it); queued lines are taken off the queue one at a time before they run,
// so a nested frame never runs a line twice. Shutdown releases the devices in a fixed order; an
// engine destroyed without it releases them in the same order. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/MLP.h"
#include "engine/core/String.h"
#include "engine/core/Timer.h"
#include "engine/files/Language.h"
#include "engine/sound/VolumeGroup.h"

class kxAudio;
class kxCharHook;
class kxConsoleCommand;
class kxEngineCommand;
class kxEngineVideo;
class kxFont;
class kxGUIConsole;
class kxInput;
class kxOverlay;
class kxRTFConsole;
class kxVideo;
class kxWindow;
class kxWindowHook;

// Bits of the engine flags.
enum kxEngineFlags : uint32_t
{
    kxEngine_Running = 1u << 0,
    kxEngine_Transitions = 1u << 1,
    kxEngine_ShowFps = 1u << 2,
    kxEngine_ShowPrimitives = 1u << 3,
    kxEngine_ShowVertices = 1u << 4,
    kxEngine_ShowDrawCalls = 1u << 5,
    kxEngine_ShowConstantUploads = 1u << 6,
    kxEngine_ShowSkippedUploads = 1u << 7,
    kxEngine_ShowTextureSwitches = 1u << 8,
    kxEngine_StatisticsLines = 0x1FCu, // bits 2 to 8
};

class kxEngine : public kxMLP
{
public:
    static constexpr int32_t kRingSize = 10;

    // The program's engine object.
    static kxEngine& Get();

    // The system timer and the real sleep.
    kxEngine();
    // For tests: an injected timer (scripted clocks).
    explicit kxEngine(std::unique_ptr<kxTimer> timer);
    ~kxEngine() override;

    // Engine data before the window exists: log levels, language list, factories, and this
    // engine's window hooks (installed once, removed when the engine goes).
    void Init(int32_t logLevel);
    // Takes the devices (video and sound owned from now on; the input device stays the caller's
    // and must outlive the engine's use of it), creates the consoles, registers the engine
    // commands.
    void Start(std::unique_ptr<kxEngineVideo> video, std::unique_ptr<kxAudio> sound, kxInput* input,
               const kxString& languageName);
    // The 2-D overlay over the video device; resets the timer.
    void CreateOverlay();
    // One engine frame.
    void Frame();
    // The input step (Frame calls it unless the current screen runs it per fixed tick).
    void StepInput(float frameTime);

    void SwitchMLP(kxMLP* mlp, bool open);
    void PushMLP(kxMLP* mlp, bool fadeIn);
    void PushMLPFadeIn(kxMLP* mlp, bool open);
    // The end of the run: the stack and the current screen are emptied, then each screen that
    // was on them is told Removed once (covered ones bottom first, the current one last), so the
    // screens that own themselves (the game menu, the loading screen) delete themselves. The
    // others stay their owners' and are not closed. Call it before their owners let them go.
    void ReleaseScreens();

    void SelectLanguageByIndex(int32_t index);
    bool SelectLanguage(const kxString& name);

    // Releases console, overlay font, sound, video (with its overlay) and window, in this order,
    // and forgets the input device.
    void Shutdown();
    // The log file ("Console.RTF") outlives Shutdown so that the program's last lines reach it;
    // the program closes it as it ends. The next Start opens it afresh in the data folder.
    void CloseLogFile();
    void RestoreWorkingDirectory();

    // Runs one console line (already trimmed and upper-cased) through the dispatch order.
    void DispatchCommandLine(const kxString& line);
    // Prints straight to the graphical console, not through the log.
    void PrintToConsole(const kxString& text);

    // --- What the rest of the program reads ---
    float GetFrameTime() const { return m_frameTime; }       // smoothed, times the time scale
    float GetRawFrameTime() const { return m_rawFrameTime; } // last tick, times the time scale
    int32_t GetFrameCounter() const { return m_frameCounter; }
    float GetFramesPerSecond() const { return m_framesPerSecond; }
    kxVideo* GetVideo() const;
    kxEngineVideo* GetEngineVideo() const { return m_video.get(); }
    kxOverlay* GetOverlay() const { return m_overlay; }
    kxFont* GetFont() const { return m_font.get(); }
    // The overlay font; a previous one is deleted.
    void SetFont(std::unique_ptr<kxFont> font);
    kxInput* GetInput() const { return m_input; }
    kxAudio* GetAudio() const { return m_sound.get(); }
    kxWindow* GetWindow() const { return m_window.get(); }
    // The window; a previous one is deleted.
    void SetWindow(std::unique_ptr<kxWindow> window);
    kxGUIConsole* GetConsole() const { return m_console.get(); }
    kxMLP* GetCurrentMLP() const { return m_current; }
    kxMLP* GetPreviousMLP() const { return m_previous; }
    const std::vector<kxMLP*>& GetMLPStack() const { return m_stack; }
    kxLanguage& GetLanguage() { return m_language; }
    kxTextMap& GetTextMap() { return m_texts; }
    const std::vector<kxString>& GetLanguageFiles() const { return m_languageFiles; }
    kxVolumeGroup& GetInterfaceVolume() { return m_interfaceVolume; }
    kxTimer& GetTimer() { return *m_timer; }
    const kxString& GetStartupDirectory() const { return m_startupDirectory; }

    bool IsRunning() const { return (m_flags & kxEngine_Running) != 0; }
    void SetRunning(bool running);
    // A received SIGTERM or SIGINT clears the running flag, as EXIT does; every frame asks, and so
    // does whatever runs instead of frames meanwhile (the nested editor while the game waits).
    void StopOnSignal();
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    void SetFlag(uint32_t bit, bool on);

    float GetTimeScale() const { return m_timeScale; }
    // Clamped to 0.01 or more; NaN and infinities are refused (the scale stays as it was).
    void SetTimeScale(float scale);
    float GetSleepTime() const { return m_sleepTime; }
    void SetSleepTime(float seconds) { m_sleepTime = seconds; }
    // How many ring entries the smoothed time uses (1..10); the game screen raises it.
    int32_t GetSmoothingDepth() const { return m_smoothingDepth; }
    void SetSmoothingDepth(int32_t depth);

    // For tests: how the frame sleeps (default SleepSeconds).
    std::function<void(float)> sleep;

private:
    void RegisterEngineCommands();
    void RemoveCoveredScreens(bool keepStaying);
    void RemoveStackEntry(kxMLP* mlp);
    // Every entry of the screen leaves the stack; nobody is told.
    void TakeOffStack(kxMLP* mlp);
    // Takes a covered screen off the stack, then tells it (it may delete itself).
    void RemoveScreen(kxMLP* mlp);
    void RenderScreens(kxMLP* cur);
    void DrawStatisticsLines();
    void TakeScreenshot();
    void DestroyConsoles();
    void InstallWindowHooks();

    uint32_t m_flags = 0;
    float m_ring[kRingSize] = {};
    int32_t m_ringIndex = 0;
    int32_t m_smoothingDepth = 1;
    float m_sleepTime = -1.0f;
    float m_frameRateSeconds = 0.0f;
    int32_t m_frameRateFrames = 0;
    float m_framesPerSecond = 0.0f;
    std::vector<kxMLP*> m_stack; // bottom first; may hold empty entries
    kxMLP* m_previous = nullptr;
    kxMLP* m_current = nullptr;
    kxMLP* m_announced = nullptr; // the screen last named in the verbose log
    std::unique_ptr<kxEngineVideo> m_video;
    kxOverlay* m_overlay = nullptr; // owned by the video seam
    kxInput* m_input = nullptr;     // borrowed
    std::unique_ptr<kxAudio> m_sound;
    std::unique_ptr<kxWindow> m_window;
    std::unique_ptr<kxGUIConsole> m_console;
    std::unique_ptr<kxRTFConsole> m_logFile; // a log target until the engine object itself goes
    std::unique_ptr<kxFont> m_font;
    float m_rawFrameTime = 0.0f;
    float m_frameTime = 0.0f;
    int32_t m_frameCounter = 0;
    std::unique_ptr<kxTimer> m_timer;
    float m_timeScale = 1.0f;
    kxVolumeGroup m_interfaceVolume;
    kxString m_startupDirectory;
    kxTextMap m_texts;
    std::vector<kxString> m_languageFiles;
    kxLanguage m_language;
    std::vector<std::unique_ptr<kxEngineCommand>> m_commands; // in registration order
    std::vector<std::unique_ptr<kxWindowHook>> m_windowHooks; // character, size, move, close
    kxCharHook* m_charHook = nullptr;                         // among them; types into m_input
};
