/*
 * Runs a drop-down text console: it collects printed lines, takes typed text and draws both over
 * the screen. Open and Close only change the target state; Update then moves m_fraction towards
 * it, and Render places the panel and sets its opacity from that fraction. StepInput edits the
 * typed line and, on Enter, queues it instead of running it, so whoever calls TakePendingCommand
 * decides when it runs. Printed lines and history are both kept newest first, which the trimming,
 * the history keys and the drawing rely on.
 */
#include "engine/GUIConsole.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/EngineVideo.h"
#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/sound/Audio.h"

namespace
{
void PlayConsoleSound(kxEngine& engine)
{
    if (kxAudio* sound = engine.GetAudio())
        sound->PlaySound2D(u"Console.WAV", engine.GetInterfaceVolume().GetVolume(), nullptr);
}
}

kxGUIConsole::kxGUIConsole(kxEngine& engine) : m_engine(engine)
{
    kxMLP::name = u"kxGUIConsole";
    m_name = u"kxEngine default graphical console";
}

kxGUIConsole::~kxGUIConsole()
{
    // A log that still listed this console would print into a deleted object.
    if (m_log != nullptr)
        m_log->RemoveTarget(this);
    // The engine deletes the console before the video device, so the texture can still go back.
    if (m_background != nullptr)
    {
        if (kxEngineVideo* video = m_engine.GetEngineVideo())
            video->ReleaseTexture(m_background);
    }
    // The input device outlives the console, so it must not keep a pointer to m_input.
    if (m_open)
    {
        if (kxInput* input = m_engine.GetInput())
            input->RemoveTextTarget(&m_input);
    }
}

void kxGUIConsole::Open()
{
    // Loaded at the first opening and kept until destruction; Close leaves it because the panel is
    // still drawn while it slides away.
    if (m_background == nullptr)
    {
        if (kxEngineVideo* video = m_engine.GetEngineVideo())
            m_background = video->LoadTexture(u"Console.KXT");
    }
    m_open = true;
    PlayConsoleSound(m_engine);
    if (kxInput* input = m_engine.GetInput())
        input->PushTextTarget(&m_input);
}

void kxGUIConsole::Close()
{
    m_open = false;
    PlayConsoleSound(m_engine);
    if (kxInput* input = m_engine.GetInput())
        input->RemoveTextTarget(&m_input);
}

void kxGUIConsole::Print(const kxString& text)
{
    m_lines.insert(m_lines.begin(), text);
}

// The oldest line is removed before the caller sees it, so a command that re-enters the frame
// can't fetch it again. When the queue is empty, line stays untouched.
bool kxGUIConsole::TakePendingCommand(kxString& line)
{
    if (m_pending.empty())
        return false;
    line = m_pending.front();
    m_pending.erase(m_pending.begin());
    return true;
}

void kxGUIConsole::Update(float seconds)
{
    // The console is never the engine's current screen, so it keeps its own clock.
    activeTime += seconds;
    m_blink = std::sin(activeTime * 10.0f);
    // A full slide takes one second, and reversing halfway continues from the current position.
    if (m_open)
        m_fraction = std::min(m_fraction + seconds, 1.0f);
    else
        m_fraction = std::max(m_fraction - seconds, 0.0f);

    kxLockGuard guard(kxLog::Get().GetLock());
    // The slack avoids trimming at every new line: with a limit of 100, nothing happens until 125
    // lines, then the 25 oldest are cut from the back.
    if (static_cast<float>(m_lines.size()) >= static_cast<float>(m_lineLimit) * 1.25f)
        m_lines.resize(static_cast<size_t>(m_lineLimit));
    if (static_cast<float>(m_history.size()) >= static_cast<float>(m_historyLimit) * 1.25f)
        m_history.resize(static_cast<size_t>(m_historyLimit));
}

bool kxGUIConsole::KeyPressed(int32_t code)
{
    kxInput* input = m_engine.GetInput();
    return input != nullptr && input->IsPressedRepeat(code, kRepeatDelay, kRepeatInterval);
}

void kxGUIConsole::StepInput()
{
    const int32_t historySize = static_cast<int32_t>(m_history.size());
    if (KeyPressed(kxKey::Up))
    {
        // Index -1 means no entry is chosen. With three entries, repeated presses give 0, 1, 2, 2;
        // with none, n - 1 keeps it at -1 and the typed text stays.
        const int32_t n = std::min(historySize, m_historyLimit);
        m_historyIndex = std::min(n - 1, m_historyIndex + 1);
        if (m_historyIndex != -1)
        {
            m_input.text = m_history[static_cast<size_t>(m_historyIndex)];
            m_input.cursor = m_input.text.Length();
        }
    }
    if (KeyPressed(kxKey::Down))
    {
        m_historyIndex = std::max(m_historyIndex - 1, 0);
        if (!m_history.empty())
        {
            m_historyIndex = std::min(m_historyIndex, historySize - 1);
            m_input.text = m_history[static_cast<size_t>(m_historyIndex)];
            m_input.cursor = m_input.text.Length();
        }
    }

    // Keep the prompt on the screen; an empty line always fits, also on a tiny viewport.
    kxFont* font = m_engine.GetFont();
    kxEngineVideo* video = m_engine.GetEngineVideo();
    if (font != nullptr && video != nullptr)
    {
        const float limit = static_cast<float>(video->GetViewportWidth() - 30);
        // Characters go from the end wherever the cursor is. This runs before the Enter check, so
        // a line is queued already shortened.
        while (m_input.text.Length() > 0 && font->StringWidth(m_input.text) > limit)
        {
            m_input.text = m_input.text.Mid(0, m_input.text.Length() - 1);
            m_input.cursor = std::min(m_input.cursor, m_input.text.Length());
        }
    }

    if (KeyPressed(kxKey::Enter) || KeyPressed(kxKey::KeypadEnter))
    {
        // Only the queued command is trimmed and upper-cased; the log and the history get the text
        // as typed. An empty line is queued too.
        kxString command = m_input.text.Trim();
        command.MakeUpper();
        const kxString typed = m_input.text;
        kxLog::Get().Deliver(KX_LOG_PRINT, typed);
        m_history.insert(m_history.begin(), typed);
        m_historyIndex = -1;
        m_input.text.Clear();
        m_input.cursor = 0;
        m_pending.push_back(command);
    }
}

// Cuts by pixel width, not at word ends, into start and count pairs. An empty line yields one
// empty segment so that it still takes up a row. The font must exist, which Render checks first.
void kxGUIConsole::CutIntoSegments(const kxString& line, float width)
{
    m_segments.clear();
    kxFont* font = m_engine.GetFont();
    const int32_t length = line.Length();
    if (length == 0)
    {
        m_segments.push_back({0, 0});
        return;
    }
    for (int32_t start = 0; start < length;)
    {
        // A viewport narrower than one character still takes one character per segment.
        const int32_t end = std::clamp(font->IndexAtWidth(line, width, start, length - start), start + 1, length);
        m_segments.push_back({start, end - start});
        start = end;
    }
}

void kxGUIConsole::Render()
{
    if (m_fraction <= 0.0f)
        return;
    kxOverlay* overlay = m_engine.GetOverlay();
    kxFont* font = m_engine.GetFont();
    kxEngineVideo* video = m_engine.GetEngineVideo();
    if (overlay == nullptr || font == nullptr || video == nullptr)
        return;

    kxLockGuard guard(kxLog::Get().GetLock());
    const kxColour colour{1.0f, 1.0f, 1.0f, 0.3f + 0.7f * m_fraction};
    kxShader* shader = overlay->GetAlphaShader();
    const float viewWidth = static_cast<float>(video->GetViewportWidth());
    const float viewHeight = static_cast<float>(video->GetViewportHeight());
    const float s = static_cast<float>(font->GetPointSize());
    const float lineStep = s + 2.0f;

    // With a 600-pixel view and a fraction of 0.25, top is -450, so the lowest 150 pixels of the
    // panel show.
    const float top = static_cast<float>(static_cast<int32_t>(-(viewHeight * (1.0f - m_fraction))));
    if (m_background != nullptr)
    {
        const kxVector2 size = video->GetImageSize(m_background);
        overlay->DrawImageScaled(m_background, {0.0f, 0.0f, size.x, size.y}, {0.0f, top, viewWidth, top + viewHeight},
                                 colour, shader);
    }

    const float y = top + viewHeight - 2.0f * s;
    const kxString prompt = FormatWide("> %s", m_input.text);
    overlay->DrawText(prompt, 0, prompt.Length(), font, {10.0f, y}, colour, shader, true);
    if (m_blink > 0.0f)
    {
        const float x = static_cast<float>(static_cast<int32_t>(font->StringWidth(prompt) + 10.0f));
        const kxString cursor = u"_";
        overlay->DrawText(cursor, 0, 1, font, {x, y}, colour, shader, true);
    }

    // Newest line lowest; each block sits directly above the one before it.
    float blockBottom = y - 2.0f * s + lineStep;
    for (const kxString& line : m_lines)
    {
        CutIntoSegments(line, viewWidth - 20.0f);
        // With point size 16 and y at 568, blockBottom starts at 554 and a row is 18 high. A
        // one-row newest line is drawn at 536, and a two-row line before it at 500 and 518.
        const float blockTop = blockBottom - static_cast<float>(m_segments.size()) * lineStep;
        float segmentY = blockTop;
        for (const Segment& segment : m_segments)
        {
            overlay->DrawText(line, segment.start, segment.count, font, {10.0f, segmentY}, colour, shader, true);
            segmentY += lineStep;
        }
        blockBottom = blockTop;
        // Older lines would only land higher, so the rest need no measuring.
        if (blockTop < -lineStep)
            break;
    }
}
