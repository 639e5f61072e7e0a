#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <string>

kxLogTarget::kxLogTarget() : m_name("kxEngine default console") {}

kxLogTarget::~kxLogTarget()
{
    // A target deleted while still attached would leave the log holding a dangling pointer.
    if (m_log)
        m_log->RemoveTarget(this);
}

void kxLogTarget::SetLevel(int level)
{
    m_level = level;
    if (m_log)
        m_log->RecomputeLevel();
}

int kxLogTarget::GetLevel() const
{
    return m_level;
}

kxLog& kxLog::Get()
{
    // Built on first use and never destroyed, so it outlives every static that logs on exit.
    static kxLog* const log = new kxLog;
    return *log;
}

kxLog::kxLog() = default;

kxLog::~kxLog()
{
    kxLockGuard guard(m_lock);
    std::vector<kxLogTarget*> targets;
    targets.swap(m_targets);
    for (kxLogTarget* target : targets)
    {
        target->m_log = nullptr;
        delete target;
    }
}

void kxLog::RecomputeLevel()
{
    kxLockGuard guard(m_lock);
    int level = 0;
    for (const kxLogTarget* target : m_targets)
        level = std::max(level, target->GetLevel());
    m_level.store(level, std::memory_order_relaxed);
}

void kxLog::AddTarget(kxLogTarget* target)
{
    if (!target)
        return;
    kxLockGuard guard(m_lock);
    m_targets.push_back(target);
    target->m_log = this;
    target->SetLevel(GetLevel());
    if (target->TakesEarlierLines())
        HandOverKeptLines(target);
}

bool kxLog::HasTargetTakingEarlierLines() const
{
    return std::any_of(m_targets.begin(), m_targets.end(),
                       [](const kxLogTarget* target) { return target->TakesEarlierLines(); });
}

void kxLog::Keep(int level, const kxString& text)
{
    if (m_keptLines.size() == kKeptLines)
    {
        m_keptLines.pop_front();
        ++m_droppedLines;
    }
    m_keptLines.push_back({level, text});
}

void kxLog::HandOverKeptLines(kxLogTarget* target)
{
    // Taken out first: a line the target itself logs meanwhile is delivered, not kept.
    std::deque<KeptLine> lines;
    lines.swap(m_keptLines);
    const int dropped = m_droppedLines;
    m_droppedLines = 0;
    if (dropped > 0)
        target->Print(FormatWide("(%d earlier lines were not kept)", dropped));
    for (const KeptLine& line : lines)
    {
        if (target->GetLevel() >= line.level)
            target->Print(line.text);
    }
}

void kxLog::RemoveTarget(kxLogTarget* target)
{
    kxLockGuard guard(m_lock);
    const auto found = std::find(m_targets.begin(), m_targets.end(), target);
    if (found == m_targets.end())
        return;
    m_targets.erase(found);
    target->m_log = nullptr;
}

void kxLog::SetLevels(int level)
{
    kxLockGuard guard(m_lock);
    m_level.store(level, std::memory_order_relaxed);
    for (kxLogTarget* target : m_targets)
        target->SetLevel(level);
}

void kxLog::Printf(int level, const char* format, kxFormatArgList args)
{
    kxLockGuard guard(m_lock);
    Deliver(level, FormatWideV(format, args));
}

void kxLog::PrintfW(int level, const char16_t* format, kxFormatArgList args)
{
    kxLockGuard guard(m_lock);
    Deliver(level, VFormatWide(format, args));
}

void kxLog::Deliver(int level, const kxString& text)
{
    kxLockGuard guard(m_lock);
    if (level <= m_standardErrorLevel)
    {
        // One write per line, so lines of other writers to standard error stay whole.
        const std::string line = PlainText(text).ToUtf8() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    if (!HasTargetTakingEarlierLines())
        Keep(level, text);
    // Over a copy, skipping targets withdrawn meanwhile: a target may withdraw itself (or
    // another) from inside its Print without the others missing the line.
    const std::vector<kxLogTarget*> targets = m_targets;
    for (kxLogTarget* target : targets)
    {
        if (std::find(m_targets.begin(), m_targets.end(), target) == m_targets.end())
            continue;
        if (target->GetLevel() >= level)
            target->Print(text);
    }
}

int kxLog::TargetCount()
{
    kxLockGuard guard(m_lock);
    return static_cast<int>(m_targets.size());
}

void kxLog::SetStandardErrorLevel(int level)
{
    kxLockGuard guard(m_lock);
    m_standardErrorLevel = level;
}

kxString kxLog::PlainText(const kxString& text)
{
    kxString plain;
    const int length = text.Length();
    for (int i = 0; i < length; ++i)
    {
        if (text[i] == u'^' && i + 1 < length)
        {
            // A caret pair is a colour (dropped, as the screen drops it) or an escaped caret.
            if (text[++i] == u'^')
                plain += u'^';
            continue;
        }
        plain += text[i];
    }
    return plain;
}
