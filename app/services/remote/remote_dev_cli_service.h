#pragma once

#include "services/remote/remote_dev_cli.h"
#include "system/process_runner.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

class HttpClient;
struct HttpResponse;
class QTimer;

// Owns the command-line tool's remote-development child (`wk remote-dev up`): starts it, keeps
// it alive only while its standard input is open, follows its health and code-server instances
// through its local HTTP API, forwards per-project start and stop requests, and stops it again.
// Every start and stop raises a generation counter; work begun for an older child (its exit, a
// late answer) changes nothing.
class RemoteDevCliService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool healthy READ healthy NOTIFY changed FINAL)
    Q_PROPERTY(bool tunnelConnected READ tunnelConnected NOTIFY changed FINAL)
    Q_PROPERTY(bool running READ hasProcess NOTIFY changed FINAL)
    Q_PROPERTY(bool connected READ isConnected NOTIFY changed FINAL)
    Q_PROPERTY(bool connecting READ isConnecting NOTIFY changed FINAL)
    Q_PROPERTY(QString lastExitMessage READ lastExitMessageText NOTIFY changed FINAL)

public:
    struct Limits {
        std::chrono::milliseconds healthRequest{std::chrono::seconds(2)};
        std::chrono::milliseconds projectActionRequest{std::chrono::seconds(30)};
        std::chrono::milliseconds healthInterval{std::chrono::seconds(2)};
        int startPolls = 60;
        std::chrono::milliseconds startPollDelay{std::chrono::milliseconds(250)};
        // The whole wait for the first healthy answer, however many polls fit into it: a child
        // that accepts connections but never answers would otherwise cost every poll its full
        // request limit.
        std::chrono::milliseconds startWait{std::chrono::seconds(15)};
        // After standard input is closed, then after SIGTERM.
        std::chrono::milliseconds stopWait{std::chrono::seconds(20)};
        std::chrono::milliseconds terminateWait{std::chrono::seconds(2)};
        std::chrono::milliseconds toolQuery{std::chrono::seconds(15)};
    };

    struct Dependencies {
        HttpClient* http = nullptr;
        // Starts the child and the tool queries with the app's environment (and its PATH).
        ProcessRunner runner;
        // HOME and the fixed places where the tool is looked for.
        SystemPaths paths{QString()};
        // The child's local HTTP API.
        QUrl apiBaseUrl{QStringLiteral("http://127.0.0.1:9400")};
        // Objects made for this service alone (its HTTP client), kept as long as it lives.
        std::vector<std::shared_ptr<void>> owned;
    };

    static inline const QString kServiceName = QStringLiteral("wendmark-cli-remote-dev");

    explicit RemoteDevCliService(Dependencies dependencies, QObject* parent = nullptr);
    RemoteDevCliService(Dependencies dependencies, Limits limits, QObject* parent = nullptr);
    ~RemoteDevCliService() override;

    // Starts a child for the invocation and returns once it answers healthy. An equal child that
    // is healthy is kept. Throws RemoteDevelopmentStateError when the child cannot be started,
    // ends, is stopped or replaced meanwhile, or does not become healthy in time.
    QCoro::Task<> start(RemoteDevCliInvocation invocation);
    // Closes the child's standard input and waits for it to end, with SIGTERM and then SIGKILL
    // for a child that does not. Never fails.
    QCoro::Task<> stop();
    // One health check (and instance list) of the current child; true when it is healthy.
    QCoro::Task<bool> poll();
    // Asks the child to "start" or "stop" a project's code-server; its answer. Throws
    // RemoteDevelopmentStateError when no healthy child runs or the child refuses, and when
    // the request fails or times out.
    QCoro::Task<QJsonObject> projectAction(QString projectSlug, QString projectId, QString action);
    // Whether the tool says it can run code-server. Never fails.
    QCoro::Task<bool> codeServerAvailable();
    // The tool's path; throws RemoteDevelopmentStateError when it is not installed.
    QCoro::Task<QString> resolveExecutable();

    bool healthy() const { return m_healthy; }
    bool tunnelConnected() const { return m_tunnelConnected; }
    bool hasProcess() const { return m_process != nullptr; }
    RunningProcess* process() const { return m_process.get(); }
    const QJsonArray& instances() const { return m_instances; }
    std::optional<QString> lastExitMessage() const { return m_lastExitMessage; }
    QString lastExitMessageText() const { return m_lastExitMessage.value_or(QString()); }
    bool isConnected() const { return m_healthy && m_process && m_tunnelConnected; }
    bool isConnecting() const { return m_process && !m_tunnelConnected; }

Q_SIGNALS:
    void changed();
    // A poll has ended (healthy or not); lets a caller that needs a fresh answer wait out the
    // poll under way before asking again.
    void pollEnded();

private:
    void childEnded(RunningProcess* child, quint64 generation);
    // GET of the child's API for the child of `generation`. None when the answer came after
    // that child was stopped or replaced, or when nothing answered (the child is then unhealthy).
    QCoro::Task<std::optional<HttpResponse>> getFromChild(QString path, quint64 generation,
                                                          std::chrono::milliseconds limit);
    // poll() with each request given at most `requestLimit`.
    QCoro::Task<bool> pollWithin(std::chrono::milliseconds requestLimit);
    QCoro::Task<bool> checkHealth(quint64 generation, std::chrono::milliseconds requestLimit);
    // A poll that starts after everything done so far: waits for the poll under way, if any.
    QCoro::Task<> pollAfterNow();
    bool acceptsHealth(const QJsonObject& answer) const;
    void markUnavailable();
    void markUnhealthy();
    void clearHealthTimer();
    void startHealthTimer();
    QUrl apiUrl(const QString& path) const;

    Dependencies m_deps;
    Limits m_limits;
    std::unique_ptr<RunningProcess> m_process;
    QPointer<QTimer> m_healthTimer;
    std::optional<RemoteDevCliInvocation> m_invocation;
    bool m_healthy = false;
    bool m_tunnelConnected = false;
    bool m_polling = false;
    quint64 m_generation = 0;
    QJsonArray m_instances;
    std::optional<QString> m_lastExitMessage;
};
