#include "engine/core/Log.h"

#include <algorithm>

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
