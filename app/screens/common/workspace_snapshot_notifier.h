#pragma once

#include "models/developer_workspace_snapshot.h"
#include "screens/common/snapshot_restart.h"
#include "screens/common/workspace_snapshot_source.h"
#include "shell/error_message.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

// The main window's current workspace snapshot with its loading state, its last error and the
// flag that the first-run tool check must run first. It knows nothing of the session or the
// workspace service: the main window is the source that does the work, and it outlives the
// holder.
//
// Every restart, initial load and applied snapshot takes a generation number; a result is
// committed only while no later one has started, so a slow load that was overtaken (a quick
// organization switch) never replaces what a newer one brought.
class WorkspaceSnapshotNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the main window")
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY changed FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed FINAL)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed FINAL)
    Q_PROPERTY(bool isQuietRefresh READ isQuietRefresh NOTIFY changed FINAL)
    Q_PROPERTY(bool toolCheckRequired READ toolCheckRequired NOTIFY changed FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed FINAL)

public:
    using Snapshot = DeveloperWorkspaceSnapshot;

    struct Callbacks {
        // Told after toolCheckRequired changed, once the listeners have been.
        std::function<void()> onToolCheckRequiredChanged;
        // Receives every committed or applied snapshot (the workspace agent); errors are swallowed.
        std::function<void(const Snapshot&)> syncWorkspaceAgent;
    };

    struct Limits {
        std::chrono::milliseconds persistedStatusQuery{std::chrono::seconds(15)};
        std::chrono::milliseconds initialLoad{std::chrono::seconds(45)};
    };

    WorkspaceSnapshotNotifier(WorkspaceSnapshotSource& source, Callbacks callbacks,
                              QObject* parent = nullptr);
    WorkspaceSnapshotNotifier(WorkspaceSnapshotSource& source, Callbacks callbacks, Limits limits,
                              QObject* parent = nullptr);

    const std::optional<Snapshot>& snapshot() const { return m_snapshot; }
    bool hasSnapshot() const { return m_snapshot.has_value(); }
    bool isLoading() const { return m_isLoading; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isQuietRefresh() const { return m_isQuietRefresh; }
    bool toolCheckRequired() const { return m_toolCheckRequired; }
    bool hasError() const { return m_error != nullptr; }
    std::exception_ptr error() const { return m_error; }
    // The error's message ("" without error).
    QString errorText() const;

    // Starts the first load, or asks for the tool check when no statuses are stored. Once.
    void ensureStarted();
    QCoro::Task<> restart(SnapshotRestart how = {});
    void applySnapshot(Snapshot snapshot);
    // The projects before their folders are read; only while no snapshot exists.
    void publishPartial(Snapshot preview);
    void requestToolCheck();
    void completeToolCheck(QList<DeveloperToolStatus> tools);
    // Ends notifications; loads still running complete without effect on listeners.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> bootstrap();
    QCoro::Task<> runInitialLoad();
    void setToolCheckRequired();
    // False when a later load, restart or apply has started since `generation` did.
    bool isLatest(quint64 generation) const { return generation == m_generation; }
    // Shows `next`, with the git metadata the shown snapshot already read, unless a later load,
    // restart or apply has started since `generation` did. Does not notify.
    QCoro::Task<> commitIfLatest(Snapshot next, quint64 generation);
    // Shows `next` and tells the agent; the previous snapshot is let go of off the GUI thread.
    void replaceSnapshot(Snapshot next);
    void syncWorkspaceAgent(const Snapshot& snapshot);
    void notify();

    WorkspaceSnapshotSource& m_source;
    Callbacks m_callbacks;
    Limits m_limits;
    std::optional<Snapshot> m_snapshot;
    std::exception_ptr m_error;
    bool m_isQuietRefresh = false;
    bool m_isLoading = false;
    bool m_isRefreshing = false;
    bool m_started = false;
    bool m_toolCheckRequired = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    quint64 m_lastRestartGeneration = 0;
};
