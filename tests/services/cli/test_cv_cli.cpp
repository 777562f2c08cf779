/*
 * Exercises the command-line tool's lookup, version check, shell PATH check, installation steps
 * and automatic installation without touching the real computer. Each test builds its own fixture,
 * places shell-script fakes and start-up files in a temporary home, and drives a tool object that
 * the fixture wires to a loopback server and scripted install sessions. Results are read back from
 * the returned statuses, the log lines, the recording status store and the calls that the fakes
 * recorded. A tool object is created anew for nearly every call, while the process runner,
 * resolver and version service live as long as the fixture, so caches carry over between calls in
 * one test.
 */
#include "services/cli/cv_cli_install_steps.h"
#include "services/cli/cv_cli_tool.h"
#include "services/install/install_session_run.h"
#include "services/tools/command_runner.h"
#include "services/tools/executable_resolver.h"
#include "services/updates/cv_cli_version_check_service.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/fake_programs.h"
#include "support/recording_tool_status_store.h"
#include "support/temp_home.h"
#include "system/http_client.h"

#include <QCoroTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// A computer with the tool's fakes in $HOME/.local/bin (where the lookup finds them) and the
// homepage's manifest on loopback. Installs are scripted sessions.
struct CvCliFixture {
    TempHome home;
    FakePrograms programs;
    FakeHttpServer homepage;
    // Declared before the services that point to it. Members are destroyed in reverse order, so
    // the version check goes away before this client does.
    HttpClient http;
    HostInfo host;
    std::unique_ptr<ProcessRunner> runner;
    std::unique_ptr<ExecutableResolver> resolver;
    std::unique_ptr<CommandRunner> commands;
    std::unique_ptr<CvCliVersionCheckService> versionCheck;
    QList<ToolInstallProgress> installEvents;
    // When false, the scripted session stays open after its last event and ends only once it is
    // cancelled.
    bool installCloses = true;
    // Number of sessions started; tests use it to prove that a call did not install anything.
    int installs = 0;
    bool cancelRequested = false;
    // Runs synchronously when a session is requested, before any event is sent. Tests use it to
    // make the fake tool appear, as a real installation would.
    std::function<void()> onInstall;
    RecordingToolStatusStore persisted;

    // The environment must be complete, SHELL included, before the runner is built from it. Later
    // changes to the host's account shell still count, because tool() reads the field on each
    // call.
    explicit CvCliFixture(const QString& shell = QStringLiteral("/bin/zsh")) {
        host.environment = home.environment(programs.binDir());
        host.environment.insert(QStringLiteral("SHELL"), shell);
        runner = std::make_unique<ProcessRunner>(host.environment);
        resolver = std::make_unique<ExecutableResolver>(*runner, home.paths(), host, 5s);
        commands = std::make_unique<CommandRunner>(*runner, *resolver, 5s);
        // The shared pointer gets a deleter that does nothing, because the fixture owns the client
        // as a plain member and a normal delete would be invalid. The URL callback captures this,
        // so the fixture must stay at one address.
        versionCheck = std::make_unique<CvCliVersionCheckService>(
            std::shared_ptr<HttpClient>(&http, [](HttpClient*) {}), CvCliVersionCheckService::Limits{},
            [this] { return homepage.url(QStringLiteral("/cv-cli-version.json")); });
        // The statuses show version and build joined by a hyphen, so this manifest stands for
        // 1.4.0-12 in the expectations below.
        homepage.onJson("GET", "/cv-cli-version.json", 200, R"({"version":"1.4.0","build":12})");
    }

    QString localBin(const QString& name) const {
        return QDir(home.home()).filePath(QStringLiteral(".local/bin/") + name);
    }
    // The fake prints its text only when the first argument is --version. The text is placed
    // inside single quotes in the script, so it must not contain a single quote itself. Calling
    // this again for the same name replaces the earlier fake, which the tests use to change the
    // version.
    void addTool(const QString& name, const QString& versionOutput) {
        programs.addAt(localBin(name), QStringLiteral("[ \"$1\" = --version ] && printf '%s\\n' ") +
                                           QStringLiteral("'") + versionOutput + QStringLiteral("'"));
    }

    // Builds a tool from the fixture's state at this moment, so changes to the home, host or
    // install script apply to the next call. The tool holds raw pointers into the fixture and must
    // not outlive it.
    CvCliTool tool() {
        CvCliTool::Dependencies d;
        d.commands = commands.get();
        d.runner = runner.get();
        d.versionCheck = versionCheck.get();
        d.paths = home.paths();
        d.environment = host.environment;
        d.accountShell = host.accountShell;
        d.executables = resolver.get();
        d.installTool = [this](QString id) {
            ++installs;
            Q_ASSERT(id == QLatin1String("cv"));
            if (onInstall)
                onInstall();
            // The script is copied here, so the session plays the events as they stood when it was
            // started.
            auto events = installEvents;
            const bool closes = installCloses;
            return InstallSessionRun::start(
                [events, closes](std::shared_ptr<InstallSessionRun> run) -> QCoro::Task<> {
                    // The loop does not stop at a final event. With the states 0, 2, 1 the success
                    // is still sent after the failure, which lets a test check that the first
                    // final state decides.
                    for (const auto& event : events) {
                        if (event.isFinal())
                            run->finish(event.state, event.message);
                        else
                            run->report(event.message);
                    }
                    // A session still working until it is cancelled.
                    while (!closes && !run->isCancelled()) {
                        // Waiting on a timer hands control back to the event loop for 20 ms per
                        // round. A plain busy loop would block the thread, and the cancellation it
                        // waits for could never arrive.
                        QTimer tick;
                        tick.setSingleShot(true);
                        tick.start(20ms);
                        co_await tick;
                    }
                },
                QStringLiteral("Installation abgebrochen."));
        };
        d.statusStore = &persisted;
        // Same address as the version check uses. The installation script must carry it too, which
        // the steps test checks.
        d.manifestUri = [this] { return homepage.url(QStringLiteral("/cv-cli-version.json")); };
        d.homepage = [this] { return homepage.url(QStringLiteral("/")); };
        return CvCliTool(std::move(d), CvCliTool::Limits{10s});
    }
};

// Name and executable are set alike and the other fields keep their defaults, so whole lists can
// be compared with ==.
DeveloperToolStatus statusOf(const QString& executable, bool installed) {
    DeveloperToolStatus status;
    status.name = executable;
    status.executable = executable;
    status.installed = installed;
    return status;
}

ToolInstallProgress progressEvent(DeveloperToolInstallState state, const QString& message) {
    return ToolInstallProgress{message, state, {}, std::nullopt};
}
} // namespace

// Qt Test runs each private slot as a test. A slot with the suffix _data fills a table first, and
// the slot of the same name then runs once per row, with a new fixture where it needs one.
class CvCliTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseVersion_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("version");
        // clang-format off
        QTest::newRow("build suffix") << "wk 1.4.0-12 (darwin/arm64)\nmore" << "1.4.0-12";
        QTest::newRow("plain") << "  cv version 2.0.1 " << "2.0.1";
        // Only the first line counts: it has no dotted number, so the whole line is the answer and
        // the 1.2.3 below it is ignored.
        QTest::newRow("no dotted version") << "dev build\n1.2.3" << "dev build";
        QTest::newRow("first of two") << "1.0.0 and 2.0.0" << "1.0.0";
        QTest::newRow("blank") << "  \n " << "";
        // clang-format on
    }
    void parseVersion() {
        QFETCH(QString, output);
        QFETCH(QString, version);
        // A missing version is turned into an empty string, so the blank row expects "" whether
        // the parser returns nothing or an empty text.
        QCOMPARE(CvCliTool::parseCvCliVersion(output).value_or(QString()), version);
    }

    // The first two rows have no .zshrc, yet neither reports the PATH: a missing tool and a
    // pending update both take precedence over it.
    void statuses_data() {
        QTest::addColumn<QString>("tools"); // which of wk/cv exist
        QTest::addColumn<QString>("output");
        QTest::addColumn<QByteArray>("zshrc");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("installLabel");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("attention");
        // clang-format off
        QTest::newRow("not found") << ""
                                   << "" << QByteArray() << "Nicht gefunden"
                                   << "cv CLI installieren" << false << false;
        // Build 3 is older than build 12 only when compared as numbers; as text, "3" sorts after
        // "12". An outdated copy is reported as not installed and needing attention.
        QTest::newRow("update") << "wk"
                                << "wk 1.4.0-3" << QByteArray() << "Update verfügbar (1.4.0-3 → 1.4.0-12)"
                                << "cv CLI aktualisieren" << false << true;
        QTest::newRow("installed, user's own PATH line")
            << "wk"
            << "wk 1.4.0-12 (linux/amd64)" << QByteArray("export PATH=~/.local/bin:$PATH\n")
            << "wk 1.4.0-12 (linux/amd64)"
            << "cv CLI installieren" << true << false;
        // Version 1.5.0 is newer than the manifest's 1.4.0-12 and must not be offered an update,
        // so a mere difference between the two is not enough.
        QTest::newRow("installed, legacy marker")
            << "cv"
            << "cv 1.5.0" << QByteArray("# added by Corvana local client\n") << "cv 1.5.0"
            << "cv CLI installieren" << true << false;
        // The file does set PATH, but without .local/bin. The tool still counts as installed; only
        // the attention flag and the label tell the user that something is left to do.
        QTest::newRow("PATH missing")
            << "wk"
            << "wk 1.4.0-12" << QByteArray("export PATH=/opt/bin:$PATH\n") << "Shell-PATH fehlt"
            << "Konfigurieren" << true << true;
        // clang-format on
    }
    void statuses() {
        QFETCH(QString, tools);
        QFETCH(QString, output);
        QFETCH(QByteArray, zshrc);
        QFETCH(QString, label);
        QFETCH(QString, installLabel);
        QFETCH(bool, installed);
        QFETCH(bool, attention);
        CvCliFixture fx;
        if (!tools.isEmpty())
            fx.addTool(tools, output);
        if (!zshrc.isEmpty())
            fx.home.writeFile(QStringLiteral(".zshrc"), zshrc);
        // The temporary tool lives until the end of the full expression, and so for as long as
        // awaitTask needs it.
        const DeveloperToolStatus status = awaitTask(fx.tool().inspectCvCli());
        QCOMPARE(status.name, QStringLiteral("Wendmark CLI"));
        QCOMPARE(status.executable, QStringLiteral("cv"));
        QVERIFY(status.required && status.installEnabled);
        QCOMPARE(status.versionLabel, label);
        QCOMPARE(status.installLabel, installLabel);
        QCOMPARE(status.installed, installed);
        QCOMPARE(status.needsAttention, attention);
        QCOMPARE(status.hasUpdateAvailable(), label.startsWith(QStringLiteral("Update")));
        if (status.hasUpdateAvailable()) {
            QCOMPARE(status.metadata.value(QStringLiteral("cv_local_version")), QStringLiteral("1.4.0-3"));
            QCOMPARE(status.metadata.value(QStringLiteral("cv_remote_version")), QStringLiteral("1.4.0-12"));
        }
        // Only the link cv gives a path; wk alone does not.
        QCOMPARE(status.executablePath.has_value(), tools == QLatin1String("cv"));
        if (tools == QLatin1String("cv"))
            QCOMPARE(*status.executablePath, fx.localBin(QStringLiteral("cv")));
    }

    // An older `wk` found on PATH first, then the one an update installs into ~/.local/bin:
    // the re-check within the same process reads the new one, not the cached old path.
    void recheckAfterAnUpdateFindsTheInstalledTool() {
        CvCliFixture fx;
        fx.home.writeFile(QStringLiteral(".zshrc"), QByteArray("export PATH=~/.local/bin:$PATH\n"));
        // The older copy is found on PATH, through `which`.
        QFile::link(QStringLiteral("/usr/bin/which"),
                    QDir(fx.programs.binDir()).filePath(QStringLiteral("which")));
        // This copy sits in the fakes' directory, not in ~/.local/bin, so the first check must
        // find it by way of PATH and put that path into the resolver's cache.
        fx.programs.add(QStringLiteral("wk"), QStringLiteral("[ \"$1\" = --version ] && echo 'wk 1.4.0-3'"));
        QVERIFY(awaitTask(fx.tool().inspectCvCli()).hasUpdateAvailable());
        fx.addTool(QStringLiteral("wk"), QStringLiteral("wk 1.4.0-12"));
        // A new tool object, but the same resolver with its filled cache. The old copy still
        // exists and still runs, so only a fresh look at ~/.local/bin can bring up 1.4.0-12.
        const DeveloperToolStatus status = awaitTask(fx.tool().inspectCvCli());
        QVERIFY2(!status.hasUpdateAvailable(), qPrintable(status.versionLabel));
        QVERIFY(status.installed);
        QCOMPARE(fx.resolver->cache().value(QStringLiteral("wk")), fx.localBin(QStringLiteral("wk")));
    }

    void shellPathTest_data() {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("accountShell"); // the passwd entry's
        // clang-format off
        QTest::newRow("bash, block only in .bashrc")
            << "/bin/bash"
            << ".bashrc" << QByteArray("# cv CLI (Corvana)\n") << true << "/usr/bin/zsh";
        // The match is on text: a line that mentions .local/bin is enough, even without the marker
        // comment or an export.
        QTest::newRow("empty SHELL and no account shell count as bash")
            << ""
            << ".bash_profile" << QByteArray("PATH=\"$HOME/.local/bin:$PATH\"") << true << "";
        // The PATH step writes where the account's shell reads when SHELL is empty.
        QTest::newRow("empty SHELL takes the account's shell")
            << ""
            << ".zshrc" << QByteArray("# cv CLI (Corvana)") << true << "/usr/bin/zsh";
        QTest::newRow("empty SHELL, account's zsh does not read .bash_profile")
            << ""
            << ".bash_profile" << QByteArray("# cv CLI (Corvana)") << false << "/usr/bin/zsh";
        QTest::newRow("fish") << "/usr/local/bin/fish"
                              << ".config/fish/config.fish" << QByteArray("# cv CLI (Corvana)") << true << "";
        QTest::newRow("zsh does not read .bashrc")
            << "/bin/zsh"
            << ".bashrc" << QByteArray("# cv CLI (Corvana)") << false << "";
        // A shell that is neither bash, zsh nor fish falls back to .profile.
        QTest::newRow("other shell reads .profile")
            << "/bin/dash"
            << ".profile" << QByteArray(".local/bin:/usr/bin") << true << "";
        QTest::newRow("unrelated text") << "/bin/zsh"
                                        << ".zshrc" << QByteArray("alias ll='ls -l'") << false << "";
        // clang-format on
    }
    void shellPathTest() {
        QFETCH(QString, shell);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, configured);
        QFETCH(QString, accountShell);
        CvCliFixture fx(shell);
        // Set after construction, which works because tool() copies the value when it is called. A
        // non-empty SHELL wins over it, as the first row shows: /bin/bash is used although the
        // account has zsh.
        fx.host.accountShell = accountShell;
        fx.home.writeFile(file, content);
        QCOMPARE(fx.tool().cvCliDefaultShellPathIsConfigured(), configured);
    }

    // Walks one fixture through four states: nothing installed, current copy without PATH block,
    // old copy without PATH block, and current copy with the block. Each state builds on the files
    // left by the one before.
    void stepsFollowWhatIsInstalled() {
        CvCliFixture fx;
        // No steps at all, rather than an empty list, means that there is no installed tool to
        // work on. The full installation comes from unixInstallationSteps instead.
        QVERIFY(!awaitTask(fx.tool().installedCvCliSteps()));
        const auto fresh = fx.tool().unixInstallationSteps();
        QCOMPARE(fresh.size(), 2);
        QCOMPARE(fresh[0].title, QStringLiteral("cv CLI installieren"));
        QCOMPARE(fresh[1].title, QStringLiteral("cv CLI in der Standard-Shell einrichten"));
        QVERIFY(fresh[0].isPlainScript() && fresh[1].isPlainScript());

        fx.addTool(QStringLiteral("wk"), QStringLiteral("wk 1.4.0-12"));
        // The copy is current and only the PATH block is missing, so the single step writes the
        // block and leaves the tool alone.
        auto steps = awaitTask(fx.tool().installedCvCliSteps());
        QVERIFY(steps);
        QCOMPARE(steps->size(), 1);
        QCOMPARE(steps->at(0).title, QStringLiteral("cv CLI in der Standard-Shell einrichten"));

        // An older copy without the PATH block is offered the update: pressing it updates the
        // copy and then writes the PATH block, instead of only writing the block.
        fx.addTool(QStringLiteral("wk"), QStringLiteral("wk 1.3.0-2"));
        steps = awaitTask(fx.tool().installedCvCliSteps());
        QVERIFY(steps);
        QCOMPARE(steps->size(), 2);
        QCOMPARE(steps->at(0).title, QStringLiteral("cv CLI aktualisieren"));
        QCOMPARE(steps->at(1).title, QStringLiteral("cv CLI in der Standard-Shell einrichten"));

        // With nothing missing the list is not empty: the user can still run the update, and it
        // comes first.
        fx.addTool(QStringLiteral("wk"), QStringLiteral("wk 1.4.0-12"));
        fx.home.writeFile(QStringLiteral(".zshrc"), "# cv CLI (Corvana)\n");
        steps = awaitTask(fx.tool().installedCvCliSteps());
        QCOMPARE(steps->size(), 2);
        QCOMPARE(steps->at(0).title, QStringLiteral("cv CLI aktualisieren"));
        // The manifest address reaches the script as a single-quoted shell value, so the
        // installation reads the same manifest as the version check.
        QVERIFY(steps->at(0).script.contains(
            QStringLiteral("MANIFEST_URL='") +
            fx.homepage.url(QStringLiteral("/cv-cli-version.json")).toString() + QLatin1Char('\'')));
    }

    void autoInstallLeavesAnInstalledOrAbsentToolAlone() {
        CvCliFixture fx;
        // No fake tool exists on disk here. The list alone says that it is installed, and that is
        // enough to skip the session.
        const QList<DeveloperToolStatus> withInstalled{statusOf(QStringLiteral("git"), true),
                                                       statusOf(QStringLiteral("cv"), true)};
        QCOMPARE(awaitTask(fx.tool().autoInstallCvCliIfNeeded(withInstalled)), withInstalled);
        // A list without any entry for cv is returned as it came; a missing entry does not count
        // as a tool to install.
        const QList<DeveloperToolStatus> without{statusOf(QStringLiteral("git"), false)};
        QCOMPARE(awaitTask(fx.tool().autoInstallCvCliIfNeeded(without)), without);
        QCOMPARE(fx.installs, 0);
        QVERIFY(fx.persisted.lists.isEmpty());
    }

    void autoInstallThatFailsChangesNothing() {
        CvCliFixture fx;
        fx.installEvents = {
            progressEvent(DeveloperToolInstallState::running, QStringLiteral("Starte: cv CLI installieren")),
            progressEvent(DeveloperToolInstallState::failure,
                          QStringLiteral("Fehlgeschlagen bei: cv CLI installieren (Exit-Code 1)"))};
        const QList<DeveloperToolStatus> tools{statusOf(QStringLiteral("cv"), false)};
        // The caller gets its own list back after a failure, and nothing is stored, so the last
        // stored status is not overwritten by a failed attempt.
        QCOMPARE(awaitTask(fx.tool().autoInstallCvCliIfNeeded(tools)), tools);
        QCOMPARE(fx.installs, 1);
        QVERIFY(fx.persisted.lists.isEmpty());
    }

    void autoInstallRenewsAndStoresTheStatus() {
        CvCliFixture fx;
        // Without this marker the renewed label would be "Shell-PATH fehlt" instead of the version
        // line expected below.
        fx.home.writeFile(QStringLiteral(".zshrc"), "# cv CLI (Corvana)\n");
        fx.homepage.onJson("GET", "/cv-cli-version.json", 200, R"({"version":"1.4.0","build":12})");
        // The session "installs" the tool: the fake appears, with an agent command that fails.
        fx.onInstall = [&fx] {
            // The fake answers the version query but fails on agent with exit code 3, which shows
            // that a failed skills installation does not spoil the renewed status.
            fx.programs.addAt(fx.localBin(QStringLiteral("wk")),
                              QStringLiteral("case \"$1\" in --version) echo 'wk 1.4.0-12';; agent) echo "
                                             "'Skills: nope' >&2; exit 3;; esac"));
        };
        fx.installEvents = {
            progressEvent(DeveloperToolInstallState::success, QStringLiteral("Installation abgeschlossen."))};
        const QList<DeveloperToolStatus> tools{statusOf(QStringLiteral("git"), true),
                                               statusOf(QStringLiteral("cv"), false)};
        const auto renewed = awaitTask(fx.tool().autoInstallCvCliIfNeeded(tools));
        QCOMPARE(renewed.size(), 2);
        // Only the entry for cv is replaced; the other entries and the order of the list stay as
        // they were.
        QCOMPARE(renewed[0], tools[0]);
        QVERIFY(renewed[1].installed);
        QCOMPARE(renewed[1].versionLabel, QStringLiteral("wk 1.4.0-12"));
        // Exactly one list is stored, and it equals the returned one, so intermediate states are
        // not written.
        QCOMPARE(fx.persisted.lists, QList<QList<DeveloperToolStatus>>{renewed});
        QStringList calls;
        for (const auto& call : fx.programs.calls(QStringLiteral("wk")))
            calls.append(call.arguments.join(QLatin1Char(' ')));
        // The plug-in is asked for (its failure only logged), then the tool is checked again.
        QCOMPARE(calls, (QStringList{QStringLiteral("agent install"), QStringLiteral("--version")}));
    }

    // The numbers are cast to the enum, so the rows depend on its order: 0 is running, 1 success,
    // 2 failure and 3 cancelled.
    void ensureInstalled_data() {
        QTest::addColumn<QList<int>>("states"); // DeveloperToolInstallState per event
        QTest::addColumn<bool>("toolAppears");
        QTest::addColumn<bool>("answer");
        // clang-format off
        QTest::newRow("success") << QList<int>{0, 1} << false << true;
        // The first final state decides: neither the later success nor the tool appearing on disk
        // turns the failure into a yes. Likewise the success row is a yes although no tool
        // appears.
        QTest::newRow("failure stops at once") << QList<int>{0, 2, 1} << true << false;
        QTest::newRow("cancelled") << QList<int>{3} << true << false;
        // Only when the session ends without a final state is the disk asked. The fake is 1.0.0,
        // older than the manifest, so being there is enough and being current is not required.
        QTest::newRow("no final event, tool there") << QList<int>{0, 0} << true << true;
        QTest::newRow("no final event, tool absent") << QList<int>{0} << false << false;
        // clang-format on
    }
    void ensureInstalled() {
        QFETCH(QList<int>, states);
        QFETCH(bool, toolAppears);
        QFETCH(bool, answer);
        CvCliFixture fx;
        for (int state : states)
            fx.installEvents.append(progressEvent(static_cast<DeveloperToolInstallState>(state),
                                                  QStringLiteral(" line %1 ").arg(state)));
        if (toolAppears)
            fx.onInstall = [&fx] { fx.addTool(QStringLiteral("wk"), QStringLiteral("wk 1.0.0")); };
        QStringList log;
        QCOMPARE(awaitTask(fx.tool().ensureCvCliInstalled([&](const QString& line) { log.append(line); })),
                 answer);
        // value() returns an empty string for a missing index, so a log that is too short fails
        // the comparison instead of stopping the program.
        QCOMPARE(log.value(0), QStringLiteral("cv CLI wird installiert..."));
        QCOMPARE(log.value(1), QStringLiteral("line %1").arg(states.value(0)));
    }

    void ensureInstalledCancelsTheSession() {
        CvCliFixture fx;
        fx.installEvents = {
            progressEvent(DeveloperToolInstallState::running, QStringLiteral("Starte: cv CLI installieren"))};
        // The session would now run forever by itself, so the call can return only if it passes
        // the cancellation on to the session.
        fx.installCloses = false;
        bool cancelled = true;
        QElapsedTimer timer;
        timer.start();
        // The cancel callback says yes from the start, and the log callback is empty, which the
        // call must accept.
        QVERIFY(!awaitTask(fx.tool().ensureCvCliInstalled({}, [&] { return cancelled; })));
        QVERIFY(timer.elapsed() < scaledMs(10000));
        // Already installed: no session at all.
        fx.addTool(QStringLiteral("cv"), QStringLiteral("cv 1.0.0"));
        QVERIFY(awaitTask(fx.tool().ensureCvCliInstalled({})));
        // Still one: the second call found cv and started no session.
        QCOMPARE(fx.installs, 1);
    }

    void agentPlugin() {
        CvCliFixture fx;
        QStringList log;
        awaitTask(fx.tool().ensureAgentPluginInstalled([&](const QString& line) { log.append(line); }));
        QVERIFY(log.isEmpty()); // no tool, nothing to do

        // The fake prints two lines, but only the last one, the result, may reach the log.
        fx.programs.addAt(fx.localBin(QStringLiteral("cv")),
                          QStringLiteral("echo 'Lade Skills'\necho 'Skills installiert'"));
        awaitTask(fx.tool().ensureAgentPluginInstalled([&](const QString& line) { log.append(line); }));
        QCOMPARE(log, QStringList{QStringLiteral("Skills installiert")});

        log.clear();
        // On failure the log gets the tool's error output first and then a sentence naming the
        // command that was run. That command is wk agent install, although cv is still there.
        fx.programs.addAt(fx.localBin(QStringLiteral("wk")), QStringLiteral("echo 'kein Netz' >&2\nexit 4"));
        awaitTask(fx.tool().ensureAgentPluginInstalled([&](const QString& line) { log.append(line); }));
        QCOMPARE(log, (QStringList{
                          QStringLiteral("kein Netz"),
                          QStringLiteral("KI-Skills konnten nicht installiert werden (wk agent install).")}));
        QCOMPARE(fx.programs.calls(QStringLiteral("cv")).size(), 1); // wk is preferred once present
    }
};

// Supplies main() with a QCoreApplication, which gives the timers, processes and sockets an event
// loop without needing a display. The test class is declared in a source file, so its moc output
// must be included after it.
QTEST_GUILESS_MAIN(CvCliTest)
#include "test_cv_cli.moc"
