#include "services/install/install_step_resolver.h"
#include "services/install/tool_install_sessions.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/fake_tool_executables.h"
#include "support/process_probe.h"
#include "support/temp_home.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace std::chrono_literals;

namespace {
using State = DeveloperToolInstallState;

// Per-tool tables the test writes by hand.
class TableSteps : public InstallStepProvider {
public:
    QHash<QString, QList<InstallStep>> install;
    QHash<QString, QList<InstallStep>> uninstall;
    std::optional<QList<InstallStep>> overriding;

    QCoro::Task<std::optional<QList<InstallStep>>> overridingInstallationSteps(QString executable) override {
        if (executable == QLatin1String("cv"))
            co_return overriding;
        co_return std::nullopt;
    }
    QCoro::Task<QList<InstallStep>> baseInstallationSteps(QString executable) override {
        co_return install.value(executable);
    }
    QList<InstallStep> uninstallationSteps(const QString& executable) const override {
        return uninstall.value(executable);
    }
};

// The extension's part as the test scripts it: what it was asked for, the results it gives.
class ScriptedExtension final : public EditorExtensionInstalls {
public:
    mutable QStringList editors;
    QStringList results{QStringLiteral("code: installiert")};
    std::function<ToolInstallSession()> uninstall;

    QCoro::Task<QStringList> installCorvanaExtensionWithProgress(std::function<void(const QString&)> report,
                                                                 QStringList asked,
                                                                 std::function<bool()>) const override {
        editors = asked;
        report(QStringLiteral("  VSIX geladen  "));
        const QStringList answer = results; // never co_return a member
        co_return answer;
    }
    ToolInstallSession uninstallCorvanaExtension() override { return uninstall(); }
};

class ScriptedInstalledCheck final : public InstalledToolCheck {
public:
    bool stillInstalled = false;
    QCoro::Task<bool> toolStillInstalled(QString) override {
        const bool answer = stillInstalled;
        co_return answer;
    }
};

struct Fixture {
    FakePrograms programs;
    std::shared_ptr<TableSteps> tables = std::make_shared<TableSteps>();
    FakeToolExecutables commands;
    ScriptedInstalledCheck installedCheck;
    ScriptedExtension extension;
    ShellScriptRunner scripts;
    InstallStepResolver resolver;
    ToolInstallSessions sessions;

    explicit Fixture(HostPlatform platform = HostPlatform::linux)
        : scripts(ProcessRunner(environment()), QStringLiteral("/bin/bash"),
                  {std::chrono::minutes(1), 300ms}),
          resolver(platform, commands, tables), sessions(dependencies()) {
        commands.paths = {{QStringLiteral("brew"), QStringLiteral("/opt/homebrew/bin/brew")},
                          {QStringLiteral("asdf"), QStringLiteral("/opt/homebrew/bin/asdf")}};
    }

    QProcessEnvironment environment() const {
        auto env = programs.environment();
        env.insert(QStringLiteral("ZEVURAR_TEST_MARK"), QStringLiteral("aus der App"));
        return env;
    }

    ToolInstallSessions::Dependencies dependencies() {
        ToolInstallSessions::Dependencies deps;
        deps.resolver = &resolver;
        deps.scripts = &scripts;
        deps.installedCheck = &installedCheck;
        deps.editorExtension = &extension;
        return deps;
    }
};

struct Events {
    QList<ToolInstallProgress> list;
    bool ended = false;

    QStringList messages() const {
        QStringList result;
        for (const auto& event : list)
            result.append(event.message);
        return result;
    }
    QList<State> states() const {
        QList<State> result;
        for (const auto& event : list)
            result.append(event.state);
        return result;
    }
};

Events readAll(const ToolInstallSession& session) {
    Events events;
    session.progress().listen([&events](const ToolInstallProgress& event) { events.list.append(event); },
                              [&events](std::exception_ptr) { events.ended = true; });
    if (!waitFor([&events] { return events.ended; }, 15000))
        events.list.append({QStringLiteral("(the session did not end)"), State::running, {}, {}});
    return events;
}

} // namespace

class ToolInstallSessionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepsRunInOrderAndAFailingStepEndsTheInstall() {
        Fixture f;
        f.programs.add("brew", "echo \"brew $*\"; echo \"mark=$ZEVURAR_TEST_MARK\"; [ \"$1\" != fail ] || { "
                               "echo 'Fehler am Ende' >&2; exit 3; }");
        f.tables->install["git"] = {InstallStep::shell("Eins", "brew one"),
                                    InstallStep::shell("Zwei", "brew fail"),
                                    InstallStep::shell("Drei", "brew three")};
        const auto session = f.sessions.installTool("git");
        // The work has begun before anybody listens; a late listener still gets every event.
        QTRY_COMPARE_WITH_TIMEOUT(f.programs.calls("brew").size(), 2, scaledMs(10000));
        spinFor(100ms);
        const Events events = readAll(session);
        QCOMPARE(
            events.messages(),
            (QStringList{"Starte: Eins", "brew one", "mark=aus der App", "Starte: Zwei", "brew fail",
                         "mark=aus der App", "Fehler am Ende", "Fehlgeschlagen bei: Zwei (Exit-Code 3)"}));
        QCOMPARE(events.list.last().state, State::failure);
        QCOMPARE(f.programs.calls("brew").size(), 2);
        for (const auto& event : events.list) {
            QVERIFY(event.steps.isEmpty());
            QVERIFY(!event.actionTag);
        }
    }

    void linesAreTrimmedAndBlankOnesDropped() {
        Fixture f;
        f.tables->install["git"] = {InstallStep::shell("Eins", "printf '  a  \\n\\n   \\n\\tb\\r\\n'")};
        const Events events = readAll(f.sessions.installTool("git"));
        QCOMPARE(events.messages(), (QStringList{"Starte: Eins", "a", "b", "Installation abgeschlossen."}));
        QCOMPARE(events.list.last().state, State::success);
    }

    void earlyOutcomes_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("missingCommands");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("state");
        // clang-format off
        QTest::newRow("no steps") << "rust" << QStringList{}
                                  << "Für \"rust\" ist keine Installation hinterlegt." << int(State::failure);
        QTest::newRow("nvm") << "nvm" << QStringList{} << "nvm-windows und Node.js sind bereits eingerichtet."
                             << int(State::success);
        QTest::newRow("Homebrew missing")
            << "git" << QStringList{"brew"} << "Homebrew muss zuerst installiert werden."
            << int(State::failure);
        QTest::newRow("asdf missing") << "asdf-plugin-ruby" << QStringList{"asdf"}
                                      << "asdf muss zuerst installiert werden." << int(State::failure);
        QTest::newRow("both missing: Homebrew first")
            << "claude" << QStringList{"brew", "asdf"} << "Homebrew muss zuerst installiert werden."
            << int(State::failure);
        // clang-format on
    }

    void earlyOutcomes() {
        QFETCH(QString, executable);
        QFETCH(QStringList, missingCommands);
        QFETCH(QString, message);
        QFETCH(int, state);
        Fixture f;
        for (const auto& command : missingCommands)
            f.commands.paths.remove(command);
        f.programs.add("brew", "exit 0");
        f.tables->install["git"] = {InstallStep::shell("Git installieren", "brew install git")};
        f.tables->install["asdf-plugin-ruby"] = f.tables->install["git"];
        f.tables->install["claude"] = f.tables->install["git"];
        const Events events = readAll(f.sessions.installTool(executable));
        QCOMPARE(events.messages(), QStringList{message});
        QCOMPARE(int(events.list.first().state), state);
        QVERIFY(f.programs.calls("brew").isEmpty());
    }

    void cancelStopsTheStepAndLeavesNothingRunning() {
        Fixture f;
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("pid");
        f.programs.add("brew",
                       QStringLiteral("trap '' TERM; echo $$ > %1; echo läuft; sleep 30").arg(pidFile));
        f.tables->install["git"] = {InstallStep::shell("Lang", "brew install git"),
                                    InstallStep::shell("Nie", "brew x")};
        const auto session = f.sessions.installTool("git");
        Events events;
        session.progress().listen(
            [&](const ToolInstallProgress& event) {
                events.list.append(event);
                if (event.message == QStringLiteral("läuft")) {
                    session.requestCancel();
                    session.requestCancel();
                }
            },
            [&events](std::exception_ptr) { events.ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(events.ended, scaledMs(10000));
        QCOMPARE(events.messages(), (QStringList{"Starte: Lang", "läuft", "Installation abgebrochen."}));
        QCOMPARE(events.list.last().state, State::cancelled);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The fake brew ignored SIGTERM; the group's SIGKILL still ended it.
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(file.readAll().trimmed().toLongLong()), scaledMs(3000));
        QCOMPARE(f.programs.calls("brew").size(), 1);
        session.requestCancel();
        spinFor(30ms);
        QCOMPARE(events.list.size(), 3);
    }

    void editorsEndWithTheExtensionPhase() {
        Fixture f;
        f.tables->install["code"] = {InstallStep::shell("VS Code installieren", "true")};
        Events events = readAll(f.sessions.installTool("code"));
        QCOMPARE(events.messages(),
                 (QStringList{"Starte: VS Code installieren", "Installiere Corvana-Extension aus VSIX...",
                              "  VSIX geladen  ", "Installation abgeschlossen."}));
        QCOMPARE(f.extension.editors, QStringList{"code"});

        f.tables->install["code-server"] = {InstallStep::shell("code-server installieren", "true")};
        f.extension.results = {QStringLiteral("code-server: Installation fehlgeschlagen")};
        events = readAll(f.sessions.installTool("code-server"));
        QCOMPARE(events.messages().at(1), QString("Installiere Corvana-Extension in Code-Server..."));
        QCOMPARE(events.messages().last(),
                 QString("Installation fehlgeschlagen: Corvana-Extension konnte nicht installiert werden."));
        QCOMPARE(events.list.last().state, State::failure);
    }

    void uninstallOutcomes_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("stillInstalled");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("state");
        // clang-format off
        QTest::newRow("removed") << "echo weg" << false << "Deinstallation abgeschlossen."
                                 << int(State::success);
        QTest::newRow("still there") << "echo weg" << true
                                     << "Deinstallation abgeschlossen, das Tool ist aber weiterhin vorhanden."
                                     << int(State::failure);
        QTest::newRow("step fails") << "exit 4" << false << "Git entfernen fehlgeschlagen (Exit-Code 4)."
                                    << int(State::failure);
        // clang-format on
    }

    void uninstallOutcomes() {
        QFETCH(QString, script);
        QFETCH(bool, stillInstalled);
        QFETCH(QString, last);
        QFETCH(int, state);
        Fixture f;
        f.installedCheck.stillInstalled = stillInstalled;
        f.tables->uninstall["git"] = {InstallStep::shell("Git entfernen", script)};
        const Events events = readAll(f.sessions.uninstallTool("git"));
        QCOMPARE(events.messages().first(), QString("Starte: Git entfernen"));
        QCOMPARE(events.messages().last(), last);
        QCOMPARE(int(events.list.last().state), state);
    }

    void uninstallWithoutStepsAndSupport() {
        Fixture f;
        f.tables->uninstall["git"] = {InstallStep::shell("Git entfernen", "true")};
        f.tables->uninstall["brew"] = f.tables->uninstall["git"];
        const Events events = readAll(f.sessions.uninstallTool("xcode"));
        QCOMPARE(events.messages(), QStringList{"Für \"xcode\" ist keine Deinstallation hinterlegt."});
        QVERIFY(f.sessions.supportsToolUninstall("git"));
        QVERIFY(f.sessions.supportsToolUninstall("corvana-extension"));
        for (const auto& id : {"brew", "gitlab-token", "xcode-clt", "xcode"})
            QVERIFY2(!f.sessions.supportsToolUninstall(id), id);
    }

    void uninstallCancelEndsWithItsOwnText() {
        Fixture f;
        f.tables->uninstall["git"] = {InstallStep::shell("Git entfernen", "echo bereit; sleep 30")};
        const auto session = f.sessions.uninstallTool("git");
        Events events;
        session.progress().listen(
            [&](const ToolInstallProgress& event) {
                events.list.append(event);
                if (event.message == QLatin1String("bereit"))
                    session.requestCancel();
            },
            [&events](std::exception_ptr) { events.ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(events.ended, scaledMs(10000));
        QCOMPARE(events.messages(),
                 (QStringList{"Starte: Git entfernen", "bereit", "Deinstallation abgebrochen."}));
    }

    void theExtensionUninstallIsItsOwnSession() {
        Fixture f;
        bool asked = false;
        f.extension.uninstall = [&asked] {
            asked = true;
            EventStream<ToolInstallProgress>::Controller controller;
            controller.add({"Extension entfernt.", State::success, {}, {}});
            controller.close();
            return ToolInstallSession(controller.stream(), {});
        };
        const Events events = readAll(f.sessions.uninstallTool("corvana-extension"));
        QVERIFY(asked);
        QCOMPARE(events.messages(), QStringList{"Extension entfernt."});
    }
};

QTEST_GUILESS_MAIN(ToolInstallSessionsTest)
#include "test_tool_install_sessions.moc"
