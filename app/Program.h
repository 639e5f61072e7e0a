// kxProgram: the whole program, from the command line to the exit code.
//
// main() calls kxRunProgram, which runs one kxProgram: the switches, the mission-editor branch,
// the file sources, the engine, the window and the devices, the settings, the overlay font, the
// front end, the quick start ("-TEST") or the intro movies and the main menu, then the main loop
// until the engine stops running, and the shutdown. SIGTERM and SIGINT stop the engine as EXIT
// does, so the same shutdown runs; a lost display ends the process at once, after the log's last
// lines and the settings have been written (the log's lines only when a watch over the start,
// until the main loop's first frame, finds the loss on its own thread).
//
// The one thing to know: the devices are made by virtual factory methods, so the start-up test
// can run this same sequence in-process with a scripted input device; the program itself has no
// switch or hook for tests. One run per process (the engine and the settings are the program's
// static ones). Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/CommandLine.h"
#include "engine/platform/Platform.h"
#include "render/FontAtlasCache.h"
#include "render/gl/HlslTranslationCache.h"

class kxAudio;
class kxEngine;
class kxEngineVideo;
class kxInput;
class kxLanguage;
class kxWindow;

class kxProgram
{
public:
    virtual ~kxProgram() = default;

    // The process exit code: 0 after a normal run, the editor's in editor mode.
    int Run(int argc, const char* const* argv);

    const kxCommandLine& GetCommandLine() const { return m_commandLine; }

protected:
    // The devices, made in this order: input, sound, video. The input device names its keys in
    // the engine's language.
    virtual std::unique_ptr<kxInput> CreateInputDevice(kxLanguage& language);
    virtual std::unique_ptr<kxAudio> CreateSoundDevice();
    virtual std::unique_ptr<kxEngineVideo> CreateVideoDevice();

private:
    void CreateWindow(kxEngine& engine);
    void CreateOverlayFont(kxEngine& engine);
    void QuickStart(kxEngine& engine);
    void NormalStart(kxEngine& engine);
    void PlayIntroMovies(kxEngine& engine);
    void MainLoop(kxEngine& engine);
    // Writes the caches of the start where something new was made.
    void SaveStartCaches();

    kxCommandLine m_commandLine;
    // What earlier starts made and this one need not make again: the fonts' atlases (used from
    // the overlay font on) and the shader programs' translations (from the video device on).
    std::unique_ptr<kxFontAtlasCache> m_fontAtlasCache;
    std::unique_ptr<kxHlslTranslationCache> m_shaderCache;
    // The engine only borrows the input device; it lives as long as the program object.
    std::unique_ptr<kxInput> m_input;
    // Ends the process when the display is lost during the start (from the window to the main
    // loop's first frame), where nothing asks the display for seconds at a time.
    std::unique_ptr<kxDisplayWatch> m_displayWatch;
};

int kxRunProgram(int argc, const char* const* argv);

// The program's arguments as start-up recorded them (the editor branch reads them).
struct kxProgramArguments
{
    int argc = 0;
    const char* const* argv = nullptr;
};
const kxProgramArguments& GetProgramArguments();
