/*
 * Checks how InstallStepResolver chooses the installation steps of a tool for each platform, and
 * how it holds back macOS installs whose prerequisites are missing. A provider with two special
 * cases and a scripted presence probe replace the real sources, so the resolver's answers do not
 * depend on what the machine has installed. The script of the Command Line Tools step is really
 * run, but against fake programs. The resolver's calls are coroutines that awaitTask drives to
 * their result.
 */
#include "services/install/install_step_resolver.h"
#include "services/install/shell_script_runner.h"
#include "support/async_test.h"
#include "support/fake_programs.h"

#include <QtTest>

namespace {
// Special-cases "cv" and "xcode-clt" and leaves other tools to BasicInstallStepProvider.
class OverridingSteps : public BasicInstallStepProvider {
public:
    // A returned list replaces the whole resolution, including the Command Line Tools step that
    // macOS tools otherwise get first. An empty optional means there is no override, and the base
    // steps are used.
    QCoro::Task<std::optional<QList<InstallStep>>> overridingInstallationSteps(QString executable) override {
        if (executable == QLatin1String("cv"))
            co_return QList<InstallStep>{InstallStep::shell("cv CLI aktualisieren", "true")};
        co_return std::nullopt;
    }
    QCoro::Task<QList<InstallStep>> baseInstallationSteps(QString executable) override {
        if (executable == QLatin1String("xcode-clt"))
            co_return QList<InstallStep>{cltOnlyStep()};
        // The qualified name reaches the base class; an unqualified call would end up in this
        // override again.
        co_return co_await BasicInstallStepProvider::baseInstallationSteps(executable);
    }
    // Its title differs from that of the resolver's own step, so the test can tell which of the
    // two came through. The script "true" does nothing and succeeds.
    static InstallStep cltOnlyStep() { return InstallStep::shell("CLT", "true"); }
};

// Answers presence from `present` and records what was asked; with `fails` every test throws.
class Probe final : public ToolExecutables {
public:
    QSet<QString> present;
    // Holds the names in the order asked, including those that came in through resolve.
    QStringList asked;
    bool fails = false;

    QCoro::Task<std::optional<QString>> resolve(QString id) override {
        // Goes through commandExists, so this query is recorded too and also throws when `fails`
        // is set.
        const bool found = co_await commandExists(id);
        co_return found ? std::optional<QString>(QStringLiteral("/usr/bin/") + id) : std::nullopt;
    }
    QCoro::Task<bool> commandExists(QString command) override {
        // Recorded before the throw, so that failing queries are visible as well.
        asked.append(command);
        if (fails)
            throw std::runtime_error("kein which");
        co_return present.contains(command);
    }
};

QStringList titles(const QList<InstallStep>& steps) {
    QStringList result;
    for (const auto& step : steps)
        result.append(step.title);
    return result;
}

// Fills more fields than gating touches, so that comparing whole objects notices one that got lost
// on the way.
DeveloperToolStatus status(const QString& executable, bool installed = false) {
    DeveloperToolStatus s;
    s.name = QStringLiteral("Name ") + executable;
    s.executable = executable;
    s.installed = installed;
    s.installLabel = QStringLiteral("Installieren");
    s.installHint = QStringLiteral("brew install ") + executable;
    s.versionLabel = QStringLiteral("nicht gefunden");
    s.required = true;
    s.metadata.insert(QStringLiteral("k"), QStringLiteral("v"));
    return s;
}
} // namespace

class InstallStepResolutionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolution_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("expected");
        const QString clt = QStringLiteral("Xcode Command Line Tools sicherstellen");
        const int mac = int(HostPlatform::macos);
        const int linux = int(HostPlatform::linux);
        // clang-format off
        QTest::newRow("brew on macOS") << mac << "brew" << QStringList{clt, "Homebrew sicherstellen"};
        // The order is part of the expectation: Command Line Tools, then Homebrew, then the tool
        // itself.
        QTest::newRow("docker on macOS")
            << mac << "docker"
            << QStringList{clt, "Homebrew sicherstellen", "Docker Desktop installieren und starten"};
        // The provider's step already is the Command Line Tools step, so the resolver must not put
        // its own in front.
        QTest::newRow("xcode-clt keeps one step") << mac << "xcode-clt" << QStringList{"CLT"};
        // A tool without steps must not get the Command Line Tools step either, or it would look
        // installable.
        QTest::newRow("unknown stays empty") << mac << "rust" << QStringList{};
        QTest::newRow("cv override skips the CLT step") << mac << "cv" << QStringList{"cv CLI aktualisieren"};
        QTest::newRow("Linux has no CLT step") << linux << "brew" << QStringList{"Homebrew sicherstellen"};
        // clang-format on
    }

    void resolution() {
        QFETCH(int, platform);
        QFETCH(QString, executable);
        QFETCH(QStringList, expected);
        Probe probe;
        // The platform travels through the data table as an int and is turned back here.
        InstallStepResolver resolver(HostPlatform(platform), probe, std::make_shared<OverridingSteps>());
        const auto steps = awaitTask(resolver.resolveInstallationSteps(executable));
        QCOMPARE(titles(steps), expected);
        for (const auto& step : steps) {
            // Compares in both directions: the flag must be set on the step with this title and
            // clear on the others. For "brew" on macOS that means false, then true.
            QCOMPARE(step.macOsBrewEnsure, step.title == QLatin1String("Homebrew sicherstellen"));
            QCOMPARE(step.macOsDockerInstall,
                     step.title == QLatin1String("Docker Desktop installieren und starten"));
        }
    }

    void theCltStepConfirmsInstalledTools() {
        FakePrograms programs;
        // Succeeds only for `-p`. With any other argument the test in brackets fails and so does
        // the program, so the script has to take the branch for tools already installed.
        programs.add("xcode-select", "[ \"$1\" = -p ] && echo /Library/Developer/CommandLineTools");
        programs.answer("xcodebuild", "Xcode 16.0");
        // The runner gets the fakes' environment, so that the script finds these programs.
        const ShellScriptRunner runner{ProcessRunner(programs.environment())};
        QStringList lines;
        const int code = awaitTask(runner.run(InstallStepResolver::ensureXcodeCltStep().script,
                                              [&lines](const QString& line) { lines.append(line); }, {}));
        QCOMPARE(code, 0);
        QCOMPARE(
            lines,
            (QStringList{"Xcode Command Line Tools bereits installiert: /Library/Developer/CommandLineTools",
                         "Xcode 16.0"}));
    }

    void gatesOnStatuses() {
        Probe probe; // neither Homebrew nor asdf
        InstallStepResolver resolver(HostPlatform::macos, probe);
        // Two tools that can be held back, one already installed, and three that are exempt. The
        // result keeps size and order, so gated[i] belongs to input[i].
        const QList<DeveloperToolStatus> input{status("git"),          status("asdf-plugin-java"),
                                               status("claude", true), status("brew"),
                                               status("code-server"),  status("xcode-clt")};
        const auto gated = awaitTask(resolver.applyMacOsInstallPrerequisites(input));
        QCOMPARE(gated.size(), input.size());
        QCOMPARE(gated[0].versionLabel, QString("Homebrew fehlt"));
        QCOMPARE(gated[0].infoText,
                 QString("Installiere zuerst Homebrew. Danach kann Name git eingerichtet werden."));
        QVERIFY(!gated[0].installEnabled);
        // Everything else stays as it was.
        DeveloperToolStatus back = gated[0];
        // Resets the three fields that gating may change. If it had changed a fourth one, the
        // comparison with the input would fail.
        back.versionLabel = input[0].versionLabel;
        back.infoText = input[0].infoText;
        back.installEnabled = true;
        QCOMPARE(back, input[0]);
        // Both Homebrew and asdf are missing here, and Homebrew is named first.
        QCOMPARE(gated[1].versionLabel, QString("Homebrew fehlt"));
        QCOMPARE(gated[2], input[2]); // installed
        QCOMPARE(gated[3], input[3]); // brew itself
        // Not installed, yet left alone, because code-server does not wait for Homebrew.
        QCOMPARE(gated[4], input[4]);
        QCOMPARE(gated[5], input[5]);

        // With Homebrew present, the asdf rule applies.
        Probe withBrew;
        // asdf stays missing, so the plugin is still blocked, now with asdf named as the reason.
        withBrew.present = {QStringLiteral("brew")};
        InstallStepResolver second(HostPlatform::macos, withBrew);
        const auto asdfGated = awaitTask(second.applyMacOsInstallPrerequisites({status("asdf-plugin-java")}));
        QCOMPARE(asdfGated[0].versionLabel, QString("asdf fehlt"));
        QCOMPARE(asdfGated[0].infoText,
                 QString("Installiere zuerst asdf. Danach kann Name asdf-plugin-java eingerichtet werden."));
    }

    void aStatusThatReportsBrewNeedsNoProbe() {
        Probe probe;
        // Homebrew is left out on purpose. Had the probe been asked, it would have said no and git
        // would have been blocked; an unchanged git shows that the installed "brew" entry in the
        // list was used.
        probe.present = {QStringLiteral("asdf")};
        InstallStepResolver resolver(HostPlatform::macos, probe);
        const auto gated =
            awaitTask(resolver.applyMacOsInstallPrerequisites({status("brew", true), status("git")}));
        QVERIFY(!probe.asked.contains("brew"));
        QCOMPARE(gated[1], status("git"));
    }

    void neverBlocked() {
        Probe probe;
        InstallStepResolver resolver(HostPlatform::macos, probe);
        // An empty optional means not blocked, even though this probe finds neither Homebrew nor
        // asdf.
        for (const auto& id : {"brew", "xcode-clt", "code-server", "cv"})
            QVERIFY2(!awaitTask(resolver.macOsInstallBlockedMessage(id)), id);
        // A failing presence test counts as missing.
        Probe broken;
        // Makes each presence query throw. The resolver has to swallow that and treat Homebrew as
        // absent, so git gets the blocked message and no exception reaches the caller.
        broken.fails = true;
        InstallStepResolver failing(HostPlatform::macos, broken);
        QCOMPARE(awaitTask(failing.macOsInstallBlockedMessage("git")),
                 QString("Homebrew muss zuerst installiert werden."));
    }
};

// A core application is enough here; its event loop serves awaitTask and the script's process.
QTEST_GUILESS_MAIN(InstallStepResolutionTest)
#include "test_install_step_resolution.moc"
