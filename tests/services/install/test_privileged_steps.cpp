/*
 * Runs the privileged install steps for Homebrew and Docker against real bash processes, while the
 * system tools they call are replaced by small scripts and HTTP is served locally. A Fixture
 * builds a temporary home, the fake programs and the services on top of them, in that order. Tests
 * shape the outcome by choosing fakes before they start a step, then compare the exit code, the
 * collected log lines, the recorded program calls and what is left in the temporary directory. Two
 * osascript fakes matter: one at the system path answers for the administrator dialog, one on PATH
 * answers for Terminal. Timeouts of the Terminal wait depend on a clock that moves forward with
 * each reading, so they need no real waiting.
 */
#include "services/install/macos_install_step_runner.h"
#include "services/install/macos_privileged_shell_service.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/fake_programs.h"
#include "support/manual_clock.h"
#include "support/process_probe.h"
#include "support/temp_home.h"
#include "system/http_client.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// Runs the command of "do shell script" as the administrator dialog would after the user
// confirmed; paths in these tests hold no character that AppleScript quoting escapes.
const QString kConfirmingOsascript = QStringLiteral("if [[ \"$2\" == \"do shell script \"* ]]; then\n"
                                                    "  s=\"${2#do shell script \\\"}\"\n"
                                                    "  s=\"${s%%\\\" user name *}\"\n"
                                                    "  /bin/bash -c \"$s\"\n"
                                                    "  exit $?\n"
                                                    "fi\n"
                                                    "exit 0\n");
// Runs the command of "do script" at once, as Terminal's shell would, AppleScript's quoting undone.
const QString kTerminalRunningOsascript =
    QStringLiteral("s=\"${2#tell application \\\"Terminal\\\" to do script \\\"}\"\n"
                   "s=\"${s%\\\"}\"\n"
                   "s=\"${s//\\\\\\\"/\\\"}\"\n"
                   "/bin/bash -c \"$s\"\n"
                   "exit 0\n");
// Fails the way a cancelled dialog does, with the message on stderr and exit code 1. The refusal
// tests expect exactly this text back as a log line, so changing it means changing them too.
const QString kRefusingOsascript =
    QStringLiteral("echo '0:1: execution error: User canceled. (-128)' >&2\nexit 1\n");

// Every now() is a little later, so a wait with a deadline ends after a few turns.
class SteppingClock final : public Clock {
public:
    // The step is the time that passes per reading, not per real interval; with 100'000 ms the
    // first reading is 09:31:40, since the start of 09:30 itself is never returned.
    explicit SteppingClock(qint64 stepMs) : m_step(stepMs) {}
    // Reading the clock changes it, so each extra call in code under test uses up part of a
    // deadline. Tests that count turns depend on how many readings a turn takes.
    QDateTime now() const override {
        m_now = m_now.addMSecs(m_step);
        ++m_calls;
        return m_now;
    }
    int calls() const { return m_calls; }

private:
    qint64 m_step;
    // A fixed start keeps results independent of the real date; it is mutable because now() is
    // const and still has to advance it.
    mutable QDateTime m_now = QDateTime(QDate(2026, 3, 14), QTime(9, 30));
    mutable int m_calls = 0;
};

// A file that cannot be opened gives the same empty result as an empty file, so callers cannot
// tell the two apart.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Members are initialised in the order declared here, whatever the constructor's list says. home
// and programs must stay ahead of host, because makeHost reads both, and host ahead of runner,
// which takes its environment. Destruction runs the other way, so the services go before the
// directories they work in.
struct Fixture {
    TempHome home;
    FakePrograms programs;
    HostInfo host;
    // At 100 s per reading, the 900 s Terminal wait is over after a handful of turns.
    SteppingClock clock{100'000};
    FakeHttpServer server;
    HttpClient http;
    ProcessRunner runner;
    ShellScriptRunner scripts;
    MacOsPrivilegedShellService privileged;
    QStringList lines;
    // Read anew through the context each time a step asks, so a test can set it from a callback in
    // the middle of a step.
    bool cancelled = false;

    explicit Fixture(HostPlatform platform = HostPlatform::macos, const QString& user = QStringLiteral("dev"))
        : host(makeHost(platform, user)), runner(host.environment),
          scripts(runner, QStringLiteral("/bin/bash"), {std::chrono::minutes(1), 300ms}),
          privileged(runner, home.paths(), host, {5s, std::chrono::minutes(1), 100ms}) {
        // Every fixture gets a working log follower, since elevated runs need one; a test that
        // wants another behaviour overwrites it afterwards.
        tail();
    }

    // Called from the constructor's initialiser list, so it may use only home and programs; the
    // members after host do not exist yet.
    HostInfo makeHost(HostPlatform platform, const QString& user) const {
        HostInfo info;
        info.platform = platform;
        // The fake directory comes first, so a fake brew or docker shadows an installed one, while
        // bash scripts still find real tools such as mkdir, cat and stat further along.
        info.environment = home.environment(programs.binDir() + QStringLiteral(":/usr/bin:/bin"));
        info.environment.insert(QStringLiteral("USER"), user);
        return info;
    }

    // Maps an absolute system path to its place under the temporary home, so tools that are looked
    // up by fixed path can be faked as well as those found through PATH.
    QString system(const QString& path) const { return home.paths().system(path); }
    // The wrapper notes its own process id and then replaces itself with the real tail through
    // exec, so the noted id is that of the running follower. The file lies beside the temporary
    // directory, not in it, or tempEntries() would never come back empty.
    void tail() {
        programs.addAt(system("/usr/bin/tail"), QStringLiteral("echo $$ >> %1\nexec /usr/bin/tail \"$@\"")
                                                    .arg(home.tempDir() + QStringLiteral("/../tail.pids")));
    }
    // Only the exit status counts: 0 stands for credentials that are still cached, 1 for a
    // password being needed.
    void sudo(bool cached) { programs.addAt(system("/usr/bin/sudo"), cached ? "exit 0" : "exit 1"); }
    // The words become the output of id, separated by spaces as the real tool prints group names.
    void groups(const QString& words) { programs.addAt(system("/usr/bin/id"), "echo '" + words + "'"); }
    // Sets the dialog's osascript only. Requests to Terminal find theirs through PATH, so those
    // tests add a second one with programs.add.
    void osascript(const QString& body) { programs.addAt(system("/usr/bin/osascript"), body); }

    // The callbacks hold a pointer to this fixture, so a context must not outlive it. Lines are
    // trimmed before they are stored, so expectations carry no surrounding blanks.
    InstallStepContext context() {
        return {
            [this](const QString& line) { lines.append(line.trimmed()); }, {}, [this] { return cancelled; }};
    }

    // The dependencies point at members of this fixture, so the runner must not outlive it, while
    // host and paths are handed over as they are at the time of the call. Without an argument the
    // pin is empty, which stands for a build with no fixed installer.
    MacOsInstallStepRunner steps(HomebrewInstallerPin pin = {}) {
        MacOsInstallStepRunner::Dependencies deps;
        deps.scripts = &scripts;
        deps.privileged = &privileged;
        deps.http = &http;
        deps.clock = &clock;
        deps.paths = home.paths();
        deps.host = host;
        deps.homebrewInstaller = pin;
        // Kept to a few seconds because this wait takes real time: the case of a daemon that never
        // answers has to sit through it.
        deps.dockerDaemonWaitSeconds = 4;
        deps.dockerDaemonPollSeconds = QStringLiteral("0.1");
        return MacOsInstallStepRunner(deps, {20ms, 900s, 5s});
    }

    // Hidden entries count too, so an empty list means that a run removed everything it had put
    // there.
    QStringList tempEntries() const {
        return QDir(home.tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // Gives an empty list if no follower was started. The ids are written one per line, so
    // splitting leaves an empty piece after the last newline, which is skipped.
    QList<qint64> tailPids() const {
        QFile file(home.tempDir() + QStringLiteral("/../tail.pids"));
        QList<qint64> pids;
        if (file.open(QIODevice::ReadOnly))
            for (const auto& line : file.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    pids.append(line.trimmed().toLongLong());
        return pids;
    }
};

} // namespace

// Qt Test runs each private slot as a test of its own. A slot with the suffix _data is not a test
// but fills the rows for the slot of the same name without it, so both must be renamed together.
class PrivilegedStepsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The administrator run ----------------------------------------------------------------

    void anAdministratorRunStreamsItsLogAndCleansUp() {
        Fixture f;
        f.osascript(kConfirmingOsascript);
        // Set by the last callback below, which receives the process while it runs. Afterwards the
        // pointer is only compared with null, as the process may be gone by then.
        RunningProcess* dialog = nullptr;
        const int code = awaitTask(f.privileged.runElevatedShellScript(
            "echo \"als $USER in $HOME\"\necho '  zweite  '\n"
            "stat -c 'Ordner %a' \"$(dirname \"$0\")\"\nstat -c 'Skript %a' \"$0\"\nexit 5",
            [&f](const QString& line) { f.lines.append(line); },
            [&dialog](RunningProcess& p) { dialog = &p; }));
        // The script's own exit code passes through bash and the confirming osascript to the
        // caller; a run that merely reported success or failure would not give 5.
        QCOMPARE(code, 5);
        QVERIFY(dialog);
        // The run's folder and script are the owner's alone.
        QCOMPARE(f.lines, (QStringList{"als dev in " + f.home.home(), "zweite", "Ordner 700", "Skript 700"}));
        const auto calls = f.programs.calls("osascript");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments.size(), 2);
        QCOMPARE(calls[0].arguments[0], QString("-e"));
        // The path before this clause is different in each run, so only the fixed end and the
        // folder prefix are compared.
        QVERIFY(calls[0].arguments[1].endsWith("\" user name \"dev\" with administrator privileges"));
        QVERIFY(calls[0].arguments[1].contains("/ostrova-elevated-"));
        QCOMPARE(f.programs.calls("tail").first().arguments.mid(0, 3), (QStringList{"-n", "+1", "-F"}));
        QVERIFY(f.tempEntries().isEmpty());
        // A follower left behind would keep running after its log is deleted. Its end is polled
        // for, because a process may take a moment to disappear after it is told to stop.
        for (const auto pid : f.tailPids())
            QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), scaledMs(2000));
    }

    // A follower that has not passed the log on when the run ends (not yet started, on a busy
    // machine) loses none of its lines: they are read from the log.
    void aFollowerThatFallsBehindLosesNoLine() {
        Fixture f;
        // Replaces the fixture's wrapper with a process that never reads the log, so a line that
        // arrives cannot have come from the follower.
        f.programs.addAt(f.system("/usr/bin/tail"), "exec sleep 60");
        f.osascript(kConfirmingOsascript);
        const int code = awaitTask(
            f.privileged.runElevatedShellScript("echo eins\necho\necho '  zwei  '\nexit 3",
                                                [&f](const QString& line) { f.lines.append(line); }, {}));
        QCOMPARE(code, 3);
        // The sink stores lines as they come, so the trimming of zwei and the dropping of the
        // empty echo happen in the service, also when it reads the log itself.
        QCOMPARE(f.lines, (QStringList{"eins", "zwei"}));
    }

    void onLinuxPkexecStandsInForTheDialog() {
        Fixture f(HostPlatform::linux);
        // Passes its arguments on unchanged, as if the user had agreed at once.
        f.programs.addAt(f.system("/usr/bin/pkexec"), "exec \"$@\"");
        // Were the dialog used by mistake, its code 99 would show up in the result.
        f.osascript("exit 99");
        const int code = awaitTask(f.privileged.runElevatedShellScript(
            "echo \"als $USER\"", [&f](const QString& line) { f.lines.append(line); }, {}));
        QCOMPARE(code, 0);
        QCOMPARE(f.lines, QStringList{"als dev"});
        QCOMPARE(f.programs.calls("pkexec").first().arguments.mid(0, 2), (QStringList{"/bin/bash", "-c"}));
        QVERIFY(f.programs.calls("osascript").isEmpty());
        QVERIFY(f.tempEntries().isEmpty());
    }

    void aRefusedDialogReportsItsErrorOnce() {
        Fixture f;
        f.osascript(kRefusingOsascript);
        const int code = awaitTask(f.privileged.runElevatedShellScript(
            "echo nie", [&f](const QString& line) { f.lines.append(line); }, {}));
        QCOMPARE(code, 1);
        // The whole list is compared, so a message reported a second time fails here, and so does
        // any output of the script, which must not have run.
        QCOMPARE(f.lines, QStringList{"0:1: execution error: User canceled. (-128)"});
        QVERIFY(f.tempEntries().isEmpty());
    }

    void withoutAUserNameNothingStarts() {
        // A name made of blanks counts as none.
        Fixture f(HostPlatform::macos, QStringLiteral("   "));
        // The dialog would agree if it were asked, so the missing call below is due to the check
        // of the name and not to a refusal.
        f.osascript(kConfirmingOsascript);
        const int code = awaitTask(f.privileged.runElevatedShellScript(
            "true", [&f](const QString& line) { f.lines.append(line); }, {}));
        QCOMPARE(code, 1);
        QCOMPARE(f.lines, QStringList{"Kein macOS-Benutzername gefunden."});
        QVERIFY(f.programs.calls("osascript").isEmpty());
    }

    void oddValuesReachTheScriptExactly() {
        Fixture f(HostPlatform::macos, QStringLiteral("o'neil smith"));
        f.host.environment.insert("HOME", f.home.home() + "/it's \"home\"");
        MacOsPrivilegedShellService privileged(f.runner, f.home.paths(), f.host,
                                               {5s, std::chrono::minutes(1), 100ms});
        f.osascript(QStringLiteral(
            "s=\"${2#do shell script \\\"}\"\ns=\"${s%%\\\" user name *}\"\n/bin/bash -c \"$s\""));
        // The values carry a single quote, double quotes and a space, each of which would break a
        // naive export line in bash.
        const QString script = MacOsPrivilegedShellService::elevatedScriptText(
            "printf '%s|%s\\n' \"$HOME\" \"$USER\"", f.host.environment.value("HOME"), "o'neil smith");
        QVERIFY(script.startsWith("#!/bin/bash\nset -euo pipefail\nexport HOME="));
        QVERIFY(script.endsWith("\"$USER\"\n"));
        // The user name goes into AppleScript; a quote in it cannot end the literal.
        QCOMPARE(
            MacOsPrivilegedShellService::elevatedAppleScript("/t/a\"b\\c.sh", "/t/l.log", "x\"y"),
            QString(
                "do shell script \"/bin/bash '/t/a\\\"b\\\\c.sh' >> '/t/l.log' 2>&1\" user name \"x\\\"y\" "
                "with administrator privileges"));
        // The script's own view of HOME and USER, through a real bash: exact.
        FakePrograms direct;
        // This shell does not belong to the fixture's host, so the values it prints have to come
        // from the export lines in the script.
        const ShellScriptRunner runner{ProcessRunner(direct.environment())};
        QTemporaryDir dir;
        QFile file(dir.filePath("s.sh"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        // Closing writes out the buffered text; bash would otherwise read a file that may still be
        // empty or cut short.
        file.close();
        QStringList seen;
        QCOMPARE(awaitTask(runner.run("/bin/bash " + dir.filePath("s.sh"),
                                      [&seen](const QString& l) { seen.append(l); }, {})),
                 0);
        QCOMPARE(seen, QStringList{f.home.home() + "/it's \"home\"|o'neil smith"});
    }

    // The dialog column is true if either of the other two conditions holds: membership alone is
    // enough in the first row, cached credentials alone in the third, and the second row has
    // neither.
    void probes_data() {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<bool>("dialog");
        // clang-format off
        QTest::newRow("admin member") << false << "staff everyone admin" << true << true;
        // Group names must match as whole words: a plain substring search would find admin inside
        // admins and wrongly report an administrator.
        QTest::newRow("admins is not admin") << false << "staff admins" << false << false;
        QTest::newRow("cached credentials") << true << "staff" << false << true;
        // clang-format on
    }

    void probes() {
        QFETCH(bool, cached);
        QFETCH(QString, groups);
        QFETCH(bool, administrator);
        QFETCH(bool, dialog);
        Fixture f;
        f.sudo(cached);
        f.groups(groups);
        QCOMPARE(awaitTask(f.privileged.hasCachedSudoCredentials()), cached);
        QCOMPARE(awaitTask(f.privileged.isAdministrator()), administrator);
        QCOMPARE(awaitTask(f.privileged.canUsePrivilegedDialog()), dialog);
        // With -n sudo fails instead of asking for a password, so the probe cannot hang, and -v
        // only validates the credentials without running a command.
        QCOMPARE(f.programs.calls("sudo").first().arguments, (QStringList{"-n", "-v"}));
        QCOMPARE(f.programs.calls("id").first().arguments, QStringList{"-Gn"});
    }

    void terminalRunAsksTerminalThroughPath() {
        Fixture f;
        // Added to PATH and not at the system path, which is where the dialog's osascript would be
        // looked up.
        f.programs.add("osascript", "exit 0");
        QVERIFY(awaitTask(f.privileged.openManualHomebrewInstallTerminal()));
        const auto calls = f.programs.calls("osascript");
        QCOMPARE(calls.size(), 1);
        // The command sits in an AppleScript string, so its inner quotes arrive escaped with a
        // backslash. The second -e brings Terminal to the front after the window has been asked
        // for.
        QCOMPARE(calls[0].arguments,
                 (QStringList{"-e",
                              "tell application \"Terminal\" to do script \"/bin/bash -c \\\"$(curl -fsSL "
                              "https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\\\"\"",
                              "-e", "tell application \"Terminal\" to activate"}));
        // Replaces the earlier fake: a failing osascript has to come back as false, which is how a
        // step learns that no window was opened.
        f.programs.add("osascript", "exit 1");
        QVERIFY(!awaitTask(f.privileged.openElevatedTerminalScript("true")));
    }

    void onLinuxTheTerminalIsTheDesktopsTerminal() {
        Fixture f(HostPlatform::linux);
        f.programs.add("x-terminal-emulator", "exit 0");
        f.programs.add("osascript", "exit 0");
        QVERIFY(awaitTask(f.privileged.openElevatedTerminalScript("brew install --cask docker")));
        // Polled, because opening a terminal need not wait for the program in it, and its call may
        // be recorded only after the result is there.
        QTRY_COMPARE_WITH_TIMEOUT(f.programs.calls("x-terminal-emulator").size(), 1, scaledMs(5000));
        // The trailing exec turns the window into an interactive shell once the command ends;
        // without it the window could close before its output is read.
        QCOMPARE(f.programs.calls("x-terminal-emulator").first().arguments,
                 (QStringList{"-e", "/bin/bash", "-c", "brew install --cask docker; exec /bin/bash"}));
        QVERIFY(f.programs.calls("osascript").isEmpty());
    }

    // The steps with their Terminal fallback ---------------------------------------------

    void presentHomebrewOnlyPrintsItsVersion() {
        Fixture f;
        f.programs.answer("brew", "Homebrew 4.4.0");
        // Credentials and a willing dialog are both on hand, so an install attempt would go ahead
        // and be recorded. That neither is called shows that the presence of brew alone ends the
        // step.
        f.sudo(true);
        f.osascript(kConfirmingOsascript);
        const int code = awaitTask(f.steps().runMacOsBrewEnsureStep(f.context()));
        QCOMPARE(code, 0);
        QCOMPARE(f.lines, QStringList{"Homebrew 4.4.0"});
        QVERIFY(f.programs.calls("sudo").isEmpty());
        QVERIFY(f.programs.calls("osascript").isEmpty());
    }

    void homebrewInstallerIsVerifiedBeforeItRuns() {
        Fixture f;
        f.sudo(true);
        // The installer puts a brew on PATH, as the real one would.
        const QByteArray installer =
            QStringLiteral("echo \"Installer NONINTERACTIVE=$NONINTERACTIVE\"\n"
                           "printf '#!/bin/bash\\necho Homebrew 4.4.0\\n' > %1/brew\n"
                           "chmod +x %1/brew\n")
                .arg(f.programs.binDir())
                .toUtf8();
        f.server.on("GET", "/Homebrew/install/abc/install.sh", HttpServerResponse::text(200, installer));
        // The pinned address may hand the file on to another host: the pinned digest decides.
        FakeHttpServer pinned;
        // Only the redirect is served at the pinned address; the script itself comes from the
        // other server.
        pinned.on("GET", "/raw/abc/install.sh",
                  HttpServerResponse::redirect(f.server.url("/Homebrew/install/abc/install.sh")));
        // The digest covers the exact bytes served above, so a change to the installer text needs
        // no change here.
        HomebrewInstallerPin pin{pinned.url("/raw/abc/install.sh"),
                                 QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()};
        const int code = awaitTask(f.steps(pin).runMacOsBrewEnsureStep(f.context()));
        QCOMPARE(code, 0);
        // The first line shows that the installer runs with NONINTERACTIVE=1 and so must not wait
        // for input; the second comes from the brew it has just written into the fake directory.
        QCOMPARE(f.lines, (QStringList{"Installer NONINTERACTIVE=1", "Homebrew 4.4.0"}));
        QVERIFY(f.tempEntries().isEmpty());
    }

    // Both rows end with code 1 and a single message, one because the download differs from its
    // digest, the other because there is nothing to download.
    void aHomebrewInstallerThatDoesNotMatchNeverRuns_data() {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("wrong checksum") << true
                                        << "Homebrew-Installer verworfen: Die Prüfsumme stimmt nicht mit der "
                                           "festgelegten überein.";
        QTest::newRow("no pin in this build") << false
                                              << "Der Homebrew-Installer ist in diesem Build nicht "
                                                 "festgelegt. Bitte Homebrew manuell installieren.";
        // clang-format on
    }

    void aHomebrewInstallerThatDoesNotMatchNeverRuns() {
        QFETCH(bool, configured);
        QFETCH(QString, message);
        Fixture f;
        f.sudo(true);
        // Lies outside the temporary directory, so cleaning up after the run cannot remove the
        // evidence that the script was executed.
        const QString marker = f.home.tempDir() + "/../installer-ran";
        f.server.on("GET", "/install.sh", HttpServerResponse::text(200, ("touch " + marker).toUtf8()));
        HomebrewInstallerPin pin;
        // The digest has the 64 hex digits of a SHA-256 value but is not that of the served
        // script, so the comparison itself is what fails, not the format. The other row leaves the
        // pin empty.
        if (configured)
            pin = {f.server.url("/install.sh"), QString(64, QLatin1Char('0'))};
        const int code = awaitTask(f.steps(pin).runMacOsBrewEnsureStep(f.context()));
        QCOMPARE(code, 1);
        QCOMPARE(f.lines, QStringList{message});
        QVERIFY(!QFile::exists(marker));
        // The installer is rejected before the step asks about administrator rights, so the user
        // never confirms something that will not run.
        QVERIFY(f.programs.calls("sudo").isEmpty());
        QVERIFY(f.tempEntries().isEmpty());
    }

    void theTerminalFallbackRunsOnlyTheVerifiedInstaller_data() {
        QTest::addColumn<bool>("pinned");
        // clang-format off
        QTest::newRow("pinned") << true;
        QTest::newRow("no pin in this build") << false;
        // clang-format on
    }
    void theTerminalFallbackRunsOnlyTheVerifiedInstaller() {
        QFETCH(bool, pinned);
        Fixture f;
        f.sudo(false);
        // Membership in admin makes the step try the dialog first; its refusal then leads to
        // Terminal.
        f.groups("staff admin");
        f.osascript(kRefusingOsascript);
        // Terminal runs what it is asked to, as the user would see it run; nothing reaches the
        // network from here.
        f.programs.add("osascript", kTerminalRunningOsascript);
        // The step must hand Terminal the file it has already checked. A command that fetched the
        // script again would call this curl, which is recorded and fails.
        f.programs.add("curl", "exit 7");
        const QByteArray installer =
            QStringLiteral("echo \"Installer NONINTERACTIVE=${NONINTERACTIVE:-}\"\n"
                           "printf '#!/bin/bash\\necho Homebrew 4.4.0\\n' > %1/brew\n"
                           "chmod +x %1/brew\n")
                .arg(f.programs.binDir())
                .toUtf8();
        f.server.on("GET", "/Homebrew/install/abc/install.sh", HttpServerResponse::text(200, installer));
        HomebrewInstallerPin pin;
        if (pinned)
            pin = {f.server.url("/Homebrew/install/abc/install.sh"),
                   QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()};

        const int code = awaitTask(f.steps(pin).runMacOsBrewEnsureStep(f.context()));
        QVERIFY(f.programs.calls("curl").isEmpty());
        // The checked file is gone although a second process, the Terminal shell, was the one to
        // use it.
        QVERIFY(f.tempEntries().isEmpty());
        // Without a pin the step stops before the dialog and before Terminal, so the fallback is
        // no way around the missing digest.
        if (!pinned) {
            QCOMPARE(code, 1);
            QCOMPARE(f.lines,
                     QStringList{"Der Homebrew-Installer ist in diesem Build nicht festgelegt. Bitte "
                                 "Homebrew manuell installieren."});
            QVERIFY(f.programs.calls("osascript").isEmpty());
            return;
        }
        QCOMPARE(code, 0);
        QString command; // the dialog's osascript comes first
        for (const auto& call : f.programs.calls("osascript"))
            if (call.arguments.value(1).startsWith("tell application \"Terminal\""))
                command = call.arguments.value(1);
        QVERIFY2(command.startsWith("tell application \"Terminal\" to do script \"/bin/bash -c "),
                 qPrintable(command));
        // The installer Terminal is given lies in the temporary directory and is passed in quotes,
        // not downloaded by the command.
        QVERIFY2(command.contains(" homebrew-install '" + f.home.tempDir()), qPrintable(command));
        QVERIFY2(command.contains("/homebrew-install.sh' '"), qPrintable(command));
        // Skips the two lines that precede the fallback. The installer's own echo is absent from
        // the rest, because output in the Terminal window does not reach the step's log; the step
        // notices the result only by finding brew.
        QCOMPARE(f.lines.mid(2),
                 (QStringList{"Administrator-Dialog nicht verfügbar oder abgebrochen. Terminal wird mit dem "
                              "Homebrew-Installer geöffnet.",
                              "Warte auf Abschluss der Homebrew-Installation im Terminal...",
                              "Installation im Terminal abgeschlossen erkannt.", "Homebrew 4.4.0"}));
    }

    // Terminal's shell may start well after the wait for it was cancelled: the installer it was
    // given stays until that shell holds it, and goes then.
    void aCancelBeforeTheTerminalsShellStartsKeepsItsInstaller() {
        Fixture f;
        f.sudo(false);
        // Not an administrator and no cached credentials, so the step goes to Terminal without
        // showing a dialog.
        f.groups("staff");
        const QString asked = f.home.tempDir() + "/../terminal-command";
        // Stores the command instead of running it. If stripping the prefix changes nothing, the
        // call was not a request to run a script, and the stored command is left alone.
        f.programs.add("osascript",
                       QStringLiteral("s=\"${2#tell application \\\"Terminal\\\" to do script \\\"}\"\n"
                                      "[ \"$s\" = \"$2\" ] || printf '%s' \"${s%\\\"}\" > '%1'\n"
                                      "exit 0\n")
                           .arg(asked));
        const QByteArray installer =
            QStringLiteral("echo \"Installer ran\"\n"
                           "printf '#!/bin/bash\\necho Homebrew 4.4.0\\n' > %1/brew\n"
                           "chmod +x %1/brew\n")
                .arg(f.programs.binDir())
                .toUtf8();
        f.server.on("GET", "/install.sh", HttpServerResponse::text(200, installer));
        const HomebrewInstallerPin pin{
            f.server.url("/install.sh"),
            QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()};
        InstallStepContext context = f.context();
        // Cancels as soon as the wait is announced, which is after Terminal has been asked and
        // before its shell exists. Tying it to the line and not to a delay makes that order
        // certain.
        context.onLine = [&f](const QString& line) {
            f.lines.append(line);
            if (line == QLatin1String("Warte auf Abschluss der Homebrew-Installation im Terminal..."))
                f.cancelled = true;
        };
        QCOMPARE(awaitTask(f.steps(pin).runMacOsBrewEnsureStep(context)), 1);
        QCOMPARE(f.lines.last(), QString("Warte auf Abschluss der Homebrew-Installation im Terminal..."));

        // Now the window's shell starts, with the command Terminal was given.
        QString command = QString::fromUtf8(readAll(asked));
        // Undoes the AppleScript escaping of quotes, so that bash gets the command as Terminal's
        // shell would.
        command.replace("\\\"", "\"");
        QProcess shell;
        shell.setProcessEnvironment(f.host.environment);
        shell.start("/bin/bash", {"-c", command});
        QVERIFY(shell.waitForFinished(scaledMs(10000)));
        // An installer deleted along with the cancelled step would leave an error from bash here
        // and no output below.
        QCOMPARE(shell.readAllStandardError(), QByteArray());
        QCOMPARE(shell.readAllStandardOutput(), QByteArray("Installer ran\n"));
        QCOMPARE(shell.exitCode(), 0);
        // The last user of the file is now this shell, so it is removed only after the shell has
        // taken hold of it; hence the polling.
        QTRY_VERIFY_WITH_TIMEOUT(f.tempEntries().isEmpty(), scaledMs(5000));
    }

    void aNonAdministratorGoesStraightToTerminal() {
        // Docker Desktop missing; the Terminal window's installer makes it appear.
        Fixture f;
        f.sudo(false);
        f.groups("staff");
        const QString app = f.system("/Applications/Docker.app");
        // Stands for the whole installation: the app folder appears as soon as Terminal is asked,
        // so the next check finds it.
        f.programs.add("osascript", "mkdir -p '" + app + "'");
        // Fails for every command until the app folder exists. After that info succeeds silently,
        // as for a running daemon, and other commands print the version.
        f.programs.add("docker",
                       "[ -d '" + app +
                           "' ] || exit 1\n[ \"$1\" = info ] && exit 0\necho 'Docker version 27.0'");
        f.programs.add("open", "exit 0");
        const int code = awaitTask(f.steps().runMacOsDockerInstallStep(f.context()));
        // On failure the message holds the code and all log lines, as the bare number would not
        // show how far the step got.
        QVERIFY2(code == 0,
                 qPrintable(QStringLiteral("%1: %2").arg(code).arg(f.lines.join(QStringLiteral(" | ")))));
        QCOMPARE(f.lines.mid(0, 5),
                 (QStringList{"Docker Desktop muss installiert werden...",
                              "Administrator-Dialog nicht verfügbar oder abgebrochen. Terminal wird mit dem "
                              "Docker-Desktop-Installer geöffnet.",
                              "Warte auf Abschluss der Docker-Desktop-Installation im Terminal...",
                              "Installation im Terminal abgeschlossen erkannt.",
                              "Warte auf Docker Desktop nach der Installation..."}));
        QVERIFY(f.lines.contains("Docker-Daemon läuft"));
        QVERIFY(f.programs.calls("osascript").first().arguments[1].endsWith("brew install --cask docker\""));
        QVERIFY(!QFile::exists(f.system("/usr/bin/osascript"))); // no dialog was shown
    }

    void aRefusedDialogChecksOnceMoreThenOpensTerminal() {
        Fixture f;
        f.sudo(false);
        f.groups("staff admin");
        // The dialog's osascript refuses, and the separate one on PATH fails next, so both ways of
        // installing are closed and the step has to give up with code 1.
        f.osascript(kRefusingOsascript);
        f.programs.add("osascript", "exit 1"); // Terminal cannot be asked either
        f.programs.add("docker", "exit 1");
        const int code = awaitTask(f.steps().runMacOsDockerInstallStep(f.context()));
        QCOMPARE(code, 1);
        QCOMPARE(
            f.lines,
            (QStringList{"Docker Desktop muss installiert werden...",
                         "Docker Desktop wird installiert. Bitte bestätigen Sie das Administratorpasswort im "
                         "macOS-Dialog.",
                         "0:1: execution error: User canceled. (-128)",
                         "Administrator-Dialog nicht verfügbar oder abgebrochen. Terminal wird mit dem "
                         "Docker-Desktop-Installer geöffnet.",
                         "Terminal konnte nicht geöffnet werden."}));
    }

    void theTerminalWaitEndsAtItsDeadline() {
        Fixture f; // every clock reading is 100 s later: nine checks fit into 900 s
        f.sudo(false);
        f.groups("staff");
        f.programs.add("osascript", "exit 0");
        int checks = 0;
        // The captures live in this lambda object and not in the coroutine it starts, so it is
        // kept in a named variable that outlasts the awaited step.
        MacOsInstallStepRunner::InstalledCheck never = [&checks]() -> QCoro::Task<bool> {
            ++checks;
            co_return false;
        };
        const int code = awaitTask(f.steps().runMacOsPrivilegedWithTerminalFallback(
            MacOsInstallStepRunner::homebrewTexts("cmd"), "exit 1", never, f.context()));
        QCOMPARE(code, 1);
        // The 15 minutes in the text are the 900 s given to the runner in steps().
        QCOMPARE(f.lines.last(), QString("Homebrew-Installation im Terminal nicht rechtzeitig abgeschlossen "
                                         "(Timeout nach 15 Minuten)."));
        // Eight checks belong to readings before the deadline: counted from the reading that sets
        // it, those at 100 to 800 s are early enough and the one at 900 s is not. One more check
        // comes on top of these.
        QCOMPARE(checks, 1 + 8);
    }

    void aCancelFreesTheTerminalWaitAtOnce() {
        Fixture f;
        f.sudo(false);
        f.groups("staff");
        f.programs.add("osascript", "exit 0");
        int checks = 0;
        MacOsInstallStepRunner::InstalledCheck never = [&]() -> QCoro::Task<bool> {
            // Cancels from within the second check, which then still reports not installed. The
            // count staying at 2 shows that no third check follows.
            if (++checks == 2)
                f.cancelled = true;
            co_return false;
        };
        const int code = awaitTask(f.steps().runMacOsPrivilegedWithTerminalFallback(
            MacOsInstallStepRunner::homebrewTexts("cmd"), "exit 1", never, f.context()));
        QCOMPARE(code, 1);
        QCOMPARE(checks, 2);
        // Neither a timeout nor a success message follows the announcement, so a cancelled wait
        // ends without a word of its own.
        QCOMPARE(f.lines.last(), QString("Warte auf Abschluss der Homebrew-Installation im Terminal..."));
    }

    // The Docker status protocol ----------------------------------------------------------

    void dockerStatus_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<bool>("appInstalled");
        QTest::addColumn<QString>("docker");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("expectedLines");
        const int mac = int(HostPlatform::macos);
        // clang-format off
        QTest::newRow("daemon running")
            << mac << false << "[ \"$1\" = info ] && exit 0\necho 'Docker version 27.0'" << 0
            << QStringList{"Docker Desktop ist bereit", "Docker version 27.0"};
        // The fake counts its calls in a file under HOME, whatever their arguments. Calls one and
        // two read 0 and 1, so info fails; from the third on it reads 2 or more and info succeeds.
        // Only info with --format prints 27.0.1, which is the last line expected.
        QTest::newRow("installed, daemon comes up")
            << mac << true
            << "n=$(cat \"$HOME/n\" 2>/dev/null || echo 0); echo $((n+1)) > \"$HOME/n\"\n"
               "if [ \"$1\" = info ]; then [ \"$n\" -ge 2 ] || exit 1; [ \"$2\" = --format ] && echo 27.0.1; "
               "exit 0; fi\n"
               "echo 'Docker version 27.0'"
            << 0
            << QStringList{"Starte Docker Desktop...", "Docker-Daemon läuft", "Docker version 27.0",
                           "27.0.1"};
        // Every docker call fails although the app is there, so the step waits out its daemon
        // limit and returns 1 with advice, not a request to install again.
        QTest::newRow("installed, daemon never answers")
            << mac << true << "exit 1" << 1
            << QStringList{
                   "Starte Docker Desktop...", "Docker Desktop wurde gestartet, antwortet aber noch nicht.",
                   "Bitte Initialisierung im Docker-Desktop-Fenster abschließen und erneut versuchen."};
        // Code 10 tells the caller that an installation is needed, as distinct from the failure
        // code 1. The app folder exists in this row too, but does not count on Linux.
        QTest::newRow("Linux without Docker") << int(HostPlatform::linux) << true << "exit 1" << 10
                                              << QStringList{"Docker Desktop muss installiert werden..."};
        // clang-format on
    }

    void dockerStatus() {
        QFETCH(int, platform);
        QFETCH(bool, appInstalled);
        QFETCH(QString, docker);
        QFETCH(int, code);
        QFETCH(QStringList, expectedLines);
        // The braces matter: with round brackets this line would declare a function f that takes a
        // parameter called platform, not a fixture.
        Fixture f{HostPlatform(platform)};
        f.sudo(true);
        f.programs.add("docker", docker);
        f.programs.add("open", "exit 0");
        if (appInstalled)
            QVERIFY(QDir().mkpath(f.system("/Applications/Docker.app")));
        const int result = awaitTask(f.steps().runMacOsDockerInstallStep(f.context()));
        QVERIFY2(result == code,
                 qPrintable(QStringLiteral("%1: %2").arg(result).arg(f.lines.join(QStringLiteral(" | ")))));
        QCOMPARE(f.lines, expectedLines);
        // None of these outcomes needs administrator rights, so even cached credentials must not
        // be probed.
        QVERIFY(f.programs.calls("sudo").isEmpty());
        // The app is started only on macOS. There -g keeps it in the background and -j starts it
        // hidden, so the user's current window keeps the focus.
        if (HostPlatform(platform) == HostPlatform::linux)
            QVERIFY(f.programs.calls("open").isEmpty());
        else if (appInstalled)
            QCOMPARE(f.programs.calls("open").first().arguments, (QStringList{"-gja", "Docker"}));
    }
};

// Sets up an application object without a display, which is enough for the event loop that
// processes and HTTP rely on. The include after it is needed because a class with Q_OBJECT is
// defined in this source file, not in a header.
QTEST_GUILESS_MAIN(PrivilegedStepsTest)
#include "test_privileged_steps.moc"
