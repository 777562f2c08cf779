#include "core/startup_trace.h"

#include <QElapsedTimer>
#include <stdexcept>

StartupTraceRecorder::StartupTraceRecorder(bool enabled) : m_enabled(enabled) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    setElapsedMicros([clock] { return clock->nsecsElapsed() / 1000; });
}

StartupTraceRecorder StartupTraceRecorder::scoped(bool enabled) { return StartupTraceRecorder(enabled); }

StartupTraceRecorder StartupTraceRecorder::disabled() { return scoped(false); }

void StartupTraceRecorder::setElapsedMicros(std::function<std::int64_t()> elapsedMicros) {
    if (m_elapsedMicros)
        throw std::logic_error("StartupTraceRecorder: the stopwatch is already set");
    m_elapsedMicros = std::move(elapsedMicros);
}

void StartupTraceRecorder::record(const QString& phase) {
    if (!m_enabled)
        return;
    Q_UNUSED(phase);
}

namespace {
StartupTraceRecorder createRecorder() {
    try {
        return StartupTraceRecorder::disabled();
    } catch (...) {
        return StartupTraceRecorder::disabled();
    }
}
} // namespace

StartupTraceRecorder& StartupTrace::recorder() {
    static StartupTraceRecorder instance = createRecorder();
    return instance;
}
