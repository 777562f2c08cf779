#include "workspace_snapshot_notifier.h"

#include "shell/guarded_task.h"
#include "shell/time_limited.h"
#include "utils/off_thread.h"

#include <QPointer>
#include <utility>

WorkspaceSnapshotNotifier::WorkspaceSnapshotNotifier(WorkspaceSnapshotSource& source, Callbacks callbacks,
                                                     QObject* parent)
    : WorkspaceSnapshotNotifier(source, std::move(callbacks), Limits(), parent) {}

WorkspaceSnapshotNotifier::WorkspaceSnapshotNotifier(WorkspaceSnapshotSource& source, Callbacks callbacks,
                                                     Limits limits, QObject* parent)
    : QObject(parent), m_source(source), m_callbacks(std::move(callbacks)), m_limits(limits) {}

QString WorkspaceSnapshotNotifier::errorText() const { return errorMessageOf(m_error); }

void WorkspaceSnapshotNotifier::notify() {
    if (!m_disposed)
        Q_EMIT changed();
}

void WorkspaceSnapshotNotifier::ensureStarted() {
    if (m_started)
        return;
    m_started = true;
    startGuarded(this, QStringLiteral("[Workspace] Loading the snapshot"),
                 [](QPointer<WorkspaceSnapshotNotifier> self) { return self->bootstrap(); });
}

QCoro::Task<> WorkspaceSnapshotNotifier::bootstrap() {
    QPointer<WorkspaceSnapshotNotifier> self(this);
    try {
        auto query = m_source.hasPersistedToolStatuses();
        const bool stored = co_await withinTimeLimit(std::move(query), m_limits.persistedStatusQuery);
        if (!self || m_disposed)
            co_return;
        if (!stored) {
            setToolCheckRequired();
            co_return;
        }
        co_await runInitialLoad();
    } catch (...) {
        if (!self || m_disposed)
            co_return;
        m_error = std::current_exception();
        notify();
    }
}

void WorkspaceSnapshotNotifier::setToolCheckRequired() {
    if (m_toolCheckRequired)
        return;
    m_toolCheckRequired = true;
    notify();
    if (m_callbacks.onToolCheckRequiredChanged)
        m_callbacks.onToolCheckRequiredChanged();
}

void WorkspaceSnapshotNotifier::requestToolCheck() {
    if (!m_toolCheckRequired)
        setToolCheckRequired();
}

void WorkspaceSnapshotNotifier::completeToolCheck(QList<DeveloperToolStatus> tools) {
    m_toolCheckRequired = false;
    if (m_callbacks.onToolCheckRequiredChanged)
        m_callbacks.onToolCheckRequiredChanged();
    if (!m_snapshot) {
        notify();
        startGuarded(this, QStringLiteral("[Workspace] Loading the snapshot"),
                     [](QPointer<WorkspaceSnapshotNotifier> self) { return self->runInitialLoad(); });
        return;
    }
    // Only the tool list changes; the agent has nothing new to hear.
    Snapshot next = *m_snapshot;
    next.tools = std::move(tools);
    m_snapshot = std::move(next);
    notify();
}

QCoro::Task<> WorkspaceSnapshotNotifier::runInitialLoad() {
    QPointer<WorkspaceSnapshotNotifier> self(this);
    const quint64 generation = ++m_generation;
    m_isLoading = true;
    notify();
    try {
        auto load = m_source.loadSnapshot(std::nullopt);
        Snapshot loaded = co_await withinTimeLimit(std::move(load), m_limits.initialLoad);
        if (!self)
            co_return;
        if (m_disposed)
            releaseOffThread(std::move(loaded));
        else
            co_await commitIfLatest(std::move(loaded), generation);
        if (!self)
            co_return;
    } catch (...) {
        if (!self)
            co_return;
        if (isLatest(generation))
            m_error = std::current_exception();
    }
    m_isLoading = false;
    notify();
}

QCoro::Task<> WorkspaceSnapshotNotifier::restart(SnapshotRestart how) {
    const bool quiet = how.quiet;
    QPointer<WorkspaceSnapshotNotifier> self(this);
    const quint64 generation = ++m_generation;
    m_lastRestartGeneration = generation;
    std::optional<Snapshot> current = m_snapshot;
    const bool toolsOnly = how.refreshToolsOnly && current.has_value();
    const bool quietReuse = !toolsOnly && quiet && how.reuseTools && current.has_value();
    // A quiet reuse shows no progress bar at all: isRefreshing stays as it is.
    if (!quietReuse)
        m_isRefreshing = true;
    m_isQuietRefresh = quiet;
    notify();
    try {
        std::optional<Snapshot> reuse;
        if (how.reuseTools)
            reuse = current;
        QCoro::Task<Snapshot> work =
            toolsOnly ? m_source.refreshTools(*current) : m_source.loadSnapshot(std::move(reuse));
        // The work holds its own copy: kept here as well, the snapshot that the commit replaces
        // would be let go of on this thread when the restart ends.
        current.reset();
        Snapshot next = co_await std::move(work);
        if (!self)
            co_return;
        co_await commitIfLatest(std::move(next), generation);
        if (!self)
            co_return;
    } catch (...) {
        if (!self)
            co_return;
        if (isLatest(generation))
            m_error = std::current_exception();
    }
    // The flags belong to the latest restart: an older one that ends leaves them to it.
    if (generation == m_lastRestartGeneration) {
        m_isRefreshing = false;
        m_isQuietRefresh = false;
    }
    notify();
}

QCoro::Task<> WorkspaceSnapshotNotifier::commitIfLatest(Snapshot next, quint64 generation) {
    QPointer<WorkspaceSnapshotNotifier> self(this);
    if (isLatest(generation) && m_snapshot) {
        // Matching tens of thousands of projects by id and copying them takes the GUI thread
        // longer than a frame: the merge runs on a worker over copies it owns, and its result is
        // shown only while nothing has started since.
        auto merge = [next = std::move(next), older = m_snapshot]() {
            return next.preservingGitMetadataFrom(older);
        };
        next = co_await runOffThread(std::move(merge));
    }
    // A result dropped because a later load, restart or apply has started since: nothing else
    // holds it, so freeing it would be the GUI thread's work.
    if (!self || !isLatest(generation)) {
        releaseOffThread(std::move(next));
        co_return;
    }
    replaceSnapshot(std::move(next));
    m_error = nullptr;
}

void WorkspaceSnapshotNotifier::replaceSnapshot(Snapshot next) {
    std::optional<Snapshot> previous = std::exchange(m_snapshot, std::move(next));
    syncWorkspaceAgent(*m_snapshot);
    // The agent has let go of the previous projects too: their last reference goes on a worker.
    if (previous)
        releaseOffThread(std::move(*previous));
}

void WorkspaceSnapshotNotifier::applySnapshot(Snapshot snapshot) {
    ++m_generation;
    replaceSnapshot(std::move(snapshot));
    notify();
}

void WorkspaceSnapshotNotifier::publishPartial(Snapshot preview) {
    if (m_disposed || m_snapshot)
        return;
    m_snapshot = std::move(preview);
    m_error = nullptr;
    notify();
}

void WorkspaceSnapshotNotifier::syncWorkspaceAgent(const Snapshot& snapshot) {
    if (!m_callbacks.syncWorkspaceAgent)
        return;
    try {
        m_callbacks.syncWorkspaceAgent(snapshot);
    } catch (...) {
        // The agent keeps its last manifest; the window shows the snapshot all the same.
    }
}

void WorkspaceSnapshotNotifier::dispose() { m_disposed = true; }
