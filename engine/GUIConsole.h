// kxGUIConsole: the graphical console that slides down over the game.
//
// It is a log target (it shows every line the log delivers to it, newest first) and an MLP (the
// engine calls its Open, Close and Render; its keyboard step and update are called directly by
// the engine's input step and frame). Typed lines are logged as typed, kept in the history, and
// queued trimmed and upper-cased for the engine, which runs them after the frame is drawn.
//
// The one thing to know: the log delivers lines under its lock, possibly from other threads, so
// the lines are read (Render, Update's trimming) under the same lock. Everything else runs on the
// main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/MLP.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"

class kxEngine;
class kxTexture;

class kxGUIConsole : public kxMLP, public kxLogTarget
{
public:
    explicit kxGUIConsole(kxEngine& engine);
    ~kxGUIConsole() override;

    // Loads the background on first opening, plays the console sound, takes the typed text.
    void Open() override;
    void Close() override;
    void Render() override;
    // The keyboard step while the console is open: history browsing, the input line's width
    // limit, Enter.
    void StepInput();
    // Every frame: the blink, the slide (one second each way), the trimming of lines and history.
    void Update(float seconds);
    using kxMLP::Update;

    // Inserts the line at the front of the lines.
    void Print(const kxString& text) override;

    bool IsOpen() const { return m_open; }
    // Takes the oldest queued command line out; false when none is waiting.
    bool TakePendingCommand(kxString& line);
    bool HasPendingCommands() const { return !m_pending.empty(); }

    // What the console holds (tests and the editor read it).
    const std::vector<kxString>& GetLines() const { return m_lines; }
    const std::vector<kxString>& GetHistory() const { return m_history; }
    const std::vector<kxString>& GetPendingCommands() const { return m_pending; }
    kxTextTarget& GetInputLine() { return m_input; }
    int32_t GetHistoryIndex() const { return m_historyIndex; }
    float GetOpenFraction() const { return m_fraction; }
    float GetBlink() const { return m_blink; }

    // Auto-repeat of the console's keys: first after this delay, then every interval.
    static constexpr float kRepeatDelay = 0.25f;
    static constexpr float kRepeatInterval = 0.05f;

private:
    struct Segment
    {
        int32_t start;
        int32_t count;
    };

    bool KeyPressed(int32_t code);
    // Cuts a line into pieces that each fit the width (each holds at least one character).
    void CutIntoSegments(const kxString& line, float width);

    kxEngine& m_engine;
    kxTexture* m_background = nullptr;
    std::vector<kxString> m_lines;   // newest first
    std::vector<kxString> m_history; // newest first
    std::vector<Segment> m_segments;
    kxTextTarget m_input;
    float m_blink = 0.0f;
    float m_fraction = 0.0f;
    int32_t m_historyIndex = -1;
    int32_t m_lineLimit = 128;
    int32_t m_historyLimit = 8;
    std::vector<kxString> m_pending;
    bool m_open = false;
};
