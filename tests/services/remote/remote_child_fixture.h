#pragma once

#include "services/remote/remote_dev_cli_service.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/fake_programs.h"
#include "support/temp_home.h"
#include "system/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// A fake `wk` as the child: it records its arguments and environment and, by default, lives
// until its standard input closes. Its HTTP API is a scripted fake on loopback whose /health
// answer the test can change at any time.
struct RemoteChildFixture {
    TempHome home;
    FakePrograms programs;
    FakeHttpServer api;
    HttpClient http;
    QJsonObject health{{"service", "wendmark-cli-remote-dev"}, {"tunnelConnected", true}};
    int healthStatus = 200;
    QJsonArray instances;
    int statusStatus = 200;
    // Set to make a child whose body watches for it end by itself.
    QString exitFlag = home.tempDir() + "/child-exit";
    // The child's own notes ("stdin-closed", "term") and its process id.
    QString marks = home.tempDir() + "/child-marks";
    std::unique_ptr<RemoteDevCliService> service;

    static RemoteDevCliService::Limits fastLimits() {
        RemoteDevCliService::Limits limits;
        limits.healthRequest = 1s;
        limits.projectActionRequest = 2s;
        limits.healthInterval = 60ms;
        limits.startPolls = 40;
        limits.startPollDelay = 25ms;
        // The child is a bash script that records its call (a few programs of its own) before it
        // reads its input: on a busy machine that can take longer than a stop's first wait, and a
        // child killed half way leaves no record and no marks.
        limits.stopWait = scaled(1000ms);
        limits.terminateWait = scaled(300ms);
        limits.toolQuery = 5s;
        return limits;
    }

    explicit RemoteChildFixture(RemoteDevCliService::Limits limits = fastLimits()) {
        api.on("GET", "/health", [this](const HttpServerRequest&) {
            return HttpServerResponse::json(healthStatus,
                                            QJsonDocument(health).toJson(QJsonDocument::Compact));
        });
        api.on("GET", "/status", [this](const HttpServerRequest&) {
            return HttpServerResponse::json(
                statusStatus,
                QJsonDocument(QJsonObject{{"instances", instances}}).toJson(QJsonDocument::Compact));
        });
        makeService(limits, api.url());
        addChild(waitForInput());
    }

    // A service of its own limits that reaches the child's API at `apiBaseUrl`.
    void makeService(RemoteDevCliService::Limits limits, const QUrl& apiBaseUrl) {
        RemoteDevCliService::Dependencies dependencies;
        dependencies.http = &http;
        dependencies.runner = ProcessRunner(environment());
        dependencies.paths = home.paths();
        dependencies.apiBaseUrl = apiBaseUrl;
        service = std::make_unique<RemoteDevCliService>(std::move(dependencies), limits);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = home.environment(programs.binDir() + ":/usr/bin:/bin");
        env.insert("CHILD_EXIT_FLAG", exitFlag);
        env.insert("CHILD_MARKS", marks);
        return env;
    }

    // Lives until its standard input closes.
    static QString waitForInput() {
        return "echo $$ >> \"$CHILD_MARKS\"\n"
               "cat > /dev/null\n"
               "echo stdin-closed >> \"$CHILD_MARKS\"\n";
    }
    // Ends with `code` once the test sets the exit flag; ignores its input closing.
    static QString exitOnFlag(int code) {
        return QString("while [ ! -e \"$CHILD_EXIT_FLAG\" ]; do sleep 0.02; done\nexit %1\n").arg(code);
    }
    // Notes SIGTERM but does not end on it, nor when its input closes. It says "ready" once its
    // trap is set: a SIGTERM before that ends it at once.
    static QString stubborn() {
        return "echo $$ >> \"$CHILD_MARKS\"\n"
               "trap 'echo term >> \"$CHILD_MARKS\"' TERM\n"
               "echo ready >> \"$CHILD_MARKS\"\n"
               "cat > /dev/null\n"
               "echo stdin-closed >> \"$CHILD_MARKS\"\n"
               "while true; do sleep 0.05; done\n";
    }

    QString addChild(const QString& body) { return programs.add("wk", body, false); }
    QString executable() const { return programs.binDir() + "/wk"; }

    RemoteDevCliInvocation invocation(const QString& workspaceId = {}, const QString& computerId = {},
                                      bool localOnly = false, const QString& token = "agent-secret") const {
        RemoteDevUpParameters parameters;
        parameters.agentToken = token;
        parameters.backendUrl = "https://api.example ";
        parameters.computerId = computerId;
        parameters.executable = executable();
        parameters.listenAddress = "127.0.0.1:9400";
        parameters.localOnly = localOnly;
        parameters.projectsFile = home.home() + "/projects.json";
        parameters.workspaceId = workspaceId;
        return remoteDevUpInvocation(parameters);
    }

    // The child's recorded calls once `count` of them are complete: the child runs on its own
    // and may still be writing its record when the service already counts it as healthy.
    QList<FakePrograms::Call> childCalls(int count) const {
        const auto complete = [&] {
            const auto calls = programs.calls("wk");
            return calls.size() == count && std::all_of(calls.cbegin(), calls.cend(), [](const auto& call) {
                       return !call.workingDirectory.isEmpty();
                   });
        };
        if (!waitFor(complete, 5000))
            qWarning("the fake child did not record %d calls", count);
        return programs.calls("wk");
    }

    QStringList readMarks() const {
        QFile file(marks);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    void startHealthy(const RemoteDevCliInvocation& invocation) {
        awaitTask(service->start(invocation));
        QVERIFY(service->healthy());
    }

    // What a failing task threw, as its message; empty when it did not throw.
    template <typename T> static QString failureOf(QCoro::Task<T>&& task) {
        try {
            awaitTask(std::move(task));
        } catch (const RemoteDevelopmentStateError& error) {
            return error.message();
        }
        return {};
    }
};
