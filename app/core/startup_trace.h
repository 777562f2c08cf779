#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

// Records start-up phases. The program only ever makes the disabled recorder, which records
// nothing; the seam stays so that start-up steps can be timed without touching them.
class StartupTraceRecorder {
public:
    static StartupTraceRecorder disabled();
    static StartupTraceRecorder scoped(bool enabled);

    bool isEnabled() const { return m_enabled; }
    // Set once; a second call throws std::logic_error.
    void setElapsedMicros(std::function<std::int64_t()> elapsedMicros);
    std::int64_t elapsedMicros() const { return m_elapsedMicros ? m_elapsedMicros() : 0; }

    // Receives "started", "completed" or "event"; the disabled recorder drops it.
    void record(const QString& phase);

private:
    explicit StartupTraceRecorder(bool enabled);

    bool m_enabled = false;
    std::function<std::int64_t()> m_elapsedMicros;
};

class StartupTrace {
public:
    // Runs the step and hands back what it returns (a task, usually) unchanged; its error
    // passes through.
    template <typename Step> static auto measure(Step&& step) -> decltype(std::forward<Step>(step)()) {
        recorder();
        return std::forward<Step>(step)();
    }

    static void started() { recorder().record(QStringLiteral("started")); }
    static void completed() { recorder().record(QStringLiteral("completed")); }
    static void event() { recorder().record(QStringLiteral("event")); }
    static bool isEnabled() { return recorder().isEnabled(); }

    static StartupTraceRecorder& recorder();
};
