#include "services/cli/corvana_extension_service.h"
#include "services/cli/cv_cli_install_steps.h"
#include "services/install/shell_script_runner.h"
#include "support/async_test.h"
#include "support/demo_platform_process.h"
#include "support/fake_programs.h"
#include "support/temp_home.h"
#include "system/http_client.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QtTest>

using namespace std::chrono_literals;

// What `scripts/run` relies on: the demo's manifests lead to a command-line tool and an
// extension package that the app's own installers accept, digests included.
class DemoDownloadsTest : public QObject {
    Q_OBJECT

    DemoPlatformProcess* m_platform = nullptr;
    HttpClient* m_http = nullptr;

private Q_SLOTS:
    void initTestCase() {
        m_http = new HttpClient(this);
        m_platform = new DemoPlatformProcess(QStringLiteral(DEMO_PLATFORM_EXECUTABLE));
        QVERIFY2(awaitTask(m_platform->start({QStringLiteral("--quiet")}), 40s),
                 qPrintable(m_platform->output()));
    }

    void cleanupTestCase() {
        awaitTask(m_platform->stop());
        delete m_platform;
    }

    void theInstallScriptInstallsTheDemoTool() {
        TempHome home;
        const QUrl manifest = m_platform->url(QStringLiteral("/cv-cli-version.json"));
        const InstallStep step = CvCliInstallSteps::unixCvCliInstallStep(
            QStringLiteral("cv CLI installieren"), manifest,
            DownloadPolicy(manifest, m_platform->url(QStringLiteral("/"))));
        QProcessEnvironment env = home.environment(QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
        ShellScriptRunner runner{ProcessRunner(env)};
        QStringList lines;
        const int exitCode = awaitTask(
            runner.run(step.script, [&lines](const QString& line) { lines.append(line); }, {}), 60s);
        QVERIFY2(exitCode == 0, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(!lines.filter(QStringLiteral("/downloads/wk/2.4.0-17/wk-")).isEmpty());
        QVERIFY(lines.contains(QStringLiteral("wk 2.4.0-17 (demo)")));
        QVERIFY(lines.contains(QStringLiteral("KI-Skills (Demo) installiert.")));
        QVERIFY(QFileInfo(QDir(home.home()).filePath(QStringLiteral(".local/bin/wk"))).isExecutable());
        QVERIFY(QDir(home.tempDir()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

        // Remote development goes on to the next wk on PATH (the demo's stand-in).
        FakePrograms standIn;
        standIn.add(QStringLiteral("wk"), QStringLiteral("echo \"stand-in $*\""));
        const QString localBin = QDir(home.home()).filePath(QStringLiteral(".local/bin"));
        ProcessRunner processes(home.environment(localBin + QLatin1Char(':') + standIn.binDir() +
                                                 QStringLiteral(":/usr/bin:/bin")));
        ProcessRequest request;
        request.program = QDir(localBin).filePath(QStringLiteral("cv"));
        request.arguments =
            QStringList{QStringLiteral("remote-dev"), QStringLiteral("tools"), QStringLiteral("--json")};
        const ProcessResult result = awaitTask(processes.run(request));
        QCOMPARE(result.outputText().trimmed(), QStringLiteral("stand-in remote-dev tools --json"));
    }

    void theExtensionInstallerAcceptsTheDemoPackage() {
        TempHome home;
        FakePrograms programs;
        QFile::link(QStringLiteral("/usr/bin/which"),
                    QDir(programs.binDir()).filePath(QStringLiteral("which")));
        const QString copy = QDir(home.home()).filePath(QStringLiteral("installed.vsix"));
        programs.add(
            QStringLiteral("code"),
            QStringLiteral("[ \"$1\" = --install-extension ] && /bin/cp \"$2\" '%1'\nexit 0").arg(copy));
        ProcessRunner runner(home.environment(programs.binDir()));
        CorvanaExtensionService::Dependencies dependencies;
        dependencies.runner = &runner;
        dependencies.http = m_http;
        dependencies.paths = home.paths();
        dependencies.manifestUri = [this] {
            return m_platform->url(QStringLiteral("/vscode-plugin-version.json"));
        };
        dependencies.homepage = [this] { return m_platform->url(QStringLiteral("/")); };
        CorvanaExtensionService::Limits limits;
        CorvanaExtensionService service(dependencies, QString(), {QStringLiteral("code")}, limits);
        const QStringList lines = awaitTask(service.installInAvailableEditors(), 30s);
        QCOMPARE(lines, QStringList{QStringLiteral("code: Corvana-Extension installiert.")});

        const auto manifest =
            awaitTask(m_http->send(HttpRequest::get(dependencies.manifestUri()))).json().object();
        QFile installed(copy);
        QVERIFY(installed.open(QIODevice::ReadOnly));
        const QByteArray package = installed.readAll();
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()),
                 manifest.value(QStringLiteral("sha256")).toString());
        QVERIFY(package.startsWith("PK\x03\x04"));
        QVERIFY(package.contains("extension/package.json") && package.contains("\"publisher\": \"fennick\""));
    }
};

QTEST_GUILESS_MAIN(DemoDownloadsTest)
#include "test_demo_downloads.moc"
