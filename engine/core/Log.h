// kxLog: the one channel for messages of every kind, and kxLogTarget, what shows them.
//
// Code logs with the static entry points, each taking a printf-style format and arguments
// exactly as FormatWide does (engine/core/Format.h: "%s" is wide, "%hs" narrow):
//     kxLog::Print("Loading %s", path);      level 0, always formatted
//     kxLog::Warning(...)                    level 1
//     kxLog::Info(...)                       level 2
//     kxLog::Verbose(...)                    level 3
// Warning, Info and Verbose skip the formatting work when the log's level (the highest of
// its targets) is below the line's level minus one; whether a line is shown is decided per
// target: a target gets every line whose level is at or below its own.
//
// Lines are never lost for want of a target: while no attached target takes earlier lines (the
// log file does, engine/RTFConsole.h), the log keeps the most recent lines, and the first such
// target to be added receives them, each at its own level, before anything newer. Print and
// Warning lines (errors and warnings) also go to standard error, without their colour codes.
//
// The log is created on the heap on first use and never destroyed. Every operation holds its
// re-entrant lock, so lines from several threads reach each target whole, one at a time, and
// targets are never added or removed in the middle of a delivery. Targets are not owned by
// the log: whoever adds one removes it before deleting it (a target that is destroyed while
// still attached withdraws itself, but a concrete target should withdraw in its own
// destructor so no delivery can reach its half-destroyed object).
#pragma once

#include "engine/core/Format.h"
#include "engine/core/Lock.h"
#include "engine/core/String.h"

#include <atomic>
#include <deque>
#include <vector>

class kxLog;

enum kxLogLevel : int
{
    KX_LOG_PRINT = 0,
    KX_LOG_WARNING = 1,
    KX_LOG_INFO = 2,
    KX_LOG_VERBOSE = 3,
};

class kxLogTarget
{
public:
    kxLogTarget();
    virtual ~kxLogTarget();
    kxLogTarget(const kxLogTarget&) = delete;
    kxLogTarget& operator=(const kxLogTarget&) = delete;

    // Stores the level and, when attached, has the log recompute its highest level.
    virtual void SetLevel(int level);
    virtual int GetLevel() const;
    // One formatted line (colour codes passed through unchanged). Called under the log's lock.
    virtual void Print(const kxString& text) = 0;
    // True for a target that wants the lines logged before it was added (the log file).
    virtual bool TakesEarlierLines() const { return false; }

    kxLog* GetLog() const { return m_log; }
    const kxString& GetName() const { return m_name; }

protected:
    int m_level = 0;
    kxLog* m_log = nullptr;
    kxString m_name;

private:
    friend class kxLog;
};

class kxLog
{
public:
    // The log of the process, built on first use and never destroyed.
    static kxLog& Get();

    virtual ~kxLog();
    kxLog(const kxLog&) = delete;
    kxLog& operator=(const kxLog&) = delete;

    // level = the largest target level, 0 with no targets.
    virtual void RecomputeLevel();
    // Appends the target, attaches it and gives it the log's current level; a target that
    // takes earlier lines then receives the kept ones (those up to its level).
    virtual void AddTarget(kxLogTarget* target);
    // Removes the first occurrence and detaches it; the target is not deleted.
    virtual void RemoveTarget(kxLogTarget* target);
    // The log's level and then every target's level.
    virtual void SetLevels(int level);
    // Formats (8-bit format, widened first) and delivers.
    virtual void Printf(int level, const char* format, kxFormatArgList args);
    // Every target whose level is at or above the line's level gets the text, in list order;
    // the line is kept for a later log file and echoed to standard error as described above.
    virtual void Deliver(int level, const kxString& text);

    // Lines of this level and below also go to standard error (-1: none). KX_LOG_WARNING at start.
    void SetStandardErrorLevel(int level);
    // The most recent lines kept while no target takes earlier lines.
    static constexpr size_t kKeptLines = 512;
    // The text without its colour codes: "^d" pairs dropped, "^^" one caret.
    static kxString PlainText(const kxString& text);

    void PrintfW(int level, const char16_t* format, kxFormatArgList args);
    int GetLevel() const { return m_level.load(std::memory_order_relaxed); }
    // Held by every operation; a reader of a target's lines (the graphical console) takes it too.
    kxLock& GetLock() { return m_lock; }
    int TargetCount();

    template <typename... Args>
    static void Print(const char* format, const Args&... args)
    {
        Emit(KX_LOG_PRINT, format, args...);
    }
    template <typename... Args>
    static void Warning(const char* format, const Args&... args)
    {
        Emit(KX_LOG_WARNING, format, args...);
    }
    template <typename... Args>
    static void Info(const char* format, const Args&... args)
    {
        Emit(KX_LOG_INFO, format, args...);
    }
    template <typename... Args>
    static void Verbose(const char* format, const Args&... args)
    {
        Emit(KX_LOG_VERBOSE, format, args...);
    }

    // The same with a wide format.
    template <typename... Args>
    static void Print(const char16_t* format, const Args&... args)
    {
        Emit(KX_LOG_PRINT, format, args...);
    }
    template <typename... Args>
    static void Warning(const char16_t* format, const Args&... args)
    {
        Emit(KX_LOG_WARNING, format, args...);
    }
    template <typename... Args>
    static void Info(const char16_t* format, const Args&... args)
    {
        Emit(KX_LOG_INFO, format, args...);
    }
    template <typename... Args>
    static void Verbose(const char16_t* format, const Args&... args)
    {
        Emit(KX_LOG_VERBOSE, format, args...);
    }

    // A kxString as the format (it is a format: a '%' in it needs doubling).
    template <typename... Args>
    static void Print(const kxString& format, const Args&... args)
    {
        Emit(KX_LOG_PRINT, format.CStr(), args...);
    }
    template <typename... Args>
    static void Warning(const kxString& format, const Args&... args)
    {
        Emit(KX_LOG_WARNING, format.CStr(), args...);
    }
    template <typename... Args>
    static void Info(const kxString& format, const Args&... args)
    {
        Emit(KX_LOG_INFO, format.CStr(), args...);
    }
    template <typename... Args>
    static void Verbose(const kxString& format, const Args&... args)
    {
        Emit(KX_LOG_VERBOSE, format.CStr(), args...);
    }

    // True when a line of this level would be formatted at all.
    static bool WantsLevel(int level) { return level <= KX_LOG_PRINT || Get().GetLevel() >= level - 1; }

private:
    kxLog();

    template <typename Format, typename... Args>
    static void Emit(int level, const Format* format, const Args&... args)
    {
        if (!WantsLevel(level))
            return;
        kxLog& log = Get();
        if constexpr (sizeof...(Args) == 0)
        {
            log.Dispatch(level, format, {});
        }
        else
        {
            const kxFormatArg list[] = {kxMakeFormatArg(args)...};
            log.Dispatch(level, format, {list, static_cast<int>(sizeof...(Args))});
        }
    }
    void Dispatch(int level, const char* format, kxFormatArgList args) { Printf(level, format, args); }
    void Dispatch(int level, const char16_t* format, kxFormatArgList args) { PrintfW(level, format, args); }

    struct KeptLine
    {
        int level;
        kxString text;
    };
    bool HasTargetTakingEarlierLines() const;
    void Keep(int level, const kxString& text);
    void HandOverKeptLines(kxLogTarget* target);

    std::atomic<int> m_level{0};
    kxLock m_lock;
    std::vector<kxLogTarget*> m_targets;
    std::deque<KeptLine> m_keptLines;
    int m_droppedLines = 0; // kept lines pushed out by newer ones
    int m_standardErrorLevel = KX_LOG_WARNING;
};
