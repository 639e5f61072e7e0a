// A whole engine over null devices, a scripted clock and a recorded sleep, for frame tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GUIConsole.h"
#include "engine/MLP.h"
#include "engine/files/FileSource.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullDevices.h"

// A screen that writes what happens to it into the journal as "<name>.<operation>", and can
// act on its Input or Update.
class JournalScreen : public kxMLP
{
public:
    JournalScreen(kxCallJournal& journal, const char* screenName, uint32_t screenFlags = 0) : m_journal(journal)
    {
        name = screenName;
        flags = screenFlags;
    }
    void Input() override
    {
        Note("Input");
        if (onInput)
            onInput();
    }
    void Update() override
    {
        Note("Update");
        if (onUpdate)
            onUpdate();
    }
    void Render() override { Note("Render"); }
    void Open() override { Note("Open"); }
    void Close() override { Note("Close"); }
    void Removed() override { Note("Removed"); }

    std::function<void()> onInput;
    std::function<void()> onUpdate;

private:
    void Note(const char* operation) { m_journal.push_back(name.ToNarrow() + "." + operation); }
    kxCallJournal& m_journal;
};

class EngineRig
{
public:
    EngineRig()
        : scope(folder), engine(std::make_unique<kxTimer>([this] { return now += stepMilliseconds; }, nullptr, 0.0))
    {
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        engine.sleep = [this](float seconds) { sleeps.push_back(seconds); };
        engine.Init(0);
        auto ownedVideo = std::make_unique<kxNullEngineVideo>(&journal);
        auto ownedAudio = std::make_unique<kxNullAudio>(&journal);
        auto ownedWindow = std::make_unique<kxNullWindow>();
        video = ownedVideo.get();
        audio = ownedAudio.get();
        window = ownedWindow.get();
        engine.Start(std::move(ownedVideo), std::move(ownedAudio), &input, kxString(u"English"));
        engine.SetWindow(std::move(ownedWindow));
        engine.CreateOverlay();
        engine.SetFont(std::make_unique<kxNullFont>());
    }
    ~EngineRig() { engine.Shutdown(); }

    kxNullOverlay& Overlay() { return *video->overlay; }
    kxGUIConsole& Console() { return *engine.GetConsole(); }
    // Lines of the journal that start with prefix, in order.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : journal)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // Queues a console line as if typed and entered.
    void Enter(const kxString& line)
    {
        if (!Console().IsOpen())
            Console().Open();
        Console().GetInputLine().text = line;
        input.Press(kxKey::Enter);
    }

    kxTempFolder folder;
    kxDataRootScope scope;
    uint32_t now = 0;
    uint32_t stepMilliseconds = 20;
    kxCallJournal journal;
    std::vector<float> sleeps;
    kxEngine engine;
    kxNullInput input;
    kxNullEngineVideo* video = nullptr; // the engine's
    kxNullAudio* audio = nullptr;       // the engine's
    kxNullWindow* window = nullptr;     // the engine's
};
