/*
 * Runs tool installs and snapshots through the real workspace service, with a small step provider
 * in place of the usual one. Fixture builds the service over a temporary home and a PATH that
 * starts with the fake programs. An install goes from the service through its gates to the
 * provider's steps, and its progress messages come back through a session that the tests read to
 * the end. Whether a gate opens depends on which fakes are on the PATH, so they are added before
 * the service is made.
 */
#include "models/tool_install_session.h"
#include "services/install/install_step.h"
#include "services/workspace/developer_workspace_service.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/temp_home.h"
#include "support/workspace_fixture.h"

#include <QtTest>

namespace {
using State = DeveloperToolInstallState;

// One tool with a plain script, to see the service run a provider's steps.
class OneToolSteps : public InstallStepProvider {
public:
    // Takes the name by value, so the coroutine owns its copy and does not depend on the caller's
    // string if it is suspended.
    QCoro::Task<QList<InstallStep>> baseInstallationSteps(QString executable) override {
        if (executable == QLatin1String("cv"))
            co_return QList<InstallStep>{InstallStep::shell("cv CLI installieren", "echo \"cv über $HOME\"")};
        co_return QList<InstallStep>{};
    }
    // An empty list means that no removal is known, which the service turns into a message and an
    // unsupported answer in the first test.
    QList<InstallStep> uninstallationSteps(const QString&) const override { return {}; }
};

struct Fixture {
    TempHome home;
    FakePrograms programs;
    std::unique_ptr<DeveloperWorkspaceService> service;

    DeveloperWorkspaceService& make(HostPlatform platform) {
        // The fakes' folder comes first, so a fake wins over a system program of the same name.
        // The system folders stay in for the shell and its tools.
        const QProcessEnvironment env = home.environment(programs.binDir() + ":/usr/bin:/bin");
        HostInfo host;
        host.platform = platform;
        host.environment = env;
        auto deps = workspaceTestDependencies(home.paths(), host);
        deps.installSteps = std::make_shared<OneToolSteps>();
        service = std::make_unique<DeveloperWorkspaceService>(std::move(deps));
        return *service;
    }
};

// Waits for the session's outcome before returning, so the callback's reference to the local list
// stays valid while events arrive. The outcome itself is dropped; the texts show success or
// refusal.
QStringList messages(const ToolInstallSession& session) {
    QStringList result;
    awaitTask(ToolInstallSession::outcome(
        session, [&result](const ToolInstallProgress& event) { result.append(event.message); }));
    return result;
}

// Leaves the other fields at their defaults, so a later comparison shows whether the service
// changed anything.
DeveloperToolStatus missing(const QString& executable) {
    DeveloperToolStatus status;
    status.name = executable;
    status.executable = executable;
    return status;
}
} // namespace

class WorkspaceInstallTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The cv install shows the full path: a start line, the script's own output with $HOME
    // resolved to the temporary home, and a closing line. The docker install stops at its gate and
    // yields a single message.
    void theServiceRunsTheProvidersStepsBehindItsGates() {
        Fixture f;
        auto& service = f.make(HostPlatform::linux);
        QCOMPARE(messages(service.installTool("cv")),
                 (QStringList{"Starte: cv CLI installieren", "cv über " + f.home.home(),
                              "Installation abgeschlossen."}));
        // No Homebrew on this PATH: Docker may not start, and its status says why.
        QCOMPARE(messages(service.installTool("docker")),
                 QStringList{"Homebrew muss zuerst installiert werden."});
        QCOMPARE(messages(service.uninstallTool("cv")),
                 QStringList{"Für \"cv\" ist keine Deinstallation hinterlegt."});
        QVERIFY(!service.supportsToolUninstall("cv"));
        // The fixture's host is Linux, so the Windows-specific action has to answer false.
        QVERIFY(!awaitTask(service.revealDockerDesktopOnWindows()));
    }

    void snapshotsCarryTheGates() {
        Fixture f;
        f.programs.add("brew", "exit 0"); // Homebrew present, asdf missing
        auto& service = f.make(HostPlatform::linux);
        DeveloperWorkspaceSnapshot earlier;
        earlier.tools = {missing("git"), missing("claude")};
        DeveloperWorkspaceService::SnapshotOptions options;
        // Earlier statuses are supplied so that the result depends on them and on the gates, not
        // on the tools of the machine running the test.
        options.reuseToolsFrom = earlier;
        const auto snapshot = awaitTask(service.loadSnapshot(std::nullopt, {}, options));
        QCOMPARE(snapshot.tools.size(), 2);
        // git comes back unchanged, whereas claude next to it is reworked: with asdf missing it
        // gets a new label and its install is switched off.
        QCOMPARE(snapshot.tools[0], missing("git"));
        QCOMPARE(snapshot.tools[1].versionLabel, QString("asdf fehlt"));
        QVERIFY(!snapshot.tools[1].installEnabled);
    }
};

QTEST_GUILESS_MAIN(WorkspaceInstallTest)
#include "test_workspace_install.moc"
