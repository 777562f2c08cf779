#include "services/remote/remote_dev_cli_service.h"

#include "core/fk_logger.h"
#include "core/service_locator.h"
#include "models/json_fields.h"
#include "services/remote/executable_lookup.h"
#include "system/background_task.h"
#include "system/http_client.h"
#include "system/signal_wait.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>

namespace {
const QString kLocalOnlyArgument = QStringLiteral("--local-only");
const QString kStartTimedOut =
    QStringLiteral("Wendmark CLI konnte den Remote-Entwicklungsdienst nicht starten. Bitte "
                   "CLI aktualisieren und Port 9400 prüfen.");
const QString kNotStarted = QStringLiteral("Remote-Entwicklung zuerst starten.");
const QString kCliMissing =
    QStringLiteral("Wendmark CLI fehlt. Bitte unter Devtools installieren oder aktualisieren.");

QString exitMessage(const ProcessResult& result) {
    if (!result.started)
        return QStringLiteral("Wendmark CLI konnte nicht gestartet werden: ") + result.errorText;
    // A signal number is no exit code: reading "CLI-Code 9" the user would look for a fault of the tool.
    if (result.exitSignal > 0)
        return QStringLiteral("Wendmark Remote-Entwicklung wurde durch Signal %1 beendet. Bitte die CLI "
                              "aktualisieren und erneut starten.")
            .arg(result.exitSignal);
    return QStringLiteral(
               "Wendmark Remote-Entwicklung wurde beendet (CLI-Code %1). Bitte die CLI aktualisieren und "
               "erneut starten.")
        .arg(result.exitCode);
}

// A whole answer body as a JSON object; anything else is an unreadable answer.
QJsonObject decodeObject(const QByteArray& body, const char* what) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw JsonTypeError(QStringLiteral("The %1 answer of the remote-development child is no JSON object.")
                                .arg(QLatin1String(what)));
    return document.object();
}

// Waits up to `limit` for the child to end; true when it has.
QCoro::Task<bool> waitForEnd(RunningProcess* process, std::chrono::milliseconds limit) {
    if (!process->isRunning())
        co_return true;
    QPointer<RunningProcess> guard(process);
    const auto ended = co_await awaitSignal(process, &RunningProcess::ended, limit);
    co_return ended.has_value() || !guard || !guard->isRunning();
}
} // namespace

RemoteDevCliService::RemoteDevCliService(Dependencies dependencies, QObject* parent)
    : RemoteDevCliService(std::move(dependencies), Limits{}, parent) {}

RemoteDevCliService::RemoteDevCliService(Dependencies dependencies, Limits limits, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_limits(limits) {}

RemoteDevCliService::~RemoteDevCliService() {
    // Work still under way for this child must not act on a service that is gone; the child
    // itself is killed with its RunningProcess.
    ++m_generation;
}

QUrl RemoteDevCliService::apiUrl(const QString& encodedPath) const {
    QString base = m_deps.apiBaseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + encodedPath, QUrl::StrictMode);
}

QCoro::Task<> RemoteDevCliService::start(RemoteDevCliInvocation invocation) {
    if (m_invocation && *m_invocation == invocation && m_healthy && m_process)
        co_return;
    QPointer<RemoteDevCliService> self(this);
    co_await stop();
    if (!self)
        throw RemoteDevelopmentStateError(kRemoteDevStartCancelledText);

    const quint64 generation = ++m_generation;
    m_invocation = invocation;
    m_lastExitMessage.reset();

    ProcessRequest request;
    request.program = invocation.executable;
    request.arguments = invocation.arguments;
    for (const auto& [name, value] : invocation.environment)
        request.extraEnvironment.insert(name, value);
    // The child lives as long as its standard input stays open; what it prints is not needed.
    request.keepStandardInputOpen = true;
    request.discardOutput = true;
    request.timeout = std::chrono::milliseconds::zero();
    // What the child started must not outlive it, whether it ends by itself or is stopped.
    request.endGroupWithChild = m_limits.terminateWait;
    std::unique_ptr<RunningProcess> process = m_deps.runner.start(std::move(request));
    if (!process->isRunning()) {
        // Nothing runs: the service stays stopped rather than showing a child that never was.
        const ProcessResult result = process->result();
        m_invocation.reset();
        throw RemoteDevelopmentStateError(exitMessage(result));
    }
    RunningProcess* child = process.get();
    m_process = std::move(process);
    // Queued: the child object is let go from inside its own signal otherwise.
    connect(
        child, &RunningProcess::ended, this, [this, child, generation] { childEnded(child, generation); },
        Qt::QueuedConnection);
    Q_EMIT changed();

    const QDeadlineTimer deadline(m_limits.startWait);
    // Never zero, which a request would take as no limit at all.
    const auto timeLeft = [&deadline] {
        return std::max(std::chrono::milliseconds(1),
                        std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
    };
    for (int round = 0; round < m_limits.startPolls && !deadline.hasExpired(); ++round) {
        if (generation != m_generation || !m_process)
            throw RemoteDevelopmentStateError(m_lastExitMessage.value_or(kRemoteDevStartCancelledText));
        const bool healthy = co_await pollWithin(std::min(m_limits.healthRequest, timeLeft()));
        if (!self)
            throw RemoteDevelopmentStateError(kRemoteDevStartCancelledText);
        if (healthy && generation == m_generation) {
            startHealthTimer();
            co_return;
        }
        if (deadline.hasExpired())
            break;
        co_await QCoro::sleepFor(std::min(m_limits.startPollDelay, timeLeft()));
        if (!self)
            throw RemoteDevelopmentStateError(kRemoteDevStartCancelledText);
    }
    if (generation != m_generation || !m_process)
        throw RemoteDevelopmentStateError(m_lastExitMessage.value_or(kRemoteDevStartCancelledText));
    co_await stop();
    throw RemoteDevelopmentStateError(kStartTimedOut);
}

void RemoteDevCliService::childEnded(RunningProcess* child, quint64 generation) {
    if (generation != m_generation || m_process.get() != child)
        return;
    // The child ended by itself.
    const ProcessResult result = child->result();
    clearHealthTimer();
    m_process.release()->deleteLater();
    m_healthy = false;
    m_tunnelConnected = false;
    m_instances = QJsonArray();
    m_lastExitMessage = exitMessage(result);
    FkLogger::warning(QStringLiteral("[RemoteDevCli] the remote-development child ended by itself: ") +
                      *m_lastExitMessage);
    Q_EMIT changed();
}

QCoro::Task<> RemoteDevCliService::stop() {
    ++m_generation;
    clearHealthTimer();
    std::unique_ptr<RunningProcess> process = std::move(m_process);
    m_healthy = false;
    m_tunnelConnected = false;
    m_instances = QJsonArray();
    m_invocation.reset();
    QPointer<RemoteDevCliService> self(this);
    if (process && process->isRunning()) {
        // "--stdio-lifetime": closing standard input is the child's signal to shut down.
        process->closeStandardInput();
        const bool ended = co_await waitForEnd(process.get(), m_limits.stopWait);
        if (!ended) {
            FkLogger::warning(QStringLiteral("[RemoteDevCli] the child did not end after its input closed; "
                                             "sending SIGTERM"));
            // SIGKILL follows by itself once terminateWait is over; nothing waits beyond that.
            process->terminate(m_limits.terminateWait);
            co_await waitForEnd(process.get(), m_limits.terminateWait);
        }
    }
    if (self)
        Q_EMIT changed();
}

QCoro::Task<bool> RemoteDevCliService::poll() { return pollWithin(m_limits.healthRequest); }

QCoro::Task<bool> RemoteDevCliService::pollWithin(std::chrono::milliseconds requestLimit) {
    if (m_polling || !m_process)
        co_return m_healthy;
    m_polling = true;
    const quint64 generation = m_generation;
    QPointer<RemoteDevCliService> self(this);
    bool healthy = false;
    try {
        healthy = co_await checkHealth(generation, requestLimit);
    } catch (const std::exception& error) {
        if (self && generation == m_generation && m_process) {
            FkLogger::warning(QStringLiteral("[RemoteDevCli] health check failed: ") +
                              QString::fromUtf8(error.what()));
            markUnhealthy();
        }
        healthy = false;
    }
    if (self) {
        m_polling = false;
        Q_EMIT pollEnded();
    }
    co_return healthy;
}

QCoro::Task<> RemoteDevCliService::pollAfterNow() {
    QPointer<RemoteDevCliService> self(this);
    // The poll under way may have read the list before the change it must show. A poll asks
    // twice, each request within the health limit.
    const QDeadlineTimer deadline(2 * m_limits.healthRequest + std::chrono::seconds(1));
    while (m_polling && !deadline.hasExpired()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        co_await awaitSignal(this, &RemoteDevCliService::pollEnded,
                             std::max(std::chrono::milliseconds(1), left));
        if (!self)
            co_return;
    }
    co_await poll();
}

QCoro::Task<std::optional<HttpResponse>> RemoteDevCliService::getFromChild(QString path, quint64 generation,
                                                                           std::chrono::milliseconds limit) {
    QPointer<RemoteDevCliService> self(this);
    HttpClient* http = m_deps.http;
    HttpRequest request = HttpRequest::get(apiUrl(path));
    request.timeout = limit;
    HttpResponse response = co_await http->send(std::move(request));
    // An answer meant for an earlier child says nothing about this one.
    if (!self || generation != m_generation || !m_process)
        co_return std::nullopt;
    if (!response.hasStatus()) {
        markUnhealthy();
        co_return std::nullopt;
    }
    co_return response;
}

QCoro::Task<bool> RemoteDevCliService::checkHealth(quint64 generation,
                                                   std::chrono::milliseconds requestLimit) {
    const std::optional<HttpResponse> health =
        co_await getFromChild(QStringLiteral("/health"), generation, requestLimit);
    if (!health)
        co_return false;
    if (health->status != 200) {
        markUnavailable();
        co_return false;
    }
    const QJsonObject answer = decodeObject(health->body, "health");
    if (!acceptsHealth(answer)) {
        markUnavailable();
        co_return false;
    }
    m_healthy = true;
    // A local-only child has no tunnel to wait for.
    m_tunnelConnected = m_invocation->arguments.contains(kLocalOnlyArgument) ||
                        answer.value(QStringLiteral("tunnelConnected")) == QJsonValue(true);

    const std::optional<HttpResponse> status =
        co_await getFromChild(QStringLiteral("/status"), generation, requestLimit);
    if (!status)
        co_return false;
    if (status->status == 200) {
        const QJsonValue list = decodeObject(status->body, "status").value(QStringLiteral("instances"));
        if (!list.isArray() && !list.isNull() && !list.isUndefined())
            throw JsonTypeError(QStringLiteral("The status answer's instances are no list."));
        QJsonArray instances;
        for (const QJsonValue& entry : list.toArray()) {
            if (entry.isObject())
                instances.append(entry);
            else
                FkLogger::warning(
                    QStringLiteral("[RemoteDevCli] skipped a code-server instance that is no object"));
        }
        m_instances = instances;
    }
    Q_EMIT changed();
    co_return true;
}

bool RemoteDevCliService::acceptsHealth(const QJsonObject& answer) const {
    // Another program on the port, or a child left over for another workspace or computer, is
    // not ours to talk to.
    if (JsonFields::optionalString(answer, QStringLiteral("service")) != kServiceName || !m_invocation)
        return false;
    const QString workspaceId =
        JsonFields::optionalString(answer, QStringLiteral("workspaceId")).value_or(QString());
    const QString computerId =
        JsonFields::optionalString(answer, QStringLiteral("computerId")).value_or(QString());
    return workspaceId == m_invocation->environmentValue(QStringLiteral("WK_WORKSPACE_ID")) &&
           computerId == m_invocation->environmentValue(QStringLiteral("WK_COMPUTER_ID"));
}

void RemoteDevCliService::markUnhealthy() {
    m_healthy = false;
    m_tunnelConnected = false;
    Q_EMIT changed();
}

void RemoteDevCliService::markUnavailable() {
    m_instances = QJsonArray();
    markUnhealthy();
}

void RemoteDevCliService::startHealthTimer() {
    clearHealthTimer();
    auto* timer = new QTimer(this);
    timer->setInterval(m_limits.healthInterval);
    // poll() catches everything; a tick does not wait for it.
    connect(timer, &QTimer::timeout, this,
            [this] { runInBackground(QStringLiteral("[RemoteDevCli] Health check"), poll()); });
    timer->start();
    m_healthTimer = timer;
}

void RemoteDevCliService::clearHealthTimer() {
    if (m_healthTimer) {
        m_healthTimer->stop();
        delete m_healthTimer.data();
    }
    m_healthTimer = nullptr;
}

QCoro::Task<QJsonObject> RemoteDevCliService::projectAction(QString projectSlug, QString projectId,
                                                            QString action) {
    if (!m_healthy || !m_process)
        throw RemoteDevelopmentStateError(kNotStarted);
    const QString path = QStringLiteral("/projects/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(projectSlug)) + QLatin1Char('/') +
                         action;
    HttpRequest request = HttpRequest::json(
        "POST", apiUrl(path), QJsonDocument(QJsonObject{{QStringLiteral("projectId"), projectId}}));
    request.timeout = m_limits.projectActionRequest;
    HttpClient* http = m_deps.http;
    QPointer<RemoteDevCliService> self(this);
    const HttpResponse response = co_await http->send(std::move(request));
    if (!self)
        throw RemoteDevelopmentStateError(kNotStarted);
    if (!response.hasStatus())
        throw RemoteDevelopmentStateError(response.errorText);
    if (!response.isSuccess())
        throw RemoteDevelopmentStateError(QStringLiteral("Projektaktion wurde vom Wendmark CLI abgelehnt: ") +
                                          QString::fromUtf8(response.body));
    // So that the instance list shows the change at once.
    co_await pollAfterNow();
    const QJsonObject answer = decodeObject(response.body, "project action");
    co_return answer;
}

QCoro::Task<QString> RemoteDevCliService::resolveExecutable() {
    const QString home = m_deps.paths.home();
    ExecutableLookup lookup;
    lookup.candidates = {home + QStringLiteral("/.local/bin/wk"), home + QStringLiteral("/.local/bin/cv"),
                         m_deps.paths.system(QStringLiteral("/usr/local/bin/wk")),
                         m_deps.paths.system(QStringLiteral("/opt/homebrew/bin/wk"))};
    lookup.whichNames = {QStringLiteral("wk"), QStringLiteral("cv")};
    lookup.whichTimeout = m_limits.toolQuery;
    const std::optional<QString> found = co_await lookup.find(m_deps.runner);
    if (!found)
        throw RemoteDevelopmentStateError(kCliMissing);
    const QString path = *found;
    co_return path;
}

QCoro::Task<bool> RemoteDevCliService::codeServerAvailable() {
    try {
        ProcessRequest request;
        request.program = co_await resolveExecutable();
        request.arguments =
            QStringList{QStringLiteral("remote-dev"), QStringLiteral("tools"), QStringLiteral("--json")};
        request.timeout = m_limits.toolQuery;
        const ProcessResult result = co_await m_deps.runner.run(std::move(request));
        if (!result.ok())
            co_return false;
        const QJsonDocument answer = QJsonDocument::fromJson(result.standardOutput);
        co_return answer.isObject() &&
            answer.object().value(QStringLiteral("codeServerAvailable")) == QJsonValue(true);
    } catch (const std::exception& error) {
        FkLogger::warning(QStringLiteral("[RemoteDevCli] code-server query failed: ") +
                          QString::fromUtf8(error.what()));
    }
    co_return false;
}
