/*
 * Sets up a GitSetupService that runs the real git but keeps it away from the user's own
 * configuration, with a temporary home, a fake credential helper and a scripted HTTP backend. A
 * test constructs GitFixture, adjusts its fields, scripts the backend's answers and calls make()
 * for the service. Token, workspace root and the git-installed switch are read at the time of use,
 * so they can change later; platform, environment and helper path are taken over by make(). The
 * other helpers inspect what a run left behind: files, stored credentials and session events.
 */
#pragma once

#include "services/git/git_setup_service.h"
#include "services/tools/executable_resolver.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/fake_programs.h"
#include "support/manual_clock.h"
#include "support/recording_tool_status_store.h"
#include "support/temp_home.h"
#include "support/test_files.h"
#include "system/http_client.h"
#include "system/process_runner.h"
#include "utils/compile_time_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

// The .test top-level domain is reserved for testing, so these names belong to no public server.
inline constexpr const char* kProductHost = "gitlab.wendmark.test";
inline constexpr const char* kLegacyHost = "gitlab.corvana.test";

// The build settings the git domain reads, aimed at test hosts.
inline QHash<QString, QString>
gitBuildSettings(const QString& gitApiBase = QStringLiteral("https://gitlab.wendmark.test/api/v4")) {
    // Only the API base varies by argument; the two host settings stay the same for each caller.
    return {{QStringLiteral("GIT_API_BASE_URL"), gitApiBase},
            {QStringLiteral("PRODUCT_GITLAB_HOST"), QString::fromLatin1(kProductHost)},
            {QStringLiteral("LEGACY_GITLAB_HOSTS"), QString::fromLatin1(kLegacyHost)}};
}

// Git's side of the credential store for tests: a helper script that keeps each credential in a
// file of a folder outside HOME, so the token can be followed to exactly one place.
inline QString fakeCredentialHelperBody(const QString& storeDir) {
    return QStringLiteral(
               "input=\"$(cat)\"\n"
               "proto=\"$(printf '%s\\n' \"$input\" | sed -n 's/^protocol=//p')\"\n"
               "host=\"$(printf '%s\\n' \"$input\" | sed -n 's/^host=//p')\"\n"
               "file='%1'/\"$proto-${host//[:\\/]/_}\"\n"
               "case \"$1\" in\n"
               "  get) [ -f \"$file\" ] && cat \"$file\" ;;\n"
               "  store) printf '%s\\n' \"$input\" | grep -E '^(username|password)=' > \"$file\" ;;\n"
               "  erase) rm -f \"$file\" ;;\n"
               "esac\n"
               "exit 0\n")
        .arg(storeDir);
}

// GitSetupService over a temporary HOME with Debian's git (behind a recording wrapper), the
// fake credential helper, and one scripted server as backend.
// The machine's lookup, finding nothing while the test says git is missing.
class GitLookup final : public ToolExecutables {
public:
    // Keeps a reference to the flag, not a copy, so a test can flip it after make() and the next
    // lookup follows. The flag and the resolver must therefore outlive this object.
    GitLookup(ExecutableResolver& resolver, const bool& installed)
        : m_resolver(resolver), m_installed(installed) {}
    QCoro::Task<std::optional<QString>> resolve(QString id) override {
        // While the flag is off every id is reported as missing, not just git, and the real
        // resolver is not asked.
        if (!m_installed)
            co_return std::nullopt;
        const std::optional<QString> path = co_await m_resolver.resolve(std::move(id));
        co_return path;
    }
    QCoro::Task<bool> commandExists(QString id) override {
        // Goes through resolve() so that the missing-git switch holds here too.
        const std::optional<QString> path = co_await resolve(std::move(id));
        co_return path.has_value();
    }

private:
    ExecutableResolver& m_resolver;
    const bool& m_installed;
};

// make() hands out pointers to members and lambdas that capture this, so a fixture must stay at
// one address while its service is in use.
struct GitFixture {
    // Declared first and therefore destroyed last, which keeps the build settings in force while
    // the other members go away.
    std::unique_ptr<CompileTimeEnv::Override> settings;
    TempHome home;
    FakePrograms programs;
    // A separate folder, not below home, so filesHolding() does not count the helper's own copy of
    // a token.
    QTemporaryDir credentialStore;
    FakeHttpServer backend;
    ManualClock clock;
    HttpClient http;
    QProcessEnvironment environment;
    std::unique_ptr<ProcessRunner> runner;
    std::unique_ptr<ExecutableResolver> resolver;
    std::unique_ptr<GitLookup> gitLookup;
    std::unique_ptr<GitSetupService> service;
    RecordingToolStatusStore statusStore;
    // Set to nullopt to give the service a session without a token.
    std::optional<QString> accessToken = QStringLiteral("session-access-token");
    QString workspaceRoot;
    bool gitInstalled = true;
    // Copied into the host description by make(), so a change afterwards has no effect on the
    // built service.
    HostPlatform platform = HostPlatform::linux;
    QString helperPath;

    explicit GitFixture(QHash<QString, QString> buildSettings = gitBuildSettings()) {
        settings = std::make_unique<CompileTimeEnv::Override>(std::move(buildSettings));
        workspaceRoot = home.home() + QStringLiteral("/Developer");
        // exec replaces the wrapper's shell with git, so the caller gets git's own exit status and
        // signals reach git directly.
        programs.add(QStringLiteral("git"), QStringLiteral("exec /usr/bin/git \"$@\""));
        helperPath = programs.add(QStringLiteral("credential-helper"),
                                  fakeCredentialHelperBody(credentialStore.path()));
        // The folder of fake programs comes first in PATH, so a plain "git" finds the wrapper
        // before /usr/bin/git.
        environment = home.environment(programs.binDir() + QStringLiteral(":/usr/bin:/bin"));
        // Makes git skip the system-wide configuration, which could otherwise change results from
        // machine to machine.
        environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    }

    // Builds from the bottom up: the resolver needs the runner, the lookup needs the resolver, and
    // the service gets pointers to runner and lookup. The fixture keeps ownership of all of them,
    // the returned service included.
    GitSetupService& make(bool allowLoopbackHttp = false) {
        runner = std::make_unique<ProcessRunner>(environment);
        HostInfo host;
        host.platform = platform;
        host.localHostName = QStringLiteral("dana-laptop");
        host.environment = environment;
        resolver = std::make_unique<ExecutableResolver>(*runner, home.paths(), host);
        GitSetupService::Dependencies deps;
        deps.runner = runner.get();
        deps.http = &http;
        deps.clock = &clock;
        deps.host = host;
        deps.home = home.home();
        // Asked on each call rather than stored as text, as with the token and the workspace root
        // below.
        deps.session.backendUrl = [this] { return backend.url().toString(); };
        deps.session.accessToken = [this] { return accessToken; };
        gitLookup = std::make_unique<GitLookup>(*resolver, gitInstalled);
        deps.executables = gitLookup.get();
        deps.statusStore = &statusStore;
        deps.workspaceRoot = [this] { return workspaceRoot; };
        deps.credentialHelperPath = helperPath;
        deps.allowLoopbackHttp = allowLoopbackHttp;
        GitSetupService::Limits limits;
        // Both limits lie well below the 60 seconds that readAll() allows for a whole session.
        limits.git = std::chrono::seconds(20);
        limits.request = std::chrono::seconds(5);
        service = std::make_unique<GitSetupService>(std::move(deps), limits);
        return *service;
    }

    // The defaults agree with gitBuildSettings(); pass other values to let the backend's answer
    // differ from the build settings.
    void answerConfig(const QString& webOrigin = QStringLiteral("https://gitlab.wendmark.test"),
                      const QString& apiBase = QStringLiteral("https://gitlab.wendmark.test/api/v4")) {
        backend.onJson(
            "GET", "/auth/gitlab/config", 200,
            QJsonDocument(QJsonObject{{"webOrigin", webOrigin}, {"apiBaseUrl", apiBase}}).toJson());
    }
    void answerToken(const QJsonObject& answer, int status = 200) {
        backend.onJson("POST", "/my/gitlab-tokens/ensure-native-app", status, QJsonDocument(answer).toJson());
    }

    // Debian's git as the user would run it in this HOME (no system configuration).
    QString git(const QStringList& arguments, const QString& folder = QString()) const {
        // Starts /usr/bin/git directly, past the wrapper, so a test's own calls do not mix with
        // those the service makes through it. Exit code and error output are dropped: a failing
        // command shows only as whatever it printed, often an empty string.
        QProcess process;
        process.setProcessEnvironment(environment);
        if (!folder.isEmpty())
            process.setWorkingDirectory(folder);
        process.start(QStringLiteral("/usr/bin/git"), arguments);
        if (!process.waitForFinished(scaledMs(15000)))
            return QStringLiteral("<git timed out>");
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    void makeRepository(const QString& folder, const QString& origin) const {
        QDir().mkpath(folder);
        // Naming the branch keeps the result independent of git's configured default. An empty
        // origin leaves the repository without a remote.
        git({"init", "-q", "-b", "main", folder});
        if (!origin.isEmpty())
            git({"-C", folder, "remote", "add", "origin", origin});
    }

    // Usable only after make(), as the service pointer is null before.
    QString configFile() const { return service->paths().configPath(); }
    QString readHome(const QString& relative) const {
        return QString::fromUtf8(readFile(home.home() + QLatin1Char('/') + relative));
    }
    // Every file below HOME whose bytes hold `secret`.
    QStringList filesHolding(const QByteArray& secret) const {
        QStringList found;
        // Hidden files must be asked for, or dot files such as .gitconfig would be passed over.
        // Files that cannot be opened are left out of the result, and an empty secret would match
        // every readable file.
        QDirIterator it(home.home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
                found << path;
        }
        return found;
    }
    // The credential the fake helper keeps for a protocol and host.
    QString storedCredential(const QString& protocolAndHost) const {
        // Takes the file name the helper script builds, such as "https-gitlab.wendmark.test".
        return QString::fromUtf8(readFile(credentialStore.filePath(protocolAndHost)));
    }
};

// Reads a session's events to the end.
inline QList<ToolInstallProgress> readAll(const ToolInstallSession& session) {
    return awaitTask(
        [](ToolInstallSession s) -> QCoro::Task<QList<ToolInstallProgress>> {
            // The session comes in as a parameter by value, so the coroutine's frame owns it; a
            // capture would live in the lambda object instead. The loop ends when next() yields no
            // event.
            QList<ToolInstallProgress> events;
            while (auto event = co_await s.progress().next())
                events.append(*event);
            co_return events;
        }(session),
        std::chrono::seconds(60));
}

// Order and duplicates are kept, so a test can compare the whole sequence.
inline QStringList messagesOf(const QList<ToolInstallProgress>& events) {
    QStringList messages;
    for (const auto& event : events)
        messages << event.message;
    return messages;
}
